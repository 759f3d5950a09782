/*
 * Checks the in-memory TDataSet and its fields: navigation with Bof and Eof, the order of events,
 * refused writes and posts, text conversion by field type, calculated and lookup fields, Locate
 * and Lookup, and how a TDataSource relays state and data to controls. Stock builds a three-field
 * dataset and leaves it on its first record, so those tests start in browse state at RecNo 1.
 * BreakingResult overrides InternalOpen and FetchRows to hand out rows in blocks and to raise an
 * error while reading its second block. The last two tests use it to check what survives a failed
 * read. Error texts are compared exactly through errorOf.
 */
#include "platform/db/DataSet.h"

#include "platform/core/ClassRegistry.h"
#include "platform/db/DataComponents.h"
#include "platform/core/NumberFormat.h"
#include "support/DatabaseErrors.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// An in-memory dataset with a code, a name and a quantity, filled with `names`.
struct Stock {
    // Field defs come first, then CreateDefaultFields, then Open. Rows are appended with Code 1,
    // 2, 3 and Name from `names`, and First returns to record 1.
    explicit Stock(const QStringList &names = {"Azul", "branco", "Cinza"})
    {
        ds.setObjectName(QStringLiteral("Stock"));
        ds.AddFieldDef({QStringLiteral("Code"), TField::ftInteger});
        ds.AddFieldDef({QStringLiteral("Name"), TField::ftString, 20});
        ds.AddFieldDef({QStringLiteral("Qtd"), TField::ftFloat});
        ds.CreateDefaultFields();
        ds.Open();
        int code = 0;
        for (const QString &n : names) {
            ds.Append();
            ds.FieldByName(QStringLiteral("Code"))->setAsInteger(++code);
            ds.FieldByName(QStringLiteral("Name"))->setAsString(n);
            // Qtd is Code times 1.5, so the rows hold 1.5, 3.0 and 4.5; the Locate case for 4.5
            // lands on record 3.
            ds.FieldByName(QStringLiteral("Qtd"))->setAsFloat(code * 1.5);
            ds.Post();
        }
        ds.First();
    }
    // Reads Name through the lower-case name 'name', relying on FieldByName matching without case.
    QString name() const { return ds.FieldByName(QStringLiteral("name"))->AsString(); }
    TDataSet ds;
};

// A result of texts "n" read in blocks that breaks while reading its second block, after
// `rowsBeforeBreak` rows of it.
class BreakingResult : public TDataSet {
public:
    // How many rows the second block adds before the error. With 0 the break happens without
    // adding any row.
    int rowsBeforeBreak = 10;

protected:
    // The only column is Ativo, a one-character text.
    void InternalOpen() override { SetFieldDefs({TFieldDef{QStringLiteral("Ativo"), TField::ftString, 1}}); }
    // An empty row list marks the first call, which adds all `count` rows and returns normally.
    // Any later call adds rowsBeforeBreak rows and then raises the error, so those rows are
    // already in Rows() when the read fails.
    int FetchRows(int count) override
    {
        const bool second = !Rows().empty();
        for (int i = 0; i < (second ? rowsBeforeBreak : count); ++i)
            Rows().push_back(TRecordValues{QStringLiteral("n")});
        if (second)
            DatabaseError(QStringLiteral("connection lost"));
        return count;
    }
};

} // namespace

TEST(DataSet, NavigationFollowsTheClassLibrarysBofAndEof)
{
    Stock s;
    TDataSet &ds = s.ds;
    EXPECT_EQ(ds.RecordCount(), 3);
    // Opened and on its first record, the dataset reports Bof and not Eof.
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());

    QStringList seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen.append(s.name());
    EXPECT_EQ(seen, (QStringList{"Azul", "branco", "Cinza"}));
    EXPECT_EQ(ds.RecNo(), 3); // Next past the end stays on the last record

    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(s.name(), QStringLiteral("branco"));
    // MoveBy stops at the first record and returns the distance actually moved. From record 2,
    // asking for -5 moves only -1.
    EXPECT_EQ(ds.MoveBy(-5), -1);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.setRecNo(3);
    EXPECT_EQ(s.name(), QStringLiteral("Cinza"));
    ds.Last();
    // Last sets Eof even though it stands on a real record.
    EXPECT_TRUE(ds.Eof());

    TDataSet empty;
    empty.AddFieldDef({QStringLiteral("X"), TField::ftString});
    empty.Open();
    // With no rows, RecNo is 0 rather than 1, fields read as null instead of failing, and Delete
    // is refused.
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Bof() && empty.Eof());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName(QStringLiteral("x"))->IsNull());
    EXPECT_EQ(errorOf([&] { empty.Delete(); }),
              QStringLiteral("Não há registro para esta operação: a lista está vazia."));
}

TEST(DataSet, EventsRunInTheClassLibrarysOrder)
{
    Stock s;
    TDataSet &ds = s.ds;
    // Closing first lets the handlers below see Open itself.
    ds.Close();
    QStringList log;
    // record(name) builds a handler that only appends its name, so the log shows the order of the
    // calls.
    auto record = [&log](const char *name) {
        return [&log, name](TDataSet *) { log.append(QLatin1String(name)); };
    };
    ds.BeforeOpen = record("BeforeOpen");
    ds.AfterOpen = record("AfterOpen");
    ds.BeforeInsert = record("BeforeInsert");
    ds.AfterInsert = record("AfterInsert");
    ds.OnNewRecord = [&log](TDataSet *d) {
        log.append(QStringLiteral("OnNewRecord"));
        d->FieldByName(QStringLiteral("Qtd"))->setAsFloat(1); // defaults do not make the record modified
    };
    ds.BeforeEdit = record("BeforeEdit");
    ds.AfterEdit = record("AfterEdit");
    ds.BeforePost = record("BeforePost");
    ds.AfterPost = [&log](TDataSet *d) {
        log.append(QStringLiteral("AfterPost ") + d->FieldByName(QStringLiteral("Name"))->AsString());
    };
    ds.BeforeCancel = record("BeforeCancel");
    ds.AfterCancel = record("AfterCancel");
    ds.BeforeDelete = record("BeforeDelete");
    ds.AfterDelete = record("AfterDelete");
    ds.BeforeScroll = record("BeforeScroll");
    ds.AfterScroll = record("AfterScroll");
    ds.BeforeClose = record("BeforeClose");
    ds.AfterClose = record("AfterClose");

    ds.Open(); // the plain dataset starts empty: no scroll after opening
    ds.Append();
    // OnNewRecord writing Qtd still leaves Modified false; only the Name write below marks the
    // record as modified.
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Verde"));
    ds.Post();
    ds.Edit();
    ds.Cancel();
    ds.Append();
    ds.First(); // an unmodified new record is dropped, not posted
    ds.Delete();
    ds.Close();
    // Insert moves to the new record, so BeforeScroll falls between BeforeInsert and OnNewRecord,
    // and AfterScroll follows AfterInsert. First drops the unmodified new record with a cancel
    // pair before its own scroll pair. Delete scrolls between BeforeDelete and AfterDelete. Post,
    // Edit and Cancel do not scroll.
    EXPECT_EQ(log,
              (QStringList{"BeforeOpen",   "AfterOpen",    "BeforeInsert", "BeforeScroll",    "OnNewRecord",
                           "AfterInsert",  "AfterScroll",  "BeforePost",   "AfterPost Verde", "BeforeEdit",
                           "AfterEdit",    "BeforeCancel", "AfterCancel",  "BeforeInsert",    "BeforeScroll",
                           "OnNewRecord",  "AfterInsert",  "AfterScroll",  "BeforeCancel",    "AfterCancel",
                           "BeforeScroll", "AfterScroll",  "BeforeDelete", "BeforeScroll",    "AfterDelete",
                           "AfterScroll",  "BeforeClose",  "AfterClose"}));
    EXPECT_FALSE(ds.Active());
}

TEST(DataSet, RefusedWritesNameTheComponentOrTheField)
{
    Stock s;
    TDataSet &ds = s.ds;
    TField *name = ds.FieldByName(QStringLiteral("Name"));
    // A field write in browse state is refused before any conversion happens.
    EXPECT_EQ(
        errorOf([&] { name->setAsString(QStringLiteral("x")); }),
        QStringLiteral("O registro não está em edição: use Editar ou Incluir antes de alterar um valor."));
    // FieldByName raises an error prefixed with the dataset's object name, while FindField returns
    // null for the same miss.
    EXPECT_EQ(errorOf([&] { ds.FieldByName(QStringLiteral("Missing")); }),
              QStringLiteral("Stock: Field 'Missing' not found"));
    EXPECT_EQ(ds.FindField(QStringLiteral("missing")), nullptr);

    ds.Edit();
    name->setReadOnly(true);
    // Once a display label is set, the message names the field by it. Code below has no label and
    // is named by its field name.
    name->setDisplayLabel(QStringLiteral("Nome"));
    EXPECT_EQ(errorOf([&] { name->setAsString(QStringLiteral("x")); }),
              QStringLiteral("O campo \"Nome\" é somente para consulta: seu valor não pode ser alterado."));
    EXPECT_EQ(errorOf([&] { ds.FieldByName(QStringLiteral("Code"))->setAsString(QStringLiteral("1x")); }),
              QStringLiteral("\"1x\" não é um número inteiro válido para o campo \"Code\". Corrija o valor "
                             "ou cancele a edição."));
    ds.Cancel();
    ds.Close();
    // Navigation on a closed dataset is refused, with the object name as prefix.
    EXPECT_EQ(errorOf([&] { ds.Next(); }),
              QStringLiteral("Stock: Cannot perform this operation on a closed dataset"));
}

TEST(DataSet, RefusedPostKeepsTheEditsAndTheRows)
{
    Stock s;
    TDataSet &ds = s.ds;
    // Required is checked at Post. The BeforePost handler throws for as long as `refuse` is true.
    ds.FieldByName(QStringLiteral("Name"))->setRequired(true);
    bool refuse = true;
    ds.BeforePost = [&refuse](TDataSet *) {
        if (refuse)
            throw EDatabaseError(QStringLiteral("refused"));
    };
    ds.Edit();
    ds.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Preto"));
    // A BeforePost that throws leaves the dataset in edit state with the typed value still
    // current.
    EXPECT_EQ(errorOf([&] { ds.Post(); }), QStringLiteral("refused"));
    EXPECT_EQ(ds.State(), TDataSet::dsEdit);
    EXPECT_EQ(s.name(), QStringLiteral("Preto"));
    // Other rows read as stored.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name"))->AsString(ds.Record(1)), QStringLiteral("branco"));
    ds.Cancel();
    // Cancel brings back the stored Azul.
    EXPECT_EQ(s.name(), QStringLiteral("Azul"));

    refuse = false;
    ds.Insert();
    ds.FieldByName(QStringLiteral("Code"))->setAsInteger(9);
    // With BeforePost no longer refusing, the missing required Name fails the Post. The insert and
    // its Code 9 stay pending, and no row is added.
    EXPECT_EQ(errorOf([&] { ds.Post(); }),
              QStringLiteral("O campo \"Name\" é obrigatório: informe um valor antes de gravar."));
    EXPECT_EQ(ds.State(), TDataSet::dsInsert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Code"))->AsInteger(), 9);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Rosa"));
    ds.Post();
    // Inserted before the current record, and current after the post.
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(s.name(), QStringLiteral("Rosa"));
}

TEST(DataSet, FieldsConvertAsTheClassLibrarysFieldsDo)
{
    struct Case {
        TField::TFieldType type;
        const char *written;
        const char *asString;
        const char *displayFormat;
        const char *displayText;
    };
    // Each case writes text into a fresh null field of one type, then checks AsString and
    // DisplayText under the given format. Leading spaces are dropped. Numbers use a comma for
    // decimals and a dot for thousands, so currency 1234,5 shows as 1.234,50. Booleans accept t,
    // FALSE and 0. Dates accept day/month/year or ISO text.
    const Case cases[] = {
        {TField::ftInteger, " 42", "42", "0000", "0042"},
        {TField::ftSmallint, "-7", "-7", "", "-7"},
        {TField::ftFloat, "3,5", "3,5", "#,##0.00", "3,50"},
        {TField::ftCurrency, "1234,5", "1234,5", "", "1.234,50"},
        {TField::ftBoolean, "t", "True", "", "True"},
        {TField::ftBoolean, "FALSE", "False", "", "False"},
        {TField::ftBoolean, "0", "False", "", "False"},
        {TField::ftDateTime, "31/01/2024 10:11", "31/01/2024 10:11:00", "dd-mm-yy hh:nn", "31-01-24 10:11"},
        {TField::ftDateTime, "2024-02-29T08:00:00", "29/02/2024 08:00:00", "", "29/02/2024 08:00:00"},
        {TField::ftDate, "2024-01-31", "31/01/2024", "", "31/01/2024"},
        {TField::ftString, "Ação", "Ação", "", "Ação"},
        {TField::ftMemo, "linha 1\nlinha 2", "linha 1\nlinha 2", "", "linha 1\nlinha 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        TDataSet ds;
        ds.AddFieldDef({QStringLiteral("F"), c.type});
        ds.Open();
        TField *f = ds.FieldByName(QStringLiteral("F"));
        f->setDisplayFormat(QString::fromUtf8(c.displayFormat));
        ds.Append();
        // A newly appended record starts with every field null.
        EXPECT_TRUE(f->IsNull());
        f->setAsString(QString::fromUtf8(c.written));
        ds.Post();
        EXPECT_EQ(f->AsString(), QString::fromUtf8(c.asString));
        EXPECT_EQ(f->DisplayText(), QString::fromUtf8(c.displayText));
        EXPECT_FALSE(f->IsNull());
        // The value goes through a variant and back unchanged.
        const Variant v = f->Value();
        ds.Edit();
        f->Clear();
        EXPECT_TRUE(f->IsNull());
        // Writing the saved Variant back after Clear must give the same text, so Value loses
        // nothing for any of these types.
        f->setValue(v);
        EXPECT_EQ(f->AsString(), QString::fromUtf8(c.asString));
        ds.Cancel();
    }

    TDataSet ds;
    ds.AddFieldDef({QStringLiteral("B"), TField::ftBoolean});
    ds.AddFieldDef({QStringLiteral("D"), TField::ftDateTime});
    ds.AddFieldDef({QStringLiteral("S"), TField::ftString});
    ds.Open();
    ds.Append();
    // A word that is neither true nor false is refused, and so is 31 February. The message names
    // the field and says to correct the value or cancel.
    EXPECT_EQ(errorOf([&] { ds.FieldByName(QStringLiteral("B"))->setAsString(QStringLiteral("talvez")); }),
              QStringLiteral("\"talvez\" não é um valor lógico válido (verdadeiro ou falso) para o campo "
                             "\"B\". Corrija o valor ou cancele a edição."));
    EXPECT_EQ(
        errorOf([&] { ds.FieldByName(QStringLiteral("D"))->setAsString(QStringLiteral("31/02/2024")); }),
        QStringLiteral(
            "\"31/02/2024\" não é uma data válida para o campo \"D\". Corrija o valor ou cancele a edição."));
    ds.FieldByName(QStringLiteral("B"))->setAsInteger(0); // what the family's queries do to new Booleans
    // setAsInteger on a Boolean field stores a Boolean Variant, not an integer.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("B"))->Value().type(), VarType::Boolean);
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("B"))->AsBoolean());
    ds.FieldByName(QStringLiteral("D"))->setAsDateTime(QDateTime(QDate(1899, 12, 29), QTime(12, 0)));
    // The expected -1.5 is the whole days, -1, together with the half day of noon, the fraction
    // taking the same sign as the days.
    EXPECT_DOUBLE_EQ(ds.FieldByName(QStringLiteral("D"))->AsDays(), -1.5);
    ds.FieldByName(QStringLiteral("S"))->setAsString(QStringLiteral("yes"));
    // A text field reads 'yes' as true through AsBoolean.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("S"))->AsBoolean());
}

TEST(DataSet, CalculatedAndLookupFieldsFollowTheRecord)
{
    // The lookup source holds 05 BLUE and 07 RED.
    TDataSet colours;
    colours.AddFieldDef({QStringLiteral("CodCor"), TField::ftString});
    colours.AddFieldDef({QStringLiteral("Cor"), TField::ftString});
    colours.Open();
    for (const auto &[code, name] : {std::pair{"05", "BLUE"}, std::pair{"07", "RED"}}) {
        colours.Append();
        colours.FieldByName(QStringLiteral("CodCor"))->setAsString(QLatin1String(code));
        colours.FieldByName(QStringLiteral("Cor"))->setAsString(QLatin1String(name));
        colours.Post();
    }

    Stock s;
    TDataSet &ds = s.ds;
    // Fields can only be added while the dataset is closed; setDataSet on an open dataset is
    // refused, as the end of the test checks. Closing this plain dataset also drops Stock's three
    // rows.
    ds.Close();
    ds.AddFieldDef({QStringLiteral("CodCor"), TField::ftString});
    auto *codCor = new TStringField(&ds);
    codCor->setFieldName(QStringLiteral("CodCor"));
    codCor->setDataSet(&ds);
    auto *total = new TFloatField(&ds);
    total->setFieldName(QStringLiteral("Total"));
    total->setFieldKind(TField::fkCalculated);
    total->setDataSet(&ds);
    auto *colour = new TStringField(&ds);
    colour->setFieldName(QStringLiteral("Colour"));
    colour->setFieldKind(TField::fkLookup);
    colour->setLookupDataSet(&colours);
    colour->setKeyFields(QStringLiteral("CodCor"));
    colour->setLookupKeyFields(QStringLiteral("CodCor"));
    colour->setLookupResultField(QStringLiteral("Cor"));
    colour->setDataSet(&ds);
    int calculations = 0;
    // OnCalcFields runs with State dsCalcFields, in which Total may be written.
    ds.OnCalcFields = [&](TDataSet *d) {
        ++calculations;
        EXPECT_EQ(d->State(), TDataSet::dsCalcFields);
        total->setAsFloat(d->FieldByName(QStringLiteral("Qtd"))->AsFloat() * 10);
    };
    ds.Open(); // persistent fields only: the rows hold Code, Name and Qtd, read by name
    // The six fields are Code, Name and Qtd made by Stock, plus CodCor, Total and Colour added
    // here. The CodCor def adds no second field.
    EXPECT_EQ(ds.FieldCount(), 6);
    ds.Append();
    ds.FieldByName(QStringLiteral("Qtd"))->setAsFloat(2);
    EXPECT_DOUBLE_EQ(total->AsFloat(), 20); // recalculated while editing
    codCor->setAsString(QStringLiteral("07"));
    EXPECT_EQ(colour->AsString(), QStringLiteral("RED"));
    colour->setAsString(QStringLiteral("BLUE")); // choosing a shown value sets the key
    EXPECT_EQ(codCor->AsString(), QStringLiteral("05"));
    ds.Post();
    ds.Append();
    ds.FieldByName(QStringLiteral("Qtd"))->setAsFloat(3);
    ds.Post();
    // The only rows are the two posted above, so First is the one with Qtd 2 and CodCor 05.
    ds.First();
    EXPECT_DOUBLE_EQ(total->AsFloat(), 20);
    EXPECT_EQ(colour->AsString(), QStringLiteral("BLUE"));
    // Record(1) is the second row. Reading it through a field calculates and looks up that row
    // without moving the current one: with Qtd 3 and no CodCor, Total is 30 and Colour is null.
    const TRecord other = ds.Record(1);
    EXPECT_DOUBLE_EQ(total->AsFloat(other), 30);
    EXPECT_TRUE(colour->IsNull(other));
    EXPECT_DOUBLE_EQ(total->AsFloat(), 20);
    EXPECT_GT(calculations, 0);
    // In browse state a calculated field refuses writes with the same message a data field gives.
    EXPECT_EQ(
        errorOf([&] { total->setAsFloat(1); }),
        QStringLiteral("O registro não está em edição: use Editar ou Incluir antes de alterar um valor."));
    EXPECT_EQ(errorOf([&] { total->setDataSet(nullptr); }),
              QStringLiteral("Stock: Cannot perform this operation on an open dataset"));
}

// A lookup by data fields calculates the row it finds, not every row it passes.
TEST(DataSet, LookupCalculatesOnlyTheRowItFinds)
{
    TDataSet ds;
    ds.AddFieldDef({QStringLiteral("Code"), TField::ftInteger});
    ds.CreateDefaultFields();
    auto *twice = new TIntegerField(&ds);
    twice->setFieldName(QStringLiteral("Twice"));
    twice->setFieldKind(TField::fkCalculated);
    twice->setDataSet(&ds);
    int calculated = 0;
    ds.OnCalcFields = [&](TDataSet *d) {
        ++calculated;
        twice->setAsInteger(d->FieldByName(QStringLiteral("Code"))->AsInteger() * 2);
    };
    ds.Open();
    for (int i = 1; i <= 50; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("Code"))->setAsInteger(i);
        ds.Post();
    }
    ds.Refresh(); // forgets what was calculated
    calculated = 0;
    // Looking up by the data field Code runs OnCalcFields once, for row 40, to read Twice as 80.
    EXPECT_EQ(ds.Lookup(QStringLiteral("Code"), {40}, QStringLiteral("Twice")).toInt32(), 80);
    EXPECT_EQ(calculated, 1);
    // A calculated key is calculated for the rows it passes.
    calculated = 0;
    // Searching for Twice = 60 calculates rows in order until Code 30. The bounds allow one row
    // either side of those 30.
    EXPECT_EQ(ds.Lookup(QStringLiteral("Twice"), {60}, QStringLiteral("Code")).toInt32(), 30);
    EXPECT_GE(calculated, 29);
    EXPECT_LE(calculated, 31);
}

TEST(DataSet, LocateComparesInMemoryWithOrWithoutCase)
{
    // 'azul' differs from 'Azul' only in case, and 'azulado' starts with it.
    Stock s({"Azul", "azulado", "Branco"});
    TDataSet &ds = s.ds;
    struct Case {
        const char *keys;
        QList<Variant> values;
        TDataSet::TLocateOptions options;
        int recNo; // 0: not found
    };
    // Without loCaseInsensitive, 'azul' misses 'Azul'. loPartialKey matches 'AZULA' against the
    // start of 'azulado'. The text '2' matches Code 2, while 'dois' is compared as text and
    // matches nothing. 4.5 is the Qtd of record 3.
    const Case cases[] = {
        {"Name", {"azul"}, {}, 0},
        {"Name", {"azul"}, TDataSet::loCaseInsensitive, 1},
        {"Name", {"AZULA"}, TDataSet::loCaseInsensitive | TDataSet::loPartialKey, 2},
        {"Name", {"Azu"}, {}, 0},
        {"name;code", {"BRANCO", 3}, TDataSet::loCaseInsensitive, 3},
        {"Code", {"2"}, {}, 2}, // a number given as text
        {"Code", {"dois"}, {}, 0}, // a text that is no number: compared as text
        {"Qtd", {4.5}, {}, 3},
        {"Code;Name", {2, "Azul"}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        // setRecNo(1) then Next puts each case on record 2, where a not-found case must stay.
        ds.setRecNo(1);
        ds.Next();
        const bool found = ds.Locate(QLatin1String(c.keys), c.values, c.options);
        EXPECT_EQ(found, c.recNo != 0);
        EXPECT_EQ(ds.RecNo(), found ? c.recNo : 2); // not found: stays
    }
    // Lookup returns the result field of the matching row and leaves the current record where the
    // loop left it, on record 2.
    EXPECT_EQ(ds.Lookup(QStringLiteral("Code"), {3}, QStringLiteral("Name")).toText(),
              QStringLiteral("Branco"));
    EXPECT_TRUE(ds.Lookup(QStringLiteral("Code"), {9}, QStringLiteral("Name")).isNull());
    EXPECT_EQ(ds.RecNo(), 2);
    // Key fields and values of different counts are refused, with both counts in the message.
    EXPECT_EQ(errorOf([&] { ds.Locate(QStringLiteral("Code;Name"), {1}); }),
              QStringLiteral("Stock: Locate needs one value per key field (2 fields, 1 values)"));
}

TEST(DataSet, ScrollingPostsAModifiedRecord)
{
    Stock s;
    TDataSet &ds = s.ds;
    ds.Edit();
    ds.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Anil"));
    // Next on a modified record in edit state posts it before moving.
    ds.Next();
    EXPECT_EQ(ds.State(), TDataSet::dsBrowse);
    ds.First();
    EXPECT_EQ(s.name(), QStringLiteral("Anil"));
    ds.Edit(); // unmodified: scrolling cancels
    ds.Last();
    EXPECT_EQ(ds.State(), TDataSet::dsBrowse);
}

TEST(DataSet, DataSourceRelaysStateAndDataToControls)
{
    // Stock is created on the heap so the test can delete it while the source still refers to it.
    auto *ds = new Stock;
    TDataSource source;
    QSignalSpy state(&source, &TDataSource::stateChange);
    QSignalSpy data(&source, &TDataSource::dataChange);
    source.setDataSet(&ds->ds);
    // Attaching an open dataset gives the source its browse state.
    EXPECT_EQ(source.State(), TDataSet::dsBrowse);

    // A control that keeps typed text and writes it when asked.
    QString typed;
    QObject::connect(&source, &TDataSource::updateData, [&] {
        if (!typed.isEmpty())
            source.DataSet()->FieldByName(QStringLiteral("Name"))->setAsString(typed);
    });
    state.clear();
    data.clear();
    source.Edit(); // what a control does when the user types
    EXPECT_EQ(source.State(), TDataSet::dsEdit);
    typed = QStringLiteral("Creme");
    // Post asks the source's controls for their data first, so the typed text is written before
    // the record is stored.
    ds->ds.Post();
    EXPECT_EQ(ds->name(), QStringLiteral("Creme"));
    ASSERT_EQ(state.size(), 2); // edit, browse
    ASSERT_GE(data.size(), 2);
    // The second-to-last dataChange carries the Name field the control wrote; the last one carries
    // no field.
    EXPECT_EQ(data.at(data.size() - 2).at(0).value<TField *>(), ds->ds.FieldByName(QStringLiteral("Name")));
    EXPECT_EQ(data.last().at(0).value<TField *>(), nullptr);

    data.clear();
    // While controls are disabled, scrolling sends nothing. EnableControls then sends a single
    // dataChange for both moves.
    ds->ds.DisableControls();
    ds->ds.Next();
    ds->ds.Next();
    EXPECT_TRUE(data.isEmpty());
    ds->ds.EnableControls();
    EXPECT_EQ(data.size(), 1);

    // A disabled source reports an inactive state whatever the state of its dataset.
    source.setEnabled(false);
    EXPECT_EQ(source.State(), TDataSet::dsInactive);
    source.setEnabled(true);
    state.clear();
    // Deleting the dataset detaches it from the source, which then reports inactive and sends one
    // stateChange.
    delete ds;
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), TDataSet::dsInactive);
    EXPECT_EQ(state.size(), 1);
}

TEST(DataSet, FirstAndLastTellControlsOnceTheEndFlagsAreSet)
{
    Stock stock;
    TDataSource source;
    source.setDataSet(&stock.ds);
    QList<std::pair<bool, bool>> seen; // Bof and Eof as each notice finds them
    QObject::connect(&source, &TDataSource::dataChange, [&] {
        seen.append({stock.ds.Bof(), stock.ds.Eof()});
    });

    stock.ds.Last();
    stock.ds.First();
    // Last sends its notice with Eof already set, and First sends its notice with Bof already set.
    EXPECT_EQ(seen, (QList<std::pair<bool, bool>>{{false, true}, {true, false}}));

    // Standing on the first row already, Next then Prior leaves Bof clear; First only sets it.
    stock.ds.Next();
    stock.ds.Prior();
    seen.clear();
    stock.ds.First();
    EXPECT_EQ(seen, (QList<std::pair<bool, bool>>{{true, false}}));
}

TEST(DataSet, DataClassesAreRegistered)
{
    // Registration must come before CreateComponent. Class names are looked up without case, as
    // 'tquery' shows.
    RegisterDataComponents();
    TForm form;
    for (const char *name : {"TTable", "tquery", "TDatabase", "TDataSource", "TStringField", "TBooleanField",
                             "TSqlQuery", "TReadOnlyQuery", "TMetadata", "TDbConnection", "TBatchMove"}) {
        SCOPED_TRACE(name);
        // Each class is created with the form as owner and parent, so the form ends up holding all
        // 11.
        QObject *c = CreateComponent(QLatin1String(name), &form, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(classNameOf(c).toLower(), QString::fromLatin1(name).toLower());
        EXPECT_EQ(c->parent(), &form);
    }
    EXPECT_EQ(form.ComponentCount(), 11);
}

TEST(DataSet, DateTextsOfDatabasesAndOfTheLocaleAreRead)
{
    struct Case {
        const char *text;
        bool ok;
        const char *read; // as dateTimeToStr writes it
    };
    // ISO dates with an optional time, fraction or offset are read, and so are
    // day/month/two-digit-year texts; surrounding spaces are ignored. A month of 13, trailing
    // letters and dotted dates are refused.
    const Case cases[] = {
        {"2024-01-31", true, "31/01/2024"},
        {" 2024-01-31 10:11:12.5 ", true, "31/01/2024 10:11:12"},
        {"2024-01-31T10:11", true, "31/01/2024 10:11:00"},
        {"2024-01-31 10:11:12+00", true, "31/01/2024 10:11:12"},
        {"31/01/24 08:05", true, "31/01/2024 08:05:00"},
        {"2024-13-01", false, ""},
        {"2024-01-31x", false, ""},
        {"31.01.2024", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double days = 0;
        EXPECT_EQ(TextToDays(QLatin1String(c.text), days), c.ok);
        if (c.ok) {
            EXPECT_EQ(dateTimeToStr(days), QLatin1String(c.read));
        }
    }
    double days = 0;
    ASSERT_TRUE(TextToDays(QStringLiteral("2024-01-31 10:11:12.5"), days));
    // The half second survives in the day count, although dateTimeToStr shows only whole seconds.
    EXPECT_EQ(DaysToDateTime(days), QDateTime(QDate(2024, 1, 31), QTime(10, 11, 12, 500)));
}

// Rows read before a read fails are kept in the form of their fields (a Boolean field on a
// text column reads "n" as False).
TEST(DataSet, RowsReadBeforeAFailedReadHoldTheirFieldsForm)
{
    BreakingResult ds;
    auto *ativo = new TBooleanField(&ds);
    ativo->setFieldName(QStringLiteral("Ativo"));
    ativo->setDataSet(&ds);
    // Opening reads the first block, and its first row reads 'n' as False.
    ds.Open();
    EXPECT_FALSE(ativo->AsBoolean());
    // RecordCount needs every row, so it reads the second block, which adds 10 rows and then
    // fails. The error reaches the caller.
    EXPECT_EQ(errorOf([&] { ds.RecordCount(); }), QStringLiteral("connection lost"));
    // The first block holds 256 rows, as setRecNo(256) in the next test shows. Adding the 10 rows
    // read before the break gives 266.
    ASSERT_EQ(ds.RowsRead(), 266);
    // After the failure, no further rows are fetched.
    EXPECT_FALSE(ds.MoreRows());
    // Row 260 came from the broken block, yet it still reads through the Boolean field as False.
    EXPECT_FALSE(ativo->AsBoolean(ds.Record(260)));
}

// A delete whose next row fails to read leaves the current record on the last row there is.
TEST(DataSet, ADeleteWhoseNextRowFailsToReadStaysAmongTheRows)
{
    BreakingResult ds;
    // With 0, the second block adds nothing before it fails.
    ds.rowsBeforeBreak = 0;
    ds.Open();
    // Record 256 is the last row of the first block, so no second block has been read yet.
    ds.setRecNo(256);
    ASSERT_EQ(ds.RowsRead(), 256);
    // Deleting the last row read makes the dataset fetch the next one, which fails; the delete
    // itself stays done.
    EXPECT_EQ(errorOf([&] { ds.Delete(); }), QStringLiteral("connection lost"));
    EXPECT_EQ(ds.RowsRead(), 255);
    // RowsRead falls from 256 to 255, and the current record becomes 255, the last remaining row,
    // rather than moving past the end.
    EXPECT_EQ(ds.RecNo(), 255);
    EXPECT_FALSE(ds.Eof());
    // The dataset can still be edited after the failed read.
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSet::dsEdit);
}
