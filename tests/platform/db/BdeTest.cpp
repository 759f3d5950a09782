/*
 * Runs the dataset classes against each engine the fixture is instantiated for. A TDatabase named
 * Tovo reaches the test database through an alias section written into Aliases.ini, and TTable,
 * TQuery and TBatchMove objects name that database as Tovo. SetUp writes the alias file, sets the
 * process-wide folder, fills two colour tables and only then creates the TDatabase; TearDown
 * clears the folder again. The tests check key lookup against the database, editing and read-only
 * refusal, queries on a bare alias, and batch appends that go in whole or not at all. A separate
 * test checks how an alias falls back to a SQLite file named after it.
 */
#include "platform/db/Bde.h"

#include "support/DatabaseErrors.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The colour tables behind the alias "Tovo", whose section in Aliases.ini leads to the test's
// database; the alias folder is the process-wide one, as the host sets it.
class BdeTest : public DatabaseTest {
protected:
    // SetUp writes the alias file and sets the folder before it creates `tovo`. It fills the
    // tables through `db` directly, so each test starts with four MercCores rows and two Cores
    // rows.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skipped engine or a failed base setup leaves nothing to prepare, so no alias file or
        // table is written against a database that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The section that `db` produces for the name Tovo becomes the whole Aliases.ini in the
        // test's folder.
        writeBytes(db.folder() + QStringLiteral("/Aliases.ini"),
                   db.aliasSection(QStringLiteral("Tovo")).toUtf8());
        // The folder is process-wide, so TearDown must reset it. The `nowhere` case at the end of
        // this file expects no folder at all.
        TDatabase::SetAliasFolder(db.folder());
        db.exec(QStringLiteral("create table MercCores (RefA varchar(10), CodCor varchar(5))"));
        db.exec(QStringLiteral("create table Cores (codcor varchar(5) primary key, cor varchar(20))"));
        // MercCores holds '05', '5' and '50' under '100', so exact and near-miss keys can be told
        // apart. Under the index RefA;CodCor the '100' rows read as 05, 5, 50, then comes abc/05.
        for (const auto &[refa, cor] :
             {std::pair{"100", "05"}, std::pair{"100", "5"}, std::pair{"abc", "05"}, std::pair{"100", "50"}})
            db.exec(QStringLiteral("insert into MercCores values (?, ?)"), {refa, cor});
        for (const auto &[code, name] : {std::pair{"05", "BLUE"}, std::pair{"07", "RED"}})
            db.exec(QStringLiteral("insert into Cores values (?, ?)"), {code, name});
        // The tables find this object by the name Tovo, as the Database() check below shows.
        // QueryOnAnAliasWithoutDatabaseComponent resets it so that the alias is used directly.
        tovo = std::make_unique<TDatabase>();
        tovo->setObjectName(QStringLiteral("Tovo"));
        tovo->setAliasName(QStringLiteral("Tovo"));
        tovo->setDatabaseName(QStringLiteral("Tovo"));
    }

    void TearDown() override { TDatabase::SetAliasFolder(QString()); }

    // Builds an unopened TTable bound by name to the Tovo database, with `name` as both its object
    // name and its table name; callers open it themselves.
    std::unique_ptr<TTable> table(const QString &name, const QString &index)
    {
        auto t = std::make_unique<TTable>();
        t->setObjectName(name);
        t->setDatabaseName(QStringLiteral("Tovo"));
        t->setTableName(name);
        t->setIndexFieldNames(index);
        return t;
    }

    // Reads one field of the current record as text. Field names match without case, as 'codcor'
    // against the column CodCor shows. A misspelt name raises an error, so the test fails instead
    // of reading a wrong field.
    static QString text(TDataSet &ds, const char *field)
    {
        return ds.FieldByName(QLatin1String(field))->AsString();
    }

    std::unique_ptr<TDatabase> tovo;
};

} // namespace

TEST_P(BdeTest, FindKeyComparesTheKeyTextExactly)
{
    auto merc = table(QStringLiteral("MercCores"), QStringLiteral("RefA;CodCor"));
    merc->Open();
    EXPECT_EQ(merc->Database(), tovo.get());
    EXPECT_EQ(merc->RecordCount(), 4);

    struct Case {
        QList<Variant> key;
        bool found;
        const char *refa, *codCor; // where the table stands afterwards
    };
    // Each case runs from where the previous one left the table. A not-found case therefore
    // expects the position of the case before it: after 100/5 is found, the misses on ABC/05 and
    // 100/050 leave the table on 100/5.
    const Case cases[] = {
        {{"100", "05"}, true, "100", "05"},
        {{"100", "5"}, true, "100", "5"},
        {{"ABC", "05"}, false, "100", "5"}, // not found: stays
        {{"100", "050"}, false, "100", "5"},
        {{"abc"}, true, "abc", "05"}, // the first of the index fields only
        {{"100"}, true, "100", "05"}, // the first in index order
    };
    for (const Case &c : cases) {
        // Labels a failure with the key, for example 100/05, or just abc for a one-field key.
        SCOPED_TRACE(c.key.first().toText().toStdString() +
                     (c.key.size() > 1 ? "/" + c.key.last().toText().toStdString() : ""));
        // FindKey compares the text exactly: 'ABC' misses 'abc', and '050' misses '50', although
        // they would match without case or as numbers.
        EXPECT_EQ(merc->FindKey(c.key), c.found);
        EXPECT_EQ(text(*merc, "RefA"), QLatin1String(c.refa));
        EXPECT_EQ(text(*merc, "codcor"), QLatin1String(c.codCor));
    }

    // The database is asked: a row written since the table was read is found too.
    db.exec(QStringLiteral("insert into MercCores values ('200', '01')"));
    // The row was inserted behind the table's back. It is still found, and RecordCount grows from
    // 4 to 5, so FindKey asks the database and the table then holds the new row.
    EXPECT_TRUE(merc->FindKey({"200", "01"}));
    EXPECT_EQ(merc->RecordCount(), 5);

    auto cores = table(QStringLiteral("Cores"), QStringLiteral("codcor"));
    cores->Open();
    EXPECT_TRUE(cores->FindKey({"05"}));
    EXPECT_EQ(text(*cores, "cor"), QStringLiteral("BLUE"));

    // New index fields read the table again in their order, on the same record.
    merc->setIndexFieldNames(QStringLiteral("CodCor;RefA"));
    // Changing the index fields keeps the current record on 200/01. In CodCor;RefA order '01'
    // sorts first, so First lands on it and Next moves on to 100/05.
    EXPECT_EQ(text(*merc, "RefA") + u'/' + text(*merc, "CodCor"), QStringLiteral("200/01"));
    merc->First();
    EXPECT_EQ(text(*merc, "CodCor"), QStringLiteral("01"));
    merc->Next();
    EXPECT_EQ(text(*merc, "RefA") + u'/' + text(*merc, "CodCor"), QStringLiteral("100/05"));
}

TEST_P(BdeTest, TextsThatAreNoNumberFindNothingInANumericKey)
{
    db.exec(QStringLiteral("create table Tamanhos (codigo integer primary key, nome varchar(10))"));
    db.exec(QStringLiteral("insert into Tamanhos values (7, 'M')"));
    auto sizes = table(QStringLiteral("Tamanhos"), QStringLiteral("codigo"));
    sizes->Open();
    // Against the integer key codigo, an empty text, a word and a number followed by letters each
    // find nothing rather than failing or matching 7. Only the clean text '7' matches.
    for (const char *key : {"", "M", "7x"})
        EXPECT_FALSE(sizes->FindKey({key})) << key;
    EXPECT_TRUE(sizes->FindKey({"7"}));
    EXPECT_EQ(text(*sizes, "nome"), QStringLiteral("M"));
}

TEST_P(BdeTest, TablesAreEditedInPlaceUnlessReadOnly)
{
    auto cores = table(QStringLiteral("Cores"), QStringLiteral("codcor"));
    cores->Open();
    // Rows appended and edited through the open table reach the database at Post, as the select
    // below shows for all three rows.
    cores->Append();
    cores->FieldByName(QStringLiteral("CodCor"))->setAsString(QStringLiteral("09"));
    cores->FieldByName(QStringLiteral("Cor"))->setAsString(QStringLiteral("GREEN"));
    cores->Post();
    ASSERT_TRUE(cores->FindKey({"05"}));
    cores->Edit();
    cores->FieldByName(QStringLiteral("Cor"))->setAsString(QStringLiteral("AZUL"));
    cores->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select codcor, cor from Cores order by codcor")),
              (QStringList{"05|AZUL", "07|RED", "09|GREEN"}));

    // A duplicate key is the database's to refuse.
    cores->Append();
    cores->FieldByName(QStringLiteral("CodCor"))->setAsString(QStringLiteral("07"));
    // A second '07' breaks the primary key of Cores. The table stays in insert state, so the entry
    // can still be corrected, and Cancel drops it.
    EXPECT_NE(errorOf([&] { cores->Post(); }), QStringLiteral("<no error>"));
    EXPECT_EQ(cores->State(), TDataSet::dsInsert);
    cores->Cancel();

    // No index fields are given. Setting ReadOnly before Open makes Edit raise the message below.
    auto readOnly = table(QStringLiteral("Cores"), QString());
    readOnly->setReadOnly(true);
    readOnly->Open();
    EXPECT_EQ(errorOf([&] { readOnly->Edit(); }),
              QStringLiteral("Estes dados são somente para consulta: não podem ser alterados."));
}

TEST_P(BdeTest, QueryOnAnAliasWithoutDatabaseComponent)
{
    tovo.reset(); // the query's database name is then taken as an alias
    TQuery q;
    q.setDatabaseName(QStringLiteral("Tovo"));
    q.setSQLText(QStringLiteral("Select * From Cores Where codcor = :D1"));
    // Parameter index 0 is :D1.
    q.setParamValue(0, "07");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(text(q, "cor"), QStringLiteral("RED"));
    // Without RequestLive the query is not modifiable. Reopened with it, Edit and Post write the
    // change through to Cores.
    EXPECT_FALSE(q.CanModify());
    q.Close();
    q.setRequestLive(true);
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("cor"))->setAsString(QStringLiteral("ROSSO"));
    q.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select cor from Cores where codcor = '07'")), QStringList{"ROSSO"});
}

TEST_P(BdeTest, BatchMoveAppendsAllRowsOrNone)
{
    db.exec(QStringLiteral("create table DetPed (codped integer, item varchar(10), qtd integer)"));
    db.exec(
        QStringLiteral("create table TmpDetPed (codped integer, item varchar(10), qtd integer, primary key "
                       "(codped, item))"));
    // Order 1 has items A and B and order 2 has item C. The key (codped, item) of TmpDetPed is
    // what later refuses a duplicate.
    for (const auto &[ped, item, qtd] : {std::tuple{1, "A", 2}, std::tuple{1, "B", 3}, std::tuple{2, "C", 1}})
        db.exec(QStringLiteral("insert into DetPed values (?, ?, ?)"), {ped, item, qtd});

    TQuery source;
    source.setDatabaseName(QStringLiteral("Tovo"));
    source.setSQLText(QStringLiteral("Select *From DetPed Where codped = :D1"));
    source.setParamValue(0, 1);
    auto work = table(QStringLiteral("TmpDetPed"), QStringLiteral("codped;item"));
    work->Open();
    TBatchMove move;
    move.setSource(&source);
    move.setDestination(work.get());
    move.setMode(TBatchMove::batAppend);
    // batAppend copies the two rows of order 1 into the open destination, so MovedCount reports 2.
    move.Execute();
    EXPECT_EQ(move.MovedCount(), 2);
    EXPECT_EQ(db.rows(QStringLiteral("select * from TmpDetPed order by item")),
              (QStringList{"1|A|2", "1|B|3"}));
    EXPECT_EQ(work->RecordCount(), 2); // an open destination shows the new rows

    // The second row is refused: the first goes too.
    db.exec(QStringLiteral("delete from TmpDetPed where item = 'A'"));
    // With A deleted, the rerun inserts A again, but B collides with the key. The whole move is
    // undone, so only the earlier B row remains.
    EXPECT_NE(errorOf([&] { move.Execute(); }), QStringLiteral("<no error>"));
    EXPECT_EQ(db.rows(QStringLiteral("select * from TmpDetPed order by item")), QStringList{"1|B|3"});

    // With mappings that name the columns in another order, the order-2 row still lands as 2|C|1.
    move.setMappings({QStringLiteral("item"), QStringLiteral("codped"), QStringLiteral("qtd")});
    // The source is closed before its parameter changes, so the next Execute reads it again with
    // order 2.
    source.Close();
    source.setParamValue(0, 2);
    move.Execute();
    EXPECT_EQ(db.rows(QStringLiteral("select * from TmpDetPed order by item")),
              (QStringList{"1|B|3", "2|C|1"}));

    // A destination table that does not exist makes Execute fail with an error that names it,
    // compared here without case.
    work->Close();
    work->setTableName(QStringLiteral("NoSuchTable"));
    EXPECT_TRUE(
        errorOf([&] { move.Execute(); }).contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive));
}

// Instantiates the BdeTest cases over the engines that KV_ON_EVERY_ENGINE supplies.
KV_ON_EVERY_ENGINE(BdeTest);

// Without an Aliases.ini section, an alias resolves to a file named after it with .db in its alias
// folder. A section can point to another file instead. When neither exists, the error names both
// places and creates no file. With no folder at all there is a separate error.
TEST(Bde, AliasWithoutSectionIsTheSqliteFileOfItsName)
{
    TestDatabase files;
    ASSERT_EQ(files.start(TestEngine::SQLite), QString());
    files.exec(QStringLiteral("create table Cores (codcor varchar(5), cor varchar(20))"));
    files.exec(QStringLiteral("insert into Cores values ('05', 'BLUE')"));

    TDatabase shop;
    shop.setObjectName(QStringLiteral("Shop"));
    shop.setAliasDir(files.folder());
    shop.setAliasName(QStringLiteral("test")); // test.db, no Aliases.ini
    shop.setDatabaseName(QStringLiteral("Shop"));
    TTable cores;
    // The table names the database 'shop' in lower case and still finds the TDatabase named Shop,
    // which is connected once the table is opened.
    cores.setDatabaseName(QStringLiteral("shop"));
    cores.setTableName(QStringLiteral("Cores"));
    cores.Open();
    EXPECT_EQ(cores.FieldByName(QStringLiteral("cor"))->AsString(), QStringLiteral("BLUE"));
    EXPECT_TRUE(shop.Connected());

    // A section names another file, relative to the alias folder.
    writeBytes(files.folder() + QStringLiteral("/Aliases.ini"), "[Loja]\ndriver=sqlite3\ndatabase=test.db\n");
    TDatabase loja;
    loja.setAliasDir(files.folder());
    loja.setAliasName(QStringLiteral("Loja"));
    // The relative database path in the section is resolved against the alias folder.
    EXPECT_EQ(loja.Connection()->Database(), files.folder() + QStringLiteral("/test.db"));

    TDatabase none;
    none.setObjectName(QStringLiteral("None"));
    none.setAliasDir(files.folder());
    none.setAliasName(QStringLiteral("Nada"));
    EXPECT_EQ(errorOf([&] { none.Open(); }),
              QStringLiteral(
                  "O banco de dados \"Nada\" não foi encontrado: não há a seção [Nada] em %1/Aliases.ini nem "
                  "o arquivo %1/Nada.db. Peça a quem instalou o sistema que configure o banco de dados.")
                  .arg(files.folder()));
    // The failed open must not leave a new Nada.db behind.
    EXPECT_FALSE(QFileInfo::exists(files.folder() + QStringLiteral("/Nada.db")));

    TDatabase nowhere;
    nowhere.setAliasName(QStringLiteral("Tovo"));
    // Neither setAliasDir nor the process-wide folder is set here, so the open fails before any
    // section or file is looked for.
    EXPECT_EQ(errorOf([&] { nowhere.Open(); }), QStringLiteral("No alias folder for alias 'Tovo'"));
}
