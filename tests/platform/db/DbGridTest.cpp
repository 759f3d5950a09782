/*
 * Drives a TDBGrid bound through a TDataSource to an in-memory TDataSet and to live SQL queries.
 * The tests check that the grid builds default columns from the visible fields, moves and follows
 * the current record, and edits cells through their fields. They also check that it paints and
 * reads only the rows in view, sizes columns from their parts, and grows its scroll bar with the
 * rows read. In the fixture, fill must run before focus or any other grid call: it defines fields,
 * opens and fills the dataset, and only then wires source and grid. Input goes through QTest, so
 * the grid is shown and focused first.
 */
#include "platform/db/DbGrid.h"

#include "platform/db/SqlDataSet.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// An in-memory dataset of `rows` records (Code, Name, Hidden) with a calculated field that
// counts how often a row is calculated, and a grid on it.
class DbGridTest : public ::testing::Test {
protected:
    // Fields are defined and created before Open, and the calculated field is attached before Open
    // so that OnCalcFields has a field to write; the source is wired only after the rows are
    // appended.
    void fill(int rows)
    {
        ds.AddFieldDef({QStringLiteral("Code"), TField::ftInteger});
        ds.AddFieldDef({QStringLiteral("Name"), TField::ftString, 20});
        ds.AddFieldDef({QStringLiteral("Hidden"), TField::ftString, 5});
        ds.CreateDefaultFields();
        // Hidden is made invisible so the default columns leave it out: the first test expects
        // exactly Code, Name and Twice.
        ds.FieldByName(QStringLiteral("Hidden"))->setVisible(false);
        // Owned by the dataset and marked fkCalculated, so its value comes only from OnCalcFields.
        auto *calc = new TStringField(&ds);
        calc->setFieldName(QStringLiteral("Twice"));
        calc->setFieldKind(TField::fkCalculated);
        calc->setDataSet(&ds);
        // Every calculation bumps `calculated`, which the paint test uses to prove that only rows
        // in view are read; Twice holds Code times two, for example 6 for the record with Code 3.
        ds.OnCalcFields = [this](TDataSet *d) {
            ++calculated;
            d->FieldByName(QStringLiteral("Twice"))
                ->setAsInteger(d->FieldByName(QStringLiteral("Code"))->AsInteger() * 2);
        };
        ds.Open();
        for (int i = 1; i <= rows; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("Code"))->setAsInteger(i);
            ds.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("N%1").arg(i));
            ds.Post();
        }
        // Back to record 1 after appending, so each test starts on the first record.
        ds.First();
        source.setDataSet(&ds);
        grid.setDataSource(&source);
        // A fixed size fixes how many rows are in view, which the paint and scroll checks rely on.
        grid.resize(400, 200);
    }

    // Key clicks reach the grid only once it is shown, active and focused; processEvents lets the
    // show and activation take effect before any input.
    void focus()
    {
        grid.show();
        QApplication::setActiveWindow(&grid);
        grid.setFocus();
        QApplication::processEvents();
    }

    // Cell row 0 is the title row, so while the top row is 0, cell row n is record n.
    QPoint centre(int col, int row) const { return grid.CellRect(col, row).center(); }

    TDataSet ds;
    TDataSource source;
    TDBGrid grid;
    int calculated = 0;
};

} // namespace

TEST_F(DbGridTest, ShowsTheVisibleFieldsAndFollowsAndMovesTheCurrentRecord)
{
    fill(6);
    // Three columns: Hidden is skipped and the calculated Twice comes after the data fields.
    ASSERT_EQ(grid.Columns().Count(), 3);
    EXPECT_EQ(grid.Columns()[1]->FieldName(), QStringLiteral("Name"));
    EXPECT_EQ(grid.Columns()[2]->FieldName(), QStringLiteral("Twice"));
    // Columns made from the fields count as defaults, which columns added by code replace (checked
    // at the end).
    EXPECT_TRUE(grid.Columns()[0]->IsDefault());
    EXPECT_EQ(grid.Columns()[1]->Title()->Caption(), QStringLiteral("Name"));
    // RowCount counts records only, not the title row.
    EXPECT_EQ(grid.RowCount(), 6);
    focus();
    QStringList events;
    // Each handler logs SelectedIndex when it runs: on exit it still reads the old column 0, on
    // enter the new column 1.
    grid.OnColExit = [&](QObject *) { events.append(QStringLiteral("exit %1").arg(grid.SelectedIndex())); };
    grid.OnColEnter = [&](QObject *) { events.append(QStringLiteral("enter %1").arg(grid.SelectedIndex())); };
    // Cell row 3 is record 3 here because the top row is 0 and row 0 is the title.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(1, 3));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    EXPECT_EQ(events, (QStringList{"exit 0", "enter 1"}));
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds.RecNo(), 4);
    // CurrentRow counts from zero, so record 4 is row 3.
    EXPECT_EQ(grid.CurrentRow(), 3);
    // Tab past the last column goes on to the first column of the next record.
    QTest::keyClick(&grid, Qt::Key_Tab);
    // From column 1 of 3, the first Tab reaches column 2 and the second wraps to column 0 of
    // record 5.
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    // The grid follows the dataset.
    ds.Last();
    // The dataset was moved directly, not through the grid, yet the grid's current row follows it
    // to row 5 of 0 to 5.
    EXPECT_EQ(grid.CurrentRow(), 5);
    // Code that sets up columns replaces the defaults; a title keeps its own caption.
    TColumn *only = grid.Columns().Add();
    only->setFieldName(QStringLiteral("Name"));
    only->Title()->setCaption(QStringLiteral("Nome"));
    // Adding the first column by code drops all three defaults.
    ASSERT_EQ(grid.Columns().Count(), 1);
    // Insert(0) puts a new column in front, which shifts the added one to index 1.
    EXPECT_EQ(grid.Columns().Insert(0)->Index(), 0);
    EXPECT_EQ(only->Index(), 1);
    // The column finds its field in the dataset by name.
    EXPECT_EQ(only->Field(), ds.FieldByName(QStringLiteral("Name")));
}

TEST_F(DbGridTest, TypingEditsTheCellThroughItsFieldUnlessTheColumnIsReadOnly)
{
    fill(6);
    focus();
    // Column 1 is Name, a string field, so letters are accepted.
    grid.setSelectedIndex(1);
    // A printable key on a selected cell opens the in-place editor with that key as its text and
    // puts the dataset into edit.
    QTest::keyClicks(&grid, QStringLiteral("Zz"));
    ASSERT_TRUE(grid.EditorMode());
    EXPECT_EQ(ds.State(), TDataSet::dsEdit);
    EXPECT_EQ(grid.InplaceEditor()->text(), QStringLiteral("Zz"));
    // Return closes the editor and writes its text to the field; the record itself is posted only
    // when the current record changes.
    QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Zz"));
    // Moving on posts.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds.State(), TDataSet::dsBrowse);
    // Back on record 1, the posted value is read from the dataset.
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Zz"));
    // Escape drops what was typed.
    QTest::keyClicks(&grid, QStringLiteral("Q"));
    // Escape on the editor drops both the typed text and the dataset's edit, so the field keeps
    // its posted value.
    QTest::keyClick(grid.InplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(ds.State(), TDataSet::dsBrowse);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Zz"));

    // A read-only column swallows typing: no editor opens and the dataset stays in browse.
    grid.Columns()[1]->setReadOnly(true);
    QTest::keyClicks(&grid, QStringLiteral("Q"));
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(ds.State(), TDataSet::dsBrowse);
    grid.Columns()[1]->setReadOnly(false);
    // A read-only grid refuses typing even on a column that allows it.
    grid.setReadOnly(true);
    QTest::keyClicks(&grid, QStringLiteral("Q"));
    EXPECT_FALSE(grid.EditorMode());
}

TEST_F(DbGridTest, PaintsAndReadsOnlyTheRowsInView)
{
    // Far more records than fit, so reading them all would show in the count.
    fill(5000);
    // Rows are calculated when first read: forget what filling calculated.
    ds.Refresh();
    calculated = 0;
    // Grabbing the viewport forces a paint.
    const QImage shot = grid.viewport()->grab().toImage();
    const int visible = grid.VisibleRowCount();
    ASSERT_GT(visible, 3);
    // Each painted row is calculated once when it is read; the others are never touched.
    EXPECT_GT(calculated, 0);
    // The slack of two allows for a row or two beyond those fully in view.
    EXPECT_LE(calculated, visible + 2);
    ds.Last();
    // The last record sits on the bottom line: with 8 rows visible, for example, the top row is
    // 4992.
    EXPECT_EQ(grid.TopRow(), 5000 - visible);
    calculated = 0;
    const QImage end = grid.viewport()->grab().toImage();
    EXPECT_GT(calculated, 0);
    EXPECT_LE(calculated, visible + 2);
    // Different rows were painted at the end than at the start.
    EXPECT_NE(shot, end);
    // The title row is painted in the fixed colour, the data cells in the grid's colour.
    const QRect title = grid.CellRect(0, 0);
    // Sampled just inside a cell's corner, away from text.
    EXPECT_EQ(end.pixelColor(title.right() - 2, title.top() + 2), grid.FixedColor());
    // 1 + TopRow is the first data row in view, because row 0 is the title.
    const QRect cell = grid.CellRect(1, 1 + grid.TopRow());
    EXPECT_EQ(end.pixelColor(cell.right() - 2, cell.top() + 2), grid.Color());
}

// A column's width follows its field's display width, its title and its fonts, whichever changes.
TEST_F(DbGridTest, ColumnWidthFollowsWhatItIsMadeOf)
{
    fill(3);
    TColumn *name = grid.Columns()[1];
    // Reading the width again gives the same value.
    const int first = name->Width();
    EXPECT_EQ(name->Width(), first);
    // A wider display width on the field gives a wider column.
    ds.FieldByName(QStringLiteral("Name"))->setDisplayWidth(40);
    const int wider = name->Width();
    EXPECT_GT(wider, first);
    // A 120-character title outgrows the field, so the title now sets the width.
    name->Title()->setCaption(QString(120, u'W'));
    EXPECT_GT(name->Width(), wider);
    QFont big = grid.font();
    big.setPointSize(big.pointSize() * 3);
    // A short caption again leaves the width to the field before the font is tried.
    name->Title()->setCaption(QStringLiteral("N"));
    const int small = name->Width();
    // The column's own font, at three times the grid's point size, widens it.
    name->setFont(big);
    EXPECT_GT(name->Width(), small);
}

// The grid on the access layer's live query of each engine.
class DbGridSqlTest : public DatabaseTest {};

TEST_P(DbGridSqlTest, EditsALiveQueryInPlace)
{
    db.exec(QStringLiteral("create table itens (id integer primary key, nome varchar(20))"));
    db.exec(QStringLiteral("insert into itens values (1, 'Um'), (2, 'Dois')"));
    auto connection = connect();
    TSqlQuery query;
    query.setConnection(connection.get());
    // Only a live query takes edits from the grid.
    query.setRequestLive(true);
    query.setSQLText(QStringLiteral("select id, nome from itens order by id"));
    query.Open();
    TDataSource source;
    source.setDataSet(&query);
    TDBGrid grid;
    grid.resize(300, 150);
    grid.setDataSource(&source);
    // Cell row 2 is record 2 while the top row is 0.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 2).center());
    EXPECT_EQ(query.RecNo(), 2);
    QTest::keyClicks(&grid, QStringLiteral("Duas"));
    QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
    // Leaving the record posts the edit, which writes it to the table.
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(db.rows(QStringLiteral("select nome from itens order by id")), (QStringList{"Um", "Duas"}));
    // A closed dataset leaves an empty grid.
    query.Close();
    EXPECT_EQ(grid.RowCount(), 0);
    // The columns were defaults made from the query's fields, so they go with them.
    EXPECT_EQ(grid.Columns().Count(), 0);
}

// The scroll bar takes its range from the rows read so far and grows as it nears their end.
TEST_P(DbGridSqlTest, ScrollBarGrowsWithTheRowsReadInsteadOfReadingThemAll)
{
    db.exec(QStringLiteral("create table itens (id integer primary key, nome varchar(20))"));
    db.exec(QStringLiteral("insert into itens (id, nome) with recursive s(i) as (select 1 union all "
                           "select i + 1 from s where i < 2000) select i, 'Item ' || i from s"));
    auto connection = connect();
    TSqlQuery query;
    query.setConnection(connection.get());
    // Not live: only reading is tested here.
    query.setSQLText(QStringLiteral("select id, nome from itens order by id"));
    TDataSource source;
    source.setDataSet(&query);
    TDBGrid grid;
    grid.resize(300, 150);
    // Wired before Open, so the grid sees the open itself and builds its rows then.
    grid.setDataSource(&source);
    query.Open();
    QScrollBar *bar = grid.verticalScrollBar();
    const int firstRange = bar->maximum();
    EXPECT_GT(firstRange, 0);
    EXPECT_LT(query.RowsRead(), 2000);
    // The range is the rows read minus the rows in view, so the last row read can reach the bottom
    // line.
    EXPECT_EQ(firstRange, query.RowsRead() - grid.VisibleRowCount());

    // Scrolling to the end of the current range makes the query read on, which raises the maximum,
    // though not as far as all 2000 rows.
    bar->setValue(bar->maximum());
    EXPECT_GT(bar->maximum(), firstRange);
    EXPECT_LT(query.RowsRead(), 2000);
    const QRect cell = grid.CellRect(1, 1 + grid.TopRow());
    EXPECT_FALSE(cell.isEmpty());

    // Ctrl+End reads to the end; with all 2000 rows read, the range takes its final value and the
    // view shows the last record at the bottom.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query.RecNo(), 2000);
    EXPECT_EQ(bar->maximum(), 2000 - grid.VisibleRowCount());
    EXPECT_EQ(grid.TopRow(), bar->maximum());
}

KV_ON_EVERY_ENGINE(DbGridSqlTest);
