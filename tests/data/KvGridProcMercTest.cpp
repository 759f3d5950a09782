/*
 * Exercises the merchandise search of the Tovo routines. It covers TTovoRotinas::ResolveMerc
 * turning a code into a reference, and the TProcMercGrids search window with its criteria, type
 * filter, choice callback and remembered settings. It also covers the TKvGridProcMerc grid, which
 * looks up a reference when its column is left, and the settings files the routines take from the
 * path manager. The fixture builds tables and rows on each engine, opens the alias, and wires the
 * routines to the path manager, both tables and the auxiliary query before any test runs. Tests
 * reach the window through open(), which can hand back the window already open, so TearDown
 * deletes the current one.
 */
#include "data/KvGridProcMerc.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

using Window = TProcMercGrids;

// A shop's merchandise behind the alias "Tovo": currencies, groups, merchandise of every kind the
// search tells apart, and a barcode kept in RefProcMerc; the routines hold its tables.
class KvGridProcMercTest : public DatabaseTest {
protected:
    // Builds the schema and rows, then opens the alias and wires the routines; the tables and
    // query name the database "Tovo", so the alias must be written and opened before they are
    // used.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skipped engine or a failed base setup leaves no usable database, so nothing below may
        // run.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(windowsDir.isValid());
        // The alias section goes into Aliases.ini in the database folder, the same folder tovo is
        // pointed at below.
        writeBytes(db.folder() + QStringLiteral("/Aliases.ini"), db.aliasSection(QStringLiteral("Tovo")).toUtf8());
        // A currency's Valor scales prices: A200 costs 20 in currency 2, whose value is 5, and the
        // window lists it at 100.
        db.exec(QStringLiteral("create table Moedas (CodMoeda integer primary key, Moeda varchar(15), Valor numeric(12,4))"));
        db.exec(QStringLiteral("create table Grupos (CodGrupo integer primary key, Grupo varchar(50))"));
        db.exec(QStringLiteral(
            "create table Mercadorias (RefA varchar(20) primary key, RefN integer, BarCode varchar(15), "
            "Descricao varchar(40), DescricaoA varchar(17), Valor numeric(12,2), QTD numeric(12,3), SitTrib varchar(2), "
            "Unidade varchar(2), CodGrupo integer, QMinima numeric(12,3), CodMoeda integer, LastCompra date, "
            "ValorCompra numeric(12,2), PesoLiquido numeric(12,3), MatPrima boolean, Ativo boolean)"));
        db.exec(QStringLiteral("create table RefProcMerc (BarCode varchar(20), RefA varchar(20))"));
        db.exec(QStringLiteral("create table ReceCli (CodCli integer)"));
        // Clientes backs the clients table handed to the routines.
        db.exec(QStringLiteral("create table Clientes (CodCli integer primary key)"));
        // Itens is the dataset the grid test edits: column 0 is Item, 1 is RefA, 2 is Qtd.
        db.exec(QStringLiteral("create table Itens (Item integer primary key, RefA varchar(20), Qtd integer)"));
        db.exec(QStringLiteral("insert into Moedas values (1, 'Real', 1), (2, 'Dolar', 5)"));
        db.exec(QStringLiteral("insert into Grupos values (1, 'Camisaria'), (2, 'Ofertas'), (3, 'Tecidos')"));
        // Each row is built to tell one search case apart: O1/O2 differ by a literal '%', P1/P2 by
        // '_', E1/E2 by '!', Q1 holds a quote, T1 is the only raw material (group Tecidos), D1 has
        // unit DE and I1 is inactive. O1 alone has stock 1, below the minimum of 2 every row gets,
        // so only it shows under low stock.
        struct Row {
            const char *refa;
            int refn;
            const char *barcode;
            const char *description;
            double price;
            int currency;
            int group;
            double stock;
            const char *unit;
            bool rawMaterial;
            bool active;
        };
        const Row rows[] = {
            {"A100", 4321, "7891234567895", "Camisa polo azul", 10, 1, 1, 10, "UN", false, true},
            {"A200", 1234, "78912345678950", "Camisa social", 20, 2, 1, 10, "UN", false, true},
            {"O1", 11, "101", "Oferta 50% off", 1, 1, 2, 1, "UN", false, true},
            {"O2", 12, "102", "Oferta 500 off", 1, 1, 2, 10, "UN", false, true},
            {"P1", 13, "103", "Pino_A", 1, 1, 2, 10, "UN", false, true},
            {"P2", 14, "104", "PinoXA", 1, 1, 2, 10, "UN", false, true},
            {"Q1", 15, "105", "Copo d'água", 1, 1, 2, 10, "UN", false, true},
            {"E1", 16, "106", "Barra !x", 1, 1, 2, 10, "UN", false, true},
            {"E2", 17, "107", "Barra x", 1, 1, 2, 10, "UN", false, true},
            {"T1", 18, "108", "Tecido cru", 1, 1, 3, 10, "MT", true, true},
            {"D1", 19, "109", "Desconto especial", 1, 1, 3, 10, "DE", false, true},
            {"I1", 20, "110", "Camisa antiga", 1, 1, 1, 10, "UN", false, false},
        };
        // Every row gets SitTrib '00' and QMinima 2; DescricaoA is the description cut to 17
        // characters, which the short-description criterion searches.
        for (const Row &r : rows)
            db.exec(QStringLiteral("insert into Mercadorias (RefA, RefN, BarCode, Descricao, DescricaoA, Valor, QTD, "
                                   "SitTrib, Unidade, CodGrupo, QMinima, CodMoeda, MatPrima, Ativo) "
                                   "values (?, ?, ?, ?, ?, ?, ?, '00', ?, ?, 2, ?, ?, ?)"),
                    {QString::fromUtf8(r.refa), r.refn, QString::fromUtf8(r.barcode), QString::fromUtf8(r.description),
                     QString::fromUtf8(r.description).left(17), r.price, r.stock, QString::fromUtf8(r.unit), r.group,
                     r.currency, r.rawMaterial, r.active});
        // RefProcMerc maps the barcode 999000 to A200; ResolveMerc reaches A200 from that code
        // only through this row.
        db.exec(QStringLiteral("insert into RefProcMerc values ('999000', 'A200')"));

        tovo.setAliasName(QStringLiteral("Tovo"));
        tovo.setDatabaseName(QStringLiteral("Tovo"));
        tovo.setAliasDir(db.folder());
        // The alias must be open before the tables and auxiliary query that name it are opened or
        // run.
        tovo.Open();
        merchandise.setDatabaseName(QStringLiteral("Tovo"));
        merchandise.setTableName(QStringLiteral("Mercadorias"));
        clients.setDatabaseName(QStringLiteral("Tovo"));
        clients.setTableName(QStringLiteral("Clientes"));
        aux.setDatabaseName(QStringLiteral("Tovo"));
        // The manager is configured before the routines get it: setPathManager throws EAbort for a
        // manager that knows no folder, as the settings test shows.
        paths.setVerificarVersao(false);
        paths.setApName(QStringLiteral("Kv_Tovo"));
        routines.setPathManager(&paths);
        routines.setClientesTable(&clients);
        routines.setMercadoriasTable(&merchandise);
        routines.setAuxQuery(&aux);
    }

    void TearDown() override
    {
        // Window::Open hands back a window still open, so the current one is deleted here to keep
        // it from reaching the next test; deleting a null pointer does nothing.
        delete Window::Current();
        DatabaseTest::TearDown();
    }

    // Defaults to the window kind JOutra and type TmAmbos; when a window is already current, the
    // choosing test shows the same window returned.
    Window *open(TKvGridProcMerc::TJanela janela = TKvGridProcMerc::JOutra,
                 TKvGridProcMerc::TTipoMerc type = TKvGridProcMerc::TmAmbos, TProcMercGrids::Callback callback = {},
                 QObject *target = nullptr)
    {
        return Window::Open(janela, &routines, &paths, type, std::move(callback), target);
    }

    // The references the window lists, in its order.
    static QStringList listed(Window *w)
    {
        QStringList refs;
        // A closed query means the search ran no statement, so nothing is listed.
        if (!w->Q->Active())
            return refs;
        // Walks the window's own query, leaving its cursor past the last row.
        for (w->Q->First(); !w->Q->Eof(); w->Q->Next())
            refs.append(w->Q->FieldByName(QStringLiteral("RefA"))->AsString());
        return refs;
    }

    // The search's row order is not under test, so lists are compared sorted.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    // Declared in this order so the routines, which hold pointers to paths, both tables and aux,
    // are destroyed before them.
    ScopedWindowsDir windowsDir;
    ScopedRecordingSink sink;
    TDatabase tovo;
    TTable merchandise;
    TTable clients;
    TQuery aux;
    TKvPathManager paths;
    TTovoRotinas routines;
};

} // namespace

TEST_P(KvGridProcMercTest, ResolveMercFindsByReferenceBarcodeShortNumberAndKeptBarcode)
{
    struct Case {
        const char *code;
        const char *reference;
    };
    // Each code is tried in turn: reference, full barcode, short numeric reference (RefN 4321), a
    // kept barcode, then codes that must resolve to an empty string.
    const Case cases[] = {
        {"A100", "A100"},
        {"7891234567895", "A100"},  // the barcode
        {"4321", "A100"},           // a short numeric reference
        {"999000", "A200"},         // a barcode kept in RefProcMerc
        {"5555", ""},               // a numeric reference nobody has finds nothing
        {"9999999999", ""},         // ten digits is no short reference, and is kept nowhere
        {"nada", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // The table stands elsewhere first, so that a found record is the one positioned.
        merchandise.Open();
        merchandise.Last();
        const QString found = routines.ResolveMerc(QString::fromUtf8(c.code));
        EXPECT_EQ(found, QString::fromUtf8(c.reference));
        // Only a found reference is checked against the table's current row; an empty result
        // leaves its position untested.
        if (!found.isEmpty())
            EXPECT_EQ(merchandise.FieldByName(QStringLiteral("RefA"))->AsString(), found);
    }
}

TEST_P(KvGridProcMercTest, AutomaticCriterionFollowsTheTextAndALeadingSpaceGoes)
{
    Window *w = open();
    // With automatic selection on, typing picks the criterion from the text and runs the search.
    w->ChAutoSel->setChecked(true);
    struct Case {
        const char *typed;
        const QString &criterion;
        QStringList found;
    };
    // Four digits pick the numeric reference; A200's barcode begins with A100's thirteen digits,
    // so that barcode lists both; letters pick the description, matched without regard to case.
    const Case cases[] = {
        {"4321", Window::ByNumericReference, {"A100"}},
        {"1234", Window::ByNumericReference, {"A200"}},
        // Thirteen digits is an EAN-13 barcode, more is a longer code: both search the barcode.
        {"7891234567895", Window::ByBarcode, {"A100", "A200"}},
        {"78912345678950", Window::ByBarcode, {"A200"}},
        {"camisa", Window::ByDescription, {"A100", "A200"}},
        {"CAMISA POLO", Window::ByDescription, {"A100"}},
        {" polo", Window::ByDescription, {"A100"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        w->Edit1->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(w->RelDe->Text(), c.criterion);
        EXPECT_EQ(sorted(listed(w)), c.found);
    }
    // The last case's leading space was dropped, leaving "polo" with the cursor at its end, 4.
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("polo"));
    EXPECT_EQ(w->Edit1->cursorPosition(), 4);
    // A single space stays: there is nothing after it to search.
    w->Edit1->setText(QStringLiteral(" "));
    EXPECT_EQ(w->Edit1->text(), QStringLiteral(" "));
}

TEST_P(KvGridProcMercTest, EachCriterionSearchesItsColumnAndTypedWildcardsAreLiteral)
{
    Window *w = open();
    struct Case {
        const QString &criterion;
        const char *typed;
        QStringList found;
    };
    // O1 and not O2 for "50%", P1 and not P2 for "o_A", E1 and not E2 for "!x": the typed '%', '_'
    // and '!' match only themselves. An empty description lists every active row but D1.
    const Case cases[] = {
        {Window::ByDescription, "50%", {"O1"}},
        {Window::ByDescription, "o_A", {"P1"}},
        {Window::ByDescription, "d'á", {"Q1"}},
        {Window::ByDescription, "!x", {"E1"}},
        {Window::ByDescription, "", {"A100", "A200", "E1", "E2", "O1", "O2", "P1", "P2", "Q1", "T1"}},
        {Window::ByShortDescription, "polo", {"A100"}},
        {Window::ByBarcode, "7891234567895", {"A100", "A200"}},
        {Window::ByReference, "a1", {"A100"}},
        {Window::ByGroup, "ofer", {"E1", "E2", "O1", "O2", "P1", "P2", "Q1"}},
        {Window::ByNumericReference, "15", {"Q1"}},
        // Low stock ignores the text.
        {Window::LowStock, "whatever", {"O1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.criterion + u' ' + QString::fromUtf8(c.typed)).toStdString());
        w->RelDe->setText(c.criterion);
        w->Edit1->setText(QString::fromUtf8(c.typed));
        // Runs the search under this case's criterion and text.
        w->ExecSql();
        EXPECT_EQ(sorted(listed(w)), c.found);
    }
    // The price is in the merchandise's currency.
    w->RelDe->setText(Window::ByReference);
    w->Edit1->setText(QStringLiteral("A200"));
    ASSERT_EQ(listed(w), QStringList{QStringLiteral("A200")});
    // A200's price 20 times Dolar's value 5.
    EXPECT_EQ(w->Q->FieldByName(QStringLiteral("Valor"))->AsFloat(), 100.0);
    EXPECT_EQ(w->Q->FieldByName(QStringLiteral("Moeda"))->AsString(), QStringLiteral("Dolar"));

    // A numeric criterion with no number runs nothing: the last rows stay.
    w->RelDe->setText(Window::ByNumericReference);
    // "12ab" is no number, so the statement the window last ran stays the same.
    const QString before = w->LastStatement();
    w->Edit1->setText(QStringLiteral("12ab"));
    EXPECT_EQ(w->LastStatement(), before);
}

TEST_P(KvGridProcMercTest, TheTypeChoosesMerchandiseOrRawMaterialAndAlwaysActiveOnes)
{
    struct Case {
        TKvGridProcMerc::TTipoMerc type;
        QStringList found;
    };
    const Case cases[] = {
        {TKvGridProcMerc::TmAmbos, {"T1"}},
        {TKvGridProcMerc::TmMercadorias, {}},
        {TKvGridProcMerc::TmMatPrima, {"T1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        // Each pass opens with another type; T1, the raw material in group Tecidos, is listed
        // unless only merchandise is asked for.
        Window *w = open(TKvGridProcMerc::JOutra, c.type);
        w->RelDe->setText(Window::ByGroup);
        w->Edit1->setText(QStringLiteral("tecidos"));
        w->ExecSql();
        EXPECT_EQ(sorted(listed(w)), c.found);
    }
    Window *w = open(TKvGridProcMerc::JOutra, TKvGridProcMerc::TmMercadorias);
    w->RelDe->setText(Window::ByDescription);
    w->Edit1->setText(QStringLiteral("camisa"));
    // The inactive shirt is never listed.
    EXPECT_EQ(sorted(listed(w)), (QStringList{"A100", "A200"}));
}

TEST_P(KvGridProcMercTest, ChoosingRunsTheCallbackAndClosesUnlessJNul)
{
    QObject target;
    QStringList chosen;
    const auto remember = [&](QObject *t) {
        EXPECT_EQ(t, &target);
        // Choosing positions the merchandise table on the chosen row, so the callback reads the
        // reference there.
        chosen.append(merchandise.FieldByName(QStringLiteral("RefA"))->AsString());
    };
    Window *w = open(TKvGridProcMerc::JNul, TKvGridProcMerc::TmAmbos, remember, &target);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Relatório de Estoques"));
    EXPECT_TRUE(w->isMaximized());
    w->RelDe->setText(Window::ByReference);
    w->Edit1->setText(QStringLiteral("A2"));
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("A200")});
    // A JNul window stays open after a choice.
    EXPECT_TRUE(w->isVisible());
    // Enter chooses from the grid too, while the criterion is a "Localizar" one.
    QTest::keyClick(w->Tab, Qt::Key_Return);
    EXPECT_EQ(chosen.size(), 2);
    // Under the low-stock criterion, Enter in the grid or in the edit chooses nothing.
    w->RelDe->setText(Window::LowStock);
    QTest::keyClick(w->Tab, Qt::Key_Return);
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    EXPECT_EQ(chosen.size(), 2);
    w->RelDe->setText(Window::ByReference);

    // Reused, for a caller that closes it.
    EXPECT_EQ(open(TKvGridProcMerc::JOutra, TKvGridProcMerc::TmAmbos, remember, &target), w);
    // With JOutra the next choice closes the window, which deletes itself later; the QPointer
    // turns null once deferred deletes run.
    QPointer<Window> alive = w;
    w->Choose();
    EXPECT_EQ(chosen.size(), 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_P(KvGridProcMercTest, ARowTheMerchandiseTableNoLongerHoldsIsNotChosen)
{
    int calls = 0;
    Window *w = open(TKvGridProcMerc::JNul, TKvGridProcMerc::TmAmbos, [&](QObject *) { ++calls; }, &merchandise);
    w->RelDe->setText(Window::ByReference);
    w->Edit1->setText(QStringLiteral("A2"));
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    ASSERT_EQ(calls, 1);
    // The table is reopened without A200, so the window's row has no record behind it and Choose
    // skips the callback.
    merchandise.Close();
    db.exec(QStringLiteral("delete from Mercadorias where RefA = 'A200'"));
    merchandise.Open();
    w->Choose();
    EXPECT_EQ(calls, 1);
}

TEST_P(KvGridProcMercTest, TheMenuPicksTheCriterionAndTheCriterionIsRemembered)
{
    Window *w = open();
    QList<QAction *> items = w->Menu->actions();
    // The first item is the header and the last a separator.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items.first()->text(), QStringLiteral("Selecionar Por ->"));
    EXPECT_TRUE(items.last()->isSeparator());
    auto *group = qobject_cast<TMenuItem *>(items[6]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->text(), Window::ByGroup);
    w->Edit1->setText(QStringLiteral("tecidos"));
    // Triggering the item sets the criterion, checks the item and runs the search with the text
    // already typed.
    group->trigger();
    EXPECT_EQ(w->RelDe->Text(), Window::ByGroup);
    EXPECT_TRUE(group->isChecked());
    EXPECT_EQ(sorted(listed(w)), QStringList{QStringLiteral("T1")});
    w->ChAutoSel->setChecked(true);
    w->close();
    // Closing deletes the window later; running deferred deletes clears Window::Current, so the
    // next open builds a new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Window::Current(), nullptr);

    w = open();
    // The new window starts from the criterion and automatic selection the closed one had, and its
    // menu holds no duplicated items.
    EXPECT_EQ(w->RelDe->Text(), Window::ByGroup);
    EXPECT_TRUE(w->ChAutoSel->isChecked());
    EXPECT_EQ(w->Menu->actions().size(), 9);
}

TEST_P(KvGridProcMercTest, LeavingTheReferenceColumnAppliesAKnownReferenceOrOpensTheSearch)
{
    TTable items;
    items.setDatabaseName(QStringLiteral("Tovo"));
    items.setTableName(QStringLiteral("Itens"));
    items.Open();
    TDataSource source;
    source.setDataSet(&items);
    TKvGridProcMerc grid;
    grid.setObjectName(QStringLiteral("GridItens"));
    grid.setDataSource(&source);
    grid.setDataField(QStringLiteral("refa"));
    grid.setTovoRotinas(&routines);
    int found = 0;
    // Runs after each reference the grid applies, with the grid as sender.
    grid.OnAfterFindMerc = [&](QObject *sender) {
        EXPECT_EQ(sender, &grid);
        ++found;
    };
    grid.resize(400, 200);
    grid.show();

    items.Append();
    items.FieldByName(QStringLiteral("Item"))->setValue(Variant::integer(1));
    // Column 1 is RefA; moving to column 2 leaves it, which makes the grid look up what was typed.
    grid.setSelectedIndex(1);
    items.FieldByName(QStringLiteral("RefA"))->setAsString(QStringLiteral("A100"));
    grid.setSelectedIndex(2);
    // A100 is known, so it stays, the handler runs once and no search window opens.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(items.FieldByName(QStringLiteral("RefA"))->AsString(), QStringLiteral("A100"));
    EXPECT_EQ(Window::Current(), nullptr);

    // Another column left while editing looks nothing up.
    grid.setSelectedIndex(0);
    EXPECT_EQ(found, 1);

    grid.setSelectedIndex(1);
    items.FieldByName(QStringLiteral("RefA"))->setAsString(QStringLiteral("polo"));
    // An unknown text aborts the move with EAbort, keeps the grid on the reference column and
    // opens the search window.
    EXPECT_THROW(grid.setSelectedIndex(2), EAbort);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    EXPECT_EQ(found, 1);
    Window *w = Window::Current();
    ASSERT_NE(w, nullptr);

    // The search brings the chosen merchandise back into the row.
    w->Edit1->setText(QStringLiteral("polo"));
    ASSERT_EQ(listed(w), QStringList{QStringLiteral("A100")});
    w->Choose();
    EXPECT_EQ(items.FieldByName(QStringLiteral("RefA"))->AsString(), QStringLiteral("A100"));
    EXPECT_EQ(found, 2);
    // Posting stores the chosen reference with the new item.
    items.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select Item, RefA from Itens")), QStringList{QStringLiteral("1|A100")});
}

TEST_P(KvGridProcMercTest, SettingsFilesFollowThePathManager)
{
    ASSERT_NE(routines.GlobalConf(), nullptr);
    EXPECT_EQ(routines.GlobalConf()->fileName(), paths.ConfDir() + QStringLiteral("/GlobalConf.Inf"));
    EXPECT_EQ(routines.LocalConf()->fileName(), paths.LocalDir() + QStringLiteral("/LocalConf.Inf"));

    // A path manager that has run no chain knows no folder to open the files in.
    TKvPathManager nowhere;
    // Cleared so the last message can only come from setPathManager below.
    sink->messages.clear();
    TTovoRotinas lost;
    EXPECT_THROW(lost.setPathManager(&nowhere), EAbort);
    ASSERT_FALSE(sink->messages.isEmpty());
    EXPECT_EQ(sink->messages.last().text.trimmed(), QStringLiteral("Não ha configuração do caminho do arquivo globalConf.Inf"));
}

// Instantiates the fixture's TEST_P cases; without it none of them would run.
KV_ON_EVERY_ENGINE(KvGridProcMercTest);
