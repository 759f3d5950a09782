// The data layer under the dialog: every keystroke in the colour code looks the colour up in a
// table of 100 000 rows (target: under 2 ms median on SQLite), and lists open and walk whole
// tables of that size (target: well under a second). Each runs on SQLite, and on PostgreSQL too
// when KV_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _DATABASE name a server
// (scripts/pg-test-server.sh prints them); there the tables live in a schema of their own,
// dropped at the end.
#include "host/Main.h"
#include "platform/db/Bde.h"
#include "platform/core/Messages.h"
#include "platform/db/SqlDataSet.h"
#include "shared/KvRoutines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Rows sets the size of MercCores and big: fill puts Rows - 1 in place of @LAST, so each generated
// series runs from 0 to 99999.
constexpr int Rows = 100000;

// One engine's database with the colour tables and a merchandise table, and a Windows folder
// whose alias "Tovo" leads to it.
struct BenchDatabase {
    // Used as the suffix of the registered benchmark names, as in "BM_ColourLookup/SQLite".
    QString name;
    // Root of the folder chain that writeCompanyChain creates. BM_ColourLookup publishes it as
    // KV_WINDIR while the dialog runs.
    QString windowsDir;
    // Empty for SQLite. main drops the schema only when this is non-empty.
    QString schema; // PostgreSQL only
    // fill and BM_OpenScroll use this connection directly. The dialog and TTable reach the same
    // data only through the Aliases.ini written under systemDir.
    kv::TDbConnection connection;

    // Aliases.ini lives here, and BM_LocateKeyTable points its TDatabase's alias folder at it.
    QString systemDir() const { return windowsDir + QStringLiteral("/system32"); }
};

// Creates the parent folders first. A failed open or a short write ends the process with qFatal,
// because no benchmark can run without these files.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The company chain the dialog's path manager reads, so that it has nothing to report.
void writeCompanyChain(const QString &winDir)
{
    // The chain goes from Kv_Tovo.CFG to Empresa/Emp.Inf and then to Dados. Each file names the
    // folder the next lookup reads.
    writeFile(winDir + QStringLiteral("/Kv_Tovo.CFG"),
              ("[EmpDir]\nEmpDir=" + winDir + "/Empresa\nLocalDir=" + winDir + "\n").toUtf8());
    writeFile(winDir + QStringLiteral("/Empresa/Emp.Inf"),
              ("[Loja]\nDataDir=" + winDir + "/Dados\n").toUtf8());
    // Conf and User are created empty under the data folder that Emp.Inf names.
    QDir().mkpath(winDir + QStringLiteral("/Dados/Conf"));
    QDir().mkpath(winDir + QStringLiteral("/Dados/User"));
}

// Creates the three tables, then runs the engine's insert statements with @LAST replaced. For
// example, i = 37 gives MercCores row ("REF00003", "08"), since 37 / 10 = 3 and 37 % 10 + 1 = 8.
// Both engines produce the same keys. In big, id runs from 1 to 100000 and the last refa is
// "REF99999".
void fill(BenchDatabase &db, bool postgres)
{
    // 10 000 references with 10 colours each; colours "01" to "10" named in Cores.
    const QStringList statements =
        postgres ? QStringList{
                       QStringLiteral("insert into MercCores select 'REF' || lpad((i / 10)::text, 5, '0'), "
                                      "lpad((i % 10 + 1)::text, 2, '0') from generate_series(0, @LAST) as i"),
                       QStringLiteral("insert into Cores select lpad(i::text, 2, '0'), 'Cor ' || i from "
                                      "generate_series(1, 10) as i"),
                       QStringLiteral("insert into big select i + 1, 'REF' || i, 'Descricao numero ' || i, i * 0.5, "
                                      "i % 2 = 0, date '2024-01-31' from generate_series(0, @LAST) as i"),
                   }
                 : QStringList{
                       QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < @LAST) "
                                      "insert into MercCores select printf('REF%05d', i / 10), printf('%02d', i % 10 "
                                      "+ 1) from n"),
                       QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) "
                                      "insert into Cores select printf('%02d', i), 'Cor ' || i from n"),
                       QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < @LAST) "
                                      "insert into big select i + 1, 'REF' || i, 'Descricao numero ' || i, i * 0.5, "
                                      "i % 2 = 0, '2024-01-31' from n"),
                   };
    // The composite primary key makes (RefA, CodCor) unique, so each reference holds each colour
    // exactly once.
    db.connection.ExecuteDirect(QStringLiteral("create table MercCores (RefA varchar(20), CodCor varchar(6), "
                                               "primary key (RefA, CodCor))"));
    db.connection.ExecuteDirect(
        QStringLiteral("create table Cores (codcor varchar(6) primary key, cor varchar(40))"));
    db.connection.ExecuteDirect(QStringLiteral("create table big (id integer primary key, refa varchar(20), "
                                               "descricao varchar(40), preco numeric(10,2), ativo boolean, "
                                               "quando date)"));
    // The copy is needed because QString::replace changes the string in place, and statement is a
    // const reference.
    for (const QString &statement : statements)
        db.connection.ExecuteDirect(
            QString(statement).replace(QLatin1String("@LAST"), QString::number(Rows - 1)));
    // Gathers planner statistics on PostgreSQL after the bulk inserts; the SQLite path runs no
    // such step.
    if (postgres)
        db.connection.ExecuteDirect(QStringLiteral("analyze MercCores, Cores, big"));
}

// Owns every prepared database. The benchmarks get raw pointers through db.get(), so the list must
// outlive RunSpecifiedBenchmarks. main clears it before returning.
std::vector<std::unique_ptr<BenchDatabase>> &databases()
{
    static std::vector<std::unique_ptr<BenchDatabase>> list;
    return list;
}

// Created on first call and removed with its contents at program exit. main checks isValid before
// anything writes into it.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The database file bench.db sits in the scratch root, beside the "sqlite" Windows folder rather
// than inside it. The alias names that same file, so the dialog sees the rows filled through
// connection.
void prepareSqlite()
{
    auto db = std::make_unique<BenchDatabase>();
    db->name = QStringLiteral("SQLite");
    db->windowsDir = scratch().filePath(QStringLiteral("sqlite"));
    const QString file = scratch().filePath(QStringLiteral("bench.db"));
    db->connection.setProtocol(QStringLiteral("sqlite"));
    db->connection.setDatabase(file);
    fill(*db, false);
    writeCompanyChain(db->windowsDir);
    writeFile(db->systemDir() + QStringLiteral("/Aliases.ini"),
              QStringLiteral("[Tovo]\ndriver=sqlite\ndatabase=%1\n").arg(file).toUtf8());
    databases().push_back(std::move(db));
}

// Returns without registering anything unless host, user and database are all set. Password may be
// empty, and an unset or invalid port reads as 0.
void preparePostgres()
{
    const QString host = qEnvironmentVariable("KV_TEST_PG_HOST");
    const QString user = qEnvironmentVariable("KV_TEST_PG_USER");
    const QString password = qEnvironmentVariable("KV_TEST_PG_PASSWORD");
    const QString database = qEnvironmentVariable("KV_TEST_PG_DATABASE");
    const int port = qEnvironmentVariableIntValue("KV_TEST_PG_PORT");
    if (host.isEmpty() || user.isEmpty() || database.isEmpty())
        return;
    auto db = std::make_unique<BenchDatabase>();
    db->name = QStringLiteral("PostgreSQL");
    db->windowsDir = scratch().filePath(QStringLiteral("postgres"));
    // One schema per process: pid 4242 gives kvbench_4242.
    db->schema = QStringLiteral("kvbench_%1").arg(QCoreApplication::applicationPid());
    // The connection and the alias carry the same search_path option, so unqualified table names
    // resolve inside the run's schema on both paths.
    const QString options = QStringLiteral("options=-csearch_path=") + db->schema;
    db->connection.setProtocol(QStringLiteral("postgresql"));
    db->connection.setHostName(host);
    db->connection.setPort(port);
    db->connection.setUser(user);
    db->connection.setPassword(password);
    db->connection.setDatabase(database);
    db->connection.setProperties({options});
    // Keeps the "does not exist" notice of the drop below out of the output.
    db->connection.ExecuteDirect(QStringLiteral("set client_min_messages = warning"));
    // Dropping first lets create succeed even if a schema of that name is already there.
    db->connection.ExecuteDirect(QStringLiteral("drop schema if exists %1 cascade").arg(db->schema));
    db->connection.ExecuteDirect(QStringLiteral("create schema %1").arg(db->schema));
    fill(*db, true);
    writeCompanyChain(db->windowsDir);
    writeFile(
        db->systemDir() + QStringLiteral("/Aliases.ini"),
        // The alias's password comes from PGPASSFILE, which the test server's script names.
        QStringLiteral("[Tovo]\ndriver=postgresql\nhost=%1\nport=%2\nuser=%3\ndatabase=%4\noptions=%5\n")
            .arg(host)
            .arg(port)
            .arg(user, database, options)
            .toUtf8());
    databases().push_back(std::move(db));
}

// Keys spread over the whole table, each followed by one with another colour code, so that
// every step changes the code and the lookups do not all land at one end of the table.
struct Key {
    QString refa, codCor;
};
// Builds 64 keys. Row i = 1 is (1 * 7919 * 13) % 100000 = 2947, giving "REF00294" with colour
// "02"; i = 63 gives row 85661, "REF08566", "04". The colour comes from i % 10 + 1 rather than
// from the row, so neighbouring keys always differ in colour. Every key exists, because each of
// the 10 000 references has colours 01 to 10.
std::vector<Key> spreadKeys()
{
    std::vector<Key> keys;
    for (int i = 0; i < 64; ++i) {
        const int row = static_cast<int>((static_cast<long long>(i) * 7919 * 13) % Rows);
        keys.push_back({QStringLiteral("REF%1").arg(row / 10, 5, 10, QLatin1Char('0')),
                        QStringLiteral("%1").arg(i % 10 + 1, 2, 10, QLatin1Char('0'))});
    }
    return keys;
}

// KV_WINDIR must be set before TMainBarcode is constructed so that it finds the company chain. It
// is removed again on the way out.
void BM_ColourLookup(benchmark::State &state, BenchDatabase *db)
{
    qputenv("KV_WINDIR", db->windowsDir.toUtf8());
    kv::TMainBarcode d;
    const std::vector<Key> keys = spreadKeys();
    // The tables open at their first use and stay open.
    d.eRefA->setText(keys.back().refa);
    d.eCodCor->setText(keys.back().codCor);
    size_t next = 0;
    for (auto _ : state) {
        const Key &key = keys[next++ % keys.size()];
        d.eRefA->setText(key.refa);
        d.eCodCor->setText(key.codCor); // one eCodCorChange
        // An empty colour description means the lookup found nothing. The run is marked failed
        // rather than timed.
        if (d.eDescricaoCor->text().isEmpty()) {
            state.SkipWithError("colour not found");
            break;
        }
    }
    qunsetenv("KV_WINDIR");
}

// The TDatabase reads alias "Tovo" from systemDir, and the table names that database. tovo stays
// alive for the whole loop.
void BM_LocateKeyTable(benchmark::State &state, BenchDatabase *db)
{
    kv::TDatabase tovo;
    tovo.setAliasName(QStringLiteral("Tovo"));
    tovo.setDatabaseName(QStringLiteral("Tovo"));
    tovo.setAliasDir(db->systemDir());
    kv::TTable table;
    table.setDatabaseName(QStringLiteral("Tovo"));
    table.setTableName(QStringLiteral("MercCores"));
    const QString keyFields = QStringLiteral("RefA;CodCor");
    const std::vector<Key> keys = spreadKeys();
    // An untimed first lookup, so that opening the table is not counted in the first iteration.
    kv::LocateKey(&table, keyFields, {keys.back().refa, keys.back().codCor});
    size_t next = 0;
    for (auto _ : state) {
        const Key &key = keys[next++ % keys.size()];
        if (!kv::LocateKey(&table, keyFields, {key.refa, key.codCor})) {
            state.SkipWithError("key not found");
            break;
        }
    }
}

// Each iteration opens a fresh live query, walks all 100 000 rows of big summing preco, then
// locates "ref99999" case-insensitively, which matches the last row's "REF99999". DoNotOptimize
// keeps the sum and the Locate result from being optimised away.
void BM_OpenScroll(benchmark::State &state, BenchDatabase *db)
{
    for (auto _ : state) {
        kv::TSqlQuery q;
        q.setConnection(&db->connection);
        q.setRequestLive(true);
        q.setSQLText(QStringLiteral("select * from big order by id"));
        q.Open();
        double sum = 0;
        // The field is looked up once per open. The same pointer then yields each row's value as
        // the cursor moves.
        kv::TField *price = q.FieldByName(QStringLiteral("preco"));
        for (q.First(); !q.Eof(); q.Next())
            sum += price->AsFloat();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(
            q.Locate(QStringLiteral("refa"), {"ref99999"}, kv::TDataSet::loCaseInsensitive));
    }
}

} // namespace

// The offscreen platform applies only when none is set, so an explicit QT_QPA_PLATFORM still wins.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing may wait for an operator.
    kv::setMessageSink(std::make_shared<kv::StderrMessageSink>());
    // Consumes the benchmark flags from argc and argv before preparation starts.
    benchmark::Initialize(&argc, argv);
    if (!scratch().isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Any kv::Exception while creating or filling either database ends the run with status 1
    // before any benchmark is registered.
    try {
        prepareSqlite();
        preparePostgres();
    } catch (const kv::Exception &e) {
        std::fprintf(stderr, "cannot prepare the benchmark databases: %s\n", qPrintable(e.message()));
        return 1;
    }
    // Registers three benchmarks per prepared engine. The two lookups report in microseconds over
    // 5 repetitions and the full scan in milliseconds over 3; only the aggregates across
    // repetitions are printed.
    for (const auto &db : databases()) {
        const std::string engine = db->name.toStdString();
        benchmark::RegisterBenchmark(("BM_ColourLookup/" + engine).c_str(), BM_ColourLookup, db.get())
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("BM_LocateKeyTable/" + engine).c_str(), BM_LocateKeyTable, db.get())
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("BM_OpenScroll/" + engine).c_str(), BM_OpenScroll, db.get())
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the PostgreSQL entry has a schema, so SQLite's file is left to the temporary folder's
    // removal.
    for (const auto &db : databases())
        if (!db->schema.isEmpty())
            db->connection.ExecuteDirect(QStringLiteral("drop schema if exists %1 cascade").arg(db->schema));
    // Destroys the connections while QApplication is still alive.
    databases().clear();
    return 0;
}
