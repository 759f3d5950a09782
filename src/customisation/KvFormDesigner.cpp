/*
 * Restores a form's customisation file, when one exists, each time the form is shown, and runs the
 * design session that Shift+F6 on the form starts. TKvFormDesigner wraps the form's key and show
 * handlers and passes each event on to the handler it saved. During a session it creates the tool
 * and inspector windows and turns a click on the form into a new component of the class chosen on
 * the palette. RestoreForm opens the file and restores each section in file order through
 * RestoreComponent. A section that references another (parent, data source, dataset) restores that
 * one first by recursing. The stack of sections being restored, kept by RestoringSection, catches
 * loops and excess depth and records where an error happened, and geometry values that were moved
 * are reported in one message at the end.
 */
#include "customisation/KvFormDesigner.h"

#include "customisation/FerramentasForm.h"
#include "customisation/KvClassKeys.h"
#include "customisation/KvReferences.h"
#include "customisation/ObjectInspector.h"
#include "data/KvCadCadastro.h"
#include "data/KvCallDll.h"
#include "data/KvCodControl.h"
#include "data/KvDataCenter.h"
#include "data/KvDbEdit.h"
#include "data/KvDbGrid.h"
#include "data/KvGridProcMerc.h"
#include "data/KvDbLookupCombo.h"
#include "data/KvLookupData.h"
#include "data/KvMenuLoadFile.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/db/DataComponents.h"
#include "platform/db/DbControls.h"
#include "platform/db/Fields.h"
#include "platform/designer/ComponentInspector.h"
#include "shared/KvEntryControls.h"
#include "shared/KvRoutines.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <optional>

namespace kv {

namespace {

// Strings read back from a customisation file are cut to this many characters.
constexpr int MaxValueLength = 2047;
// Names of all sections are read through a buffer of this many characters.
constexpr int SectionNamesBuffer = 16384;
// Limit passed to FreeComponentName when a new component needs a name; an empty result makes
// AssignUniqueName return false.
constexpr int MaxUniqueNameNumber = 32768;
// A customisation file holds a few dozen sections; anything this large is no such file.
constexpr qint64 MaxFileSize = 8 * 1024 * 1024;

// Set only after every registration call has returned, so a call that throws partway leaves it
// false and the next designer repeats them all.
bool classesRegistered = false;

// Why a customisation file cannot be read as one, or empty when it can.
QString unreadableReason(const QString &fileName)
{
    // The checks run in this order: folder, open error, size, then a NUL byte. The first that
    // fails gives the reason. For example, a 10 MiB file is refused before its bytes are read.
    const QFileInfo info(fileName);
    if (info.isDir())
        return QStringLiteral("é uma pasta");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    if (file.size() > MaxFileSize)
        return QStringLiteral("o arquivo é grande demais");
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return QStringLiteral("o arquivo não é texto");
    return {};
}

// Forms nest their controls and references a handful of levels deep. A file that asks for more
// is no customisation a user made, and following it would exhaust the stack (the restore
// recurses once per level, and Qt paints and frees nested widgets recursively).
constexpr int MaxNesting = 64;
// The geometry message lists this many values and counts the rest.
constexpr int MaxClampedListed = 20;

// A restore step that must end however the step leaves: the section leaves the stack of those
// being restored. The innermost step that an error leaves is kept: the error happened there,
// while it resolved the key it read last.
class RestoringSection {
public:
    // Pushes the section and its case-folded name onto the designer's stacks. These are the same
    // stacks RestoreComponent checks for loops and depth before it builds the guard.
    RestoringSection(std::vector<RestoreStep> &steps, QSet<QString> &names, std::optional<RestoreStep> &failed,
                     const QString &section)
        : steps_(steps), names_(names), failed_(failed), folded_(section.toCaseFolded()),
          uncaught_(std::uncaught_exceptions())
    {
        steps_.push_back({section, {}});
        names_.insert(folded_);
    }
    // Runs on normal return and on unwinding alike, so a section never stays on the stack after
    // its restore has ended.
    ~RestoringSection()
    {
        // During unwinding the innermost guard is destroyed first, and the !failed_ test keeps
        // only its step. Example: A's reference restores B, which restores C, and C throws. C's
        // guard records C with its last key, and the guards of B and A leave that record alone.
        // The step is copied before the pop, while lastKey still names the reference being read.
        if (std::uncaught_exceptions() > uncaught_ && !failed_)
            failed_ = steps_.back();
        steps_.pop_back();
        names_.remove(folded_);
    }
    RestoringSection(const RestoringSection &) = delete;
    RestoringSection &operator=(const RestoringSection &) = delete;

private:
    std::vector<RestoreStep> &steps_;
    QSet<QString> &names_;
    std::optional<RestoreStep> &failed_;
    QString folded_;
    // The count of exceptions in flight when the guard was built; a higher count in the destructor
    // means the step is being left by a throw.
    int uncaught_;
};

} // namespace

// Can be called by every designer; only the first full run registers anything.
void RegisterCustomClasses()
{
    if (classesRegistered)
        return;
    RegisterStandardControls();
    RegisterDataComponents();
    RegisterDataAwareControls();
    RegisterKvEntryControls();
    RegisterKvDataCenter();
    RegisterKvDataControls();
    RegisterKvCallDll();
    RegisterKvMenuLoadFile();
    RegisterKvDbGrid();
    RegisterKvGridProcMerc();
    RegisterKvLookupData();
    RegisterKvCodControl();
    RegisterKvUser();
    RegisterKvDbLookupCombo();
    RegisterKvCadCadastro();
    // The classes above are what the clipboard and form files of a session may hold; the
    // customisable ones come from their rows.
    RegisterClassRows();
    classesRegistered = true;
}

QString SupportTelephone(const TKvPathManager *pathManager)
{
    // Empty when there is no path manager or it names no settings file; the message then shows no
    // number.
    if (!pathManager || pathManager->CfgFile().isEmpty())
        return {};
    return IniFile(pathManager->CfgFile()).readString(QStringLiteral("Suporte"), QStringLiteral("Telefone"));
}

// The form's own OnKeyDown and OnShow are saved before being replaced, so the hooks can call them
// after doing their own work. Non-visual components stay hidden until a session turns them on.
TKvFormDesigner::TKvFormDesigner(TForm *owner) : TRFDesigner(owner)
{
    RegisterCustomClasses();
    setClearBeforeLoad(false);
    SavedKeyDown = owner->OnKeyDown;
    owner->OnKeyDown = [this](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
        FormKeyDownHook(sender, key, shift);
    };
    SavedShow = owner->OnShow;
    owner->OnShow = [this](QObject *sender) { FormShowHook(sender); };
    owner->setKeyPreview(true);
    setShowNonVisual(false);
}

TKvFormDesigner::~TKvFormDesigner()
{
    // The form outlives its designer only when the designer is freed on its own: the form's
    // handlers go back to what they were.
    if (TForm *form = Form()) {
        // The hooks installed in the constructor capture this. Putting the saved handlers back
        // keeps the form from calling into a freed designer.
        form->OnKeyDown = SavedKeyDown;
        form->OnShow = SavedShow;
    }
}

void TKvFormDesigner::SetKvPathManager(TKvPathManager *pathManager)
{
    kvPathManager_ = pathManager;
    // Without a path manager or a form, the file name keeps its previous value; an empty name
    // disables the restore in FormShowHook.
    if (pathManager && Form())
        formFileName_ = CustomisationFileName(*pathManager, *Form());
}

QString CustomisationFileName(const TKvPathManager &pathManager, const TForm &form)
{
    // Example: forms directory "D" and form class "TfrmX" give "D/TfrmX.form".
    return pathManager.FormsDir() + u'/' + form.ClassName() + QStringLiteral(".form");
}

void TKvFormDesigner::FormKeyDownHook(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    // A session already open keeps its windows: the key starts no second one. The session
    // starts once the key has been handled: its event filter, installed while the key press is
    // still passing the application's filters, would make them see the press again.
    if (key == Qt::Key_F6 && (shift & Qt::ShiftModifier) && !Active())
        QTimer::singleShot(0, this, [this] {
            // Checked again because two presses can each queue a start before either runs; only
            // the first opens the windows.
            if (!Active()) {
                setActive(true);
                OpenDesignTools();
            }
        });
    // The form's own handler sees every key, Shift+F6 included; the hook never consumes it.
    if (SavedKeyDown)
        SavedKeyDown(sender, key, shift);
}

void TKvFormDesigner::FormShowHook(QObject *)
{
    // The restore runs before the form's own OnShow, so that handler sees the customised controls.
    // If RestoreForm throws, the saved handler is not called for this show.
    if (!formFileName_.isEmpty() && QFileInfo::exists(formFileName_))
        RestoreForm();
    if (SavedShow)
        SavedShow(Form());
}

void TKvFormDesigner::OpenDesignTools()
{
    // The tool window is owned by the designer and serves both as the global form pointer and as
    // the designTools_ interface the key and click handlers use.
    auto *tools = new TfrmFerramentasForm(this);
    frmFerramentasForm = tools;
    designTools_ = tools;
    setPopupMenu(tools->pmnMain);
    if (QWidget *focused = Form()->focusWidget())
        focused->clearFocus();
    OnKeyDown = [this](QObject *sender, int &key, Qt::KeyboardModifiers shift) { DesignerKeyDown(sender, key, shift); };
    OnMessage = [this](QObject *sender, TMessage &message) { DesignerMessage(sender, message); };
    OnSelectControl = [this](QObject *sender, QWidget *control) { DesignerSelectControl(sender, control); };
    setShowNonVisual(true);

    // The inspector window of the session, freed with the designer.
    auto *inspector = new TfrmObjectInspector(Form());
    // The inspector is parented to the form, so this connection is what frees it together with the
    // designer.
    connect(this, &QObject::destroyed, inspector, [inspector] { delete inspector; });
    frmObjectInspector = inspector;
    inspector->setDesigner(this);
    inspector->cmpObjectInspector->setDesigner(this);
    inspector->cmpObjectInspector->setRoot(qApp);
    inspector->cmpObjectInspector->setInstance(qApp);
    inspector->cmbObjectInspector->setRoot(Form());
    inspector->cmbObjectInspector->setInstance(Form());
    setInspector(inspector->cmpObjectInspector);
    tools->setInspectorWindow(inspector);
    inspector->setToolWindow(tools);
    // Every edit in the inspector is one step of the session's undo.
    connect(inspector->cmpObjectInspector, &TRFCInspector::propertyEdited, this,
            [this](const QList<TPropertyChange> &changes) { RecordPropertyChanges(changes); });
    tools->show();
    inspector->show();
}

bool TKvFormDesigner::AssignUniqueName(QObject *component)
{
    if (!component)
        return false;
    TForm *form = Form();
    const QObject *namesake = form->FindComponent(component->objectName());
    // A component keeps its own name when it has one and no other component on the form carries
    // it. Example: a pasted "Button1" on a form that already has a different "Button1" gets a
    // fresh name.
    if (!component->objectName().isEmpty() && (!namesake || namesake == component))
        return false;
    const QString name = FreeComponentName(form, classNameOf(component), MaxUniqueNameNumber);
    if (name.isEmpty())
        return false;
    component->setObjectName(name);
    return true;
}

void TKvFormDesigner::DesignerKeyDown(QObject *, int &key, Qt::KeyboardModifiers shift)
{
    if (!designTools_)
        return;
    // Only these four modifiers count, so flags such as the keypad modifier do not stop a match.
    // Any other combination, e.g. Ctrl+Shift+Del, does nothing.
    shift &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key == Qt::Key_Insert && shift == Qt::ShiftModifier)
        designTools_->Paste();
    else if (key == Qt::Key_Insert && shift == Qt::ControlModifier)
        designTools_->Copy();
    else if (key == Qt::Key_Delete && shift == Qt::ShiftModifier)
        designTools_->Cut();
    else if (key == Qt::Key_Delete && shift == Qt::NoModifier)
        designTools_->Delete();
}

void TKvFormDesigner::DesignerSelectControl(QObject *, QWidget *control)
{
    if (designTools_)
        designTools_->SelectionChanged(control, FirstSelectedControl() != nullptr);
}

void TKvFormDesigner::DesignerMessage(QObject *, TMessage &message)
{
    // Double-clicks are swallowed in every window the designer filters, not only inside the form.
    if (message.Msg == WM_LBUTTONDBLCLK) {
        message.Msg = 0;
        return;
    }
    if (message.Msg != WM_LBUTTONDOWN)
        return;
    TForm *form = Form();
    QWidget *window = message.Window;
    // Only a left click in the form or one of its descendants is taken over; clicks in other
    // windows, such as the tool and inspector windows, pass through untouched.
    while (window && window != form)
        window = window->parentWidget();
    if (window != form)
        return;
    message.Msg = 0;

    // A click on the form itself drops onto the form; otherwise the new component goes into the
    // container AcceptingParent returns for the clicked control.
    QWidget *target = message.Window == form ? form : AcceptingParent(ControlOfWindow(message.Window));
    const QString paletteClass = designTools_ ? designTools_->PaletteClass() : QString();
    if (target && !paletteClass.isEmpty()) {
        if (QObject *component = CreateComponent(paletteClass, form, nullptr)) {
            // A component that cannot get a free name is deleted before it is placed anywhere, so
            // nothing unnamed reaches the form.
            if (!AssignUniqueName(component)) {
                delete component;
            } else {
                // As in every form designer, a new control with a caption shows its name there.
                const QMetaObject *meta = component->metaObject();
                if (const int caption = meta->indexOfProperty("Caption");
                    caption >= 0 && meta->property(caption).metaType().id() == QMetaType::QString)
                    meta->property(caption).write(component, component->objectName());
                // The click position travels in LParam as x in the low 16 bits and y in the high
                // 16. It is relative to the clicked window and is mapped through global
                // coordinates into the target.
                const QPoint clicked(static_cast<int>(message.LParam & 0xFFFF), static_cast<int>(message.LParam >> 16));
                const QPoint point = target->mapFromGlobal(message.Window->mapToGlobal(clicked));
                if (component->isWidgetType()) {
                    auto *control = static_cast<QWidget *>(component);
                    control->move(point);
                    if (SnapToGrid())
                        AlignToGrid(control);
                    control->setParent(target);
                    control->show();
                } else {
                    setNonVisualPosition(component, point);
                    if (SnapToGrid())
                        AlignToGrid(component);
                }
                SelectComponent(component);
                // Creation is recorded as one undo step, after the component has been placed and
                // selected.
                RecordCreation({component});
            }
        }
    }
    // The palette goes back to its pointer, and the insertion ends, after every left click on the
    // form, even one that created nothing.
    if (designTools_)
        designTools_->ResetPalette();
    EndInsertion();
}

QStringList TKvFormDesigner::SectionNames(const IniFile &file)
{
    QStringList names;
    // Each name takes its length and a NUL; the list ends with one more NUL.
    qsizetype used = 1;
    for (const QString &name : file.sections()) {
        used += name.size() + 1;
        if (used > SectionNamesBuffer)
            break;
        names.append(name);
    }
    return names;
}

void TKvFormDesigner::RestoreForm()
{
    if (formFileName_.isEmpty())
        return;
    const QString reason = unreadableReason(formFileName_);
    if (!reason.isEmpty()) {
        MsgError({QStringLiteral("Não foi possível ler o arquivo de customização"), formFileName_, reason,
                  QStringLiteral("O formulário abre sem customização")});
        return;
    }
    // All restore state is reset here, so nothing from a previous show carries over. The CloseFile
    // guard releases the file however the loop ends, leaving file() throwing again afterwards.
    restoreFile_ = std::make_unique<IniFile>(formFileName_);
    restoring_.clear();
    restoringNames_.clear();
    failedStep_.reset();
    clamped_.clear();
    clampedKeys_.clear();
    clampedCount_ = 0;
    struct CloseFile {
        std::unique_ptr<IniFile> &file;
        ~CloseFile() { file.reset(); }
    } closeFile{restoreFile_};
    const TabOrderBatch tabOrders;
    try {
        for (const QString &name : SectionNames(*restoreFile_))
            RestoreComponent(name);
    } catch (const EInvalidCast &) {
        reportClamped();
        // Without a recorded step the error did not come from inside a section and is rethrown as
        // it was. Otherwise it is thrown again with the file, section and key where it happened,
        // and a missing class keeps its name.
        if (!failedStep_)
            throw;
        throw EInvalidCast(whereInFile(failedStep_->section, failedStep_->lastKey));
    } catch (const EClassNotFound &notFound) {
        reportClamped();
        if (!failedStep_)
            throw;
        throw EClassNotFound(notFound.className(), whereInFile(failedStep_->section, failedStep_->lastKey));
    } catch (...) {
        // The values already brought into bounds are told before the error that stopped the rest.
        reportClamped();
        throw;
    }
    reportClamped();
}

QString TKvFormDesigner::whereInFile(const QString &section, const QString &key) const
{
    // Example: section "Panel1" with key "Parent" gives "arquivo F, seção Panel1, chave Parent".
    QString where = QStringLiteral("arquivo %1, seção %2").arg(formFileName_, section);
    if (!key.isEmpty())
        where += QStringLiteral(", chave %1").arg(key);
    return where;
}

QString TKvFormDesigner::uncreatableWhere(const QString &reference, const RestoreStep *requester) const
{
    // No requester means the section came from the file's own list, so only that section is named.
    // Otherwise the message points at the key the requester read, saying whether that reference
    // was empty or named something not found.
    if (!requester)
        return u'(' + whereInFile(ReferenceNamePart(reference)) + u')';
    const QString where = whereInFile(requester->section, requester->lastKey);
    if (reference.isEmpty())
        return u'(' + where + QStringLiteral(" vazia)");
    return u'(' + where + QStringLiteral(": \"%1\" não foi encontrado)").arg(reference);
}

void TKvFormDesigner::noteClamped(const QString &section, const QString &key, int read, int used)
{
    // A key read twice (a panel's size, general and its own) is listed once.
    if (!clampedKeys_.insert(section.toCaseFolded() + u'\n' + key.toCaseFolded()).second)
        return;
    // Every distinct value is counted, but only the first 20 get a line.
    if (++clampedCount_ <= MaxClampedListed)
        clamped_.append(QStringLiteral("seção %1, chave %2: %3 passou a %4").arg(section, key).arg(read).arg(used));
}

void TKvFormDesigner::reportClamped()
{
    if (clampedCount_ == 0)
        return;
    QString text = QStringLiteral("Medidas que a tela não pode mostrar foram ajustadas no arquivo de customização %1:")
                       .arg(formFileName_);
    for (const QString &line : clamped_)
        text += u'\n' + line;
    if (clampedCount_ > clamped_.size())
        text += QStringLiteral("\n... e mais %1").arg(clampedCount_ - clamped_.size());
    // The lists are emptied before the message is shown, so the same values are never reported
    // twice. Example: 23 values give 20 lines and "... e mais 3".
    clamped_.clear();
    clampedKeys_.clear();
    clampedCount_ = 0;
    MsgError({text});
}

QObject *TKvFormDesigner::RestoreComponent(const QString &reference)
{
    TForm *form = Form();
    QObject *existing = FindComponentByReference(reference, form);
    const QString section = ReferenceNamePart(reference);
    // The loop test runs before the new guard is built, so a reference back to a section still
    // being restored throws before it recurses. Example: A -> B -> A is reported with that chain.
    if (restoringNames_.contains(section.toCaseFolded())) {
        QStringList chain;
        for (const RestoreStep &step : restoring_)
            chain.append(step.section);
        chain.append(section);
        throw Exception(QStringLiteral("Referência circular no arquivo de customização %1: %2")
                            .arg(formFileName_, chain.join(QStringLiteral(" -> "))));
    }
    if (restoring_.size() >= MaxNesting)
        throw Exception(QStringLiteral("O arquivo de customização %1 encadeia componentes em mais de %2 níveis (seção %3)")
                            .arg(formFileName_)
                            .arg(MaxNesting)
                            .arg(section));
    // The section whose reference asked for this one, if any.
    const std::optional<RestoreStep> requester =
        restoring_.empty() ? std::nullopt : std::optional<RestoreStep>(restoring_.back());
    // Copied before the guard pushes this section, so it names the section whose reference led
    // here.
    const RestoringSection restoringSection(restoring_, restoringNames_, failedStep_, section);

    QString className = ReadString(section, QStringLiteral("ClassName"));
    // A section with no ClassName falls back to the existing component's class; with neither,
    // there is no row, and an existing component is returned untouched.
    if (className.isEmpty() && existing)
        className = classNameOf(existing);
    const TClassRow *row = nullptr;
    if (!className.isEmpty()) {
        const QString registered = RegisteredClassName(className);
        if (registered.isEmpty())
            throw EClassNotFound(className);
        row = FindKeySet(registered);
    }

    if (existing) {
        if (row) {
            // Every row takes only components of its own class.
            if (!existing->metaObject()->inherits(row->metaObject))
                throw EInvalidCast();
            // The row restores the existing component's properties in place; it is not recreated.
            row->restore(*this, existing, section);
        }
        return existing;
    }
    // A missing component is created only when its row names the class to create. When there is no
    // row, no such class, or the creation fails, the user gets a message and nullptr, which
    // callers treat as "not found".
    if (row && row->restoredAs) {
        if (QObject *created = CreateComponent(QLatin1String(row->restoredAs), form, nullptr))
            return row->restore(*this, created, section);
    }
    const QString telephone = SupportTelephone(kvPathManager_);
    MsgError({QStringLiteral("Não foi possivel encontrar a classe"), ReadString(reference, QStringLiteral("ClassName")),
              QStringLiteral("Favor entrar em contato com o suporte Tecnico") +
                  (telephone.isEmpty() ? QString() : u' ' + telephone),
              QStringLiteral("Não é possível customizar o formulario"), form->objectName(),
              uncreatableWhere(reference, requester ? &*requester : nullptr)});
    return nullptr;
}

void TKvFormDesigner::RestoreControl(QWidget *control, const QString &section)
{
    // The section name becomes the object name, so later references to this section find the
    // control.
    control->setObjectName(section);
    QWidget *parent = FindParent(section);
    // One walk up from the parent finds both a control put inside itself and a nesting deeper
    // than any form has.
    int depth = 0;
    // The walk counts the control's parent and each ancestor above it. Example: Panel1's Parent is
    // Panel2, and Panel2 already lies inside Panel1; the walk from Panel2 meets Panel1 and throws.
    for (const QWidget *above = parent; above; above = above->parentWidget(), ++depth) {
        if (above == control)
            throw Exception(QStringLiteral("Referência circular no arquivo de customização %1: %2 não pode ficar dentro de %3")
                                .arg(formFileName_, section, parent->objectName()));
        if (depth >= MaxNesting)
            throw Exception(QStringLiteral("O arquivo de customização %1 aninha controles em mais de %2 níveis (seção %3)")
                                .arg(formFileName_)
                                .arg(MaxNesting)
                                .arg(section));
    }
    // A control whose Parent cannot be found or restored is moved to the form and hidden, and its
    // Visible key is then never read.
    if (!parent) {
        // A control without a parent is not shown; it stays with the form that owns it.
        if (control->parentWidget() != Form())
            control->setParent(Form());
        control->hide();
    } else if (control->parentWidget() != parent) {
        control->setParent(parent);
    }
    // Top is applied before Left, and Width before Height, each read separately, so each value is
    // clamped and noted under its own key.
    control->move(control->x(), ReadPosition(section, QStringLiteral("Top"), 0));
    control->move(ReadPosition(section, QStringLiteral("Left"), 0), control->y());
    if (parent)
        control->setVisible(ReadBool(section, QStringLiteral("Visible"), true));
    control->setEnabled(ReadBool(section, QStringLiteral("Enabled"), true));
    const int align = ReadInteger(section, QStringLiteral("Align"), 0);
    // Only 1 through 6 are mapped to TAlign; any other value, e.g. 7 or -1, gives alNone.
    setControlAlign(control, align >= 1 && align <= 6 ? static_cast<TAlign>(align) : TAlign::alNone);
    // Tab stop, tab order and size are read only for windowed controls.
    if (IsWindowedControl(control)) {
        setControlTabStop(control, ReadBool(section, QStringLiteral("TabStop"), true));
        setControlTabOrder(control, ReadInteger(section, QStringLiteral("TabOrder"), 0));
        control->resize(ReadSize(section, QStringLiteral("Width"), 0), control->height());
        control->resize(control->width(), ReadSize(section, QStringLiteral("Height"), 0));
    }
}

QWidget *TKvFormDesigner::FindParent(const QString &section)
{
    const QString value = ReadString(section, QStringLiteral("Parent"));
    QObject *found = FindComponentByReference(value, Form());
    // An existing windowed component is used as it stands. The form's own name gives the form.
    // Anything else is restored now, so a parent section later in the file is restored before its
    // child.
    if (found && found->isWidgetType() && IsWindowedControl(static_cast<QWidget *>(found)))
        return static_cast<QWidget *>(found);
    if (value == Form()->objectName())
        return Form();
    QObject *restored = RestoreComponent(value);
    if (!restored)
        return nullptr;
    // A name that resolves to a component that cannot hold controls, whether existing or just
    // restored, stops the restore with EInvalidCast.
    if (!restored->isWidgetType() || !IsWindowedControl(static_cast<QWidget *>(restored)))
        throw EInvalidCast();
    return static_cast<QWidget *>(restored);
}

TDataSource *TKvFormDesigner::FindDataSource(TDataSource *current, const QString &reference)
{
    // A data source already set is kept, so the reference is read only when there is none.
    if (current)
        return current;
    if (reference.isEmpty())
        return nullptr;
    QObject *found = FindComponentByReference(reference, Form());
    // A source not yet on the form is restored from its section on demand; nullptr from that
    // restore means none.
    if (!found)
        found = RestoreComponent(reference);
    if (!found)
        return nullptr;
    auto *source = qobject_cast<TDataSource *>(found);
    if (!source)
        throw EInvalidCast();
    return source;
}

QObject *TKvFormDesigner::FindDataSet(const QString &reference)
{
    if (reference.isEmpty())
        return nullptr;
    QObject *found = FindComponentByReference(reference, Form());
    // As with data sources, the dataset is restored on demand when it is not on the form yet; a
    // failed restore gives nullptr.
    if (!found)
        found = RestoreComponent(reference);
    // A dataset reference that names something else is refused as the other references are.
    if (found && !qobject_cast<TDataSet *>(found))
        throw EInvalidCast();
    return found;
}

void TKvFormDesigner::ReadStringList(const QString &prefix, const QString &section, QStringList &list)
{
    list.clear();
    // Keys are read as prefix0, prefix1 and so on until the first missing one. Example: Items0,
    // Items1 and Items3 give two entries.
    for (int n = 0; ValueExists(section, prefix + QString::number(n)); ++n)
        list.append(ReadString(section, prefix + QString::number(n)));
}

const IniFile &TKvFormDesigner::file() const
{
    // The file exists only while RestoreForm runs, so a read at any other time throws.
    if (!restoreFile_)
        throw Exception(QStringLiteral("Nenhum arquivo de customização aberto"));
    return *restoreFile_;
}

QString TKvFormDesigner::ReadString(const QString &section, const QString &key, const QString &def) const
{
    // References are read as strings: the key a section read last is the one it is resolving.
    if (!restoring_.empty() && restoring_.back().section.compare(section, Qt::CaseInsensitive) == 0)
        restoring_.back().lastKey = key;
    return file().readString(section, key, def).left(MaxValueLength);
}

int TKvFormDesigner::ReadInteger(const QString &section, const QString &key, int def) const
{
    return file().readInteger(section, key, def);
}

int TKvFormDesigner::ReadPosition(const QString &section, const QString &key, int def)
{
    return readBounded(section, key, def, ClampedPosition);
}

int TKvFormDesigner::ReadSize(const QString &section, const QString &key, int def)
{
    return readBounded(section, key, def, ClampedSize);
}

int TKvFormDesigner::readBounded(const QString &section, const QString &key, int def, int (*bound)(int, bool *))
{
    // The bound function returns the value to use and sets the flag when it had to move the value;
    // only then is the pair noted for the final message.
    const int read = ReadInteger(section, key, def);
    bool clamped = false;
    const int used = bound(read, &clamped);
    if (clamped)
        noteClamped(section, key, read, used);
    return used;
}

bool TKvFormDesigner::ReadBool(const QString &section, const QString &key, bool def) const
{
    return file().readBool(section, key, def);
}

bool TKvFormDesigner::ValueExists(const QString &section, const QString &key) const
{
    return file().valueExists(section, key);
}

} // namespace kv
