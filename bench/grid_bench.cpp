// The data grid on a large merchandise table, side by side with what a Qt developer would use
// instead (a QTableView over a QSqlQueryModel) on the same database in the same run: opening the
// query and painting the first screen, the peak memory after opening, scrolling to the end, and
// Locate of the last row's key. Every round opens the query afresh; ours and Qt's rounds
// alternate, and the median of each is printed with the ratio.
//
//   grid_bench [ROWS]           (default 1000000; KV_GRID_BENCH_ROUNDS rounds, default 5)
//
// PostgreSQL is measured too when the KV_TEST_PG_* variables name a server
// (scripts/pg-test-server.sh prints them); its table lives in a schema of the run's own.
#include "platform/db/DbGrid.h"
#include "platform/core/Messages.h"
#include "platform/db/SqlDataSet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr QSize ScreenSize{760, 400};
const QString Select = QStringLiteral(
    "select codigo, barras, descricao, unidade, preco, custo, ativo, grupo from mercadorias order by codigo");

struct Engine {
    QString name;    // "SQLite", "PostgreSQL"
    QString driver;  // Qt's driver
    QString protocol; // ours
    QString database, host, user, password, options;
    int port = 0;
};

void configure(QSqlDatabase &db, const Engine &e)
{
    db.setDatabaseName(e.database);
    if (!e.host.isEmpty()) {
        db.setHostName(e.host);
        db.setPort(e.port);
        db.setUserName(e.user);
        db.setPassword(e.password);
        db.setConnectOptions(e.options);
    }
}

void configure(kv::TDbConnection &c, const Engine &e)
{
    c.setProtocol(e.protocol);
    c.setDatabase(e.database);
    if (!e.host.isEmpty()) {
        c.setHostName(e.host);
        c.setPort(e.port);
        c.setUser(e.user);
        c.setPassword(e.password);
        c.setProperties({e.options});
    }
}

// The merchandise table of `rows` rows: 8 columns, as the demo's own table grows to.
bool prepare(const Engine &e, int rows)
{
    const QString name = QStringLiteral("grid-bench-prepare");
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(e.driver, name);
        configure(db, e);
        ok = db.open();
        QSqlQuery q(db);
        const QString create = QStringLiteral(
            "create table mercadorias (codigo integer primary key, barras varchar(14), descricao varchar(40), "
            "unidade varchar(2), preco numeric(12,2), custo numeric(12,2), ativo boolean, grupo varchar(4))");
        if (ok && e.driver == u"QPSQL") {
            // The server makes the rows itself: a million single inserts would measure the setup.
            ok = q.exec(QStringLiteral("create schema if not exists kv_grid_bench")) &&
                 q.exec(QStringLiteral("drop table if exists mercadorias")) && q.exec(create) &&
                 q.exec(QStringLiteral(
                            "insert into mercadorias select i, lpad(i::text, 13, '789'), 'Mercadoria ' || i, "
                            "'UN', i * 0.25, i * 0.15, i % 3 = 0, 'G' || (i % 7) "
                            "from generate_series(1, %1) as i")
                            .arg(rows)) &&
                 q.exec(QStringLiteral("analyze mercadorias"));
        } else if (ok) {
            ok = db.transaction() && q.exec(create) &&
                 q.prepare(QStringLiteral("insert into mercadorias values (?, ?, ?, ?, ?, ?, ?, ?)"));
            for (int i = 1; ok && i <= rows; ++i) {
                q.addBindValue(i);
                q.addBindValue(QStringLiteral("789%1").arg(i, 10, 10, QLatin1Char('0')));
                q.addBindValue(QStringLiteral("Mercadoria %1").arg(i));
                q.addBindValue(QStringLiteral("UN"));
                q.addBindValue(i * 0.25);
                q.addBindValue(i * 0.15);
                q.addBindValue(i % 3 == 0);
                q.addBindValue(QStringLiteral("G%1").arg(i % 7));
                ok = q.exec();
            }
            ok = ok && db.commit();
        }
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", qPrintable(e.name), qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Our grid on our query, in a window of a usual size.
struct Ours {
    kv::TDbConnection connection;
    kv::TSqlQuery query;
    kv::TDataSource source;
    kv::TDBGrid grid;
    QImage screen{ScreenSize, QImage::Format_RGB32};

    explicit Ours(const Engine &e)
    {
        configure(connection, e);
        query.setConnection(&connection);
        query.setRequestLive(true);
        query.setSQLText(Select);
        source.setDataSet(&query);
        grid.resize(ScreenSize);
        grid.setDataSource(&source);
        // Connected before the clock starts, as Qt's side is.
        connection.Connect();
    }
    void open() { query.Open(); }
    void paint() { grid.viewport()->render(&screen); }
    void scrollToEnd() { query.Last(); }
};

// Qt's own: a QTableView over a QSqlQueryModel.
struct Qts {
    QString name;
    QSqlQueryModel model;
    QTableView view;
    QImage screen{ScreenSize, QImage::Format_RGB32};

    explicit Qts(const Engine &e)
    {
        static int count = 0;
        name = QStringLiteral("grid-bench-qt-%1").arg(++count);
        QSqlDatabase db = QSqlDatabase::addDatabase(e.driver, name);
        configure(db, e);
        db.open();
        view.resize(ScreenSize);
        view.setModel(&model);
    }
    ~Qts()
    {
        model.clear();
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    void open() { model.setQuery(Select, QSqlDatabase::database(name, false)); }
    void paint() { view.viewport()->render(&screen); }
    void scrollToEnd()
    {
        while (model.canFetchMore())
            model.fetchMore();
        view.scrollToBottom();
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class Fn> double timed(Fn &&fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void printRow(const QString &what, double ours, double qt, const char *unit)
{
    if (qt > 0)
        std::printf("%-52s %10.1f %s %10.1f %s %8.2fx\n", qPrintable(what), ours, unit, qt, unit, ours / qt);
    else
        std::printf("%-52s %10.1f %s %13s %9s\n", qPrintable(what), ours, unit, "-", "-");
}

// Open + first screen, scroll to the end; alternating rounds, each on a freshly opened query.
void measureTimes(const Engine &e, int rows, int rounds, bool scroll)
{
    std::vector<double> oursOpen, qtOpen, oursEnd, qtEnd, locate;
    {
        // Fonts and styles load on the first paint: neither side's first round pays for them.
        Ours o(e);
        o.open();
        o.paint();
        Qts q(e);
        q.open();
        q.paint();
    }
    for (int r = 0; r < rounds; ++r) {
        {
            Ours o(e);
            oursOpen.push_back(timed([&] {
                o.open();
                o.paint();
            }));
            if (scroll)
                oursEnd.push_back(timed([&] {
                    o.scrollToEnd();
                    o.paint();
                }));
        }
        {
            Qts q(e);
            qtOpen.push_back(timed([&] {
                q.open();
                q.paint();
            }));
            if (scroll)
                qtEnd.push_back(timed([&] {
                    q.scrollToEnd();
                    q.paint();
                }));
        }
        {
            Ours o(e);
            o.open();
            o.paint();
            locate.push_back(timed([&] {
                o.query.Locate(QStringLiteral("codigo"), {kv::Variant::integer(rows)});
                o.paint();
            }));
        }
    }
    const QString n = QLocale(QLocale::English).toString(rows);
    printRow(QStringLiteral("%1, %2 rows: open + first screen").arg(e.name, n), median(oursOpen),
             median(qtOpen), "ms");
    if (scroll)
        printRow(QStringLiteral("%1, %2 rows: scroll to the end").arg(e.name, n), median(oursEnd), median(qtEnd),
                 "ms");
    printRow(QStringLiteral("%1, %2 rows: Locate of the last key").arg(e.name, n), median(locate), 0, "ms");
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Peak memory is measured in a process of its own per figure: "ours", "qt", or "rows" (ours
// after reading every row, for the bytes a row costs).
int memoryChild(const QString &which, const Engine &e)
{
    long kb;
    if (which == u"qt") {
        Qts q(e);
        q.open();
        q.paint();
        kb = peakKilobytes();
    } else {
        Ours o(e);
        o.open();
        o.paint();
        if (which == u"rows")
            o.query.RecordCount();
        kb = peakKilobytes();
    }
    std::printf("%ld\n", kb);
    return 0;
}

double childPeakMegabytes(const QString &which, const QString &file)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), which, file});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::setMessageSink(std::make_shared<kv::StderrMessageSink>());
    const QStringList args = QCoreApplication::arguments();
    Engine sqlite;
    sqlite.name = QStringLiteral("SQLite");
    sqlite.driver = QStringLiteral("QSQLITE");
    sqlite.protocol = QStringLiteral("sqlite");
    if (args.size() == 4 && args[1] == u"--memory") {
        sqlite.database = args[3];
        return memoryChild(args[2], sqlite);
    }
    const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
    const int rounds = qEnvironmentVariableIsSet("KV_GRID_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("KV_GRID_BENCH_ROUNDS"))
                           : 5;
    QTemporaryDir scratch;
    sqlite.database = QDir(scratch.path()).filePath(QStringLiteral("grid.db"));
    if (rows < 1 || !scratch.isValid() || !prepare(sqlite, rows)) {
        std::fprintf(stderr, "cannot prepare the benchmark database\n");
        return 1;
    }
    std::printf("%-52s %13s %13s %9s\n", "", "ours", "Qt's model", "ratio");
    measureTimes(sqlite, rows, rounds, true);
    const double ours = childPeakMegabytes(QStringLiteral("ours"), sqlite.database);
    const double qt = childPeakMegabytes(QStringLiteral("qt"), sqlite.database);
    printRow(QStringLiteral("SQLite, %1 rows: peak memory after opening").arg(QLocale(QLocale::English).toString(rows)),
             ours, qt, "MB");
    const double all = childPeakMegabytes(QStringLiteral("rows"), sqlite.database);
    std::printf("%-52s %10.0f bytes\n", "SQLite: memory per row read (ours)", (all - ours) * 1048576.0 / rows);

    Engine pg;
    pg.name = QStringLiteral("PostgreSQL");
    pg.driver = QStringLiteral("QPSQL");
    pg.protocol = QStringLiteral("postgresql");
    pg.host = qEnvironmentVariable("KV_TEST_PG_HOST");
    pg.port = qEnvironmentVariableIntValue("KV_TEST_PG_PORT");
    pg.user = qEnvironmentVariable("KV_TEST_PG_USER");
    pg.password = qEnvironmentVariable("KV_TEST_PG_PASSWORD");
    pg.database = qEnvironmentVariable("KV_TEST_PG_DATABASE");
    pg.options = QStringLiteral("options=-csearch_path=kv_grid_bench");
    if (pg.host.isEmpty() || pg.database.isEmpty()) {
        std::printf("PostgreSQL: not measured (no KV_TEST_PG_* server)\n");
        return 0;
    }
    if (!prepare(pg, rows))
        return 1;
    measureTimes(pg, rows, rounds, false);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(pg.driver, QStringLiteral("grid-bench-cleanup"));
        configure(db, pg);
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("drop schema kv_grid_bench cascade"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("grid-bench-cleanup"));
    return 0;
}
