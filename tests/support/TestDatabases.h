#pragma once

#include "platform/db/SqlDataSet.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The engines a database test runs on.
enum class TestEngine { SQLite, PostgreSQL };

inline std::string testEngineName(const ::testing::TestParamInfo<TestEngine> &info)
{
    return info.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL";
}

// One scratch database per test: a SQLite file in a temporary folder, or a schema of its own on
// the test PostgreSQL server named by KV_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _DATABASE
// (scripts/pg-test-server.sh prints them), set as the search path of every connection the test
// makes and dropped at the end, so that tests running side by side never meet. The fixture
// checks through a Qt connection of its own, not through the layer under test.
class TestDatabase {
public:
    TestDatabase() = default;
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    ~TestDatabase()
    {
        if (!QSqlDatabase::contains(name_))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (engine_ == TestEngine::PostgreSQL && db.isOpen())
                QSqlQuery(db).exec(QStringLiteral("drop schema if exists %1 cascade").arg(schema_));
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

    // Empty when the database is ready; else why the test cannot run here.
    QString start(TestEngine engine)
    {
        engine_ = engine;
        if (!folder_.isValid())
            return QStringLiteral("no temporary folder");
        static QAtomicInt counter;
        const int n = counter.fetchAndAddRelaxed(1) + 1;
        name_ = QStringLiteral("kv-test-admin-%1").arg(n);
        if (engine == TestEngine::SQLite) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            db.setDatabaseName(sqliteFile());
            return db.open() ? QString() : db.lastError().text();
        }
        host_ = qEnvironmentVariable("KV_TEST_PG_HOST");
        port_ = qEnvironmentVariableIntValue("KV_TEST_PG_PORT");
        user_ = qEnvironmentVariable("KV_TEST_PG_USER");
        password_ = qEnvironmentVariable("KV_TEST_PG_PASSWORD");
        database_ = qEnvironmentVariable("KV_TEST_PG_DATABASE");
        unconfigured_ = host_.isEmpty() || user_.isEmpty() || database_.isEmpty();
        if (unconfigured_)
            return QStringLiteral("PostgreSQL not configured: run scripts/pg-test-server.sh start DIR and "
                                  "export the KV_TEST_PG_* lines it prints");
        schema_ = QStringLiteral("kvt_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(host_);
        db.setPort(port_);
        db.setUserName(user_);
        db.setPassword(password_);
        db.setDatabaseName(database_);
        db.setConnectOptions(options());
        if (!db.open())
            return QStringLiteral("PostgreSQL unreachable: ") + db.lastError().text();
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("set client_min_messages = warning")) ||
            !q.exec(QStringLiteral("drop schema if exists %1 cascade").arg(schema_)) ||
            !q.exec(QStringLiteral("create schema %1").arg(schema_)))
            return q.lastError().text();
        return QString();
    }

    // No PostgreSQL server is named in the environment.
    bool unconfigured() const { return unconfigured_; }
    TestEngine engine() const { return engine_; }
    bool postgres() const { return engine_ == TestEngine::PostgreSQL; }
    QString folder() const { return folder_.path(); }
    QString sqliteFile() const { return QDir(folder_.path()).filePath(QStringLiteral("test.db")); }

    // Points a connection at this database.
    void configure(kv::TDbConnection &connection) const
    {
        if (engine_ == TestEngine::SQLite) {
            connection.setProtocol(QStringLiteral("sqlite"));
            connection.setDatabase(sqliteFile());
            return;
        }
        connection.setProtocol(QStringLiteral("postgresql-8"));
        connection.setHostName(host_);
        connection.setPort(port_);
        connection.setUser(user_);
        connection.setPassword(password_);
        connection.setDatabase(database_);
        connection.setProperties({options()});
    }

    // The lines of an Aliases.ini section that leads to this database.
    QString aliasSection(const QString &alias) const
    {
        if (engine_ == TestEngine::SQLite)
            return QStringLiteral("[%1]\ndriver=sqlite\ndatabase=test.db\n").arg(alias);
        // The password comes from the server's password file (PGPASSFILE), as a user's would.
        return QStringLiteral("[%1]\ndriver=postgresql\nhost=%2\nport=%3\nuser=%4\ndatabase=%5\noptions=%6\n")
            .arg(alias, host_)
            .arg(port_)
            .arg(user_, database_, options());
    }

    // A column type per engine for what the tests need.
    QString autoKey() const
    {
        return engine_ == TestEngine::SQLite ? QStringLiteral("integer primary key")
                                             : QStringLiteral("serial primary key");
    }

    // Runs statements on the fixture's own connection; fails the test on an error.
    void exec(const QString &sql, const QList<QVariant> &values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        bool ok;
        if (values.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // Every row of a select, each as its values' texts joined by "|" (Null as "<null>").
    QStringList rows(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        QStringList out;
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return out;
        }
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out.append(cells.join(u'|'));
        }
        return out;
    }

private:
    QString options() const { return QStringLiteral("options=-csearch_path=") + schema_; }

    TestEngine engine_ = TestEngine::SQLite;
    bool unconfigured_ = false;
    QTemporaryDir folder_;
    QString name_;
    QString host_, user_, password_, database_, schema_;
    int port_ = 0;
};

// A test that runs once per engine. PostgreSQL cases skip, saying why, when no server is set,
// and fail instead where the run requires its servers (KV_TEST_REQUIRE_SERVERS, as
// scripts/test.sh sets it). Subclasses that extend SetUp return when IsSkipped() or
// HasFatalFailure().
class DatabaseTest : public ::testing::TestWithParam<TestEngine> {
protected:
    void SetUp() override
    {
        const QString why = db.start(GetParam());
        if (why.isEmpty())
            return;
        if (db.unconfigured() && !qEnvironmentVariableIsSet("KV_TEST_REQUIRE_SERVERS"))
            GTEST_SKIP() << why.toStdString();
        GTEST_FAIL() << why.toStdString();
    }

    // A connection of the layer under test to this test's database.
    std::unique_ptr<kv::TDbConnection> connect() const
    {
        auto c = std::make_unique<kv::TDbConnection>();
        db.configure(*c);
        return c;
    }

    TestDatabase db;
};

#define KV_ON_EVERY_ENGINE(Suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),  \
                             testEngineName)
