#include "data/KvCallDll.h"

#include "data/KvDbGrid.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Menus.h"
#include "platform/core/Messages.h"
#include "platform/core/PropertyText.h"
#include "platform/db/DataSet.h"
#include "shared/KvRoutines.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMetaProperty>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace kv {

namespace {

// The library action whose plug-in function is running.
TKvCallDll *activeCall = nullptr;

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
    return caption.remove(u'&');
}

// Depth first: each item, then its sub-items, then the next item.
TMenuItem *findMenuItem(const QList<TMenuItem *> &items, const QString &caption)
{
    const QString wanted = withoutHotKeyMarks(caption);
    for (TMenuItem *item : items) {
        if (withoutHotKeyMarks(item->text()).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
        if (TMenuItem *found = findMenuItem(item->Items(), caption))
            return found;
    }
    return nullptr;
}

// Replaces a handler that receives its sender with a call of `action`; the previous handler stays
// callable (by the plug-in) through `replaced`.
template <class Sender, class Handler>
void takeOverHandler(Sender *sender, Handler &handler, std::function<void()> &replaced, TKvCallDll *action)
{
    if (const Handler previous = handler)
        replaced = [previous, sender = QPointer<Sender>(sender)] {
            if (sender)
                previous(sender);
        };
    handler = [action = QPointer<TKvCallDll>(action)](auto *) {
        if (action)
            action->ExecutaFuncao();
    };
}

} // namespace

QFunctionPointer LookupPluginFunction(QLibrary &library, const QString &name)
{
    const QString path = library.fileName();
    if (!QFileInfo(path).isFile()) {
        MsgError({QStringLiteral("Não foi possível encontrar o arquivo "), path, QStringLiteral(" ou função"), name});
        return nullptr;
    }
    // Loading again through the same object changes nothing; through a new one it holds the
    // library for that object too, so that another's unloading leaves it in place.
    if (!library.load()) {
        messageSink().show(MessageKind::Error, QStringLiteral("Não foi possível encontrar a biblioteca ") + path +
                                                   QStringLiteral(" necessária para ") + u'\n' +
                                                   QStringLiteral("executar este procedimento favor contacte o Kavera "));
        return nullptr;
    }
    // Nothing of a library built for another interface may run, not even its creation procedure.
    const auto *version = reinterpret_cast<const uint32_t *>(library.resolve("KvPluginInterfaceVersion"));
    if (!version || *version != KV_PLUGIN_INTERFACE_VERSION) {
        const QString found = version ? QString::number(*version) : QStringLiteral("ausente");
        library.unload();
        messageSink().show(MessageKind::Error,
                           QStringLiteral("A biblioteca ") + path +
                               QStringLiteral(" não foi feita para a versão %1 da interface de plug-ins "
                                              "(KvPluginInterfaceVersion %2) e não será usada")
                                   .arg(KV_PLUGIN_INTERFACE_VERSION)
                                   .arg(found));
        return nullptr;
    }
    return library.resolve(name.toUtf8().constData());
}

TKvCallDll::TKvCallDll(QObject *owner) : TComponent(owner)
{
    const QList<TForm *> forms = TForm::ApplicationForms();
    mainForm_ = forms.isEmpty() ? nullptr : forms.first();
    application_ = QCoreApplication::instance();
    handle_.interface_version = KV_PLUGIN_INTERFACE_VERSION;
    handle_.api = &PluginApi();
    handle_.owner = this;
}

template <class Fn> void TKvCallDll::CallPlugin(Fn &&call)
{
    struct Active {
        TKvCallDll *outer;
        ~Active() { activeCall = outer; }
    } active{std::exchange(activeCall, this)};
    pluginError_ = nullptr;
    call();
    if (pluginError_)
        std::rethrow_exception(std::exchange(pluginError_, nullptr));
}

TKvCallDll::~TKvCallDll()
{
    if (prepared_) {
        if (library_ && library_->isLoaded() && destroyProcedure_)
            runGuarded([this] { CallPlugin([this] { destroyProcedure_(&handle_); }); });
        if (unloadOnDestroy_ && library_)
            library_->unload();
    }
}

void TKvCallDll::Loaded()
{
    Activate();
    if (eventoAtivacao_ == EaDllInit && prepared_)
        ExecutaFuncao();
}

void TKvCallDll::setCaminhoMenu(const QString &path)
{
    caminhoMenu_ = path;
    Activate();
}

void TKvCallDll::setComponenteAcao(QObject *component)
{
    componenteAcao_ = component;
    Activate();
}

QObject *TKvCallDll::Parameter(int slot) const
{
    return slot >= 0 && slot < ParameterSlots ? slots_[static_cast<size_t>(slot)].data() : nullptr;
}

QString TKvCallDll::LibraryPath() const
{
    if (!kvPathManager_ || dllName_.contains(u'/') || dllName_.contains(u'\\') ||
        dllName_.contains(QLatin1String("..")))
        return {};
    const QString directory = kvPathManager_->RotinasDir() + u'/';
    const QString path = directory + dllName_;
    if (!QFileInfo::exists(path) && dllName_.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        const QString sharedObject = directory + dllName_.chopped(4) + QLatin1String(".so");
        if (QFileInfo::exists(sharedObject))
            return sharedObject;
    }
    return path;
}

void TKvCallDll::Activate()
{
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
    auto takeOverDataSet = [&](TDataSet::TDataSetNotifyEvent TDataSet::*event, const char *setterWord) {
        if (!dataSet)
            Refuse(setterWord);
        takeOverHandler(dataSet, dataSet->*event, replaced_, this);
    };
    auto callGuarded = [this] { runGuarded([this] { ExecutaFuncao(); }); };

    switch (eventoAtivacao_) {
    case EaNone:
        return;
    case EaOnExit:
        if (!qobject_cast<TEdit *>(target) && !qobject_cast<TRxSpinEdit *>(target))
            Refuse("SetExitProcedure");
        HookEvent(target, QEvent::FocusOut);
        break;
    case EaOnChange:
        if (auto *edit = qobject_cast<TEdit *>(target))
            connect(edit, &QLineEdit::textChanged, this, callGuarded);
        else if (dataSet)
            takeOverDataSet(&TDataSet::AfterScroll, "SetExitProcedure");
        else
            Refuse("SetExitProcedure");
        break;
    case EaOnClick:
        if (qobject_cast<TBitBtn *>(target) || qobject_cast<TSpeedButton *>(target)) {
            connect(qobject_cast<QAbstractButton *>(target), &QAbstractButton::clicked, this, callGuarded);
        } else if (auto *item = qobject_cast<TMenuItem *>(target)) {
            takeOverHandler(item, item->OnClick, replaced_, this);
        } else {
            Refuse("SetOnClickProcedure");
        }
        break;
    case EaAddItemMenu:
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
        unloadOnDestroy_ = true;
        if (!prepared_)
            Prepare();
        break;
    case EaOnCreateForm:
        // A form is made by its constructor, which has run: there is no later creation to take
        // over, so the call comes now.
        if (!qobject_cast<TForm *>(target))
            Refuse("SetOnCreateForm");
        hooked_ = true;
        ExecutaFuncao();
        return;
    case EaOnFormShow:
        if (!qobject_cast<TForm *>(target))
            Refuse("SetOnFormShow");
        HookEvent(target, QEvent::WindowActivate);
        break;
    case EaKeyPress: {
        auto *form = qobject_cast<TForm *>(target);
        if (!form)
            Refuse("SetKeyDown");
        if (const auto previous = form->OnKeyDown)
            replaced_ = [this, previous, form = QPointer<TForm>(form)] {
                if (!form)
                    return;
                int key = keyCode_;
                previous(form, key, modifiersOf(shiftState_));
                keyCode_ = key;
            };
        form->OnKeyDown = [self](QObject *, int &key, Qt::KeyboardModifiers shift) {
            if (!self)
                return;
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
    case EaBeforeLoadReport:
        // No report menu class is accepted yet.
        Refuse("SetNewBeforeLoadReport");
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
    return TComponent::eventFilter(watched, event);
}

void TKvCallDll::Prepare()
{
    if (!creationProcedure_.isEmpty()) {
        if (const auto create = reinterpret_cast<KvProcedure>(LookupFunction(creationProcedure_)))
            CallPlugin([&] { create(&handle_); });
        else
            MsgError({QStringLiteral("Não foi possível executar a procedure de criação "), creationProcedure_,
                      QStringLiteral("na dll especificada"), LibraryPath(), QStringLiteral("\n"),
                      QStringLiteral("Isto pode tornar o sistema instavel")});
    }
    if (!destructionProcedure_.isEmpty())
        destroyProcedure_ = reinterpret_cast<KvProcedure>(LookupFunction(destructionProcedure_));
    if (parametros_.size() > MaxParametros)
        MsgAbort({QStringLiteral("Não é possível definir mais que"), MaxParametros,
                  QStringLiteral(" parametros para a Funcao em KvCallDll ExecutaFuncao")});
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
    const QString path = LibraryPath();
    if (path.isEmpty()) {
        MsgError({QStringLiteral("O nome da biblioteca não pode indicar outro diretório:"), dllName_});
        return nullptr;
    }
    if (!library_ || library_->fileName() != path)
        library_ = std::make_unique<QLibrary>(path);
    return LookupPluginFunction(*library_, name);
}

void TKvCallDll::ExecutaFuncao()
{
    if (!action_)
        return;
    int32_t result = 1;
    CallPlugin([&] { result = action_(&handle_); });
    if (abortarIfFalse_ && result == 0) {
        MsgError({QStringLiteral("Procedimento abortado")});
        throw EAbort();
    }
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
    const qsizetype dot = reference.lastIndexOf(u'.');
    const QString container = dot < 0 ? QString() : reference.left(dot);
    const QString part = dot < 0 ? reference : reference.mid(dot + 1);
    if (part.isEmpty())
        return nullptr;
    for (TForm *form : TForm::ApplicationForms()) {
        if (dot >= 0 && form->objectName().compare(container, Qt::CaseInsensitive) != 0)
            continue;
        if (QObject *found = form->FindComponent(part))
            return found;
        if (form->objectName().compare(part, Qt::CaseInsensitive) == 0)
            return form;
    }
    return nullptr;
}

void TKvCallDll::KeepException(std::exception_ptr error)
{
    if (!pluginError_)
        pluginError_ = std::move(error);
}

// ---- The plug-in interface ------------------------------------------------------------------

// What the interface's functions reach of a library action.
struct PluginApiAccess {
    static TKvCallDll *component(KvComponent *c)
    {
        return c && c->interface_version == KV_PLUGIN_INTERFACE_VERSION ? static_cast<KvCallDllHandle *>(c)->owner
                                                                        : nullptr;
    }

    // An exception met on behalf of a plug-in cannot cross its C frames: it is kept and raised
    // again when the plug-in returns.
    static bool guard(const std::function<void()> &action)
    {
        try {
            action();
            return true;
        } catch (...) {
            if (activeCall)
                activeCall->KeepException(std::current_exception());
            else
                runGuarded([error = std::current_exception()] { std::rethrow_exception(error); });
            return false;
        }
    }

    static void keyState(KvComponent *c, int32_t *key, uint8_t *shift)
    {
        TKvCallDll *owner = component(c);
        if (key)
            *key = owner ? owner->keyCode_ : 0;
        if (shift)
            *shift = owner ? owner->shiftState_ : 0;
    }

    static int32_t callReplacedHandler(KvComponent *c)
    {
        TKvCallDll *owner = component(c);
        if (!owner || !owner->replaced_)
            return 0;
        const auto handler = owner->replaced_;
        guard(handler);
        return 1;
    }
};

namespace {

KvObject *objectHandle(QObject *object)
{
    return reinterpret_cast<KvObject *>(object);
}

QObject *objectOf(KvObject *object)
{
    return reinterpret_cast<QObject *>(object);
}

int64_t copyText(const QString &text, char *buf, size_t size)
{
    const QByteArray utf8 = text.toUtf8();
    if (buf && size > 0) {
        const size_t n = std::min(size - 1, static_cast<size_t>(utf8.size()));
        std::memcpy(buf, utf8.constData(), n);
        buf[n] = '\0';
    }
    return utf8.size();
}

// A published property by name, without regard to case.
std::optional<QMetaProperty> findProperty(QObject *object, const char *name)
{
    if (!object || !name)
        return std::nullopt;
    const QString wanted = QString::fromUtf8(name);
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QString::fromLatin1(meta->property(i).name()).compare(wanted, Qt::CaseInsensitive) == 0)
            return meta->property(i);
    return std::nullopt;
}

const KvPluginApi api = {
    KV_PLUGIN_INTERFACE_VERSION,
    sizeof(KvPluginApi),
    [](KvComponent *c) { return objectHandle(PluginApiAccess::component(c)); },
    [](KvComponent *c, int32_t slot) {
        TKvCallDll *owner = PluginApiAccess::component(c);
        return objectHandle(owner ? owner->Parameter(slot) : nullptr);
    },
    [](KvComponent *c) {
        TKvCallDll *owner = PluginApiAccess::component(c);
        return objectHandle(owner ? owner->MainForm() : nullptr);
    },
    [](KvComponent *c) {
        TKvCallDll *owner = PluginApiAccess::component(c);
        return objectHandle(owner ? owner->Application() : nullptr);
    },
    [](KvObject *o, char *buf, size_t size) -> int64_t {
        return objectOf(o) ? copyText(objectOf(o)->objectName(), buf, size) : -1;
    },
    [](KvObject *o, char *buf, size_t size) -> int64_t {
        return objectOf(o) ? copyText(classNameOf(objectOf(o)), buf, size) : -1;
    },
    [](KvObject *o, const char *property, char *buf, size_t size) -> int64_t {
        const std::optional<QMetaProperty> p = findProperty(objectOf(o), property);
        if (!p || !p->isReadable())
            return -1;
        std::optional<QString> text;
        if (!PluginApiAccess::guard([&] { text = WritePropertyText(TValueType::of(*p), p->read(objectOf(o)), TTextForm::Plugin); }) ||
            !text)
            return -1;
        return copyText(*text, buf, size);
    },
    [](KvObject *o, const char *property, const char *text) -> int32_t {
        const std::optional<QMetaProperty> p = findProperty(objectOf(o), property);
        if (!p || !p->isWritable() || !text)
            return 0;
        bool written = false;
        PluginApiAccess::guard([&] {
            const std::optional<QVariant> value = ReadPropertyText(TValueType::of(*p), QString::fromUtf8(text), TTextForm::Plugin,
                                                                   [](const QString &name) { return TKvCallDll::FindParameter(name); });
            if (value)
                written = p->write(objectOf(o), *value);
        });
        return written ? 1 : 0;
    },
    PluginApiAccess::keyState,
    PluginApiAccess::callReplacedHandler,
};

} // namespace

const KvPluginApi &PluginApi()
{
    return api;
}

void RegisterKvCallDll()
{
    RegisterComponentClass<TKvCallDll>("TKvCallDll");
}

} // namespace kv
