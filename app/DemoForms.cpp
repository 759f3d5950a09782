/*
 * Builds the demo windows for the data components. CreateDemoFormsWindow first creates and fills
 * the demo tables (groups, merchandise, users and orders) on the "Tovo" database. It then lays out
 * a merchandise grid on the hub's query, with a group lookup, a maintenance button, a user chooser
 * with an orders button, and a report menu. CreateDemoOrderWindow finds that window's hub and
 * chooser by component name, so it needs the demo window built first. CloseWithEscape makes Escape
 * close a form and asks on closing whether pending changes are saved or dropped. RunDemoForms runs
 * the demo window and turns any failure into status 1.
 */
#include "DemoForms.h"

#include "DemoMerchandise.h"
#include "DemoSettings.h"
#include "FamilyConfiguration.h"

#include "data/KvCodControl.h"
#include "data/KvDataCenter.h"
#include "data/KvDbEdit.h"
#include "data/KvDbGrid.h"
#include "data/KvLookupData.h"
#include "data/KvMenuLoadFile.h"
#include "data/KvQuery.h"
#include "data/KvUser.h"
#include "shared/KvEntryControls.h"
#include "host/LabelRun.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/core/IniFile.h"
#include "platform/db/Bde.h"
#include "platform/reports/Report.h"
#include "shared/KvDir.h"
#include "shared/KvRoutines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

namespace kv {

namespace {

// The demo's merchandise: groups and articles, added once to the demo database.
void ensureMerchandise(TDbConnection &connection)
{
    // Only the grupos table is probed. When it opens, the function returns and none of the tables
    // below is created or filled.
    TSqlQuery probe;
    probe.setConnection(&connection);
    probe.setSQLText(QStringLiteral("select count(*) as n from grupos"));
    try {
        probe.Open();
        return;
    } catch (const EDatabaseError &) {
        // Not there yet.
    }
    TSqlQuery run;
    run.setConnection(&connection);
    // Parameters are set by position in list order, which matches the order of the named
    // placeholders in each statement. The default empty list serves the create statements.
    auto exec = [&run](const QString &sql, const QList<Variant> &values = {}) {
        run.setSQLText(sql);
        for (int i = 0; i < values.size(); ++i)
            run.setParamValue(i, values[i]);
        run.ExecSQL();
    };
    exec(QStringLiteral("create table grupos (codgrupo varchar(4) primary key, nome varchar(30))"));
    exec(QStringLiteral("create table mercadorias (codigo integer primary key, descricao varchar(40), "
                        "codgrupo varchar(4), grupo varchar(30), preco numeric(12,2), ativo boolean, "
                        "promocao smallint)"));
    // The groups are used twice: once inserted, and once to copy each group's name into the
    // article's grupo column.
    const char *const groups[][2] = {{"CAM", "Camisaria"}, {"CAL", "Calçados"}, {"ACE", "Acessórios"}};
    for (const auto &[code, name] : groups)
        exec(QStringLiteral("insert into grupos values (:c, :n)"),
             {Variant::string(QString::fromUtf8(code)), Variant::string(QString::fromUtf8(name))});
    struct Article {
        const char *description;
        const char *group;
        double price;
        bool active;
        int promotion;
    };
    const Article articles[] = {
        {"Camisa polo azul marinho", "CAM", 89.90, true, 0},
        {"Camisa social branca", "CAM", 129.00, true, -1},
        {"Calça jeans reta", "CAM", 159.90, false, 0},
        {"Sapato social preto", "CAL", 249.00, true, 0},
        {"Tênis de corrida", "CAL", 319.50, true, -1},
        {"Sandália de couro", "CAL", 99.00, false, 0},
        {"Cinto de couro", "ACE", 59.90, true, 0},
        {"Carteira", "ACE", 45.00, true, -1},
        {"Boné verde musgo", "ACE", 39.90, false, 0},
        {"Meia esportiva (par)", "ACE", 12.50, true, 0},
    };
    // The codes run from 1 to 10 in array order. The order items in ensureOrders refer to articles
    // 1, 7 and 5 by this numbering.
    int code = 0;
    for (const Article &a : articles) {
        const QString group = QString::fromUtf8(a.group);
        QString groupName;
        for (const auto &[c, n] : groups)
            if (group == QLatin1String(c))
                groupName = QString::fromUtf8(n);
        exec(QStringLiteral("insert into mercadorias values (:c, :d, :g, :n, :p, :a, :s)"),
             {Variant::integer(++code), Variant::string(QString::fromUtf8(a.description)),
              Variant::string(group), Variant::string(groupName), Variant::real(a.price),
              Variant::boolean(a.active), Variant::integer(a.promotion)});
    }
}

// Generated articles after the demo's own, up to `rows` codes, for trying the windows on a shop's
// large catalogue; made by the database itself in one statement (both engines know recursive
// selects), so a million rows take seconds.
void fillMerchandise(TDbConnection &connection, int rows)
{
    if (rows <= 0)
        return;
    // The recursion starts at the highest existing code plus 1 (1 on an empty table) and stops at
    // rows, so rows is the last code, not a count. For example, the 10 demo articles and rows 1000
    // add codes 11 to 1000, while rows 5 adds nothing because the filter drops the start value 11.
    // Prices follow the code, so code 1234 costs 234.9, and every third code is inactive.
    connection.ExecuteDirect(
        QStringLiteral("insert into mercadorias (codigo, descricao, codgrupo, grupo, preco, ativo, promocao) "
                       "with recursive s(i) as (select coalesce(max(codigo), 0) + 1 from mercadorias "
                       "union all select i + 1 from s where i < %1) "
                       "select i, 'Mercadoria ' || i, 'ACE', 'Acessórios', (i % 1000) + 0.9, i % 3 <> 0, 0 "
                       "from s where i <= %1")
            .arg(rows));
}

// The demo's users (an administrator and a salesman, see the README for their passwords) and
// orders with their items, added once to the demo database. The administrator's password is
// stored as a hash, the salesman's scrambled, as an older database keeps them.
void ensureOrders(TDbConnection &connection)
{
    // Only the usuarios table is checked, with names compared without case. When it is present,
    // none of the users, orders or items are added.
    if (connection.GetTableNames().contains(QStringLiteral("usuarios"), Qt::CaseInsensitive))
        return;
    CreateUserTables(connection);
    connection.ExecuteDirect(QStringLiteral("insert into GruposUser values (1, 'Gerência')"));
    connection.ExecuteDirect(QStringLiteral("insert into GruposUser values (2, 'Vendas')"));
    // Each "?" is bound from the list that follows, in order.
    connection.ExecuteDirect(QStringLiteral("insert into Usuarios values (1, 'admin', ?, 10, 1)"),
                             {HashPassword(QStringLiteral("admin10"))});
    connection.ExecuteDirect(QStringLiteral("insert into Usuarios values (2, 'vendedor', ?, 1, 2)"),
                             {ScramblePassword(QStringLiteral("venda1"))});
    connection.ExecuteDirect(QStringLiteral("create table pedidos (codpedido integer primary key, cliente varchar(40))"));
    // The order window's work table "tmpitenspedido" is each session's own temporary copy.
    connection.ExecuteDirect(
        QStringLiteral("create table itenspedido (codpedido integer, item integer, codigo integer, "
                       "descricao varchar(40), quantidade integer, preco numeric(12,2), "
                       "primary key (codpedido, item))"));
    connection.ExecuteDirect(QStringLiteral("insert into pedidos values (1, 'Ana Souza')"));
    connection.ExecuteDirect(QStringLiteral("insert into pedidos values (2, 'Bruno Lima')"));
    // Each item copies the code, description and price of an article as numbered in
    // ensureMerchandise.
    const char *const items[] = {"(1, 1, 1, 'Camisa polo azul marinho', 2, 89.90)",
                                 "(1, 2, 7, 'Cinto de couro', 1, 59.90)",
                                 "(2, 1, 5, 'Tênis de corrida', 1, 319.50)"};
    for (const char *item : items)
        connection.ExecuteDirect(QStringLiteral("insert into itenspedido values ") + QString::fromUtf8(item));
}

// Prices show with two decimals.
void showsMoney(TDataSet *dataSet)
{
    // Data sets without a preco field are left as they are.
    if (TField *price = dataSet->FindField(QStringLiteral("preco")))
        price->setDisplayFormat(QStringLiteral("#,##0.00"));
}

// Every demo table goes through the database component named "Tovo" that CreateDemoFormsWindow
// creates. An empty index leaves the table's default order.
TTable *demoTable(TForm &form, const QString &name, const QString &table, const QString &index = {})
{
    auto *t = form.create<TTable>(name);
    t->setDatabaseName(QStringLiteral("Tovo"));
    t->setTableName(table);
    t->setIndexFieldNames(index);
    return t;
}

TDataSource *demoSource(TForm &form, const QString &name, TDataSet *dataSet)
{
    auto *source = form.create<TDataSource>(name);
    source->setDataSet(dataSet);
    return source;
}

// The users' tables on the demo window's hub, the user to work as and the order window's button.
void addOrderLauncher(TForm &form, TKvDataCenter &hub)
{
    // Indexed by CodUser, so the chooser lists the names in user-code order.
    TTable *users = demoTable(form, QStringLiteral("TbUsuarios"), QStringLiteral("usuarios"), QStringLiteral("CodUser"));
    hub.setUserTable(demoSource(form, QStringLiteral("DsUsuarios"), users));
    hub.setModulos(demoSource(form, QStringLiteral("DsModulos"), demoTable(form, QStringLiteral("TbModulos"), QStringLiteral("modulos"))));
    hub.setUserModulos(
        demoSource(form, QStringLiteral("DsUserModulos"), demoTable(form, QStringLiteral("TbUserModulos"), QStringLiteral("usermodulos"))));
    // The names are read once, when the window is built, so users added later do not appear in the
    // chooser.
    users->Open();
    auto *label = form.create<TLabel>(QStringLiteral("LbUsuario"));
    label->setText(QStringLiteral("Usuário:"));
    setBounds(label, 420, 384, 56, 20);
    auto *chooser = form.create<TKvComboBox>(QStringLiteral("CbUsuario"));
    chooser->setComboStyle(TKvComboBox::csDropDownList);
    QStringList names;
    for (users->First(); !users->Eof(); users->Next())
        names.append(users->FieldByName(QStringLiteral("UserName"))->AsString());
    chooser->setItems(names);
    setBounds(chooser, 478, 382, 150, 24);
    auto *button = form.create<TBitBtn>(QStringLiteral("BPedidos"));
    button->setText(QStringLiteral("Pedidos..."));
    setBounds(button, 640, 380, 112, 28);
    // The form is captured by reference. Each click builds a new order window owned by this scope,
    // which is destroyed once exec() returns.
    button->OnClick = [&form](QObject *) {
        const std::unique_ptr<TForm> orders = CreateDemoOrderWindow(form);
        orders->exec();
    };
}

// The sample price list that the demo ships.
const QString SamplePriceList = QStringLiteral(":/demo/ListaDePrecos.rtm");

// The demo's reports: the sample price list in the company's "Relatorios" folder, attached to the
// window's report menu, both written once (an operator's own changes are kept).
void ensureDemoReports(const TKvPathManager &paths, const QString &formName)
{
    const QString folder = paths.DataDir() + QStringLiteral("/Relatorios");
    const QString priceList = folder + QStringLiteral("/ListaDePrecos.rtm");
    // The sample is copied by loading its template from the resources and saving it into the data
    // folder, only when no file is there yet.
    if (!QFile::exists(priceList)) {
        QDir().mkpath(folder);
        TppReport sample;
        sample.Template().LoadFromFile(SamplePriceList);
        sample.Template().SaveToFile(priceList);
    }
    IniFile settings(paths.ReportDir() + u'/' + TKvMenuLoadFile::SettingsFileName);
    // The window's entry is written only when its section is absent, so any entries an operator
    // has put in that section stay as they are.
    if (settings.sectionExists(formName))
        return;
    settings.writeString(formName, QStringLiteral("Lista de preços"), priceList);
    settings.save();
}

// The report menu under its button. The hub's report reads the records of the sample price
// list's own query on the demo database; the templates attached to the window use its fields.
void addReportMenu(TForm &form, TKvDataCenter &hub)
{
    auto *paths = form.create<TKvPathManager>(QStringLiteral("Dir"));
    paths->setVerificarVersao(false);
    paths->setApName(QStringLiteral("Kv_Tovo"));
    hub.setPathManager(paths);
    TppReport sample;
    sample.Template().LoadFromFile(SamplePriceList);
    auto *records = form.create<TKvQuery>(QStringLiteral("QRelatorio"));
    records->setKvDataCenter(&hub);
    // The hub's query takes its SQL from the sample template, so the records carry the fields that
    // the template expects.
    records->setSQLText(sample.Template().Body().SQL());
    auto *pipeline = form.create<TppDBPipeline>(QStringLiteral("PpMercadorias"));
    pipeline->setDataSource(demoSource(form, QStringLiteral("DsRelatorio"), records));
    pipeline->setUserName(QStringLiteral("Mercadorias"));
    auto *report = form.create<TppReport>(QStringLiteral("RbReport"));
    report->setDocumentName(sample.DocumentName());
    report->setDataPipeline(pipeline);
    hub.setRbReport(report);
    // Runs after the path manager is set up, because DataDir() and ReportDir() come from it.
    ensureDemoReports(*paths, form.objectName());

    auto *button = form.create<TKvSpeedButton>(QStringLiteral("BRelatorios"));
    button->setText(QStringLiteral("Relatórios"));
    setBounds(button, 8, 416, 120, 30);
    auto *menu = form.create<TKvMenuLoadFile>(QStringLiteral("KvMenuLoadFile1"));
    menu->setButton(button);
    menu->setKvDataCenter(&hub);
    // Read when a report runs, and again each time: the list shows the prices as they are now.
    menu->BeforeLoadReport = [records](QObject *, const QString &) {
        records->Close();
        records->Open();
    };
}

} // namespace

std::unique_ptr<TForm> CreateDemoOrderWindow(TForm &demoWindow)
{
    // Both components are looked up by the names CreateDemoFormsWindow gives them and used without
    // a null check, so the window passed in must be the demo window.
    auto *hub = qobject_cast<TKvDataCenter *>(demoWindow.FindComponent(QStringLiteral("KvDataCenter1")));
    auto *chooser = qobject_cast<TKvComboBox *>(demoWindow.FindComponent(QStringLiteral("CbUsuario")));
    TDataSet *users = hub->UserTable()->DataSet();
    // The chosen user is the current one.
    LocateKey(users, QStringLiteral("UserName"), {Variant::string(chooser->Text())});

    // The demo window is the new form's owner, and the returned pointer owns the form.
    auto form = std::make_unique<TForm>(&demoWindow);
    form->setObjectName(QStringLiteral("FrmPedidos"));
    form->setWindowTitle(QStringLiteral("Pedidos de venda"));
    form->resize(560, 360);
    TTable *orders = demoTable(*form, QStringLiteral("TbPedidos"), QStringLiteral("pedidos"), QStringLiteral("codpedido"));
    TDataSource *ordersSource = demoSource(*form, QStringLiteral("DsPedidos"), orders);
    // The items grid edits the session's work table, not itenspedido itself.
    TTable *items = demoTable(*form, QStringLiteral("TbItens"), QStringLiteral("tmpitenspedido"),
                              QStringLiteral("codpedido;item"));
    TDataSource *itemsSource = demoSource(*form, QStringLiteral("DsItens"), items);
    auto *aux = form->create<TQuery>(QStringLiteral("QAuxPedido"));
    aux->setDatabaseName(QStringLiteral("Tovo"));
    auto *auxTmp = form->create<TQuery>(QStringLiteral("QAuxTmp"));
    auxTmp->setDatabaseName(QStringLiteral("Tovo"));

    auto *numberLabel = form->create<TLabel>(QStringLiteral("LbPedido"));
    numberLabel->setText(QStringLiteral("Pedido"));
    setBounds(numberLabel, 8, 12, 50, 20);
    auto *number = form->create<TKvCodControl>(QStringLiteral("ECodPedido"));
    setBounds(number, 60, 8, 90, 24);
    number->setDataSource(ordersSource);
    number->setCodField(QStringLiteral("codpedido"));
    number->setAuxQuery(aux);
    number->setAuxQueryTmp(auxTmp);
    number->setTmpTableName(QStringLiteral("tmpitenspedido"));
    number->setDetDataSet(items);
    number->setGarantirSequencia(true);
    number->setAutoPost(true);
    auto *customerLabel = form->create<TLabel>(QStringLiteral("LbCliente"));
    customerLabel->setText(QStringLiteral("Cliente"));
    setBounds(customerLabel, 170, 12, 50, 20);
    auto *customer = form->create<TKvDbEdit>(QStringLiteral("ECliente"));
    setBounds(customer, 222, 8, 330, 24);
    customer->setDataSource(ordersSource);
    customer->setDataField(QStringLiteral("cliente"));
    auto *grid = form->create<TKvDBGrid>(QStringLiteral("GradeItens"));
    setBounds(grid, 8, 40, 544, 280);
    grid->setDataSource(itemsSource);
    auto *navigator = form->create<TKvDbNavigator>(QStringLiteral("NavItens"));
    setBounds(navigator, 8, 326, 300, 28);
    navigator->setDataSource(itemsSource);

    auto *save = form->create<TBitBtn>(QStringLiteral("BGravar"));
    save->setText(QStringLiteral("Gravar"));
    setBounds(save, 440, 326, 112, 28);

    // Items posted or deleted in the work copy since it was loaded or saved.
    auto itemsChanged = std::make_shared<bool>(false);
    // The chained assignment gives posting and deleting the same handler.
    items->AfterPost = items->AfterDelete = [itemsChanged](TDataSet *) { *itemsChanged = true; };
    // A freshly opened work copy has no changes yet, so opening clears the flag.
    items->AfterOpen = [itemsChanged](TDataSet *ds) {
        *itemsChanged = false;
        showsMoney(ds);
        // The description's column leaves the price room in the window's width.
        if (TField *description = ds->FindField(QStringLiteral("descricao")))
            description->setDisplayWidth(28);
    };
    // Reports changes when items were posted or deleted, or when either data set is still in edit
    // or insert.
    auto modified = [orders, items, itemsChanged] {
        return *itemsChanged || orders->State() == TDataSet::dsEdit ||
               orders->State() == TDataSet::dsInsert || items->State() == TDataSet::dsEdit ||
               items->State() == TDataSet::dsInsert;
    };
    auto saveOrder = [number, itemsChanged] {
        number->SaveWorkCopy();
        *itemsChanged = false;
    };
    // Cancel drops only edits not yet posted, and the flag is cleared either way.
    auto discard = [orders, items, itemsChanged] {
        items->Cancel();
        orders->Cancel();
        *itemsChanged = false;
    };
    // runGuarded handles any failure of the save, and returns false when one happens.
    QObject::connect(save, &QAbstractButton::clicked, form.get(), [saveOrder] { runGuarded(saveOrder); });
    // Choosing another order replaces the work copy: its changes are saved or dropped first.
    QObject::connect(qApp, &QApplication::focusChanged, form.get(),
                     [number, modified, saveOrder, discard](QWidget *, QWidget *now) {
                         // Acts only when focus enters the order number field while something is
                         // modified. Unlike the close query, there is no cancel: the answer either
                         // saves or discards.
                         if (now != number || !modified())
                             return;
                         runGuarded([&] {
                             if (MsgConfirm({QStringLiteral("Deseja gravar as alterações ???")}))
                                 saveOrder();
                             else
                                 discard();
                         });
                     });
    // Before the rights component takes the close query over, so that both run.
    CloseWithEscape(*form, modified, saveOrder, discard);

    // The handler stays connected only as long as the form exists, because the form is the context
    // object of the connect call.
    auto *user = form->create<TKvUser>(QStringLiteral("KvUser1"));
    user->setKvDataCenter(hub);
    // A refused user sees no order: the rights come before any data is read.
    if (!user->CheckAccess())
        throw EAbort();
    // On the last order, so that the next number follows the sequence, with its items.
    orders->Open();
    // The number field is set to the code of the last order, and then that order's items are
    // loaded into the work copy.
    orders->Last();
    number->setRoundedValue(orders->FieldByName(QStringLiteral("codpedido"))->AsInteger());
    number->LoadWorkCopy();
    form->LoadedAll();
    return form;
}

// Assigns the key and close-query handlers, replacing any the form had before.
void CloseWithEscape(TForm &form, std::function<bool()> modified, std::function<void()> save,
                     std::function<void()> discard)
{
    form.OnKeyDown = [&form](QObject *, int &key, Qt::KeyboardModifiers shift) {
        if (key == Qt::Key_Escape && shift == Qt::NoModifier) {
            // Setting key to 0 swallows the Escape. Escape with any modifier held is left alone.
            key = 0;
            form.close();
        }
    };
    // An unmodified form closes without asking. Yes saves and No discards, and both let the close
    // go on, while Cancel keeps the form open.
    form.OnCloseQuery = [modified, save, discard](QObject *, bool &canClose) {
        if (!modified())
            return;
        switch (messageSink().ask(QStringLiteral("Deseja gravar as alterações ???"))) {
        case Answer::Yes:
            save();
            break;
        case Answer::No:
            discard();
            break;
        case Answer::Cancel:
            canClose = false;
            break;
        }
    };
}

// Counts as modified when any listed data set is in edit or insert. Saving posts each one with
// CheckBrowseMode, and discarding cancels each one.
void CloseWithEscape(TForm &form, const QList<TDataSet *> &dataSets)
{
    auto editing = [dataSets] {
        for (TDataSet *d : dataSets)
            if (d->State() == TDataSet::dsEdit || d->State() == TDataSet::dsInsert)
                return true;
        return false;
    };
    CloseWithEscape(
        form, editing,
        [dataSets] {
            for (TDataSet *d : dataSets)
                d->CheckBrowseMode();
        },
        [dataSets] {
            for (TDataSet *d : dataSets)
                d->Cancel();
        });
}

std::unique_ptr<TForm> CreateDemoFormsWindow(int merchandiseRows)
{
    // The alias folder is set before the TDatabase below is made.
    EnsureApplication();
    ensureFamilyConfiguration();
    ensureDemoSettings();
    const TKvDir dir;
    TDatabase::SetAliasFolder(dir.SystemDir());

    auto form = std::make_unique<TForm>();
    form->setObjectName(QStringLiteral("FrmDemoDados"));
    form->setWindowTitle(QStringLiteral("Za Zavevoz: componentes de dados"));
    form->resize(760, 454);

    auto *tovo = form->create<TDatabase>(QStringLiteral("Tovo"));
    tovo->setAliasName(QStringLiteral("Tovo"));
    tovo->setDatabaseName(QStringLiteral("Tovo"));
    TDbConnection *alias = tovo->Connection();
    // The merchandise tables must exist before fillMerchandise adds to them.
    ensureMerchandise(*alias);
    fillMerchandise(*alias, merchandiseRows);
    ensureOrders(*alias);

    // The family's hub reaches the same database as the alias.
    auto *connection = form->create<TKvConnection>(QStringLiteral("KvConnection1"));
    connection->setProtocol(alias->Protocol());
    connection->setHostName(alias->HostName());
    connection->setPort(alias->Port());
    connection->setDatabase(alias->Database());
    connection->setUser(alias->User());
    connection->setProperties(alias->Properties());
    auto *hub = form->create<TKvDataCenter>(QStringLiteral("KvDataCenter1"));
    hub->setConnection(connection);
    // A PostgreSQL engine maps to DbpPostGreSql, and every other engine maps to DbpInterBase.
    hub->setDataBaseProtocol(connection->Engine() == TDbConnection::engPostgreSQL
                                 ? TKvDataCenter::DbpPostGreSql
                                 : TKvDataCenter::DbpInterBase);

    auto *merc = form->create<TKvQuery>(QStringLiteral("QMercadorias"));
    merc->setKvDataCenter(hub);
    merc->setSQLText(QStringLiteral("select codigo, descricao, codgrupo, grupo, preco, ativo, promocao from "
                                    "mercadorias order by codigo"));
    // Money shows with two decimals, and the grid's editor shapes what is typed with the
    // dictionary's masks, as the maintenance window's edits do; the fields are made anew at each
    // opening (re-ordering opens).
    merc->AfterOpen = [masks = MerchandiseEditMasks(*connection)](TDataSet *ds) {
        // The masks are read once, when the window is built, and keyed by lower-case field name. A
        // field with no entry gets an empty mask.
        showsMoney(ds);
        for (TField *field : ds->Fields())
            field->setEditMask(masks.value(field->FieldName().toLower()));
    };
    auto *source = form->create<TDataSource>(QStringLiteral("DsMercadorias"));
    source->setDataSet(merc);

    auto *caption = form->create<TLabel>(QStringLiteral("LbAjuda"));
    caption->setText(QStringLiteral("Clique nos títulos para ordenar (Shift: vários campos); espaço marca; "
                                    "digite um código de grupo (CAM, CAL, ACE)."));
    setBounds(caption, 8, 8, 744, 20);
    auto *grid = form->create<TKvDBGrid>(QStringLiteral("GradeMerc"));
    setBounds(grid, 8, 32, 744, 340);
    grid->setDataSource(source);
    auto *navigator = form->create<TKvDbNavigator>(QStringLiteral("NavMerc"));
    setBounds(navigator, 8, 380, 300, 28);
    navigator->setDataSource(source);

    // The merchandise maintenance window, on the same connection; the list reads its changes.
    auto *maintenance = form->create<TBitBtn>(QStringLiteral("BManutencao"));
    maintenance->setText(QStringLiteral("Manutenção..."));
    setBounds(maintenance, 316, 380, 120, 28);
    // When the maintenance window closes, the list is refreshed to show its changes.
    maintenance->OnClick = [connection, merc, owner = form.get()](QObject *) {
        const std::unique_ptr<TForm> window = CreateMerchandiseMaintenanceWindow(connection, owner);
        window->exec();
        merc->Refresh();
    };

    auto *aux = form->create<TQuery>(QStringLiteral("QAux"));
    aux->setDatabaseName(QStringLiteral("Tovo"));
    auto *lookup = form->create<TKvLookupData>(QStringLiteral("KvLookupData1"));
    lookup->setAuxQuery(aux);
    lookup->setDataSetDestino(merc);

    // The query is opened before the lookup item exists, so the wrapped handler below only acts on
    // later openings.
    merc->Open();
    TKvLookupDataItem *item = lookup->LookupDataEditor()->Add();
    item->setCampoDestino(QStringLiteral("grupo"));
    item->setCampoResultadoOrigem(QStringLiteral("nome"));
    item->setCampoChaveOrigem(QStringLiteral("codgrupo"));
    item->setTabelaOrigem(QStringLiteral("grupos"));
    // The fields are made at each opening: the mapping hooks the search field again.
    merc->AfterOpen = [item, previous = merc->AfterOpen](TDataSet *ds) {
        previous(ds);
        item->setCampoBuscaDestino(QStringLiteral("codgrupo"));
    };
    // Hooks the search field on the fields of the opening already done above.
    item->setCampoBuscaDestino(QStringLiteral("codgrupo"));
    grid->setIniFile(dir.SystemDir() + QStringLiteral("/DemoForms.ini"));
    addOrderLauncher(*form, *hub);
    addReportMenu(*form, *hub);
    // Pending edits in the merchandise grid are asked about when the window closes.
    CloseWithEscape(*form, {merc});
    form->LoadedAll();
    return form;
}

int RunDemoForms(int merchandiseRows)
{
    // Status 0 unless runGuarded reports a failure while building or running the window, in which
    // case it is 1.
    int status = 0;
    const bool ok = runGuarded([&] {
        const std::unique_ptr<TForm> form = CreateDemoFormsWindow(merchandiseRows);
        form->exec();
    });
    if (!ok)
        status = 1;
    return status;
}

} // namespace kv
