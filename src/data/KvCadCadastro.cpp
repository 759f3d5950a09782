/*
 * Implements a record-maintenance query whose fields are shaped by a data dictionary table
 * (Campos), together with the statements that create that dictionary. On activation with a table
 * set, BuildFieldsFromDictionary applies each field's dictionary row once and may add lookup and
 * calculated fields. The dataset hooks then chain their work: defaults, code numbering and master
 * links on a new record; numbering and validation before a post; and description lookups on
 * calculation. Dictionary, HubQuery and the lazily made scratch query are shared result sets that
 * each step reissues SQL on, so every read must follow its own KvSql call. TKvCalcField carries
 * the names that a calculated description is looked up by.
 */
#include "data/KvCadCadastro.h"

#include "data/KvDbLookupCombo.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "shared/KvRoutines.h"

#include <QApplication>
#include <QDate>
#include <QHash>
#include <QWidget>

namespace kv {

// ---- TKvCalcField ---------------------------------------------------------------------------

TKvCalcField::TKvCalcField(QObject *owner) : TStringField(owner)
{
    // Calculated, so its value comes from CalcDescriptions and not from a table column.
    setFieldKind(fkCalculated);
}

void TKvCalcField::ApplyNames()
{
    // Example: Campo "CodCli", CampoExibicao "Nome" and CampoOrigem "Codigo" give the field name
    // "CalcCodCli_Nome" and the object name "CalcCodCli_Codigo".
    setFieldName(QStringLiteral("Calc") + campo_ + u'_' + campoExibicao_);
    setObjectName(QStringLiteral("Calc") + campo_ + u'_' + campoOrigem_);
}

// ---- TKvCadCadastro -------------------------------------------------------------------------

namespace {

// For these tables only the check that the dictionary describes the table is skipped; each field
// is still passed through ApplyFieldDictionary.
const QStringList SystemTables{QStringLiteral("MODULOS"), QStringLiteral("USUARIOS"), QStringLiteral("CAMPOS"),
                               QStringLiteral("USERMODULOS"), QStringLiteral("GRUPOSUSER")};

QString text(TDataSet *row, const char *field)
{
    TField *f = row->FindField(QLatin1String(field));
    // A column that the result lacks reads as empty text instead of raising an error.
    return f ? f->AsString() : QString();
}

bool truth(TDataSet *row, const char *field)
{
    TField *f = row->FindField(QLatin1String(field));
    // A column that the result lacks reads as false; TruthOf decides what counts as true.
    return f && TruthOf(f->Value());
}

// Gives the focus to the controls that show the field, so that the user sees what to mend.
void focusField(TField *field)
{
    // Focuses the first visible widget whose DataSource property points at a source of the field's
    // dataset and whose DataField names the field without regard to case.
    for (QWidget *w : QApplication::allWidgets()) {
        auto *source = qobject_cast<TDataSource *>(w->property("DataSource").value<QObject *>());
        if (source && source->DataSet() == field->DataSet() &&
            w->property("DataField").toString().compare(field->FieldName(), Qt::CaseInsensitive) == 0 &&
            w->isVisible()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Numbering writes fields that the user may not: the code belongs to the dataset.
void writeGenerated(TField *field, const Variant &value)
{
    // The earlier read-only flag is restored on both the normal and the failing path, so a failed
    // write leaves the field as it was.
    const bool readOnly = field->ReadOnly();
    field->setReadOnly(false);
    try {
        field->setValue(value);
    } catch (...) {
        field->setReadOnly(readOnly);
        throw;
    }
    field->setReadOnly(readOnly);
}

} // namespace

TKvCadCadastro::TKvCadCadastro(QObject *owner) : TKvQuery(owner) {}

void TKvCadCadastro::setIncCodeMetodo(KvIncCodeMetodo method)
{
    incCodeMetodo_ = method;
    // The per-branch flag follows the method, except for CodigoAuxiliar, which keeps whatever
    // value the flag already had.
    if (method == TIncMaxRecord_Filial)
        perBranch_ = true;
    else if (method != TIncMaxRecord_CodigoAuxiliar)
        perBranch_ = false;
}

void TKvCadCadastro::setKvDataCenter(TKvDataCenter *hub)
{
    TKvQuery::setKvDataCenter(hub);
    // The dictionary is replaced only when the hub has a read-only query; otherwise the previous
    // dictionary stays in place.
    if (hub && hub->ReadOnlyQuery())
        dictionary_ = hub->Campos() ? hub->Campos()->DataSet() : nullptr;
    // An already created scratch query follows the new hub; one created later picks the hub up in
    // Scratch.
    if (scratch_)
        scratch_->setKvDataCenter(hub);
}

TDataSet *TKvCadCadastro::Dictionary() const
{
    if (!dictionary_)
        MsgAbortText(QStringLiteral("Não foi definido o dicionário de dados (Campos) no KvDataCenter de ") +
                     objectName());
    return dictionary_;
}

TDataSet *TKvCadCadastro::HubQuery() const
{
    // The hub's read-only query serves the duplicate and code probes, and each probe overwrites
    // its previous result.
    TDataSet *query = KvDataCenter() ? KvDataCenter()->ReadOnlyQuery() : nullptr;
    if (!query)
        MsgAbortText(QStringLiteral("Não foi definido o ReadOnlyQuery no KvDataCenter de ") + objectName());
    return query;
}

TKvReadOnlyQuery *TKvCadCadastro::Scratch()
{
    // Created on first use and owned by this dataset, taking the connection and hub as they are at
    // that moment.
    if (!scratch_) {
        scratch_ = new TKvReadOnlyQuery(this);
        scratch_->setConnection(Connection());
        scratch_->setKvDataCenter(KvDataCenter());
    }
    return scratch_;
}

void TKvCadCadastro::SetActive(bool value)
{
    TKvQuery::SetActive(value);
    // The query opens first, and the fields are built afterwards. reopening_ stops the reopen
    // inside BuildFieldsFromDictionary from building again, and fieldsBuilt_ makes the build
    // happen once.
    if (!tabela_.isEmpty() && value && !reopening_ && autoCreateFields_ && !fieldsBuilt_)
        BuildFieldsFromDictionary();
}

void TKvCadCadastro::BuildFieldsFromDictionary()
{
    bool reopen = false;
    // An open dataset has fields, so it is closed here to rebuild them and reopened at the end.
    if (FieldCount() > 0) {
        reopen = true;
        Close();
    }
    // The loop ends only because each deleted field leaves Fields().
    while (!Fields().isEmpty())
        delete Fields().last();
    // The default fields come from the table's own columns; the dictionary only adjusts them.
    CreateDefaultFields();
    if (tabela_.isEmpty())
        MsgError({QStringLiteral("Não foram foi informada a tabela no componente "), objectName()});
    if (!SystemTables.contains(tabela_.toUpper())) {
        // An existence check only; ApplyFieldDictionary runs its own query for each field.
        KvSql(Dictionary(), QStringLiteral("Select Campo From Campos Where Tabela = :d1"), {Variant::string(tabela_)});
        if (Dictionary()->IsEmpty())
            MsgError({QStringLiteral("Não foram encontradas informações no dicionario de dados referente a tabela "),
                      tabela_, QStringLiteral("\n"), QStringLiteral("Componente"), objectName()});
    }
    // A copy, because ApplyFieldDictionary may add lookup and calculated fields to Fields() during
    // the loop; the added fields are not passed through the dictionary themselves.
    const QList<TField *> present = Fields();
    for (TField *field : present) {
        ApplyFieldDictionary(field);
        // A handler that the dictionary step set, for duplicates or a calculated source, is kept;
        // only fields without one get OnChangeField.
        if (!field->OnChange && OnChangeField)
            field->OnChange = OnChangeField;
    }
    if (reopen) {
        reopening_ = true;
        try {
            // If the reopen fails, the flag is cleared and the error passes on. fieldsBuilt_ then
            // stays false, so the next activation builds again.
            Open();
        } catch (...) {
            reopening_ = false;
            throw;
        }
        reopening_ = false;
    }
    fieldsBuilt_ = true;
}

void TKvCadCadastro::ApplyFieldDictionary(TField *field)
{
    TDataSet *row = Dictionary();
    // The row may be empty; every read below then gives its default, and the caption falls back to
    // the field name.
    KvSql(row, QStringLiteral(" Select *From Campos Where Tabela = :d1 And Campo = :d2"),
          {Variant::string(tabela_), Variant::string(field->FieldName())});
    field->setVisible(truth(row, "EXIBIR"));
    field->setRequired(truth(row, "Requerido"));
    field->setEditMask(text(row, "Mascara"));
    field->setReadOnly(truth(row, "SomenteLeitura"));
    if (IsNumericFieldType(field->DataType())) {
        field->setDisplayFormat(text(row, "FormatoApresentacao"));
        field->setEditFormat(text(row, "FormatoEdicao"));
    }
    const QString caption = text(row, "Legenda");
    // Uses Legenda first, then the dictionary's Campo, and the field name when there is no row.
    field->setDisplayLabel(caption.isEmpty() ? (row->IsEmpty() ? field->FieldName() : text(row, "Campo")) : caption);
    if (truth(row, "VerificarDuplicidade"))
        field->OnChange = [this](TField *f) { CheckDuplicate(f); };
    if (truth(row, "CampoLookup"))
        CreateLookupField(row);
    if (truth(row, "CampoCalculado"))
        CreateCalcField(field, row);
}

void TKvCadCadastro::CreateLookupField(TDataSet *row)
{
    const QString campo = text(row, "Campo");
    const QString origin = text(row, "TabelaOrigem");
    const QString key = text(row, "CampoOrigem");
    const QString shown = text(row, "CampoExibicao");
    const QString caption = text(row, "Legenda");
    auto *lookup = new TKvReadOnlyQuery(this);
    lookup->setConnection(Connection());
    lookup->setKvDataCenter(KvDataCenter());
    // Tabelas tells whether the origin table is limited to the current branch.
    KvSql(lookup, QStringLiteral("Select * From Tabelas Where Tabela = :d1"), {Variant::string(origin)});
    QString condition;
    QList<Variant> values;
    // When that flag is set, a where clause on the hub's branch field is added, bound to the
    // branch value as text.
    if (!lookup->IsEmpty() && truth(lookup, "VisualizaSomenteEmpAtual")) {
        condition = QStringLiteral(" Where ") + CheckedSqlName(this, KvDataCenter()->Desc_CodFilial()) +
                    QStringLiteral(" = :d1");
        values.append(Variant::string(BranchValue().toText()));
    }
    KvSql(lookup,
          QStringLiteral("Select ") + CheckedSqlName(this, key) + QStringLiteral(",") + CheckedSqlName(this, shown) +
              QStringLiteral(" from ") + CheckedSqlName(this, origin) + condition,
          values);
    // A lookup field keyed by Campo, showing CampoExibicao from the origin row whose CampoOrigem
    // matches; it is named "Lk" followed by Campo.
    auto *field = new TStringField(this);
    field->setFieldKind(TField::fkLookup);
    field->setFieldName(QStringLiteral("Lk") + campo);
    field->setObjectName(objectName() + QStringLiteral("Lk") + campo);
    field->setLookupDataSet(lookup);
    field->setKeyFields(campo);
    field->setLookupKeyFields(key);
    field->setLookupResultField(shown);
    const TField *result = lookup->FindField(shown);
    // The width follows the shown column when the lookup result has it, and is 100 otherwise; the
    // same number sets the size.
    const int width = result ? result->DisplayWidth() : 100;
    field->setDisplayWidth(width);
    field->setSize(width);
    field->setDisplayLabel(caption.isEmpty() ? campo : caption);
    field->setDataSet(this);
}

void TKvCadCadastro::CreateCalcField(TField *field, TDataSet *row)
{
    // Creates the scratch query now, so that later description lookups find it in place.
    Scratch();
    auto *calc = new TKvCalcField(this);
    calc->setTabelaOrigem(text(row, "TabelaOrigem"));
    calc->setCampoOrigem(text(row, "CampoOrigem"));
    calc->setCampoExibicao(text(row, "CampoExibicao"));
    calc->setCampo(text(row, "Campo"));
    calc->setTabelaDependente(text(row, "TabelaDependente"));
    calc->setCampoDependente(text(row, "CampoDependente"));
    calc->ApplyNames();
    calc->setSourceField(field);
    calc->setDataSet(this);
    // Replaces the field's change handler, including a duplicate check that ApplyFieldDictionary
    // may have set just before.
    field->OnChange = [this](TField *f) { CalcSourceChanged(f); };
    // The caption comes from the origin table's dictionary row for the shown column; without the
    // hub's second query the label keeps its default.
    if (TDataSet *captions = KvDataCenter() ? KvDataCenter()->ReadOnlyQuery2() : nullptr) {
        KvSql(captions, QStringLiteral("select *from Campos Where Tabela = :d1 and Campo = :d2"),
              {Variant::string(calc->TabelaOrigem()), Variant::string(calc->CampoExibicao())});
        const QString caption = text(captions, "Legenda");
        calc->setDisplayLabel(caption.isEmpty() ? text(captions, "Campo") : caption);
    }
}

void TKvCadCadastro::CalcDescriptions()
{
    for (TField *field : Fields()) {
        auto *calc = qobject_cast<TKvCalcField *>(field);
        if (!calc)
            continue;
        // The code field is found by Campo; without it, null is bound, and in SQL "= null" matches
        // no row.
        TField *code = FindField(calc->Campo());
        KvSql(Scratch(),
              QStringLiteral("select ") + CheckedSqlName(this, calc->CampoExibicao()) + QStringLiteral(" from ") +
                  CheckedSqlName(this, calc->TabelaOrigem()) + QStringLiteral(" Where ") +
                  CheckedSqlName(this, calc->CampoOrigem()) + QStringLiteral("= :d1"),
              {code ? code->Value() : Variant::null()});
        // The first column of the scratch result is the description.
        const QString description = scratch_->IsEmpty() ? QString() : scratch_->Fields().first()->AsString();
        if (!description.isEmpty()) {
            calc->setAsString(description);
        } else {
            calc->Clear();
            calc->setDependentValue(Variant::string(QString()));
        }
    }
}

void TKvCadCadastro::CalcSourceChanged(TField *field)
{
    const QList<TField *> fields = Fields();
    for (TField *f : fields) {
        auto *calc = qobject_cast<TKvCalcField *>(f);
        if (!calc || calc->SourceField() != field)
            continue;
        // The code is read from the Campo field, not from the field that changed.
        const Variant code = FieldByName(calc->Campo())->Value();
        // With a dependent table, both the code and the dependent column's current value must
        // match; otherwise only the origin table is searched.
        if (!calc->TabelaDependente().isEmpty()) {
            const SqlName dependent = CheckedSqlName(this, calc->CampoDependente());
            KvSql(Scratch(),
                  QStringLiteral("select ") + dependent + QStringLiteral(" from ") +
                      CheckedSqlName(this, calc->TabelaDependente()) + QStringLiteral(" Where ") +
                      CheckedSqlName(this, calc->CampoOrigem()) + QStringLiteral("= :d1 and ") + dependent +
                      QStringLiteral("= :D2"),
                  {code, FieldByName(calc->CampoDependente())->Value()});
        } else {
            KvSql(Scratch(),
                  QStringLiteral("select ") + CheckedSqlName(this, calc->CampoExibicao()) + QStringLiteral(" from ") +
                      CheckedSqlName(this, calc->TabelaOrigem()) + QStringLiteral(" Where ") +
                      CheckedSqlName(this, calc->CampoOrigem()) + QStringLiteral("= :d1"),
                  {code});
        }
        // With no match, the calculated field is handed to TfKvProcRegistroAvancado::Run together
        // with the active window, after it receives the dependent value when one is set.
        if (scratch_->IsEmpty()) {
            if (!calc->CampoDependente().isEmpty())
                calc->setDependentValue(FieldByName(calc->CampoDependente())->Value());
            TfKvProcRegistroAvancado::Run(calc, QApplication::activeWindow());
        }
    }
    // Runs once after all matching calculated fields, because this handler took the place of the
    // field's own OnChangeField call.
    if (OnChangeField)
        OnChangeField(field);
}

void TKvCadCadastro::CheckDuplicate(TField *field)
{
    // Loads this field's dictionary row; its flags are read below, after the hub query has run.
    KvSql(Dictionary(), QStringLiteral("select *from campos where Tabela = :d1 and Campo = :d2"),
          {Variant::string(tabela_), Variant::string(field->FieldName())});
    const SqlName name = CheckedSqlName(this, field->FieldName());
    const SqlName codeName = CheckedSqlName(this, codField_);
    TDataSet *found = HubQuery();
    // The code is bound as the value it is: its text would not compare with a number column on
    // every engine.
    TField *code = FindField(codField_);
    // Looks for another record with the same value. Because the code column must differ, the
    // record being edited does not match itself; without a code field, null is bound, and "<>
    // null" matches no row.
    KvSql(found,
          QStringLiteral("Select ") + name + QStringLiteral(",") + codeName + QStringLiteral(" from ") +
              CheckedSqlName(this, tabela_) + QStringLiteral(" where ") + name + QStringLiteral(" = :d1 and ") +
              codeName + QStringLiteral(" <> :d2"),
          {field->Value(), code ? code->Value() : Variant::null()});
    if (!found->IsEmpty()) {
        const QString other = found->FieldByName(codField_)->AsString();
        // ImpedirDuplicidade takes precedence and refuses the value; with only
        // VerificarDuplicidade set, an informational message is shown; with neither flag, nothing
        // happens.
        const bool refuse = truth(Dictionary(), "ImpedirDuplicidade");
        if (!refuse && truth(Dictionary(), "VerificarDuplicidade")) {
            MsgInfo({QStringLiteral("Foi encontrado um registro ja cadastrado com ") + field->DisplayName() +
                     QStringLiteral(" igual a ") + field->AsString() + QStringLiteral(" com o identificador ") +
                     other});
        } else if (refuse) {
            // Focus moves to the field's control before the message, so the user lands on the
            // value to change.
            focusField(field);
            MsgAbort({QStringLiteral("Foi encontrado um registro ja cadastrado com ") + field->DisplayName() +
                          QStringLiteral(" igual a ") + field->AsString() + QStringLiteral(" com o  ") + codField_ +
                          u' ' + other,
                      QStringLiteral("\n"), QStringLiteral("Impossível continuar")});
        }
    }
    if (OnChangeField)
        OnChangeField(field);
}

void TKvCadCadastro::AskSaveMaster()
{
    TDataSet *master = DataSource() ? DataSource()->DataSet() : nullptr;
    // The user is asked only about a master in edit or insert state; a browsing master is left
    // alone.
    if (!master || (master->State() != dsEdit && master->State() != dsInsert))
        return;
    if (MsgConfirm({QStringLiteral("Deseja gravar as alterações ???")})) {
        master->Post();
    } else {
        master->Cancel();
        MsgInfo({QStringLiteral("Alterações canceladas")});
    }
}

void TKvCadCadastro::ApplyDefaults()
{
    try {
        TDataSet *row = Dictionary();
        // Only rows with a non-empty ValorPadrao come back.
        KvSql(row,
              QStringLiteral("SELECT Campos.Campo,Campos.ValorPadrao From Campos Where  Campos.Tabela = :d1 And "
                             "ValorPadrao <> :D2 "),
              // An empty text, not a null one, which would bind as Null.
              {Variant::string(tabela_), Variant::string(QStringLiteral(""))});
        for (row->First(); !row->Eof(); row->Next()) {
            TField *field = FieldByName(text(row, "Campo"));
            const QString value = text(row, "ValorPadrao");
            // DATE and CODUSERATUAL are keywords compared without regard to case. DATE writes
            // today at midnight, CODUSERATUAL writes the current user's CodUser, and any other
            // text is written as it is.
            if (value.toUpper() == QLatin1String("DATE")) {
                field->setAsDateTime(QDate::currentDate().startOfDay());
            } else if (value.toUpper() == QLatin1String("CODUSERATUAL")) {
                TDataSource *users = KvDataCenter() ? KvDataCenter()->UserTable() : nullptr;
                if (!users || !users->DataSet())
                    throw Exception(QStringLiteral("no user table"));
                field->setAsString(users->DataSet()->FieldByName(QStringLiteral("CodUser"))->AsString());
            } else {
                field->setAsString(value);
            }
        }
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &) {
        MsgError({QStringLiteral("erro inserindo valor padrao")});
    }
}

Variant TKvCadCadastro::BranchValue() const
{
    TDataSource *conf = KvDataCenter() ? KvDataCenter()->Conf() : nullptr;
    TDataSet *confData = conf ? conf->DataSet() : nullptr;
    // Returns null when there is no Conf table; a closed Conf table is opened on demand.
    if (!confData)
        return Variant::null();
    if (!confData->Active())
        confData->Open();
    return confData->FieldByName(TKvDataCenter::BranchFieldName())->Value();
}

void TKvCadCadastro::GenerateCode(int attempt)
{
    // Numbering needs both the code field and the table.
    if (incCodeMetodo_ != TIncNone) {
        if (codField_.isEmpty())
            MsgAbortText(QStringLiteral("Não foi definido o CodField no DataSet"));
        if (tabela_.isEmpty())
            MsgAbortText(QStringLiteral("Não foi definido a Tabela no DataSet"));
    }
    // True when some row of the table already holds the given code.
    auto taken = [&](const Variant &code) {
        const SqlName codeName = CheckedSqlName(this, codField_);
        TDataSet *probe = HubQuery();
        KvSql(probe,
              QStringLiteral("Select ") + codeName + QStringLiteral(" From ") + CheckedSqlName(this, tabela_) +
                  QStringLiteral(" Where ") + codeName + QStringLiteral(" = :D1"),
              {code});
        return !probe->IsEmpty();
    };
    // At post (attempt 1), an inserted record whose code no row holds keeps that code. At a new
    // record (attempt 0), numbering always runs.
    if (attempt == 1 && State() == dsInsert && !codField_.isEmpty() && !taken(FieldByName(codField_)->Value()))
        return;
    switch (incCodeMetodo_) {
    case TIncMaxRecord: {
        TDataSet *probe = HubQuery();
        KvSql(probe, QStringLiteral(" Select Max(") + CheckedSqlName(this, codField_) +
                         QStringLiteral(") As MaxCodField From ") + CheckedSqlName(this, tabela_));
        bool number = false;
        // A non-numeric or null maximum counts as 0, so an empty table starts at 1; a maximum of
        // 41 gives 42.
        const int max = probe->FieldByName(QStringLiteral("MaxCodField"))->AsString().toInt(&number);
        lastCode_ = (number ? max : 0) + 1;
        writeGenerated(FieldByName(codField_), Variant::integer(lastCode_));
        break;
    }
    case TIncMaxRecord_Filial: {
        if (!KvDataCenter() || KvDataCenter()->Desc_CodFilial().isEmpty())
            MsgAbortText(QStringLiteral("Não foi definido o campo CodFilial no KvDataCenter"));
        KvDataCenter()->ReadBranchCode();
        const QString branch = BranchValue().toText();
        if (branch.isEmpty())
            MsgAbortText(QStringLiteral("Não foi definida a Filial na Tabela \"Conf\" ou a tabela \"Conf\" esta vazia"));
        const int n = NextBranchCode(attempt);
        // Overwrites the integer that NextBranchCode wrote into the code field with
        // "branch/number" text; e.g. branch "01" and n 7 give "01/7".
        writeGenerated(FieldByName(codField_), Variant::string(branch + u'/' + QString::number(n)));
        break;
    }
    case TIncNone:
    case TIncMaxRecord_CodigoAuxiliar:
        break;
    }
    // Writes the branch into the hub's branch field on every run, whatever the numbering method.
    if (autoLinkCodFilial_) {
        const QString branchField = KvDataCenter() ? KvDataCenter()->Desc_CodFilial() : QString();
        try {
            FieldByName(branchField)->setValue(BranchValue());
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &) {
            MsgAbortText(QStringLiteral("Não foi possivel atribuir ") + branchField + QStringLiteral(" a tabela ") +
                         tabela_ + u'\n' + QStringLiteral("Verifcar propriedade AutoLinkCodFilial"));
        }
    }
    // Retries while the new code is taken, one level of recursion per try; no retry follows once
    // attempt reaches 20.
    if (incCodeMetodo_ != TIncNone && taken(FieldByName(codField_)->Value()) && attempt < 20)
        GenerateCode(attempt + 1);
}

int TKvCadCadastro::NextBranchCode(int attempt)
{
    TDataSet *probe = HubQuery();
    KvSql(probe,
          QStringLiteral("Select Max(Codigo) as MaxCodigo From ") + CheckedSqlName(this, tabela_) +
              QStringLiteral(" Where  ") + CheckedSqlName(this, KvDataCenter()->Desc_CodFilial()) +
              QStringLiteral(" = :D2"),
          {BranchValue()});
    // attempt is added on top of the branch maximum of Codigo, so each retry skips further. With a
    // maximum of 10, attempt 0 gives 11 and attempt 2 gives 13.
    const int n = attempt + probe->FieldByName(QStringLiteral("MaxCodigo"))->AsInteger() + 1;
    // Both the fixed Codigo column and the code field receive the number.
    writeGenerated(FieldByName(QStringLiteral("Codigo")), Variant::integer(n));
    writeGenerated(FieldByName(codField_), Variant::integer(n));
    lastCode_ = n;
    return n;
}

void TKvCadCadastro::LinkMasters()
{
    // Each master is a record-maintenance dataset, opened when closed; `from` names its field.
    auto copy = [this](TDataSource *master, const QString &to, auto from) {
        // A master that is not a TKvCadCadastro raises EInvalidCast.
        auto *masterData = qobject_cast<TKvCadCadastro *>(master->DataSet());
        if (!masterData)
            throw EInvalidCast();
        if (!masterData->Active())
            masterData->Open();
        // Copies the value, as text, only while this dataset is in edit or insert state.
        if (State() == dsEdit || State() == dsInsert)
            FieldByName(to)->setAsString(masterData->FieldByName(from(masterData))->AsString());
    };
    if (DataSource())
        copy(DataSource(), masterFields_, [](TKvCadCadastro *m) { return m->CodField(); });
    if (masterSource2_)
        copy(masterSource2_, masterField2_, [this](TKvCadCadastro *) { return masterField2_; });
}

void TKvCadCadastro::ValidateRecord()
{
    TDataSet *row = Dictionary();
    // Only rows that require a value or set a positive limit come back.
    KvSql(row,
          QStringLiteral("SELECT Campos.Campo,Campos.Requerido,Campos.MinValue,Campos.MaxValue From Campos Where  "
                         "Campos.Tabela = :d1 and (Requerido = :D2 or MinValue > :d3 or MaxValue > :d4 ) "),
          {Variant::string(tabela_), Variant::boolean(true), Variant::integer(0), Variant::integer(0)});
    struct Limits {
        double minimum;
        double maximum;
        bool required;
    };
    QHash<QString, Limits> limits;
    // Keys are upper-cased so that dictionary names match field names without regard to case; when
    // a name repeats, the last row wins.
    for (row->First(); !row->Eof(); row->Next())
        limits.insert(text(row, "Campo").toUpper(), {row->FieldByName(QStringLiteral("MinValue"))->AsFloat(),
                                                     row->FieldByName(QStringLiteral("MaxValue"))->AsFloat(),
                                                     truth(row, "Requerido")});
    const QString quote = QStringLiteral("\"");
    // In the order of the dataset's fields, which the form shows, whatever order the dictionary's
    // rows come in.
    const QList<TField *> fields = Fields();
    for (TField *field : fields) {
        const auto found = limits.constFind(field->FieldName().toUpper());
        if (found == limits.cend())
            continue;
        const double minimum = found->minimum;
        const double maximum = found->maximum;
        // A limit of 0 means no limit; for example, MinValue 5 refuses 4.5 but accepts 5.
        if (minimum > 0 && field->AsFloat() < minimum) {
            focusField(field);
            MsgAbort({QStringLiteral("Não é possível definir o valor do campo ") + quote, field->DisplayName(),
                      quote + QStringLiteral(" menor que ") + quote, Variant::real(minimum), quote,
                      QStringLiteral("\n"), QStringLiteral("Impossível prosseguir")});
        }
        if (maximum > 0 && field->AsFloat() > maximum) {
            focusField(field);
            MsgAbort({QStringLiteral("Não é possível definir o valor do campo ") + quote, field->DisplayName(),
                      quote + QStringLiteral(" maior que ") + quote, Variant::real(maximum), quote,
                      QStringLiteral("\n"), QStringLiteral("Impossível prosseguir")});
        }
        // Required means non-empty text, so a zero number passes.
        if (found->required && field->AsString().isEmpty()) {
            focusField(field);
            MsgAbort({QStringLiteral("É necessario informar um valor para o campo ") + quote, field->DisplayName(),
                      quote, QStringLiteral("\n"), QStringLiteral("Impossível prosseguir")});
        }
    }
}

void TKvCadCadastro::RefreshLookups()
{
    for (TField *field : Fields())
        if (field->Lookup() && field->LookupDataSet() && field->LookupDataSet()->Active())
            field->LookupDataSet()->Refresh();
}

void TKvCadCadastro::DoBeforeInsert()
{
    // The master is offered a save before the inherited before-insert step runs.
    AskSaveMaster();
    TKvQuery::DoBeforeInsert();
}

void TKvCadCadastro::DoOnNewRecord()
{
    // The order is Ativo set to true, then the dictionary defaults (which may overwrite it), then
    // the code, then the master links, so the links win over defaults for the same field.
    TKvQuery::DoOnNewRecord();
    if (TField *active = FindField(QStringLiteral("Ativo")))
        active->setAsBoolean(true);
    ApplyDefaults();
    GenerateCode(0);
    LinkMasters();
}

void TKvCadCadastro::DoBeforePost()
{
    TKvQuery::DoBeforePost();
    // An insert is numbered again at attempt 1, which keeps a free code. Validation needs the hub
    // because it reads the dictionary.
    if (State() == dsInsert)
        GenerateCode(1);
    if (KvDataCenter())
        ValidateRecord();
    RefreshLookups();
}

void TKvCadCadastro::DoOnCalcFields()
{
    // Descriptions are filled before the inherited calculation step runs, so that step can read
    // them.
    CalcDescriptions();
    TKvQuery::DoOnCalcFields();
}

// ---- The dictionary's tables ----------------------------------------------------------------

void CreateDataDictionary(TDbConnection &connection)
{
    // PostgreSQL has Booleans of its own; SQLite keeps them as numbers, which TruthOf reads.
    const bool postgres = connection.Engine() == TDbConnection::engPostgreSQL;
    // Every flag column of both tables uses this type.
    const QString truthType = postgres ? QStringLiteral("boolean") : QStringLiteral("integer");
    const QString text = QStringLiteral("varchar(60)");
    // Tabela and Campo together form the key, one row per field of a table. MinValue and MaxValue
    // default to 0, which means no limit, and ValorPadrao defaults to empty text, which the filter
    // in ApplyDefaults skips.
    const QStringList campos{
        QStringLiteral("Tabela ") + text, QStringLiteral("Campo ") + text, QStringLiteral("Legenda ") + text,
        QStringLiteral("EXIBIR ") + truthType, QStringLiteral("Requerido ") + truthType,
        QStringLiteral("Mascara ") + text, QStringLiteral("SomenteLeitura ") + truthType,
        QStringLiteral("FormatoApresentacao ") + text, QStringLiteral("FormatoEdicao ") + text,
        QStringLiteral("MinValue numeric(15,4) default 0"), QStringLiteral("MaxValue numeric(15,4) default 0"),
        QStringLiteral("ValorPadrao ") + text + QStringLiteral(" default ''"),
        QStringLiteral("VerificarDuplicidade ") + truthType, QStringLiteral("ImpedirDuplicidade ") + truthType,
        QStringLiteral("CampoLookup ") + truthType, QStringLiteral("CampoCalculado ") + truthType,
        QStringLiteral("TabelaOrigem ") + text, QStringLiteral("CampoOrigem ") + text,
        QStringLiteral("CampoExibicao ") + text, QStringLiteral("TabelaDependente ") + text,
        QStringLiteral("CampoDependente ") + text, QStringLiteral("CampoBusca ") + truthType,
        QStringLiteral("IdentificadorPrincipal ") + truthType,
        QStringLiteral("primary key (Tabela, Campo)")};
    TSqlQuery run;
    run.setConnection(&connection);
    // "if not exists" makes the call repeatable on a database that already has the tables.
    for (const QString &statement :
         {QStringLiteral("create table if not exists Campos (") + campos.join(QStringLiteral(", ")) + u')',
          QStringLiteral("create table if not exists Tabelas (Tabela ") + text +
              QStringLiteral(" primary key, VisualizaSomenteEmpAtual ") + truthType + u')'}) {
        run.setSQLText(statement);
        run.ExecSQL();
    }
}

void RegisterKvCadCadastro()
{
    // Registers the class under its own name, so that the component registry can create it by that
    // name.
    RegisterComponentClass<TKvCadCadastro>("TKvCadCadastro");
}

} // namespace kv
