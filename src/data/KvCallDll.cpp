/*
 * Binds a function exported by a plug-in library to one event of another component
 * (componenteAcao_) and calls it through the shared plug-in handle when that event fires. Activate
 * runs once the activation event and target are both set: Prepare loads the creation and
 * destruction procedures, resolves named parameters into slots and looks up the action; TakeOver
 * then swaps the target's handler, or installs an event filter, so the event calls ExecutaFuncao.
 * The displaced handler no longer runs by itself: it is kept in replaced_ and runs only when the
 * plug-in calls CallReplacedHandler. Once hooked_ is set, later Activate calls do nothing.
 */
#include "data/KvCallDll.h"

#include "data/KvDbGrid.h"
#include "data/KvMenuLoadFile.h"
#include "data/KvPluginInterface.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Menus.h"
#include "platform/core/Messages.h"
#include "platform/db/DataSet.h"
#include "shared/KvEntryControls.h"
#include "shared/KvRoutines.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScopeGuard>

#include <utility>

namespace kv {

namespace {

// Packs Qt modifiers into the plug-in's shift bits, e.g. Shift+Ctrl gives KV_SHIFT_SHIFT |
// KV_SHIFT_CTRL; other modifiers such as Meta are dropped.
uint8_t shiftStateOf(Qt::KeyboardModifiers modifiers)
{
    uint8_t shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= KV_SHIFT_SHIFT;
    if (modifiers & Qt::AltModifier)
        shift |= KV_SHIFT_ALT;
    if (modifiers & Qt::ControlModifier)
        shift |= KV_SHIFT_CTRL;
    return shift;
}

// Inverse of shiftStateOf, used when a key handler that was displaced is called back with the
// shift state the plug-in holds.
Qt::KeyboardModifiers modifiersOf(uint8_t shift)
{
    Qt::KeyboardModifiers modifiers;
    if (shift & KV_SHIFT_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (shift & KV_SHIFT_ALT)
        modifiers |= Qt::AltModifier;
    if (shift & KV_SHIFT_CTRL)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

QString withoutHotKeyMarks(QString caption)
{
    // Every '&' is removed, so "&Arquivo" matches "Arquivo", and "A&&B" becomes "AB".
    return caption.remove(u'&');
}

// Depth first: each item, then its sub-items, then the next item.
TMenuItem *findMenuItem(const QList<TMenuItem *> &items, const QString &caption)
{
    const QString wanted = withoutHotKeyMarks(caption);
    for (TMenuItem *item : items) {
        // Both sides lose their hot-key marks and compare case-insensitively; the first match in
        // depth-first order wins.
        if (withoutHotKeyMarks(item->text()).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
        if (TMenuItem *found = findMenuItem(item->Items(), caption))
            return found;
    }
    return nullptr;
}

// Replaces a handler that receives its sender with a call of `action`; the previous handler stays
// callable (by the plug-in) through `replaced`, and runs again once the action is gone.
template <class Sender, class Handler>
void takeOverHandler(Sender *sender, Handler &handler, std::function<void()> &replaced, TKvCallDll *action)
{
    // The old handler is copied so the new lambda calls it rather than itself after the assignment
    // below.
    const Handler previous = handler;
    // Without a previous handler, replaced keeps whatever it already held.
    if (previous)
        replaced = [previous, sender = QPointer<Sender>(sender)] {
            if (sender)
                previous(sender);
        };
    // The action is held weakly: after it is destroyed, events fall back to the previous handler.
    handler = [previous, action = QPointer<TKvCallDll>(action)](auto *eventSender) {
        if (action)
            action->ExecutaFuncao();
        else if (previous)
            previous(eventSender);
    };
}

} // namespace

TKvCallDll::TKvCallDll(QObject *owner) : TComponent(owner)
{
    const QList<TForm *> forms = TForm::ApplicationForms();
    // The first application form, or null when no form exists yet.
    mainForm_ = forms.isEmpty() ? nullptr : forms.first();
    application_ = QCoreApplication::instance();
    handle_ = NewPluginComponent(this);
}

TKvCallDll::~TKvCallDll()
{
    // The last holder of a library runs the destruction procedure that a creating action found.
    if (library_ && library_.use_count() == 1 && library_->DestroyProcedure)
        runGuarded([this] { RunPluginFunction([this] { library_->DestroyProcedure(handle_); }); });
}

void TKvCallDll::Loaded()
{
    // For EaDllInit, Activate reaches TakeOver, which prepares with the fixed names
    // CriaDll/DestroyDll, so the action runs here once on loading.
    Activate();
    if (eventoAtivacao_ == EaDllInit && prepared_)
        ExecutaFuncao();
}

void TKvCallDll::setCaminhoMenu(const QString &path)
{
    caminhoMenu_ = path;
    // Re-tries activation; a no-op once hooked_ is set.
    Activate();
}

void TKvCallDll::setComponenteAcao(QObject *component)
{
    componenteAcao_ = component;
    Activate();
}

QObject *TKvCallDll::Parameter(int slot) const
{
    // Out-of-range slots give null rather than touching the array.
    return slot >= 0 && slot < ParameterSlots ? slots_[static_cast<size_t>(slot)].data() : nullptr;
}

QString TKvCallDll::LibraryPath() const
{
    // Empty when no path manager is set.
    return kvPathManager_ ? PluginFileCandidate(kvPathManager_->RotinasDir(), dllName_) : QString();
}

void TKvCallDll::Activate()
{
    // Nothing happens until both an event and a target exist, and only once; DllInit defers
    // Prepare to TakeOver, which fixes the procedure names first.
    if (eventoAtivacao_ == EaNone || !componenteAcao_ || hooked_)
        return;
    if (!prepared_ && eventoAtivacao_ != EaDllInit)
        Prepare();
    TakeOver();
}

void TKvCallDll::Refuse(const char *setterWord) const
{
    MsgAbortText(QStringLiteral("Não é possivel definir o evento ") + QLatin1String(setterWord) +
                 QStringLiteral(" em KvCallDll evento não implementado para a classe") +
                 classNameOf(componenteAcao_));
}

void TKvCallDll::TakeOver()
{
    QObject *target = componenteAcao_;
    const QPointer<TKvCallDll> self(this);
    auto *dataSet = qobject_cast<TDataSet *>(target);
    // Shared path for dataset events: `event` is a pointer to the notify-handler member to swap.
    auto takeOverDataSet = [&](TDataSet::TDataSetNotifyEvent TDataSet::*event, const char *setterWord) {
        if (!dataSet)
            Refuse(setterWord);
        takeOverHandler(dataSet, dataSet->*event, replaced_, this);
    };

    switch (eventoAtivacao_) {
    case EaNone:
        return;
    case EaOnExit:
        // The family's edit runs its own exit handler, not the plain edit's; spin edits have none.
        if (auto *kvEdit = qobject_cast<TKvEdit *>(target))
            takeOverHandler(kvEdit, kvEdit->OnExit, replaced_, this);
        else if (auto *edit = qobject_cast<TEdit *>(target))
            takeOverHandler(edit, edit->OnExit, replaced_, this);
        else if (qobject_cast<TRxSpinEdit *>(target))
            HookEvent(target, QEvent::FocusOut);
        else
            Refuse("SetExitProcedure");
        break;
    case EaOnChange:
        // Plain edits take over OnChange; for a dataset the change event is AfterScroll.
        if (auto *edit = qobject_cast<TEdit *>(target))
            takeOverHandler(edit, edit->OnChange, replaced_, this);
        else if (dataSet)
            takeOverDataSet(&TDataSet::AfterScroll, "SetExitProcedure");
        else
            Refuse("SetExitProcedure");
        break;
    case EaOnClick:
        if (auto *button = qobject_cast<TBitBtn *>(target)) {
            takeOverHandler(button, button->OnClick, replaced_, this);
        } else if (auto *speedButton = qobject_cast<TSpeedButton *>(target)) {
            takeOverHandler(speedButton, speedButton->OnClick, replaced_, this);
        } else if (auto *item = qobject_cast<TMenuItem *>(target)) {
            takeOverHandler(item, item->OnClick, replaced_, this);
        } else {
            Refuse("SetOnClickProcedure");
        }
        break;
    case EaAddItemMenu:
        // Returns without setting hooked_, so a later setCaminhoMenu activates again; the non-menu
        // case below also leaves hooked_ unset.
        if (caminhoMenu_.isEmpty())
            return;
        if (!qobject_cast<TPopupMenu *>(target)) {
            MsgError({QStringLiteral("O Componente"), target->objectName(), QStringLiteral("Não é um menu valido")});
            return;
        }
        AddItemMenu();
        break;
    case EaBeforePost:
        takeOverDataSet(&TDataSet::BeforePost, "SetBeforePost");
        break;
    case EaAfterPost:
        takeOverDataSet(&TDataSet::AfterPost, "SetAfterPost");
        break;
    case EaDllInit:
        creationProcedure_ = QStringLiteral("CriaDll");
        destructionProcedure_ = QStringLiteral("DestroyDll");
        if (!prepared_)
            Prepare();
        break;
    case EaOnCreateForm:
        // A form is made by its constructor, which has run: there is no later creation to take
        // over, so the call comes now.
        if (!qobject_cast<TForm *>(target))
            Refuse("SetOnCreateForm");
        // Set before the call, so an Activate reached from inside the action does nothing.
        hooked_ = true;
        ExecutaFuncao();
        return;
    case EaOnFormShow:
        if (!qobject_cast<TForm *>(target))
            Refuse("SetOnFormShow");
        // WindowActivate fires on every activation of the form, so the action runs each time, not
        // just on first show.
        HookEvent(target, QEvent::WindowActivate);
        break;
    case EaKeyPress: {
        auto *form = qobject_cast<TForm *>(target);
        if (!form)
            Refuse("SetKeyDown");
        const auto previous = form->OnKeyDown;
        if (previous)
            replaced_ = [this, previous, form = QPointer<TForm>(form)] {
                if (!form)
                    return;
                int key = keyCode_;
                previous(form, key, modifiersOf(shiftState_));
                keyCode_ = key;
            };
        form->OnKeyDown = [self, previous](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
            if (!self) {
                if (previous)
                    previous(sender, key, shift);
                return;
            }
            // The key travels through keyCode_ so the plug-in can read and change it; the value it
            // leaves is written back into the form's key.
            self->keyCode_ = key;
            self->shiftState_ = shiftStateOf(shift);
            self->ExecutaFuncao();
            key = self->keyCode_;
        };
        break;
    }
    case EaFieldChange: {
        auto *field = qobject_cast<TField *>(target);
        if (!field)
            Refuse("SetNewFieldChange");
        takeOverHandler(field, field->OnChange, replaced_, this);
        break;
    }
    case EaBeforeLoadReport: {
        auto *menu = qobject_cast<TKvMenuLoadFile *>(target);
        if (!menu)
            Refuse("SetNewBeforeLoadReport");
        const TKvMenuLoadFile::TLoadReportEvent previous = menu->BeforeLoadReport;
        menu->BeforeLoadReport = [self, previous](QObject *sender, const QString &file) {
            if (!self) {
                if (previous)
                    previous(sender, file);
                return;
            }
            // The replaced handler runs with this item and file when the plug-in asks for it.
            if (previous)
                self->replaced_ = [previous, sender = QPointer<QObject>(sender), file] { previous(sender, file); };
            self->ExecutaFuncao();
        };
        break;
    }
    case EaOnCalcFields:
        takeOverDataSet(&TDataSet::OnCalcFields, "SetNewBeforeLoadReport");
        break;
    case EaAfterDelete:
        takeOverDataSet(&TDataSet::AfterDelete, "SetAfterDelete");
        break;
    case EaCollExit: {
        auto *grid = qobject_cast<TKvDBGrid *>(target);
        if (!grid)
            Refuse("SetOnCollExit");
        takeOverHandler(grid, grid->OnColExit, replaced_, this);
        break;
    }
    case EaBeforeDelete:
        takeOverDataSet(&TDataSet::BeforeDelete, "SetBeforeDelete");
        break;
    }
    hooked_ = true;
}

void TKvCallDll::HookEvent(QObject *target, int eventType)
{
    // One event type per action; the filter below matches only this type on componenteAcao_.
    hookedEventType_ = eventType;
    target->installEventFilter(this);
}

bool TKvCallDll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == componenteAcao_ && event->type() == hookedEventType_) {
        // Focus that leaves for a popup or another window has not left the control.
        const bool left = event->type() != QEvent::FocusOut ||
                          !FocusStaysInside(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event));
        if (left)
            runGuarded([this] { ExecutaFuncao(); });
    }
    // The base result is returned, so the event still reaches the target.
    return TComponent::eventFilter(watched, event);
}

void TKvCallDll::Prepare()
{
    // The creation procedure runs first, before parameters and the action are resolved.
    if (!creationProcedure_.isEmpty()) {
        if (const auto create = reinterpret_cast<KvProcedure>(LookupFunction(creationProcedure_)))
            RunPluginFunction([&] { create(handle_); });
        else
            MsgError({QStringLiteral("Não foi possível executar a procedure de criação "), creationProcedure_,
                      QStringLiteral("na dll especificada"), LibraryPath(), QStringLiteral("\n"),
                      QStringLiteral("Isto pode tornar o sistema instavel")});
    }
    if (!destructionProcedure_.isEmpty()) {
        const auto destroy = reinterpret_cast<KvProcedure>(LookupFunction(destructionProcedure_));
        // LookupFunction has loaded library_ when it found the function; the procedure is stored
        // on the shared library for the destructor of its last holder.
        if (destroy && library_)
            library_->DestroyProcedure = destroy;
    }
    if (parametros_.size() > MaxParametros)
        MsgAbort({QStringLiteral("Não é possível definir mais que"), MaxParametros,
                  QStringLiteral(" parametros para a Funcao em KvCallDll ExecutaFuncao")});
    // Clears slots from an earlier preparation; a parameter not found is reported and its slot
    // stays null.
    slots_.fill(nullptr);
    for (qsizetype i = 0; i < parametros_.size(); ++i) {
        QObject *found = FindParameter(parametros_[i]);
        if (!found)
            MsgError({QStringLiteral("Não foi encontrado o componente"), parametros_[i]});
        slots_[static_cast<size_t>(i)] = found;
    }
    if (!callFunction_.isEmpty()) {
        action_ = reinterpret_cast<KvActionFunction>(LookupFunction(callFunction_));
        if (!action_)
            MsgError({QStringLiteral("Não foi possível carregar o procedimento "), callFunction_,
                      QStringLiteral("em"), dllName_});
    }
    prepared_ = true;
}

QFunctionPointer TKvCallDll::LookupFunction(const QString &name)
{
    if (!kvPathManager_)
        MsgAbort({QStringLiteral("Não foi definido o KvPathManager")});
    const QString path = ResolvePluginFile(kvPathManager_->RotinasDir(), dllName_, name);
    if (path.isEmpty())
        return nullptr;
    // The library is acquired again only when the resolved path changes; otherwise the loaded one
    // is reused.
    if (!library_ || library_->Path() != path) {
        library_ = PluginLibrary::Acquire(path);
        if (!library_)
            return nullptr;
        // The plug-in reads the version it was built for.
        handle_->interface_version = library_->DeclaredVersion();
    }
    return library_->Function(name);
}

void TKvCallDll::ExecutaFuncao()
{
    // An action that makes its own event fire again is not called from inside itself.
    if (!action_ || running_)
        return;
    // Starts at 1 so only an explicit 0 from the plug-in counts as refusal.
    int32_t result = 1;
    {
        running_ = true;
        // The guard clears running_ even if the plug-in call throws, so later events are not
        // blocked.
        const auto done = qScopeGuard([this] { running_ = false; });
        RunPluginFunction([&] { result = action_(handle_); });
    }
    // With abortarIfFalse_, a 0 result raises EAbort after the message, stopping the operation
    // that fired the event, e.g. a post in BeforePost.
    if (abortarIfFalse_ && result == 0) {
        MsgError({QStringLiteral("Procedimento abortado")});
        throw EAbort();
    }
}

bool TKvCallDll::CallReplacedHandler()
{
    // False tells the plug-in there was no handler to call.
    if (!replaced_)
        return false;
    const auto handler = replaced_; // the handler may replace it meanwhile
    handler();
    return true;
}

void TKvCallDll::AddItemMenu()
{
    if (caminhoMenu_.isEmpty()) {
        MsgError({QStringLiteral("Não foi definido o menu a ser acresentado o item em"), objectName()});
        return;
    }
    auto *menu = qobject_cast<TPopupMenu *>(componenteAcao_);
    if (!menu)
        return;
    // "Arquivo->Relatórios->Vendas" gives three segments: each of the first two is searched over
    // the whole menu tree, not only under the previous one; the last one found, Relatórios,
    // becomes the parent of the new item "Vendas". One segment adds the item at the top level.
    const QStringList segments = caminhoMenu_.split(QLatin1String("->"));
    TMenuItem *parent = nullptr;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        parent = findMenuItem(menu->Items(), segments[i]);
        if (!parent)
            MsgAbort({QStringLiteral("Não foi encontrado o menu "), segments[i]});
    }
    // The item goes with this component: a click never reaches a component that is gone.
    auto *item = new TMenuItem(this);
    item->setText(segments.last());
    item->setRadioItem(true);
    item->setGroupIndex(1);
    item->OnClick = [this](QObject *) { ExecutaFuncao(); };
    if (parent)
        parent->Add(item);
    else
        menu->Add(item);
}

QObject *TKvCallDll::FindParameter(const QString &reference)
{
    // "Form1.Edit1" splits at the last dot into form Form1 and part Edit1; without a dot every
    // form is searched and the first match wins; "Form1." gives an empty part and null.
    const qsizetype dot = reference.lastIndexOf(u'.');
    const QString container = dot < 0 ? QString() : reference.left(dot);
    const QString part = dot < 0 ? reference : reference.mid(dot + 1);
    if (part.isEmpty())
        return nullptr;
    for (TForm *form : TForm::ApplicationForms()) {
        if (dot >= 0 && form->objectName().compare(container, Qt::CaseInsensitive) != 0)
            continue;
        // A component of the form is preferred over the form itself when both carry the name.
        if (QObject *found = form->FindComponent(part))
            return found;
        if (form->objectName().compare(part, Qt::CaseInsensitive) == 0)
            return form;
    }
    return nullptr;
}

void RegisterKvCallDll()
{
    RegisterComponentClass<TKvCallDll>("TKvCallDll");
}

} // namespace kv
