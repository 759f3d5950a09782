/*
 * The form designer's tool window: a strip docked at the bottom of the screen, with a grid of
 * action buttons on the left and the component palette tabs on the right. A context menu adds
 * items whose handlers are shared with the matching buttons. Most handlers forward to the designer
 * and do nothing once it is gone. The window also filters the designed form's events, so closing
 * either one asks about unsaved changes. Once that is allowed, the session ends: the window hides,
 * the designer is deactivated, the inspector closes and the window is deleted later.
 */
#include "customisation/FerramentasForm.h"

#include "customisation/FDCmpPal.h"
#include "customisation/KvClassKeys.h"
#include "customisation/ListaComponentes.h"
#include "platform/core/Messages.h"
#include "shared/KvRoutines.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace kv {

// QPointer turns null once the window is deleted, which both endSession and the designer's
// destruction lead to.
QPointer<TfrmFerramentasForm> frmFerramentasForm;

namespace {

constexpr int ButtonSize = 28;
constexpr int ToolPanelWidth = 225;
constexpr int DesignedWidth = 608;
constexpr int DesignedHeight = 58;

// A tool button's picture: a few letters, in the absence of a stock picture for the action.
QIcon letters(const QString &text)
{
    // Labels of three letters get an 8 px font to fit the 24 px square; one or two letters get 11
    // px.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(text.size() > 2 ? 8 : 11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x30, 0x60));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

} // namespace

// The window is a child of the designed form and filters the form's events; eventFilter uses them
// to end the session together with the form.
TfrmFerramentasForm::TfrmFerramentasForm(TKvFormDesigner *designer) : TForm(designer->Form()), designer_(designer)
{
    setObjectName(QStringLiteral("frmFerramentasForm"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Kv Form Designer"));
    setModal(false);
    resize(DesignedWidth, DesignedHeight);
    designer->Form()->installEventFilter(this);
    // The designer frees the window with itself; the window leaves with the session.
    connect(designer, &QObject::destroyed, this, &QObject::deleteLater);

    // Sixteen buttons in two rows of eight, each 28 px right of the last. Eight times 28 is 224,
    // which fits the 225 px panel. The palette tabs take the rest of the width: 608 − 225 = 383 px
    // here, widened later in FormShow.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlButtons"));
    panel->setGeometry(0, 0, ToolPanelWidth, DesignedHeight);
    // Each button is flat and takes no focus, so clicking it does not pull keyboard focus away.
    auto add = [&](const char *name, int left, int top, const QString &hint, bool enabled) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, top, ButtonSize, ButtonSize);
        button->setAutoRaise(true);
        button->setToolTip(hint);
        button->setEnabled(enabled);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(24, 24));
        return button;
    };
    const auto stock = [this](QStyle::StandardPixmap which) { return style()->standardIcon(which); };
    sbtOpen = add("sbtOpen", 0, 0, QStringLiteral("Abrir Arquivo"), true);
    sbtOpen->setIcon(stock(QStyle::SP_DialogOpenButton));
    sbtCut = add("sbtCut", 28, 0, QStringLiteral("Recortar (Shift+Del)"), false);
    sbtCut->setIcon(letters(QStringLiteral("Cut")));
    sbtCopy = add("sbtCopy", 56, 0, QStringLiteral("Copiar (Ctrl+Ins)"), false);
    sbtCopy->setIcon(letters(QStringLiteral("Cpy")));
    sbtSelectAll = add("sbtSelectAll", 84, 0, QStringLiteral("Selecionar Tudo"), true);
    sbtSelectAll->setIcon(letters(QStringLiteral("All")));
    sbtAlignToGrid = add("sbtAlignToGrid", 112, 0, QStringLiteral("1"), false);
    sbtAlignToGrid->setIcon(letters(QStringLiteral("#")));
    sbtAlign = add("sbtAlign", 140, 0, QStringLiteral("Align"), false);
    sbtAlign->setIcon(letters(QStringLiteral("Aln")));
    sbtTabOrder = add("sbtTabOrder", 168, 0, QStringLiteral("Ordem de Tabulação"), true);
    sbtTabOrder->setIcon(letters(QStringLiteral("Tab")));
    sbtSource = add("sbtSource", 196, 0, QStringLiteral("Editor de Macros"), true);
    sbtSource->setIcon(letters(QStringLiteral("{}")));
    sbtSave = add("sbtSave", 0, 28, QStringLiteral("Salvar Arquivo"), true);
    sbtSave->setIcon(stock(QStyle::SP_DialogSaveButton));
    sbtPaste = add("sbtPaste", 28, 28, QStringLiteral("Colar (Shift+Ins)"), true);
    sbtPaste->setIcon(letters(QStringLiteral("Pst")));
    sbtDelete = add("sbtDelete", 56, 28, QStringLiteral("Apagar (Del)"), false);
    sbtDelete->setIcon(stock(QStyle::SP_TrashIcon));
    sbtLock = add("sbtLock", 84, 28, QStringLiteral("Travar destravar controles"), false);
    sbtLock->setIcon(letters(QStringLiteral("Lck")));
    // Checkable, because eveLock reads its state as the lock state to apply.
    sbtLock->setCheckable(true);
    sbtAlignPalette = add("sbtAlignPalette", 112, 28, QStringLiteral("Exibir palheta de alinhamento"), true);
    sbtAlignPalette->setIcon(letters(QStringLiteral("AP")));
    sbtSize = add("sbtSize", 140, 28, QStringLiteral("Size"), false);
    sbtSize->setIcon(letters(QStringLiteral("Siz")));
    sbtSetup = add("sbtSetup", 168, 28, QStringLiteral("Configurar"), true);
    sbtSetup->setIcon(letters(QStringLiteral("Cfg")));
    sbtObjectInspector = add("sbtObjectInspector", 196, 28, QStringLiteral("Object Inspector"), true);
    sbtObjectInspector->setIcon(letters(QStringLiteral("OI")));

    Page = new QTabWidget(this);
    Page->setObjectName(QStringLiteral("Page"));
    Page->setFocusPolicy(Qt::NoFocus);
    Page->setGeometry(ToolPanelWidth, 0, DesignedWidth - ToolPanelWidth, DesignedHeight);
    Page->setDocumentMode(true);

    pmnMain = new QMenu(this);
    pmnMain->setObjectName(QStringLiteral("pmnMain"));
    const auto item = [this](const char *name, const QString &text, const QKeySequence &shortcut) {
        QAction *action = pmnMain->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        // The designer's own key handling runs these keys on the form; in the menu they are shown.
        action->setShortcutContext(Qt::WidgetShortcut);
        return action;
    };
    mniAlignToGrid = item("mniAlignToGrid", QStringLiteral("Align to &Grid"), {});
    mniBringToFront = item("mniBringToFront", QStringLiteral("Bring to &Front"), {});
    mniSendToBack = item("mniSendToBack", QStringLiteral("Send to &Back"), {});
    pmnMain->addSeparator();
    mniCut = item("mniCut", QStringLiteral("Cu&t"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    mniCopy = item("mniCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    mniPaste = item("mniPaste", QStringLiteral("&Paste"), QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    mniDelete = item("mniDelete", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    mniSelectAll = item("mniSelectAll", QStringLiteral("Select &All"), {});
    pmnMain->addSeparator();
    mniLock = item("mniLock", QStringLiteral("&Lock"), {});
    mniLock->setCheckable(true);
    // Items that need a selection start disabled, and SelectionChanged turns them on. Paste,
    // Select All and the front/back items stay enabled.
    for (QAction *a : {mniAlignToGrid, mniCut, mniCopy, mniDelete, mniLock})
        a->setEnabled(false);

    // The order of the filters matters: OpenFormFile reads the chosen filter's position, 1 for
    // binary DFM, 2 for text DFM and 3 for form ini.
    opdMain = new QFileDialog(this);
    opdMain->setObjectName(QStringLiteral("opdMain"));
    opdMain->setDefaultSuffix(QStringLiteral("dfm"));
    opdMain->setNameFilters({QStringLiteral("Binary DFM-files (*.dfm)"), QStringLiteral("Text DFM-files (*.dfm)"),
                             QStringLiteral("Form Ini Files (*.form)")});
    opdMain->setFileMode(QFileDialog::ExistingFile);

    // Button and menu item of one action share its handler; each runs as one user action.
    const auto wire = [this](QObject *source, auto handler) {
        const auto run = [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
        // handler is a member function pointer. qobject_cast is tried first, because any source
        // that is not a tool button is taken to be a QAction.
        if (auto *button = qobject_cast<QToolButton *>(source))
            connect(button, &QToolButton::clicked, this, run);
        else
            connect(static_cast<QAction *>(source), &QAction::triggered, this, run);
    };
    wire(sbtOpen, &TfrmFerramentasForm::sbtOpenClick);
    for (QObject *s : {static_cast<QObject *>(sbtCut), static_cast<QObject *>(mniCut)})
        wire(s, &TfrmFerramentasForm::eveCut);
    for (QObject *s : {static_cast<QObject *>(sbtCopy), static_cast<QObject *>(mniCopy)})
        wire(s, &TfrmFerramentasForm::eveCopy);
    for (QObject *s : {static_cast<QObject *>(sbtPaste), static_cast<QObject *>(mniPaste)})
        wire(s, &TfrmFerramentasForm::evePaste);
    for (QObject *s : {static_cast<QObject *>(sbtDelete), static_cast<QObject *>(mniDelete)})
        wire(s, &TfrmFerramentasForm::eveDelete);
    for (QObject *s : {static_cast<QObject *>(sbtSelectAll), static_cast<QObject *>(mniSelectAll)})
        wire(s, &TfrmFerramentasForm::eveSelectAll);
    for (QObject *s : {static_cast<QObject *>(sbtAlignToGrid), static_cast<QObject *>(mniAlignToGrid)})
        wire(s, &TfrmFerramentasForm::eveAlign);
    wire(sbtAlign, &TfrmFerramentasForm::sbtAlignClick);
    wire(sbtSize, &TfrmFerramentasForm::sbtSizeClick);
    wire(sbtTabOrder, &TfrmFerramentasForm::eveTabOrder);
    wire(sbtAlignPalette, &TfrmFerramentasForm::eveAlignPalette);
    wire(sbtSave, &TfrmFerramentasForm::sbtSaveClick);
    wire(sbtObjectInspector, &TfrmFerramentasForm::sbtObjectInspectorClick);
    wire(mniBringToFront, &TfrmFerramentasForm::mniBringToFrontClick);
    wire(mniSendToBack, &TfrmFerramentasForm::mniSendToBackClick);
    // Lock is wired separately because eveLock must know whether the button or the menu item sent
    // it.
    connect(sbtLock, &QToolButton::clicked, this, [this] { runGuarded([this] { eveLock(sbtLock); }); });
    connect(mniLock, &QAction::triggered, this, [this] { runGuarded([this] { eveLock(mniLock); }); });
    // The menu's Lock check is refreshed from the button each time the menu opens.
    connect(pmnMain, &QMenu::aboutToShow, this, &TfrmFerramentasForm::pmnMainPopup);
    // Undo and redo reach the designer from the tool window too.
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, [this] {
        if (designer_)
            designer_->Undo();
    });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this), &QShortcut::activated, this, [this] {
        if (designer_)
            designer_->Redo();
    });
}

TfrmFerramentasForm::~TfrmFerramentasForm()
{
    // Clears the designer's links to this window and its menu only if they still point here, so
    // the designer is left holding no pointer to a deleted window.
    if (designer_ && designer_->DesignTools() == this)
        designer_->setDesignTools(nullptr);
    if (designer_ && designer_->PopupMenu() == pmnMain)
        designer_->setPopupMenu(nullptr);
}

void TfrmFerramentasForm::showEvent(QShowEvent *event)
{
    // FormShow runs after the base handling, on every showing.
    TForm::showEvent(event);
    FormShow();
}

void TfrmFerramentasForm::closeEvent(QCloseEvent *event)
{
    // Ask before the dialog's own close handling hides the window: a session kept by Cancel
    // keeps its tool strip on screen.
    if (!mayEndSession()) {
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
    // The dialog's own close handling may still refuse; only an accepted close ends the session.
    if (!event->isAccepted())
        return;
    endSession();
}

bool TfrmFerramentasForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the form's closing matters: other events also come while the designer is being freed.
    if ((event->type() != QEvent::Close && event->type() != QEvent::Hide) || !designer_ ||
        watched != designer_->Form())
        return TForm::eventFilter(watched, event);
    // A Close on the form asks only while this window is visible. Returning true with the event
    // ignored keeps the form open.
    if (event->type() == QEvent::Close && isVisible()) {
        if (!mayEndSession()) {
            event->ignore();
            return true;
        }
        // The session ends once the form is gone: the form's own close query may still keep it.
        formClosing_ = true;
        // If the form's close handling refuses after this point, the zero timer clears the flag on
        // the next loop turn, so a later unrelated Hide does not end the session.
        QTimer::singleShot(0, this, [this] { formClosing_ = false; });
    } else if (event->type() == QEvent::Hide && formClosing_) {
        // A Hide that follows an allowed Close means the form really went away.
        endSession();
    }
    return TForm::eventFilter(watched, event);
}

void TfrmFerramentasForm::endSession()
{
    hide();
    if (designer_)
        designer_->setActive(false);
    if (inspectorWindow_)
        inspectorWindow_->close();
    // deleteLater lets the current event finish first. The destructor then unhooks this window
    // from the designer.
    deleteLater();
}

void TfrmFerramentasForm::FormShow()
{
    // Stretches the outer frame to the screen width and sets it on the bottom edge. For example,
    // with a 1920 x 1080 screen at (0, 0) and a frame adding 16 px of width and 39 of height, the
    // client width becomes 1904 and the top goes to 1080 − (58 + 39) = 983.
    if (const QScreen *s = screen()) {
        const QRect area = s->geometry();
        resize(area.width() - (frameGeometry().width() - width()), height());
        move(area.x(), area.y() + area.height() - frameGeometry().height());
    }
    // The tabs then fill all the width to the right of the button panel.
    Page->setGeometry(ToolPanelWidth, 0, width() - ToolPanelWidth, height());
    // The palette is built again at each showing: classes may have come since.
    while (Page->count() > 0) {
        // removeTab does not delete the page widget, so each sheet is deleted here, taking its
        // buttons and group with it.
        QWidget *sheet = Page->widget(0);
        Page->removeTab(0);
        delete sheet;
    }
    for (const TPalettePage &page : PalettePages())
        CreatePalettePage(Page, page.caption, page.classes,
                          [this](TPaletteButton *sender) { sbtPaletteButtonClick(sender); });
}

void TfrmFerramentasForm::ResetPalette()
{
    kv::ResetPalette(Page);
}

void TfrmFerramentasForm::SelectionChanged(QWidget *control, bool any)
{
    // The lock button shows the given control's lock state; with no control, it keeps its last
    // state. Paste and Select All are left out because they need no selection.
    if (control && designer_)
        sbtLock->setChecked(designer_->IsLocked(control));
    for (QToolButton *b : {sbtLock, sbtAlignToGrid, sbtAlign, sbtSize, sbtDelete, sbtCopy, sbtCut})
        b->setEnabled(any);
    for (QAction *a : {mniLock, mniAlignToGrid, mniDelete, mniCopy, mniCut})
        a->setEnabled(any);
}

void TfrmFerramentasForm::sbtPaletteButtonClick(TPaletteButton *sender)
{
    // An empty class is the pointer, so insertion ends. Switching from one class button to another
    // during an insertion keeps it running and only changes paletteClass_.
    paletteClass_ = sender ? sender->ComponentClass() : QString();
    if (!designer_)
        return;
    if (paletteClass_.isEmpty())
        designer_->EndInsertion();
    else if (!designer_->Inserting())
        designer_->BeginInsertion();
}

QList<QWidget *> TfrmFerramentasForm::selectedControls() const
{
    QList<QWidget *> controls;
    // Skips nulls, non-widget components and the form itself, which can be among the selection.
    if (designer_)
        for (int i = 0; i < designer_->SelectedCount(); ++i)
            if (QObject *c = designer_->Selected(i); c && c->isWidgetType() && c != designer_->Form())
                controls.append(static_cast<QWidget *>(c));
    return controls;
}

void TfrmFerramentasForm::eveLock(QObject *sender)
{
    // A checkable button has already toggled itself by the time it emits clicked. The menu item
    // has not touched the button, so the button is toggled here to keep both in step.
    if (sender != sbtLock)
        sbtLock->setChecked(!sbtLock->isChecked());
    if (!designer_)
        return;
    QStringList locked = designer_->LockedControls();
    for (const QWidget *c : selectedControls()) {
        // Membership is tested without regard to case, so a control already listed is not added
        // twice.
        const bool listed = locked.contains(c->objectName(), Qt::CaseInsensitive);
        if (sbtLock->isChecked() && !listed)
            locked.append(c->objectName());
        else if (!sbtLock->isChecked() && listed)
            locked.removeAll(c->objectName());
    }
    designer_->setLockedControls(locked);
}

void TfrmFerramentasForm::pmnMainPopup()
{
    mniLock->setChecked(sbtLock->isChecked());
}

void TfrmFerramentasForm::eveAlign()
{
    if (!designer_)
        return;
    const QList<QWidget *> controls = selectedControls();
    QList<QObject *> aligned;
    // Locked controls keep their place.
    for (QWidget *c : controls)
        if (!designer_->IsLocked(c))
            aligned.append(c);
    designer_->AlignComponentsToGrid(aligned);
}

void TfrmFerramentasForm::eveDelete()
{
    if (!designer_)
        return;
    // Gated on the button, so the menu item and its key follow the same selection state. The form
    // itself is never deleted.
    if (sbtDelete->isEnabled()) {
        QList<QObject *> freed;
        for (int i = 0; i < designer_->SelectedCount(); ++i)
            if (QObject *c = designer_->Selected(i); c && c != designer_->Form())
                freed.append(c);
        designer_->DeleteComponents(freed);
    }
    // The inspector goes back to the form itself.
    if (QObject *inspector = designer_->Inspector())
        inspector->setProperty("Instance", QVariant::fromValue<QObject *>(designer_->Form()));
    // inspectorReset is emitted whether or not anything was deleted.
    emit inspectorReset(designer_->Form());
}

void TfrmFerramentasForm::eveCut()
{
    // Cut, copy and paste each check their button's enabled state, so the menu path obeys the same
    // rule as the buttons.
    if (designer_ && sbtCut->isEnabled())
        designer_->CutSelection();
}

void TfrmFerramentasForm::eveCopy()
{
    if (designer_ && sbtCopy->isEnabled())
        designer_->CopySelection();
}

void TfrmFerramentasForm::evePaste()
{
    if (designer_ && sbtPaste->isEnabled())
        designer_->PasteClipboard();
}

void TfrmFerramentasForm::sbtOpenClick()
{
    if (opdMain->exec() != QDialog::Accepted || opdMain->selectedFiles().isEmpty())
        return;
    // indexOf gives a 0-based position, so adding 1 yields 1 to 3. A filter not in the list gives
    // 0, and nothing loads.
    OpenFormFile(opdMain->selectedFiles().constFirst(), int(opdMain->nameFilters().indexOf(opdMain->selectedNameFilter())) + 1);
}

void TfrmFerramentasForm::OpenFormFile(const QString &fileName, int filterIndex)
{
    if (!designer_)
        return;
    if (filterIndex == 1)
        designer_->LoadFromFormFile(fileName, true);
    else if (filterIndex == 2)
        designer_->LoadFromFormFile(fileName, false);
    else if (filterIndex == 3)
        designer_->LoadFromProfile(fileName);
}

void TfrmFerramentasForm::sbtSaveClick()
{
    if (!designer_ || !designer_->KvPathManager())
        MsgAbortText(QStringLiteral("Não foi definido o Kv Path Manager"));
    // The dialog is kept in fListaComponentes while it runs, and exec blocks until it closes.
    auto *dialog = new TfListaComponentes(this);
    fListaComponentes = dialog;
    dialog->LoadComponentList(designer_);
    dialog->exec(); // it frees itself when closed
}

bool TfrmFerramentasForm::mayEndSession()
{
    // An unmodified form ends without asking. No ends the session without saving, and Cancel keeps
    // it. Yes opens the save dialog, and the session ends only if the form is unmodified
    // afterwards, so cancelling that dialog keeps the session too.
    if (!designer_ || !designer_->IsModified())
        return true;
    switch (messageSink().ask(QStringLiteral("O formulário tem alterações que não foram salvas. Deseja salvá-las?"))) {
    case Answer::No:
        return true;
    case Answer::Cancel:
        return false;
    case Answer::Yes:
        break;
    }
    // The list dialog decides: the session ends once it saved.
    runGuarded([this] { sbtSaveClick(); });
    return designer_ && !designer_->IsModified();
}

void TfrmFerramentasForm::mniBringToFrontClick()
{
    const QList<QWidget *> controls = selectedControls();
    // Raising from last to first leaves the first selected control topmost, with the others below
    // it in selection order.
    for (auto it = controls.crbegin(); it != controls.crend(); ++it)
        (*it)->raise();
    if (designer_)
        designer_->UpdateMarks();
}

void TfrmFerramentasForm::mniSendToBackClick()
{
    const QList<QWidget *> controls = selectedControls();
    // Lowering from last to first leaves the first selected control at the very back.
    for (auto it = controls.crbegin(); it != controls.crend(); ++it)
        (*it)->lower();
    if (designer_)
        designer_->UpdateMarks();
}

void TfrmFerramentasForm::sbtAlignClick()
{
    if (designer_)
        designer_->ExecuteAlignDialog();
}

void TfrmFerramentasForm::sbtSizeClick()
{
    if (designer_)
        designer_->ExecuteSizeDialog();
}

void TfrmFerramentasForm::eveSelectAll()
{
    if (designer_)
        designer_->SelectAll();
}

void TfrmFerramentasForm::eveAlignPalette()
{
    if (designer_)
        designer_->ShowAlignPalette();
}

void TfrmFerramentasForm::eveTabOrder()
{
    if (designer_)
        designer_->ExecuteTabOrderDialog();
}

void TfrmFerramentasForm::sbtObjectInspectorClick()
{
    // With no inspector window the button does nothing; otherwise the window is shown and brought
    // to the front.
    if (!inspectorWindow_)
        return;
    inspectorWindow_->show();
    inspectorWindow_->raise();
}

} // namespace kv
