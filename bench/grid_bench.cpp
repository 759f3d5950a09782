// The data grid on a large result: opening a grid on a 100 000-row SQLite query and painting its
// first screen (target: under 50 ms), and scrolling to the end and painting it (target: under
// 200 ms). The grid reads only the rows it paints, so both stay flat in the number of rows; the
// query's own reading of its rows is measured apart.
#include "data/KvDbGrid.h"
#include "platform/core/Messages.h"
#include "platform/db/SqlDataSet.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 100000;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString databaseFile()
{
    return QDir(scratch().path()).filePath(QStringLiteral("grid.db"));
}

bool prepare()
{
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid-bench"));
        db.setDatabaseName(databaseFile());
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        ok = ok &&
             q.exec(QStringLiteral("create table merc (codigo integer primary key, descricao varchar(40), "
                                   "preco numeric(12,2), ativo boolean, grupo varchar(4))"));
        ok = ok && q.prepare(QStringLiteral("insert into merc values (?, ?, ?, ?, ?)"));
        for (int i = 1; ok && i <= Rows; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("Mercadoria %1").arg(i));
            q.addBindValue(i * 0.25);
            q.addBindValue(i % 3 == 0);
            q.addBindValue(QStringLiteral("G%1").arg(i % 7));
            ok = q.exec();
        }
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("grid-bench"));
    return ok;
}

// A query on the table and a grid of a usual window's size.
struct GridOnQuery {
    kv::TDbConnection connection;
    kv::TSqlQuery query;
    kv::TDataSource source;
    kv::TKvDBGrid grid;
    QImage screen{760, 400, QImage::Format_RGB32};

    GridOnQuery()
    {
        connection.setProtocol(QStringLiteral("sqlite"));
        connection.setDatabase(databaseFile());
        query.setConnection(&connection);
        query.setRequestLive(true);
        query.setSQLText(QStringLiteral("select codigo, descricao, preco, ativo, grupo from merc"));
        source.setDataSet(&query);
        grid.resize(760, 400);
    }
    void paint() { grid.viewport()->render(&screen); }
};

void BM_QueryOpen(benchmark::State &state)
{
    GridOnQuery g;
    for (auto _ : state) {
        g.query.Close();
        g.query.Open();
        benchmark::DoNotOptimize(g.query.RecordCount());
    }
}

void BM_GridOpenFirstScreen(benchmark::State &state)
{
    GridOnQuery g;
    g.query.Open();
    for (auto _ : state) {
        g.grid.setDataSource(nullptr);
        g.grid.setDataSource(&g.source);
        g.paint();
    }
}

void BM_GridScrollToEnd(benchmark::State &state)
{
    GridOnQuery g;
    g.query.Open();
    g.grid.setDataSource(&g.source);
    g.paint();
    for (auto _ : state) {
        state.PauseTiming();
        g.query.First();
        g.paint();
        state.ResumeTiming();
        g.query.Last();
        g.paint();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::setMessageSink(std::make_shared<kv::StderrMessageSink>());
    benchmark::Initialize(&argc, argv);
    if (!scratch().isValid() || !prepare()) {
        std::fprintf(stderr, "cannot prepare the benchmark database\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_QueryOpen/SQLite", BM_QueryOpen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GridOpenFirstScreen/SQLite", BM_GridOpenFirstScreen)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GridScrollToEnd/SQLite", BM_GridScrollToEnd)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
