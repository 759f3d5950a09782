/*
 * Builds the merchandise maintenance window and gives the merchandise fields' edit masks, both
 * read from the field dictionary in table Campos, which ensureDictionary fills once per database.
 * The window wires its own TKvDataCenter hub (three read-only queries plus a source on the
 * dictionary), then a TKvCadCadastro on "mercadorias" with a TDataSource that every entry control,
 * the group combo, the check box and the navigator share. The dataset is opened only after all
 * controls are bound. After that the calculated group field is asked for and a TKvLookupData
 * mapping is added that copies the group's name into "grupo". MerchandiseEditMasks reads the
 * Mascara column into a hash keyed by lower-case field name.
 */
#include "DemoMerchandise.h"

#include "DemoForms.h"

#include "data/KvCadCadastro.h"
#include "data/KvDataCenter.h"
#include "data/KvDbEdit.h"
#include "data/KvDbLookupCombo.h"
#include "data/KvLookupData.h"
#include "data/KvQuery.h"
#include "platform/core/Controls.h"
#include "platform/db/Bde.h"

#include <QMap>

namespace kv {

namespace {

// The demo dictionary of the merchandise and group tables, written once.
void ensureDictionary(TKvConnection &connection)
{
    CreateDataDictionary(connection);
    TSqlQuery run;
    run.setConnection(&connection);
    run.setSQLText(QStringLiteral("select count(*) as n from Campos where Tabela = 'mercadorias'"));
    run.Open();
    // Any Campos row for "mercadorias" counts as a written dictionary, so this returns before
    // inserting anything and every run after the first inserts no rows.
    if (run.FieldByName(QStringLiteral("n"))->AsInteger() > 0)
        return;
    struct Row {
        const char *table;
        const char *field;
        // Column of Campos to its value. QMap iterates in key order, and both the column-name loop
        // and the binding loop below walk it, so names and bound values stay in step.
        QMap<QString, Variant> columns;
    };
    const Variant yes = Variant::boolean(true);
    const QString merc = QStringLiteral("mercadorias");
    const QList<Row> rows{
        {"mercadorias", "codigo",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Código"))}, {QStringLiteral("EXIBIR"), yes},
          {QStringLiteral("SomenteLeitura"), yes}}},
        {"mercadorias", "descricao",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Descrição"))}, {QStringLiteral("EXIBIR"), yes},
          {QStringLiteral("Requerido"), yes}, {QStringLiteral("VerificarDuplicidade"), yes},
          {QStringLiteral("Mascara"), Variant::string(QStringLiteral(">cccccccccccccccccccccccccccccccccccccccc;0; "))}}},
        {"mercadorias", "codgrupo",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Grupo"))}, {QStringLiteral("EXIBIR"), yes},
          {QStringLiteral("Requerido"), yes}, {QStringLiteral("Mascara"), Variant::string(QStringLiteral(">aaaa;0; "))},
          {QStringLiteral("CampoLookup"), yes}, {QStringLiteral("CampoCalculado"), yes},
          {QStringLiteral("TabelaOrigem"), Variant::string(QStringLiteral("grupos"))},
          {QStringLiteral("CampoOrigem"), Variant::string(QStringLiteral("codgrupo"))},
          {QStringLiteral("CampoExibicao"), Variant::string(QStringLiteral("nome"))}}},
        {"mercadorias", "grupo", {}},
        {"mercadorias", "preco",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Preço"))}, {QStringLiteral("EXIBIR"), yes},
          {QStringLiteral("FormatoApresentacao"), Variant::string(QStringLiteral("#,##0.00"))},
          {QStringLiteral("MinValue"), Variant::real(0.01)}, {QStringLiteral("MaxValue"), Variant::real(99999)}}},
        {"mercadorias", "ativo",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Ativo"))}, {QStringLiteral("EXIBIR"), yes}}},
        {"mercadorias", "promocao",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Promoção"))}, {QStringLiteral("EXIBIR"), yes},
          {QStringLiteral("ValorPadrao"), Variant::string(QStringLiteral("0"))}}},
        {"grupos", "codgrupo",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Código"))},
          {QStringLiteral("IdentificadorPrincipal"), yes}}},
        {"grupos", "nome",
         {{QStringLiteral("Legenda"), Variant::string(QStringLiteral("Nome do grupo"))},
          {QStringLiteral("CampoBusca"), yes}}},
    };
    for (const Row &row : rows) {
        QStringList names{QStringLiteral("Tabela"), QStringLiteral("Campo")};
        QStringList marks{QStringLiteral(":t"), QStringLiteral(":c")};
        for (auto it = row.columns.begin(); it != row.columns.end(); ++it) {
            names.append(it.key());
            // The mark number is the count of marks before appending, which equals the parameter's
            // position. For "codigo" the keys sort as EXIBIR, Legenda, SomenteLeitura, giving
            // ":t,:c,:v2,:v3,:v4". The "grupo" row has no columns and inserts only Tabela and
            // Campo.
            marks.append(QStringLiteral(":v") + QString::number(marks.size()));
        }
        // Column names are spliced into the statement text; only the values go through parameters.
        run.setSQLText(QStringLiteral("insert into Campos (%1) values (%2)").arg(names.join(u','), marks.join(u',')));
        run.setParamValue(0, Variant::string(QString::fromUtf8(row.table)));
        run.setParamValue(1, Variant::string(QString::fromUtf8(row.field)));
        // Positions 0 and 1 were bound to the table and field above, so the dictionary values
        // start at 2, in the same QMap order as their column names.
        int i = 2;
        for (const Variant &value : row.columns)
            run.setParamValue(i++, value);
        run.ExecSQL();
    }
}

// Every caption gets the same 120 x 16 box at the given corner.
TLabel *caption(TForm &form, const QString &name, const QString &text, int left, int top)
{
    auto *label = form.create<TLabel>(name);
    label->setText(text);
    setBounds(label, left, top, 120, 16);
    return label;
}

} // namespace

// The dictionary is ensured first, so a fresh database still yields masks. Keys are lowered so
// callers can look up a field whatever its case. A field listed twice keeps the mask of the last
// row read.
QHash<QString, QString> MerchandiseEditMasks(TKvConnection &connection)
{
    ensureDictionary(connection);
    TSqlQuery dictionary;
    dictionary.setConnection(&connection);
    dictionary.setSQLText(QStringLiteral("select Campo, Mascara from Campos where Tabela = 'mercadorias'"));
    dictionary.Open();
    QHash<QString, QString> masks;
    for (; !dictionary.Eof(); dictionary.Next())
        masks.insert(dictionary.FieldByName(QStringLiteral("Campo"))->AsString().toLower(),
                     dictionary.FieldByName(QStringLiteral("Mascara"))->AsString());
    return masks;
}

std::unique_ptr<TForm> CreateMerchandiseMaintenanceWindow(TKvConnection *connection, QWidget *parent)
{
    // `connection` is dereferenced here and below, so it must not be null. The dictionary rows
    // must exist before the hub's queries and the cadastro read them.
    ensureDictionary(*connection);
    auto form = std::make_unique<TForm>(parent);
    form->setObjectName(QStringLiteral("FrmCadMercadorias"));
    form->setWindowTitle(QStringLiteral("Manutenção de mercadorias"));
    form->resize(560, 250);

    // A hub of the window's own, wired as record-maintenance forms need it.
    auto *hub = form->create<TKvDataCenter>(QStringLiteral("KvDataCenterCad"));
    hub->setConnection(connection);
    // Only a PostgreSQL engine selects the PostgreSQL protocol; any other engine gets the
    // InterBase one.
    hub->setDataBaseProtocol(connection->Engine() == TDbConnection::engPostgreSQL ? TKvDataCenter::DbpPostGreSql
                                                                                   : TKvDataCenter::DbpInterBase);
    auto *dictionary = form->create<TKvReadOnlyQuery>(QStringLiteral("QCampos"));
    auto *scratch = form->create<TKvReadOnlyQuery>(QStringLiteral("QAuxiliar"));
    auto *scratch2 = form->create<TKvReadOnlyQuery>(QStringLiteral("QAuxiliar2"));
    // All three read-only queries are tied to the hub before the hub is handed them as its
    // dictionary and scratch queries.
    for (TKvReadOnlyQuery *query : {dictionary, scratch, scratch2})
        query->setKvDataCenter(hub);
    auto *campos = form->create<TDataSource>(QStringLiteral("DsCampos"));
    campos->setDataSet(dictionary);
    hub->setCampos(campos);
    hub->setReadOnlyQuery(scratch);
    hub->setReadOnlyQuery2(scratch2);

    auto *cad = form->create<TKvCadCadastro>(QStringLiteral("CadMercadorias"));
    cad->setKvDataCenter(hub);
    cad->setTabela(QStringLiteral("mercadorias"));
    cad->setCodField(QStringLiteral("codigo"));
    cad->setIncCodeMetodo(TKvCadCadastro::TIncMaxRecord);
    // The selected columns are the ones the dictionary describes, "grupo" included, so the lookup
    // mapping has a field to write.
    cad->setSQLText(QStringLiteral("select codigo, descricao, codgrupo, grupo, preco, ativo, promocao from mercadorias "
                                   "order by codigo"));
    auto *source = form->create<TDataSource>(QStringLiteral("DsCadMercadorias"));
    source->setDataSet(cad);
    // The controls let go of the dataset while the window is whole: a check box told of a
    // vanished dataset during the window's own destruction would look at a half-destroyed parent.
    QObject::connect(form.get(), &TForm::destroying, source, [source] { source->setDataSet(nullptr); });

    // Captures `form` by reference, so it is only called within this function. Each edit is 22
    // high and bound to the shared source.
    auto edit = [&](const char *name, const char *field, int left, int top, int width) {
        auto *e = form->create<TKvDbEdit>(QLatin1String(name));
        setBounds(e, left, top, width, 22);
        e->setDataSource(source);
        e->setDataField(QLatin1String(field));
        return e;
    };
    // Captions sit 18 pixels above their edits: row one at 8/26, the group row at 56/74.
    caption(*form, QStringLiteral("LbCodigo"), QStringLiteral("Código"), 8, 8);
    edit("ECodigo", "codigo", 8, 26, 80);
    caption(*form, QStringLiteral("LbDescricao"), QStringLiteral("Descrição"), 96, 8);
    edit("EDescricao", "descricao", 96, 26, 300);
    caption(*form, QStringLiteral("LbPreco"), QStringLiteral("Preço"), 404, 8);
    edit("EPreco", "preco", 404, 26, 100);
    caption(*form, QStringLiteral("LbGrupo"), QStringLiteral("Grupo (F3 pesquisa)"), 8, 56);
    auto *groupCode = edit("ECodGrupo", "codgrupo", 8, 74, 80);
    auto *group = form->create<TKvDbLookupCombo>(QStringLiteral("CbGrupo"));
    setBounds(group, 250, 74, 200, 22);
    group->setDataSource(source);
    group->setDataField(QStringLiteral("codgrupo"));
    group->setTabela(QStringLiteral("grupos"));
    group->setLookupField(QStringLiteral("codgrupo"));
    group->setLookupDisplay(QStringLiteral("nome"));
    group->setKvDataCenter(hub);
    group->setAutoCreateMasterSource(true);
    auto *active = form->create<TKvDBCheckBox>(QStringLiteral("ChAtivo"));
    setBounds(active, 8, 108, 100, 20);
    active->setText(QStringLiteral("Ativo"));
    active->setDataSource(source);
    active->setDataField(QStringLiteral("ativo"));
    auto *navigator = form->create<TKvDbNavigator>(QStringLiteral("NavCadMerc"));
    setBounds(navigator, 8, 210, 300, 28);
    navigator->setDataSource(source);

    // Opened once every control has its source and field and before the calculated field is
    // requested, which needs the dataset's fields.
    cad->Open();
    // The calculated description shows right of the group's code once the fields exist.
    groupCode->setCriarCalcField(true);
    // The group's name is kept in each article too (the demo window's list shows it): a code
    // chosen or typed here writes it, as the demo window's own mapping does.
    auto *aux = form->create<TQuery>(QStringLiteral("QAuxGrupo"));
    // The lookup's query reaches the database through alias "Tovo", not through `connection`, so
    // group names come from whatever database that alias names.
    aux->setDatabaseName(QStringLiteral("Tovo"));
    auto *groupName = form->create<TKvLookupData>(QStringLiteral("KvLookupGrupo"));
    groupName->setAuxQuery(aux);
    groupName->setDataSetDestino(cad);
    // A single mapping: key codgrupo and result nome in table grupos, matched on cad's codgrupo
    // and written into cad's grupo.
    TKvLookupDataItem *mapping = groupName->LookupDataEditor()->Add();
    mapping->setCampoDestino(QStringLiteral("grupo"));
    mapping->setCampoResultadoOrigem(QStringLiteral("nome"));
    mapping->setCampoChaveOrigem(QStringLiteral("codgrupo"));
    mapping->setTabelaOrigem(QStringLiteral("grupos"));
    mapping->setCampoBuscaDestino(QStringLiteral("codgrupo"));
    // Only the cadastro's pending edits count as unsaved changes for the close question.
    CloseWithEscape(*form, {cad});
    // Called last, after every component is created and wired.
    form->LoadedAll();
    return form;
}

} // namespace kv
