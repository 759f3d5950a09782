/*
 * Tests the password helpers, the administrator dialog TKvUserForms and TKvUser's module-rights
 * checks, the last against a database for each engine. The KvUserTest fixture seeds users and
 * groups and writes an alias file. It builds a data form holding a TDatabase, three tables and a
 * TKvDataCenter wired to them, then opens the users table, whose current record is the logged-in
 * user that logIn moves. Each window from window() carries a TKvUser on that hub; checking one
 * registers its caption in Modulos and looks up UserModulos by the user's group. The administrator
 * dialog's modal run is replaced through TKvUser::ExecAdministratorWindow with a scripted answer,
 * which TearDown puts back.
 */
#include "data/KvUser.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/db/Bde.h"
#include "shared/KvRoutines.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

// A window that waits for a long operation: refused child windows close it.
class TfWaitForm : public TForm {
    Q_OBJECT
};

namespace {

// ---- Passwords ------------------------------------------------------------------------------

TEST(KvUserPasswords, HashedScrambledAndPlainPasswordsAreVerified)
{
    // The sink collects messages; verifying passwords must report nothing.
    ScopedRecordingSink sink;
    // Hashing the text does not leave it readable in the result.
    const QString hash = HashPassword(QStringLiteral("pão10"));
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_FALSE(hash.contains(QStringLiteral("pão10")));
    struct Case {
        QString stored;
        const char *typed;
        bool scrambled;
        bool matches;
    };
    // The scrambled flag only matters for a stored value that is not a hash: it chooses whether
    // the typed text is scrambled before the comparison, which is why "hij" typed as is and "abc"
    // with the flag set both fail.
    const Case cases[] = {
        {hash, "pão10", false, true},
        {hash, "pão10", true, true}, // a hash is a hash whatever the hub says
        {hash, "pao10", false, false},
        {hash, "", false, false},
        // "abc" scrambled by 7
        {QStringLiteral("hij"), "abc", true, true},
        {QStringLiteral("hij"), "abd", true, false},
        {QStringLiteral("hij"), "hij", true, false},
        {QStringLiteral("abc"), "abc", false, true},
        {QStringLiteral("abc"), "abcd", false, false},
        {QStringLiteral("abc"), "abc", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PasswordMatches(c.stored, QString::fromUtf8(c.typed), c.scrambled), c.matches);
    }
    // Scrambled text is not taken for a hash.
    EXPECT_FALSE(IsPasswordHash(QStringLiteral("hij")));
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST(KvUserPasswords, ACharacterThatPassesOneByteIsRefused)
{
    ScopedRecordingSink sink;
    // Every character of this text stays within one byte after scrambling, so no error is raised.
    EXPECT_EQ(ScramblePassword(QStringLiteral("aZ9ø")), QStringLiteral("ha@ÿ"));
    // In both texts the offending character is the last one, which is what the message names.
    for (const char *typed : {"xý", "x€"}) {
        sink->messages.clear();
        EXPECT_THROW(ScramblePassword(QString::fromUtf8(typed)), EAbort);
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].text,
                  QStringLiteral(" Não é permitida informar a letra ") + QString::fromUtf8(typed).back());
    }
}

TEST(KvUserForms, AsksForTheAdministratorWithThePasswordHiddenBehindHashes)
{
    // Built with no parent.
    TKvUserForms window(nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Senha do Administrador"));
    EXPECT_TRUE(window.KeyPreview());
    EXPECT_EQ(window.ESenha->echoMode(), QLineEdit::Password);
    // The style reports '#' as the echo character of the password field.
    EXPECT_EQ(window.ESenha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, window.ESenha),
              u'#');
    EXPECT_EQ(window.eUsuario->echoMode(), QLineEdit::Normal);
    // The three buttons by their component names, with the captions and hand cursor each must
    // show.
    const QList<QPair<TKvSpeedButton *, QString>> buttons = {{window.BCheckAdm, QStringLiteral("Verificar")},
                                                             {window.RxSpeedButton2, QStringLiteral("Cancelar")},
                                                             {window.RxSpeedButton1, QStringLiteral("Liberar")}};
    for (const auto &[button, caption] : buttons) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    }
    // With no close button the dialog ends only through its buttons.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Registration makes the upper-case name "TKVUSER" creatable through CreateComponent.
    RegisterKvUser();
    TForm form;
    EXPECT_NE(qobject_cast<TKvUser *>(CreateComponent(QStringLiteral("TKVUSER"), &form, &form)), nullptr);
}

TEST(KvUserForms, StandsCentredOnTheWindowTheUserSeesOrOnTheScreen)
{
    // The form being checked is not shown yet; its parent, the main window, is.
    TForm main;
    // Only the parent main window is shown; the form being checked stays hidden.
    main.setGeometry(40, 60, 500, 400);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TForm checked(&main);
    checked.resize(200, 100);
    {
        // The block destroys this dialog before the second case.
        TKvUserForms window(nullptr, &checked);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Centres are compared within 8 pixels so window frames cannot fail the check.
        EXPECT_LE((window.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 8);
    }
    // With the parent hidden the dialog falls back to the centre of the screen's available area.
    main.hide();
    TKvUserForms window(nullptr, &checked);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_LE((window.frameGeometry().center() - window.screen()->availableGeometry().center()).manhattanLength(), 8);
}

// ---- Module rights --------------------------------------------------------------------------

// The users, groups, modules and rights of a small shop: "admin" (level 10, hashed password),
// "chefe" (level 10, scrambled), "maria" (level 1, group 2, scrambled) and "joao" (level 1,
// group 3, plain); the window under test is a form with a TKvUser on the hub's tables.
class KvUserTest : public DatabaseTest {
protected:
    // Returns early when the engine is skipped or the base setup failed.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto connection = connect();
        CreateUserTables(*connection);
        db.exec(QStringLiteral("insert into GruposUser values (1, 'Gerência'), (2, 'Vendas'), (3, 'Caixa')"));
        // Columns are code, name, stored password, level and group; the password forms differ per
        // user so each verification path gets exercised.
        const QList<QList<QVariant>> users = {
            {1, QStringLiteral("admin"), HashPassword(QStringLiteral("segredo")), 10, 1},
            {2, QStringLiteral("chefe"), ScramblePassword(QStringLiteral("chefe10")), 12, 1},
            {3, QStringLiteral("maria"), ScramblePassword(QStringLiteral("maria1")), 1, 2},
            {4, QStringLiteral("joao"), QStringLiteral("joao1"), 1, 3},
        };
        for (const QList<QVariant> &u : users)
            db.exec(QStringLiteral("insert into Usuarios values (?, ?, ?, ?, ?)"), u);
        writeBytes(db.folder() + QStringLiteral("/Aliases.ini"), db.aliasSection(QStringLiteral("Loja")).toUtf8());
        // The data form owns every component that create makes below.
        data.setObjectName(QStringLiteral("DmDados"));
        auto *database = data.create<TDatabase>(QStringLiteral("DbLoja"));
        database->setAliasDir(db.folder());
        database->setAliasName(QStringLiteral("Loja"));
        database->setDatabaseName(QStringLiteral("Loja"));
        usuarios = table("Usuarios");
        modulos = table("Modulos");
        direitos = table("UserModulos");
        hub = data.create<TKvDataCenter>(QStringLiteral("KvDataCenter1"));
        hub->setUserTable(source(usuarios));
        hub->setModulos(source(modulos));
        hub->setUserModulos(source(direitos));
        // Opening the users table gives logIn a record to move.
        usuarios->Open();
        // The hook is saved so TearDown can restore it if a test replaced it.
        previousExec = TKvUser::ExecAdministratorWindow();
    }
    // When no hook was saved, the test's replacement is left in place.
    void TearDown() override
    {
        if (previousExec)
            TKvUser::ExecAdministratorWindow() = previousExec;
    }

    // Each table is named "Tb" plus its table name and reaches the database through the alias.
    TTable *table(const char *name)
    {
        auto *t = data.create<TTable>(QStringLiteral("Tb") + QLatin1String(name));
        t->setDatabaseName(QStringLiteral("Loja"));
        t->setTableName(QLatin1String(name));
        return t;
    }
    TDataSource *source(TDataSet *dataSet)
    {
        auto *s = data.create<TDataSource>(QStringLiteral("Ds") + dataSet->objectName());
        s->setDataSet(dataSet);
        return s;
    }
    // Moves the users table to the given code; the test stops if it is absent.
    void logIn(int user) { ASSERT_TRUE(LocateKey(usuarios, QStringLiteral("CodUser"), {Variant::integer(user)})); }
    // A window of the application with its rights component.
    std::unique_ptr<TForm> window(const QString &caption, QWidget *parent = nullptr)
    {
        // Created with no owner when parent is null, so the unique_ptr alone frees it unless
        // released.
        auto form = std::make_unique<TForm>(parent);
        form->setWindowTitle(caption);
        form->resize(200, 100);
        // The form's own handler, which the component keeps.
        form->OnCloseQuery = [this](QObject *, bool &) { ++closeQueries; };
        // Named KvUser1 so userOf can find it.
        auto *user = form->create<TKvUser>(QStringLiteral("KvUser1"));
        user->setKvDataCenter(hub);
        return form;
    }
    static TKvUser *userOf(TForm &form) { return qobject_cast<TKvUser *>(form.FindComponent(QStringLiteral("KvUser1"))); }
    // Inserts a row of module, group and view-only flag.
    void grant(int module, int group, bool viewOnly)
    {
        db.exec(QStringLiteral("insert into UserModulos values (?, ?, ?)"), {module, group, viewOnly});
    }
    QStringList warnings() const
    {
        QStringList out;
        for (const RecordingSink::Message &m : sink->messages)
            if (m.kind == MessageKind::Warning)
                out.append(m.text);
        return out;
    }
    // The administrator window answers with a name, a password and a button.
    void administratorAnswers(const QString &name, const QString &password, const char *button)
    {
        // Replaces the modal run: fills both fields and clicks the named button. If the dialog is
        // still visible afterwards it records that and presses Cancelar, so the run always ends.
        TKvUser::ExecAdministratorWindow() = [=, this](QDialog &dialog) {
            auto &window = static_cast<TKvUserForms &>(dialog);
            ++adminWindows;
            window.show();
            window.eUsuario->setText(name);
            window.ESenha->setText(password);
            QTest::mouseClick(qobject_cast<QAbstractButton *>(window.FindComponent(QLatin1String(button))),
                              Qt::LeftButton);
            adminWindowStayedOpen = window.isVisible();
            if (window.isVisible())
                window.RxSpeedButton2->click();
            return window.result() == QDialog::Accepted;
        };
    }

    // Declared first, so messages are recorded during all of the fixture's setup.
    ScopedRecordingSink sink;
    TForm data;
    TKvDataCenter *hub = nullptr;
    TTable *usuarios = nullptr;
    TTable *modulos = nullptr;
    TTable *direitos = nullptr;
    std::function<bool(QDialog &)> previousExec;
    // Counts how many times the scripted administrator dialog ran.
    int adminWindows = 0;
    // Counts calls of each window's own close handler.
    int closeQueries = 0;
    bool adminWindowStayedOpen = false;
};

TEST_P(KvUserTest, TheModuleIsRegisteredUnderItsCaptionCutTo40WithTheFirstCode1)
{
    const QString caption = QStringLiteral("Cadastro de Pedidos de Venda do Cliente 41");
    // Two characters longer than the 40 the module name keeps.
    ASSERT_EQ(caption.size(), 42);
    auto form = window(caption);
    // The component takes its three tables from the hub it was given.
    EXPECT_EQ(userOf(*form)->DataModulo(), modulos);
    EXPECT_EQ(userOf(*form)->UserModulos(), direitos);
    EXPECT_EQ(userOf(*form)->UserDataSet(), usuarios);
    // After closing, Modulos holds code 1 with the caption cut to its first 40 characters.
    form->close();
    EXPECT_EQ(db.rows(QStringLiteral("select CodModulo, Modulo from Modulos")),
              QStringList{QStringLiteral("1|") + caption.left(40)});
    // A second window is the second module; the first is found again, not added.
    auto second = window(QStringLiteral("Clientes"));
    second->close();
    form->close();
    EXPECT_EQ(db.rows(QStringLiteral("select CodModulo from Modulos order by CodModulo")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // Checked under the same 40 characters: a right on module 1 lets group 2 in.
    grant(1, 2, false);
    logIn(3);
    userOf(*form)->CheckRights();
    EXPECT_TRUE(warnings().isEmpty());
    EXPECT_TRUE(form->isEnabled());
}

TEST_P(KvUserTest, AdministratorsPassEvenJustAdmWindowsOthersAreRefused)
{
    // The form's activation runs its own handler, then the check.
    TForm form;
    form.setWindowTitle(QStringLiteral("Configuração"));
    int ownActivations = 0;
    form.OnActivate = [&](QObject *) { ++ownActivations; };
    auto *user = form.create<TKvUser>(QStringLiteral("KvUser1"));
    user->setKvDataCenter(hub);
    // JustADM admits administrators only, and without AdmLogin a refusal offers no dialog.
    user->setJustADM(true);
    user->setAdmLogin(false);
    int shown = 0;
    user->OnShowMsg = [&](QObject *) { ++shown; };
    // The admin user, level 10, passes silently.
    logIn(1);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(ownActivations, 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(sink->messages.isEmpty());
    form.close();

    // Even with the right, a JustADM window refuses an ordinary user; without AdmLogin it closes.
    grant(1, 2, false);
    logIn(3);
    form.show();
    form.activateWindow();
    // The close comes from the check after the form's own handler ran.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(ownActivations, 2);
    // OnShowMsg fires once for the single refusal.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(warnings(), QStringList{QStringLiteral(
                              "\"maria\" não tem permissão para acessar este modulo\nesta janela sera fechada")});
}

TEST_P(KvUserTest, AViewOnlyRightDisablesTheWholeWindow)
{
    auto form = window(QStringLiteral("Pedidos"));
    auto *edit = form->create<TEdit>(QStringLiteral("EObs"));
    // The only module, so it gets code 1.
    userOf(*form)->RegisterModule();
    grant(1, 2, true);
    logIn(3);
    // A view-only right disables the form and its children without closing it or reporting
    // anything.
    userOf(*form)->FormActivate(form.get());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(closeQueries, 0);
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_P(KvUserTest, LiberarGrantsTheModuleToTheRefusedUsersGroupForGood)
{
    auto form = window(QStringLiteral("Pedidos"));
    logIn(3);
    administratorAnswers(QStringLiteral("admin"), QStringLiteral("segredo"), "RxSpeedButton1");
    // Maria's group has no right, so the refusal warning is followed by the scripted dialog, where
    // the administrator chooses Liberar.
    userOf(*form)->FormActivate(form.get());
    EXPECT_EQ(adminWindows, 1);
    EXPECT_EQ(warnings(), QStringList{QStringLiteral(
                              "\"maria\" chame o Administrador para permitir o acesso ao módulo ou presione "
                              "cancelar para cancelar a operação")});
    EXPECT_EQ(sink->messages.last().text, QStringLiteral(" Acesso Permitido"));
    EXPECT_EQ(closeQueries, 0);
    // Liberar stored a lasting right for the refused user's group on this module.
    EXPECT_EQ(db.rows(QStringLiteral("select CodModulo, CodGrupoUser from UserModulos")),
              QStringList{QStringLiteral("1|2")});
    // Back on the refused user.
    EXPECT_EQ(usuarios->FieldByName(QStringLiteral("UserName"))->AsString(), QStringLiteral("maria"));
    // This close is what closeQueries counts later.
    form->close();

    // The next opening passes without asking.
    sink->messages.clear();
    auto again = window(QStringLiteral("Pedidos"));
    userOf(*again)->FormActivate(again.get());
    EXPECT_EQ(adminWindows, 1);
    EXPECT_TRUE(sink->messages.isEmpty());
    EXPECT_TRUE(again->isEnabled());
    // Only the close of the first window has run the close handler.
    EXPECT_EQ(closeQueries, 1);
}

TEST_P(KvUserTest, VerificarAuthorisesThisOpeningWithAScrambledAdministratorPassword)
{
    // The temporary window registers "x" as module 1, so "Pedidos" becomes module 2.
    userOf(*window(QStringLiteral("x")))->RegisterModule();
    auto form = window(QStringLiteral("Pedidos"));
    logIn(4);
    // Chefe's stored password is scrambled, so verifying it needs the hub's scrambling setting on.
    ASSERT_TRUE(hub->UsarCriptografia());
    administratorAnswers(QStringLiteral("chefe"), QStringLiteral("chefe10"), "BCheckAdm");
    userOf(*form)->FormActivate(form.get());
    EXPECT_EQ(sink->messages.last().text, QStringLiteral(" Acesso Permitido"));
    EXPECT_EQ(closeQueries, 0);
    // No right was granted; later activations of this opening pass.
    EXPECT_TRUE(db.rows(QStringLiteral("select * from UserModulos")).isEmpty());
    // A second activation of the same form passes without opening the dialog again.
    userOf(*form)->FormActivate(form.get());
    EXPECT_EQ(adminWindows, 1);
}

TEST_P(KvUserTest, AWrongPasswordOrAnOrdinaryUserKeepsTheAdministratorWindowOpen)
{
    struct Case {
        const char *name;
        const char *password;
        const char *button;
        const char *message;
    };
    const Case cases[] = {
        {"admin", "errada", "BCheckAdm", " Senha Invalida"},
        {"ninguem", "segredo", "BCheckAdm", " Senha Invalida"},
        {"maria", "maria1", "BCheckAdm", " Usuario não tem privilégio de administrador"},
        {"maria", "maria1", "RxSpeedButton1", " Você não pode liberar este módulo para este usuario"},
        {"chefe", "chefe1€", "BCheckAdm", " Não é permitida informar a letra €"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink->messages.clear();
        // Joao's group 3 has no rights at all.
        logIn(4);
        // A window of the main window is closed when the administrator cancels, with the waiting
        // windows, and the operation ends.
        closeQueries = 0;
        TForm main;
        // A child of main, so cancelling closes it together with the waiting window.
        auto form = window(QStringLiteral("Pedidos"), &main);
        TfWaitForm waiting;
        waiting.show();
        administratorAnswers(QString::fromUtf8(c.name), QString::fromUtf8(c.password), c.button);
        // Refuse throws EAbort once the scripted dialog is cancelled.
        EXPECT_THROW(userOf(*form)->Refuse(), EAbort);
        EXPECT_TRUE(adminWindowStayedOpen);
        ASSERT_GE(sink->messages.size(), 2);
        // Message 0 is the refusal warning; message 1 is the dialog's complaint about the answer.
        EXPECT_EQ(sink->messages[1].text, QString::fromUtf8(c.message));
        EXPECT_EQ(closeQueries, 1);
        EXPECT_FALSE(waiting.isVisible());
        // The verification moved the users table, and Refuse returns it to joao.
        EXPECT_EQ(usuarios->FieldByName(QStringLiteral("UserName"))->AsString(), QStringLiteral("joao"));
    }
    EXPECT_TRUE(db.rows(QStringLiteral("select * from UserModulos")).isEmpty());
}

TEST_P(KvUserTest, AWindowOfNoParentIsClosedAndFreedWhenTheAdministratorCancels)
{
    logIn(4);
    // Empty answers and Cancelar end the dialog at once.
    administratorAnswers(QString(), QString(), "RxSpeedButton2");
    // Released from its unique_ptr with no parent; QPointer shows when it is deleted.
    QPointer<TForm> form = window(QStringLiteral("Pedidos")).release();
    userOf(*form)->FormActivate(form);
    EXPECT_EQ(adminWindows, 1);
    EXPECT_EQ(closeQueries, 1);
    // The form was deleted later, so the deferred deletes must be processed before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST_P(KvUserTest, CheckAccessTellsTheFormWhetherItMayOpenItsData)
{
    auto form = window(QStringLiteral("Pedidos"));
    TKvUser *user = userOf(*form);
    user->RegisterModule();
    grant(1, 2, false);
    // The admin passes on level and maria on her group's right.
    for (int passing : {1, 3}) {
        logIn(passing);
        EXPECT_TRUE(user->CheckAccess());
    }
    EXPECT_TRUE(sink->messages.isEmpty());
    // Joao's group has no right: refused, the window closed, unless an administrator authorises.
    logIn(4);
    // Without AdmLogin the refusal closes the window and returns false with no dialog.
    user->setAdmLogin(false);
    EXPECT_FALSE(user->CheckAccess());
    EXPECT_EQ(warnings().size(), 1);
    EXPECT_EQ(closeQueries, 1);
    // With AdmLogin an administrator's Verificar makes the same check return true.
    user->setAdmLogin(true);
    administratorAnswers(QStringLiteral("admin"), QStringLiteral("segredo"), "BCheckAdm");
    EXPECT_TRUE(user->CheckAccess());
    EXPECT_EQ(adminWindows, 1);
}

KV_ON_EVERY_ENGINE(KvUserTest);

} // namespace

#include "KvUserTest.moc"
