#pragma once

#include "customisation/KvFormDesigner.h"
#include "platform/core/Component.h"

#include <QPointer>

class QAction;
class QFileDialog;
class QMenu;
class QTabWidget;
class QToolButton;

namespace kv {

class TPaletteButton;

// The tool window of a design session: a strip across the bottom of the screen with the editing
// buttons on the left and the component palette on the right. Its menu is also the designed
// form's context menu during the session; closing it ends the session.
class TfrmFerramentasForm : public TForm, public TDesignTools {
    Q_OBJECT
    Q_PROPERTY(QWidget *InspectorWindow READ InspectorWindow WRITE setInspectorWindow)
public:
    // The window stands over `designer`'s form (a modal form does not block it) and goes with
    // the designer.
    explicit TfrmFerramentasForm(TKvFormDesigner *designer);
    ~TfrmFerramentasForm() override;

    TKvFormDesigner *Designer() const { return designer_; }
    // The inspector window of the session, shown by the inspector button and closed with the
    // session; not owned.
    QWidget *InspectorWindow() const { return inspectorWindow_; }
    void setInspectorWindow(QWidget *window) { inspectorWindow_ = window; }

    QToolButton *sbtOpen, *sbtCut, *sbtCopy, *sbtSelectAll, *sbtAlignToGrid, *sbtAlign, *sbtTabOrder, *sbtSource;
    QToolButton *sbtSave, *sbtPaste, *sbtDelete, *sbtLock, *sbtAlignPalette, *sbtSize, *sbtSetup, *sbtObjectInspector;
    QMenu *pmnMain;
    QAction *mniAlignToGrid, *mniBringToFront, *mniSendToBack, *mniCut, *mniCopy, *mniPaste, *mniDelete, *mniSelectAll,
        *mniLock;
    QTabWidget *Page;
    QFileDialog *opdMain;

    // TDesignTools
    QString PaletteClass() const override { return paletteClass_; }
    void ResetPalette() override;
    void Paste() override { evePaste(); }
    void Copy() override { eveCopy(); }
    void Cut() override { eveCut(); }
    void Delete() override { eveDelete(); }
    void SelectionChanged(QWidget *control, bool any) override;

    void FormShow();
    void sbtPaletteButtonClick(TPaletteButton *sender);
    void eveLock(QObject *sender);
    void pmnMainPopup();
    void eveAlign();
    void eveDelete();
    void eveCut();
    void eveCopy();
    void evePaste();
    void sbtOpenClick();
    // Opens the form file `fileName` as the filter of index `filterIndex` (1 to 3) reads it.
    void OpenFormFile(const QString &fileName, int filterIndex);
    void sbtSaveClick();
    void mniBringToFrontClick();
    void mniSendToBackClick();
    void sbtAlignClick();
    void sbtSizeClick();
    void eveSelectAll();
    void eveAlignPalette();
    void eveTabOrder();
    void sbtObjectInspectorClick();

signals:
    // Delete pointed the inspector back at the designed form.
    void inspectorReset(QWidget *form);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Closing the designed form ends the session too, after the same question.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The selected controls, in selection order.
    QList<QWidget *> selectedControls() const;
    // Whether the session may end: nothing changed since the last save, or the user saved the
    // changes or chose to let them go.
    bool mayEndSession();
    void endSession();

    QPointer<TKvFormDesigner> designer_;
    QPointer<QWidget> inspectorWindow_;
    QString paletteClass_;
    // The designed form is closing, after the question about unsaved changes.
    bool formClosing_ = false;
};

// The tool window of the session most recently opened, or none.
extern QPointer<TfrmFerramentasForm> frmFerramentasForm;

} // namespace kv
