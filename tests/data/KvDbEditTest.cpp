/*
 * Tests the data-aware entry controls against in-memory datasets and live queries: focus colour
 * and Enter handling, check box stored values, field binding and write-back, text length limits,
 * the calculated description label, value lists, the date edit, the navigator and creation by
 * class name. MemoryTable builds a dataset with a data source on it, bind attaches a control to
 * one of its fields, and hook with a Probe records what a control shows at the moment it is
 * entered. Table-driven tests run each case on a fresh table and form under SCOPED_TRACE, so one
 * case's state never leaks into the next. KvDbControlsTest creates and fills the produto table on
 * each engine before connecting, and its query helper reads it back in id order.
 */
#include "data/KvDbEdit.h"

#include "data/KvCadCadastro.h"
#include "data/KvDataCenter.h"
#include "data/KvDbGrid.h"
#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "support/KeyWatch.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;

// Colours by name in failure messages.
static void PrintTo(const QColor &colour, std::ostream *os)
{
    *os << colour.name(QColor::HexArgb).toStdString();
}

namespace {

// Key clicks and focus changes only behave as in use once the window is active, so callers ASSERT
// on the result: qWaitForWindowActive returns false when the window does not become active in
// time, and the case stops there.
bool showActive(TForm &form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// Reads the control's "Color" property; value<QColor>() yields an invalid QColor if the property
// is missing, and that makes the comparison fail rather than crash.
QColor colourOf(const QWidget *control)
{
    return control->property("Color").value<QColor>();
}

// Writes through the same property the control reads, so the control's own save-and-restore logic
// sees the new colour as if other code had set it.
void setColourOf(QWidget *control, const QColor &colour)
{
    control->setProperty("Color", colour);
}

// An open in-memory dataset of the given columns, one data source on it.
struct MemoryTable {
    // Field definitions must be added before Open; open=false lets a derived table add fields of
    // its own first. The source is bound last, to the dataset in its final state.
    explicit MemoryTable(const QList<TFieldDef> &columns, bool open = true)
    {
        for (const TFieldDef &column : columns)
            dataSet.AddFieldDef(column);
        if (open)
            dataSet.Open();
        source.setDataSet(&dataSet);
    }
    TField *field(const char *name) const { return dataSet.FieldByName(QLatin1String(name)); }
    // Append, set, Post leaves the dataset browsing the new record, so a control bound afterwards
    // shows this value.
    void append(const char *name, const Variant &value)
    {
        dataSet.Append();
        field(name)->setValue(value);
        dataSet.Post();
    }

    // Declared before source, so it is destroyed after it: members are destroyed in reverse order
    // and the source never outlives its dataset.
    TDataSet dataSet;
    TDataSource source;
};

// Returns the control so a call can be nested inside hook or returned straight from a case
// factory.
template <class T> T *bind(T *control, MemoryTable &table, const char *field)
{
    control->setDataSource(&table.source);
    control->setDataField(QLatin1String(field));
    return control;
}

// ---- Focus colour and Enter ----------------------------------------------------------------

struct Probe {
    // The control's colour as read inside its OnEnter handler, which tells whether the recolouring
    // ran before or after that handler.
    QColor atEnter;
    bool keySeenByControl = false;
    // Focus widget at the moment the control reported the key; equal to the control only if the
    // control handled the key before the focus moved.
    QWidget *focusWhenSeen = nullptr;
};

template <class T> T *hook(T *control, Probe &probe)
{
    // The probe is captured by reference, so it must outlive any OnEnter the control fires.
    control->OnEnter = [control, &probe](QObject *) { probe.atEnter = colourOf(control); };
    return control;
}

// One row of the table below. recolours: the control takes FocusColour on entry and restores its
// colour on leaving; aquaAtEnterHandler: FocusColour is already set when OnEnter runs; moves:
// Enter passes focus to the next control; keyReachesForm: the form's event filter still counts the
// Return.
struct EntryCase {
    const char *name;
    std::function<QWidget *(TForm &, MemoryTable &, Probe &)> make;
    bool recolours;
    bool aquaAtEnterHandler;
    bool moves;
    bool keyReachesForm;
    bool keySeenFirst; // the control handles the key before the focus moves
};

// Each case places the control between two plain edits in tab order, focuses it by Tab from the
// first, then presses Return and leaves for the second, checking colour, focus and key routing at
// each step.
TEST(KvDataEntryControls, FocusColourAndEnterKeyPerMember)
{
    // Example, the memo row: recolours and is aqua inside OnEnter, but a first Enter is a new
    // line, so focus stays, the form sees no Return and no handler reports the key.
    const EntryCase cases[] = {
        {"TKvDbEdit moves after the edit saw the key, which goes on",
         [](TForm &form, MemoryTable &table, Probe &probe) -> QWidget * {
             auto *edit = hook(bind(new TKvDbEdit(&form), table, "nome"), probe);
             QObject::connect(edit, &QLineEdit::returnPressed, [&probe] {
                 probe.keySeenByControl = true;
                 probe.focusWhenSeen = QApplication::focusWidget();
             });
             return edit;
         },
         true, false, true, true, true},
        {"TKvDBMemo is aqua before its enter step; a first Enter is a new line",
         [](TForm &form, MemoryTable &table, Probe &probe) -> QWidget * {
             return hook(bind(new TKvDBMemo(&form), table, "obs"), probe);
         },
         true, true, false, false, false},
        {"TKvDBComboBox moves after the combo box saw the key, which stops there",
         [](TForm &form, MemoryTable &table, Probe &probe) -> QWidget * {
             auto *combo = new TKvDBComboBox(&form);
             combo->setItems({QStringLiteral("A"), QStringLiteral("B")});
             return hook(bind(combo, table, "nome"), probe);
         },
         true, false, true, false, false},
        {"TKvDBCheckBox is aqua before its enter step and moves after the key",
         [](TForm &form, MemoryTable &table, Probe &probe) -> QWidget * {
             return hook(bind(new TKvDBCheckBox(&form), table, "nome"), probe);
         },
         true, true, true, true, false},
        {"TKvDBRadioGroup moves after the key",
         [](TForm &form, MemoryTable &table, Probe &probe) -> QWidget * {
             auto *group = new TKvDBRadioGroup(&form);
             group->setItems({QStringLiteral("A"), QStringLiteral("B")});
             return hook(bind(group, table, "nome"), probe);
         },
         true, false, true, true, false},
        {"TKvDbDateEdit keeps its colour and the platform's Enter",
         [](TForm &form, MemoryTable &table, Probe &) -> QWidget * {
             return bind(new TKvDbDateEdit(&form), table, "quando");
         },
         false, false, false, true, false},
    };
    const QColor red(Qt::red), green(Qt::green);
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Three columns so each control type finds a field of its kind: text for edit, combo,
        // check box and radio group, memo for the memo, date for the date edit.
        MemoryTable table({{QStringLiteral("nome"), TField::ftString, 20},
                           {QStringLiteral("obs"), TField::ftMemo},
                           {QStringLiteral("quando"), TField::ftDate}});
        // One record, so every control has a current row to show and edit.
        table.append("nome", QStringLiteral("A"));
        TForm form;
        Probe probe;
        // The surrounding edits give Enter somewhere to move and make the later setFocus a real
        // focus change from another widget.
        auto *before = new TEdit(&form);
        QWidget *control = c.make(form, table, probe);
        auto *next = new TEdit(&form);
        QWidget::setTabOrder(before, control);
        QWidget::setTabOrder(control, next);
        KeyWatch watch;
        // The filter on the form counts Return events that reach the form after the control has
        // had them.
        form.installEventFilter(&watch);
        ASSERT_TRUE(showActive(form));
        // Starting from the previous edit means the control's focus-in below is a genuine entry,
        // not a control that already had the focus.
        before->setFocus(Qt::OtherFocusReason);
        // Red is set while the control is not focused, so it is the colour a recolouring control
        // has to bring back on leaving.
        setColourOf(control, red);

        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
        if (c.recolours) {
            // Example: the check box runs its recolouring before OnEnter and shows FocusColour
            // there; the edit runs it after, so OnEnter still sees red.
            EXPECT_EQ(probe.atEnter, c.aquaAtEnterHandler ? FocusColour : red);
            EXPECT_EQ(colourOf(control), FocusColour);
        } else {
            EXPECT_EQ(colourOf(control), red);
        }
        // Code recolours the control while it has the focus; leaving still brings back red.
        setColourOf(control, green);

        // keyClick delivers the Return to the control itself, the way a user's key would arrive at
        // the focused widget.
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), c.moves ? next : control);
        EXPECT_EQ(watch.returns, c.keyReachesForm ? 1 : 0);
        EXPECT_EQ(probe.keySeenByControl, c.keySeenFirst);
        if (c.keySeenFirst) {
            EXPECT_EQ(probe.focusWhenSeen, control);
        }

        // Recolouring controls return to red, the colour from before entry, not the green set
        // while focused; the date edit keeps green because it never recolours.
        next->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(colourOf(control), c.recolours ? red : green);
    }
}

// The memo keeps every Enter as a new line and moves on only at the second Enter in a row, where
// any other key in between breaks the run.
TEST(KvDBMemo, SecondEnterInARowLeavesTheMemoAndTheMemoGetsEveryEnter)
{
    struct MemoCase {
        const char *name;
        // Example: "x\r\r" types x, a newline, then a second newline that also moves on, leaving
        // the text "x\n\n".
        const char *typed; // "\r" is Enter, "|" leaves the memo and comes back
        bool leaves;
        QString text;
    };
    const MemoCase cases[] = {
        {"x, Enter, Enter leaves at the second Enter", "x\r\r", true, "x\n\n"},
        {"Enter, x, Enter stays", "\rx\r", false, "\nx\n"},
        {"the remembered Enter survives leaving the memo", "\r|\r", true, "\n\n"},
    };
    for (const MemoCase &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTable table({{QStringLiteral("obs"), TField::ftMemo}});
        TForm form;
        auto *memo = bind(new TKvDBMemo(&form), table, "obs");
        auto *next = new TEdit(&form);
        ASSERT_TRUE(showActive(form));
        memo->setFocus(Qt::TabFocusReason);
        // Walks the script one character at a time; plain characters go to the memo as typed keys.
        for (const char *k = c.typed; *k; ++k) {
            if (*k == '|') {
                // Leaving for the next edit and coming straight back is a new visit, used to show
                // the remembered Enter is not cleared by it.
                next->setFocus(Qt::TabFocusReason);
                memo->setFocus(Qt::TabFocusReason);
            } else if (*k == '\r') {
                QTest::keyClick(memo, Qt::Key_Return);
            } else {
                QTest::keyClick(memo, *k);
            }
        }
        // The cast gives the ternary a common pointer type, since next and memo are different
        // classes.
        EXPECT_EQ(QApplication::focusWidget(), c.leaves ? static_cast<QWidget *>(next) : memo);
        EXPECT_EQ(memo->Text(), c.text);
    }
}

// Enter moves focus only once per visit: a later Enter in the same visit stays put even when the
// next control has become reachable.
TEST(KvDBComboBox, MovesOnAtTheFirstEnterOfEachVisitOnly)
{
    MemoryTable table({{QStringLiteral("nome"), TField::ftString, 20}});
    TForm form;
    auto *combo = bind(new TKvDBComboBox(&form), table, "nome");
    auto *next = new TEdit(&form);
    // With the next edit disabled, the first Enter of the visit has no target and is used up
    // without moving.
    next->setEnabled(false);
    ASSERT_TRUE(showActive(form));
    combo->setFocus(Qt::TabFocusReason);

    QTest::keyClick(combo, Qt::Key_Return); // this visit's Enter: nowhere to go yet
    ASSERT_EQ(QApplication::focusWidget(), combo);
    next->setEnabled(true);
    // Second Enter of the same visit: the target is enabled now, yet the focus stays.
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), combo);

    next->setFocus(Qt::TabFocusReason);
    // Leaving and coming back starts a new visit, whose first Enter moves again.
    combo->setFocus(Qt::TabFocusReason); // a new visit
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

// ---- Check box stored values ---------------------------------------------------------------

TEST(KvDBCheckBox, HubOfMySql41SetsTheStoredValuesAnyOtherIsReported)
{
    // Only DbpMySql41 sets the stored values to "-1" and "0"; any other protocol keeps "True" and
    // "False" and reports one error naming SetKvDataCenter.
    struct ProtocolCase {
        TKvDataCenter::TDataBaseProtocol protocol;
        bool accepted;
    };
    const ProtocolCase cases[] = {{TKvDataCenter::DbpMySql41, true},
                                  {TKvDataCenter::DbpInterBase, false},
                                  {TKvDataCenter::DbpPostGreSql, false},
                                  {TKvDataCenter::DbpOracle, false}};
    for (const ProtocolCase &c : cases) {
        SCOPED_TRACE(c.protocol);
        ScopedRecordingSink sink;
        TKvDBCheckBox box;
        // The hub is held in a unique_ptr so the test can destroy it while the box is still alive.
        auto hub = std::make_unique<TKvDataCenter>();
        hub->setDataBaseProtocol(c.protocol);
        box.setKvDataCenter(hub.get());
        EXPECT_EQ(box.KvDataCenter(), hub.get());
        EXPECT_EQ(box.ValueChecked(), c.accepted ? QStringLiteral("-1") : QStringLiteral("True"));
        EXPECT_EQ(box.ValueUnchecked(), c.accepted ? QStringLiteral("0") : QStringLiteral("False"));
        if (c.accepted) {
            EXPECT_TRUE(sink->messages.isEmpty());
        } else {
            ASSERT_EQ(sink->messages.size(), 1);
            EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
            EXPECT_EQ(sink->messages[0].text,
                      QStringLiteral(
                          " Não foi definido o valor na Funcao SetKvDataCenter na Classe TKvDBCheckBox"));
        }
        // After the hub is destroyed the box reports no data center, so it does not keep a
        // dangling pointer to it.
        hub.reset();
        EXPECT_EQ(box.KvDataCenter(), nullptr);
    }
}

// A product table with two rows on each engine.
class KvDbControlsTest : public DatabaseTest {
protected:
    // When the base fixture skips this engine or has already failed, nothing is created. autoKey
    // gives each engine's auto-increment key type, so ids follow insert order.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral("create table produto (id %1, nome varchar(20), marcado varchar(5))")
                    .arg(db.autoKey()));
        db.exec(QStringLiteral("insert into produto (nome, marcado) values (?, ?)"), {"Camisa", "x"});
        // A non-ASCII name checks that text passes through each engine and back unchanged.
        db.exec(QStringLiteral("insert into produto (nome, marcado) values (?, ?)"),
                {QString::fromUtf8("Calça"), "x"});
        // The connection is opened after the rows are in place.
        connection = connect();
    }

    // Ordering by id makes "Camisa" the first record and "Calça" the second. live=false gives a
    // query whose rows cannot be changed.
    template <class Query> Query *query(QObject *owner, bool live = true)
    {
        auto *q = new Query(owner);
        q->setConnection(connection.get());
        q->setRequestLive(live);
        q->setSQLText(QStringLiteral("select id, nome, marcado from produto order by id"));
        return q;
    }

    std::unique_ptr<TDbConnection> connection;
};

// Each case resets every row to its unchecked value first, so the box opens Unchecked on the first
// record before the clicks.
TEST_P(KvDbControlsTest, CheckBoxStoresMinusOneOnAFamilyQueryAndThePlatformValuesElsewhere)
{
    struct StoreCase {
        const char *name;
        bool familyQuery;
        QString checked, unchecked;
    };
    const StoreCase cases[] = {{"a TKvQuery", true, "-1", "0"},
                               {"a plain live query", false, "True", "False"}};
    for (const StoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        db.exec(QStringLiteral("update produto set marcado = ?"), {c.unchecked});
        TForm form;
        // TKvQuery is used through a TSqlQuery pointer here, which the ternary needs to compile.
        TSqlQuery *q = c.familyQuery ? query<TKvQuery>(&form) : query<TSqlQuery>(&form);
        q->Open();
        TDataSource source;
        source.setDataSet(q);
        auto *box = form.create<TKvDBCheckBox>(QStringLiteral("Marcado"));
        box->setDataSource(&source);
        box->setDataField(QStringLiteral("marcado"));
        // The stored values are checked after LoadedAll, once the form has finished loading the
        // box and its data source.
        form.LoadedAll();
        EXPECT_EQ(box->ValueChecked(), c.checked);
        EXPECT_EQ(box->ValueUnchecked(), c.unchecked);
        EXPECT_EQ(box->checkState(), Qt::Unchecked);

        // A click toggles the box and puts the query into edit; Post writes the checked value to
        // the first row only, and the second row keeps its unchecked value.
        box->click();
        EXPECT_EQ(q->State(), TDataSet::dsEdit);
        q->Post();
        EXPECT_EQ(db.rows(QStringLiteral("select marcado from produto order by id")),
                  (QStringList{c.checked, c.unchecked}));
        // Clicking again returns the first row to the unchecked value.
        box->click();
        q->Post();
        EXPECT_EQ(db.rows(QStringLiteral("select marcado from produto order by id")),
                  (QStringList{c.unchecked, c.unchecked}));
    }
}

// ---- The data-aware edit -------------------------------------------------------------------

TEST_P(KvDbControlsTest, EditShowsTheFieldFollowsScrollingAndWritesBack)
{
    // The edit shows its field's current value, follows the dataset when it scrolls, and writes
    // typed or pasted text back into the field.
    TForm form;
    TSqlQuery *q = query<TSqlQuery>(&form);
    q->Open();
    TDataSource source;
    source.setDataSet(q);
    auto *edit = new TKvDbEdit(&form);
    auto *next = new TEdit(&form);
    edit->setDataSource(&source);
    // Upper-case name for the column "nome": the binding finds it anyway, as the text check below
    // shows.
    edit->setDataField(QStringLiteral("NOME"));
    EXPECT_EQ(edit->text(), QStringLiteral("Camisa"));
    EXPECT_FALSE(edit->isReadOnly());
    // After Next the edit is on the second row, so the typing below changes "Calça".
    q->Next();
    EXPECT_EQ(edit->text(), QString::fromUtf8("Calça"));

    ASSERT_TRUE(showActive(form));
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    // Typing puts the query into edit at once, but the field keeps its old value until the focus
    // leaves the edit.
    QTest::keyClicks(edit, QStringLiteral("Blusa"));
    EXPECT_EQ(q->State(), TDataSet::dsEdit);
    EXPECT_EQ(edit->text(), QStringLiteral("Blusa"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("nome"))->AsString(), QString::fromUtf8("Calça"));
    next->setFocus(Qt::TabFocusReason); // leaving writes the text into the field
    EXPECT_EQ(q->FieldByName(QStringLiteral("nome"))->AsString(), QStringLiteral("Blusa"));
    q->Post();

    // A paste starts the edit too; a change still in the edit goes with the record when the
    // dataset scrolls.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("Saia"));
    edit->paste();
    EXPECT_EQ(q->State(), TDataSet::dsEdit);
    EXPECT_EQ(edit->text(), QStringLiteral("Saia"));
    // Scrolling with First posts the pending "Saia" without an explicit Post, as the table rows
    // show, and the edit then shows the first record.
    q->First();
    EXPECT_EQ(edit->text(), QStringLiteral("Camisa"));
    EXPECT_EQ(db.rows(QStringLiteral("select nome from produto order by id")),
              (QStringList{"Camisa", "Saia"}));
}

// Each case makes the field unchangeable a different way; typing X and then Backspace must leave
// the query browsing, the text unchanged and the edit read-only.
TEST_P(KvDbControlsTest, EditChangesNothingWhereTheFieldCannotChange)
{
    struct LockedCase {
        const char *name;
        bool live;
        bool autoEdit;
        bool fieldReadOnly;
    };
    const LockedCase cases[] = {
        {"a query that is not live", false, true, false},
        {"a data source without AutoEdit", true, false, false},
        {"a read-only field", true, true, true},
    };
    for (const LockedCase &c : cases) {
        SCOPED_TRACE(c.name);
        TForm form;
        TSqlQuery *q = query<TSqlQuery>(&form, c.live);
        q->Open();
        // setReadOnly(false) in the first two cases keeps the field itself writable, so only the
        // query or the source locks it.
        q->FieldByName(QStringLiteral("nome"))->setReadOnly(c.fieldReadOnly);
        TDataSource source;
        source.setAutoEdit(c.autoEdit);
        source.setDataSet(q);
        auto *edit = new TKvDbEdit(&form);
        edit->setDataSource(&source);
        edit->setDataField(QStringLiteral("nome"));
        ASSERT_TRUE(showActive(form));
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(edit, QStringLiteral("X"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(q->State(), TDataSet::dsBrowse);
        EXPECT_EQ(edit->text(), QStringLiteral("Camisa"));
        EXPECT_TRUE(edit->isReadOnly());
    }
}

// A text stops at its column's declared size in every editor that changes it: the size comes
// from the column's type on each engine, and nothing longer reaches the table.
TEST_P(KvDbControlsTest, TextsStopAtTheColumnsSizeInTheEditsAndTheGrid)
{
    // Any error message would fail the last check, so the length limits must apply without
    // reporting anything.
    ScopedRecordingSink sink;
    db.exec(QStringLiteral("create table descr (id %1, descricao varchar(40))").arg(db.autoKey()));
    db.exec(QStringLiteral("insert into descr (descricao) values ('Camisa')"));
    TForm form;
    auto *q = new TKvQuery(&form);
    q->setConnection(connection.get());
    q->setRequestLive(true);
    q->setSQLText(QStringLiteral("select id, descricao from descr"));
    q->Open();
    // The size 40 comes from varchar(40) as each engine reports it.
    EXPECT_EQ(q->FieldByName(QStringLiteral("descricao"))->Size(), 40);
    TDataSource source;
    source.setDataSet(q);
    auto *edit = new TKvDbEdit(&form);
    edit->setDataSource(&source);
    edit->setDataField(QStringLiteral("descricao"));
    auto *combo = new TKvDBComboBox(&form);
    combo->setDataSource(&source);
    combo->setDataField(QStringLiteral("descricao"));
    auto *grid = new TKvDBGrid(&form);
    grid->setGeometry(0, 60, 400, 100);
    grid->setDataSource(&source);
    const QString tooLong(60, u'x');
    ASSERT_TRUE(showActive(form));

    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    // Sixty characters are typed and the edit keeps the first 40.
    QTest::keyClicks(edit, tooLong);
    EXPECT_EQ(edit->text(), QString(40, u'x'));
    ASSERT_NE(combo->lineEdit(), nullptr);
    EXPECT_EQ(combo->lineEdit()->maxLength(), 40);
    // Moving the focus to the combo writes the edit's 40 characters into the field before Post.
    combo->setFocus(Qt::TabFocusReason);
    q->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select descricao from descr")), QStringList{QString(40, u'x')});

    grid->setFocus(Qt::TabFocusReason);
    // Column 1 is descricao; column 0 is id.
    grid->setSelectedIndex(1);
    // The first key opens the in-place editor with "y" and the rest follow until the limit: 1 + 39
    // = 40 characters.
    QTest::keyClicks(grid, QStringLiteral("y") + tooLong);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("y") + QString(39, u'x'));
    // Return closes the in-place editor and hands its text to the field; Post then saves it.
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    q->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select descricao from descr")),
              QStringList{QStringLiteral("y") + QString(39, u'x')});
    // Another column of the grid has no limit of its own left over.
    grid->setSelectedIndex(0);
    QTest::keyClicks(grid, QStringLiteral("7"));
    ASSERT_TRUE(grid->EditorMode());
    // 32767 is QLineEdit's default maxLength, so the limit of 40 from the other column was not
    // kept when moving to id.
    EXPECT_EQ(grid->InplaceEditor()->maxLength(), 32767);
    EXPECT_TRUE(sink->messages.isEmpty());
}

// Instantiates the fixture's tests once for each database engine.
KV_ON_EVERY_ENGINE(KvDbControlsTest);

// ---- The description label ------------------------------------------------------------------

// A dataset with a code field and the calculated description of it.
struct CalcTable : MemoryTable {
    // The table is built closed so the default fields and the calculated field can be added before
    // Open; OnCalcFields yields "VERMELHO" for code "07" and "AZUL" for anything else.
    CalcTable() : MemoryTable({{QStringLiteral("CodCor"), TField::ftString, 10}}, false)
    {
        dataSet.CreateDefaultFields();
        calc = new TKvCalcField(&dataSet);
        calc->setCampo(QStringLiteral("CodCor"));
        calc->setTabelaOrigem(QStringLiteral("Cores"));
        calc->setCampoOrigem(QStringLiteral("Cod"));
        calc->setCampoExibicao(QStringLiteral("Descricao"));
        // ApplyNames derives the field name and object name from the attributes set above; the
        // next test shows the resulting names.
        calc->ApplyNames();
        calc->setDataSet(&dataSet);
        dataSet.OnCalcFields = [this](TDataSet *) {
            calc->setAsString(field("CodCor")->AsString() == QLatin1String("07") ? QStringLiteral("VERMELHO")
                                                                                 : QStringLiteral("AZUL"));
        };
        dataSet.Open();
        // The one record has code "07", so its description is "VERMELHO".
        append("CodCor", QStringLiteral("07"));
    }
    // Created with the dataset as parent, which owns it.
    TKvCalcField *calc;
};

TEST(KvCalcField, IsACalculatedStringFieldNamedAfterItsAttributes)
{
    CalcTable table;
    EXPECT_EQ(table.calc->FieldName(), QStringLiteral("CalcCodCor_Descricao"));
    EXPECT_EQ(table.calc->objectName(), QStringLiteral("CalcCodCor_Cod"));
    EXPECT_EQ(table.calc->FieldKind(), TField::fkCalculated);
    EXPECT_EQ(table.calc->DataType(), TField::ftString);
    EXPECT_TRUE(table.calc->DependentValue().isEmpty());
    EXPECT_EQ(table.calc->AsString(), QStringLiteral("VERMELHO"));
}

// Turning on the flag creates a TDBText next to the edit, in the edit's parent, bound to the
// calculated field.
TEST(KvDbEdit, CriarCalcFieldPlacesTheDescriptionRightOfTheEdit)
{
    CalcTable table;
    ScopedRecordingSink sink;
    TForm form;
    auto *panel = new QWidget(&form);
    auto *edit = new TKvDbEdit(panel);
    setBounds(edit, 10, 20, 80, 24);
    edit->setDataSource(&table.source);
    // Lower-case "codcor" still finds the CodCor field and its calculated description.
    edit->setDataField(QStringLiteral("codcor"));
    edit->setCriarCalcField(true);

    TDBText *label = edit->CalcLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), panel);
    // Example: the edit spans x 10 to 90 and starts at y 20; the label sits at x 10 + 80 + 2 = 92
    // and y 20 + 2 = 22.
    EXPECT_EQ(label->pos(), QPoint(92, 22));
    EXPECT_EQ(label->DataSource(), &table.source);
    EXPECT_EQ(label->DataField(), QStringLiteral("CalcCodCor_Descricao"));
    EXPECT_TRUE(label->AutoSize());
    EXPECT_EQ(label->text(), QStringLiteral("VERMELHO"));
    EXPECT_EQ(label->size(), label->sizeHint());

    // Setting the flag again while a label exists creates no second one, as the count shows.
    edit->setCriarCalcField(true); // it has its label
    EXPECT_EQ(panel->findChildren<TDBText *>().size(), 1);
    EXPECT_TRUE(sink->messages.isEmpty());

    // A QPointer clears itself when its object is deleted, which shows that deleting the edit also
    // deleted the label.
    const QPointer<TDBText> watch(label);
    delete edit;
    EXPECT_TRUE(watch.isNull()); // owned by the edit
}

// With no data source nothing is reported; once a field without a calculated description is bound,
// each assignment of true reports one error and false reports nothing.
TEST(KvDbEdit, CriarCalcFieldWithoutAMatchingFieldReportsAtEachAssignment)
{
    CalcTable table;
    ScopedRecordingSink sink;
    QWidget parent;
    auto *edit = new TKvDbEdit(&parent);
    edit->setCriarCalcField(true); // no data source: nothing to look in, nothing to say
    EXPECT_TRUE(sink->messages.isEmpty());

    edit->setDataSource(&table.source);
    edit->setDataField(QStringLiteral("Outro"));
    // Two assignments of true and one of false give exactly two messages.
    edit->setCriarCalcField(true);
    edit->setCriarCalcField(true);
    edit->setCriarCalcField(false);
    ASSERT_EQ(sink->messages.size(), 2);
    for (const RecordingSink::Message &m : sink->messages) {
        EXPECT_EQ(m.kind, MessageKind::Error);
        EXPECT_EQ(m.text,
                  QStringLiteral(" Não foi possível determinal o campo que de calculo pra este campo"));
    }
    EXPECT_EQ(edit->CalcLabel(), nullptr);
    EXPECT_TRUE(parent.findChildren<TDBText *>().isEmpty());
}

// A form sets properties before the data source, so at that point the flag is only stored;
// LoadedAll applies it again once the binding is complete.
TEST(KvDbEdit, LoadingFromAFormAppliesCriarCalcFieldAgain)
{
    CalcTable table;
    ScopedRecordingSink sink;
    TForm form;
    auto *edit = form.create<TKvDbEdit>(QStringLiteral("EdCor"));
    edit->setCriarCalcField(true); // stored, as a form sets it before the data source
    EXPECT_EQ(edit->CalcLabel(), nullptr);
    edit->setDataSource(&table.source);
    edit->setDataField(QStringLiteral("CODCOR"));
    form.LoadedAll();
    ASSERT_NE(edit->CalcLabel(), nullptr);
    // The label goes to the edit's parent, here the form.
    EXPECT_EQ(edit->CalcLabel()->parentWidget(), &form);
    EXPECT_TRUE(sink->messages.isEmpty());
}

// ---- The other data-aware controls -----------------------------------------------------------

TEST(DataAwareChoices, TheFieldHoldsTheValueOfTheChosenItem)
{
    // The record starts at "I", the value of the second item in both controls.
    MemoryTable table({{QStringLiteral("situacao"), TField::ftString, 10}});
    table.append("situacao", QStringLiteral("I"));
    const QStringList items{"Ativo", "Inativo", "Bloqueado"};
    TForm form;
    auto *group = bind(new TDBRadioGroup(&form), table, "situacao");
    group->setItems(items);
    // Only two values for three items: choosing "Bloqueado" stores the item's own text.
    group->setValues({"A", "I"}); // the third item stores its own text
    auto *combo = bind(new TRxDBComboBox(&form), table, "situacao");
    combo->setComboStyle(TRxDBComboBox::csDropDownList);
    combo->setItems(items);
    combo->setValues({"A", "I", "B"});
    combo->setEnableValues(true);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(combo->currentIndex(), 1);

    // Down in the group picks the third item and starts an edit; after Post the field holds
    // "Bloqueado", which is not among the combo's values, so the combo shows no item.
    QTest::keyClick(group, Qt::Key_Down);
    EXPECT_EQ(group->ItemIndex(), 2);
    EXPECT_EQ(table.dataSet.State(), TDataSet::dsEdit);
    table.dataSet.Post();
    EXPECT_EQ(table.field("situacao")->AsString(), QStringLiteral("Bloqueado"));
    EXPECT_EQ(combo->currentIndex(), -1); // no value of the combo's

    // Clicking the first button stores "A", and the combo follows to index 0.
    group->Button(0)->click();
    table.dataSet.Post();
    EXPECT_EQ(table.field("situacao")->AsString(), QStringLiteral("A"));
    EXPECT_EQ(combo->currentIndex(), 0);

    // Down in the combo goes from index 0 to 1 and stores "I"; the group follows to index 1.
    QTest::keyClick(combo, Qt::Key_Down);
    table.dataSet.Post();
    EXPECT_EQ(table.field("situacao")->AsString(), QStringLiteral("I"));
    EXPECT_EQ(group->ItemIndex(), 1);

    // Without an edit nothing is chosen.
    table.source.setAutoEdit(false);
    // With AutoEdit off, neither a click nor a key changes the choice, and the dataset stays
    // browsing.
    group->Button(2)->click();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(table.dataSet.State(), TDataSet::dsBrowse);
}

// The date edit shows dates as dd/MM/yyyy, writes on leaving, empties the field to null and
// rejects a date that does not exist.
TEST(DataAwareDateEdit, WritesTheDateNullWhenEmptiedAndRefusesWhatIsNoDate)
{
    MemoryTable table({{QStringLiteral("quando"), TField::ftDate}});
    table.append("quando", Variant::date(DateTimeToDays(QDateTime(QDate(2024, 1, 31), QTime(0, 0)))));
    TForm form;
    auto *date = bind(new TKvDbDateEdit(&form), table, "quando");
    auto *next = new TEdit(&form);
    EXPECT_EQ(date->text(), QStringLiteral("31/01/2024"));
    ASSERT_TRUE(showActive(form));
    // Clears the edit, types the digits and leaves, so each call writes once on focus-out.
    auto retype = [&](const QString &digits) {
        date->setFocus(Qt::TabFocusReason);
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Backspace);
        QTest::keyClicks(date, digits);
        next->setFocus(Qt::TabFocusReason);
    };

    // 29/02/2024 is valid because 2024 is a leap year.
    retype(QStringLiteral("29022024"));
    EXPECT_EQ(table.field("quando")->AsDateTime().date(), QDate(2024, 2, 29));
    retype(QString());
    EXPECT_TRUE(table.field("quando")->IsNull());

    ScopedRecordingSink sink;
    // 31/02/2024 is not a date: the field keeps its earlier null, one error quotes the typed text,
    // and the focus goes back to the date edit.
    retype(QStringLiteral("31022024"));
    EXPECT_TRUE(table.field("quando")->IsNull());
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink->messages[0].text,
              QStringLiteral("\"31/02/2024\" não é uma data válida. Corrija a data ou apague-a."));
    // Waits until the focus is back on the date edit rather than checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == date; })); // back to the date
}

// The navigator enables buttons by record position and dataset state, and asks before deleting.
TEST(DataAwareNavigator, ButtonsFollowTheDatasetAndDeletingAsksFirst)
{
    MemoryTable table({{QStringLiteral("nome"), TField::ftString, 20}});
    table.append("nome", QStringLiteral("A"));
    table.append("nome", QStringLiteral("B"));
    table.dataSet.First();
    TKvDbNavigator navigator;
    navigator.setDataSource(&table.source);
    // Enabled buttons in order: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
    const TDBNavigator::TNavigateBtn order[] = {
        TDBNavigator::nbFirst,  TDBNavigator::nbPrior,  TDBNavigator::nbNext, TDBNavigator::nbLast,
        TDBNavigator::nbInsert, TDBNavigator::nbDelete, TDBNavigator::nbEdit, TDBNavigator::nbPost,
        TDBNavigator::nbCancel, TDBNavigator::nbRefresh};
    // Builds one character per button in the order above, '1' for enabled.
    auto enabled = [&] {
        QString s;
        for (TDBNavigator::TNavigateBtn b : order)
            s += navigator.Button(b)->isEnabled() ? u'1' : u'0';
        return s;
    };
    // On the first record: first and prior off, post and cancel off because nothing is being
    // edited.
    EXPECT_EQ(enabled(), QStringLiteral("0011111001"));
    navigator.BtnClick(TDBNavigator::nbLast);
    EXPECT_EQ(table.dataSet.RecNo(), 2);
    // On the last record (RecNo 2) next and last turn off and first and prior on.
    EXPECT_EQ(enabled(), QStringLiteral("1100111001"));
    navigator.BtnClick(TDBNavigator::nbEdit);
    EXPECT_EQ(table.dataSet.State(), TDataSet::dsEdit);
    // In edit: edit turns off, post and cancel turn on.
    EXPECT_EQ(enabled(), QStringLiteral("1100110111"));
    navigator.BtnClick(TDBNavigator::nbCancel);

    ScopedRecordingSink sink;
    // The sink answers the two confirmations in turn: the first is declined and nothing is
    // deleted, the second is accepted and one record goes.
    sink->answers = {false, true};
    navigator.BtnClick(TDBNavigator::nbDelete);
    EXPECT_EQ(table.dataSet.RecordCount(), 2);
    navigator.BtnClick(TDBNavigator::nbDelete);
    EXPECT_EQ(table.dataSet.RecordCount(), 1);
    ASSERT_EQ(sink->messages.size(), 2);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral("Excluir este registro?"));

    table.dataSet.Close();
    // With the dataset closed every button is disabled.
    EXPECT_EQ(enabled(), QStringLiteral("0000000000"));
}

// After registration each class can be created from its lower-cased name, with the form as its
// owner, and keeps its exact class name.
TEST(KvDataControls, CustomisationFilesCreateThemByClassName)
{
    RegisterKvDataControls();
    TForm form;
    const char *const names[] = {"TKvDbEdit",       "TKvDBMemo",     "TKvDBComboBox",  "TKvDBCheckBox",
                                 "TKvDBRadioGroup", "TKvDbDateEdit", "TKvDbNavigator", "TDBEdit",
                                 "TDBMemo",         "TDBText",       "TRxDBComboBox",  "TDBCheckBox",
                                 "TDBRadioGroup",   "TDBDateEdit",   "TDBNavigator",   "TKvCalcField"};
    for (const char *name : names) {
        // The name is lower-cased first, so the lookup has to ignore case to find the class.
        QObject *made = CreateComponent(QString::fromLatin1(name).toLower(), &form, &form);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(classNameOf(made), QString::fromLatin1(name));
        EXPECT_EQ(TForm::ownerOf(made), &form);
    }
}

} // namespace
