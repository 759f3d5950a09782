/*
 * Checks user passwords and the current user's rights on a form. The password helpers handle three
 * kinds of stored password: scrambled or plain text, and libsodium hashes. TKvUser hooks its owner
 * form's activation and close query. On activation it reads the current user from the user
 * dataset, the module from DataModulo and the group's right from UserModulos; a refusal either
 * closes the form or opens TKvUserForms for an administrator. That window moves the same user
 * dataset to whichever user is typed, so both classes note the current CodUser beforehand and
 * locate it again afterwards.
 */
#include "data/KvUser.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "shared/KvRoutines.h"

#include <QApplication>
#include <QScreen>

#include <sodium.h>

namespace kv {

namespace {

// A "Nivel" at or above this makes a user an administrator, both when rights are checked and in
// the administrator window.
const int AdministratorLevel = 10;
// Matches the varchar(40) of Modulos.Modulo created by CreateUserTables.
const int ModuleNameLength = 40;

// Called before every hash or verification, so callers need no separate setup; sodium_init returns
// 0 or 1 on success, so repeated calls are harmless.
void initSodium()
{
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("A verificação de senhas (libsodium) não pôde ser iniciada."));
}

// A digest of a text, so that texts of any lengths compare in the same time.
QByteArray digest(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out(crypto_generichash_BYTES, '\0');
    // Unkeyed generic hashing gives crypto_generichash_BYTES bytes for any input, so both sides of
    // the later sodium_memcmp have the same size.
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), out.size(),
                       reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), nullptr, 0);
    return out;
}

} // namespace

// ---- Passwords ------------------------------------------------------------------------------

QString ScramblePassword(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    for (const QChar c : typed) {
        // Example: "abc" gives codes 104, 105, 106, i.e. "hij"; a character of code 249 would give
        // 256 and end the operation.
        const int code = c.unicode() + PasswordScrambleAddend;
        if (code > 255)
            MsgAbortText(QStringLiteral("Não é permitida informar a letra ") + c);
        out.append(QChar(code));
    }
    return out;
}

bool IsPasswordHash(const QString &stored)
{
    // Only a stored value with one of these prefixes is verified as a hash; anything else is
    // compared as scrambled or plain text.
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) ||
           stored.startsWith(QLatin1String(crypto_pwhash_argon2i_STRPREFIX)) ||
           stored.startsWith(QLatin1String(crypto_pwhash_scryptsalsa208sha256_STRPREFIX));
}

QString HashPassword(const QString &password)
{
    initSodium();
    const QByteArray bytes = password.toUtf8();
    // crypto_pwhash_str writes a NUL-terminated ASCII string into this buffer, and fromLatin1
    // reads it up to the NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), bytes.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception(
            QStringLiteral("Não há memória para gravar a senha. Feche outros programas e tente de novo."));
    return QString::fromLatin1(out);
}

bool PasswordMatches(const QString &stored, const QString &typed, bool scrambled)
{
    initSodium();
    if (IsPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        const QByteArray bytes = typed.toUtf8();
        // scrypt strings need their own verifier, so they are told apart by prefix before
        // crypto_pwhash_str_verify is used.
        if (stored.startsWith(QLatin1String(crypto_pwhash_scryptsalsa208sha256_STRPREFIX)))
            return crypto_pwhash_scryptsalsa208sha256_str_verify(hash.constData(), bytes.constData(),
                                                                 bytes.size()) == 0;
        return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), bytes.size()) == 0;
    }
    // On this path only, `scrambled` matters. With stored "hij", typed "abc" and scrambling on,
    // both digests come from "hij" and match.
    const QByteArray a = digest(stored);
    const QByteArray b = digest(scrambled ? ScramblePassword(typed) : typed);
    return sodium_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

// ---- TKvUser --------------------------------------------------------------------------------

TKvUser::TKvUser(TForm *owner) : TComponent(owner), form_(owner)
{
    // Without an owner nothing is hooked, and form_ stays null.
    if (!owner)
        return;
    savedActivate_ = owner->OnActivate;
    // The previous handler saved just above is called from the replacement, so the form's own
    // handler still runs.
    owner->OnActivate = [this](QObject *sender) { FormActivate(sender); };
    savedCloseQuery_ = owner->OnCloseQuery;
    owner->OnCloseQuery = [this](QObject *sender, bool &canClose) { FormCloseQuery(sender, canClose); };
}

void TKvUser::setDatasource(TDataSource *v)
{
    datasource_ = v;
    // The dataset is taken now; a later change of the data source's dataset is not followed.
    userDataSet_ = v ? v->DataSet() : nullptr;
}

void TKvUser::setKvDataCenter(TKvDataCenter *hub)
{
    kvDataCenter_ = hub;
    // A null hub only clears the pointer; properties taken from an earlier hub stay.
    if (!hub)
        return;
    if (hub->Modulos() && hub->Modulos()->DataSet())
        setDataModulo(hub->Modulos()->DataSet());
    if (hub->UserTable())
        setDatasource(hub->UserTable());
    if (hub->UserModulos() && hub->UserModulos()->DataSet())
        setUserModulos(hub->UserModulos()->DataSet());
    // The hub keeps only read-only queries of the family there.
    if (auto *query = qobject_cast<TKvReadOnlyQuery *>(hub->ReadOnlyQuery()))
        setAuxQuery(query);
    if (hub->PathManager())
        setKvPathManager(hub->PathManager());
}

QString TKvUser::ModuleName() const
{
    return form_ ? form_->windowTitle().left(ModuleNameLength) : QString();
}

bool TKvUser::ScrambledPasswords() const
{
    return kvDataCenter_ && kvDataCenter_->UsarCriptografia();
}

bool TKvUser::IsAdministrator() const
{
    // Requires userDataSet_; CheckRights reaches this only after checking it.
    return userDataSet_->FieldByName(QStringLiteral("Nivel"))->AsInteger() >= AdministratorLevel;
}

int TKvUser::RegisterModule()
{
    return include_ ? ModuleCode(true) : 0;
}

int TKvUser::ModuleCode(bool create)
{
    if (!dataModulo_) {
        MsgError({QStringLiteral("Não foi definido a propriedade DataModulo no componente"), objectName()});
        return 0;
    }
    TDataSet *modules = dataModulo_;
    const QString name = ModuleName();
    // LocateKey makes the matching row current, so the final read returns that row's code.
    if (!LocateKey(modules, QStringLiteral("Modulo"), {Variant::string(name)})) {
        if (!create)
            return 0;
        // Codes 1, 2 and 5 give 6; an empty table gives 1.
        int highest = 0;
        const TField *code = modules->FieldByName(QStringLiteral("CodModulo"));
        for (int row = 0; row < modules->RecordCount(); ++row)
            highest = std::max(highest, code->AsInteger(modules->Record(row)));
        modules->Append();
        modules->FieldByName(QStringLiteral("CodModulo"))->setAsInteger(highest + 1);
        modules->FieldByName(QStringLiteral("Modulo"))->setAsString(name);
        modules->Post();
    }
    return modules->FieldByName(QStringLiteral("CodModulo"))->AsInteger();
}

void TKvUser::FormCloseQuery(QObject *sender, bool &canClose)
{
    // Cleared so that the next opening of the form is checked again.
    authorised_ = false;
    RegisterModule();
    if (savedCloseQuery_)
        savedCloseQuery_(sender, canClose);
}

void TKvUser::FormActivate(QObject *sender)
{
    if (kvPathManager_)
        userDir_ = kvPathManager_->UserConfDir();
    // The form's own activation handler runs before the rights check.
    if (savedActivate_)
        savedActivate_(sender);
    if (!userDataSet_) {
        Refuse();
        return;
    }
    CheckRights();
}

void TKvUser::CheckRights()
{
    TDataSet *user = userDataSet_;
    // Once an administrator has authorised this opening, later activations skip the check.
    if (!user || authorised_)
        return;
    if (!user->Active())
        user->Open();
    const bool administrator = IsAdministrator();
    // JustADM refuses non-administrators before the module is even looked up.
    if (!administrator && justAdm_) {
        Refuse();
        return; // an authorised refusal ends the check
    }
    // Runs before the administrator return, so DataModulo is positioned, or its absence reported,
    // for administrators too.
    const int module = ModuleCode(false);
    if (administrator)
        return;
    TDataSet *rights = userModulos_;
    const Variant group = user->FieldByName(QStringLiteral("CodGrupoUser"))->Value();
    // An unregistered module gives 0 here, and the lookup is made with 0 as it is.
    if (!rights || !LocateKey(rights, QStringLiteral("CodModulo;CodGrupoUser"), {Variant::integer(module), group})) {
        Refuse();
        return;
    }
    // A view-only right disables the whole form instead of refusing it.
    if (TruthOf(rights->FieldByName(QStringLiteral("SomenteVisualizar"))->Value()) && form_)
        form_->setEnabled(false);
}

bool TKvUser::CheckAccess()
{
    // Refuse sets refused_, and an administrator's acceptance clears it; the return value reflects
    // both.
    refused_ = false;
    if (!userDataSet_)
        Refuse();
    else
        CheckRights();
    return !refused_;
}

void TKvUser::Refuse()
{
    refused_ = true;
    if (OnShowMsg)
        OnShowMsg(this);
    TDataSet *user = userDataSet_;
    if (user) {
        const QString name = u'"' + user->FieldByName(QStringLiteral("UserName"))->AsString() + u'"';
        messageSink().show(
            MessageKind::Warning,
            admLogin_ ? name + QStringLiteral(" chame o Administrador para permitir o acesso ao módulo ou presione "
                                              "cancelar para cancelar a operação")
                      : name + QStringLiteral(" não tem permissão para acessar este modulo\nesta janela sera fechada"));
    }
    TForm *form = form_;
    // Without AdmLogin the refusal simply closes the form, and refused_ stays set.
    if (!admLogin_) {
        if (form)
            form->close();
        return;
    }
    // The administrator window moves the user dataset to the typed user, so the refused user's key
    // is kept to return to.
    refusedUser_ = user ? user->FieldByName(QStringLiteral("CodUser"))->Value() : Variant::null();
    bool ok;
    {
        // The scope ends the window, and its destructor runs, before the dataset is located again
        // below.
        TKvUserForms window(this, form);
        ok = ExecAdministratorWindow()(window);
    }
    if (user && !refusedUser_.isNull())
        LocateKey(user, QStringLiteral("CodUser"), {refusedUser_});
    if (ok) {
        // Lets activations pass until the close query clears this flag.
        authorised_ = true;
        refused_ = false;
        return;
    }
    if (!form)
        throw EAbort();
    // A child window aborts the operation after closing; a top-level one just closes and is
    // deleted later, leaving refused_ set.
    if (form->parentWidget()) {
        // A child window of the main window: it closes, with the waiting windows.
        form->close();
        for (QWidget *window : QApplication::topLevelWidgets())
            if (classNameOf(window).toUpper() == QLatin1String("TFWAITFORM"))
                window->close();
        throw EAbort();
    }
    for (TForm *other : TForm::ApplicationForms())
        if (other != form && other->isVisible()) {
            other->activateWindow();
            break;
        }
    form->close();
    form->deleteLater();
}

std::function<bool(QDialog &window)> &TKvUser::ExecAdministratorWindow()
{
    // The default shows the window modally; since a reference is returned, tests can assign
    // another function.
    static std::function<bool(QDialog &)> exec = [](QDialog &window) { return window.exec() == QDialog::Accepted; };
    return exec;
}

// ---- TKvUserForms ---------------------------------------------------------------------------

TKvUserForms::TKvUserForms(TKvUser *user, QWidget *parent) : TForm(parent), user_(user)
{
    setObjectName(QStringLiteral("KvUserForms"));
    setWindowTitle(QStringLiteral("Senha do Administrador"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setKeyPreview(true);
    setFixedSize(300, 150);
    // Centred on the nearest window the user sees: the form checked is not shown yet when its
    // rights are refused, and Qt would centre on its unplaced frame.
    QWidget *over = parent ? parent->window() : nullptr;
    // Walks up until it reaches a visible window or runs out of parents; with neither a window nor
    // a screen, the position is left alone.
    while (over && !over->isVisible())
        over = over->parentWidget() ? over->parentWidget()->window() : nullptr;
    const QScreen *where = screen();
    if (over || where) {
        QRect frame = frameGeometry();
        frame.moveCenter(over ? over->frameGeometry().center() : where->availableGeometry().center());
        move(frame.topLeft());
    }
    QFont large = font();
    large.setPixelSize(16);
    setFont(large);
    Label1 = create<TLabel>(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("Usuario"));
    setBounds(Label1, 12, 14, 80, 24);
    eUsuario = create<TKvEdit>(QStringLiteral("eUsuario"));
    setBounds(eUsuario, 96, 12, 192, 26);
    Label2 = create<TLabel>(QStringLiteral("Label2"));
    Label2->setText(QStringLiteral("Senha"));
    setBounds(Label2, 12, 50, 80, 24);
    ESenha = create<TKvEdit>(QStringLiteral("ESenha"));
    ESenha->setEchoMode(QLineEdit::Password);
    ESenha->setStyleSheet(QStringLiteral("lineedit-password-character: 35")); // "#"
    setBounds(ESenha, 96, 48, 192, 26);
    struct Button {
        TKvSpeedButton *TKvUserForms::*member;
        const char *name;
        const char *caption;
        int left;
        void (TKvUserForms::*click)();
    };
    // Each entry gives the member to fill, the button's name, its caption, its left edge and its
    // click step: buttons 84 wide, 12 apart, in a row at y 96.
    const Button buttons[] = {
        {&TKvUserForms::BCheckAdm, "BCheckAdm", "Verificar", 12, &TKvUserForms::BCheckAdmClick},
        {&TKvUserForms::RxSpeedButton2, "RxSpeedButton2", "Cancelar", 108, &TKvUserForms::RxSpeedButton2Click},
        {&TKvUserForms::RxSpeedButton1, "RxSpeedButton1", "Liberar", 204, &TKvUserForms::RxSpeedButton1Click},
    };
    for (const Button &b : buttons) {
        TKvSpeedButton *button = create<TKvSpeedButton>(QLatin1String(b.name));
        button->setText(QString::fromUtf8(b.caption));
        button->setCursor(Qt::PointingHandCursor);
        setBounds(button, b.left, 96, 84, 40);
        // The handler's pointer is captured by value, since the table is local to the constructor.
        button->OnClick = [this, click = b.click](QObject *) { (this->*click)(); };
        this->*b.member = button;
    }
    // Notes the current user so that the destructor can return to it.
    if (TDataSet *users = Users(); users && users->Active())
        openedOn_ = users->FieldByName(QStringLiteral("CodUser"))->Value();
}

TKvUserForms::~TKvUserForms()
{
    // Back on the user who was current when the window opened.
    TDataSet *users = Users();
    if (users && users->Active() && !openedOn_.isNull() && !openedOn_.isEmpty())
        runGuarded([&] { LocateKey(users, QStringLiteral("CodUser"), {openedOn_}); });
}

TDataSet *TKvUserForms::Users() const
{
    return user_ ? user_->UserDataSet() : nullptr;
}

void TKvUserForms::CheckPassword()
{
    TDataSet *users = Users();
    const bool scrambled = user_ && user_->ScrambledPasswords();
    // A character the scrambling refuses is refused before anything is looked up.
    if (scrambled)
        ScramblePassword(ESenha->text());
    // When it succeeds, the user dataset is left on the typed user's row, which the callers read
    // next.
    if (!users || !LocateKey(users, QStringLiteral("USerName"), {Variant::string(eUsuario->text())}) ||
        !PasswordMatches(users->FieldByName(QStringLiteral("Senha"))->AsString(), ESenha->text(), scrambled))
        MsgAbortText(QStringLiteral("Senha Invalida"));
}

void TKvUserForms::BCheckAdmClick()
{
    CheckPassword();
    TDataSet *users = Users();
    if (users->FieldByName(QStringLiteral("Nivel"))->AsInteger() < AdministratorLevel)
        MsgAbortText(QStringLiteral("Usuario não tem privilégio de administrador"));
    // The row found must carry exactly the typed name.
    if (users->FieldByName(QStringLiteral("UserName"))->AsString() != eUsuario->text())
        MsgAbortText(QStringLiteral("Administrador inesistente"));
    MsgInfo({QStringLiteral("Acesso Permitido")});
    // Accepting makes ExecAdministratorWindow return True, and the refusal is lifted.
    accept();
}

void TKvUserForms::RxSpeedButton1Click()
{
    CheckPassword();
    TDataSet *users = Users();
    if (users->FieldByName(QStringLiteral("Nivel"))->AsInteger() < AdministratorLevel)
        MsgAbort({QStringLiteral("Você não pode liberar este módulo para este usuario")});
    TDataSet *rights = user_->UserModulos();
    if (!rights)
        MsgAbortText(QStringLiteral("Não foi definido a propriedade UserModulos no componente ") + user_->objectName());
    rights->Close();
    rights->Open();
    // Moves to the refused user to read their group; after this the dataset no longer sits on the
    // administrator.
    LocateKey(users, QStringLiteral("CodUser"), {user_->RefusedUser()});
    const Variant group = users->FieldByName(QStringLiteral("CodGrupoUser"))->Value();
    // Registers the module if missing, so the new right has a real code.
    const int module = user_->ModuleCode(true);
    rights->Append();
    rights->FieldByName(QStringLiteral("CodModulo"))->setAsInteger(module);
    rights->FieldByName(QStringLiteral("CodGrupoUser"))->setValue(group);
    rights->Post();
    rights->Refresh();
    // Runs CheckPassword again, bringing the user dataset back to the administrator's row before
    // its level and name are checked; the new right has no SomenteVisualizar value, so it is not
    // view only.
    BCheckAdmClick();
}

void TKvUserForms::RxSpeedButton2Click()
{
    // Rejecting makes ExecAdministratorWindow return False, so Refuse closes the form or aborts.
    reject();
}

void CreateUserTables(TDbConnection &connection)
{
    connection.ExecuteDirect(QStringLiteral("create table GruposUser (CodGrupoUser integer primary key, "
                                            "Grupo varchar(30))"));
    // Room for a password hash (about a hundred characters).
    connection.ExecuteDirect(QStringLiteral("create table Usuarios (CodUser integer primary key, UserName "
                                            "varchar(30) not null, Senha varchar(128), Nivel integer, "
                                            "CodGrupoUser integer)"));
    connection.ExecuteDirect(QStringLiteral("create table Modulos (CodModulo integer primary key, Modulo "
                                            "varchar(40))"));
    // The key is the pair that CheckRights looks up, so a group holds one right row per module.
    connection.ExecuteDirect(QStringLiteral("create table UserModulos (CodModulo integer not null, CodGrupoUser "
                                            "integer not null, SomenteVisualizar boolean, primary key "
                                            "(CodModulo, CodGrupoUser))"));
}

void RegisterKvUser()
{
    // The factory uses only the owner form; the widget argument is ignored.
    RegisterClass(QStringLiteral("TKvUser"), [](TForm *owner, QWidget *) -> QObject * { return new TKvUser(owner); });
}

} // namespace kv
