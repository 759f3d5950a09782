/*
 * Tests a data-aware grid that is bound to a live query through a data source on a named form.
 * Clicking a title rewrites the query's order by clause and draws an arrow. Keys and clicks edit
 * check, pick-list and float cells. Taking focus with unsaved changes asks for confirmation, and
 * an ini file shapes the columns. SetUp builds a four-row table for each engine, then wires
 * connection, hub, query, source and grid in that order, and each test calls open() to set the
 * statement and open the query before it touches the grid. Rendering checks read pixels from a
 * grab of the grid's viewport.
 */
#include "data/KvDbGrid.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "support/RecordingSink.h"
#include "support/ScopedFormatSettings.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A merchandise table, a hub, a live TKvQuery on it, and a grid on form "FrmMerc".
class KvDbGridTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Stops when the base fixture skipped this engine or already failed, so no table is
        // created against a missing database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The rows are chosen so each ordering is distinct: two "Bermuda" rows differ only in
        // price (45 and 12), ativo alternates true and false, promo holds one -1, and tipo stays
        // within A to C for the pick-list test.
        db.exec(
            QStringLiteral("create table merc (codigo integer primary key, nome varchar(20), preco float, "
                           "ativo boolean, promo smallint, tipo varchar(5))"));
        const QString insert = QStringLiteral("insert into merc values (?, ?, ?, ?, ?, ?)");
        db.exec(insert, {1, "Camisa", 30.5, true, 0, "A"});
        db.exec(insert, {2, "Bermuda", 45.0, false, -1, "B"});
        db.exec(insert, {3, "Agasalho", 120.0, true, 0, "C"});
        db.exec(insert, {4, "Bermuda", 12.0, false, 0, "A"});
        // The connection is configured and handed to the hub before any component is created, and
        // the hub's protocol follows the engine: PostgreSQL when the database is one, InterBase
        // otherwise.
        db.configure(connection);
        hub.setConnection(&connection);
        hub.setDataBaseProtocol(db.postgres() ? TKvDataCenter::DbpPostGreSql : TKvDataCenter::DbpInterBase);
        // The form name "FrmMerc" and the grid name "Grade1" together form the ini section
        // "FrmMerc_Grade1" that the column test writes.
        form.setObjectName(QStringLiteral("FrmMerc"));
        form.resize(700, 300);
        // Each component is created by the form under a name, and the chain query to hub, source
        // to query, grid to source is the path along which the grid reads its rows.
        query = form.create<TKvQuery>(QStringLiteral("QMerc"));
        query->setKvDataCenter(&hub);
        source = form.create<TDataSource>(QStringLiteral("DsMerc"));
        source->setDataSet(query);
        grid = form.create<TKvDBGrid>(QStringLiteral("Grade1"));
        grid->setGeometry(0, 0, 680, 280);
        grid->setDataSource(source);
    }

    // The default statement already orders by codigo, so rows start as 1 to 4, and the ordering
    // tests can check that a title click replaces this clause rather than adding a second one.
    void open(const QString &sql =
                  QStringLiteral("select codigo, nome, preco, ativo, promo, tipo from merc order by codigo"))
    {
        query->setSQLText(sql);
        query->Open();
    }

    // The focused grid on a shown form.
    void focus()
    {
        // The form is shown and activated, the grid is focused, and events are processed, so that
        // key presses reach the grid and any focus handling has finished before the test
        // continues.
        form.show();
        QApplication::setActiveWindow(&form);
        grid->setFocus();
        QApplication::processEvents();
    }

    QStringList column(const char *field)
    {
        QStringList values;
        // Walks the query from First to Eof and then returns to First, so each call leaves the
        // first record current; tests that check RecNo read it without calling this in between.
        for (query->First(); !query->Eof(); query->Next())
            values.append(query->FieldByName(QLatin1String(field))->AsString());
        query->First();
        return values;
    }

    int columnOf(const char *field) const
    {
        // Compares field names without regard to case and returns -1 when no column has the field,
        // which would make centre() aim at an invalid cell.
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // Row 0 is the title row, so the first record is row 1, and a click on centre(col, 2) makes
    // record 2 current.
    QPoint centre(int col, int row) const { return grid->CellRect(col, row).center(); }

    void clickTitle(const char *field, Qt::KeyboardModifiers modifiers = {})
    {
        // Passing ShiftModifier lets several title clicks collect into one multi-column order.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, centre(columnOf(field), 0));
    }

    QString writeIni(const QString &text)
    {
        // Every call writes the same path in the engine's database folder, truncating the file, so
        // each call replaces what the previous one wrote. EXPECT rather than ASSERT lets the name
        // still be returned when the open fails.
        const QString name = db.folder() + QStringLiteral("/grade.ini");
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return name;
    }

    // Records the messages the code shows and supplies the queued answers (sink->answers) to its
    // confirmation questions.
    ScopedRecordingSink sink;
    TKvConnection connection;
    TKvDataCenter hub;
    TForm form;
    // All three are created and owned by the form in SetUp; the pointers stay null for a skipped
    // engine.
    TKvQuery *query = nullptr;
    TDataSource *source = nullptr;
    TKvDBGrid *grid = nullptr;
};

} // namespace

TEST(KvDbGrid, StartsWithItsPublishedValuesAndIsRegistered)
{
    // Creating the grid by name through the class registry also proves that the registration
    // worked; the lower-case name "tkvdbgrid" still yields a TKvDBGrid.
    RegisterKvDbGrid();
    TForm form;
    std::unique_ptr<QObject> made(CreateComponent(QStringLiteral("tkvdbgrid"), &form, nullptr));
    auto *grid = qobject_cast<TKvDBGrid *>(made.get());
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(IsClassRegistered(QStringLiteral("TDBGrid")));
    EXPECT_TRUE(grid->SmallIntBool());
    EXPECT_TRUE(grid->IniFile().isEmpty());
    EXPECT_EQ(grid->SelectedColor1(), QColor(Qt::yellow));
    EXPECT_EQ(grid->SelectedColor2(), QColor(Qt::blue));
    EXPECT_TRUE(grid->ClickOrder());
    EXPECT_TRUE(grid->MultiColor());
    EXPECT_EQ(grid->MultiColor1(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(grid->MultiColorFont().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(grid->MultiColorFontColor(), QColor(Qt::white));
    EXPECT_FALSE(grid->AutoOpenDataset());
    EXPECT_EQ(grid->TypeCheck(), TKvDBGrid::KvExtraCheck);
    EXPECT_EQ(grid->MoveMode(), TKvDBGrid::TMoNormal);
    EXPECT_TRUE(grid->OrderTitleClick());
    EXPECT_TRUE(grid->TitleFont().bold());
    // Before any order is applied the direction is 2, distinct from 0 (ascending) and 1
    // (descending) that title clicks set.
    EXPECT_EQ(grid->OrderDirection(), 2);
}

TEST_P(KvDbGridTest, TitleClicksOrderAscendingThenDescendingAndAnotherTitleAscending)
{
    open();
    // First click on nome: ascending, so Agasalho, Bermuda, Bermuda, Camisa. The ordered column is
    // reported as the Columns() index plus one.
    clickTitle("nome");
    EXPECT_EQ(column("nome"), (QStringList{"Agasalho", "Bermuda", "Bermuda", "Camisa"}));
    EXPECT_TRUE(query->SQLText().endsWith(QLatin1String("order by nome asc")))
        << query->SQLText().toStdString();
    EXPECT_EQ(grid->OrderedColumns(), QList<int>{columnOf("nome") + 1});
    EXPECT_EQ(grid->OrderDirection(), 0);
    // The ordered title shows the up arrow 12 pixels before its right edge, 2 below the top.
    auto arrowPixel = [&](int y) {
        const QRect title = grid->CellRect(columnOf("nome"), 0);
        // The x coordinate is one past the title's right edge, minus 12, plus 1. The ascending
        // arrow is black 4 pixels below y = 2 but not 1 below, and the descending arrow the
        // reverse, so these two samples tell the arrows apart.
        return grid->viewport()->grab().toImage().pixelColor(title.right() + 1 - 12 + 1, 2 + y);
    };
    EXPECT_EQ(arrowPixel(4), QColor(Qt::black));
    EXPECT_NE(arrowPixel(1), QColor(Qt::black));
    // A second click on the same title turns the order to descending.
    clickTitle("nome");
    EXPECT_EQ(arrowPixel(1), QColor(Qt::black));
    EXPECT_NE(arrowPixel(4), QColor(Qt::black));
    EXPECT_EQ(column("nome"), (QStringList{"Camisa", "Bermuda", "Bermuda", "Agasalho"}));
    EXPECT_EQ(grid->OrderDirection(), 1);
    // A click on another title restarts at ascending: prices 12, 30.5, 45 and 120 give codes 4, 1,
    // 2, 3.
    clickTitle("preco");
    EXPECT_EQ(column("codigo"), (QStringList{"4", "1", "2", "3"}));
    EXPECT_EQ(grid->OrderedColumns(), QList<int>{columnOf("preco") + 1});
    EXPECT_EQ(grid->OrderDirection(), 0);
    // Only one "order by" in the statement, however often it is re-ordered.
    EXPECT_EQ(query->SQLText().count(QLatin1String("order")), 1);
}

// Names that contain each other ("grupo" in "codgrupo" and "subgrupo"): a title orders by its
// own column, found by the whole entry, its alias or its last dotted name.
TEST_P(KvDbGridTest, ATitleOrdersByItsOwnColumnWhenNamesContainEachOther)
{
    db.exec(QStringLiteral("create table grp (codgrupo integer, grupo varchar(20), subgrupo varchar(20))"));
    const QString insert = QStringLiteral("insert into grp values (?, ?, ?)");
    db.exec(insert, {1, "C", "a"});
    db.exec(insert, {2, "A", "c"});
    db.exec(insert, {3, "B", "b"});
    struct Case {
        const char *sql;
        const char *clicked;
        QStringList codes;
    };
    // Each statement puts one name inside another. Worked case: ordering by grupo (1 C, 2 A, 3 B)
    // gives 2, 3, 1. Where subgrupo is aliased as grupo, with or without "as", the values a, c, b
    // give 1, 3, 2. The dotted "g.grupo" and "distinct" cases still order by grupo.
    const Case cases[] = {
        {"select codgrupo, subgrupo, grupo from grp", "grupo", {"2", "3", "1"}},
        {"select subgrupo, codgrupo, grupo from grp", "subgrupo", {"1", "3", "2"}},
        {"select g.subgrupo, g.codgrupo, g.grupo from grp g", "grupo", {"2", "3", "1"}},
        {"select codgrupo, subgrupo as grupo, grupo as nome from grp", "grupo", {"1", "3", "2"}},
        {"select distinct codgrupo, grupo from grp", "grupo", {"2", "3", "1"}},
        {"select codgrupo, upper(subgrupo) grupo from grp", "grupo", {"1", "3", "2"}},
    };
    // The same grid and query are reused for each case, so every case also checks that the
    // previous statement's order does not leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        open(QLatin1String(c.sql));
        clickTitle(c.clicked);
        EXPECT_EQ(column("codgrupo"), c.codes) << query->SQLText().toStdString();
        // Exactly one column is reported as ordered, and it is the clicked one, even when another
        // column's name contains it.
        EXPECT_EQ(grid->OrderedColumns(), QList<int>{columnOf(c.clicked) + 1});
        EXPECT_EQ(grid->OrderDirection(), 0);
    }
    // Another title after "grupo" is another order: ascending, with its own arrow.
    open(QStringLiteral("select codgrupo, grupo from grp"));
    clickTitle("grupo");
    clickTitle("codgrupo");
    // If the earlier order by grupo had been kept alongside the new one, codes would not come back
    // as 1, 2, 3, so this also checks that the old order was replaced.
    EXPECT_EQ(column("codgrupo"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(grid->OrderedColumns(), QList<int>{columnOf("codgrupo") + 1});
    EXPECT_EQ(grid->OrderDirection(), 0);
}

TEST_P(KvDbGridTest, ShiftClickedTitlesOrderByBothWhenShiftIsReleased)
{
    // "select *" has no order clause, so any "order" in the text can only come from the grid.
    open(QStringLiteral("select * from merc"));
    focus();
    // The grid must hold focus (hence focus()) for the Shift press to reach it. While Shift is
    // held, clicks only collect titles and the statement stays unchanged.
    QTest::keyPress(grid, Qt::Key_Shift, Qt::ShiftModifier);
    clickTitle("nome", Qt::ShiftModifier);
    clickTitle("preco", Qt::ShiftModifier);
    EXPECT_FALSE(query->SQLText().contains(QLatin1String("order")));
    // Releasing Shift applies the collected titles in click order, with one direction at the end.
    QTest::keyRelease(grid, Qt::Key_Shift);
    EXPECT_TRUE(query->SQLText().endsWith(QLatin1String("order by nome,preco asc")))
        << query->SQLText().toStdString();
    // By name and then by price: Agasalho (3), Bermuda at 12 (4), Bermuda at 45 (2), Camisa (1).
    EXPECT_EQ(column("codigo"), (QStringList{"3", "4", "2", "1"}));
    EXPECT_EQ(grid->OrderedColumns(), (QList<int>{columnOf("nome") + 1, columnOf("preco") + 1}));
}

TEST_P(KvDbGridTest, AnAliasedExpressionOrdersByItselfAndParametersKeepTheirValues)
{
    // The parameter :minimo keeps rows with a price of at least 30, so record 4 at 12 drops out.
    open(QStringLiteral("select preco * -1 as inverso, nome, codigo from merc where preco >= :minimo"));
    // The parameter is set while the query is closed and takes effect when the query is opened
    // again.
    query->Close();
    query->setParamValue(0, Variant::real(30));
    query->Open();
    clickTitle("inverso");
    // The clause uses the expression, not its alias "inverso". Negated prices -120, -45 and -30.5
    // ascending give codes 3, 2, 1.
    EXPECT_TRUE(query->SQLText().contains(QLatin1String("order by preco * -1 asc")))
        << query->SQLText().toStdString();
    EXPECT_EQ(column("codigo"), (QStringList{"3", "2", "1"}));
    // Re-ordering reopens the query without losing the parameter value 30.
    EXPECT_EQ(query->Params()[0].AsFloat(), 30.0);
}

TEST_P(KvDbGridTest, AFailingOrderIsReportedAndTheQueryKeepsItsStatement)
{
    open();
    clickTitle("nome");
    const QString before = query->SQLText();
    // The field does not exist, so the reorder fails. The error message names it in upper case,
    // and the statement that ordered by nome is restored with the query still open.
    grid->ApplyOrder({QStringLiteral("naoexiste")});
    ASSERT_FALSE(sink->messages.isEmpty());
    EXPECT_EQ(sink->messages.last().kind, MessageKind::Error);
    EXPECT_TRUE(sink->messages.last().text.contains(
        QStringLiteral("Erro executando ordenacao não é possível ordenar pelos campos")));
    EXPECT_TRUE(sink->messages.last().text.contains(QStringLiteral("NAOEXISTE")));
    EXPECT_EQ(query->SQLText(), before);
    EXPECT_TRUE(query->Active());
    // The arrow stays on the order the statement kept, and the next click there turns it round.
    EXPECT_EQ(grid->OrderedColumns(), QList<int>{columnOf("nome") + 1});
    EXPECT_EQ(grid->OrderDirection(), 0);
    // The grid still treats nome as ordered ascending, so this click turns it descending rather
    // than starting over.
    clickTitle("nome");
    EXPECT_EQ(grid->OrderDirection(), 1);
    EXPECT_EQ(column("nome"), (QStringList{"Camisa", "Bermuda", "Bermuda", "Agasalho"}));
    const QString descending = query->SQLText();
    // A name that is no plain identifier never reaches the statement.
    sink->messages.clear();
    // This name is rejected before any statement runs: exactly one message, the descending
    // statement unchanged, and the table still holds four rows.
    grid->ApplyOrder({QStringLiteral("nome; drop table merc")});
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(query->SQLText(), descending);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from merc")), QStringList{QStringLiteral("4")});
}

TEST_P(KvDbGridTest, APointTypedInAFloatColumnEntersAComma)
{
    // Installs default format settings for the scope of this test; under them the editor shows the
    // typed point as a comma and the value still posts as 3.5.
    ScopedFormatSettings brazil{FormatSettings{}};
    open();
    focus();
    grid->setSelectedIndex(columnOf("preco"));
    // Typing on the selected preco cell of record 1 opens the in-place editor with the typed text.
    QTest::keyClicks(grid, QStringLiteral("3.5"));
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("3,5"));
    // Return finishes the edit and moves one column right, as a Tab would.
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    // Enter is followed by a Tab.
    EXPECT_EQ(grid->SelectedIndex(), columnOf("preco") + 1);
    query->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select preco from merc where codigo = 1")),
              QStringList{QStringLiteral("3.5")});
}

TEST_P(KvDbGridTest, SpaceTogglesACheckColumnAndMovesOnButNotOnAReadOnlyColumn)
{
    open();
    focus();
    // Columns follow the select list (codigo, nome, preco, ativo, promo, tipo), so ativo + 1 is
    // promo.
    const int ativo = columnOf("ativo");
    grid->setSelectedIndex(ativo);
    // Record 1's ativo is true. Space flips it to false, puts the query in edit state and moves to
    // promo without opening an editor.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(query->State(), TDataSet::dsEdit);
    EXPECT_FALSE(query->FieldByName(QStringLiteral("ativo"))->AsBoolean());
    EXPECT_EQ(grid->SelectedIndex(), ativo + 1);
    EXPECT_FALSE(grid->EditorMode());
    // A small integer is a check box too, and takes -1 for checked.
    QTest::keyClick(grid, Qt::Key_Space);
    // promo was 0; with SmallIntBool on, checking stores -1.
    EXPECT_EQ(query->FieldByName(QStringLiteral("promo"))->AsInteger(), -1);
    query->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select promo from merc where codigo = 1")),
              QStringList{QStringLiteral("-1")});

    // On a read-only check column, Space neither edits the record nor moves the selection.
    grid->Columns()[ativo]->setReadOnly(true);
    grid->setSelectedIndex(ativo);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(query->State(), TDataSet::dsBrowse);
    EXPECT_FALSE(query->FieldByName(QStringLiteral("ativo"))->AsBoolean());
    EXPECT_EQ(grid->SelectedIndex(), ativo);

    // Without SmallIntBool the small integer is a number column again.
    grid->setSmallIntBool(false);
    EXPECT_FALSE(grid->IsCheckColumn(grid->Columns()[columnOf("promo")]));
    EXPECT_TRUE(grid->IsCheckColumn(grid->Columns()[ativo]));
}

TEST_P(KvDbGridTest, AClickOnTheCurrentCheckCellTogglesIt)
{
    open();
    focus();
    const int ativo = columnOf("ativo");
    // The first click makes the cell current, the second toggles it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(ativo, 2));
    // Row 2 is record 2 (Bermuda, ativo false). The first click only selects it, leaving the query
    // in browse state.
    EXPECT_EQ(query->RecNo(), 2);
    EXPECT_EQ(query->State(), TDataSet::dsBrowse);
    // A click on the already-current check cell flips false to true and enters edit state.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(ativo, 2));
    EXPECT_EQ(query->State(), TDataSet::dsEdit);
    EXPECT_TRUE(query->FieldByName(QStringLiteral("ativo"))->AsBoolean());
}

TEST_P(KvDbGridTest, PickListsCycleByDoubleClickAndSpace)
{
    open();
    focus();
    const int tipo = columnOf("tipo");
    grid->Columns()[tipo]->setPickList({"A", "B", "C"});
    // The click makes record 1's tipo cell (value "A") current. The double-click then moves it to
    // the next item, "B".
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(tipo, 1));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre(tipo, 1));
    EXPECT_EQ(query->FieldByName(QStringLiteral("tipo"))->AsString(), QStringLiteral("B"));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(query->FieldByName(QStringLiteral("tipo"))->AsString(), QStringLiteral("C"));
    // From "C", the last item, Space wraps around to "A".
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(query->FieldByName(QStringLiteral("tipo"))->AsString(), QStringLiteral("A"));
    // A text outside the list counts as the first item.
    query->FieldByName(QStringLiteral("tipo"))->setAsString(QStringLiteral("Z"));
    // "Z" is not in the list, so it counts as "A" and Space gives the item after it, "B".
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(query->FieldByName(QStringLiteral("tipo"))->AsString(), QStringLiteral("B"));
}

TEST_P(KvDbGridTest, F3OnAnEllipsisColumnRunsTheEditButtonActionInEditState)
{
    open();
    focus();
    int clicks = 0;
    grid->OnEditButtonClick = [&](QObject *) { ++clicks; };
    grid->setSelectedIndex(columnOf("nome"));
    // nome has no ellipsis button yet, so F3 does not call the handler.
    QTest::keyClick(grid, Qt::Key_F3);
    EXPECT_EQ(clicks, 0);
    grid->Columns()[columnOf("nome")]->setButtonStyle(TColumn::cbsEllipsis);
    // Once the column has the ellipsis style, F3 calls OnEditButtonClick exactly once and leaves
    // the query in edit state.
    QTest::keyClick(grid, Qt::Key_F3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(query->State(), TDataSet::dsEdit);
}

TEST_P(KvDbGridTest, EnteringWithPendingChangesAsksToConfirmThem)
{
    open();
    QLineEdit outside(&form);
    focus();
    outside.setFocus();
    // The row is appended while the line edit holds focus, so the grid's focus-in finds an
    // unposted insert.
    query->Append();
    query->FieldByName(QStringLiteral("codigo"))->setAsInteger(9);
    // The queued answer replies "no" to the single question the focus-in asks.
    sink->answers = {false};
    grid->setFocus();
    QApplication::processEvents();
    // Two messages: the insert question, then the notice that changes were cancelled. The appended
    // row with code 9 is discarded, so the count stays at 4.
    ASSERT_EQ(sink->messages.size(), 2);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral("Deseja confirmar a inserção do novo dado ???"));
    EXPECT_EQ(sink->messages[1].text, QStringLiteral("Alterações Canceladas "));
    EXPECT_EQ(query->State(), TDataSet::dsBrowse);
    EXPECT_EQ(query->RecordCount(), 4);

    // Yes posts and selects the first column that is not read-only.
    sink->messages.clear();
    outside.setFocus();
    // Column 0 (codigo) is made read-only so that "first editable column" lands on index 1.
    grid->Columns()[0]->setReadOnly(true);
    grid->setSelectedIndex(3);
    query->Edit();
    query->FieldByName(QStringLiteral("nome"))->setAsString(QStringLiteral("Camiseta"));
    sink->answers = {true};
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral("Deseja confirmar as alterações nos dados atuais ???"));
    // After a "yes" the edit is posted and the selection jumps from 3 to 1, the first column that
    // is not read-only.
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(db.rows(QStringLiteral("select nome from merc where codigo = 1")),
              QStringList{QStringLiteral("Camiseta")});
}

TEST_P(KvDbGridTest, ColumnsComeFromTheFormsSectionOfTheIniFile)
{
    open();
    // Only the section named "form_grid" counts. Its keys are field names and its values are
    // captions, in column order (nome, preco, codigo). The "_ReadOnly" section marks codigo, and
    // "Outra_Grade1" is ignored.
    const QString file =
        writeIni(QStringLiteral("[FrmMerc_Grade1]\nnome=Descrição\npreco=Juros/Desc\ncodigo=Código\n"
                                "[FrmMerc_Grade1_ReadOnly]\ncodigo=1\n[Outra_Grade1]\ntipo=Tipo\n"));
    grid->setIniFile(file);
    EXPECT_EQ(grid->IniFile(), file);
    ASSERT_EQ(grid->Columns().Count(), 3);
    EXPECT_EQ(grid->Columns()[0]->FieldName(), QStringLiteral("nome"));
    EXPECT_EQ(grid->Columns()[0]->Title()->Caption(), QStringLiteral("Descrição"));
    // preco, captioned "Juros/Desc", gets the ellipsis button, while nome keeps cbsAuto.
    EXPECT_EQ(grid->Columns()[1]->ButtonStyle(), TColumn::cbsEllipsis);
    EXPECT_EQ(grid->Columns()[0]->ButtonStyle(), TColumn::cbsAuto);
    EXPECT_TRUE(grid->Columns()[2]->ReadOnly());
    EXPECT_FALSE(grid->Columns()[0]->ReadOnly());

    // A file without the section leaves the columns; an empty section leaves none.
    grid->setIniFile(writeIni(QStringLiteral("[Outra_Grade1]\ntipo=Tipo\n")));
    // A file lacking the form's section leaves the three columns as they were; an empty section
    // leaves no columns at all.
    EXPECT_EQ(grid->Columns().Count(), 3);
    grid->setIniFile(writeIni(QStringLiteral("[FrmMerc_Grade1]\n")));
    EXPECT_EQ(grid->Columns().Count(), 0);
}

TEST_P(KvDbGridTest, ReFormatGridCaptionsOrRemovesTheSizeColumns)
{
    open(QStringLiteral("select codigo as t1, codigo as t2, codigo as t3, codigo as sumt3, codigo as e30, "
                        "nome from merc"));
    // T1 and T2 get captions. T3 is set to NULL and is removed, and so is its SUMT3 column. E30 is
    // not named in the file, and nome is no size column.
    const QString file = writeIni(QStringLiteral("[Grade]\nT1=P\nT2=M\nT3=NULL\n"));
    QStringList values;
    grid->ReFormatGrid(file, QStringLiteral("Grade"), false, values);
    // The out list receives the captions the file gives, in order, leaving out the NULL entry.
    EXPECT_EQ(values, (QStringList{"P", "M"}));
    QStringList names;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        names.append(grid->Columns()[i]->FieldName().toUpper());
    EXPECT_EQ(names, (QStringList{"T1", "T2", "E30", "NOME"}));
    EXPECT_EQ(grid->Columns()[0]->Title()->Caption(), QStringLiteral("P"));
    // T2, named in the file, carries the section name in upper case; E30, absent from it, has
    // none.
    EXPECT_EQ(grid->Columns()[1]->ImeName(), QStringLiteral("GRADE"));
    EXPECT_TRUE(grid->Columns()[2]->ImeName().isEmpty());

    // Repeating the call after the columns came back from the file shapes them again.
    grid->Columns().Insert(2)->setFieldName(QStringLiteral("SUMT3"));
    // Called without arguments, it reuses the last file and section: the inserted SUMT3 is removed
    // again, four columns remain and no message is shown.
    grid->ReFormatGrid();
    EXPECT_EQ(grid->Columns().Count(), 4);
    EXPECT_TRUE(sink->messages.isEmpty());

    // Without a file every T/E size column goes.
    QStringList none;
    // Without a file, every column taken as a T or E size column is removed, leaving nome alone.
    grid->ReFormatGrid(QString(), QString(), false, none);
    ASSERT_EQ(grid->Columns().Count(), 1);
    EXPECT_EQ(grid->Columns()[0]->FieldName().toUpper(), QStringLiteral("NOME"));

    // A section that is not in the file produces one message naming both the section and the file.
    grid->ReFormatGrid(file, QStringLiteral("Falta"), false, none);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Não foi encontrada a seção Falta no arquivo ") + file +
                                          QStringLiteral("\nNão sera possível a formatação do GRID"));
    TKvDBGrid fresh;
    // A grid that never had a file or section given produces its own message when called without
    // arguments.
    fresh.ReFormatGrid();
    EXPECT_EQ(sink->messages.last().text,
              QStringLiteral(" Não é possivel executar a funçao ReFormatGrid Corretamente"));
}

TEST_P(KvDbGridTest, RendersAlternateRowsCheckBoxesAndTheCurrentCellsOutline)
{
    open();
    focus();
    const int ativo = columnOf("ativo");
    grid->setSelectedIndex(columnOf("nome"));
    // Record 2, an even row, becomes current with nome selected, so the outline check below uses
    // the even-row colour.
    query->setRecNo(2);
    QApplication::processEvents();
    const QImage shot = grid->viewport()->grab().toImage();
    // The grab is in device pixels, so logical points are scaled by the image's device pixel
    // ratio.
    auto at = [&](const QPoint &p) { return shot.pixelColor(p * shot.devicePixelRatio()); };
    // Odd rows (the first, third ...) in MultiColor1, others in the grid's colour.
    const QRect first = grid->CellRect(ativo, 1);
    const QRect second = grid->CellRect(ativo, 2);
    EXPECT_EQ(at(first.topLeft() + QPoint(3, 3)), grid->MultiColor1());
    EXPECT_EQ(at(second.topLeft() + QPoint(3, 3)), grid->Color());
    // The check boxes: checked on the first row, unchecked on the second, centred.
    auto boxIn = [&](int col, int row) {
        const QRect r = grid->CellRect(col, row);
        // The 14x12 check image is centred in the cell; the 10x10 area at offset (2, 1) inside it
        // is compared with the same area of CheckImage.
        const QPoint origin(r.left() + (r.width() - 14) / 2 + 2, r.top() + (r.height() - 12) / 2 + 1);
        return shot.copy(QRect(origin, QSize(10, 10))).convertToFormat(QImage::Format_RGB32);
    };
    auto boxOf = [](bool checked) {
        return TKvDBGrid::CheckImage(TKvDBGrid::KvExtraCheck, checked)
            .copy(2, 1, 10, 10)
            .convertToFormat(QImage::Format_RGB32);
    };
    // This guards the comparisons below: if the two images were equal, matching either would prove
    // nothing.
    EXPECT_NE(boxOf(true), boxOf(false));
    EXPECT_EQ(boxIn(ativo, 1), boxOf(true));
    EXPECT_EQ(boxIn(ativo, 2), boxOf(false));
    // The current cell (second row, even) is outlined in SelectedColor2.
    const QRect current = grid->CellRect(columnOf("nome"), 2);
    // Top middle and left middle of the current cell lie on its outline. Even rows use
    // SelectedColor2.
    EXPECT_EQ(at(current.topLeft() + QPoint(current.width() / 2, 0)), grid->SelectedColor2());
    EXPECT_EQ(at(QPoint(current.left(), current.center().y())), grid->SelectedColor2());
    query->setRecNo(3);
    QApplication::processEvents();
    const QImage again = grid->viewport()->grab().toImage();
    const QRect third = grid->CellRect(columnOf("nome"), 3);
    // Moving to record 3, an odd row, switches the outline to SelectedColor1.
    EXPECT_EQ(again.pixelColor(QPoint(third.left(), third.center().y()) * again.devicePixelRatio()),
              grid->SelectedColor1());
}

KV_ON_EVERY_ENGINE(KvDbGridTest);
