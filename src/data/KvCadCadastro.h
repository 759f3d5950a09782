#pragma once

// The record-maintenance dataset, shaped by the data dictionary (tables Campos and Tabelas),
// and the calculated description field it adds for each looked-up code field.

#include "data/KvQuery.h"
#include "platform/db/DataSet.h"
#include "platform/core/Variant.h"

#include <functional>

#include <QPointer>
#include <QString>

namespace kv {

// A calculated string field that shows the description of a code field of the same dataset:
// the CampoExibicao of the TabelaOrigem row whose CampoOrigem equals the code, optionally
// restricted by TabelaDependente/CampoDependente.
class TKvCalcField : public TStringField {
    Q_OBJECT
    Q_PROPERTY(QString Campo READ Campo WRITE setCampo)
    Q_PROPERTY(QString TabelaOrigem READ TabelaOrigem WRITE setTabelaOrigem)
    Q_PROPERTY(QString CampoOrigem READ CampoOrigem WRITE setCampoOrigem)
    Q_PROPERTY(QString CampoExibicao READ CampoExibicao WRITE setCampoExibicao)
    Q_PROPERTY(QString TabelaDependente READ TabelaDependente WRITE setTabelaDependente)
    Q_PROPERTY(QString CampoDependente READ CampoDependente WRITE setCampoDependente)
    Q_PROPERTY(kv::TField *SourceField READ SourceField WRITE setSourceField)
public:
    explicit TKvCalcField(QObject *owner = nullptr);

    // The code field of this dataset that the field describes.
    const QString &Campo() const { return campo_; }
    void setCampo(const QString &v) { campo_ = v; }
    const QString &TabelaOrigem() const { return tabelaOrigem_; }
    void setTabelaOrigem(const QString &v) { tabelaOrigem_ = v; }
    // The key field of the origin table.
    const QString &CampoOrigem() const { return campoOrigem_; }
    void setCampoOrigem(const QString &v) { campoOrigem_ = v; }
    // The description field of the origin table.
    const QString &CampoExibicao() const { return campoExibicao_; }
    void setCampoExibicao(const QString &v) { campoExibicao_ = v; }
    const QString &TabelaDependente() const { return tabelaDependente_; }
    void setTabelaDependente(const QString &v) { tabelaDependente_ = v; }
    const QString &CampoDependente() const { return campoDependente_; }
    void setCampoDependente(const QString &v) { campoDependente_ = v; }
    // The code field itself; emptied when it is destroyed.
    TField *SourceField() const { return sourceField_; }
    void setSourceField(TField *field) { sourceField_ = field; }
    // The value that restricts the search of the origin table; Empty at start.
    const Variant &DependentValue() const { return dependentValue_; }
    void setDependentValue(const Variant &v) { dependentValue_ = v; }

    // Names the field after its attributes: field name "Calc" + Campo + "_" + CampoExibicao,
    // component name "Calc" + Campo + "_" + CampoOrigem.
    void ApplyNames();

private:
    QString campo_;
    QString tabelaOrigem_;
    QString campoOrigem_;
    QString campoExibicao_;
    QString tabelaDependente_;
    QString campoDependente_;
    QPointer<TField> sourceField_;
    Variant dependentValue_;
};

class TKvReadOnlyQuery;

// The editable query of the record-maintenance forms. Given a table, it builds its fields from
// the dictionary on first opening (captions, masks, formats, flags, lookup and calculated
// description fields), fills defaults and numbers new records, copies master keys, checks
// duplicates as values change and limits and required values before posting.
class TKvCadCadastro : public TKvQuery {
    Q_OBJECT
    Q_PROPERTY(KvIncCodeMetodo IncCodeMetodo READ IncCodeMetodo WRITE setIncCodeMetodo)
    Q_PROPERTY(bool AutoLinkCodFilial READ AutoLinkCodFilial WRITE setAutoLinkCodFilial)
    Q_PROPERTY(QString CodField READ CodField WRITE setCodField)
    Q_PROPERTY(QString Tabela READ Tabela WRITE setTabela)
    Q_PROPERTY(bool AutoCreateFields READ AutoCreateFields WRITE setAutoCreateFields)
    Q_PROPERTY(kv::TDataSource *MasterSource2 READ MasterSource2 WRITE setMasterSource2)
    Q_PROPERTY(QString MasterField2 READ MasterField2 WRITE setMasterField2)
    Q_PROPERTY(QString MasterFields READ MasterFields WRITE setMasterFields)
public:
    enum KvIncCodeMetodo { TIncNone, TIncMaxRecord, TIncMaxRecord_Filial, TIncMaxRecord_CodigoAuxiliar };
    Q_ENUM(KvIncCodeMetodo)

    explicit TKvCadCadastro(QObject *owner = nullptr);

    KvIncCodeMetodo IncCodeMetodo() const { return incCodeMetodo_; }
    // TIncMaxRecord_Filial numbers per branch; TIncNone and TIncMaxRecord stop that, the
    // auxiliary-code method leaves it as it was.
    void setIncCodeMetodo(KvIncCodeMetodo method);
    bool AutoLinkCodFilial() const { return autoLinkCodFilial_; }
    void setAutoLinkCodFilial(bool v) { autoLinkCodFilial_ = v; }
    const QString &CodField() const { return codField_; }
    void setCodField(const QString &v) { codField_ = v; }
    const QString &Tabela() const { return tabela_; }
    void setTabela(const QString &v) { tabela_ = v; }
    bool AutoCreateFields() const { return autoCreateFields_; }
    void setAutoCreateFields(bool v) { autoCreateFields_ = v; }
    // Emptied when the data source is destroyed.
    TDataSource *MasterSource2() const { return masterSource2_; }
    void setMasterSource2(TDataSource *source) { masterSource2_ = source; }
    const QString &MasterField2() const { return masterField2_; }
    void setMasterField2(const QString &v) { masterField2_ = v; }
    // The field of a new record that takes the master's code (the master is the DataSource).
    const QString &MasterFields() const { return masterFields_; }
    void setMasterFields(const QString &v) { masterFields_ = v; }
    // Called with the field after the dataset's own change handling of it.
    std::function<void(TField *)> OnChangeField;

    // Takes the hub's Campos dataset as the dictionary query when the hub has a ReadOnlyQuery.
    void setKvDataCenter(TKvDataCenter *hub) override;
    // The first opening with a table builds the fields from the dictionary.
    void SetActive(bool value) override;

    void BuildFieldsFromDictionary();
    void ApplyFieldDictionary(TField *field);
    void CalcDescriptions();
    void CalcSourceChanged(TField *field);
    void CheckDuplicate(TField *field);
    void AskSaveMaster();
    void ApplyDefaults();
    void GenerateCode(int attempt);
    int NextBranchCode(int attempt);
    void ValidateRecord();
    void RefreshLookups();
    // The number the last numbering gave.
    int LastCode() const { return lastCode_; }

protected:
    // The master is asked to save before the new record exists: saving it re-reads this detail.
    void DoBeforeInsert() override;
    void DoOnNewRecord() override;
    void DoBeforePost() override;
    void DoOnCalcFields() override;

private:
    // The dictionary row of a field (a lookup field from that row's origin).
    void CreateLookupField(TDataSet *row);
    void CreateCalcField(TField *field, TDataSet *row);
    void LinkMasters();
    TKvReadOnlyQuery *Scratch();
    // The hub's ReadOnlyQuery; its absence ends the operation with a message.
    TDataSet *HubQuery() const;
    TDataSet *Dictionary() const;
    // The current branch as the Conf table holds it.
    Variant BranchValue() const;

    KvIncCodeMetodo incCodeMetodo_ = TIncNone;
    bool autoLinkCodFilial_ = false;
    QString codField_;
    QString tabela_;
    bool autoCreateFields_ = true;
    QPointer<TDataSource> masterSource2_;
    QString masterField2_;
    QString masterFields_;
    QPointer<TDataSet> dictionary_;
    QPointer<TKvReadOnlyQuery> scratch_;
    bool fieldsBuilt_ = false;
    bool reopening_ = false;
    bool perBranch_ = false;
    int lastCode_ = 0;
};

// Creates the data dictionary's tables Campos and Tabelas on a connection, with column types
// that suit its engine. Does nothing to tables that exist.
void CreateDataDictionary(TDbConnection &connection);

// Registers TKvCadCadastro under its class name. Safe to call more than once.
void RegisterKvCadCadastro();

} // namespace kv
