/*
 * Exercises the order-number spin edit against a real database on each engine: first its defaults
 * and registration, then what leaving the number does. The OrderWindow fixture wires a form's
 * database component, the orders table, a detail table on the work table, two auxiliary queries
 * and the control. Leaving the control then either locates an order and loads its items into the
 * work table, or asks through the recording sink whether to insert a new one. SetUp builds the
 * orders, items and a stale work-table row, writes the alias file and only then creates the
 * window.
 */
#include "data/KvCodControl.h"

#include "platform/core/ClassRegistry.h"
#include "platform/db/Bde.h"
#include "shared/KvRoutines.h"
#include "support/DatabaseErrors.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QTest>

#include <climits>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Runs on a bare control with no database, so every reference property is still null and the
// work-table and key names are empty.
TEST(KvCodControl, StartsWithItsInitialValuesOnAWholeNumberSpinEdit)
{
    TKvCodControl control;
    EXPECT_EQ(control.Cursor(), Qt::PointingHandCursor);
    EXPECT_FALSE(control.GarantirSequencia());
    EXPECT_TRUE(control.InsertData());
    EXPECT_EQ(control.DataSource(), nullptr);
    EXPECT_EQ(control.AuxQuery(), nullptr);
    EXPECT_TRUE(control.TmpTableName().isEmpty());
    EXPECT_TRUE(control.CodField().isEmpty());
    EXPECT_EQ(control.InsertMsg(), QStringLiteral("Deseja Inserir um novo registro ????"));
    EXPECT_TRUE(control.AutoIncCod());
    EXPECT_FALSE(control.AutoPost());
    EXPECT_EQ(control.ValueType(), TRxSpinEdit::vtInteger);
    // The range spans the whole int range, so no order number is clamped by the spin edit.
    EXPECT_EQ(control.minimum(), INT_MIN);
    EXPECT_EQ(control.maximum(), INT_MAX);
    // A spin edit for the restore's key sets and the control switching.
    EXPECT_NE(qobject_cast<TRxSpinEdit *>(&control), nullptr);
    TForm form;
    // Registration must come before CreateComponent, and the lowercase name still resolves to the
    // class.
    RegisterKvCodControl();
    EXPECT_NE(qobject_cast<TKvCodControl *>(CreateComponent(QStringLiteral("tkvcodcontrol"), &form, &form)),
              nullptr);
}

// One clerk's order window: the order table through its own database component (its own
// connection) on the alias, the detail grid's dataset on the work table, the number control.
struct OrderWindow {
    // Only the orders table is opened here. The items dataset stays closed until the control loads
    // an order, and workItems expects it active by then.
    OrderWindow(const QString &folder, const QString &databaseName)
    {
        // Each window has its own database component, so a second window with another database
        // name gets its own connection, as the two-clerk test asserts.
        database = form.create<TDatabase>(QStringLiteral("DbLoja"));
        database->setAliasDir(folder);
        database->setAliasName(QStringLiteral("Loja"));
        database->setDatabaseName(databaseName);
        pedidos = form.create<TTable>(QStringLiteral("TbPedidos"));
        pedidos->setDatabaseName(databaseName);
        pedidos->setTableName(QStringLiteral("pedidos"));
        // The index on the key orders rows by number, so the control can find the highest order,
        // for example 120, and propose 121.
        pedidos->setIndexFieldNames(QStringLiteral("codpedido"));
        pedidos->Open();
        auto *source = form.create<TDataSource>(QStringLiteral("DsPedidos"));
        source->setDataSet(pedidos);
        itens = form.create<TTable>(QStringLiteral("TbItens"));
        itens->setDatabaseName(databaseName);
        itens->setTableName(QStringLiteral("tmpitens"));
        // The composite index matches the work table's primary key, so items come back grouped by
        // order and then by item number.
        itens->setIndexFieldNames(QStringLiteral("codpedido;item"));
        auto *aux = form.create<TQuery>(QStringLiteral("QAux"));
        aux->setDatabaseName(databaseName);
        auto *auxTmp = form.create<TQuery>(QStringLiteral("QAuxTmp"));
        auxTmp->setDatabaseName(databaseName);
        control = form.create<TKvCodControl>(QStringLiteral("ECodPedido"));
        control->setDataSource(source);
        control->setCodField(QStringLiteral("codpedido"));
        control->setAuxQuery(aux);
        control->setAuxQueryTmp(auxTmp);
        // TmpTableName names the work table the control fills, and DetDataSet is the grid's
        // dataset on that same table.
        control->setTmpTableName(QStringLiteral("tmpitens"));
        control->setDetDataSet(itens);
        // With AutoPost an accepted new number is posted at once; the AutoPost test turns this off
        // to see the insert state.
        control->setAutoPost(true);
    }

    // Goes to an existing order as leaving the number does.
    void open(int order)
    {
        // Calls DoExit directly instead of moving focus, so a window opened this way never has to
        // be shown.
        control->setRoundedValue(order);
        control->DoExit();
    }
    // Adds an item in the grid's dataset (the work table).
    void addItem(int item, const QString &description)
    {
        itens->Append();
        // The item takes the control's current number, so the new row belongs to the order being
        // shown.
        itens->FieldByName(QStringLiteral("codpedido"))->setAsInteger(control->AsInteger());
        itens->FieldByName(QStringLiteral("item"))->setAsInteger(item);
        itens->FieldByName(QStringLiteral("descricao"))->setAsString(description);
        itens->Post();
    }
    // Items of the work table as the detail dataset shows them.
    QStringList workItems() const
    {
        QStringList out;
        EXPECT_TRUE(itens->Active());
        // Refresh re-reads the table, so rows the control wrote or deleted show up before the
        // walk. The walk leaves the cursor at Eof.
        itens->Refresh();
        for (itens->First(); !itens->Eof(); itens->Next())
            out.append(itens->FieldByName(QStringLiteral("codpedido"))->AsString() + u'/' +
                       itens->FieldByName(QStringLiteral("descricao"))->AsString());
        return out;
    }

    // The pointers below refer to components made by form.create in the constructor.
    TForm form;
    TDatabase *database = nullptr;
    TTable *pedidos = nullptr;
    TTable *itens = nullptr;
    TKvCodControl *control = nullptr;
};

// Orders 110 and 120 with their items, a shared table of the work table's name holding a stale
// row (older databases have one), and one clerk's order window.
class KvCodControlTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skipped engine or a failed base setup leaves no database, so nothing below may run.
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral("create table pedidos (codpedido integer primary key, cliente varchar(30))"));
        db.exec(QStringLiteral("insert into pedidos values (110, 'Ana')"));
        db.exec(QStringLiteral("insert into pedidos values (120, 'Bruno')"));
        // The items table and the work table get the same columns and key, so rows can be copied
        // between them unchanged.
        for (const char *table : {"itens", "tmpitens"})
            db.exec(QStringLiteral("create table %1 (codpedido integer, item integer, descricao varchar(30), "
                                   "primary key (codpedido, item))")
                        .arg(QLatin1String(table)));
        db.exec(QStringLiteral("insert into itens values (110, 1, 'Camisa')"));
        db.exec(QStringLiteral("insert into itens values (110, 2, 'Cinto')"));
        db.exec(QStringLiteral("insert into itens values (120, 1, 'Sapato')"));
        // A stale row for order 99 in the shared table shows that loading replaces the work copy's
        // rows and that saving never touches the shared table.
        db.exec(QStringLiteral("insert into tmpitens values (99, 1, 'velho')"));
        // The alias file must exist before the window is built, because the window's database
        // resolves the alias from this folder.
        writeBytes(db.folder() + QStringLiteral("/Aliases.ini"),
                   db.aliasSection(QStringLiteral("Loja")).toUtf8());
        window = std::make_unique<OrderWindow>(db.folder(), QStringLiteral("Loja"));
        pedidos = window->pedidos;
        itens = window->itens;
        control = window->control;
        // A second edit gives focus somewhere to go, so leaving the control happens through a real
        // focus change.
        next = form().create<TEdit>(QStringLiteral("ECliente"));
        setBounds(control, 8, 8, 80, 24);
        setBounds(next, 8, 40, 80, 24);
    }

    TForm &form() { return window->form; }
    QStringList workItems() const { return window->workItems(); }
    // Reads committed rows straight from the database, bypassing the datasets, so an order left in
    // insert state does not show.
    QStringList orders() const { return db.rows(QStringLiteral("select codpedido from pedidos order by codpedido")); }

    // Focus is set before and after activation so the window shows with the other edit focused and
    // the control's enter logic has not yet run.
    void showWithFocus()
    {
        // The window's first focus goes to the other edit, not to the control.
        next->setFocus(Qt::OtherFocusReason);
        form().show();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        next->setFocus(Qt::OtherFocusReason);
    }

    // Records every message shown and answers questions from the scripted answers list in order.
    ScopedRecordingSink sink;
    std::unique_ptr<OrderWindow> window;
    TTable *pedidos = nullptr;
    TTable *itens = nullptr;
    TKvCodControl *control = nullptr;
    TEdit *next = nullptr;
};

TEST_P(KvCodControlTest, EnteringProposesTheNextNumberAndAnExistingOneLoadsItsItemsIntoTheWorkTable)
{
    showWithFocus();
    // Entering the control proposes the highest existing number plus one: 120 + 1 = 121.
    control->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(control->AsInteger(), 121);

    control->setRoundedValue(110);
    // Tabbing away runs the exit logic: 110 exists, so it is located and its items are loaded
    // without any question.
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(pedidos->FieldByName(QStringLiteral("cliente"))->AsString(), QStringLiteral("Ana"));
    // The work table "tmpitens" took the rows of "itens" (its name without "tmp"), the stale row gone.
    EXPECT_EQ(workItems(), (QStringList{QStringLiteral("110/Camisa"), QStringLiteral("110/Cinto")}));
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_P(KvCodControlTest, ANumberThatSkipsNumbersIsRefusedWithTheNextOneAndTheFocusStays)
{
    // With the sequence check on, a new number may not jump past the next free one.
    control->setGarantirSequencia(true);
    LocateKey(pedidos, QStringLiteral("codpedido"), {Variant::integer(120)});
    showWithFocus();
    control->setFocus(Qt::TabFocusReason);
    // 125 skips 121 to 124 while the current order is 120, so after the insert question is
    // answered yes the error is shown.
    control->setRoundedValue(125);
    sink->answers = {true};
    next->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(sink->messages.size(), 2);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Deseja Inserir um novo registro ????"));
    EXPECT_EQ(sink->messages[1].kind, MessageKind::Error);
    EXPECT_EQ(sink->messages[1].text,
              QStringLiteral(" Não é possível criar o documento -> 125 o proximo documento devera ser 121"));
    // The control falls back to the next valid number, 120 + 1, and keeps focus so the clerk must
    // correct it.
    EXPECT_EQ(control->AsInteger(), 121);
    EXPECT_EQ(QApplication::focusWidget(), control);
    EXPECT_EQ(orders(), (QStringList{QStringLiteral("110"), QStringLiteral("120")}));

    // A number below the current one is accepted: inserted, posted, the work table emptied.
    control->setRoundedValue(118);
    sink->answers = {true};
    int inserted = 0;
    // OnInsert fires once per accepted new document, counted here.
    control->OnInsert = [&](QObject *) { ++inserted; };
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(orders(), (QStringList{QStringLiteral("110"), QStringLiteral("118"), QStringLiteral("120")}));
    EXPECT_TRUE(workItems().isEmpty());
}

TEST_P(KvCodControlTest, DecliningGoesBackToTheCurrentDocumentWithItsItems)
{
    LocateKey(pedidos, QStringLiteral("codpedido"), {Variant::integer(120)});
    // OnAskNewRecord can change the question text before it is shown; here it appends the number.
    control->OnAskNewRecord = [&](QObject *, QString &message) { message += QStringLiteral(" (130)"); };
    int cancelled = 0;
    control->OnCancelInsert = [&](QObject *) { ++cancelled; };
    control->setRoundedValue(130);
    // Answering no declines the insert and fires OnCancelInsert.
    sink->answers = {false};
    control->DoExit();
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Deseja Inserir um novo registro ???? (130)"));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(control->AsInteger(), 120);
    EXPECT_EQ(workItems(), QStringList{QStringLiteral("120/Sapato")});
    EXPECT_EQ(orders(), (QStringList{QStringLiteral("110"), QStringLiteral("120")}));

    // Without InsertData a new number is not offered: back to the document found or current.
    control->setInsertData(false);
    control->setRoundedValue(131);
    control->DoExit();
    EXPECT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(control->AsInteger(), 120);
}

TEST_P(KvCodControlTest, WithoutAutoPostTheNewDocumentIsLeftInInsertState)
{
    control->setAutoPost(false);
    control->setRoundedValue(140);
    sink->answers = {true};
    control->DoExit();
    // The new order stays in insert state with its key set; only the Post below writes it to the
    // database.
    EXPECT_EQ(pedidos->State(), TDataSet::dsInsert);
    EXPECT_EQ(pedidos->FieldByName(QStringLiteral("codpedido"))->AsInteger(), 140);
    EXPECT_EQ(orders(), (QStringList{QStringLiteral("110"), QStringLiteral("120")}));
    pedidos->Post();
    EXPECT_EQ(orders(), (QStringList{QStringLiteral("110"), QStringLiteral("120"), QStringLiteral("140")}));
}

TEST_P(KvCodControlTest, NamesThatAreNoIdentifiersAreRefusedBeforeAnyStatement)
{
    // The work-table name carries a second statement, so the name check must reject it before any
    // SQL runs.
    control->setTmpTableName(QStringLiteral("tmpitens; drop table pedidos"));
    control->setRoundedValue(110);
    // The refusal shows one error naming the control and the value, then aborts with EAbort; the
    // orders table is untouched.
    EXPECT_THROW(control->DoExit(), EAbort);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text,
              QStringLiteral(" Nome inválido em ECodPedido: \"tmpitens; drop table pedidos\""));
    EXPECT_EQ(orders(), (QStringList{QStringLiteral("110"), QStringLiteral("120")}));
}

TEST_P(KvCodControlTest, TwoClerksOnDifferentOrdersEachKeepTheirOwnItemsAndSaveThem)
{
    // A second window on another alias name opens its own connection, asserted on the next line.
    OrderWindow second(db.folder(), QStringLiteral("LojaB"));
    ASSERT_NE(second.database->Connection(), window->database->Connection());
    window->open(110);
    // Loading order 120 in the second window leaves the first window's work copy of order 110 as
    // it was.
    second.open(120);
    // Loading the second order emptied only the second clerk's work table.
    EXPECT_EQ(workItems(), (QStringList{QStringLiteral("110/Camisa"), QStringLiteral("110/Cinto")}));
    EXPECT_EQ(second.workItems(), QStringList{QStringLiteral("120/Sapato")});

    window->addItem(3, QStringLiteral("Gravata"));
    second.addItem(2, QStringLiteral("Meia"));
    // Each save writes that window's work copy back to the items table; the two orders differ, so
    // the saves do not overlap.
    second.control->SaveWorkCopy();
    window->control->SaveWorkCopy();
    // The second clerk looks at the first order: both see its three items.
    second.open(110);
    EXPECT_EQ(second.workItems().size(), 3);
    EXPECT_EQ(workItems().size(), 3);
    EXPECT_EQ(
        db.rows(QStringLiteral("select codpedido, item, descricao from itens order by codpedido, item")),
        (QStringList{QStringLiteral("110|1|Camisa"), QStringLiteral("110|2|Cinto"),
                     QStringLiteral("110|3|Gravata"), QStringLiteral("120|1|Sapato"),
                     QStringLiteral("120|2|Meia")}));
    // An item removed from the work copy is removed by saving; the shared table of the work
    // table's name was never touched.
    window->itens->First();
    window->itens->Delete();
    window->control->SaveWorkCopy();
    EXPECT_EQ(db.rows(QStringLiteral("select item from itens where codpedido = 110 order by item")),
              (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(db.rows(QStringLiteral("select codpedido from tmpitens")), QStringList{QStringLiteral("99")});
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_P(KvCodControlTest, AWorkCopyThatCannotBeWrittenBackLeavesTheOrderAsItWas)
{
    // The work copy has the detail table's key only: a description another order holds gets
    // into it, and the write-back fails after its delete.
    db.exec(QStringLiteral("create unique index itens_descricao on itens (descricao)"));
    window->open(110);
    window->addItem(3, QStringLiteral("Sapato"));
    window->itens->FieldByName(QStringLiteral("descricao"))->setDisplayLabel(QStringLiteral("Descrição"));
    // errorOf captures the text of the error the failing save raises.
    const QString message = errorOf([&] { window->control->SaveWorkCopy(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Já existe um registro com"))) << message.toStdString();
    // Both original items remain, so the delete the write-back made before the failing insert was
    // undone.
    EXPECT_EQ(db.rows(QStringLiteral("select item from itens where codpedido = 110 order by item")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// Instantiates the parameterised fixture once per database engine.
KV_ON_EVERY_ENGINE(KvCodControlTest);

} // namespace
