#include "platform/db/Bde.h"
#include "shared/KvRoutines.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The colours available per reference, behind the alias "Tovo" of this test's database.
class LocateKeyTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeBytes(db.folder() + QStringLiteral("/Aliases.ini"),
                   db.aliasSection(QStringLiteral("Tovo")).toUtf8());
        db.exec(QStringLiteral("create table MercCores (RefA varchar(10), CodCor varchar(5))"));
        for (const auto &[refa, cor] :
             {std::pair{"100", "05"}, std::pair{"100", "5"}, std::pair{"abc", "07"}, std::pair{"ABD", "AZ"}})
            db.exec(QStringLiteral("insert into MercCores values (?, ?)"), {refa, cor});
        tovo.setAliasName(QStringLiteral("Tovo"));
        tovo.setDatabaseName(QStringLiteral("Tovo"));
        tovo.setAliasDir(db.folder());
        table.setDatabaseName(QStringLiteral("Tovo"));
        table.setTableName(QStringLiteral("MercCores"));
    }

    QString current(TDataSet &ds) const
    {
        return ds.FieldByName(QStringLiteral("RefA"))->AsString() + u'/' +
               ds.FieldByName(QStringLiteral("CodCor"))->AsString();
    }

    TDatabase tovo;
    TTable table;
};

} // namespace

TEST_P(LocateKeyTest, TableFormComparesTwoKeysExactlyAndOneWithoutCase)
{
    const QString key = QStringLiteral("RefA;CodCor");
    // Closed and without index fields: both are taken on the way.
    EXPECT_TRUE(LocateKey(&table, key, {"100", "5"}));
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.IndexFieldNames(), key);
    EXPECT_EQ(current(table), QStringLiteral("100/5"));

    struct Case {
        QList<Variant> values;
        bool found;
        const char *standsOn;
    };
    const Case twoKeys[] = {
        {{"100", "05"}, true, "100/05"},
        {{"ABC", "07"}, false, "100/05"}, // another case is another key
        {{"abc", "07"}, true, "abc/07"},
        {{"100", "050"}, false, "abc/07"},
    };
    for (const Case &c : twoKeys) {
        SCOPED_TRACE(c.values.first().toText().toStdString() + "/" + c.values.last().toText().toStdString());
        // Through the dataset form as well: a table takes the table form.
        EXPECT_EQ(LocateKey(static_cast<TDataSet *>(&table), key, c.values), c.found);
        EXPECT_EQ(current(table), QLatin1String(c.standsOn));
    }

    // One value: the key field's text in upper case against the value's. What the table then
    // stands on decides, so a value that differs only in case matches the record it is on.
    const QString codCor = QStringLiteral("CodCor");
    EXPECT_TRUE(LocateKey(&table, codCor, {"AZ"}));
    EXPECT_EQ(table.IndexFieldNames(), codCor);
    EXPECT_EQ(current(table), QStringLiteral("ABD/AZ"));
    EXPECT_TRUE(LocateKey(&table, codCor, {"az"}));
    EXPECT_FALSE(LocateKey(&table, codCor, {"07x"}));
    EXPECT_EQ(current(table), QStringLiteral("ABD/AZ"));
}

TEST_P(LocateKeyTest, OtherDatasetsOpenAndLocateWithoutCase)
{
    TQuery query;
    query.setDatabaseName(QStringLiteral("Tovo"));
    query.setSQLText(QStringLiteral("select * from MercCores order by RefA, CodCor"));
    EXPECT_TRUE(LocateKey(&query, QStringLiteral("RefA;CodCor"), {"ABC", "07"}));
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(current(query), QStringLiteral("abc/07"));
    EXPECT_FALSE(LocateKey(&query, QStringLiteral("RefA;CodCor"), {"100", "050"}));
    EXPECT_EQ(current(query), QStringLiteral("abc/07"));
}

TEST_P(LocateKeyTest, DatabaseErrorsPassThrough)
{
    TTable missing;
    missing.setDatabaseName(QStringLiteral("Tovo"));
    missing.setTableName(QStringLiteral("NoSuchTable"));
    EXPECT_THROW(LocateKey(&missing, QStringLiteral("RefA"), {"100"}), EDatabaseError);
    EXPECT_THROW(LocateKey(&table, QStringLiteral("NoSuchField"), {"100"}), EDatabaseError);
}

KV_ON_EVERY_ENGINE(LocateKeyTest);
