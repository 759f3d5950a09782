/*
 * Runs TSqlQuery, TReadOnlyQuery, TMetadata and TDbConnection against a database prepared by the
 * DatabaseTest helper on each engine, and tests the statement helpers on their own. The fixture
 * creates table merc with three rows and opens a connection named Conn. query() builds a query on
 * that connection, live only when asked; reread() opens a fresh query to show what the table
 * holds. The tests cover opening, scrolling and locating, field kinds, and live edits checked
 * against other users' changes. They also cover parameters, errors in the user's words,
 * master-detail, refresh, and long results read only as far as needed.
 */
#include "platform/db/SqlDataSet.h"

#include "support/DatabaseErrors.h"
#include "support/TestDatabases.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A merchandise table with three rows on each engine.
class SqlDataSetTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skipped engine or a failed base setup leaves no database to work on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // autoKey supplies the engine's form of an auto-numbered key, so the database fills id.
        db.exec(
            QStringLiteral("create table merc (id %1, refa varchar(10) not null, descricao varchar(40), qtd "
                           "integer, ativo boolean, preco numeric(10,2), quando date, tamanho smallint, obs "
                           "text, flag integer, situacao varchar(5) default 'novo')")
                .arg(db.autoKey()));
        const QString insert = QStringLiteral("insert into merc (refa, descricao, qtd, ativo, preco, quando, "
                                              "tamanho, flag) values (?, ?, ?, ?, ?, ?, ?, ?)");
        // Positional '?' markers, bound from the list in order.
        db.exec(insert, {"ABC-1", "Camisa Azul", 10, true, 59.9, "2024-01-31", 2, 1});
        db.exec(insert, {"abc-2", "camisa branca", 0, false, 39.5, "2024-02-29", 3, 0});
        // The third row leaves quando and tamanho null, which a later test reads on the last
        // record.
        db.exec(insert, {"XYZ", QString::fromUtf8("Calça"), 5, true, 120.0, QVariant(), QVariant(), 0});
        connection = connect();
        connection->setObjectName(QStringLiteral("Conn"));
    }

    // Not opened: callers may add fields or set parameters first, and `live` only asks for writing
    // back, which the SQL must still allow.
    std::unique_ptr<TSqlQuery> query(const QString &sql, bool live = false)
    {
        auto q = std::make_unique<TSqlQuery>();
        q->setObjectName(QStringLiteral("Q"));
        q->setConnection(connection.get());
        q->setRequestLive(live);
        q->setSQLText(sql);
        return q;
    }

    // The rows of a fresh query, each as "refa|descricao".
    QStringList reread(const QString &where = {})
    {
        // `where` is pasted into the SQL as text; left empty, it gives every row.
        auto q = query(QStringLiteral("select refa, descricao from merc %1 order by id").arg(where));
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out.append(q->FieldByName(QStringLiteral("refa"))->AsString() + u'|' +
                       q->FieldByName(QStringLiteral("descricao"))->AsString());
        return out;
    }

    // Table muitos: ids 1 to `rows`, named "Item <id>".
    void fillMany(int rows)
    {
        // A recursive query makes all the rows in one statement, named "Item 1" to "Item <rows>".
        db.exec(QStringLiteral("create table muitos (id integer primary key, nome varchar(20))"));
        db.exec(QStringLiteral("insert into muitos (id, nome) with recursive s(i) as (select 1 union all "
                               "select i + 1 from s where i < %1) select i, 'Item ' || i from s")
                    .arg(rows));
    }

    std::unique_ptr<TDbConnection> connection;
};

} // namespace

TEST_P(SqlDataSetTest, OpensScrollsAndLocatesWithOrWithoutCase)
{
    auto q = query(QStringLiteral("select * from merc order by id"));
    q->Open();
    EXPECT_EQ(q->RecordCount(), 3);
    // PostgreSQL hands back lower-case names; fields are found in any case.
    EXPECT_EQ(q->FieldByName(QStringLiteral("REFA"))->AsString(), QStringLiteral("ABC-1"));
    q->Last();
    EXPECT_EQ(q->FieldByName(QStringLiteral("RefA"))->AsString(), QStringLiteral("XYZ"));
    q->Prior();
    EXPECT_EQ(q->FieldByName(QStringLiteral("refa"))->AsString(), QStringLiteral("abc-2"));

    // Without loCaseInsensitive the lower-case key misses ABC-1, and a failed Locate stays on the
    // current record, 2.
    EXPECT_FALSE(q->Locate(QStringLiteral("refa"), {"abc-1"}));
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_TRUE(q->Locate(QStringLiteral("RefA"), {"abc-1"}, TDataSet::loCaseInsensitive));
    EXPECT_EQ(q->RecNo(), 1);
    // Several fields are named with ';' and take their values in the same order.
    EXPECT_TRUE(
        q->Locate(QStringLiteral("descricao;qtd"), {"CAMISA BRANCA", 0}, TDataSet::loCaseInsensitive));
    EXPECT_EQ(q->RecNo(), 2);
    // A partial key matches the start of the value, so "cal" finds the third row.
    EXPECT_TRUE(q->Locate(QStringLiteral("descricao"), {"cal"},
                          TDataSet::loCaseInsensitive | TDataSet::loPartialKey));
    EXPECT_EQ(q->RecNo(), 3);

    auto none = query(QStringLiteral("select * from merc where qtd > 100"));
    none->Open();
    // No rows: the query is empty and already at Eof.
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_TRUE(none->Eof());
}

TEST_P(SqlDataSetTest, ColumnsBecomeFieldsOfTheirKind)
{
    auto q = query(QStringLiteral("select * from merc order by id"));
    q->Open();
    struct Case {
        const char *column;
        const char *fieldClass;
        const char *text;
    };
    // The texts follow the locale the tests run in: a comma as decimal separator and
    // day/month/year dates.
    const Case cases[] = {
        {"id", "TIntegerField", "1"},
        {"refa", "TStringField", "ABC-1"},
        {"qtd", "TIntegerField", "10"},
        {"ativo", "TBooleanField", "True"}, // SQLite: a number under a declared Boolean type
        {"preco", "TFloatField", "59,9"},
        {"quando", "TDateField", "31/01/2024"},
        {"tamanho", "TSmallintField", "2"},
        {"obs", "TMemoField", ""},
        {"situacao", "TStringField", "novo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        TField *f = q->FieldByName(QLatin1String(c.column));
        EXPECT_EQ(classNameOf(f), QLatin1String(c.fieldClass));
        EXPECT_EQ(f->AsString(), QString::fromUtf8(c.text));
    }
    // A varchar(10) column gives a string field of size 10.
    EXPECT_EQ(q->FieldByName(QStringLiteral("refa"))->Size(), 10);
    q->Last();
    // The third row was inserted without a date and a size.
    EXPECT_TRUE(q->FieldByName(QStringLiteral("quando"))->IsNull());
    EXPECT_TRUE(q->FieldByName(QStringLiteral("tamanho"))->IsNull());
}

TEST_P(SqlDataSetTest, BooleanFieldsWriteWhatTheirColumnHolds)
{
    // A Boolean field of our own on a number column, beside the engine's Boolean column.
    auto q = query(QStringLiteral("select id, flag, ativo from merc where refa = 'XYZ'"), true);
    // Fields created before Open are used instead of default ones, so flag, an integer column, is
    // read as Boolean.
    auto *flag = new TBooleanField(q.get());
    flag->setFieldName(QStringLiteral("flag"));
    flag->setDataSet(q.get());
    q->CreateDefaultFields(); // no definitions yet: nothing added
    auto *id = new TIntegerField(q.get());
    id->setFieldName(QStringLiteral("id"));
    id->setDataSet(q.get());
    auto *ativo = new TBooleanField(q.get());
    ativo->setFieldName(QStringLiteral("ativo"));
    ativo->setDataSet(q.get());
    q->Open();
    // XYZ was inserted with flag 0 and ativo true.
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_TRUE(ativo->AsBoolean());
    q->Edit();
    flag->setAsBoolean(true);
    ativo->setAsBoolean(false);
    q->Post();
    // flag is written as the number its column holds, ativo as the engine's own Boolean: false on
    // PostgreSQL, 0 on SQLite.
    EXPECT_EQ(db.rows(QStringLiteral("select flag, ativo from merc where refa = 'XYZ'")),
              QStringList{db.postgres() ? QStringLiteral("1|false") : QStringLiteral("1|0")});
    q->Close();
    // Reopening reads the written values back.
    q->Open();
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_FALSE(ativo->AsBoolean());
}

TEST_P(SqlDataSetTest, LiveEditsInsertsAndDeletesReachTheTable)
{
    auto q = query(
        QStringLiteral("select id, refa, descricao, preco, quando, situacao from merc order by id"), true);
    q->Open();
    // A live select from one table that includes its key can be written back.
    ASSERT_TRUE(q->CanModify());

    q->setRecNo(2);
    q->Edit();
    q->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("Camisa Branca"));
    q->FieldByName(QStringLiteral("preco"))->setAsFloat(41.25);
    // Date text in the field's display form, day/month/year.
    q->FieldByName(QStringLiteral("quando"))->setAsString(QStringLiteral("01/03/2024"));
    q->Post();

    q->Insert(); // before the second record
    q->FieldByName(QStringLiteral("refa"))->setAsString(QStringLiteral("NEW"));
    q->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("Boné"));
    q->Post();
    // Stays on the posted record, with the key and default the database gave it.
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_EQ(q->RecordCount(), 4);
    EXPECT_EQ(q->FieldByName(QStringLiteral("refa"))->AsString(), QStringLiteral("NEW"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("situacao"))->AsString(), QStringLiteral("novo"));
    // The id the database generated is read back into the posted record.
    EXPECT_EQ(QStringList{q->FieldByName(QStringLiteral("id"))->AsString()},
              db.rows(QStringLiteral("select id from merc where refa = 'NEW'")));

    ASSERT_TRUE(q->Locate(QStringLiteral("refa"), {"XYZ"}));
    q->Delete();
    EXPECT_EQ(q->RecordCount(), 3);

    // A fresh query sees the edit, the insert and the delete; the new row comes last because it
    // has the highest id.
    EXPECT_EQ(reread(),
              (QStringList{"ABC-1|Camisa Azul", "abc-2|Camisa Branca", QString::fromUtf8("NEW|Boné")}));
    auto check = query(QStringLiteral("select preco, quando from merc where refa = 'abc-2'"));
    check->Open();
    EXPECT_DOUBLE_EQ(check->FieldByName(QStringLiteral("preco"))->AsFloat(), 41.25);
    EXPECT_EQ(check->FieldByName(QStringLiteral("quando"))->AsString(), QStringLiteral("01/03/2024"));
}

TEST_P(SqlDataSetTest, FailedPostKeepsTheEditsAndWritesNothing)
{
    auto q = query(QStringLiteral("select * from merc order by id"), true);
    q->Open();
    q->Append();
    q->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("sem referência"));
    // errorOf captures the text of the error the call raises.
    const QString error = errorOf([&] { q->Post(); });
    // In the user's words, then the database's own (SQLite: "NOT NULL constraint failed: merc.refa").
    EXPECT_TRUE(error.startsWith(
                    QStringLiteral("O campo \"refa\" é obrigatório: informe um valor antes de gravar.\n(")) &&
                error.contains(QStringLiteral("null"), Qt::CaseInsensitive))
        << error.toStdString();
    // The failed insert stays in insert with its values so the user can fix it, and nothing
    // reached the table.
    EXPECT_EQ(q->State(), TDataSet::dsInsert);
    EXPECT_EQ(q->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("sem referência"));
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from merc")), QStringList{"3"});
    q->FieldByName(QStringLiteral("refa"))->setAsString(QStringLiteral("R1"));
    // With refa filled, the same insert posts.
    q->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from merc")), QStringList{"4"});

    q->First();
    q->Edit();
    q->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("trocada"));
    // Clearing refa makes the update break its not-null rule.
    q->FieldByName(QStringLiteral("refa"))->Clear();
    EXPECT_NE(errorOf([&] { q->Post(); }), QStringLiteral("<no error>"));
    EXPECT_EQ(q->State(), TDataSet::dsEdit);
    // Cancel brings back the values as read.
    q->Cancel();
    EXPECT_EQ(q->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Camisa Azul"));
    EXPECT_EQ(reread(QStringLiteral("where refa = 'ABC-1'")), QStringList{"ABC-1|Camisa Azul"});

    // A row that is gone from the table cannot be written.
    db.exec(QStringLiteral("delete from merc where refa = 'ABC-1'"));
    q->Edit();
    q->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("fantasma"));
    // Deleted behind the dataset, the row matches no update, so the post is refused and the record
    // stays in edit.
    EXPECT_EQ(errorOf([&] { q->Post(); }),
              QStringLiteral("Este registro foi excluído ou alterado por outro usuário. Cancele e atualize "
                             "para ver a versão atual."));
    EXPECT_EQ(q->State(), TDataSet::dsEdit);
}

TEST_P(SqlDataSetTest, EditsOfARecordAnotherUserChangedAreRefusedAndWriteNothing)
{
    // Two users, each on a connection of their own, with the same rows in front of them.
    auto otherConnection = connect();
    // Both queries include the key, so both can be written back.
    const QString sql = QStringLiteral("select id, refa, descricao, qtd, quando from merc order by id");
    auto mine = query(sql, true);
    mine->Open();
    TSqlQuery theirs;
    theirs.setObjectName(QStringLiteral("T"));
    theirs.setConnection(otherConnection.get());
    theirs.setRequestLive(true);
    theirs.setSQLText(sql);
    theirs.Open();
    // Puts the dataset into edit and sets one field from text; posting is left to the caller.
    const auto set = [](TDataSet &ds, const char *field, const QString &text) {
        ds.Edit();
        ds.FieldByName(QLatin1String(field))->setAsString(text);
    };
    const QString changed =
        QStringLiteral("Outro usuário alterou este registro. Cancele e atualize para ver a versão atual.");

    // The same column changed by both: the later post is refused and keeps its edits.
    set(theirs, "descricao", QStringLiteral("Camisa Marinho"));
    theirs.Post();
    set(*mine, "descricao", QStringLiteral("Camisa Celeste"));
    // descricao no longer holds what this query read, so its post is refused with the edits kept.
    EXPECT_EQ(errorOf([&] { mine->Post(); }), changed);
    EXPECT_EQ(mine->State(), TDataSet::dsEdit);
    EXPECT_EQ(mine->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Camisa Celeste"));
    mine->Cancel();
    // Another column of that record is written, and their change stays.
    set(*mine, "qtd", QStringLiteral("11"));
    // Only the changed column is compared with what was read, so qtd is written and their
    // descricao stays.
    mine->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select descricao, qtd from merc where refa = 'ABC-1'")),
              QStringList{QStringLiteral("Camisa Marinho|11")});

    // A column that was empty when read and that they filled.
    theirs.Last();
    set(theirs, "quando", QStringLiteral("05/03/2024"));
    theirs.Post();
    mine->Last();
    set(*mine, "quando", QStringLiteral("06/03/2024"));
    // A column read as null and filled by them counts as changed too.
    EXPECT_EQ(errorOf([&] { mine->Post(); }), changed);
    mine->Cancel();

    // A record they deleted can be neither written nor deleted.
    theirs.setRecNo(2);
    // Their connection deletes record 2, abc-2.
    theirs.Delete();
    mine->setRecNo(2);
    set(*mine, "descricao", QStringLiteral("fantasma"));
    EXPECT_EQ(errorOf([&] { mine->Post(); }),
              QStringLiteral("Este registro foi excluído ou alterado por outro usuário. Cancele e atualize "
                             "para ver a versão atual."));
    mine->Cancel();
    // A delete of a record gone from the table is refused in the same words.
    EXPECT_EQ(errorOf([&] { mine->Delete(); }),
              QStringLiteral("Este registro foi excluído ou alterado por outro usuário. Cancele e atualize "
                             "para ver a versão atual."));

    // A delete goes by the key: the record they changed goes.
    mine->Last();
    // The last record here is XYZ, whose date they changed; the delete goes by key, so it still
    // goes, leaving only ABC-1.
    mine->Delete();
    EXPECT_EQ(reread(), QStringList{QStringLiteral("ABC-1|Camisa Marinho")});
}

TEST_P(SqlDataSetTest, QueriesThatAreNotLiveRefuseEdits)
{
    auto plain = query(QStringLiteral("select * from merc"));
    plain->Open();
    // Without RequestLive, Edit is refused.
    EXPECT_FALSE(plain->CanModify());
    EXPECT_EQ(errorOf([&] { plain->Edit(); }),
              QStringLiteral("Estes dados são somente para consulta: não podem ser alterados."));

    auto join =
        query(QStringLiteral("select m.refa, n.descricao from merc m, merc n where m.id = n.id"), true);
    join->Open();
    EXPECT_EQ(errorOf([&] { join->Append(); }),
              QStringLiteral("Estes dados são somente para consulta: não podem ser alterados."));

    TReadOnlyQuery ro;
    ro.setConnection(connection.get());
    ro.setSQLText(QStringLiteral("select * from merc"));
    ro.Open();
    EXPECT_EQ(errorOf([&] { ro.Delete(); }),
              QStringLiteral("Estes dados são somente para consulta: não podem ser alterados."));
    // The refused delete leaves all three rows.
    EXPECT_EQ(ro.RecordCount(), 3);
}

TEST_P(SqlDataSetTest, LiveRowsThatCannotNameOneRecordAreNeverWrittenToMany)
{
    // Rows without their table's key stay read-only.
    auto keyless = query(QStringLiteral("select refa, descricao from merc"), true);
    keyless->Open();
    // No key column in the select, so no row can be named.
    EXPECT_FALSE(keyless->CanModify());
    EXPECT_EQ(errorOf([&] { keyless->Edit(); }),
              QStringLiteral("Estes dados são somente para consulta: não podem ser alterados."));

    // A table without a key: a record shared by equal twins is refused, a unique one is written.
    db.exec(QStringLiteral("create table twin (nome varchar(10), qtd integer)"));
    // Two equal rows A|1 and one B|2, in a table with no key.
    for (const auto &[nome, qtd] : {std::pair{"A", 1}, std::pair{"A", 1}, std::pair{"B", 2}})
        db.exec(QStringLiteral("insert into twin values (?, ?)"), {nome, qtd});
    auto twins = query(QStringLiteral("select nome, qtd from twin order by nome"), true);
    twins->Open();
    // The first record is one of the A twins.
    twins->Edit();
    twins->FieldByName(QStringLiteral("qtd"))->setAsInteger(5);
    // The message counts the other rows with the same values, 1 here.
    EXPECT_EQ(
        errorOf([&] { twins->Post(); }),
        QStringLiteral(
            "Este registro não pode ser gravado: há 1 outro(s) com os mesmos valores e nada os distingue. "
            "Cancele e peça uma chave primária para a tabela a quem cuida do banco de dados."));
    EXPECT_EQ(twins->State(), TDataSet::dsEdit);
    twins->Cancel();
    EXPECT_EQ(
        errorOf([&] { twins->Delete(); }),
        QStringLiteral(
            "Este registro não pode ser gravado: há 1 outro(s) com os mesmos valores e nada os distingue. "
            "Cancele e peça uma chave primária para a tabela a quem cuida do banco de dados."));
    // B has no twin, so its record is written.
    twins->Last();
    twins->Edit();
    twins->FieldByName(QStringLiteral("qtd"))->setAsInteger(7);
    twins->Post();

    auto check = query(QStringLiteral("select nome, qtd from twin order by nome, qtd"));
    check->Open();
    QStringList rows;
    for (; !check->Eof(); check->Next())
        rows.append(check->FieldByName(QStringLiteral("nome"))->AsString() + u'|' +
                    check->FieldByName(QStringLiteral("qtd"))->AsString());
    // Neither twin was touched.
    EXPECT_EQ(rows, (QStringList{"A|1", "A|1", "B|7"}));
}

TEST_P(SqlDataSetTest, ParametersBindByNameAndIndexAndStayValues)
{
    // ':not_a_parameter' sits inside a literal, so only :pat and :Min are parameters.
    auto q = query(QStringLiteral("select refa from merc where descricao like :pat and qtd >= :Min and "
                                  "refa <> ':not_a_parameter' order by id"));
    ASSERT_EQ(q->ParamCount(), 2);
    EXPECT_EQ(q->Params()[0].Name(), QStringLiteral("pat"));
    // Names match in any case and give back the same parameter object.
    EXPECT_EQ(&q->ParamByName(QStringLiteral("MIN")), &q->Params()[1]);
    // Set by index, then by name in another case.
    q->setParamValue(0, "%amis%");
    q->setParamValue(QStringLiteral("min"), 0);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    q->Close();
    // The value survives Close; qtd >= 5 leaves only ABC-1 among the rows that match "%amis%".
    q->ParamByName(QStringLiteral("Min")).setAsInteger(5);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(errorOf([&] { q->ParamByName(QStringLiteral("nope")); }),
              QStringLiteral("Parameter 'nope' not found"));
    EXPECT_EQ(errorOf([&] { q->Params()[5]; }), QStringLiteral("List index out of bounds (5)"));

    // New SQL keeps the values of the names that remain.
    q->setSQLText(
        QStringLiteral("select count(*) as n from merc where qtd >= :MIN or refa = :r or descricao = :R"));
    // New SQL closes the query.
    EXPECT_FALSE(q->Active());
    // :r and :R are one parameter, since names match in any case, so two remain.
    ASSERT_EQ(q->ParamCount(), 2);
    // MIN keeps the 5 given as Min, and r starts null.
    EXPECT_EQ(q->Params()[0].AsInteger(), 5);
    EXPECT_TRUE(q->Params()[1].IsNull());

    // Bound as a value, this text is stored as it is and runs nothing, so the table ends with 4
    // rows.
    const QString hostile = QStringLiteral("O'Brien'); delete from merc; --");
    auto insert = query(QStringLiteral("insert into merc (refa, descricao) values (:r, :d)"));
    insert->setParamValue(0, "Q1");
    insert->setParamValue(1, hostile);
    insert->ExecSQL();
    EXPECT_EQ(insert->RowsAffected(), 1);
    EXPECT_EQ(reread(QStringLiteral("where refa = 'Q1'")), QStringList{"Q1|" + hostile});
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from merc")), QStringList{"4"});
}

TEST_P(SqlDataSetTest, NumbersAndTruthValuesBindToParametersOfEveryKind)
{
    // PostgreSQL compares none of these pairs by itself, as SQLite does.
    struct Case {
        const char *condition;
        Variant value;
        QStringList refas;
    };
    // Integers 0 and 1 against the Boolean ativo, integer 0 against the date quando, and true or
    // false against number columns; for example, qtd = false finds abc-2, whose qtd is 0.
    const Case cases[] = {
        {"ativo = :v", Variant::integer(0), {"abc-2"}},
        {"ativo = :v", Variant::integer(1), {"ABC-1", "XYZ"}},
        {"quando > :v", Variant::integer(0), {"ABC-1", "abc-2"}}, // the day 30/12/1899
        {"tamanho > :v", Variant::boolean(true), {"ABC-1", "abc-2"}},
        {"qtd = :v", Variant::boolean(false), {"abc-2"}},
        {"preco > :v and refa <> :r", Variant::boolean(true), {"ABC-1", "abc-2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        auto q = query(
            QStringLiteral("select refa from merc where %1 order by id").arg(QLatin1String(c.condition)));
        q->setParamValue(0, c.value);
        // Only the last case has a second parameter, :r.
        if (q->ParamCount() > 1)
            q->setParamValue(1, "XYZ");
        q->Open();
        QStringList refas;
        for (; !q->Eof(); q->Next())
            refas.append(q->FieldByName(QStringLiteral("refa"))->AsString());
        EXPECT_EQ(refas, c.refas);
    }
}

TEST_P(SqlDataSetTest, DatabaseErrorsCarryTheDatabasesMessage)
{
    auto bad = query(QStringLiteral("selec * from merc"));
    EXPECT_TRUE(errorOf([&] { bad->Open(); }).contains(QStringLiteral("syntax error")));
    // A failed Open leaves the query closed and without fields.
    EXPECT_FALSE(bad->Active());
    EXPECT_EQ(bad->FieldCount(), 0);

    auto missing = query(QStringLiteral("select * from nosuch"));
    const QString error = errorOf([&] { missing->Open(); });
    // The engine's own text is kept in the error.
    EXPECT_TRUE(error.contains(db.postgres() ? QStringLiteral("relation \"nosuch\" does not exist")
                                             : QStringLiteral("no such table: nosuch")))
        << error.toStdString();

    // A number bound on PostgreSQL asks the server for its parameter's type first.
    auto update = query(QStringLiteral("update nosuch set x = :x"));
    update->setParamValue(0, 1);
    EXPECT_TRUE(errorOf([&] { update->ExecSQL(); }).contains(QStringLiteral("nosuch")));

    TSqlQuery lonely;
    lonely.setSQLText(QStringLiteral("select 1"));
    // A query with no connection refuses to open.
    EXPECT_EQ(errorOf([&] { lonely.Open(); }), QStringLiteral("No database connection"));

    TDbConnection unknown;
    unknown.setProtocol(QStringLiteral("oracle-9"));
    EXPECT_EQ(errorOf([&] { unknown.Connect(); }), QStringLiteral("Unknown database protocol 'oracle-9'"));

    TDbConnection wrong;
    // configure copies the helper's settings; the password and, on SQLite, the file path are then
    // spoiled so Connect fails.
    db.configure(wrong);
    wrong.setPassword(QStringLiteral("wrong"));
    // PostgreSQL keeps its database and fails on the password; SQLite gets a file in a folder that
    // does not exist.
    wrong.setDatabase(db.postgres() ? wrong.Database() : db.folder() + QStringLiteral("/no/such/dir/x.db"));
    EXPECT_NE(errorOf([&] { wrong.Connect(); }), QStringLiteral("<no error>"));
    EXPECT_FALSE(wrong.Connected());
}

TEST_P(SqlDataSetTest, DetailQueryFollowsItsMaster)
{
    db.exec(QStringLiteral("create table cores (refa varchar(10), codcor varchar(5))"));
    for (const auto &[refa, cor] :
         {std::pair{"ABC-1", "05"}, std::pair{"ABC-1", "07"}, std::pair{"abc-2", "01"}})
        db.exec(QStringLiteral("insert into cores values (?, ?)"), {refa, cor});
    auto master = query(QStringLiteral("select refa from merc order by id"));
    TDataSource source;
    source.setDataSet(master.get());
    // :REFA takes its value from the master's field of that name through the data source.
    auto detail = query(QStringLiteral("select codcor from cores where refa = :REFA order by codcor"));
    detail->setDataSource(&source);
    master->Open();
    detail->Open();
    // Opened on master record ABC-1, which has two colours.
    EXPECT_EQ(detail->RecordCount(), 2);
    // Each move of the master gives the detail that record's rows: abc-2 has one, XYZ none.
    master->Next();
    EXPECT_EQ(detail->RecordCount(), 1);
    EXPECT_EQ(detail->FieldByName(QStringLiteral("codcor"))->AsString(), QStringLiteral("01"));
    master->Next();
    EXPECT_TRUE(detail->IsEmpty());
}

TEST_P(SqlDataSetTest, RefreshReadsAgainAndStaysOnTheRecord)
{
    // Descending order, so a new ZZZ sorts ahead of ABC-1.
    auto q = query(QStringLiteral("select * from merc order by refa desc"));
    q->Open();
    ASSERT_TRUE(q->Locate(QStringLiteral("refa"), {"ABC-1"}));
    const int recNo = q->RecNo();
    db.exec(QStringLiteral("update merc set descricao = 'Nova' where refa = 'ABC-1'"));
    db.exec(QStringLiteral("insert into merc (refa) values ('ZZZ')"));
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), 4);
    // Refresh stays on ABC-1, which the new row has pushed one place down.
    EXPECT_EQ(q->RecNo(), recNo + 1); // ZZZ sorts first
    EXPECT_EQ(q->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Nova"));
}

// A refresh that fails (its table is gone) leaves no current record beyond the rows, and what
// is asked next is refused in words.
TEST_P(SqlDataSetTest, AFailedRefreshLeavesNoRecordBeyondTheRows)
{
    auto q = query(QStringLiteral("select * from merc order by id"));
    q->Open();
    q->Last();
    ASSERT_EQ(q->RecNo(), 3);
    db.exec(QStringLiteral("drop table merc"));
    // The table is gone, so Refresh fails and leaves no current record: RecNo 0, Bof and Eof both
    // true.
    EXPECT_NE(errorOf([&] { q->Refresh(); }), QStringLiteral("<no error>"));
    EXPECT_EQ(q->RecNo(), 0);
    EXPECT_TRUE(q->Bof());
    EXPECT_TRUE(q->Eof());
    EXPECT_NE(errorOf([&] { q->Refresh(); }), QStringLiteral("<no error>"));
    // The query is not live, so Edit is refused as read-only, while Delete gets the empty-list
    // message.
    EXPECT_EQ(errorOf([&] { q->Edit(); }),
              QStringLiteral("Estes dados são somente para consulta: não podem ser alterados."));
    EXPECT_EQ(errorOf([&] { q->Delete(); }),
              QStringLiteral("Não há registro para esta operação: a lista está vazia."));
}

// Calculated fields whose handler reads the whole result (a count) while the first row is
// being calculated: the row's values stay readable and the calculated value lands on its row.
TEST_P(SqlDataSetTest, CalculatedFieldsMayReadTheirOwnResultOn)
{
    fillMany(300);
    auto q = query(QStringLiteral("select id, nome from muitos order by id"));
    auto *nome = new TStringField(q.get());
    nome->setFieldName(QStringLiteral("nome"));
    nome->setDataSet(q.get());
    auto *label = new TStringField(q.get());
    label->setFieldName(QStringLiteral("Rotulo"));
    label->setFieldKind(TField::fkCalculated);
    label->setDataSet(q.get());
    // RecordCount inside the handler reads the whole result while a row is being calculated; the
    // row's own nome must still be readable.
    q->OnCalcFields = [&](TDataSet *d) {
        const int count = d->RecordCount();
        label->setAsString(nome->AsString() + u'/' + QString::number(count));
    };
    q->Open();
    EXPECT_EQ(label->AsString(), QStringLiteral("Item 1/300"));
    q->setRecNo(300);
    EXPECT_EQ(label->AsString(), QStringLiteral("Item 300/300"));
    q->First();
    EXPECT_EQ(label->AsString(), QStringLiteral("Item 1/300"));
}

TEST_P(SqlDataSetTest, MetadataListsTablesAndColumns)
{
    db.exec(QStringLiteral("create table cores (codcor varchar(5) primary key, cor varchar(20))"));
    TMetadata meta;
    meta.setConnection(connection.get());
    // The default type lists tables, here cores before merc.
    meta.Open();
    QStringList tables;
    for (; !meta.Eof(); meta.Next())
        tables.append(meta.FieldByName(QStringLiteral("TABLE_NAME"))->AsString());
    EXPECT_EQ(tables, (QStringList{"cores", "merc"}));
    meta.Close();
    meta.setMetadataType(TMetadata::mdColumns);
    // The table name in another case still finds cores.
    meta.setTableName(QStringLiteral("Cores"));
    meta.Open();
    EXPECT_EQ(meta.RecordCount(), 2);
    // The first row is codcor, the key column.
    EXPECT_EQ(meta.FieldByName(QStringLiteral("COLUMN_NAME"))->AsString(), QStringLiteral("codcor"));
    EXPECT_EQ(meta.FieldByName(QStringLiteral("PRIMARY_KEY"))->AsInteger(), 1);
    // NOT_NULL is required of the key column only on PostgreSQL.
    EXPECT_TRUE(meta.FieldByName(QStringLiteral("NOT_NULL"))->AsBoolean() || !db.postgres());
}

TEST_P(SqlDataSetTest, ClosingTheConnectionClosesItsQueries)
{
    auto q = query(QStringLiteral("select * from merc"));
    q->Open();
    // Disconnecting closes the queries on the connection.
    connection->Disconnect();
    EXPECT_FALSE(q->Active());
    q->Open(); // connects again
    EXPECT_EQ(q->RecordCount(), 3);
    // Destroying the connection closes the query and clears its Connection.
    connection.reset();
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->Connection(), nullptr);
}

TEST_P(SqlDataSetTest, ADuplicateKeyIsToldInTheUsersWordsWithTheFieldsCaption)
{
    // XYZ already exists, so appending it breaks this index.
    db.exec(QStringLiteral("create unique index merc_refa on merc (refa)"));
    auto q = query(QStringLiteral("select id, refa, descricao from merc order by id"), true);
    q->Open();
    // The display label names the field in the message.
    q->FieldByName(QStringLiteral("refa"))->setDisplayLabel(QStringLiteral("Referência"));
    q->Append();
    q->FieldByName(QStringLiteral("refa"))->setAsString(QStringLiteral("XYZ"));
    const QString message = errorOf([&] { q->Post(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral(
        "Já existe um registro com o mesmo valor em \"Referência\". Altere-o e grave de novo.\n(")))
        << message.toStdString();
    // The insert stays open with its values, and the table keeps one XYZ.
    EXPECT_EQ(q->State(), TDataSet::dsInsert);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from merc where refa = 'XYZ'")),
              QStringList{QStringLiteral("1")});
}

// The refusals each engine words, as its driver reports them.
TEST(RefusedWriteMessage, NamesTheCauseTheFieldsAndWhatToDo)
{
    struct Case {
        const char *code;
        const char *text;
        bool deleting;
        const char *expected; // before the database's own text
    };
    // Each code and text come as a driver reports them; column names found in the text go through
    // caption, so refa shows as "Referência", and the 1062 case names no column, so the message
    // speaks of the values in general. For a foreign key failure, the deleting flag picks the
    // delete wording.
    const Case cases[] = {
        {"19", "UNIQUE constraint failed: merc.refa, merc.tamanho", false,
         "Já existe um registro com o mesmo valor em \"Referência\", \"tamanho\". Altere-o e grave de novo."},
        {"23505",
         "ERROR:  duplicate key value violates unique constraint \"merc_pkey\"\nDETAIL:  Key (refa)=(X) "
         "already exists.",
         false, "Já existe um registro com o mesmo valor em \"Referência\". Altere-o e grave de novo."},
        {"1062", "Duplicate entry 'X' for key 'merc.refa'", false,
         "Já existe um registro com estes valores. Altere-os e grave de novo."},
        {"19", "NOT NULL constraint failed: merc.refa", false,
         "O campo \"Referência\" é obrigatório: informe um valor antes de gravar."},
        {"23502", "ERROR:  null value in column \"refa\" of relation \"merc\" violates not-null constraint",
         false, "O campo \"Referência\" é obrigatório: informe um valor antes de gravar."},
        {"23503", "ERROR:  insert or update on table \"itens\" violates foreign key constraint", false,
         "Um código informado não existe no cadastro a que se refere. Confira os códigos e grave de novo."},
        {"19", "FOREIGN KEY constraint failed", true,
         "Este registro não pode ser excluído: outros registros se referem a ele. Exclua-os ou altere-os "
         "antes."},
        {"22001", "ERROR:  value too long for type character varying(10)", false,
         "Um texto é mais longo do que o campo permite. Encurte-o e grave de novo."},
    };
    // Stands in for field captions: only refa has one.
    const auto caption = [](const QString &column) {
        return column == QLatin1String("refa") ? QStringLiteral("Referência") : column;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const EDatabaseError error(QString::fromUtf8(c.text), QLatin1String(c.code));
        // The user's words, a line break, and then the database's text in parentheses.
        EXPECT_EQ(RefusedWriteMessage(error, c.deleting, caption),
                  QString::fromUtf8(c.expected) + QStringLiteral("\n(") + QString::fromUtf8(c.text) + u')');
    }
    // Anything else keeps the database's own words.
    EXPECT_TRUE(RefusedWriteMessage(EDatabaseError(QStringLiteral("disk I/O error"), QStringLiteral("10")),
                                    false, caption)
                    .isEmpty());
}

// A result longer than a block of rows is read as far as it is needed: a move, a search, a count.
TEST_P(SqlDataSetTest, ReadsALongResultOnlyAsFarAsItIsNeeded)
{
    fillMany(1000);
    auto q = query(QStringLiteral("select id, nome from muitos order by id"));
    q->Open();
    // Open reads only the first part of the 1000 rows.
    EXPECT_LT(q->RowsRead(), 1000);
    EXPECT_TRUE(q->MoreRows());
    // Moving to record 600 reads that far and no further.
    q->setRecNo(600);
    EXPECT_EQ(q->FieldByName(QStringLiteral("id"))->AsInteger(), 600);
    EXPECT_LT(q->RowsRead(), 1000);
    // Locating the last name reads to the end, so no rows are left to read.
    EXPECT_TRUE(q->Locate(QStringLiteral("nome"), {"Item 1000"}));
    EXPECT_EQ(q->RecNo(), 1000);
    EXPECT_FALSE(q->MoreRows());
    EXPECT_EQ(q->RecordCount(), 1000);

    // Closing halfway through leaves the connection fit for the next result.
    q->Close();
    q->Open();
    q->Close();
    // A fresh query on the same connection still reads merc after a result was closed halfway.
    EXPECT_EQ(reread().size(), 3);
}

// Writing through the dataset while the rest of its result is still unread: the write reaches
// the table, and the rows read on afterwards hold neither a second copy of a row written here
// (a new one, or one whose key moved ahead) nor lose any.
TEST_P(SqlDataSetTest, EditsWhileTheResultIsStillBeingReadKeepEveryRowOnce)
{
    fillMany(1000);
    auto q = query(QStringLiteral("select id, nome from muitos order by id"), true);
    q->Open();
    ASSERT_TRUE(q->MoreRows());
    q->Edit();
    // Record 1's key moves to 3000, a key the rows not yet read would bring again.
    q->FieldByName(QStringLiteral("id"))->setAsInteger(3000);
    q->Post();
    q->setRecNo(2);
    // Inserted before record 2, with key 5000, also ahead of the unread rows.
    q->Insert();
    q->FieldByName(QStringLiteral("id"))->setAsInteger(5000);
    q->FieldByName(QStringLiteral("nome"))->setAsString(QStringLiteral("Novo"));
    q->Post();
    // Record 3 now holds id 2, after ids 3000 and 5000, and is deleted.
    q->setRecNo(3);
    q->Delete();
    ASSERT_TRUE(q->MoreRows());

    QMap<int, int> seen;
    for (q->First(); !q->Eof(); q->Next())
        ++seen[q->FieldByName(QStringLiteral("id"))->AsInteger()];
    // Still 1000: id 1 moved, one row was added and one deleted.
    EXPECT_EQ(q->RecordCount(), 1000);
    EXPECT_EQ(seen.size(), 1000);
    EXPECT_EQ(seen.value(3000), 1);
    EXPECT_EQ(seen.value(5000), 1);
    EXPECT_FALSE(seen.contains(1));
    EXPECT_FALSE(seen.contains(2)); // the record deleted
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from muitos")), QStringList{"1000"});
    EXPECT_EQ(db.rows(QStringLiteral("select nome from muitos where id in (3000, 5000) order by id")),
              (QStringList{"Item 1", "Novo"}));

    // Edits keep working after the whole result is read, and another result on the same
    // connection is read meanwhile.
    auto other = query(QStringLiteral("select refa from merc order by id"));
    // Refresh reads the result anew, then another result opens on the same connection before the
    // edit.
    q->Refresh();
    other->Open();
    ASSERT_TRUE(q->Locate(QStringLiteral("id"), {500}));
    q->Edit();
    q->FieldByName(QStringLiteral("nome"))->setAsString(QStringLiteral("Quinhentos"));
    q->Post();
    EXPECT_EQ(other->RecordCount(), 3);
    EXPECT_EQ(db.rows(QStringLiteral("select nome from muitos where id = 500")), QStringList{"Quinhentos"});
}

// An edit, an insert into a full block of rows and a delete in a result read only partly: every
// other row stays where it was with its values, and the rows read on afterwards follow them.
TEST_P(SqlDataSetTest, ChangesAmongThePartlyReadRowsKeepEveryOtherRow)
{
    fillMany(1000);
    auto q = query(QStringLiteral("select id, nome from muitos order by id"), true);
    q->Open();
    // Record 300 is id 300 and is among the rows already read.
    q->setRecNo(300);
    q->Edit();
    q->FieldByName(QStringLiteral("nome"))->setAsString(QStringLiteral("Trezentos"));
    q->Post();
    // The new row goes before id 257.
    q->setRecNo(257);
    q->Insert();
    q->FieldByName(QStringLiteral("id"))->setAsInteger(5000);
    q->FieldByName(QStringLiteral("nome"))->setAsString(QStringLiteral("Novo"));
    q->Post();
    q->setRecNo(512);
    // After the insert, record 512 holds id 511.
    EXPECT_EQ(q->FieldByName(QStringLiteral("id"))->AsInteger(), 511);
    q->Delete();
    ASSERT_TRUE(q->MoreRows());

    QStringList expected;
    // Ids 1 to 1000, with the new row in front of 257, 300 renamed and 511 left out.
    for (int id = 1; id <= 1000; ++id) {
        if (id == 257)
            expected.append(QStringLiteral("5000 Novo"));
        if (id != 511)
            expected.append(QStringLiteral("%1 %2").arg(id).arg(id == 300 ? QStringLiteral("Trezentos")
                                                                          : QStringLiteral("Item %1").arg(id)));
    }
    QStringList rows;
    for (q->First(); !q->Eof(); q->Next())
        rows.append(q->FieldByName(QStringLiteral("id"))->AsString() + u' ' +
                    q->FieldByName(QStringLiteral("nome"))->AsString());
    EXPECT_EQ(rows, expected);
}

// Locate reads on to a row not read yet, whatever form the searched number comes in.
TEST_P(SqlDataSetTest, LocateFindsANumberAmongRowsNotReadYet)
{
    fillMany(1000);
    // The same key as an integer, a real and a string.
    for (const Variant &key : {Variant::integer(900), Variant::real(900.0), Variant::string(QStringLiteral("900"))}) {
        auto q = query(QStringLiteral("select id, nome from muitos order by id"));
        q->Open();
        ASSERT_LT(q->RowsRead(), 900);
        ASSERT_TRUE(q->Locate(QStringLiteral("id"), {key}));
        EXPECT_EQ(q->RecNo(), 900);
        EXPECT_EQ(q->FieldByName(QStringLiteral("nome"))->AsString(), QStringLiteral("Item 900"));
        // A key that is not there reads to the end and leaves the record on 900.
        EXPECT_FALSE(q->Locate(QStringLiteral("id"), {Variant::integer(1001)}));
        EXPECT_EQ(q->RecNo(), 900);
    }
}

// Another connection to the same database writes while a result is still being read here: the
// write goes through at once (on SQLite the result is read to its end first, as its file lock
// would hold the write back) and the result reads on whole.
TEST_P(SqlDataSetTest, AnotherConnectionWritesWhileAResultIsBeingRead)
{
    fillMany(1000);
    auto q = query(QStringLiteral("select id, nome from muitos order by id"));
    q->Open();
    ASSERT_TRUE(q->MoreRows());
    auto writer = connect();
    // The helper's own reader already sees the write.
    writer->ExecuteDirect(QStringLiteral("update muitos set nome = 'Outro' where id = 1"));
    EXPECT_EQ(db.rows(QStringLiteral("select nome from muitos where id = 1")), QStringList{"Outro"});
    // The result still reads all its rows.
    EXPECT_EQ(q->RecordCount(), 1000);
    q->Last();
    EXPECT_EQ(q->FieldByName(QStringLiteral("id"))->AsInteger(), 1000);
}

// Another writer on the dataset's own connection: the result keeps the rows it was opened on,
// neither a moved row a second time nor a row written after it opened.
TEST_P(SqlDataSetTest, AWriteOnTheSameConnectionLeavesAResultBeingReadAsItWas)
{
    fillMany(1000);
    auto q = query(QStringLiteral("select id, nome from muitos order by id"));
    q->Open();
    ASSERT_TRUE(q->MoreRows());
    // On the same connection, row 2 moves to key 3000 and a row 4000 is added while the result is
    // only partly read.
    connection->ExecuteDirect(QStringLiteral("update muitos set id = 3000 where id = 2"));
    connection->ExecuteDirect(QStringLiteral("insert into muitos (id, nome) values (4000, 'Novo')"));
    EXPECT_EQ(q->RecordCount(), 1000);
    q->Last();
    EXPECT_EQ(q->FieldByName(QStringLiteral("id"))->AsInteger(), 1000);
    // The moved key does not show up in the result.
    EXPECT_FALSE(q->Locate(QStringLiteral("id"), {3000}));
}

// A temporary table lives in the session that made it: a query on it reads there.
TEST_P(SqlDataSetTest, AQueryOnATemporaryTableOfTheSessionFindsIt)
{
    connection->ExecuteDirect(QStringLiteral("create temporary table rascunho (id integer, nome varchar(20))"));
    connection->ExecuteDirect(QStringLiteral("insert into rascunho (id, nome) values (1, 'Meu')"));
    auto q = query(QStringLiteral("select nome from rascunho"));
    q->Open();
    // The query runs on the connection that made the table, so it finds the row.
    EXPECT_EQ(q->FieldByName(QStringLiteral("nome"))->AsString(), QStringLiteral("Meu"));
    EXPECT_EQ(q->RecordCount(), 1);
}

KV_ON_EVERY_ENGINE(SqlDataSetTest);

TEST(SqlStatements, MarkersBecomePositionalOutsideLiteralsAndComments)
{
    struct Case {
        const char *sql;
        const char *text;
        QStringList markers;
    };
    // ':x' inside quotes, '::' casts, a colon followed by a space, and markers in comments all
    // stay as text; each marker keeps its name's case.
    const Case cases[] = {
        {"select * from t where a = :d1 and b = :D2", "select * from t where a = ? and b = ?", {"d1", "D2"}},
        {"select ':x', \":y\" from t where c = :c", "select ':x', \":y\" from t where c = ?", {"c"}},
        {"select 'it''s :no' from t where c=:c1", "select 'it''s :no' from t where c=?", {"c1"}},
        {"select x::int from t -- :gone\nwhere a = :a /* :b */",
         "select x::int from t -- :gone\nwhere a = ? /* :b */",
         {"a"}},
        {"select a from t where a = : b and c = :c_2", "select a from t where a = : b and c = ?", {"c_2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // Text gets '?' for each marker, and Markers lists the names in order.
        const TParsedStatement p = ParseStatement(QLatin1String(c.sql));
        EXPECT_EQ(p.Text, QLatin1String(c.text));
        EXPECT_EQ(p.Markers, c.markers);
    }
}

TEST(SqlStatements, LowerCaseKeepsLiteralsQuotedNamesAndComments)
{
    struct Case {
        const char *sql;
        const char *lower;
    };
    // Keywords and bare names become lower case; literals, double-quoted and backtick names, and
    // comments keep theirs. An unclosed literal keeps everything after its quote, and letters
    // beyond ASCII are lowered too.
    const Case cases[] = {
        {"SELECT Nome FROM Cores WHERE Nome = 'Azul'", "select nome from cores where nome = 'Azul'"},
        {"Select * From Merc Where Unidade <> 'DE' And Obs = 'It''s OK' And Cod = :Cod",
         "select * from merc where unidade <> 'DE' and obs = 'It''s OK' and cod = :cod"},
        {"SELECT \"NomeCor\", `Tam` FROM \"Cores Antigas\" C",
         "select \"NomeCor\", `Tam` from \"Cores Antigas\" c"},
        {"SELECT A -- Don't\nFROM T /* Isn't */ WHERE B = 'X'",
         "select a -- Don't\nfrom t /* Isn't */ where b = 'X'"},
        {"SELECT 'Unclosed FROM T", "select 'Unclosed FROM T"},
        {"Ação", "ação"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(LowerCaseSql(QString::fromUtf8(c.sql)), QString::fromUtf8(c.lower));
    }
}

TEST(SqlStatements, OnlySelectsOnOneTableAreWrittenBack)
{
    struct Case {
        const char *sql;
        const char *table;
    };
    // The table comes back as written, with its case, schema and quotes, and subqueries in the
    // select list or where clause are allowed. Several tables, joins, grouping, a derived table, a
    // statement other than select, or a union give an empty name.
    const Case cases[] = {
        {"select * from merc", "merc"},
        {"SELECT a, b FROM Merc WHERE a = ? ORDER BY b", "Merc"},
        {"select * from merc m where m.a = 1", "merc"},
        {"select * from loja.merc as m limit 5", "loja.merc"},
        {"select * from \"Merc Cores\" order by 1", "\"Merc Cores\""},
        {"select (select max(x) from y) as m, a from merc where a in (select b from z)", "merc"},
        {"select * from merc, cores", ""},
        {"select * from merc join cores on merc.a = cores.a", ""},
        {"select a, count(*) from merc group by a", ""},
        {"select * from (select * from merc) x", ""},
        {"update merc set a = 1", ""},
        {"select * from merc union select * from old", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(SingleTableOf(QLatin1String(c.sql)), QLatin1String(c.table));
    }
}

TEST(SqlStatements, DeclaredTypesNameTheFieldKind)
{
    struct Case {
        const char *declared;
        TField::TFieldType type;
        int size;
    };
    // Size takes the length in parentheses, the precision for NUMERIC(10,2), and 0 where there is
    // none.
    const Case cases[] = {
        {"BOOLEAN", TField::ftBoolean, 0},     {"smallint", TField::ftSmallint, 0},
        {"INTEGER", TField::ftInteger, 0},     {"bigint", TField::ftLargeint, 0},
        {"VARCHAR(40)", TField::ftString, 40}, {"character varying(10)", TField::ftString, 10},
        {"TEXT", TField::ftMemo, 0},           {"NUMERIC(10,2)", TField::ftFloat, 10},
        {"money", TField::ftCurrency, 0},      {"DATE", TField::ftDate, 0},
        {"DATETIME", TField::ftDateTime, 0},   {"timestamp without time zone", TField::ftDateTime, 0},
        {"time", TField::ftTime, 0},           {"BLOB", TField::ftBlob, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declared);
        // Starts at -1 so the check proves size is always set, to 0 where the type gives no size.
        int size = -1;
        EXPECT_EQ(FieldTypeOfDeclaredType(QLatin1String(c.declared), &size), c.type);
        EXPECT_EQ(size, c.size);
    }
}
