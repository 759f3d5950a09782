/*
 * Tests a lookup combo that builds its own list query and data source on a form from a table, a
 * key field and a display field. It reads its list again each time it gains focus, lets a detail
 * combo follow its master's key, and opens a search window on F3 whose fields and captions come
 * from a data dictionary. The fixture describes two "grupos" fields in the dictionary and creates
 * the combo with automatic list creation on. The list is built only when the form's LoadedAll
 * runs, so most tests call that first. Search tests drive TfKvProcRegistroAvancado through
 * onSearchWindow, a callback run while the window is shown, or through Prepare and typed values.
 */
#include "data/KvDbLookupCombo.h"

#include "DataDictionaryFixture.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/IniFile.h"
#include "shared/KvPathManager.h"
#include "support/CompanyChain.h"
#include "support/TestFiles.h"

#include <QFocusEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A form with a group combo (table "GRUPOS" as typed) on the hub; the dictionary offers the
// group's code and name for the search.
class KvDbLookupComboTest : public DataDictionaryTest {
protected:
    void SetUp() override
    {
        DataDictionaryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // codgrupo becomes the principal identifier and nome a search field; the search window
        // offers them in that order.
        const QVariant yes = true;
        describe(QStringLiteral("grupos"), QStringLiteral("codgrupo"), {{QStringLiteral("IdentificadorPrincipal"), yes}});
        describe(QStringLiteral("grupos"), QStringLiteral("nome"), {{QStringLiteral("CampoBusca"), yes}});
        // The table is given in upper case; the first test shows Tabela() reports it in lower
        // case.
        combo = makeCombo(form, "CbGrupo", "GRUPOS", "codgrupo");
    }

    // A combo with an automatic list of `table`, showing "nome".
    TKvDbLookupCombo *makeCombo(TForm &on, const char *name, const char *table, const char *key)
    {
        // With automatic creation on, LoadedAll adds a query "Query<name>" and a data source
        // "DataSource<name>" to the same form, as the first test shows for CbGrupo.
        auto *made = on.create<TKvDbLookupCombo>(QLatin1String(name));
        made->setTabela(QLatin1String(table));
        made->setLookupField(QLatin1String(key));
        made->setLookupDisplay(QStringLiteral("nome"));
        made->setKvDataCenter(&hub);
        made->setAutoCreateMasterSource(true);
        return made;
    }

    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out.append(combo->itemText(i));
        return out;
    }

    void enter()
    {
        // Sends the focus-in event straight to the combo, so its entry handling runs without
        // showing the form or moving real focus.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(combo, &in);
    }

    TForm form;
    TKvDbLookupCombo *combo = nullptr;
};

} // namespace

TEST_P(KvDbLookupComboTest, TheListIsBuiltFromTheTableInLowerCaseAndWhereSQl)
{
    EXPECT_EQ(combo->Tabela(), QStringLiteral("grupos"));
    form.LoadedAll();
    ASSERT_NE(combo->ListQuery(), nullptr);
    EXPECT_EQ(combo->ListQuery()->objectName(), QStringLiteral("QueryCbGrupo"));
    EXPECT_EQ(form.FindComponent(QStringLiteral("DataSourceCbGrupo")), combo->LookupSource());
    // The four groups are listed by their display names, and setting a key (CAL) makes its name
    // the display value.
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Acessórios"), QStringLiteral("Calçados"),
                                    QStringLiteral("Camisaria"), QStringLiteral("Capas")}));
    combo->setValue(QStringLiteral("CAL"));
    EXPECT_EQ(combo->DisplayValue(), QStringLiteral("Calçados"));

    struct Case {
        const char *where;
        bool fails;
    };
    // Each case uses its own form so the fixture's combo stays untouched. The like filter keeps
    // the three codes starting with CA; the codfilial filter makes LoadedAll fail, which
    // runGuarded reports as false.
    for (const Case &c : {Case{"where codgrupo like 'CA%' ", false}, Case{"where codfilial = 3", true}}) {
        SCOPED_TRACE(c.where);
        TForm other;
        TKvDbLookupCombo *narrow = makeCombo(other, "CbNarrow", "grupos", "codgrupo");
        narrow->setWhereSQl(QLatin1String(c.where));
        EXPECT_EQ(runGuarded([&] { other.LoadedAll(); }), !c.fails);
        if (!c.fails)
            EXPECT_EQ(narrow->count(), 3);
    }
}

TEST_P(KvDbLookupComboTest, WithoutAutomaticListNothingIsBuiltAndMissingPartsAreNamed)
{
    // With automatic creation off, LoadedAll creates no source and reports nothing.
    combo->setAutoCreateMasterSource(false);
    form.LoadedAll();
    EXPECT_EQ(combo->LookupSource(), nullptr);
    EXPECT_TRUE(sink->messages.isEmpty());

    struct Case {
        std::function<void(TKvDbLookupCombo *)> spoil;
        const char *message;
    };
    // Each case removes or spoils one required part. LoadedAll then fails with exactly one message
    // naming the combo, and no source is created. A table name containing ';' is rejected and
    // quoted.
    const Case cases[] = {
        {[](TKvDbLookupCombo *c) { c->setTabela({}); }, " Não foi informada a tabela no componente CbOutro"},
        {[](TKvDbLookupCombo *c) { c->setKvDataCenter(nullptr); }, " Não foi definido o KvDataCenter em  CbOutro"},
        {[](TKvDbLookupCombo *c) { c->setLookupField({}); }, " Não foi definido o LookupField em  CbOutro"},
        {[](TKvDbLookupCombo *c) { c->setTabela(QStringLiteral("grupos;drop")); }, " Nome inválido em CbOutro: \"grupos;drop\""},
    };
    for (const Case &c : cases) {
        TForm other;
        TKvDbLookupCombo *bad = makeCombo(other, "CbOutro", "grupos", "codgrupo");
        c.spoil(bad);
        sink->messages.clear();
        EXPECT_FALSE(runGuarded([&] { other.LoadedAll(); }));
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(bad->LookupSource(), nullptr);
    }
}

TEST_P(KvDbLookupComboTest, EachVisitReadsTheListAgain)
{
    form.LoadedAll();
    ASSERT_EQ(combo->count(), 4);
    // Each focus-in reads the table again: 4 rows plus BOL gives 5, and deleting CAP brings it
    // back to 4 without "Capas".
    db.exec(QStringLiteral("insert into grupos values ('BOL', 'Bolsas', 3)"));
    enter();
    EXPECT_EQ(combo->count(), 5);
    db.exec(QStringLiteral("delete from grupos where codgrupo = 'CAP'"));
    enter();
    EXPECT_EQ(combo->count(), 4);
    EXPECT_FALSE(items().contains(QStringLiteral("Capas")));
}

TEST_P(KvDbLookupComboTest, F3WithoutHubNamesTheComboAndOpensNothing)
{
    form.LoadedAll();
    // The hub is removed after the list was built, so only the F3 search lacks it: no window
    // opens, and one message names the combo.
    combo->setKvDataCenter(nullptr);
    const auto shown = onSearchWindow([](TfKvProcRegistroAvancado &) {});
    QTest::keyClick(combo, Qt::Key_F3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(*shown);
    EXPECT_EQ(messages(), QStringList{QStringLiteral(" Não foi atribuido o KvDataCenter no componente CbGrupo para pesquisa")});
}

TEST_P(KvDbLookupComboTest, F3SearchesLikeAndEnterGivesTheKeyBack)
{
    form.LoadedAll();
    QStringList seen;
    QString columns;
    const auto shown = onSearchWindow([&](TfKvProcRegistroAvancado &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Localizar Dados"));
        EXPECT_EQ(w.size(), QSize(799, 549));
        // The column list joins the dictionary's search fields with a comma and a line break.
        columns = w.ColumnList();
        // The dictionary's search fields, the principal identifier first.
        EXPECT_EQ(w.LProcPor->Items(), (QStringList{QStringLiteral("codgrupo"), QStringLiteral("nome")}));
        // The menu shows hot-key marks; choosing puts the plain caption into the chooser.
        const QList<TMenuItem *> menu = w.PopupListaItens->Items();
        ASSERT_EQ(menu.size(), 2);
        EXPECT_EQ(menu[1]->text(), QStringLiteral("&nome"));
        // The menu captions carry '&' marks, but choosing an item puts the plain field name into
        // the chooser.
        menu[1]->trigger();
        EXPECT_EQ(w.LProcPor->Text(), QStringLiteral("nome"));
        // Searching by nome for "ssó" keeps only Acessórios (ACE). The rows are read here, before
        // Return accepts the choice and closes the window.
        w.EValorBusca->setText(QStringLiteral("ssó"));
        for (w.Busca->First(); !w.Busca->Eof(); w.Busca->Next())
            seen.append(w.Busca->FieldByName(QStringLiteral("codgrupo"))->AsString());
        QTest::keyClick(w.EValorBusca, Qt::Key_Return);
    });
    QTest::keyClick(combo, Qt::Key_F3);
    EXPECT_TRUE(*shown);
    EXPECT_EQ(seen, QStringList{QStringLiteral("ACE")});
    EXPECT_EQ(columns, QStringLiteral("codgrupo,\nnome"));
    // The accepted row's key becomes the combo's value, and its display value follows from the
    // list.
    EXPECT_EQ(combo->Value(), QStringLiteral("ACE"));
    EXPECT_EQ(combo->DisplayValue(), QStringLiteral("Acessórios"));
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_P(KvDbLookupComboTest, TypedQuotesAndPercentSignsAreFoundLiterally)
{
    db.exec(QStringLiteral("insert into grupos values ('Q1', 'D''Ávila 10%', 3)"));
    db.exec(QStringLiteral("insert into grupos values ('Q2', 'D''Ávila 100', 3)"));
    TfKvProcRegistroAvancado w;
    ASSERT_TRUE(w.Prepare(combo));
    // Index 1 searches by nome.
    w.LProcPor->setCurrentIndex(1);
    struct Case {
        const char *typed;
        QStringList keys;
    };
    // The typed text is matched literally as a substring. "'Ávila 10%" finds only Q1, since '%' is
    // no wildcard. "a 10" finds both rows. The quote-and-comment text and the underscore find
    // nothing and raise no message.
    const Case cases[] = {
        {"'Ávila 10%", {QStringLiteral("Q1")}},
        {"a 10", {QStringLiteral("Q1"), QStringLiteral("Q2")}},
        {"' or 1=1 --", {}},
        {"_", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        w.EValorBusca->setText(QString::fromUtf8(c.typed));
        QStringList keys;
        for (w.Busca->First(); !w.Busca->Eof(); w.Busca->Next())
            keys.append(w.Busca->FieldByName(QStringLiteral("codgrupo"))->AsString());
        keys.sort();
        EXPECT_EQ(keys, c.keys);
    }
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}

// The search ignores case on both engines: SQLite's like alone would, PostgreSQL's would not.
// A lower-case accented letter typed finds its capital stored only where the engine's lower()
// knows it (not SQLite's, nor a PostgreSQL database without a locale).
TEST_P(KvDbLookupComboTest, TheSearchIgnoresCaseOnEveryEngine)
{
    for (const auto &[code, name] : {std::pair{"C1", "CAMISA"}, {"C2", "Camisa polo"}, {"C3", "camiseta"},
                                     {"C4", "CALÇA"}, {"C5", "Calça"}})
        db.exec(QStringLiteral("insert into grupos values (?, ?, 3)"), {QString::fromUtf8(code), QString::fromUtf8(name)});
    // Finds out whether this engine's lower() turns Ç into ç, because the expected rows for the
    // lower-case accented search depend on it.
    const bool foldsAccents =
        db.rows(QStringLiteral("select lower('%1')").arg(QString::fromUtf8("Ç"))) == QStringList{QString::fromUtf8("ç")};
    TfKvProcRegistroAvancado w;
    ASSERT_TRUE(w.Prepare(combo));
    w.LProcPor->setCurrentIndex(1);
    struct Case {
        const char *typed;
        QStringList keys;
    };
    QStringList lowerAccent{QStringLiteral("C5"), QStringLiteral("CAL")};
    if (foldsAccents)
        lowerAccent.prepend(QStringLiteral("C4"));
    // "camisa" in any case finds CAMISA, Camisa polo and Camisaria (CAM) but not camiseta. "cAmIs"
    // adds camiseta. "ÇA" finds both calça rows and Calçados.
    const Case cases[] = {
        {"camisa", {"C1", "C2", "CAM"}},
        {"CAMISA", {"C1", "C2", "CAM"}},
        {"cAmIs", {"C1", "C2", "C3", "CAM"}},
        {"ÇA", {"C4", "C5", "CAL"}},
        {"calça", lowerAccent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        w.EValorBusca->setText(QString::fromUtf8(c.typed));
        QStringList keys;
        for (w.Busca->First(); !w.Busca->Eof(); w.Busca->Next())
            keys.append(w.Busca->FieldByName(QStringLiteral("codgrupo"))->AsString());
        keys.sort();
        // The expected keys are sorted as well, because the lists above are not written in sorted
        // order.
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(keys, expected);
    }
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_P(KvDbLookupComboTest, TheResultShowsTheKeyOnceUnderTheDictionarysCaptionsInTheFamilysGrey)
{
    // Captions come from the Legenda column of the dictionary's Campos table.
    db.exec(QStringLiteral("update Campos set Legenda = ? where Campo = 'codgrupo'"), {QString::fromUtf8("Código")});
    db.exec(QStringLiteral("update Campos set Legenda = ? where Campo = 'nome'"), {QStringLiteral("Grupo")});
    TfKvProcRegistroAvancado w;
    ASSERT_TRUE(w.Prepare(combo));
    // With an empty and with a typed value alike, the grid shows the two captions and the query
    // has two fields, so the key column, also the lookup field, appears once.
    for (const char *typed : {"", "ca"}) {
        SCOPED_TRACE(typed);
        w.EValorBusca->setText(QLatin1String(typed));
        QStringList titles;
        for (int i = 0; i < w.GridBusca->Columns().Count(); ++i)
            titles.append(w.GridBusca->Columns()[i]->Title()->Caption());
        EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Código"), QStringLiteral("Grupo")}));
        EXPECT_EQ(w.Busca->FieldCount(), 2);
    }
    // The result grid uses the same grey and white alternate-row colours as the grid defaults.
    EXPECT_EQ(w.GridBusca->MultiColor1(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(w.GridBusca->MultiColorFontColor(), QColor(Qt::white));
}

TEST_P(KvDbLookupComboTest, OneSearchFieldGivesAColumnListWithoutTrailingComma)
{
    // Removing codgrupo's dictionary row leaves nome as the only search field; the list has no
    // trailing comma, and an empty value returns all four rows.
    db.exec(QStringLiteral("delete from Campos where Campo = 'codgrupo'"));
    TfKvProcRegistroAvancado w;
    ASSERT_TRUE(w.Prepare(combo));
    EXPECT_EQ(w.ColumnList(), QStringLiteral("nome"));
    EXPECT_EQ(w.Busca->RecordCount(), 4);
    db.exec(QStringLiteral("delete from Campos"));
    TfKvProcRegistroAvancado none;
    // With no search fields described at all, Prepare fails with one message saying so.
    EXPECT_FALSE(runGuarded([&] { none.Prepare(combo); }));
    EXPECT_EQ(messages().last(), QStringLiteral(" Não ha campos de busca definidos"));
}

TEST_P(KvDbLookupComboTest, TheChosenSearchFieldIsRememberedPerTable)
{
    ScopedWindowsDir windows;
    TKvPathManager paths;
    paths.setVerificarVersao(false);
    paths.setApName(QStringLiteral("Kv_Tovo"));
    hub.setPathManager(&paths);
    {
        TfKvProcRegistroAvancado w;
        ASSERT_TRUE(w.Prepare(combo));
        w.show();
        w.LProcPor->setText(QStringLiteral("nome"));
        w.accept();
    }
    const QString file = paths.ConfDir() + QStringLiteral("/BuscaPreferences.ini");
    // The choice is stored in BuscaPreferences.ini under the configuration folder, in a section
    // named "BuscaAvancada" followed by the table and under the key LProcPor_Text.
    EXPECT_EQ(IniFile(file).readString(QStringLiteral("BuscaAvancadagrupos"), QStringLiteral("LProcPor_Text")),
              QStringLiteral("nome"));
    TfKvProcRegistroAvancado again;
    ASSERT_TRUE(again.Prepare(combo));
    again.show();
    // A new window for the same table opens with the stored field chosen.
    EXPECT_EQ(again.LProcPor->Text(), QStringLiteral("nome"));
    again.reject();
}

TEST_P(KvDbLookupComboTest, ADetailListFollowsItsMastersKey)
{
    db.exec(QStringLiteral("create table subgrupos (codsub varchar(4) primary key, nome varchar(30), codgrupo "
                           "varchar(4))"));
    for (const char *row : {"('S1', 'Polo', 'CAM')", "('S2', 'Social', 'CAM')", "('S3', 'Tênis', 'CAL')"})
        db.exec(QStringLiteral("insert into subgrupos values ") + QString::fromUtf8(row));
    TKvDbLookupCombo *detail = makeCombo(form, "CbSub", "subgrupos", "codsub");
    // The detail combo lists only the subgrupos whose codgrupo equals the master's current value:
    // CAM has two, CAL only Tênis.
    detail->setMasterListSource(combo);
    form.LoadedAll();
    combo->setValue(QStringLiteral("CAM"));
    EXPECT_EQ(detail->count(), 2);
    combo->setValue(QStringLiteral("CAL"));
    ASSERT_EQ(detail->count(), 1);
    EXPECT_EQ(detail->itemText(0), QStringLiteral("Tênis"));
}

TEST(KvDbLookupCombo, IsRegisteredWithItsMenu)
{
    RegisterKvDbLookupCombo();
    TForm form;
    // Created by its class name through the registry; unlike the fixture's combos, automatic list
    // creation starts off.
    std::unique_ptr<QObject> made(CreateComponent(QStringLiteral("TKvDbLookupCombo"), &form, &form));
    auto *combo = qobject_cast<TKvDbLookupCombo *>(made.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Cursor(), Qt::PointingHandCursor);
    EXPECT_FALSE(combo->AutoCreateMasterSource());
}

KV_ON_EVERY_ENGINE(KvDbLookupComboTest);

// "Localizar Por" names the search fields as the clerk knows them; a preference stored under a
// field's own name still chooses it.
TEST_P(KvDbLookupComboTest, TheSearchFieldsAreOfferedUnderTheDictionarysCaptions)
{
    db.exec(QStringLiteral("update Campos set Legenda = ? where Campo = 'nome'"), {QStringLiteral("Nome do grupo")});
    ScopedWindowsDir windows;
    TKvPathManager paths;
    paths.setVerificarVersao(false);
    paths.setApName(QStringLiteral("Kv_Tovo"));
    hub.setPathManager(&paths);
    // The stored preference names the field, nome, while the chooser shows its caption.
    writeBytes(paths.ConfDir() + QStringLiteral("/BuscaPreferences.ini"),
               QByteArrayLiteral("[BuscaAvancadagrupos]\nLProcPor_Text=nome\n"));
    TfKvProcRegistroAvancado w;
    ASSERT_TRUE(w.Prepare(combo));
    w.show();
    // A field without a caption keeps its name.
    EXPECT_EQ(w.LProcPor->Items(), (QStringList{QStringLiteral("codgrupo"), QStringLiteral("Nome do grupo")}));
    EXPECT_EQ(w.LProcPor->Text(), QStringLiteral("Nome do grupo"));
    // SearchField maps the chosen caption back to the field name used in the query.
    EXPECT_EQ(w.SearchField(), QStringLiteral("nome"));
    w.EValorBusca->setText(QStringLiteral("ssó"));
    ASSERT_EQ(w.Busca->RecordCount(), 1);
    EXPECT_EQ(w.Busca->FieldByName(QStringLiteral("codgrupo"))->AsString(), QStringLiteral("ACE"));
    w.LProcPor->setCurrentIndex(0);
    EXPECT_EQ(w.SearchField(), QStringLiteral("codgrupo"));
    // Searching codgrupo for "ssó" matches no key, so no rows come back.
    w.Search();
    EXPECT_EQ(w.Busca->RecordCount(), 0);
    w.reject();
    // Rejecting also stores the chosen field, and stores its name rather than a caption.
    EXPECT_EQ(IniFile(paths.ConfDir() + QStringLiteral("/BuscaPreferences.ini"))
                  .readString(QStringLiteral("BuscaAvancadagrupos"), QStringLiteral("LProcPor_Text")),
              QStringLiteral("codgrupo"));
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}

// Escape closes the search without a choice, from the typed value or from the rows.
TEST_P(KvDbLookupComboTest, EscapeClosesTheSearchWithoutAChoice)
{
    form.LoadedAll();
    // The value field and the result grid are each tried in turn. Escape hides the window with a
    // rejected result, and the combo's value stays empty.
    for (const bool fromRows : {false, true}) {
        SCOPED_TRACE(fromRows ? "rows" : "value");
        const auto shown = onSearchWindow([&](TfKvProcRegistroAvancado &w) {
            w.EValorBusca->setText(QStringLiteral("ca"));
            QWidget *focused = fromRows ? static_cast<QWidget *>(w.GridBusca) : w.EValorBusca;
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Escape);
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(w.result(), QDialog::Rejected);
        });
        QTest::keyClick(combo, Qt::Key_F3);
        EXPECT_TRUE(*shown);
        EXPECT_TRUE(combo->Value().isEmpty());
    }
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}
