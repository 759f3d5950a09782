#pragma once

// Lookup data mappings: whenever a search field of a destination dataset changes, each mapping
// reads a value from an origin table and writes it, between a prefix and a suffix, into a
// destination field (appended to what a memo holds).

#include "platform/core/Component.h"
#include "platform/db/DataSet.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace kv {

class TKvLookupData;
class TKvLookupDataEditor;

// One mapping. Naming its search field hooks the fields of that name in the destination
// dataset that exist at that moment: the field's change handler becomes this mapping, which
// then calls the handler it found there. Several mappings on one field therefore chain, the last
// one hooked running first and the form's own handler last. Fields made later are not watched.
class TKvLookupDataItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString CampoDestino READ CampoDestino WRITE setCampoDestino)
    Q_PROPERTY(QString CampoResultadoOrigem READ CampoResultadoOrigem WRITE setCampoResultadoOrigem)
    Q_PROPERTY(QString CampoChaveOrigem READ CampoChaveOrigem WRITE setCampoChaveOrigem)
    Q_PROPERTY(QString CampoBuscaDestino READ CampoBuscaDestino WRITE setCampoBuscaDestino)
    Q_PROPERTY(QString TabelaOrigem READ TabelaOrigem WRITE setTabelaOrigem)
    Q_PROPERTY(QString PrefixoDestino READ PrefixoDestino WRITE setPrefixoDestino)
    Q_PROPERTY(QString SufixoDestino READ SufixoDestino WRITE setSufixoDestino)
public:
    explicit TKvLookupDataItem(TKvLookupDataEditor *collection);

    TKvLookupData *Owner() const;

    const QString &CampoDestino() const { return campoDestino_; }
    void setCampoDestino(const QString &v) { campoDestino_ = v; }
    const QString &CampoResultadoOrigem() const { return campoResultadoOrigem_; }
    void setCampoResultadoOrigem(const QString &v) { campoResultadoOrigem_ = v; }
    const QString &CampoChaveOrigem() const { return campoChaveOrigem_; }
    void setCampoChaveOrigem(const QString &v) { campoChaveOrigem_ = v; }
    const QString &CampoBuscaDestino() const { return campoBuscaDestino_; }
    // Stores the name and hooks the destination dataset's fields of that name; without a
    // destination dataset MsgError reports it and nothing is hooked.
    void setCampoBuscaDestino(const QString &name);
    const QString &TabelaOrigem() const { return tabelaOrigem_; }
    void setTabelaOrigem(const QString &v) { tabelaOrigem_ = v; }
    const QString &PrefixoDestino() const { return prefixoDestino_; }
    void setPrefixoDestino(const QString &v) { prefixoDestino_ = v; }
    const QString &SufixoDestino() const { return sufixoDestino_; }
    void setSufixoDestino(const QString &v) { sufixoDestino_ = v; }

    // The mapping step for a change of `searchField`, then the handler found on it.
    void Map(TField *searchField);

private:
    QString campoDestino_;
    QString campoResultadoOrigem_;
    QString campoChaveOrigem_;
    QString campoBuscaDestino_;
    QString tabelaOrigem_;
    QString prefixoDestino_;
    QString sufixoDestino_;
    // The change handler the search field had before this item took it over.
    std::function<void(TField *)> previous_;
};

// The mappings of a TKvLookupData, which owns them.
class TKvLookupDataEditor : public QObject {
    Q_OBJECT
public:
    explicit TKvLookupDataEditor(TKvLookupData *owner);

    TKvLookupData *Owner() const;
    int Count() const { return static_cast<int>(items_.size()); }
    TKvLookupDataItem *Items(int index) const { return items_.at(index); }
    TKvLookupDataItem *Add();
    void Clear();

private:
    QList<TKvLookupDataItem *> items_;
};

class TKvLookupData : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TKvLookupDataEditor *LookupDataEditor READ LookupDataEditor WRITE setLookupDataEditor)
    Q_PROPERTY(kv::TDataSet *AuxQuery READ AuxQuery WRITE setAuxQuery)
    Q_PROPERTY(kv::TDataSet *DataSetDestino READ DataSetDestino WRITE setDataSetDestino)
public:
    explicit TKvLookupData(QObject *owner = nullptr);

    TKvLookupDataEditor *LookupDataEditor() const { return editor_; }
    // Replaces the collection object (this component becomes its owner).
    void setLookupDataEditor(TKvLookupDataEditor *editor);
    // Only a query of the desktop layer (TQuery or a descendant) is kept: anything else is
    // refused with MsgAbortText. Emptied when the query is destroyed.
    TDataSet *AuxQuery() const { return auxQuery_; }
    void setAuxQuery(TDataSet *query);
    TDataSet *DataSetDestino() const { return dataSetDestino_; }
    void setDataSetDestino(TDataSet *v) { dataSetDestino_ = v; }

private:
    TKvLookupDataEditor *editor_;
    QPointer<TDataSet> auxQuery_;
    QPointer<TDataSet> dataSetDestino_;
};

// Registers TKvLookupData under its class name. Safe to call more than once.
void RegisterKvLookupData();

} // namespace kv
