/*
 * Implements the lookup combo, its popup menu of search fields and the "Localizar Dados" search
 * window. Loaded opens a designed list dataset or lets BuildList create a list query and data
 * source, owned by the form; a detail combo's query takes its parameter from the master combo's
 * list source. F3 in the combo calls Run, which builds a window, calls Prepare and shows it
 * modally only when Prepare succeeds. Prepare reads the search fields from the hub's Campos
 * dictionary, fills LProcPor and the popup menu, binds the dependency restriction and runs the
 * first Search. Every change of text or search field runs Search again, and Choose writes the
 * current row's key back to the combo or calculated field.
 */
#include "data/KvDbLookupCombo.h"

#include "data/KvCadCadastro.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "shared/KvRoutines.h"

#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QScreen>
#include <QSet>
#include <QShowEvent>

namespace kv {

// ---- TKvDbLookupCombo -----------------------------------------------------------------------

TKvDbLookupCombo::TKvDbLookupCombo(QWidget *parent) : TRxDBLookupCombo(parent)
{
    setCursor(Qt::PointingHandCursor);
}

// When the combo already has a designed list source, BuildList returns at once, so that source is
// only opened and never replaced.
void TKvDbLookupCombo::Loaded()
{
    if (LookupSource() && LookupSource()->DataSet() && !LookupSource()->DataSet()->Active())
        LookupSource()->DataSet()->Open();
    BuildList();
}

void TKvDbLookupCombo::BuildList()
{
    // Returns without building in three cases: a list source is already set, automatic creation is
    // off, or a list was already built. Because listBuilt_ stays true, a second call never builds
    // another query, even if the list source is later cleared.
    if (LookupSource() || !autoCreateMasterSource_ || listBuilt_)
        return;
    if (tabela_.isEmpty())
        MsgAbort({QStringLiteral("Não foi informada a tabela no componente"), objectName()});
    if (!kvDataCenter_)
        MsgAbort({QStringLiteral("Não foi definido o KvDataCenter em "), objectName()});
    // Checked before the statement is made: an empty key field would only give an SQL error.
    if (!masterListSource_ && LookupField().isEmpty())
        MsgAbort({QStringLiteral("Não foi definido o LookupField em "), objectName()});
    // Each name goes through CheckedSqlName, with this combo as the component, before it is joined
    // into the statement text.
    const SqlName table = CheckedSqlName(this, tabela_);
    const SqlName display = CheckedSqlName(this, LookupDisplay());
    const SqlName key = CheckedSqlName(this, LookupField());
    QString statement;
    TDataSource *masterList = nullptr;
    // In a detail combo the parameter is named after the master's key field. For example, a master
    // LookupField of "codestado" gives "where codestado = :codestado". WhereSQl is not used on
    // this path.
    if (masterListSource_) {
        masterList = masterListSource_->LookupSource();
        if (!masterList)
            MsgAbort({QStringLiteral("Não foi definido o listsource em ") + objectName()});
        const SqlName masterField = CheckedSqlName(this, masterListSource_->LookupField());
        statement = QStringLiteral("Select ") + display + QStringLiteral(",") + key + QStringLiteral(" from ") + table +
                    QStringLiteral(" where ") + masterField + QStringLiteral(" = :") + masterField +
                    QStringLiteral(" order by ") + display;
    } else {
        // WhereSQl is pasted between the table and "order by". For example, "where ativo = 1 "
        // gives "select nome,codigo from cidades where ativo = 1 order by nome", and an empty
        // WhereSQl gives "from cidades order by nome".
        statement = QStringLiteral("select ") + display + QStringLiteral(",") + key + QStringLiteral(" from ") + table +
                    QStringLiteral(" ") + whereSQl_ + QStringLiteral("order by ") + display;
    }
    // The source and query belong to the form that owns the combo, or to the combo itself when
    // there is no form.
    TForm *form = TForm::ownerOf(this);
    QObject *owner = form ? static_cast<QObject *>(form) : this;
    auto *source = new TDataSource(owner);
    auto *query = new TKvQuery(owner);
    query->setKvDataCenter(kvDataCenter_);
    query->setSQLText(statement);
    // The master's list dataset follows the master's key; the detail list reads again as it moves.
    if (masterList)
        query->setDataSource(masterList);
    // The query is opened before it is attached to the source, and both are named before the form
    // registers them.
    query->Open();
    source->setDataSet(query);
    source->setObjectName(QStringLiteral("DataSource") + objectName());
    query->setObjectName(QStringLiteral("Query") + objectName());
    if (form) {
        form->InsertComponent(source);
        form->InsertComponent(query);
    }
    listQuery_ = query;
    // The lookup source is set last, so the combo only ever sees a query that is already open.
    setLookupSource(source);
    listBuilt_ = true;
}

void TKvDbLookupCombo::focusInEvent(QFocusEvent *event)
{
    TRxDBLookupCombo::focusInEvent(event);
    // Coming back from the drop-down is no new visit.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // Each new visit refreshes an open list, so rows added elsewhere show up. The refresh runs
    // through runGuarded, as the F3 search does.
    if (LookupSource() && LookupSource()->DataSet() && LookupSource()->DataSet()->Active())
        runGuarded([this] { LookupSource()->DataSet()->Refresh(); });
}

void TKvDbLookupCombo::keyPressEvent(QKeyEvent *event)
{
    // The base class handles the key first; F3 then also opens the record search.
    TRxDBLookupCombo::keyPressEvent(event);
    if (event->key() == Qt::Key_F3)
        runGuarded([this] { OpenSearch(); });
}

void TKvDbLookupCombo::OpenSearch()
{
    TfKvProcRegistroAvancado::Run(this, this);
}

// ---- TKvComboMenu ---------------------------------------------------------------------------

TKvComboMenu::TKvComboMenu(QWidget *parent) : TPopupMenu(parent) {}

// Each call appends to the items already present and never removes any. It also turns automatic
// hot keys on, whatever was set before.
void TKvComboMenu::setListItems(TComboBox *combo)
{
    listItems_ = combo;
    if (!combo)
        return;
    autoHotkeys_ = true;
    // Letters taken by the items already present.
    QSet<QChar> taken;
    // For example, an existing item "&Sair" takes 'S'. Combo items "Nome" and "Nascimento" then
    // become "&Nome" and "N&ascimento".
    for (TMenuItem *item : Items()) {
        const qsizetype mark = item->text().indexOf(u'&');
        // The second test skips a "&" that ends a caption, since no letter follows it.
        if (mark >= 0 && mark + 1 < item->text().size())
            taken.insert(item->text().at(mark + 1).toUpper());
    }
    for (const QString &text : combo->Items()) {
        auto *item = new TMenuItem(this);
        QString caption = text;
        // Only the first free letter or digit gets a mark. When every letter of a caption is
        // already taken, the caption stays unmarked.
        for (qsizetype i = 0; autoHotkeys_ && i < caption.size(); ++i) {
            const QChar c = caption.at(i).toUpper();
            if (c.isLetterOrNumber() && !taken.contains(c)) {
                taken.insert(c);
                caption.insert(i, u'&');
                break;
            }
        }
        item->setText(caption);
        item->setRadioItem(true);
        item->setGroupIndex(1);
        item->OnClick = [this](QObject *sender) { itemClicked(sender); };
        Add(item);
    }
}

void TKvComboMenu::itemClicked(QObject *sender)
{
    if (listItems_) {
        // The "&" marks that setListItems added are removed before the text is looked up. When the
        // text is not in the combo's items, the index is -1.
        const QString text = qobject_cast<TMenuItem *>(sender)->text().remove(u'&');
        listItems_->setText(text);
        listItems_->setCurrentIndex(static_cast<int>(listItems_->Items().indexOf(text)));
    }
    // Runs even when no combo box is set; the search window uses it to search again.
    if (ClickSenderTo)
        ClickSenderTo(this);
}

// ---- TfKvProcRegistroAvancado ---------------------------------------------------------------

TfKvProcRegistroAvancado::TfKvProcRegistroAvancado(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("fKvProcRegistroAvancado"));
    setWindowTitle(QStringLiteral("Localizar Dados"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size is fixed, and the frame is centred on the available area of the window's screen,
    // when it has one.
    setFixedSize(799, 549);
    if (const QScreen *where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
    QFont bold = font();
    bold.setBold(true);

    Panel1 = create<TPanel>(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 799, 49);
    // All labels sit on the same top line, 200 pixels wide, in the bold font.
    auto boldLabel = [&](const char *name, const char *text, int left) {
        auto *label = create<TLabel>(QLatin1String(name), Panel1);
        label->setText(QString::fromUtf8(text));
        label->setFont(bold);
        label->setGeometry(left, 4, 200, 16);
        return label;
    };
    Label1 = boldLabel("Label1", "Localizar Por", 8);
    LProcPor = create<TKvComboBox>(QStringLiteral("LProcPor"), Panel1);
    LProcPor->setGeometry(8, 21, 200, 22);
    LProcPor->setFocusPolicy(Qt::ClickFocus);
    Label2 = boldLabel("Label2", "Valor da Busca", 216);
    EValorBusca = create<TKvEdit>(QStringLiteral("EValorBusca"), Panel1);
    EValorBusca->setGeometry(216, 21, 575, 22);
    GridBusca = create<TKvDBGrid>(QStringLiteral("GridBusca"));
    GridBusca->setGeometry(0, 49, 799, 500);
    GridBusca->setReadOnly(true);
    // Odd rows in the family grid's own grey (its MultiColor1), with white text.
    GridBusca->setMultiColorFontColor(Qt::white);
    Busca = create<TKvReadOnlyQuery>(QStringLiteral("Busca"));
    EBusca = create<TDataSource>(QStringLiteral("EBusca"));
    EBusca->setDataSet(Busca);
    GridBusca->setDataSource(EBusca);
    PopupListaItens = create<TKvComboMenu>(QStringLiteral("PopupListaItens"));
    // itemClicked has already put the chosen caption into LProcPor when this search runs.
    PopupListaItens->ClickSenderTo = [this](QObject *) { Search(); };
    // Right-clicking either the panel or the grid opens the same field menu at the click point.
    for (QWidget *withMenu : {static_cast<QWidget *>(Panel1), static_cast<QWidget *>(GridBusca)}) {
        withMenu->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(withMenu, &QWidget::customContextMenuRequested, this,
                [this, withMenu](const QPoint &at) { PopupListaItens->popup(withMenu->mapToGlobal(at)); });
    }
    SalvaConf = create<TFormStorage>(QStringLiteral("SalvaConf"));
    // Stays inactive until Prepare gives it a file and section; it stores only the text of
    // LProcPor.
    SalvaConf->setActive(false);
    SalvaConf->setStoredProps({QStringLiteral("LProcPor.Text")});

    // Every keystroke in the value box, and every change of search field, runs the search again.
    connect(EValorBusca, &QLineEdit::textChanged, this, [this] { runGuarded([this] { Search(); }); });
    connect(LProcPor, &TKvComboBox::changed, this, [this] { runGuarded([this] { Search(); }); });
    EValorBusca->installEventFilter(this);
    GridBusca->OnDblClick = [this](QObject *) { Choose(); };
}

bool TfKvProcRegistroAvancado::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the value box chooses the current row and is consumed, so the edit never receives
    // it. Other keys go on to the base filter.
    if (watched == EValorBusca && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded([this] { Choose(); });
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

bool TfKvProcRegistroAvancado::Prepare(QObject *component)
{
    // Both targets and the dependency are reset, so only the component passed in is served.
    combo_ = nullptr;
    calcField_ = nullptr;
    dependencyTable_.clear();
    dependencyField_.clear();
    TKvDataCenter *hub = nullptr;
    // A calculated field takes its hub from its dataset, and only when that dataset is a TKvQuery;
    // otherwise the hub stays null.
    if (auto *calc = qobject_cast<TKvCalcField *>(component)) {
        table_ = calc->TabelaOrigem();
        keyField_ = calc->CampoOrigem();
        dependencyField_ = calc->CampoDependente();
        dependencyTable_ = calc->TabelaDependente();
        if (auto *owner = qobject_cast<TKvQuery *>(calc->DataSet()))
            hub = owner->KvDataCenter();
        calcField_ = calc;
    } else if (auto *combo = qobject_cast<TKvDbLookupCombo *>(component)) {
        if (!combo->KvDataCenter())
            MsgAbort({QStringLiteral("Não foi atribuido o KvDataCenter no componente"), combo->objectName(),
                      QStringLiteral("para pesquisa")});
        hub = combo->KvDataCenter();
        table_ = combo->Tabela();
        keyField_ = combo->LookupField();
        combo_ = combo;
    } else {
        MsgAbort({QStringLiteral("A classe"), classNameOf(component),
                  QStringLiteral("Não é suportada pela classe KvProcRegistroAvancado")});
    }
    // Without a table the window reports the error and closes, and Run does not show it.
    if (table_.isEmpty()) {
        MsgError({QStringLiteral("Não foi definida a tabela no componente"), component->objectName(),
                  QStringLiteral("\n"), QStringLiteral("Entre em contato com Suporte Técnico")});
        close();
        return false;
    }
    const SqlName key = CheckedSqlName(component, keyField_);
    auto *scratch = hub ? qobject_cast<TKvReadOnlyQuery *>(hub->ReadOnlyQuery()) : nullptr;
    // Busca uses the data center of the hub's read-only query when it has one, and otherwise the
    // hub itself.
    Busca->setKvDataCenter(scratch && scratch->KvDataCenter() ? scratch->KvDataCenter() : hub);

    // The dependency's keys are bound, never pasted: a text key may hold anything.
    restriction_.clear();
    restrictionValues_.clear();
    // Only a calculated field sets a dependency table, so calcField_ is set on this path. Each
    // dependent key becomes a numbered marker. For example, three rows give " and codigo in
    // (:r0,:r1,:r2)" with three bound values in the same order.
    if (!dependencyTable_.isEmpty()) {
        KvSql(Busca,
              QStringLiteral("select ") + key + QStringLiteral(" from ") + CheckedSqlName(component, dependencyTable_) +
                  QStringLiteral(" Where ") + CheckedSqlName(component, dependencyField_) + QStringLiteral(" = :d1"),
              {calcField_->DependentValue()});
        QStringList markers;
        for (Busca->First(); !Busca->Eof(); Busca->Next()) {
            markers.append(QStringLiteral(":r") + QString::number(markers.size()));
            restrictionValues_.append(Busca->Fields().first()->Value());
        }
        if (markers.isEmpty()) {
            // No dependent row: a key that no table holds.
            markers.append(QStringLiteral(":r0"));
            restrictionValues_.append(Variant::string(QStringLiteral("-1000000")));
        }
        restriction_ = QStringLiteral(" and ") + key + QStringLiteral(" in (") + markers.join(u',') + u')';
    }

    LProcPor->clear();
    columns_.clear();
    captions_.clear();
    // The dictionary rows are those of this table marked as a search field or as the main
    // identifier. The caption is stored before the item is added, so LProcPor shows the Legenda,
    // or the field name when the Legenda is empty.
    if (hub && hub->Campos() && hub->Campos()->DataSet()) {
        TDataSet *dictionary = hub->Campos()->DataSet();
        KvSql(dictionary,
              QStringLiteral("Select *From Campos Where tabela = :d1 and (CampoBusca = :d2 or "
                             "IdentificadorPrincipal = :D2  )"),
              {Variant::string(table_), Variant::boolean(true)});
        for (dictionary->First(); !dictionary->Eof(); dictionary->Next()) {
            const QString field = dictionary->FieldByName(QStringLiteral("Campo"))->AsString();
            columns_.append(field);
            captions_.insert(field.toLower(), dictionary->FieldByName(QStringLiteral("Legenda"))->AsString());
            LProcPor->addItem(choiceFor(field));
        }
    }
    // A table with no search fields ends the operation with a message.
    if (columns_.isEmpty())
        MsgAbort({QStringLiteral("Não ha campos de busca definidos")});
    // Refused now, naming the component served, rather than at the first search.
    for (const QString &column : std::as_const(columns_))
        CheckedSqlName(component, column);
    CheckedSqlName(component, table_);
    // The first field is chosen before the menu copies the items and before the first search runs,
    // so the window opens with rows. Run builds a new window each time, so the menu starts without
    // items.
    LProcPor->setCurrentIndex(0);

    PopupListaItens->setListItems(LProcPor);
    Search();
    // Preferences are stored only when the hub has a path manager, in one section per table; for
    // example, table "clientes" uses "BuscaAvancadaclientes".
    if (hub && hub->PathManager()) {
        SalvaConf->setIniFileName(hub->PathManager()->ConfDir() + QStringLiteral("/BuscaPreferences.ini"));
        SalvaConf->setIniSection(QStringLiteral("BuscaAvancada") + table_);
        SalvaConf->setActive(true);
    }
    return true;
}

QString TfKvProcRegistroAvancado::choiceFor(const QString &field) const
{
    const QString caption = captions_.value(field.toLower());
    return caption.isEmpty() ? field : caption;
}

// Captions are matched first, then field names without regard to case. For example, with captions
// {"nome": "Nome do cliente"}, a stored "NOME" matches no caption and the second loop returns
// "nome".
QString TfKvProcRegistroAvancado::SearchField() const
{
    const QString chosen = LProcPor->Text();
    for (const QString &column : columns_)
        if (choiceFor(column) == chosen)
            return column;
    for (const QString &column : columns_)
        if (column.compare(chosen, Qt::CaseInsensitive) == 0)
            return column;
    return {};
}

void TfKvProcRegistroAvancado::showEvent(QShowEvent *event)
{
    // The stored choice is back (SalvaConf restores it as the window shows): one stored by the
    // field's own name, as older preference files keep it, shows as the field's caption.
    TForm::showEvent(event);
    // For example, a restored "nome" is replaced by its caption "Nome do cliente". Text that names
    // no field is left as it is.
    if (const QString field = SearchField(); !field.isEmpty() && LProcPor->Text() != choiceFor(field))
        LProcPor->setText(choiceFor(field));
}

void TfKvProcRegistroAvancado::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape rejects the window; Escape with a modifier goes on to the base form.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        reject();
        return;
    }
    TForm::keyPressEvent(event);
}

void TfKvProcRegistroAvancado::Search()
{
    const QString field = SearchField();
    // When the text names no field, the grid keeps its current rows.
    if (field.isEmpty())
        return;
    // The key comes first, once, also when it is a search field itself.
    QString shown = QStringLiteral("Select ") + CheckedSqlName(this, keyField_);
    // The comparison ignores case. For example, key "Codigo" with columns "codigo" and "nome"
    // gives "Select Codigo,\nnome".
    for (const QString &column : columns_)
        if (column.compare(keyField_, Qt::CaseInsensitive) != 0)
            shown += QStringLiteral(",\n") + CheckedSqlName(this, column);
    const ContainsCondition typed = Contains(CheckedSqlName(this, field), EValorBusca->text());
    const QString statement =
        shown + QStringLiteral(" from ") + CheckedSqlName(this, table_) + QStringLiteral(" Where ") + typed.sql + restriction_;
    // Values follow the order of their markers in the statement: first the typed condition's, then
    // the restriction's.
    QList<Variant> values = typed.values;
    values += restrictionValues_;
    try {
        KvSql(Busca, statement, values);
        // The titles the dictionary gives the fields.
        for (int i = 0; i < GridBusca->Columns().Count(); ++i) {
            TColumn *column = GridBusca->Columns()[i];
            const QString caption = captions_.value(column->FieldName().toLower());
            if (!caption.isEmpty() && column->Title()->Caption() != caption)
                column->Title()->setCaption(caption);
        }
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &) {
        MsgError({QStringLiteral("Erro executando consulta "), QStringLiteral("\n"), statement});
    }
}

void TfKvProcRegistroAvancado::Choose()
{
    if (!combo_ && !calcField_)
        MsgAbort({QStringLiteral("Não é possível fechar a janela de busca pois não foi definido o componente a ser "
                                 "utilizado como parametro")});
    // With a closed or empty result the window still closes, and nothing is written. The
    // calculated field receives the key as a value, and the combo receives it as text.
    if (Busca->Active() && !Busca->IsEmpty()) {
        const Variant key = Busca->FieldByName(keyField_)->Value();
        if (calcField_ && calcField_->SourceField())
            calcField_->SourceField()->setValue(key);
        else if (combo_)
            combo_->setValue(key.toText());
    }
    accept();
}

void TfKvProcRegistroAvancado::Run(QObject *component, QWidget *parent)
{
    // The window lives on the stack over the parent's top-level window and is shown only after a
    // successful Prepare.
    TfKvProcRegistroAvancado window(parent ? parent->window() : nullptr);
    if (window.Prepare(component))
        window.exec();
}

// ---- Registration ---------------------------------------------------------------------------

void RegisterKvDbLookupCombo()
{
    // The search window is not registered here; only the combo and the menu are.
    RegisterControlClass<TKvDbLookupCombo>("TKvDbLookupCombo");
    RegisterControlClass<TKvComboMenu>("TKvComboMenu");
}

} // namespace kv
