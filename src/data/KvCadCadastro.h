#pragma once

// The record-maintenance unit: for now the calculated description field that the
// record-maintenance dataset adds for each looked-up code field.

#include "platform/db/DataSet.h"
#include "platform/core/Variant.h"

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

} // namespace kv
