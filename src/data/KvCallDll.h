#pragma once

#include "kv_plugin.h"
#include "platform/core/Component.h"
#include "shared/KvPathManager.h"

#include <QFunctionPointer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

namespace kv {

class PluginLibrary;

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
    // Lets its plug-in library go; the last holder first runs the library's destruction procedure.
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
    // The library file named: RotinasDir + "/" + DllName, or the ".so" of a ".dll" name that is
    // missing (before the checks of loading).
    QString LibraryPath() const;
    // Runs the handler that the take-over replaced, with the current event's arguments; False
    // when there is none.
    bool CallReplacedHandler();

    // Adds the last segment of CaminhoMenu as an item of the menu ComponenteAcao, under the item
    // whose caption is the segment before it.
    void AddItemMenu();
    // Calls the action function; when AbortarIfFalse and it returns False, reports and aborts
    // the event (kv::EAbort). Without a function it does nothing.
    void ExecutaFuncao();

    // A parameter line resolved among the application's forms (see ResolveParameter in the unit).
    static QObject *FindParameter(const QString &reference);

private:
    void Activate();
    void TakeOver();
    [[noreturn]] void Refuse(const char *setterWord) const;
    void Prepare();
    QFunctionPointer LookupFunction(const QString &name);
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
    int keyCode_ = 0;
    uint8_t shiftState_ = 0;
    std::array<QPointer<QObject>, ParameterSlots> slots_;
    // The target's handler that the take-over replaced, bound to the current event's arguments.
    std::function<void()> replaced_;
    // The event whose focus or activation this component watches on its target.
    int hookedEventType_ = 0;
    QPointer<QWidget> mainForm_;
    QPointer<QObject> application_;
    std::shared_ptr<PluginLibrary> library_;
    KvComponent *handle_ = nullptr;
    // The action's function is running: its own event passes without it.
    bool running_ = false;
};

// Registers TKvCallDll with the class registry. Safe to call more than once.
void RegisterKvCallDll();

} // namespace kv
