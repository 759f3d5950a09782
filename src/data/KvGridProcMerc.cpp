/*
 * Looks up merchandise and returns the chosen reference to a grid cell. TTovoRotinas holds weak
 * references to the application's tables and queries, opens the global and local settings files,
 * and positions the merchandise table on a typed code. When the user leaves the reference column
 * while editing, TKvGridProcMerc writes the reference if the table knows it. Otherwise it opens
 * the single shared TProcMercGrids window and aborts. The window builds and runs a search per
 * keystroke; choosing a row repositions the merchandise table, and the callback copies that
 * table's current reference into the grid.
 */
#include "data/KvGridProcMerc.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "shared/KvRoutines.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace kv {

// ---- TTovoRotinas ---------------------------------------------------------------------------

TTovoRotinas::TTovoRotinas(QObject *owner) : TComponent(owner)
{
    // A running program is never designing: the run-time queries always exist.
    receCliQuery_ = new TQuery(this);
    mercQuery_ = new TQuery(this);
    mercQuery_->setRequestLive(true);
}

TTovoRotinas::~TTovoRotinas() = default;

// A null table only clears the reference; the query keeps its previous database. It is closed
// first so the new database and statement take effect on its next opening.
void TTovoRotinas::setClientesTable(TTable *table)
{
    clientesTable_ = table;
    if (!table)
        return;
    receCliQuery_->Close();
    receCliQuery_->setDatabaseName(table->DatabaseName());
    receCliQuery_->setRequestLive(true);
    receCliQuery_->setSQLText(QStringLiteral("Select *From ReceCli Where CodCli = :D1"));
    receCliQuery_->setParamValue(0, Variant::integer(-1));
    receCliQuery_->setObjectName(QStringLiteral("FQueryReceCli"));
}

void TTovoRotinas::setMercadoriasTable(TTable *table)
{
    mercadoriasTable_ = table;
    if (!table)
        return;
    mercQuery_->Close();
    mercQuery_->setDatabaseName(table->DatabaseName());
}

void TTovoRotinas::setPathManager(TKvPathManager *pathManager)
{
    pathManager_ = pathManager;
    if (pathManager)
        openSettingsFiles();
}

// Callers only reach this with pathManager_ set. Each directory falls back to ConfDir when its own
// setting is empty; for example, globalDir "/cfg" opens "/cfg/GlobalConf.Inf". Replacing the
// unique_ptrs destroys the earlier IniFile objects, so a pointer returned by GlobalConf or
// LocalConf is only good until the company changes.
void TTovoRotinas::openSettingsFiles()
{
    const QString globalDir = !pathManager_->TovoConfDir().isEmpty() ? pathManager_->TovoConfDir() : pathManager_->ConfDir();
    const QString localDir = !pathManager_->LocalDir().isEmpty() ? pathManager_->LocalDir() : pathManager_->ConfDir();
    if (globalDir.isEmpty())
        MsgAbortText(QStringLiteral("Não ha configuração do caminho do arquivo globalConf.Inf"));
    if (localDir.isEmpty())
        MsgAbortText(QStringLiteral("Não ha configuração do caminho do arquivo LocalConf.Inf"));
    // Recording the company here is what lets GlobalConf and LocalConf reopen the files only when
    // it changes.
    empresa_ = pathManager_->Empresa();
    globalConf_ = std::make_unique<IniFile>(globalDir + u'/' + GlobalConfFileName);
    localConf_ = std::make_unique<IniFile>(localDir + u'/' + LocalConfFileName);
}

// If the path manager is gone, this returns the file opened last, or null if none was ever opened.
// LocalConf below works the same way.
IniFile *TTovoRotinas::GlobalConf()
{
    if (pathManager_ && pathManager_->Empresa() != empresa_)
        openSettingsFiles();
    return globalConf_.get();
}

IniFile *TTovoRotinas::LocalConf()
{
    if (pathManager_ && pathManager_->Empresa() != empresa_)
        openSettingsFiles();
    return localConf_.get();
}

// Tries, in order: RefA, BarCode, RefN, then RefProcMerc. For example, "00123" is found by neither
// RefA nor BarCode, matches the 1–9 digit pattern, and is looked up as RefN 123. A 13-digit code
// skips RefN and goes straight to the kept barcodes.
QString TTovoRotinas::ResolveMerc(const QString &code)
{
    TTable *table = mercadoriasTable_;
    if (!table)
        return {};
    // Reads the current record, so it must run only after a successful LocateKey has moved the
    // table.
    const auto reference = [table] { return table->FieldByName(QStringLiteral("RefA"))->AsString(); };
    if (LocateKey(table, QStringLiteral("RefA"), {Variant::string(code)}) ||
        LocateKey(table, QStringLiteral("BarCode"), {Variant::string(code)}))
        return reference();
    static const QRegularExpression shortNumber(QStringLiteral("^[0-9]{1,9}$"));
    // A short numeric reference that no merchandise has goes on to the kept barcodes rather
    // than answering with whatever record the table stands on.
    if (shortNumber.match(code).hasMatch() &&
        LocateKey(table, QStringLiteral("RefN"), {Variant::int64(code.toLongLong())}))
        return reference();
    // An empty code stops here, since it also fails the digit pattern above.
    if (!auxQuery_ || code.isEmpty())
        return {};
    KvSql(auxQuery_, QStringLiteral("Select *From RefProcMerc Where BarCode = :D1"), {Variant::string(code)});
    if (auxQuery_->IsEmpty())
        return {};
    const QString kept = auxQuery_->FieldByName(QStringLiteral("RefA"))->AsString();
    // A kept reference counts only when the merchandise table still has it, so the table is
    // positioned on it when this returns.
    if (!LocateKey(table, QStringLiteral("RefA"), {Variant::string(kept)}))
        return {};
    return kept;
}

// ---- TKvGridProcMerc ------------------------------------------------------------------------

TKvGridProcMerc::TKvGridProcMerc(QWidget *parent) : TKvDBGrid(parent) {}

// Runs the base handler first. It acts only while the dataset is editing or inserting, and only on
// the column whose field name equals DataField ignoring case, so "refa" matches "RefA".
void TKvGridProcMerc::ColExit()
{
    TKvDBGrid::ColExit();
    TDataSet *dataSet = DataSet();
    const TField *field = SelectedField();
    if (!dataSet || !field || (dataSet->State() != TDataSet::dsEdit && dataSet->State() != TDataSet::dsInsert))
        return;
    if (field->FieldName().toUpper() == dataField_.toUpper())
        FindMerc(field->AsString());
}

// Accepts only an exact RefA match, not the barcode or numeric fallbacks of ResolveMerc. Otherwise
// it opens the search window and always throws EAbort, which leaves ColExit through the caller
// with the cell still holding the typed text.
void TKvGridProcMerc::FindMerc(const QString &text)
{
    if (!tovoRotinas_ || !tovoRotinas_->MercadoriasTable())
        MsgAbortText(QStringLiteral("Não foi definida a tabela de mercadorias da grade ") + objectName());
    if (LocateKey(tovoRotinas_->MercadoriasTable(), QStringLiteral("RefA"), {Variant::string(text)})) {
        ApplyReference();
        return;
    }
    TProcMercGrids::Open(
        janela_, tovoRotinas_, tovoRotinas_->PathManager(), tipoMerc_,
        [](QObject *target) {
            // The window keeps the target as a QPointer and checks it before calling, and the cast
            // ignores any other kind of target.
            if (auto *grid = qobject_cast<TKvGridProcMerc *>(target))
                grid->ApplyReference();
        },
        this);
    throw EAbort();
}

// Reads the merchandise table's current record, so it relies on FindMerc or Choose having
// positioned that table first.
void TKvGridProcMerc::ApplyReference()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !tovoRotinas_ || !tovoRotinas_->MercadoriasTable())
        return;
    // Only browse mode is switched to Edit; a pending insert or edit is kept as it is.
    if (dataSet->State() == TDataSet::dsBrowse)
        dataSet->Edit();
    dataSet->FieldByName(dataField_)->setAsString(
        tovoRotinas_->MercadoriasTable()->FieldByName(QStringLiteral("RefA"))->AsString());
    viewport()->update();
    // Fires only after the field has been written.
    if (OnAfterFindMerc)
        OnAfterFindMerc(this);
}

// ---- TProcMercGrids -------------------------------------------------------------------------

namespace {

// A QPointer, so it becomes null when the window is deleted on close, and the next Open builds a
// new window.
QPointer<TProcMercGrids> openSearchWindow;

// Joins three tables whose join conditions ExecSql appends after its Where clause; Valor is the
// currency rate multiplied by the price.
const QString BaseStatement = QStringLiteral(
    " SELECT Mercadorias.RefA, (Moedas.Valor * Mercadorias.Valor) As Valor,  Mercadorias.Descricao, "
    "Mercadorias.QTD AS Estoque, Mercadorias.Barcode,  Mercadorias.SitTrib AS Situacao_Tributaria, "
    "Mercadorias.Unidade,  Mercadorias.CodGrupo, Mercadorias.QMinima AS Estoque_Minima, Moedas.Moeda,  "
    "Mercadorias.LastCompra,Mercadorias.ValorCompra,Mercadorias.PesoLiquido, Mercadorias.DescricaoA,Grupos.Grupo  "
    "FROM Moedas,Mercadorias,Grupos ");

// Checks ASCII digits only, so "-5" or " 5" does not count.
bool beginsWithDigit(const QString &text)
{
    return !text.isEmpty() && text.front() >= u'0' && text.front() <= u'9';
}

} // namespace

TProcMercGrids::TProcMercGrids(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("ProcMercGrids"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(800, 560);
    QFont bold = font();
    bold.setBold(true);

    Panel1 = create<TPanel>(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 800, 49);
    setControlAlign(Panel1, TAlign::alTop);
    Label2 = create<TLabel>(QStringLiteral("Label2"), Panel1);
    Label2->setText(QStringLiteral("Selecionar por"));
    Label2->setFont(bold);
    Label2->setGeometry(8, 4, 240, 16);
    RelDe = create<TComboBox>(QStringLiteral("RelDe"), Panel1);
    RelDe->setGeometry(8, 21, 240, 22);
    RelDe->setCursor(Qt::PointingHandCursor);
    RelDe->setFocusPolicy(Qt::ClickFocus);
    // This order is also the order of the popup menu items that setUp builds from these entries.
    RelDe->setItems({ByDescription, ByShortDescription, ByNumericReference, ByBarcode, ByReference, ByGroup, LowStock});
    RelDe->setText(ByDescription);
    Label1 = create<TLabel>(QStringLiteral("Label1"), Panel1);
    Label1->setText(QStringLiteral("Valor de Busca"));
    Label1->setFont(bold);
    Label1->setGeometry(256, 4, 200, 16);
    Edit1 = create<TEdit>(QStringLiteral("Edit1"), Panel1);
    Edit1->setGeometry(256, 21, 330, 22);
    ChAutoSel = create<TCheckBox>(QStringLiteral("ChAutoSel"), Panel1);
    ChAutoSel->setText(QStringLiteral("Auto Selecionar Critério"));
    ChAutoSel->setCursor(Qt::PointingHandCursor);
    ChAutoSel->setGeometry(596, 23, 190, 18);

    // Read-only: rows are only picked by double-click or Enter, never edited here.
    Tab = create<TKvDBGrid>(QStringLiteral("Tab"));
    Tab->setGeometry(0, 49, 800, 511);
    setControlAlign(Tab, TAlign::alClient);
    Tab->setReadOnly(true);
    // Odd rows in the family grid's own grey (its MultiColor1), with white text.
    Tab->setMultiColorFontColor(Qt::white);
    struct DesignColumn {
        const char *field;
        const char *title;
        int width;
    };
    const DesignColumn columns[] = {
        {"RefA", nullptr, 84},         {"Valor", nullptr, 0},   {"Descricao", nullptr, 0},
        {"Estoque", nullptr, 0},       {"Unidade", "UN", 21},   {"Grupo", nullptr, 0},
        {"Barcode", nullptr, 0},       {"Situacao_Tributaria", nullptr, 0},
        {"Estoque_Minima", nullptr, 0}, {"Moeda", nullptr, 0}, {"LastCompra", "Ultima Compra", 0},
    };
    // A null title or a zero width leaves that column's default.
    for (const DesignColumn &c : columns) {
        TColumn *column = Tab->Columns().Add();
        column->setFieldName(QLatin1String(c.field));
        if (c.title)
            column->Title()->setCaption(QLatin1String(c.title));
        if (c.width > 0)
            column->setWidth(c.width);
    }

    Menu = create<TPopupMenu>(QStringLiteral("Menu"));
    auto *header = new TMenuItem(Menu);
    header->setText(QStringLiteral("Selecionar Por ->"));
    Menu->Add(header);
    // The panel and the grid both open the same popup at the click position.
    for (QWidget *withMenu : {static_cast<QWidget *>(Panel1), static_cast<QWidget *>(Tab)}) {
        withMenu->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(withMenu, &QWidget::customContextMenuRequested, this,
                [this, withMenu](const QPoint &at) { Menu->popup(withMenu->mapToGlobal(at)); });
    }

    Q = create<TQuery>(QStringLiteral("Q"));
    // A default only; setUp switches to the customers' database when that table is set.
    Q->setDatabaseName(QStringLiteral("Tovo"));
    Dq = create<TDataSource>(QStringLiteral("Dq"));
    Dq->setDataSet(Q);
    Tab->setDataSource(Dq);

    Conf = create<TFormStorage>(QStringLiteral("Conf"));
    // Kept inactive until setUp has a local settings file to store the criterion and the check box
    // in.
    Conf->setActive(false);
    Conf->setStoredProps({QStringLiteral("RelDe.Text"), QStringLiteral("ChAutoSel.Checked")});

    KvMenuLoadFile1 = create<TKvMenuLoadFile>(QStringLiteral("KvMenuLoadFile1"));
    LoadedAll();

    // Every keystroke and every change of criterion reruns the search.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { runGuarded([this] { ExecSql(); }); });
    connect(RelDe, &QComboBox::currentTextChanged, this, [this] { runGuarded([this] { ExecSql(); }); });
    Edit1->installEventFilter(this);
    Tab->installEventFilter(this);
    Tab->OnDblClick = [this](QObject *) { Choose(); };
}

TProcMercGrids *TProcMercGrids::Current()
{
    return openSearchWindow;
}

TProcMercGrids *TProcMercGrids::Open(TKvGridProcMerc::TJanela janela, TTovoRotinas *routines,
                                     TKvPathManager *pathManager, TKvGridProcMerc::TTipoMerc type, Callback callback,
                                     QObject *target)
{
    // An open window is reused whoever the caller is. Its parent is chosen only when it is
    // created: the caller's top-level window, otherwise the active window.
    TProcMercGrids *window = openSearchWindow;
    if (!window) {
        auto *caller = qobject_cast<QWidget *>(target);
        window = new TProcMercGrids(caller ? caller->window() : QApplication::activeWindow());
        window->setAttribute(Qt::WA_DeleteOnClose);
        openSearchWindow = window;
    }
    // setUp replaces the callback and target, so only the latest caller gets the choice.
    window->setUp(janela, routines, pathManager, type, std::move(callback), target);
    window->showMaximized();
    window->activateWindow();
    return window;
}

void TProcMercGrids::setUp(TKvGridProcMerc::TJanela janela, TTovoRotinas *routines, TKvPathManager *pathManager,
                           TKvGridProcMerc::TTipoMerc type, Callback callback, QObject *target)
{
    if (!routines)
        MsgAbortText(QStringLiteral("Não foi definido o componente TovoRotinas da busca de mercadorias"));
    // The menu loader takes the routines' path manager, while the grid layouts below use the
    // pathManager argument.
    KvMenuLoadFile1->setKvPathManager(routines->PathManager());
    janela_ = janela;
    routines_ = routines;
    callback_ = std::move(callback);
    target_ = target;
    pathManager_ = pathManager;
    if (routines->ClientesTable())
        Q->setDatabaseName(routines->ClientesTable()->DatabaseName());
    // Replaces the constructor's Caption on every setup.
    setWindowTitle(QStringLiteral("Relatório de Estoques"));
    // A reused window keeps the items it already has.
    if (!menuBuilt_) {
        for (int i = 0; i < RelDe->count(); ++i) {
            auto *item = new TMenuItem(Menu);
            item->setText(RelDe->itemText(i));
            item->setRadioItem(true);
            item->setGroupIndex(1);
            item->setCheckable(true);
            // A click goes through ExecSql, which copies the item's text into RelDe.
            item->OnClick = [this](QObject *sender) { ExecSql(sender); };
            Menu->Add(item);
        }
        auto *separator = new TMenuItem(Menu);
        separator->setSeparator(true);
        Menu->Add(separator);
        menuBuilt_ = true;
    }
    if (pathManager_)
        Tab->setIniFile(pathManager_->ConfDir() + QStringLiteral("/Layouts.Inf"));
    // Booleans are bound, so that each engine compares them its own way.
    switch (type) {
    case TKvGridProcMerc::TmAmbos:
        typeCondition_ = QStringLiteral(" And Mercadorias.Unidade <> 'DE'");
        typeValues_.clear();
        break;
    case TKvGridProcMerc::TmMercadorias:
    case TKvGridProcMerc::TmMatPrima:
        typeCondition_ = QStringLiteral(" And Mercadorias.MatPrima = :matprima And Mercadorias.Unidade <> 'DE'");
        typeValues_ = {Variant::boolean(type == TKvGridProcMerc::TmMatPrima)};
        break;
    }
    typeCondition_ += QStringLiteral(" And Mercadorias.Ativo = :ativo");
    typeValues_.append(Variant::boolean(true));
    if (IniFile *local = routines->LocalConf()) {
        Conf->setIniFileName(local->fileName());
        Conf->setActive(true);
    }
}

void TProcMercGrids::ExecSql(QObject *sender)
{
    if (auto *item = qobject_cast<TMenuItem *>(sender)) {
        // The blocker keeps the combo's change signal from starting a second ExecSql inside this
        // one.
        const QSignalBlocker quiet(RelDe);
        RelDe->setText(item->text());
        item->setChecked(true);
    }
    if (!routines_)
        return;
    QString text = Edit1->text();
    // Strips one leading space, but only from longer texts: " abc" becomes "abc", while a lone " "
    // stays.
    if (text.size() > 1 && text.front() == u' ') {
        const QSignalBlocker quiet(Edit1);
        text.remove(0, 1);
        Edit1->setText(text);
        Edit1->end(false);
    }
    // For example, "Parafuso" selects the description search, "123" the numeric reference, and
    // "7891234567890" (13 digits) the barcode.
    if (ChAutoSel->isChecked() && !text.isEmpty()) {
        // Thirteen digits and more is a barcode, what a scanner types at the till.
        const QString criterion =
            !beginsWithDigit(text) ? ByDescription : (text.size() < 13 ? ByNumericReference : ByBarcode);
        const QSignalBlocker quiet(RelDe);
        RelDe->setText(criterion);
    }

    const QString criterion = RelDe->Text();
    QString condition;
    QList<Variant> values;
    const auto contains = [&](const char *column) {
        ContainsCondition typed = Contains(CheckedSqlName(this, QLatin1String(column)), text);
        condition = QStringLiteral(" Where ") + typed.sql;
        values = typed.values;
    };
    if (criterion == ByDescription) {
        contains("Descricao");
    } else if (criterion == ByShortDescription) {
        contains("DescricaoA");
    } else if (criterion == ByNumericReference) {
        // A failed run returns before KvSql, so Q keeps showing the previous results.
        bool number = false;
        const qlonglong reference = text.toLongLong(&number);
        // A text that is no whole number finds nothing to run, as an empty one does.
        if (!beginsWithDigit(text) || !number)
            return;
        condition = QStringLiteral(" Where RefN = :d1");
        values = {Variant::int64(reference)};
    } else if (criterion == ByBarcode) {
        contains("BarCode");
    } else if (criterion == ByReference) {
        contains("RefA");
    } else if (criterion == LowStock) {
        // This criterion has no placeholder, so only the type values are bound.
        condition = QStringLiteral("  Where QTD <= QMinima ");
    } else if (criterion == ByGroup || criterion == QLatin1String("Relatório por Grupo")) {
        contains("Grupos.Grupo");
        condition += QStringLiteral(" And Mercadorias.CodGrupo = Grupos.CodGrupo ");
    } else {
        // A text typed into the criterion box that names no criterion runs nothing.
        return;
    }
    const QString statement = BaseStatement + condition +
                              QStringLiteral(" And Grupos.CodGrupo = Mercadorias.CodGrupo ") +
                              QStringLiteral(" And Moedas.CodMoeda = Mercadorias.CodMoeda ") + typeCondition_ +
                              QStringLiteral(" Order BY Descricao");
    lastStatement_ = statement;
    // Placeholder order is search values then type values. For example, numeric "123" with TmAmbos
    // binds [123, true].
    KvSql(Q, statement, values + typeValues_);
    applyDisplayFormats();
}

// FindField skips a column the result lacks, so a missing field is not an error.
void TProcMercGrids::applyDisplayFormats()
{
    const std::pair<const char *, const char *> formats[] = {
        {"Valor", "0.00"}, {"ValorCompra", "0.00"}, {"PesoLiquido", "#.##"}};
    for (const auto &[name, format] : formats)
        if (TField *field = Q->FindField(QLatin1String(name)))
            field->setDisplayFormat(QLatin1String(format));
}

void TProcMercGrids::Choose()
{
    // ResolveMerc puts the merchandise table on this row's reference, and the callback then reads
    // that position.
    if (!Q->Active() || Q->IsEmpty() || !routines_)
        return;
    // A row the merchandise table cannot find again (gone, filtered, another database) would
    // hand the caller whatever merchandise the table stands on.
    if (routines_->ResolveMerc(Q->FieldByName(QStringLiteral("RefA"))->AsString()).isEmpty())
        return;
    if (callback_ && target_)
        callback_(target_);
    // With WA_DeleteOnClose set by Open, closing also deletes the window and clears
    // openSearchWindow.
    if (janela_ != TKvGridProcMerc::JNul)
        close();
}

void TProcMercGrids::chooseOnEnter()
{
    // Only the "Localizar…" criteria choose on Enter; in the low-stock list Enter does nothing.
    if (RelDe->Text().startsWith(QLatin1String("Localizar")))
        Choose();
}

bool TProcMercGrids::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Edit1 || watched == Tab) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter is consumed in both the edit box and the grid, whether or not a row gets chosen.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded([this] { chooseOnEnter(); });
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void RegisterKvGridProcMerc()
{
    // Registers the base grid classes before this file's two classes.
    RegisterKvDbGrid();
    RegisterComponentClass<TTovoRotinas>("TTovoRotinas");
    RegisterControlClass<TKvGridProcMerc>("TKvGridProcMerc");
}

} // namespace kv
