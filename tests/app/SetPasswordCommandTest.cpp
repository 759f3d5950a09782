// za-zavevoz set-password, run as a real process on the alias database of each engine.
#include "data/KvUser.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Fixture that creates the user tables with two users and writes an alias file. The alias file
// sits in a temporary directory that the command is pointed at through KV_WINDIR. admin keeps a
// plain password and maria a scrambled one, so a test can tell a replaced password from an
// untouched one.
class SetPasswordCommandTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The base SetUp may skip this engine or fail an assertion; going on would use a
        // connection or database that was never set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(windows.isValid());
        auto connection = connect();
        CreateUserTables(*connection);
        db.exec(QStringLiteral("insert into Usuarios values (1, 'admin', 'admin', 10, 1)"));
        // maria starts with the scrambled form of "maria1" rather than a hash, so the test can
        // show that the command replaced it and that the old password no longer matches.
        db.exec(QStringLiteral("insert into Usuarios values (2, 'maria', ?, 1, 2)"),
                {ScramblePassword(QStringLiteral("maria1"))});
        // On Postgres the database helper supplies the whole alias section; on SQLite the section
        // is built here and names the test's own database file under the alias Loja.
        const QString section = db.postgres() ? db.aliasSection(QStringLiteral("Loja"))
                                              : QStringLiteral("[Loja]\ndriver=sqlite\ndatabase=%1\n").arg(db.sqliteFile());
        writeBytes(windows.path() + QStringLiteral("/system32/Aliases.ini"), section.toUtf8());
    }

    // Runs the command with `input` on standard input; returns the exit status.
    int run(const QStringList &arguments, const QByteArray &input)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_WINDIR"), windows.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        // The program path comes from the KV_HOST_PROGRAM macro; "set-password" is always the
        // first argument, and the test's arguments follow it.
        process.start(QStringLiteral(KV_HOST_PROGRAM), QStringList{QStringLiteral("set-password")} + arguments);
        process.write(input);
        // Closing standard input marks the end of the password; a command still waiting for more
        // input would otherwise run until the 30-second wait gives up.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        err = QString::fromUtf8(process.readAllStandardError());
        // A crashed or killed process yields -1, which can never equal the exit codes 0, 1 or 2
        // that the tests expect.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString stored(const char *user) const
    {
        const QStringList rows =
            db.rows(QStringLiteral("select Senha from Usuarios where UserName = '%1'").arg(QLatin1String(user)));
        // With no matching row, value(0) gives an empty string, so an unknown user reads as an
        // empty stored value.
        return rows.value(0);
    }

    QTemporaryDir windows;
    QString err;
};

TEST_P(SetPasswordCommandTest, WritesAHashThatTheCheckVerifiesAndLeavesTheOthersAsTheyWere)
{
    const QStringList maria = {QStringLiteral("--database"), QStringLiteral("Loja"), QStringLiteral("--user"),
                               QStringLiteral("maria")};
    // The trailing newline is not part of the password: the check below matches "nova senha ç"
    // without it.
    ASSERT_EQ(run(maria, QByteArrayLiteral("nova senha ç\n")), 0) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("nova senha")));
    const QString hash = stored("maria");
    EXPECT_TRUE(IsPasswordHash(hash)) << hash.toStdString();
    EXPECT_TRUE(PasswordMatches(hash, QStringLiteral("nova senha ç"), true));
    EXPECT_FALSE(PasswordMatches(hash, QStringLiteral("maria1"), true));
    // The user not yet moved keeps a plain password that still checks.
    EXPECT_EQ(stored("admin"), QStringLiteral("admin"));
    EXPECT_TRUE(PasswordMatches(stored("admin"), QStringLiteral("admin"), false));

    // The failing runs that follow each give a distinct exit code. An unknown user gives 1. Empty
    // input, a missing --user or a table name containing ';' each give 2.
    EXPECT_EQ(run({QStringLiteral("--database"), QStringLiteral("Loja"), QStringLiteral("--user"),
                   QStringLiteral("ninguem")},
                  QByteArrayLiteral("x\n")),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("no user 'ninguem'"))) << err.toStdString();
    EXPECT_EQ(run(maria, QByteArray()), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("no password given"))) << err.toStdString();
    EXPECT_EQ(run({QStringLiteral("--database"), QStringLiteral("Loja")}, QByteArrayLiteral("x\n")), 2);
    EXPECT_EQ(run(maria + QStringList{QStringLiteral("--table"), QStringLiteral("Usuarios;drop")},
                  QByteArrayLiteral("x\n")),
              2);
    // None of the failing runs may change maria's stored hash.
    EXPECT_EQ(stored("maria"), hash);
}

// Runs every test of this fixture once for each database engine.
KV_ON_EVERY_ENGINE(SetPasswordCommandTest);

} // namespace
