#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/SqlDataSet.h"
#include "platform/reports/Report.h"
#include "shared/KvPathManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace kv {

// The family's own name for the access layer's connection, so that forms and customisation
// files can name it; it adds nothing.
class TKvConnection : public TDbConnection {
    Q_OBJECT
public:
    explicit TKvConnection(QObject *owner = nullptr) : TDbConnection(owner) {}
};

// The family's own name for the access layer's metadata dataset; it adds nothing.
class TKvMetadata : public TMetadata {
    Q_OBJECT
public:
    explicit TKvMetadata(QObject *owner = nullptr) : TMetadata(owner) {}
};

// The hub through which every data-aware component of the family reaches the database: the
// connection, the protocol behind it, the dictionary, configuration and rights tables, two
// scratch read-only queries and the path manager. Every reference is weak: a removed component
// leaves its property empty.
class TKvDataCenter : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TKvConnection *Connection READ Connection WRITE setConnection)
    Q_PROPERTY(kv::TDataSource *Tabelas READ Tabelas WRITE setTabelas)
    Q_PROPERTY(kv::TDataSource *Campos READ Campos WRITE setCampos)
    Q_PROPERTY(QString Desc_CodFilial READ Desc_CodFilial WRITE setDesc_CodFilial)
    Q_PROPERTY(kv::TDataSource *Conf READ Conf WRITE setConf)
    Q_PROPERTY(kv::TDataSet *ReadOnlyQuery READ ReadOnlyQuery WRITE setReadOnlyQuery)
    Q_PROPERTY(kv::TDataSet *ReadOnlyQuery2 READ ReadOnlyQuery2 WRITE setReadOnlyQuery2)
    Q_PROPERTY(TDataBaseProtocol DataBaseProtocol READ DataBaseProtocol WRITE setDataBaseProtocol)
    Q_PROPERTY(kv::TDataSource *UserTable READ UserTable WRITE setUserTable)
    Q_PROPERTY(kv::TDataSource *UserModulos READ UserModulos WRITE setUserModulos)
    Q_PROPERTY(kv::TDataSource *Modulos READ Modulos WRITE setModulos)
    Q_PROPERTY(kv::TKvPathManager *PathManager READ PathManager WRITE setPathManager)
    Q_PROPERTY(bool UsarCriptografia READ UsarCriptografia WRITE setUsarCriptografia)
    Q_PROPERTY(kv::TKvMetadata *KvMetaData READ KvMetaData WRITE setKvMetaData)
    Q_PROPERTY(kv::TppReport *RbReport READ RbReport WRITE setRbReport)
public:
    enum TDataBaseProtocol { DbpMySql41, DbpInterBase, DbpPostGreSql, DbpMsAccess, DbpOracle };
    Q_ENUM(TDataBaseProtocol)

    // Sets the process-wide branch field name to "CodFilial".
    explicit TKvDataCenter(QObject *owner = nullptr);
    ~TKvDataCenter() override;

    // The name of the branch-code field, shared by every hub: the last hub created or the last
    // Desc_CodFilial assigned decides it.
    static QString BranchFieldName();
    static void setBranchFieldName(const QString &name);

    TKvConnection *Connection() const { return connection_; }
    void setConnection(TKvConnection *v) { connection_ = v; }
    TDataSource *Tabelas() const { return tabelas_; }
    void setTabelas(TDataSource *v) { tabelas_ = v; }
    TDataSource *Campos() const { return campos_; }
    void setCampos(TDataSource *v) { campos_ = v; }
    const QString &Desc_CodFilial() const { return descCodFilial_; }
    // Also sets BranchFieldName.
    void setDesc_CodFilial(const QString &name);
    TDataSource *Conf() const { return conf_; }
    void setConf(TDataSource *v) { conf_ = v; }
    // Only a TKvReadOnlyQuery (or a descendant) is kept; any other dataset is reported with
    // MsgError and the property is left empty.
    TDataSet *ReadOnlyQuery() const { return readOnlyQuery_; }
    void setReadOnlyQuery(TDataSet *query);
    TDataSet *ReadOnlyQuery2() const { return readOnlyQuery2_; }
    void setReadOnlyQuery2(TDataSet *query);
    TDataBaseProtocol DataBaseProtocol() const { return protocol_; }
    void setDataBaseProtocol(TDataBaseProtocol v) { protocol_ = v; }
    TDataSource *UserTable() const { return userTable_; }
    void setUserTable(TDataSource *v) { userTable_ = v; }
    TDataSource *UserModulos() const { return userModulos_; }
    void setUserModulos(TDataSource *v) { userModulos_ = v; }
    TDataSource *Modulos() const { return modulos_; }
    void setModulos(TDataSource *v) { modulos_ = v; }
    TKvPathManager *PathManager() const { return pathManager_; }
    void setPathManager(TKvPathManager *v) { pathManager_ = v; }
    bool UsarCriptografia() const { return usarCriptografia_; }
    void setUsarCriptografia(bool v) { usarCriptografia_ = v; }
    // Setting it also gives the metadata dataset the hub's connection when it has none.
    TKvMetadata *KvMetaData() const { return kvMetaData_; }
    void setKvMetaData(TKvMetadata *metadata);
    // The report that report menus run templates through.
    TppReport *RbReport() const { return rbReport_; }
    void setRbReport(TppReport *v) { rbReport_ = v; }

    // Opens Conf's dataset (when Conf and its dataset are set) and reads the field named
    // BranchFieldName of its current row into BranchCode. Errors of the dataset layer (a
    // missing field) pass through.
    void ReadBranchCode();
    int BranchCode() const { return branchCode_; }

private:
    bool AcceptScratchQuery(TDataSet *query);

    QPointer<TKvConnection> connection_;
    QPointer<TDataSource> tabelas_;
    QPointer<TDataSource> campos_;
    QString descCodFilial_;
    QPointer<TDataSource> conf_;
    QPointer<TDataSet> readOnlyQuery_;
    QPointer<TDataSet> readOnlyQuery2_;
    TDataBaseProtocol protocol_ = DbpMySql41;
    QPointer<TDataSource> userTable_;
    QPointer<TDataSource> userModulos_;
    QPointer<TDataSource> modulos_;
    QPointer<TKvPathManager> pathManager_;
    bool usarCriptografia_ = true;
    QPointer<TKvMetadata> kvMetaData_;
    QPointer<TppReport> rbReport_;
    int branchCode_ = 0;
};

// Registers the hub, its connection and metadata classes and the family's two query classes
// with the class registry. Safe to call more than once.
void RegisterKvDataCenter();

} // namespace kv
