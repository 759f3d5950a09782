/*
 * Checks the data hub and its query classes: the published properties in order with their
 * defaults, the protocol enum, registration by class name, and references that clear when their
 * component is deleted. It also covers queries and metadata taking the hub's connection, the type
 * check on scratch queries, the process-wide branch field name, and reading the branch code from a
 * configuration dataset. Most tests use plain objects; only the last fixture runs on a database,
 * once per engine.
 */
#include "data/KvDataCenter.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/reports/Report.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;

namespace {

// Starting at propertyOffset skips inherited properties such as objectName, so only the class's
// own properties come back, in declaration order.
QStringList ownPropertyNames(const QMetaObject &meta)
{
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(QLatin1String(meta.property(i).name()));
    return names;
}

} // namespace

TEST(KvDataCenterTest, PublishesItsPropertiesInOrderWithTheirStartingValues)
{
    // The customisation restore sets properties by name, so the test fixes both the set of names
    // and their order.
    EXPECT_EQ(ownPropertyNames(TKvDataCenter::staticMetaObject),
              QStringList({"Connection", "Tabelas", "Campos", "Desc_CodFilial", "Conf", "ReadOnlyQuery",
                           "ReadOnlyQuery2", "DataBaseProtocol", "UserTable", "UserModulos", "Modulos",
                           "PathManager", "UsarCriptografia", "KvMetaData", "RbReport"}));
    const QMetaEnum protocols = QMetaEnum::fromType<TKvDataCenter::TDataBaseProtocol>();
    // Five protocols whose values run 0 to 4 in declaration order, so a stored integer maps to the
    // same protocol.
    ASSERT_EQ(protocols.keyCount(), 5);
    const char *names[] = {"DbpMySql41", "DbpInterBase", "DbpPostGreSql", "DbpMsAccess", "DbpOracle"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(protocols.key(i), names[i]);
        EXPECT_EQ(protocols.value(i), i);
    }

    TKvDataCenter hub;
    EXPECT_EQ(hub.DataBaseProtocol(), TKvDataCenter::DbpMySql41);
    EXPECT_TRUE(hub.UsarCriptografia());
    EXPECT_TRUE(hub.Desc_CodFilial().isEmpty());
    // The branch code is 0 until ReadBranchCode has read one.
    EXPECT_EQ(hub.BranchCode(), 0);
    // The customisation restore sets them by name.
    EXPECT_TRUE(hub.setProperty("DataBaseProtocol", QStringLiteral("DbpPostGreSql")));
    EXPECT_EQ(hub.DataBaseProtocol(), TKvDataCenter::DbpPostGreSql);

    TKvQuery query;
    EXPECT_TRUE(query.RequestLive());
    EXPECT_TRUE(ownPropertyNames(TKvQuery::staticMetaObject).contains(QStringLiteral("KvDataCenter")));
    EXPECT_TRUE(
        ownPropertyNames(TKvReadOnlyQuery::staticMetaObject).contains(QStringLiteral("KvDataCenter")));
}

TEST(KvDataCenterTest, ClassesAreRegisteredByName)
{
    // Registration must run first; the lowercase connection name shows that lookup does not need
    // the exact case.
    RegisterKvDataCenter();
    struct Case {
        const char *name;
        std::function<bool(QObject *)> isIt;
    };
    const Case cases[] = {
        {"TKvDataCenter", [](QObject *o) { return qobject_cast<TKvDataCenter *>(o) != nullptr; }},
        {"tkvconnection", [](QObject *o) { return qobject_cast<TKvConnection *>(o) != nullptr; }},
        {"TKvMetadata", [](QObject *o) { return qobject_cast<TKvMetadata *>(o) != nullptr; }},
        {"TKvQuery", [](QObject *o) { return qobject_cast<TKvQuery *>(o) != nullptr; }},
        {"TKvReadOnlyQuery", [](QObject *o) { return qobject_cast<TKvReadOnlyQuery *>(o) != nullptr; }},
    };
    TForm owner;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each created object is held by a unique_ptr for the length of its loop iteration.
        std::unique_ptr<QObject> made(CreateComponent(QLatin1String(c.name), &owner, nullptr));
        ASSERT_TRUE(made);
        EXPECT_TRUE(c.isIt(made.get()));
    }
}

TEST(KvDataCenterTest, ReferencesEmptyWhenTheirComponentGoes)
{
    TKvDataCenter hub;
    struct Case {
        const char *property;
        std::function<QObject *()> make;
    };
    const Case cases[] = {
        {"Connection", [] { return new TKvConnection; }},
        {"Tabelas", [] { return new TDataSource; }},
        {"Campos", [] { return new TDataSource; }},
        {"Conf", [] { return new TDataSource; }},
        {"ReadOnlyQuery", [] { return new TKvReadOnlyQuery; }},
        {"ReadOnlyQuery2", [] { return new TKvReadOnlyQuery; }},
        {"UserTable", [] { return new TDataSource; }},
        {"UserModulos", [] { return new TDataSource; }},
        {"Modulos", [] { return new TDataSource; }},
        {"PathManager", [] { return new TKvPathManager; }},
        {"KvMetaData", [] { return new TKvMetadata; }},
        {"RbReport", [] { return new TppReport; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        QObject *component = c.make();
        // Looks each property up by name, so a renamed or missing property fails at isValid
        // instead of crashing.
        const QMetaProperty p = hub.metaObject()->property(hub.metaObject()->indexOfProperty(c.property));
        ASSERT_TRUE(p.isValid());
        ASSERT_TRUE(p.write(&hub, QVariant::fromValue(component)));
        EXPECT_EQ(p.read(&hub).value<QObject *>(), component);
        delete component;
        // After the component is deleted the property reads back as null rather than a dangling
        // pointer.
        EXPECT_EQ(p.read(&hub).value<QObject *>(), nullptr);
    }
}

// A descendant that extends the setter, as the registration form does.
class RecordingQuery : public TKvQuery {
public:
    void setKvDataCenter(TKvDataCenter *hub) override
    {
        calls.append(hub);
        TKvQuery::setKvDataCenter(hub);
    }
    QList<TKvDataCenter *> calls;
};

TEST(KvDataCenterTest, QueriesTakeTheHubsConnectionAndForgetAGoneHub)
{
    TKvConnection hubConnection, own;
    auto hub = std::make_unique<TKvDataCenter>();
    hub->setConnection(&hubConnection);

    RecordingQuery query, ownQuery;
    // This query has its own connection before the hub is set, so it keeps it while the others
    // take the hub's.
    ownQuery.setConnection(&own);
    TKvReadOnlyQuery readOnly;
    query.setKvDataCenter(hub.get());
    ownQuery.setKvDataCenter(hub.get());
    readOnly.setKvDataCenter(hub.get());
    EXPECT_EQ(query.Connection(), &hubConnection);
    EXPECT_EQ(ownQuery.Connection(), &own);
    EXPECT_EQ(readOnly.Connection(), &hubConnection);

    // A query moved to another hub no longer hears of the first one.
    TKvDataCenter other;
    ownQuery.setKvDataCenter(&other);
    // The records are cleared so that only calls made by the hub's destruction remain.
    ownQuery.calls.clear();
    query.calls.clear();

    // Destroying the hub tells each query still attached to it exactly once with null; the moved
    // query hears nothing and keeps the other hub.
    hub.reset();
    EXPECT_EQ(query.calls, QList<TKvDataCenter *>{nullptr});
    EXPECT_EQ(query.KvDataCenter(), nullptr);
    EXPECT_EQ(readOnly.KvDataCenter(), nullptr);
    EXPECT_TRUE(ownQuery.calls.isEmpty());
    EXPECT_EQ(ownQuery.KvDataCenter(), &other);
}

TEST(KvDataCenterTest, ScratchQueriesMustBeFamilyReadOnlyQueries)
{
    ScopedRecordingSink sink;
    TKvDataCenter hub;
    TKvReadOnlyQuery first, second;
    hub.setReadOnlyQuery(&first);
    hub.setReadOnlyQuery2(&second);
    EXPECT_TRUE(sink->messages.isEmpty());

    TReadOnlyQuery plainReadOnly;
    TDataSet plain;
    // Both a read-only query outside the family and a plain dataset are refused. Each gets one
    // error, the property becomes null and the first scratch query stays set.
    for (TDataSet *wrong : {static_cast<TDataSet *>(&plainReadOnly), &plain}) {
        sink->messages.clear();
        hub.setReadOnlyQuery2(wrong);
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
        EXPECT_EQ(
            sink->messages[0].text,
            QStringLiteral(" Não é possível definir um componente que não seje derivado do KvReadOnlyQuery"));
        EXPECT_EQ(hub.ReadOnlyQuery2(), nullptr);
        EXPECT_EQ(hub.ReadOnlyQuery(), &first);
    }
    sink->messages.clear();
    // Clearing with null is allowed and shows no message.
    hub.setReadOnlyQuery(nullptr);
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST(KvDataCenterTest, BranchFieldNameFollowsTheLastHubOrAssignment)
{
    TKvDataCenter first;
    // The branch field name is shared process-wide, with CodFilial as its default.
    EXPECT_EQ(TKvDataCenter::BranchFieldName(), QStringLiteral("CodFilial"));
    first.setDesc_CodFilial(QStringLiteral("Filial"));
    EXPECT_EQ(first.Desc_CodFilial(), QStringLiteral("Filial"));
    EXPECT_EQ(TKvDataCenter::BranchFieldName(), QStringLiteral("Filial"));
    TKvDataCenter second;
    // Constructing another hub resets the shared name to the default, though the first hub keeps
    // its own value.
    EXPECT_EQ(TKvDataCenter::BranchFieldName(), QStringLiteral("CodFilial"));
    EXPECT_EQ(first.Desc_CodFilial(), QStringLiteral("Filial"));
}

TEST(KvDataCenterTest, MetadataTakesTheHubsConnectionOnlyWhenItHasNone)
{
    TKvConnection hubConnection, own;
    TKvDataCenter hub;
    TKvMetadata bare, owned;
    owned.setConnection(&own);
    // The hub has no connection yet, so the metadata stays without one.
    hub.setKvMetaData(&bare); // no hub connection yet: nothing to give
    EXPECT_EQ(bare.Connection(), nullptr);
    hub.setConnection(&hubConnection);
    hub.setKvMetaData(&bare);
    EXPECT_EQ(bare.Connection(), &hubConnection);
    // Metadata with its own connection keeps it; the hub only fills in a missing one.
    hub.setKvMetaData(&owned);
    EXPECT_EQ(owned.Connection(), &own);
    EXPECT_EQ(hub.KvMetaData(), &owned);
}

namespace {

// An empty subclass gives the parameterised tests in this file their own fixture name.
class DataCenterDbTest : public DatabaseTest {};

} // namespace

TEST_P(DataCenterDbTest, ReadBranchCodeReadsTheBranchFieldOfTheConfiguration)
{
    db.exec(QStringLiteral("create table conf (CodFilial integer, Filial integer)"));
    db.exec(QStringLiteral("insert into conf values (7, 12)"));
    TKvConnection connection;
    db.configure(connection);
    TKvDataCenter hub;
    hub.setConnection(&connection);
    TKvReadOnlyQuery confQuery;
    confQuery.setKvDataCenter(&hub);
    confQuery.setSQLText(QStringLiteral("select * from conf"));
    TDataSource conf;
    conf.setDataSet(&confQuery);

    // Without Conf there is nothing to read, so the code stays 0.
    hub.ReadBranchCode(); // without Conf: nothing to read
    EXPECT_EQ(hub.BranchCode(), 0);
    hub.setConf(&conf);
    // The closed configuration query is opened and the default CodFilial column gives 7.
    hub.ReadBranchCode(); // opens the closed configuration query
    EXPECT_TRUE(confQuery.Active());
    EXPECT_EQ(hub.BranchCode(), 7);
    // Naming the Filial column makes the next read take 12 from it.
    hub.setDesc_CodFilial(QStringLiteral("Filial"));
    hub.ReadBranchCode();
    EXPECT_EQ(hub.BranchCode(), 12);
    hub.setDesc_CodFilial(QStringLiteral("NoSuchField"));
    // An unknown column raises a database error and leaves the last code, 12, in place.
    EXPECT_THROW(hub.ReadBranchCode(), EDatabaseError);
    EXPECT_EQ(hub.BranchCode(), 12);
}

// Instantiates the database fixture once per engine.
KV_ON_EVERY_ENGINE(DataCenterDbTest);
