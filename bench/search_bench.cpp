// The merchandise search window answers every keystroke: each text typed runs the window's query
// on 100 000 merchandise rows on SQLite, with the indexes the demo database creates (target:
// under 50 ms per keystroke). The texts are what a clerk types: a partial description, a numeric
// reference, a barcode, and a description that finds nothing (the whole table is read for it).
#include "data/KvGridProcMerc.h"
#include "platform/core/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Number substituted for %1 in the Mercadorias insert, so generated RefN values run 1 to 100000
// and barcodes 7890000000001 to 7890000100000.
constexpr int Rows = 100000;

// Everything the search window needs, built once and shared by all four benchmarks; the temporary
// folder holds the alias file that the database object finds through setAliasDir.
struct SearchBench {
    QTemporaryDir folder;
    std::unique_ptr<kv::TDatabase> tovo;
    std::unique_ptr<kv::TTable> merchandise;
    std::unique_ptr<kv::TTable> clients;
    std::unique_ptr<kv::TQuery> aux;
    std::unique_ptr<kv::TTovoRotinas> routines;
    kv::TProcMercGrids *window = nullptr;
};

SearchBench &bench()
{
    // Built on the first call by an immediately run lambda and never deleted, so filling the table
    // and building indexes fall outside every timed iteration; main must have created QApplication
    // before, since a widget is made here.
    static SearchBench *b = [] {
        auto *s = new SearchBench;
        const QString dir = s->folder.path();
        QFile alias(dir + QStringLiteral("/Aliases.ini"));
        // The alias file is written before Open, which reads it from the alias directory set
        // below; any write failure stops the whole run.
        if (!alias.open(QIODevice::WriteOnly) || alias.write("[Tovo]\ndriver=sqlite\ndatabase=search.db\n") < 0)
            qFatal("cannot write the alias");
        alias.close();
        s->tovo = std::make_unique<kv::TDatabase>();
        s->tovo->setAliasName(QStringLiteral("Tovo"));
        s->tovo->setDatabaseName(QStringLiteral("Tovo"));
        s->tovo->setAliasDir(dir);
        s->tovo->Open();
        kv::TDbConnection *c = s->tovo->Connection();
        // Statements run in list order: tables, then rows, then indexes over the filled tables.
        // Row i = 4321 gives RefA 'R4321', RefN 4321, BarCode 7890000004321, Descricao 'Mercadoria
        // 4321 azul', Valor 321.9, QTD 21 and CodGrupo 1 + 4321 % 3 = 2.
        for (const char *sql : {
                 "create table Moedas (CodMoeda integer primary key, Moeda varchar(15), Valor numeric(12,4))",
                 "create table Grupos (CodGrupo integer primary key, Grupo varchar(50))",
                 "create table Mercadorias (RefA varchar(20) primary key, RefN integer, BarCode varchar(15), "
                 "Descricao varchar(40), DescricaoA varchar(17), Valor numeric(12,2), QTD numeric(12,3), "
                 "SitTrib varchar(2), Unidade varchar(2), CodGrupo integer, QMinima numeric(12,3), CodMoeda integer, "
                 "LastCompra date, ValorCompra numeric(12,2), PesoLiquido numeric(12,3), MatPrima boolean, "
                 "Ativo boolean)",
                 "create table RefProcMerc (BarCode varchar(20), RefA varchar(20))",
                 "create table Clientes (CodCli integer primary key)",
                 "insert into Moedas values (1, 'Real', 1)",
                 "insert into Grupos values (1, 'Camisaria'), (2, 'Calçados'), (3, 'Acessórios')",
                 "insert into Mercadorias with recursive s(i) as (select 1 union all select i + 1 from s "
                 "where i < %1) select 'R' || i, i, 7890000000000 + i, 'Mercadoria ' || i || ' azul', "
                 "'Merc ' || i, (i % 1000) + 0.9, i % 50, '00', 'UN', 1 + i % 3, 5, 1, null, 1, 1, false, true "
                 "from s",
                 // The indexes the demo database gives the search.
                 "create index MercadoriasDescricao on Mercadorias (Descricao)",
                 "create index MercadoriasRefN on Mercadorias (RefN)",
                 "create index MercadoriasBarCode on Mercadorias (BarCode)",
                 "create index MercadoriasCodGrupo on Mercadorias (CodGrupo)",
                 "create index RefProcMercBarCode on RefProcMerc (BarCode)",
             })
            c->ExecuteDirect(QString::fromUtf8(sql).replace(QStringLiteral("%1"), QString::number(Rows)));
        // The tables and the auxiliary query are bound by the name "Tovo", the same one given to
        // the database above, and are handed to the routines object the window is opened with.
        s->merchandise = std::make_unique<kv::TTable>();
        s->merchandise->setDatabaseName(QStringLiteral("Tovo"));
        s->merchandise->setTableName(QStringLiteral("Mercadorias"));
        s->clients = std::make_unique<kv::TTable>();
        s->clients->setDatabaseName(QStringLiteral("Tovo"));
        s->clients->setTableName(QStringLiteral("Clientes"));
        s->aux = std::make_unique<kv::TQuery>();
        s->aux->setDatabaseName(QStringLiteral("Tovo"));
        s->routines = std::make_unique<kv::TTovoRotinas>();
        s->routines->setClientesTable(s->clients.get());
        s->routines->setMercadoriasTable(s->merchandise.get());
        s->routines->setAuxQuery(s->aux.get());
        s->window = kv::TProcMercGrids::Open(kv::TKvGridProcMerc::JNul, s->routines.get(), nullptr,
                                             kv::TKvGridProcMerc::TmMercadorias, {}, nullptr);
        s->window->resize(1024, 700);
        s->window->ChAutoSel->setChecked(true);
        return s;
    }();
    return *b;
}

// One keystroke: the text typed so far goes into the search text, which runs the query, and the
// grid paints its first screen of rows.
void typeInto(benchmark::State &state, const char *const *texts, int count)
{
    // i counts iterations and picks texts with i % count, so with seven texts the eighth iteration
    // types "m" again; each iteration is one keystroke.
    SearchBench &b = bench();
    int i = 0;
    for (auto _ : state) {
        b.window->Edit1->setText(QString::fromUtf8(texts[i++ % count]));
        // repaint draws at once instead of queueing, so the time includes painting the grid's
        // first screen of rows and not just the query.
        b.window->Tab->repaint();
        // Keeps the query result in use so the measured work cannot be dropped.
        benchmark::DoNotOptimize(b.window->Q->IsEmpty());
    }
}

void BM_TypeDescription(benchmark::State &state)
{
    // Texts grow as a clerk types them, one keystroke at a time.
    static const char *const texts[] = {"m", "me", "mer", "merc", "merca", "mercadoria 9", "mercadoria 99"};
    typeInto(state, texts, std::size(texts));
}
BENCHMARK(BM_TypeDescription)->Unit(benchmark::kMillisecond);

void BM_TypeNumericReference(benchmark::State &state)
{
    // Every prefix, up to 43210, lies within the generated RefN range of 1 to 100000.
    static const char *const texts[] = {"4", "43", "432", "4321", "43210"};
    typeInto(state, texts, std::size(texts));
}
BENCHMARK(BM_TypeNumericReference)->Unit(benchmark::kMillisecond);

void BM_ScanBarcode(benchmark::State &state)
{
    // All three are generated barcodes: rows 4321, 99999 and 1.
    static const char *const texts[] = {"7890000004321", "7890000099999", "7890000000001"};
    typeInto(state, texts, std::size(texts));
}
BENCHMARK(BM_ScanBarcode)->Unit(benchmark::kMillisecond);

void BM_DescriptionFindingNothing(benchmark::State &state)
{
    // Every generated description ends in "azul", so neither text matches any row.
    static const char *const texts[] = {"verde", "verdes"};
    typeInto(state, texts, std::size(texts));
}
BENCHMARK(BM_DescriptionFindingNothing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the window can be created and painted without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Called after QApplication has taken its own options from argc and argv; the remaining
    // arguments select and configure the benchmarks.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
