#pragma once

#include "platform/core/Component.h"
#include "platform/designer/PropertyStreaming.h"

#include <QHash>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace kv {

class DesignerOverlay;
class DesignerPlaceholder;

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

// Flags of a mouse message's WParam: the buttons held and the modifier keys.
enum TMouseKeys : unsigned {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
};

// One mouse message of the designed form: the widget it is for, its number, the button and
// modifier flags, and the point in the widget's client coordinates (x in the low and y in the
// high 16 bits, unsigned). A handler that sets Msg to 0 swallows the message; while inserting,
// the designer keeps every mouse event from the controls anyway.
struct TMessage {
    QWidget *Window = nullptr;
    unsigned Msg = 0;
    quint32 WParam = 0;
    quint32 LParam = 0;
};

// The runtime form designer: designs the live form that owns it while it is active. One
// application-wide event filter takes the mouse and the keyboard of the designed form for the
// session, so the form's controls are inert while they are designed (their shortcuts, context
// menus, wheel and focus changes included); other windows, the tool windows among them, are left alone. A
// mouse-transparent overlay paints the grid, the selection and its grab handles. It knows no
// form of the product.
//
// Mouse (left button):
// - a press on a control selects it; Shift or Ctrl adds it to the selection or removes it; a
//   press on a selected control keeps the selection;
// - a drag from a selected control moves every selected, unlocked control by the mouse's way
//   (with SnapToGrid the pressed control's top-left lands on the grid, the others follow by the
//   same amount); released over another container, a control moves into it and keeps its place
//   on the screen;
// - a drag from one of the eight handles of a selected, unlocked control sizes it (snapped
//   likewise, never below 1x1);
// - a drag from free space of the form, or of a container that was not selected, draws a rubber
//   band: the controls of that container that it touches become the selection (with Shift or
//   Ctrl they are added to it);
// - double clicks do nothing.
// The right button selects the control under it when it is not selected and shows PopupMenu.
// A placeholder of a non-visual component is clicked and dragged as a control is; its handles
// do not size it.
// Keys: OnKeyDown sees each key first; then arrows move the selection one pixel, Shift+arrows
// size it one pixel (right and bottom edges), Ctrl+arrows move it and Ctrl+Shift+arrows size it
// by one grid step; Ctrl+Z undoes the last step, Ctrl+Y (or Ctrl+Shift+Z) redoes it. Every
// other key goes nowhere. Locked components are neither moved nor sized.
// While inserting, every mouse event of the form becomes a TMessage for OnMessage and the
// designer does nothing else with it.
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
    // Every control that shows on the form, and the non-visual components while they show.
    void SelectAll();
    void ClearSelection();

    bool IsLocked(const QObject *component) const;
    // Moves a control, or the placeholder of a non-visual component, onto the grid.
    void AlignToGrid(QObject *component);
    // Aligns each of the components to the grid (locked ones stay), as one undo step.
    void AlignComponentsToGrid(const QList<QObject *> &components);
    // Paints the selection marks again after code moved or changed components.
    void UpdateMarks();

    // The insertion mode: while it is on, the designer leaves the mouse to OnMessage.
    void BeginInsertion();
    bool Inserting() const { return insertions_ > 0; }
    // One level down, not below zero; releases a mouse capture that the form holds.
    void EndInsertion();

    // Clipboard: the selected components, with what stands inside them, as form text under a
    // MIME type of our own and as plain text. Pasted components get free names, land one grid
    // step further, go inside the selected container (or the selected control's container, or
    // the form) and become the selection; references among them point to each other.
    static const char *const ClipboardMimeType;
    void CopySelection();
    void CutSelection();
    QList<QObject *> PasteClipboard();
    // Removes the components and their contents as one undo step. The form's own components
    // (TForm::IsOwnComponent) are never freed, since the form's code may hold them: own
    // controls are hidden (an own control inside a freed container moves out to the nearest
    // container that stays, where it stood), and own non-visual components stay, with a
    // message; undo shows the same objects again. The others are freed.
    void DeleteComponents(const QList<QObject *> &components);

    enum class THorzAlign { None, Lefts, Centers, Rights, SpaceEqually, CenterInWindow };
    enum class TVertAlign { None, Tops, Centers, Bottoms, SpaceEqually, CenterInWindow };
    enum class TSizeMode { None, ShrinkToSmallest, GrowToLargest, Absolute };
    // On the selected, unlocked controls, against the first selected one (centring in the window
    // uses their common parent); one undo step.
    void AlignSelection(THorzAlign horizontal, TVertAlign vertical);
    void SizeSelection(TSizeMode widthMode, int width, TSizeMode heightMode, int height);
    // The tab order of one parent's controls, first to last.
    void SetTabOrder(const QList<QWidget *> &controls);
    // The modal dialogs; true when confirmed and applied.
    bool ExecuteAlignDialog();
    bool ExecuteSizeDialog();
    // Orders the focusable controls of the selected control's parent (the form's without one).
    bool ExecuteTabOrderDialog();
    // A small tool window whose buttons align the selection at once.
    void ShowAlignPalette();

    // Replace the form's controls with those of a form file (text or binary) or of a profile (one
    // section per control with Class, Left, Top, Width, Height and Parent), as one undo step.
    // The whole file is read first: a file that is no such file, or that names a class no part
    // of the program knows, throws Exception and changes nothing. The form's own components
    // are kept as Delete keeps them: a namesake in the file updates one in place, and those the
    // file lacks are hidden. Non-visual components of a form file update the form's namesakes
    // or are added.
    void LoadFromFormFile(const QString &fileName, bool binary);
    void LoadFromProfile(const QString &fileName);

    // Undo of the session: one step per user action (moves and sizes, property edits, creation,
    // deletion). Steps find components by name, so they survive a deletion undone.
    bool CanUndo() const { return undoCount_ > 0; }
    bool CanRedo() const { return undoCount_ < undoSteps_.size(); }
    void Undo();
    void Redo();
    // Whether the form changed since the session began or since MarkSaved: the undo history
    // stands elsewhere than it stood then.
    bool IsModified() const { return undoCount_ != savedAt_; }
    void MarkSaved() { savedAt_ = undoCount_; }
    void RecordPropertyChange(QObject *component, const char *property, const QVariant &before, const QVariant &after);
    // Changes of one user action (an edit of several selected components): one step.
    void RecordPropertyChanges(const QList<TPropertyChange> &changes);
    // Components just created by the user (placed or pasted).
    void RecordCreation(const QList<QObject *> &components);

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
    // The widget that paints the marks while designing, or none.
    QWidget *Overlay() const;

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
    struct Gesture;
    struct UndoStep {
        std::function<void()> undo, redo;
    };
    struct Placement {
        QString name;
        QPointer<QWidget> parent;
        QString parentName;
        QRect bounds;
    };
    // `parent` while it lives, else the container that came back under its name since (a
    // deletion undone makes a new object), else the form.
    QWidget *containerFor(const QPointer<QWidget> &parent, const QString &parentName) const;

    void pushStep(UndoStep step);
    QList<Placement> placements(const QList<QObject *> &components) const;
    void recordPlacements(const QList<Placement> &before, const QList<QObject *> &components);
    void applyPlacements(const QList<Placement> &placements);
    // Streamed trees of components (contents included) and where they stood.
    struct Snapshot {
        TStreamedComponent tree;
        QPointer<QWidget> parent;
        QPoint nonVisualAt;
    };
    QList<Snapshot> snapshot(const QList<QObject *> &components) const;
    QList<QObject *> rebuild(const QList<Snapshot> &snapshots);
    void freeByName(const QList<Snapshot> &snapshots);
    // Where a component of the form's own stood, whether it showed, and its properties, before
    // a step hid, moved or changed it.
    struct KeptState {
        QPointer<QObject> component;
        QPointer<QWidget> parent;
        QString parentName;
        QRect bounds;
        bool shown = false;
        TStreamedComponent properties;
    };
    QList<KeptState> keptStates(const QList<QObject *> &components) const;
    void restoreKept(const QList<KeptState> &states);
    bool isOwn(const QObject *component) const;
    // The form's own controls inside any of `freed`.
    QList<QObject *> ownInside(const QList<QObject *> &freed) const;
    // Own controls inside components about to be freed move out to the nearest container that
    // stays, where they stood, hidden.
    void releaseOwnControls(const QList<QObject *> &freed);
    // Hides own controls and frees the others (found by name) for Delete and its redo.
    void removeComponents(const QList<QPointer<QObject>> &hidden, const QList<Snapshot> &freed);
    // The whole form before a load, to undo it.
    struct FormState {
        QList<Snapshot> controls; // the controls not of the form's own, outermost ones
        QList<KeptState> own;
        QList<Snapshot> nonVisual; // the non-visual components not of the form's own
    };
    FormState formState() const;
    void restoreFormState(const FormState &state);
    // Frees the controls that are not the form's own (its own ones move out of them first).
    void freeOtherControls();
    void loadComponents(const QList<TStreamedComponent> &roots, const QHash<QString, QString> &parents);
    void placeLoaded(const TStreamedComponent &tree, QWidget *parent, TComponentReader &reader);
    // The selected components that no other selected control contains.
    QList<QObject *> topSelection() const;
    QList<QWidget *> alignableSelection() const;

    // Ends the session; `notify` is false while the designer or its form is being destroyed,
    // when no handler may run any more.
    void stop(bool notify);
    void setSelection(const QList<QObject *> &components);
    void notifySelection();
    // A component left the form: it leaves the selection and loses its placeholder.
    void forgetComponent(QObject *gone);
    bool isDesigned(const QWidget *widget) const;
    // The component that a widget of the form stands for: the placeholder's component, the
    // control, or the form for its free space.
    QObject *componentAt(QWidget *window) const;
    // The selected components that the user may move: unlocked, and not inside another one
    // that moves.
    QList<QObject *> movableSelection() const;
    // Where a component stands, in its parent's coordinates (the form's for a placeholder).
    QRect boundsOf(const QObject *component) const;
    QRect formBoundsOf(const QObject *component) const;
    void moveComponent(QObject *component, const QPoint &topLeft);
    int snap(int value) const;
    QPoint snap(const QPoint &point) const;
    // The selected, unlocked control whose handle lies under a point of the form, and that
    // handle's index (clockwise from top-left), or none.
    QWidget *handleAt(const QPoint &formPoint, int *handle) const;
    // The container under a screen point, seen through the moved controls.
    QWidget *dropTarget(const QPoint &global, const QList<QObject *> &moved) const;

    void showPlaceholders();
    void removePlaceholders();
    void addPlaceholder(QObject *component);
    // The first free place of the strip below the form's controls.
    QPoint freePlaceholderPlace() const;
    void growFormToHold(const QRect &place);
    void restack();

    void keyPress(QKeyEvent *event);
    void mousePress(QWidget *receiver, QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseRelease(QMouseEvent *event);
    void sendMessage(QWidget *receiver, QMouseEvent *event);
    void paintMarks(QPainter &painter) const;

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
    QHash<const QObject *, QPointer<DesignerPlaceholder>> placeholders_;
    // Placeholders without a place of their own stand in a strip below the form's controls;
    // the form grows to show it while designing and gets its height back at the end.
    struct Strip {
        int top;
        int formHeight, minimumHeight, maximumHeight;
        bool grown = false;
    };
    std::optional<Strip> strip_;
    QHash<const QObject *, QPoint> autoPlaces_;
    std::unique_ptr<Gesture> gesture_;
    QList<UndoStep> undoSteps_;
    qsizetype undoCount_ = 0;
    // Where the undo history stood at the save point; -1 once no undo or redo leads back there.
    qsizetype savedAt_ = 0;
    bool replaying_ = false;
};

} // namespace kv
