#pragma once

#include "data/KvDataCenter.h"
#include "data/KvQuery.h"
#include "platform/core/Component.h"
#include "shared/KvEntryControls.h"
#include "shared/KvPathManager.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>

namespace kv {

// ---- Passwords ------------------------------------------------------------------------------

// The addend of the scrambled passwords of existing databases (UsarCriptografia): each
// character is stored as the character whose code is its own plus this.
constexpr int PasswordScrambleAddend = 7;
// The typed password scrambled; a character whose code would pass one byte (255) ends the
// operation with "Não é permitida informar a letra " and the character (MsgAbortText).
QString ScramblePassword(const QString &typed);
// Whether a stored password is a libsodium crypto_pwhash_str hash (recognised by its prefix).
bool IsPasswordHash(const QString &stored);
// A crypto_pwhash_str hash of the password (Argon2id, interactive limits).
QString HashPassword(const QString &password);
// Whether the typed password matches the stored one: a hash is verified; a scrambled or plain
// stored password is compared with the typed one, scrambled first when `scrambled`. The
// comparison takes the same time whatever the texts hold.
bool PasswordMatches(const QString &stored, const QString &typed, bool scrambled);

// ---- Module rights --------------------------------------------------------------------------

// Users, module registration and rights on one window (its owner, a form): each activation of
// the form checks the current user's right to the window, known as a module by its caption cut
// to 40 characters. Administrators (level 10 and up) always pass; other users pass when their
// group has the module in the rights table, view only when the right says so. A refused user
// may call an administrator (AdmLogin), who authorises the access in TKvUserForms, or the
// window closes. The module is registered when the form is asked to close.
class TKvUser : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TKvReadOnlyQuery *AuxQuery READ AuxQuery WRITE setAuxQuery)
    Q_PROPERTY(kv::TDataSet *DataModulo READ DataModulo WRITE setDataModulo)
    Q_PROPERTY(kv::TDataSet *UserModulos READ UserModulos WRITE setUserModulos)
    Q_PROPERTY(kv::TDataSource *Datasource READ Datasource WRITE setDatasource)
    Q_PROPERTY(QString UserSecao READ UserSecao WRITE setUserSecao)
    Q_PROPERTY(bool Include READ Include WRITE setInclude)
    Q_PROPERTY(bool JustADM READ JustADM WRITE setJustADM)
    Q_PROPERTY(bool AdmLogin READ AdmLogin WRITE setAdmLogin)
    Q_PROPERTY(kv::TKvPathManager *KvPathManager READ KvPathManager WRITE setKvPathManager)
    Q_PROPERTY(kv::TKvDataCenter *KvDataCenter READ KvDataCenter WRITE setKvDataCenter)
public:
    // Takes over the form's activation and close query; the form's own handlers, as they are
    // now, still run.
    explicit TKvUser(TForm *owner);

    TKvReadOnlyQuery *AuxQuery() const { return auxQuery_; }
    void setAuxQuery(TKvReadOnlyQuery *v) { auxQuery_ = v; }
    TDataSet *DataModulo() const { return dataModulo_; }
    void setDataModulo(TDataSet *v) { dataModulo_ = v; }
    TDataSet *UserModulos() const { return userModulos_; }
    void setUserModulos(TDataSet *v) { userModulos_ = v; }
    TDataSource *Datasource() const { return datasource_; }
    // Also makes its dataset the current-user dataset.
    void setDatasource(TDataSource *v);
    const QString &UserSecao() const { return userSecao_; }
    void setUserSecao(const QString &v) { userSecao_ = v; }
    bool Include() const { return include_; }
    void setInclude(bool v) { include_ = v; }
    bool JustADM() const { return justAdm_; }
    void setJustADM(bool v) { justAdm_ = v; }
    bool AdmLogin() const { return admLogin_; }
    void setAdmLogin(bool v) { admLogin_ = v; }
    TKvPathManager *KvPathManager() const { return kvPathManager_; }
    void setKvPathManager(TKvPathManager *v) { kvPathManager_ = v; }
    TKvDataCenter *KvDataCenter() const { return kvDataCenter_; }
    // Fills DataModulo, Datasource, UserModulos, AuxQuery and KvPathManager from the hub (each
    // only when the hub has it).
    void setKvDataCenter(TKvDataCenter *hub);

    // Called before the refusal message.
    std::function<void(QObject *sender)> OnShowMsg;

    // The dataset of the current user: "CodUser", "UserName", "Senha", "Nivel", "CodGrupoUser".
    TDataSet *UserDataSet() const { return userDataSet_; }
    TForm *Form() const { return form_; }
    // The form's caption cut to 40 characters.
    QString ModuleName() const;
    const QString &UserDir() const { return userDir_; }
    // The user who was current when an administrator was called.
    const Variant &RefusedUser() const { return refusedUser_; }
    // Whether UsarCriptografia of the hub asks for scrambled passwords.
    bool ScrambledPasswords() const;

    // Registers the module when Include is set (see ModuleCode); 0 when it cannot.
    int RegisterModule();
    // The module's "CodModulo", its row being the current one of DataModulo; when missing, a
    // row is added with the highest code + 1 (`create`) or 0 is returned. Without DataModulo a
    // message says so and 0 is returned.
    int ModuleCode(bool create);
    // The rights of the current user on the window.
    void CheckRights();
    // The rights checked before the window shows anything: a form calls it before it opens its
    // datasets and goes on only when it returns True. A refusal ends as on activation (the
    // window closes, or the operation is aborted when no administrator authorises it).
    bool CheckAccess();
    // Tells the user, then closes the window or calls an administrator (AdmLogin).
    void Refuse();

    void FormActivate(QObject *sender);
    void FormCloseQuery(QObject *sender, bool &canClose);

    // How the administrator window is shown; tests replace it. Returns True for OK.
    static std::function<bool(QDialog &window)> &ExecAdministratorWindow();

private:
    bool IsAdministrator() const;

    QPointer<TForm> form_;
    QPointer<TKvReadOnlyQuery> auxQuery_;
    QPointer<TDataSet> dataModulo_;
    QPointer<TDataSet> userModulos_;
    QPointer<TDataSource> datasource_;
    QPointer<TDataSet> userDataSet_;
    QString userSecao_;
    bool include_ = true;
    bool justAdm_ = false;
    bool admLogin_ = true;
    QPointer<TKvPathManager> kvPathManager_;
    QPointer<TKvDataCenter> kvDataCenter_;
    QString userDir_;
    Variant refusedUser_;
    // An administrator authorised this opening of the window: the activations that follow it
    // (the first one is the return from the administrator window) pass until it closes.
    bool authorised_ = false;
    // The last refusal was not lifted by an administrator.
    bool refused_ = false;
    decltype(TForm::OnActivate) savedActivate_;
    decltype(TForm::OnCloseQuery) savedCloseQuery_;
};

// "Senha do Administrador": an administrator's name and password authorise a refused user
// ("Verificar") or grant the module to the refused user's group for good ("Liberar").
class TKvUserForms : public TForm {
    Q_OBJECT
public:
    TKvUserForms(TKvUser *user, QWidget *parent = nullptr);
    ~TKvUserForms() override;

    TLabel *Label1;
    TLabel *Label2;
    TKvEdit *eUsuario;
    TKvEdit *ESenha;
    TKvSpeedButton *BCheckAdm;
    TKvSpeedButton *RxSpeedButton2;
    TKvSpeedButton *RxSpeedButton1;

    // The buttons' steps.
    void BCheckAdmClick();
    void RxSpeedButton1Click();
    void RxSpeedButton2Click();

private:
    // Positions the user dataset on the typed user and checks the typed password.
    void CheckPassword();
    TDataSet *Users() const;

    QPointer<TKvUser> user_;
    Variant openedOn_;
};

// Creates the tables of users ("Usuarios"), user groups ("GruposUser"), modules ("Modulos") and
// rights ("UserModulos") with the columns TKvUser reads, on a database that lacks them.
void CreateUserTables(TDbConnection &connection);

// Registers TKvUser with the class registry.
void RegisterKvUser();

} // namespace kv
