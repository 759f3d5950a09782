/*
 * Runs KvSql, NextMaxCode and the TKvQuery family against a real database for each engine the
 * parameterised fixture is run on. SetUp builds a cores table and an eventos table of five
 * timestamps around one day. It points a TKvDataCenter at the test connection and attaches a
 * TKvQuery and a TKvReadOnlyQuery to that hub. Each test sends statements through KvSql and reads
 * results back through the column helper or db.rows. Several tests switch the hub's protocol
 * part-way, so later assertions in a test depend on the protocol set earlier in it.
 */
#include "data/KvQuery.h"

#include "platform/db/Bde.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;

// A query class of another layer that bears the desktop layer's class name.
namespace foreign {
// ResolveConnection connects the pointer the test assigned and hands it back. The date test lists
// this class among the kinds that widen, as it does the desktop TQuery.
class TQuery : public kv::TCustomSqlQuery {
    Q_OBJECT
public:
    // Not owned: the date test points it at the fixture's connection before any statement runs,
    // since ResolveConnection dereferences it.
    kv::TDbConnection *connection = nullptr;

protected:
    kv::TDbConnection *ResolveConnection() override
    {
        connection->Connect();
        return connection;
    }
};
} // namespace foreign

namespace {

// Parses ISO date-time text with DateTimeToDays and wraps the day count as a Date variant; textOf
// turns such a value back into ISO text.
Variant at(const char *dateTime)
{
    return Variant::date(DateTimeToDays(QDateTime::fromString(QLatin1String(dateTime), Qt::ISODate)));
}

// Dates print as ISO text and every other value as its type name, a blank and its text, so an
// expectation like "Integer -1" pins both the bound type and the value.
QString textOf(const Variant &value)
{
    if (value.type() == VarType::Date)
        return DaysToDateTime(value.asDoubleRaw()).toString(Qt::ISODate);
    return Variant::typeName(value.type()) + u' ' + value.toText();
}

// A colour and an events table, a hub on this test's database, and the family's queries on it.
class KvQueryTest : public DatabaseTest {
protected:
    // Returns early when the engine is skipped or the base setup failed, leaving the hub and
    // queries unattached.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral(
            "create table cores (codcor varchar(5) primary key, cor varchar(20), flag integer, "
            "ativo boolean, tamanho smallint)"));
        const QString insert = QStringLiteral("insert into cores values (?, ?, ?, ?, ?)");
        // Row "05" has flag -1, ativo false and tamanho 1, and row "07" has flag 0, ativo true and
        // tamanho 2; the bind tests pick rows by exactly these values.
        db.exec(insert, {"05", "BLUE", -1, false, 1});
        db.exec(insert, {"07", "RED", 0, true, 2});
        db.exec(QStringLiteral("create table eventos (id integer primary key, quando timestamp)"));
        // Id 1 is just before 2024-03-10, ids 2 to 4 fall inside that day, and id 5 is the next
        // midnight, so widening a bound to the day's start or end moves which ids match.
        const char *moments[] = {"2024-03-09 23:59:59", "2024-03-10 00:00:00", "2024-03-10 10:30:00",
                                 "2024-03-10 23:59:59", "2024-03-11 00:00:00"};
        for (int i = 0; i < 5; ++i)
            db.exec(QStringLiteral("insert into eventos values (?, ?)"), {i + 1, QLatin1String(moments[i])});
        db.configure(connection);
        hub.setConnection(&connection);
        // The baseline protocol follows the engine; tests that switch protocol compare against
        // this.
        hub.setDataBaseProtocol(db.postgres() ? TKvDataCenter::DbpPostGreSql : TKvDataCenter::DbpInterBase);
        // Object names appear in the error messages that some tests match word for word.
        query.setObjectName(QStringLiteral("Q1"));
        query.setKvDataCenter(&hub);
        readOnly.setObjectName(QStringLiteral("R1"));
        readOnly.setKvDataCenter(&hub);
    }

    // Steps from First to Eof and collects the field as text, leaving the cursor at the end.
    static QStringList column(TDataSet &ds, const char *field)
    {
        QStringList values;
        for (ds.First(); !ds.Eof(); ds.Next())
            values.append(ds.FieldByName(QLatin1String(field))->AsString());
        return values;
    }

    TKvConnection connection;
    TKvDataCenter hub;
    TKvQuery query;
    TKvReadOnlyQuery readOnly;
};

} // namespace

TEST_P(KvQueryTest, SelectsOpenInLowerCaseAndOtherStatementsExecute)
{
    // A select is opened, so the query stays Active, and the leading blanks survive the
    // lower-casing.
    KvSql(&query, QStringLiteral("  SELECT CodCor, Cor FROM Cores WHERE Cor = 'BLUE'"));
    EXPECT_TRUE(query.Active());
    // Literals keep their case: the engines compare texts with case.
    EXPECT_EQ(query.SQL(), QStringList{QStringLiteral("  select codcor, cor from cores where cor = 'BLUE'")});
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("05")});
    // So do quoted names, which PostgreSQL tells apart by case.
    db.exec(QStringLiteral("create table \"Tons\" (\"NomeTom\" varchar(10))"));
    db.exec(QStringLiteral("insert into \"Tons\" values ('Claro')"));
    KvSql(&readOnly, QStringLiteral("SELECT \"NomeTom\" FROM \"Tons\" WHERE \"NomeTom\" <> 'CLARO'"));
    EXPECT_EQ(column(readOnly, "NomeTom"), QStringList{QStringLiteral("Claro")});

    // A non-select is executed, not opened, so the query ends inactive; the two values fill :c and
    // :k in order.
    KvSql(&query, QStringLiteral("UPDATE Cores SET Cor = :c WHERE CodCor = :k"), {"Azul Claro", "05"});
    EXPECT_FALSE(query.Active());
    // The values typed by users are bound, not lower-cased into the text.
    EXPECT_EQ(db.rows(QStringLiteral("select cor from cores where codcor = '05'")),
              QStringList{QStringLiteral("Azul Claro")});

    // A query's own open lower-cases its text as well, by the same rule.
    query.setSQLText(QStringLiteral("Select COR from CORES where CodCor >= :K And Cor <> 'RED' order by 1"));
    // Index 0 is :K, the only parameter in the text.
    query.setParamValue(0, "05");
    // Open alone, without KvSql, still rewrites the text.
    query.Open();
    EXPECT_EQ(query.SQLText(),
              QStringLiteral("select cor from cores where codcor >= :k and cor <> 'RED' order by 1"));
    EXPECT_EQ(column(query, "cor"), QStringList{QStringLiteral("Azul Claro")});
    // Parameters keep their values through the rewrite.
    EXPECT_EQ(query.Params()[0].AsString(), QStringLiteral("05"));
}

TEST_P(KvQueryTest, NullsAndTruthValuesBindOnDateBooleanAndSmallintColumns)
{
    // Null binds 0, the zero of the column it meets: the day 30/12/1899, False, 0.
    KvSql(&query, QStringLiteral("select id from eventos where quando >= :d order by id"), {Variant::null()});
    EXPECT_EQ(column(query, "id"), QStringList({"1", "2", "3", "4", "5"}));
    // The null bound on the boolean column matches only "05", whose ativo is false.
    KvSql(&query, QStringLiteral("select codcor from cores where ativo = :a"), {Variant::null()});
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("05")});
    // The null bound on the small integer is 0, below both sizes 1 and 2.
    KvSql(&query, QStringLiteral("select codcor from cores where tamanho > :t order by 1"),
          {Variant::null()});
    EXPECT_EQ(column(query, "codcor"), QStringList({"05", "07"}));
    // True is 1 in a small-integer column.
    KvSql(&query, QStringLiteral("select codcor from cores where tamanho = :t"), {true});
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("05")});

    // On a MySQL 4.1 hub truth values bind as -1 and 0, in Boolean columns too.
    hub.setDataBaseProtocol(TKvDataCenter::DbpMySql41);
    // False binds 0 here and still finds "05".
    KvSql(&query, QStringLiteral("select codcor from cores where ativo = :a"), {false});
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("05")});
    // True goes to ativo and false to tamanho; the read-back shows ativo as true and tamanho as
    // "0".
    KvSql(&query, QStringLiteral("update cores set ativo = :a, tamanho = :t where codcor = :c"),
          {true, false, "05"});
    KvSql(&query, QStringLiteral("select ativo, tamanho from cores where codcor = '05'"));
    EXPECT_TRUE(query.FieldByName(QStringLiteral("ativo"))->AsBoolean());
    EXPECT_EQ(query.FieldByName(QStringLiteral("tamanho"))->AsString(), QStringLiteral("0"));
}

TEST_P(KvQueryTest, BooleansBindAsMinusOneOnMySql41AndUnchangedElsewhere)
{
    hub.setDataBaseProtocol(TKvDataCenter::DbpMySql41);
    // True binds as Integer -1 and so matches "05", whose flag is -1.
    KvSql(&query, QStringLiteral("select codcor from cores where flag = :f"), {true});
    EXPECT_EQ(textOf(query.Params()[0].Value()), QStringLiteral("Integer -1"));
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("05")});
    // The read-only query binds the same way: false becomes Integer 0 and finds "07".
    KvSql(&readOnly, QStringLiteral("select codcor from cores where flag = :f"), {false});
    EXPECT_EQ(textOf(readOnly.Params()[0].Value()), QStringLiteral("Integer 0"));
    EXPECT_EQ(column(readOnly, "codcor"), QStringList{QStringLiteral("07")});

    hub.setDataBaseProtocol(TKvDataCenter::DbpInterBase);
    // On DbpInterBase the value keeps its Boolean type and ativo = true finds "07".
    KvSql(&query, QStringLiteral("select codcor from cores where ativo = :a"), {true});
    EXPECT_EQ(query.Params()[0].Value().type(), VarType::Boolean);
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("07")});

    // Null binds 0, whatever the kind of query.
    KvSql(&query, QStringLiteral("select codcor from cores where flag = :f"), {Variant::null()});
    EXPECT_EQ(textOf(query.Params()[0].Value()), QStringLiteral("Integer 0"));
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("07")});

    // The highest index decides how many values bind: -1 binds none.
    KvSql(&query, QStringLiteral("select codcor from cores where flag = :f"), {-1, 5}, 0);
    EXPECT_EQ(column(query, "codcor"), QStringList{QStringLiteral("05")});
    // With -1 the text value is never bound; the statement has no parameter and counts both rows.
    KvSql(&query, QStringLiteral("select count(*) as n from cores"), {"ignored"}, -1);
    EXPECT_EQ(column(query, "n"), QStringList{QStringLiteral("2")});
}

TEST_P(KvQueryTest, PlainQueriesWidenDatesByTheComparisonBeforeTheirMarker)
{
    // Writes an alias file so the alias-based TDatabase and TQuery below can find this test's
    // database under the name "Eventos".
    writeBytes(db.folder() + QStringLiteral("/Aliases.ini"),
               db.aliasSection(QStringLiteral("Eventos")).toUtf8());
    TDatabase database;
    database.setAliasName(QStringLiteral("Eventos"));
    database.setAliasDir(db.folder());
    database.setDatabaseName(QStringLiteral("Eventos"));
    TQuery bde;
    bde.setDatabaseName(QStringLiteral("Eventos"));
    foreign::TQuery named;
    named.connection = &connection;
    TSqlQuery plain;
    plain.setConnection(&connection);
    TReadOnlyQuery plainReadOnly;
    plainReadOnly.setConnection(&connection);

    const QString between =
        QStringLiteral("select id from eventos where quando >= :de and quando <= :ate order by id");
    // Both bounds get the same 10:30 moment, so any difference in the results comes from widening.
    const Variant morning = at("2024-03-10T10:30:00");
    struct Kind {
        const char *name;
        TCustomSqlQuery *dataSet;
        bool widens;
    };
    // The four non-Kv kinds widen; TKvQuery and TKvReadOnlyQuery bind the moment as given.
    const Kind kinds[] = {
        {"TQuery", &bde, true},      {"foreign TQuery", &named, true},
        {"TSqlQuery", &plain, true}, {"TReadOnlyQuery", &plainReadOnly, true},
        {"TKvQuery", &query, false}, {"TKvReadOnlyQuery", &readOnly, false},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        // The same text and values go to every kind; SCOPED_TRACE names the failing one.
        KvSql(k.dataSet, between, {morning, morning});
        if (k.widens) {
            // ">=" widens to the day's first second and "<=" to its last, so ids 2, 3 and 4 match
            // and the next midnight, id 5, does not.
            EXPECT_EQ(textOf(k.dataSet->Params()[0].Value()), QStringLiteral("2024-03-10T00:00:00"));
            EXPECT_EQ(textOf(k.dataSet->Params()[1].Value()), QStringLiteral("2024-03-10T23:59:59"));
            EXPECT_EQ(column(*k.dataSet, "id"), QStringList({"2", "3", "4"}));
        } else {
            EXPECT_EQ(textOf(k.dataSet->Params()[0].Value()), QStringLiteral("2024-03-10T10:30:00"));
            // Unwidened, the range 10:30 to 10:30 holds only id 3.
            EXPECT_EQ(column(*k.dataSet, "id"), QStringList{QStringLiteral("3")});
        }
    }

    struct Case {
        const char *condition;
        const char *bound;
    };
    const Case cases[] = {
        // The nearest operator decides, not one further back.
        {"id > 1 and quando < :d", "2024-03-10T00:00:00"},
        {"id > 1 and quando>=:d", "2024-03-10T00:00:00"},
        {"id < 9 and quando > :d", "2024-03-10T23:59:59"},
        {"quando = :d", "2024-03-10T00:00:00"},            // no operator before it: midnight
        {"quando>:d", "2024-03-10T00:00:00"},              // ">" counts only with its blank
        {"id > 1 and quando = :d", "2024-03-10T23:59:59"}, // the search goes on backwards
        // The marker is the colon of the parameter's rank, here one inside the literal.
        {"quando <= '2024-03-10 10:00:00' and quando = :d", "2024-03-10T23:59:59"},
        {"quando >= '2024-03-10 10:00:00' and quando = :d", "2024-03-10T00:00:00"},
    };
    // Each condition has one marker bound to 10:30; the bound value shows which end of the day the
    // search chose.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        KvSql(&plain, QStringLiteral("select id from eventos where ") + QLatin1String(c.condition),
              {morning});
        EXPECT_EQ(textOf(plain.Params()[0].Value()), QLatin1String(c.bound));
    }
}

TEST_P(KvQueryTest, NextMaxCodeIsOneMoreThanTheLargestOrOne)
{
    db.exec(QStringLiteral("create table grupos (codigo integer, filial integer)"));
    // An empty table gives 1.
    EXPECT_EQ(textOf(NextMaxCode(&query, QStringLiteral("grupos"), QStringLiteral("Codigo"))),
              QStringLiteral("Integer 1"));
    db.exec(QStringLiteral("insert into grupos values (3, 1), (41, 2), (7, 1)"));
    // Table and field names differ in case from the schema and are still found; the largest code
    // 41 gives 42.
    EXPECT_EQ(textOf(NextMaxCode(&readOnly, QStringLiteral("Grupos"), QStringLiteral("codigo"))),
              QStringLiteral("Integer 42"));
    // The extra clause narrows the maximum to filial 1, whose largest code is 7, giving 8.
    EXPECT_EQ(textOf(NextMaxCode(&query, QStringLiteral("grupos"), QStringLiteral("codigo"),
                                 QStringLiteral("where filial = 1"))),
              QStringLiteral("Integer 8"));
    // No row matches filial 9, so the result falls back to 1.
    EXPECT_EQ(textOf(NextMaxCode(&query, QStringLiteral("grupos"), QStringLiteral("codigo"),
                                 QStringLiteral("where filial = 9"))),
              QStringLiteral("Integer 1"));
}

TEST_P(KvQueryTest, NewRecordsStartSmallIntegersAndBooleansAtZero)
{
    // A select of every column on one table opens editable, which Append needs.
    KvSql(&query, QStringLiteral("select * from cores"));
    ASSERT_TRUE(query.CanModify());
    QString seen;
    // The handler runs on Append after the defaults are set: ativo and tamanho get zero values,
    // while the plain integer flag stays null.
    query.OnNewRecord = [&seen](TDataSet *ds) {
        seen = ds->FieldByName(QStringLiteral("ativo"))->AsString() + u'/' +
               ds->FieldByName(QStringLiteral("tamanho"))->AsString() + u'/' +
               (ds->FieldByName(QStringLiteral("flag"))->IsNull() ? QStringLiteral("null")
                                                                  : QStringLiteral("set"));
    };
    query.Append();
    EXPECT_EQ(seen, QStringLiteral("False/0/null"));
    query.FieldByName(QStringLiteral("codcor"))->setAsString(QStringLiteral("09"));
    // db.rows joins columns with '|' and shows a null as <null>.
    query.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select tamanho, flag from cores where codcor = '09'")),
              QStringList{QStringLiteral("0|<null>")});
}

TEST_P(KvQueryTest, ReadOnlyQueryOpensOnlyWithAHub)
{
    ScopedRecordingSink sink;
    // This query has a connection but no hub; Open throws EAbort after exactly one error message.
    TKvReadOnlyQuery orphan;
    orphan.setObjectName(QStringLiteral("Orphan"));
    orphan.setConnection(&connection);
    orphan.setSQLText(QStringLiteral("select * from cores"));
    EXPECT_THROW(orphan.Open(), EAbort);
    EXPECT_FALSE(orphan.Active());
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink->messages[0].text,
              QStringLiteral(" Não foi definido o KvDataCenter no  Orphan Impossível proseguir"));

    // On MS Access an empty text parameter is sent as "0".
    db.exec(QStringLiteral("insert into cores (codcor, cor) values ('0', 'ZERO')"));
    hub.setDataBaseProtocol(TKvDataCenter::DbpMsAccess);
    readOnly.setSQLText(QStringLiteral("select cor from cores where codcor = :c"));
    // Set before Open; the conversion to "0" is seen in the parameter after opening.
    readOnly.setParamValue(0, "");
    readOnly.Open();
    EXPECT_EQ(readOnly.Params()[0].AsString(), QStringLiteral("0"));
    EXPECT_EQ(column(readOnly, "cor"), QStringList{QStringLiteral("ZERO")});
    readOnly.Close();
    // Back on DbpInterBase the empty text is sent unchanged and no row has an empty key, so the
    // result is empty.
    hub.setDataBaseProtocol(TKvDataCenter::DbpInterBase);
    readOnly.setParamValue(0, "");
    readOnly.Open();
    EXPECT_TRUE(readOnly.IsEmpty());
}

TEST_P(KvQueryTest, RefusedCallsReportAndLeaveTheDatasetAsItWas)
{
    ScopedRecordingSink sink;
    // A null dataset is reported as an error but KvSql returns without throwing.
    KvSql(nullptr, QStringLiteral("select * from cores"));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" O parametro Query Em KvSql esta Nulo ou NIL"));

    TKvQuery orphan;
    orphan.setObjectName(QStringLiteral("Q2"));
    orphan.setConnection(&connection);
    orphan.setSQLText(QStringLiteral("select * from cores"));
    // A TKvQuery with no hub still opens here through its own connection, unlike TKvReadOnlyQuery.
    orphan.Open();
    TKvReadOnlyQuery orphanReadOnly;
    orphanReadOnly.setObjectName(QStringLiteral("R2"));
    // TTable and a bare TDataSet are outside the accepted classes and are refused by class.
    TTable table;
    TDataSet memory;
    struct Case {
        TDataSet *dataSet;
        const char *message;
    };
    const Case cases[] = {
        {&orphan, " Não foi vinculado o KvDataCenter no Componente Q2"},
        {&orphanReadOnly, " Não foi vinculado o KvDataCenter no Componente R2"},
        {&table, " Classe não permitida pelo procedimento em KvSql  TTable"},
        {&memory, " Classe não permitida pelo procedimento em KvSql  TDataSet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        sink->messages.clear();
        // Each refusal throws EAbort with one error message, before the delete can run.
        EXPECT_THROW(KvSql(c.dataSet, QStringLiteral("delete from cores")), EAbort);
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink->messages[0].text, QString::fromUtf8(c.message));
    }
    // The refused call left the open query, its text and the table's two rows untouched.
    EXPECT_TRUE(orphan.Active());
    EXPECT_EQ(orphan.SQLText(), QStringLiteral("select * from cores"));
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from cores")), QStringList{QStringLiteral("2")});

    // Errors of the database pass through as they are.
    EXPECT_THROW(KvSql(&query, QStringLiteral("select * from no_such_table")), EDatabaseError);
}

KV_ON_EVERY_ENGINE(KvQueryTest);

#include "KvQueryTest.moc"
