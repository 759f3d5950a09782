/*
 * Checks TKvCadCadastro, the record-maintenance dataset, against a merchandise table that the data
 * dictionary describes, on every database engine. The fixture adds dictionary rows for each
 * merchandise column and for two group columns. It then sets the dataset's table, code field,
 * max-record numbering and select statement. The tests open the dataset and check how its fields
 * are shaped, masked, defaulted, numbered, validated and checked for duplicates. They also cover a
 * code looked up through the search window, altered names being refused, a search restricted by a
 * dependency, and a detail linked to a master. The messages caught by the sink are the
 * user-visible results being asserted.
 */
#include "data/KvCadCadastro.h"

#include "DataDictionaryFixture.h"
#include "data/KvDbEdit.h"
#include "data/KvDbGrid.h"
#include "platform/core/ClassRegistry.h"

#include <QApplication>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

// The merchandise table maintained through the dictionary: a caption and a mask on the
// description, a group code with a lookup of the group's name and a calculated description, a
// price between limits, a date defaulting to today and the user's code by default.
class KvCadCadastroTest : public DataDictionaryTest {
protected:
    void SetUp() override
    {
        DataDictionaryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Truth values are stored as Booleans in the dictionary's columns.
        const QVariant yes = true, no = false;
        const QString merc = QStringLiteral("mercadorias");
        // The code is shown with a caption but cannot be edited.
        describe(merc, QStringLiteral("codigo"), {{QStringLiteral("EXIBIR"), yes}, {QStringLiteral("Legenda"), QStringLiteral("Código")},
                                                  {QStringLiteral("SomenteLeitura"), yes}});
        describe(merc, QStringLiteral("descricao"),
                 {{QStringLiteral("EXIBIR"), yes}, {QStringLiteral("Legenda"), QStringLiteral("Descrição")},
                  {QStringLiteral("Requerido"), yes}, {QStringLiteral("Mascara"), QStringLiteral(">ccc;0;_")},
                  {QStringLiteral("VerificarDuplicidade"), yes}});
        // The group code gets both a lookup field and a calculated description, drawn from
        // grupos.codgrupo and shown as grupos.nome.
        describe(merc, QStringLiteral("codgrupo"),
                 {{QStringLiteral("EXIBIR"), yes}, {QStringLiteral("Legenda"), QStringLiteral("Grupo")},
                  {QStringLiteral("CampoLookup"), yes}, {QStringLiteral("CampoCalculado"), yes},
                  {QStringLiteral("VerificarDuplicidade"), yes}, {QStringLiteral("TabelaOrigem"), QStringLiteral("grupos")},
                  {QStringLiteral("CampoOrigem"), QStringLiteral("codgrupo")},
                  {QStringLiteral("CampoExibicao"), QStringLiteral("nome")}});
        // The price must lie between 1 and 1000, and it is displayed with the given format.
        describe(merc, QStringLiteral("preco"),
                 {{QStringLiteral("EXIBIR"), yes}, {QStringLiteral("MinValue"), 1}, {QStringLiteral("MaxValue"), 1000},
                  {QStringLiteral("FormatoApresentacao"), QStringLiteral("#,##0.00")}, {QStringLiteral("SomenteLeitura"), no}});
        describe(merc, QStringLiteral("cadastro"), {{QStringLiteral("EXIBIR"), yes}, {QStringLiteral("ValorPadrao"), QStringLiteral("date")}});
        describe(merc, QStringLiteral("coduser"), {{QStringLiteral("EXIBIR"), yes}, {QStringLiteral("ValorPadrao"), QStringLiteral("CodUserAtual")}});
        describe(QStringLiteral("grupos"), QStringLiteral("nome"), {{QStringLiteral("Legenda"), QStringLiteral("Nome do grupo")},
                                                                    {QStringLiteral("CampoBusca"), yes}});
        // The main identifier of grupos is codgrupo, the value that the search window returns.
        describe(QStringLiteral("grupos"), QStringLiteral("codgrupo"), {{QStringLiteral("IdentificadorPrincipal"), yes}});
        cad.setObjectName(QStringLiteral("CadMerc"));
        cad.setKvDataCenter(&hub);
        cad.setTabela(merc);
        cad.setCodField(QStringLiteral("codigo"));
        // The code of a new record comes from the table's largest code: an empty table gives 1.
        cad.setIncCodeMetodo(TKvCadCadastro::TIncMaxRecord);
        cad.setSQLText(QStringLiteral("select * from mercadorias order by codigo"));
    }

    // Looks up a field of the dataset by name.
    TField *field(const char *name) { return cad.FieldByName(QLatin1String(name)); }

    TKvCadCadastro cad;
};

} // namespace

TEST_P(KvCadCadastroTest, FieldsAreShapedByTheDictionaryOnFirstOpening)
{
    db.exec(QStringLiteral("insert into mercadorias (codigo, descricao, codgrupo, preco, referencia) values (1, "
                           "'Camisa', 'CAL', 10, 'R1')"));
    // The first opening builds the fields from the dictionary; the message check shows that every
    // merchandise column was found there.
    cad.Open();
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
    EXPECT_EQ(field("codigo")->DisplayLabel(), QStringLiteral("Código"));
    EXPECT_TRUE(field("codigo")->ReadOnly());
    EXPECT_EQ(field("descricao")->EditMask(), QStringLiteral(">ccc;0;_"));
    EXPECT_TRUE(field("descricao")->Required());
    // Shown with the dictionary's format, which here prints 10 as "10,00".
    EXPECT_EQ(field("preco")->DisplayText(), QStringLiteral("10,00"));
    // No dictionary row: hidden, free, and captioned by its name.
    EXPECT_FALSE(field("referencia")->Visible());
    EXPECT_FALSE(field("referencia")->Required());
    EXPECT_FALSE(field("referencia")->ReadOnly());
    EXPECT_EQ(field("referencia")->DisplayLabel(), QStringLiteral("referencia"));
    // The lookup and the calculated description of the group.
    EXPECT_EQ(field("Lkcodgrupo")->AsString(), QStringLiteral("Calçados"));
    EXPECT_EQ(field("Lkcodgrupo")->DisplayLabel(), QStringLiteral("Grupo"));
    TField *calc = field("Calccodgrupo_nome");
    ASSERT_NE(qobject_cast<TKvCalcField *>(calc), nullptr);
    // The field is found as "Calccodgrupo_nome" while its object name ends in the origin field, so
    // the two names differ.
    EXPECT_EQ(calc->objectName(), QStringLiteral("Calccodgrupo_codgrupo"));
    EXPECT_EQ(calc->DisplayLabel(), QStringLiteral("Nome do grupo"));
    EXPECT_EQ(calc->AsString(), QStringLiteral("Calçados"));
    // Built once: a later opening keeps them.
    const int count = cad.FieldCount();
    cad.Close();
    cad.Open();
    EXPECT_EQ(cad.FieldCount(), count);
}

// The dictionary's mask (upper case, as the demo's merchandise has it) shapes what a clerk types,
// in the data-aware edit and in the grid's editor.
TEST_P(KvCadCadastroTest, TheDictionarysMaskTurnsTypedDescriptionsToUpperCase)
{
    // An upper-case mask over 40 characters replaces the fixture's shorter one before the first
    // opening.
    db.exec(QStringLiteral("update Campos set Mascara = ? where Tabela = 'mercadorias' and Campo = 'descricao'"),
            {QStringLiteral(">") + QString(40, u'c') + QStringLiteral(";0; ")});
    db.exec(QStringLiteral("insert into mercadorias (codigo, descricao, codgrupo, preco) values (1, 'Camisa', 'CAL', 10)"));
    cad.Open();
    TForm form;
    TDataSource source;
    source.setDataSet(&cad);
    auto *edit = form.create<TKvDbEdit>(QStringLiteral("EDescricao"));
    edit->setDataSource(&source);
    edit->setDataField(QStringLiteral("descricao"));
    auto *grid = form.create<TKvDBGrid>(QStringLiteral("Grade"));
    grid->setGeometry(0, 40, 600, 120);
    grid->setDataSource(&source);
    // A second edit gives focus somewhere to go, which is what writes the first edit's text into
    // the field.
    auto *other = new TEdit(&form);
    other->move(300, 0);
    form.show();
    // The form must be active for the simulated keys to reach the focused widget.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("camisa polo"));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->displayText().trimmed(), QStringLiteral("CAMISA POLO"));
    other->setFocus(Qt::TabFocusReason); // leaving writes the text into the field
    cad.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select descricao from mercadorias")), QStringList{QStringLiteral("CAMISA POLO")});

    int column = -1;
    // The grid's column for descricao is found by field name, because the dictionary decides the
    // order of the columns.
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->FieldName() == QLatin1String("descricao"))
            column = i;
    ASSERT_GE(column, 0);
    grid->setFocus(Qt::TabFocusReason);
    grid->setSelectedIndex(column);
    // Typing in the selected cell starts the in-place editor, which is masked like the edit.
    QTest::keyClicks(grid, QStringLiteral("blusa"));
    ASSERT_TRUE(grid->EditorMode());
    // Return ends editing and writes the value into the field.
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    cad.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select descricao from mercadorias")), QStringList{QStringLiteral("BLUSA")});
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_P(KvCadCadastroTest, MissingDictionaryRowsAreReportedExceptForSystemTables)
{
    TKvCadCadastro users;
    users.setObjectName(QStringLiteral("CadUsers"));
    users.setKvDataCenter(&hub);
    users.setTabela(QStringLiteral("usuarios"));
    users.setSQLText(QStringLiteral("select * from usuarios"));
    // The users table has no dictionary rows, yet opening it reports nothing.
    users.Open();
    EXPECT_TRUE(sink->messages.isEmpty());
    users.Close();
    TKvCadCadastro conf;
    conf.setObjectName(QStringLiteral("CadConf"));
    conf.setKvDataCenter(&hub);
    conf.setTabela(QStringLiteral("conf"));
    conf.setSQLText(QStringLiteral("select * from conf"));
    // conf has no dictionary rows either, and it is reported with the table's name and the
    // component's name.
    conf.Open();
    EXPECT_EQ(messages(), QStringList{QStringLiteral(" Não foram encontradas informações no dicionario de dados "
                                                     "referente a tabela  conf \n Componente CadConf")});
}

TEST_P(KvCadCadastroTest, NewRecordsGetDefaultsAndCodesAndPostingTakesAFreeCode)
{
    cad.Open();
    // Appending fills the code, the date and the user's code at once.
    cad.Append();
    // Empty table: the first code is 1; "date" in lower case is today; the user's code.
    EXPECT_EQ(field("codigo")->AsInteger(), 1);
    EXPECT_EQ(field("cadastro")->AsDateTime().date(), QDate::currentDate());
    EXPECT_EQ(field("coduser")->AsString(), QStringLiteral("U7"));
    field("descricao")->setAsString(QStringLiteral("Camisa"));
    field("preco")->setAsFloat(50);
    // Another user took code 1 meanwhile.
    db.exec(QStringLiteral("insert into mercadorias (codigo, descricao) values (1, 'Outra')"));
    // Posting finds 1 taken and takes the next free code, 2.
    cad.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select codigo, descricao from mercadorias order by codigo")),
              (QStringList{QStringLiteral("1|Outra"), QStringLiteral("2|Camisa")}));
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_P(KvCadCadastroTest, BranchNumberingRetriesUntilACodeIsFree)
{
    db.exec(QStringLiteral("create table pedidos (codigo integer, codfilial varchar(3), chave varchar(10) primary key)"));
    // The largest code of branch 3 is 41; branch 5's 90 does not count.
    db.exec(QStringLiteral("insert into pedidos values (41, '3', '3/41')"));
    db.exec(QStringLiteral("insert into pedidos values (90, '5', '5/90')"));
    describe(QStringLiteral("pedidos"), QStringLiteral("chave"), {{QStringLiteral("EXIBIR"), true}});
    hub.setDesc_CodFilial(QStringLiteral("codfilial"));
    TKvCadCadastro orders;
    orders.setKvDataCenter(&hub);
    orders.setTabela(QStringLiteral("pedidos"));
    orders.setCodField(QStringLiteral("chave"));
    // Numbering is per branch, and the branch is filled in from conf.
    orders.setIncCodeMetodo(TKvCadCadastro::TIncMaxRecord_Filial);
    orders.setAutoLinkCodFilial(true);
    orders.setSQLText(QStringLiteral("select * from pedidos"));
    orders.Open();
    orders.Append();
    // 41 + 1 for branch 3; the key joins the branch and the code as "3/42".
    EXPECT_EQ(orders.FieldByName(QStringLiteral("codigo"))->AsInteger(), 42);
    EXPECT_EQ(orders.FieldByName(QStringLiteral("chave"))->AsString(), QStringLiteral("3/42"));
    EXPECT_EQ(orders.FieldByName(QStringLiteral("codfilial"))->AsString(), QStringLiteral("3"));
    orders.Cancel();
    // 3/42 and 3/43 taken under other numbers: the second retry gives 44.
    db.exec(QStringLiteral("insert into pedidos values (7, '9', '3/42')"));
    db.exec(QStringLiteral("insert into pedidos values (8, '9', '3/43')"));
    orders.Append();
    EXPECT_EQ(orders.FieldByName(QStringLiteral("chave"))->AsString(), QStringLiteral("3/44"));
    EXPECT_EQ(orders.LastCode(), 44);
    orders.Cancel();
    // Without a branch field name on the hub, nothing is numbered.
    hub.setDesc_CodFilial(QString());
    EXPECT_FALSE(runGuarded([&] { orders.Append(); }));
    EXPECT_EQ(messages().last(), QStringLiteral(" Não foi definido o campo CodFilial no KvDataCenter"));
    // The failed Append leaves the dataset browsing, with no half-made record.
    EXPECT_EQ(orders.State(), TDataSet::dsBrowse);
}

TEST_P(KvCadCadastroTest, PostingChecksLimitsAndRequiredValues)
{
    cad.Open();
    struct Case {
        const char *description;
        double price;
        const char *message;
    };
    const Case cases[] = {
        {"Camisa", 0.5, " Não é possível definir o valor do campo \" preco \" menor que \" 1 \" \n Impossível prosseguir"},
        {"Camisa", 1000.5, " Não é possível definir o valor do campo \" preco \" maior que \" 1000 \" \n Impossível prosseguir"},
        {"", 10, " É necessario informar um valor para o campo \" Descrição \" \n Impossível prosseguir"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        cad.Append();
        field("descricao")->setAsString(QString::fromUtf8(c.description));
        field("preco")->setAsFloat(c.price);
        sink->messages.clear();
        // Post is refused with the one message given, and the record stays in insert mode.
        EXPECT_FALSE(runGuarded([&] { cad.Post(); }));
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(cad.State(), TDataSet::dsInsert);
        cad.Cancel();
    }
    // Two faults: the first field of the form is reported, not the first in the dictionary's
    // order (its rows are stored and keyed with the group code first).
    db.exec(QStringLiteral("delete from Campos where Campo = 'descricao'"));
    // The description's row is written again, so it now comes after codgrupo in the dictionary's
    // order.
    describe(QStringLiteral("mercadorias"), QStringLiteral("descricao"),
             {{QStringLiteral("Legenda"), QString::fromUtf8("Descrição")}, {QStringLiteral("Requerido"), true}});
    // Now the group code is required as well and is empty, so two fields fail.
    db.exec(QStringLiteral("update Campos set Requerido = ? where Campo = 'codgrupo'"), {true});
    cad.Append();
    field("preco")->setAsFloat(10);
    sink->messages.clear();
    EXPECT_FALSE(runGuarded([&] { cad.Post(); }));
    // Only the description is reported, as the first field of the form.
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8(cases[2].message)});
    cad.Cancel();
    db.exec(QStringLiteral("update Campos set Requerido = ? where Campo = 'codgrupo'"), {false});
    // A minimum of 0 checks nothing, negative values included.
    db.exec(QStringLiteral("update Campos set MinValue = 0 where Campo = 'preco'"));
    cad.Append();
    field("descricao")->setAsString(QStringLiteral("Brinde"));
    field("preco")->setAsFloat(-3);
    EXPECT_TRUE(runGuarded([&] { cad.Post(); }));
}

TEST_P(KvCadCadastroTest, DuplicatesAreReportedOrRefused)
{
    db.exec(QStringLiteral("insert into mercadorias (codigo, descricao, codgrupo, preco) values (5, 'Camisa', 'CAM', 10)"));
    cad.Open();
    cad.Append();
    // A description that already exists gives only a warning, naming the existing record's
    // identifier 5.
    field("descricao")->setAsString(QStringLiteral("Camisa"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral(" Foi encontrado um registro ja cadastrado com Descrição igual a "
                                                     "Camisa com o identificador 5")});
    // ImpedirDuplicidade turns the warning into a refusal.
    db.exec(QStringLiteral("update Campos set ImpedirDuplicidade = ? where Campo = 'descricao'"), {true});
    sink->messages.clear();
    // Setting the value now fails, and the message names the code field.
    EXPECT_FALSE(runGuarded([&] { field("descricao")->setAsString(QStringLiteral("Camisa")); }));
    EXPECT_EQ(messages(), QStringList{QStringLiteral(" Foi encontrado um registro ja cadastrado com Descrição igual a "
                                                     "Camisa com o  codigo 5 \n Impossível continuar")});
    cad.Cancel();
}

TEST_P(KvCadCadastroTest, AnUnknownCodeOpensTheSearchAndTheChoiceFillsIt)
{
    cad.Open();
    // The description beside the code, as TKvDbEdit's CriarCalcField places it.
    TDataSource source;
    source.setDataSet(&cad);
    // A data-aware text bound to the calculated description, which must follow the code.
    TDBText description;
    description.setDataSource(&source);
    description.setDataField(QStringLiteral("Calccodgrupo_nome"));
    cad.Append();
    // A code field that also checks duplicates reacts as a code field: a known code is quiet.
    field("codgrupo")->setAsString(QStringLiteral("CAM"));
    EXPECT_EQ(field("Calccodgrupo_nome")->AsString(), QStringLiteral("Camisaria"));
    EXPECT_EQ(description.text(), QStringLiteral("Camisaria"));
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
    // The step runs inside the search window: it searches by the dictionary's caption "Nome do
    // grupo", expects one match for "Cal", and chooses it.
    const auto shown = onSearchWindow([](TfKvProcRegistroAvancado &w) {
        EXPECT_EQ(w.Table(), QStringLiteral("grupos"));
        // The search fields under the dictionary's captions.
        w.LProcPor->setCurrentIndex(w.LProcPor->findText(QStringLiteral("Nome do grupo")));
        w.EValorBusca->setText(QStringLiteral("Cal"));
        ASSERT_EQ(w.Busca->RecordCount(), 1);
        w.Choose();
    });
    // An unknown code opens the search, and the chosen group replaces it.
    field("codgrupo")->setAsString(QStringLiteral("ZZZ"));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(field("codgrupo")->AsString(), QStringLiteral("CAL"));
    EXPECT_EQ(field("Calccodgrupo_nome")->AsString(), QStringLiteral("Calçados"));
    EXPECT_EQ(description.text(), QStringLiteral("Calçados"));
    EXPECT_TRUE(sink->messages.isEmpty()) << messages().join(u'\n').toStdString();
}

// The inspector or a plug-in may change the names after the fields were built: each statement
// checks the names it pastes as it is made.
TEST_P(KvCadCadastroTest, NamesChangedAfterBuildingAreCheckedWhereStatementsUseThem)
{
    cad.Open();
    auto *calc = qobject_cast<TKvCalcField *>(field("Calccodgrupo_nome"));
    ASSERT_NE(calc, nullptr);
    struct Case {
        const char *name;
        std::function<void()> change;
        const char *refused;
    };
    // Each case alters one name so that pasting it into a statement would add another statement.
    const Case cases[] = {
        {"the origin of a description", [&] { calc->setTabelaOrigem(QStringLiteral("grupos; drop table conf")); },
         "grupos; drop table conf"},
        {"the field shown as the description",
         [&] { calc->setCampoExibicao(QStringLiteral("nome from grupos; drop table conf --")); },
         "nome from grupos; drop table conf --"},
        {"the table numbered", [&] { cad.setTabela(QStringLiteral("mercadorias; drop table conf")); },
         "mercadorias; drop table conf"},
        {"the code field", [&] { cad.setCodField(QStringLiteral("codigo) from conf; drop table conf --")); },
         "codigo) from conf; drop table conf --"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        sink->messages.clear();
        // A new record is numbered and described; its code looks for the description again.
        EXPECT_FALSE(runGuarded([&] {
            cad.Append();
            field("codgrupo")->setAsString(QStringLiteral("CAM"));
        }));
        ASSERT_FALSE(sink->messages.isEmpty());
        // The refusal quotes the altered name and the component's name.
        EXPECT_EQ(sink->messages.last().text,
                  QString::fromUtf8(" Nome inválido em CadMerc: \"%1\"").arg(QString::fromUtf8(c.refused)));
        // conf still has its one row, so no added statement ran.
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from conf")), QStringList{QStringLiteral("1")});
        // Back to the names the dictionary gave.
        calc->setTabelaOrigem(QStringLiteral("grupos"));
        calc->setCampoExibicao(QStringLiteral("nome"));
        cad.setTabela(QStringLiteral("mercadorias"));
        cad.setCodField(QStringLiteral("codigo"));
        // A refused step can leave the dataset in insert mode; Cancel returns it to browse mode
        // for the next case.
        if (cad.State() != TDataSet::dsBrowse)
            cad.Cancel();
    }
}

TEST_P(KvCadCadastroTest, TheDependencyRestrictsTheSearch)
{
    db.exec(QStringLiteral("create table grupofilial (codgrupo varchar(4), codfilial integer)"));
    // Branch 3 has CAM and CAP, branch 4 has CAL, and branch 8 has no groups.
    db.exec(QStringLiteral("insert into grupofilial values ('CAM', 3)"));
    db.exec(QStringLiteral("insert into grupofilial values ('CAP', 3)"));
    db.exec(QStringLiteral("insert into grupofilial values ('CAL', 4)"));
    cad.Open();
    auto *calc = qobject_cast<TKvCalcField *>(field("Calccodgrupo_nome"));
    ASSERT_NE(calc, nullptr);
    calc->setTabelaDependente(QStringLiteral("grupofilial"));
    calc->setCampoDependente(QStringLiteral("codfilial"));
    struct Case {
        int branch;
        QStringList keys;
    };
    for (const Case &c : {Case{3, {QStringLiteral("CAM"), QStringLiteral("CAP")}}, Case{8, {}}}) {
        // The dependent value chooses the branch that the search is restricted to.
        calc->setDependentValue(Variant::integer(c.branch));
        TfKvProcRegistroAvancado w;
        ASSERT_TRUE(w.Prepare(calc));
        // "CA" matches CAM, CAL and CAP; branch 3 keeps CAM and CAP, and branch 8 keeps none.
        w.LProcPor->setCurrentIndex(w.LProcPor->findText(QStringLiteral("codgrupo")));
        w.EValorBusca->setText(QStringLiteral("CA"));
        QStringList keys;
        for (w.Busca->First(); !w.Busca->Eof(); w.Busca->Next())
            keys.append(w.Busca->FieldByName(QStringLiteral("codgrupo"))->AsString());
        keys.sort();
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_P(KvCadCadastroTest, ADetailAsksToSaveItsMasterFirst)
{
    db.exec(QStringLiteral("create table itens (numero integer primary key, codigo integer)"));
    describe(QStringLiteral("itens"), QStringLiteral("numero"), {{QStringLiteral("EXIBIR"), true}});
    cad.Open();
    TDataSource master;
    master.setDataSet(&cad);
    TKvCadCadastro items;
    items.setKvDataCenter(&hub);
    items.setTabela(QStringLiteral("itens"));
    items.setCodField(QStringLiteral("numero"));
    items.setIncCodeMetodo(TKvCadCadastro::TIncMaxRecord);
    items.setSQLText(QStringLiteral("select * from itens where codigo = :codigo"));
    // The items follow the master's current record through codigo.
    items.setDataSource(&master);
    items.setMasterFields(QStringLiteral("codigo"));
    items.Open();
    cad.Append();
    field("descricao")->setAsString(QStringLiteral("Camisa"));
    field("preco")->setAsFloat(20);
    // The next question is answered yes.
    sink->answers = {true};
    // Appending a detail while the master is in insert mode asks first whether to save the master.
    items.Append();
    EXPECT_EQ(messages(), QStringList{QStringLiteral(" Deseja gravar as alterações ???")});
    EXPECT_EQ(cad.State(), TDataSet::dsBrowse);
    // Saying yes posts the master with code 1, and the new item takes that code.
    EXPECT_EQ(items.FieldByName(QStringLiteral("codigo"))->AsInteger(), 1);
    items.Post();
    EXPECT_EQ(db.rows(QStringLiteral("select numero, codigo from itens")), QStringList{QStringLiteral("1|1")});
    // No discards the master's changes.
    cad.Edit();
    field("descricao")->setAsString(QStringLiteral("Camiseta"));
    sink->messages.clear();
    // A no cancels the master's edit and reports that the changes were cancelled.
    sink->answers = {false};
    items.Append();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral(" Deseja gravar as alterações ???"),
                                       QStringLiteral(" Alterações canceladas")}));
    // The master's description is back to what was posted.
    EXPECT_EQ(field("descricao")->AsString(), QStringLiteral("Camisa"));
    items.Cancel();
}

TEST(KvCadCadastro, IsRegisteredWithItsDefaults)
{
    RegisterKvCadCadastro();
    // The class is created by its registered name, with no owner.
    std::unique_ptr<QObject> made(CreateComponent(QStringLiteral("TKvCadCadastro"), nullptr, nullptr));
    auto *cad = qobject_cast<TKvCadCadastro *>(made.get());
    ASSERT_NE(cad, nullptr);
    EXPECT_TRUE(cad->AutoCreateFields());
    EXPECT_FALSE(cad->AutoLinkCodFilial());
    EXPECT_EQ(cad->IncCodeMetodo(), TKvCadCadastro::TIncNone);
}

// Runs every TEST_P above on each database engine.
KV_ON_EVERY_ENGINE(KvCadCadastroTest);
