#pragma once

#include "platform/core/Component.h"

#include <QHash>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace kv {

class DesignerOverlay;

// Numbers of the mouse messages that the designer hands to OnMessage while its own mouse
// handling is suspended (the operating system's numbering, which handlers compare against).
enum TMouseMessage : unsigned {
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
};

// One mouse message of the designed form: the widget it is for, its number, the button and
// modifier flags, and the point in the widget's client coordinates (x in the low and y in the
// high 16 bits, unsigned). A handler that sets Msg to 0 swallows the message.
struct TMessage {
    QWidget *Window = nullptr;
    unsigned Msg = 0;
    quint32 WParam = 0;
    quint32 LParam = 0;
};

// The runtime form designer: designs the live form that owns it while it is active. One
// application-wide event filter takes the mouse and the keyboard of the designed form for the
// session, so the form's controls are inert while they are designed; a mouse-transparent overlay
// paints the grid, the selection and its grab handles. It knows no form of the product.
//
// Mouse: a press selects the control under it (Shift or Ctrl adds or removes it), a drag moves
// the selection (dropped inside another container, a control moves into it), a drag on one of the
// eight handles sizes the control, a drag on free space of a container selects with a rubber band,
// the right button shows PopupMenu. Keys: arrows move the selection one pixel, Shift+arrows size
// it one pixel, Ctrl+arrows move it and Ctrl+Shift+arrows size it by one grid step. Locked
// controls are neither moved nor sized.
class TRFDesigner : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(bool ClearBeforeLoad READ ClearBeforeLoad WRITE setClearBeforeLoad)
    Q_PROPERTY(bool ShowNonVisual READ ShowNonVisual WRITE setShowNonVisual)
    Q_PROPERTY(QStringList LockedControls READ LockedControls WRITE setLockedControls)
    Q_PROPERTY(bool SnapToGrid READ SnapToGrid WRITE setSnapToGrid)
    Q_PROPERTY(int GridStep READ GridStep WRITE setGridStep)
public:
    // The designer designs `owner`, the form that owns it.
    explicit TRFDesigner(TForm *owner);
    ~TRFDesigner() override;

    TForm *Form() const { return form_; }

    bool Active() const { return active_; }
    void setActive(bool on);
    bool ClearBeforeLoad() const { return clearBeforeLoad_; }
    void setClearBeforeLoad(bool on) { clearBeforeLoad_ = on; }
    // Non-visual components show as small placeholders on the form while designing.
    bool ShowNonVisual() const { return showNonVisual_; }
    void setShowNonVisual(bool on);
    // Names of the locked controls, compared without regard to case.
    const QStringList &LockedControls() const { return lockedControls_; }
    void setLockedControls(const QStringList &names);
    bool SnapToGrid() const { return snapToGrid_; }
    void setSnapToGrid(bool on) { snapToGrid_ = on; }
    int GridStep() const { return gridStep_; }
    void setGridStep(int step);
    // The context menu shown on the designed form while designing; not owned.
    QMenu *PopupMenu() const { return popupMenu_; }
    void setPopupMenu(QMenu *menu) { popupMenu_ = menu; }
    // The inspector linked to the designer; not owned.
    QObject *Inspector() const { return inspector_; }
    void setInspector(QObject *inspector) { inspector_ = inspector; }

    // The selection: components of the designed form, in the order they were selected.
    int SelectedCount() const { return static_cast<int>(selection_.size()); }
    QObject *Selected(int index) const;
    // The first selected component that is a control, or none.
    QWidget *FirstSelectedControl() const;
    bool IsSelected(const QObject *component) const;
    // Makes `component` the only selected one; none empties the selection.
    void SelectComponent(QObject *component);
    // Adds `component` to the selection, or removes it when it is selected.
    void ToggleSelection(QObject *component);
    void SelectAll();
    void ClearSelection();

    bool IsLocked(const QObject *component) const;
    // Moves a control, or the placeholder of a non-visual component, onto the grid.
    void AlignToGrid(QObject *component);
    // Paints the selection marks again after code moved or changed components.
    void UpdateMarks();

    // The insertion mode: while it is on, the designer leaves the mouse to OnMessage.
    void BeginInsertion();
    bool Inserting() const { return insertions_ > 0; }
    // One level down, not below zero; releases a mouse capture that the form holds.
    void EndInsertion();

    // The control of the designed form that owns `window` (a widget inside a composite control
    // belongs to the control), the form itself, or none for a widget outside the form.
    QWidget *ControlOfWindow(QWidget *window) const;
    // `control` or the first of its parents that accepts child controls.
    static QWidget *AcceptingParent(QWidget *control);

    // Where the placeholder of a non-visual component stands on the form.
    QPoint NonVisualPosition(const QObject *component) const;
    void setNonVisualPosition(QObject *component, const QPoint &position);
    // The placeholder that shows a non-visual component while designing, or none.
    QWidget *Placeholder(const QObject *component) const;

    // Events. OnKeyDown sees every key press on the designed form first (a key set to 0 is
    // consumed); OnMessage every mouse message while inserting; OnSelectControl each control that
    // becomes the selected one (none when the selection empties).
    std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject *sender, TMessage &message)> OnMessage;
    std::function<void(QObject *sender, QWidget *control)> OnSelectControl;

signals:
    void selectionChanged();
    // A component was moved, sized or reparented by the user.
    void componentChanged(QObject *component);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TForm> form_;
    bool active_ = false;
    bool clearBeforeLoad_ = true;
    bool showNonVisual_ = true;
    bool snapToGrid_ = true;
    int gridStep_ = 8;
    QStringList lockedControls_;
    QPointer<QMenu> popupMenu_;
    QPointer<QObject> inspector_;
    QList<QPointer<QObject>> selection_;
    int insertions_ = 0;
    QHash<const QObject *, QPoint> nonVisualPositions_;
    QPointer<DesignerOverlay> overlay_;
};

} // namespace kv
