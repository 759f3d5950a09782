#pragma once

#include "kv_plugin.h"
#include "platform/core/Component.h"
#include "shared/KvPathManager.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <memory>

namespace kv {

class TKvCallDll;

// What a plug-in function receives: the public part first, then the component behind it.
struct KvCallDllHandle : KvComponent {
    TKvCallDll *owner;
};

// The plug-in interface's table of functions (KvPluginApi of kv_plugin.h).
const KvPluginApi &PluginApi();

// Looks up an exported function of the plug-in library named by `library`'s file name, loading it
// when this object has not loaded it yet (it then stays loaded). A missing file, a file that does
// not load and a library built for another plug-in interface are reported; the result is then
// null, as it is for a function the library does not export.
QFunctionPointer LookupPluginFunction(QLibrary &library, const QString &name);

// A library action: takes over one event of another component (or adds a menu item) and, when
// the event fires, calls a function of a plug-in library in the path manager's routines
// directory with this component (see kv_plugin.h for what the function can reach through it).
class TKvCallDll : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString CaminhoMenu READ CaminhoMenu WRITE setCaminhoMenu)
    Q_PROPERTY(QObject *ComponenteAcao READ ComponenteAcao WRITE setComponenteAcao)
    Q_PROPERTY(QString CallFunction READ CallFunction WRITE setCallFunction)
    Q_PROPERTY(QString DllName READ DllName WRITE setDllName)
    Q_PROPERTY(QStringList Parametros READ Parametros WRITE setParametros)
    Q_PROPERTY(kv::TKvPathManager *KvPathManager READ KvPathManager WRITE setKvPathManager)
    Q_PROPERTY(TEventoAtivacao EventoAtivacao READ EventoAtivacao WRITE setEventoAtivacao)
    Q_PROPERTY(bool AbortarIfFalse READ AbortarIfFalse WRITE setAbortarIfFalse)
public:
    enum TEventoAtivacao {
        EaNone,
        EaOnExit,
        EaOnChange,
        EaOnClick,
        EaAddItemMenu,
        EaBeforePost,
        EaAfterPost,
        EaDllInit,
        EaOnCreateForm,
        EaOnFormShow,
        EaKeyPress,
        EaFieldChange,
        EaBeforeLoadReport,
        EaOnCalcFields,
        EaAfterDelete,
        EaCollExit,
        EaBeforeDelete
    };
    Q_ENUM(TEventoAtivacao)

    static constexpr int MaxParametros = 20;
    static constexpr int ParameterSlots = 21;

    // Takes the application's main form (the first form alive) and the application object.
    explicit TKvCallDll(QObject *owner = nullptr);
    // When prepared: the destruction procedure, then (EaDllInit) the library is unloaded.
    ~TKvCallDll() override;
    // Activates, and with EaDllInit calls the function once.
    void Loaded() override;

    const QString &CaminhoMenu() const { return caminhoMenu_; }
    // Activates.
    void setCaminhoMenu(const QString &path);
    QObject *ComponenteAcao() const { return componenteAcao_; }
    // Activates.
    void setComponenteAcao(QObject *component);
    const QString &CallFunction() const { return callFunction_; }
    void setCallFunction(const QString &name) { callFunction_ = name; }
    const QString &DllName() const { return dllName_; }
    void setDllName(const QString &name) { dllName_ = name; }
    const QStringList &Parametros() const { return parametros_; }
    void setParametros(const QStringList &lines) { parametros_ = lines; }
    TKvPathManager *KvPathManager() const { return kvPathManager_; }
    void setKvPathManager(TKvPathManager *pathManager) { kvPathManager_ = pathManager; }
    TEventoAtivacao EventoAtivacao() const { return eventoAtivacao_; }
    void setEventoAtivacao(TEventoAtivacao event) { eventoAtivacao_ = event; }
    bool AbortarIfFalse() const { return abortarIfFalse_; }
    void setAbortarIfFalse(bool v) { abortarIfFalse_ = v; }

    bool Hooked() const { return hooked_; }
    bool Prepared() const { return prepared_; }
    // The resolved parameter components, slots 0..20 (null when empty).
    QObject *Parameter(int slot) const;
    int KeyCode() const { return keyCode_; }
    uint8_t ShiftState() const { return shiftState_; }
    QWidget *MainForm() const { return mainForm_; }
    QObject *Application() const { return application_; }
    // The library file: RotinasDir + "/" + DllName, or the ".so" of a ".dll" name that is
    // missing. Empty for a name that would leave the directory (a separator, "..").
    QString LibraryPath() const;

    // Adds the last segment of CaminhoMenu as an item of the menu ComponenteAcao, under the item
    // whose caption is the segment before it.
    void AddItemMenu();
    // Calls the action function; when AbortarIfFalse and it returns False, reports and aborts
    // the event (kv::EAbort). Without a function it does nothing.
    void ExecutaFuncao();

    // A parameter line resolved among the application's forms (see ResolveParameter in the unit).
    static QObject *FindParameter(const QString &reference);

private:
    friend struct PluginApiAccess;

    void Activate();
    void TakeOver();
    [[noreturn]] void Refuse(const char *setterWord) const;
    void Prepare();
    QFunctionPointer LookupFunction(const QString &name);
    // Runs a plug-in function; an exception that an interface function met while it ran is
    // raised again once the plug-in has returned.
    template <class Fn> void CallPlugin(Fn &&call);
    void KeepException(std::exception_ptr error);
    void HookEvent(QObject *target, int eventType);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QString caminhoMenu_;
    QPointer<QObject> componenteAcao_;
    QString callFunction_;
    QString dllName_;
    QStringList parametros_;
    QPointer<TKvPathManager> kvPathManager_;
    TEventoAtivacao eventoAtivacao_ = EaNone;
    bool abortarIfFalse_ = false;

    bool hooked_ = false;
    bool prepared_ = false;
    KvActionFunction action_ = nullptr;
    QString creationProcedure_;
    QString destructionProcedure_;
    KvProcedure destroyProcedure_ = nullptr;
    bool unloadOnDestroy_ = false;
    int keyCode_ = 0;
    uint8_t shiftState_ = 0;
    std::array<QPointer<QObject>, ParameterSlots> slots_;
    // The target's handler that the take-over replaced, bound to the current event's arguments.
    std::function<void()> replaced_;
    // The event whose focus or activation this component watches on its target.
    int hookedEventType_ = 0;
    QPointer<QWidget> mainForm_;
    QPointer<QObject> application_;
    std::unique_ptr<QLibrary> library_;
    KvCallDllHandle handle_{};
    std::exception_ptr pluginError_;
};

// Registers TKvCallDll with the class registry. Safe to call more than once.
void RegisterKvCallDll();

} // namespace kv
