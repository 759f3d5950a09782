/*
 * Exercises TKvLookupData. When the destination's search field changes, each mapping item reads a
 * column of the origin table through the auxiliary query. It writes that value into a destination
 * field between its prefix and suffix, appending when the field is a memo. Items hook the field's
 * change handler and chain to whatever handler was there, so the form's own runs last. The fixture
 * opens the orders query through the data center and leaves it in edit state so field writes fire
 * the lookup; map() adds one item keyed on codcli, and faults in setup show through the recording
 * sink and raise EAbort.
 */
#include "data/KvLookupData.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/db/Bde.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Customers (the origin table, read through a desktop-layer query on the alias "Tovo") and
// orders (the destination, a TKvQuery) whose customer code is the search field.
class KvLookupDataTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral("create table clientes (codcli varchar(5) primary key, nome varchar(20), "
                               "cidade varchar(20))"));
        db.exec(QStringLiteral("insert into clientes values ('1', 'Ana', 'Recife')"));
        db.exec(QStringLiteral("insert into clientes values ('2', 'Bruno', 'Natal')"));
        db.exec(QStringLiteral("create table pedidos (numero integer primary key, codcli varchar(5), "
                               "nome varchar(40), obs text)"));
        // The order's obs starts as "Pedido", which the memo test appends to.
        db.exec(QStringLiteral("insert into pedidos values (1, null, null, 'Pedido')"));
        writeBytes(db.folder() + QStringLiteral("/Aliases.ini"),
                   db.aliasSection(QStringLiteral("Tovo")).toUtf8());
        // The alias folder is set process-wide; TearDown empties it so it does not outlast the
        // test.
        TDatabase::SetAliasFolder(db.folder());
        aux.setDatabaseName(QStringLiteral("Tovo"));
        db.configure(connection);
        hub.setConnection(&connection);
        hub.setDataBaseProtocol(TKvDataCenter::DbpInterBase);
        pedidos.setKvDataCenter(&hub);
        pedidos.setSQLText(QStringLiteral("select numero, codcli, nome, obs from pedidos"));
        pedidos.Open();
        // Edit state lets the tests write fields and later Post.
        pedidos.Edit();
        // The object name appears in the fault messages.
        lookup.setObjectName(QStringLiteral("KvLookupData1"));
        lookup.setAuxQuery(&aux);
        lookup.setDataSetDestino(&pedidos);
    }
    void TearDown() override { TDatabase::SetAliasFolder(QString()); }

    // Adds an item that looks codcli up in clientes; the search field is given in capitals, yet
    // the lowercase codcli field is watched.
    TKvLookupDataItem *map(const char *destination, const char *result, const char *prefix = "",
                           const char *suffix = "")
    {
        TKvLookupDataItem *item = lookup.LookupDataEditor()->Add();
        item->setCampoDestino(QLatin1String(destination));
        item->setCampoResultadoOrigem(QLatin1String(result));
        item->setCampoChaveOrigem(QStringLiteral("codcli"));
        item->setTabelaOrigem(QStringLiteral("clientes"));
        item->setPrefixoDestino(QString::fromUtf8(prefix));
        item->setSufixoDestino(QString::fromUtf8(suffix));
        item->setCampoBuscaDestino(QStringLiteral("CODCLI"));
        return item;
    }
    TField *field(const char *name) { return pedidos.FieldByName(QLatin1String(name)); }

    ScopedRecordingSink sink;
    TKvConnection connection;
    TKvDataCenter hub;
    TKvQuery pedidos;
    TQuery aux;
    TKvLookupData lookup;
};

} // namespace

TEST_P(KvLookupDataTest, TheSearchFieldFillsTheDestinationBetweenPrefixAndSuffix)
{
    map("nome", "nome", "Cliente: ", ".");
    // Code 2 is Bruno, written as "Cliente: Bruno.".
    field("codcli")->setAsString(QStringLiteral("2"));
    EXPECT_EQ(field("nome")->AsString(), QStringLiteral("Cliente: Bruno."));
    // No match: prefix and suffix alone.
    field("codcli")->setAsString(QStringLiteral("9"));
    EXPECT_EQ(field("nome")->AsString(), QStringLiteral("Cliente: ."));
    pedidos.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select nome from pedidos")), QStringList{QStringLiteral("Cliente: .")});
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_P(KvLookupDataTest, AMemoDestinationCollectsOneValuePerChange)
{
    map("obs", "cidade");
    // obs is a text column, so each change adds the city after a space to what is there.
    for (const char *code : {"1", "2", "1"})
        field("codcli")->setAsString(QLatin1String(code));
    EXPECT_EQ(field("obs")->AsString(), QStringLiteral("Pedido Recife Natal Recife"));
}

TEST_P(KvLookupDataTest, ItemsOnOneFieldChainWithTheFormsHandlerLast)
{
    QStringList runs;
    // Set before the items, so it is the handler they find and chain to.
    field("codcli")->OnChange = [&](TField *) {
        runs.append(field("nome")->AsString() + u'|' + field("obs")->AsString());
    };
    map("nome", "nome");
    TKvLookupDataItem *second = map("obs", "cidade");
    // Each step runs and reaches the handler it found; the form's runs last and sees both values.
    field("codcli")->setAsString(QStringLiteral("1"));
    EXPECT_EQ(runs, QStringList{QStringLiteral("Ana|Pedido Recife")});
    // A field made anew (the dataset reopened) is not watched.
    pedidos.Cancel();
    pedidos.Close();
    pedidos.Open();
    pedidos.Edit();
    runs.clear();
    field("codcli")->setAsString(QStringLiteral("2"));
    EXPECT_TRUE(runs.isEmpty());
    // Neither item watches the new field, so nome is left empty.
    EXPECT_EQ(field("nome")->AsString(), QString());
    // Naming the field again hooks the new one.
    second->setCampoBuscaDestino(QStringLiteral("codcli"));
    field("codcli")->setAsString(QStringLiteral("2"));
    EXPECT_EQ(field("obs")->AsString(), QStringLiteral("Pedido Natal"));
}

TEST_P(KvLookupDataTest, ConfigurationFaultsAreReported)
{
    TKvReadOnlyQuery notBde;
    // A read-only query is no TQuery, so it is refused and the property stays empty.
    EXPECT_THROW(lookup.setAuxQuery(&notBde), EAbort);
    EXPECT_EQ(lookup.AuxQuery(), nullptr);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(
        sink->messages[0].text,
        QStringLiteral(" A propriedade AuxQuery deve conter um componente um TQuery ou uma classe derivada"));

    map("nome", "nome");
    // With no auxiliary query the change itself aborts.
    EXPECT_THROW(field("codcli")->setAsString(QStringLiteral("1")), EAbort);
    EXPECT_EQ(sink->messages.last().text, QStringLiteral(" Não foi definido o AuxQuery no KvLookupData1"));

    // A name that is no plain identifier never reaches the statement.
    lookup.setAuxQuery(&aux);
    // The origin table is checked as a plain identifier; the count staying 1 shows no statement
    // ran.
    lookup.LookupDataEditor()->Items(0)->setTabelaOrigem(QStringLiteral("clientes; drop table pedidos"));
    EXPECT_THROW(field("codcli")->setAsString(QStringLiteral("1")), EAbort);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from pedidos")), QStringList{QStringLiteral("1")});

    TKvLookupData alone;
    sink->messages.clear();
    // An item added to a lookup with no destination dataset reports it, once, when its search
    // field is named.
    alone.LookupDataEditor()->Add()->setCampoBuscaDestino(QStringLiteral("codcli"));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Não foi definido o dataset destino"));

    // Destroying the query empties the property.
    {
        TQuery gone;
        // The lookup lets go of a query when the query is destroyed.
        lookup.setAuxQuery(&gone);
    }
    EXPECT_EQ(lookup.AuxQuery(), nullptr);
}

TEST(KvLookupData, IsRegisteredAndOwnsItsMappings)
{
    RegisterKvLookupData();
    TForm form;
    // Created by class name with the form as owner; the unique_ptr, declared after the form,
    // deletes it first.
    std::unique_ptr<QObject> made(CreateComponent(QStringLiteral("TKvLookupData"), &form, nullptr));
    auto *lookup = qobject_cast<TKvLookupData *>(made.get());
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->LookupDataEditor()->Owner(), lookup);
    auto *replacement = new TKvLookupDataEditor(nullptr);
    // Replacing the editor makes the lookup its owner and the owner of the items it adds.
    lookup->setLookupDataEditor(replacement);
    EXPECT_EQ(lookup->LookupDataEditor(), replacement);
    EXPECT_EQ(replacement->Owner(), lookup);
    EXPECT_EQ(replacement->Add()->Owner(), lookup);
}

// Instantiates the TEST_P cases above; the plain TEST runs on its own.
KV_ON_EVERY_ENGINE(KvLookupDataTest);
