#pragma once

#include "platform/db/SqlDataSet.h"

namespace kv {

// A named database of the desktop layer. Its alias is a section of "Aliases.ini" in the alias
// folder, with the keys driver (a protocol of TDbConnection, default "sqlite"), database (for
// SQLite a file, relative to the alias folder; default "<alias>.db"), host, port, user and
// options (driver options separated by ";"), never a password; without that section, the SQLite file
// "<alias>.db" in the alias folder. The alias folder is AliasDir when set, else the process-wide
// folder of SetAliasFolder, which the host sets to its system folder (this layer knows no
// product paths).
class TDatabase : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString AliasName READ AliasName WRITE setAliasName)
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE setDatabaseName)
    Q_PROPERTY(bool LoginPrompt READ LoginPrompt WRITE setLoginPrompt)
    Q_PROPERTY(QString SessionName READ SessionName WRITE setSessionName)
    Q_PROPERTY(QString AliasDir READ AliasDir WRITE setAliasDir)
    Q_PROPERTY(bool Connected READ Connected WRITE setConnected)
public:
    explicit TDatabase(QObject *owner = nullptr);
    ~TDatabase() override;

    static void SetAliasFolder(const QString &folder);
    static QString AliasFolder();
    // The open database component whose DatabaseName is `name` (without regard to case).
    static TDatabase *FindDatabase(const QString &name);

    const QString &AliasName() const { return aliasName_; }
    void setAliasName(const QString &v) { aliasName_ = v; }
    const QString &DatabaseName() const { return databaseName_; }
    void setDatabaseName(const QString &v) { databaseName_ = v; }
    // Stored only: no login box is ever shown.
    bool LoginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool v) { loginPrompt_ = v; }
    const QString &SessionName() const { return sessionName_; }
    void setSessionName(const QString &v) { sessionName_ = v; }
    const QString &AliasDir() const { return aliasDir_; }
    void setAliasDir(const QString &v) { aliasDir_ = v; }

    bool Connected() const { return connection_->Connected(); }
    void setConnected(bool value);
    // Resolves the alias (AliasName, else DatabaseName) and connects; EDatabaseError when the
    // alias is unknown or the database cannot be reached.
    void Open();
    void Close();
    // The connection underneath, connected.
    TDbConnection *Connection();

private:
    QString aliasName_;
    QString databaseName_;
    bool loginPrompt_ = false;
    QString sessionName_ = QStringLiteral("Default");
    QString aliasDir_;
    TDbConnection *connection_;
};

// A table: all its rows in the order of IndexFieldNames, edited in place unless ReadOnly.
// DatabaseName names a TDatabase component, or else an alias (an implicit database).
// With MasterSource and MasterFields, only rows whose first index fields equal the master's
// fields are read, again whenever the master moves.
class TTable : public TSqlDataSet {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE setDatabaseName)
    Q_PROPERTY(QString TableName READ TableName WRITE setTableName)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE setIndexFieldNames)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(kv::TDataSource *MasterSource READ MasterSource WRITE setMasterSource)
    Q_PROPERTY(QString MasterFields READ MasterFields WRITE setMasterFields)
public:
    explicit TTable(QObject *owner = nullptr);

    const QString &DatabaseName() const { return databaseName_; }
    void setDatabaseName(const QString &name);
    const QString &TableName() const { return tableName_; }
    void setTableName(const QString &name);
    // Field names separated by ";". Changing them on an open table re-reads it in the new order.
    const QString &IndexFieldNames() const { return indexFieldNames_; }
    void setIndexFieldNames(const QString &names);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool v);
    TDataSource *MasterSource() const { return masterSource_; }
    void setMasterSource(TDataSource *source);
    const QString &MasterFields() const { return masterFields_; }
    void setMasterFields(const QString &names) { masterFields_ = names; }

    // Finds the first row (in index order) whose first index fields equal the values, asking the
    // database with an indexed where clause; moves to it and returns True, or stays.
    bool FindKey(const QList<Variant> &values);
    // The database component it reads through, and its connection.
    TDatabase *Database();
    TDbConnection *Connection() { return ResolveConnection(); }

protected:
    TDbConnection *ResolveConnection() override;
    TParsedStatement SelectStatement(QList<QVariant> &values) override;
    QString LiveTable(const QString &statement) const override;

private:
    QStringList IndexFields() const;
    QString MasterCondition(QList<QVariant> &values) const;
    QString OrderBy() const;

    QString databaseName_;
    QString tableName_;
    QString indexFieldNames_;
    bool readOnly_ = false;
    QPointer<TDataSource> masterSource_;
    QString masterFields_;
    QPointer<TDatabase> implicitDatabase_;
};

// The desktop layer's query: SQL with ":name" parameters on the database DatabaseName names.
class TQuery : public TCustomSqlQuery {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE setDatabaseName)
    Q_PROPERTY(bool RequestLive READ RequestLive WRITE setRequestLive)
public:
    explicit TQuery(QObject *owner = nullptr);

    const QString &DatabaseName() const { return databaseName_; }
    void setDatabaseName(const QString &name);
    // Counts from the next opening.
    bool RequestLive() const { return requestLive_; }
    void setRequestLive(bool v) { requestLive_ = v; }
    TDatabase *Database();

protected:
    TDbConnection *ResolveConnection() override;
    QString LiveTable(const QString &statement) const override;

private:
    QString databaseName_;
    bool requestLive_ = false;
    QPointer<TDatabase> implicitDatabase_;
};

// Copies the rows of a dataset into a table. Columns pair by position unless Mappings name them
// ("Dest=Source", or "Name" for the same name on both sides). All rows go in one transaction:
// a failing row leaves the destination as it was.
class TBatchMove : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSet *Source READ Source WRITE setSource)
    Q_PROPERTY(kv::TTable *Destination READ Destination WRITE setDestination)
    Q_PROPERTY(TBatchMode Mode READ Mode WRITE setMode)
    Q_PROPERTY(QStringList Mappings READ Mappings WRITE setMappings)
public:
    enum TBatchMode { batAppend, batUpdate, batAppendUpdate, batDelete, batCopy };
    Q_ENUM(TBatchMode)

    explicit TBatchMove(QObject *owner = nullptr);

    TDataSet *Source() const { return source_; }
    void setSource(TDataSet *v) { source_ = v; }
    TTable *Destination() const { return destination_; }
    void setDestination(TTable *v) { destination_ = v; }
    TBatchMode Mode() const { return mode_; }
    void setMode(TBatchMode v) { mode_ = v; }
    const QStringList &Mappings() const { return mappings_; }
    void setMappings(const QStringList &v) { mappings_ = v; }

    // Appends the source's rows (opening it when closed); only batAppend is supported.
    void Execute();
    int MovedCount() const { return movedCount_; }

private:
    QPointer<TDataSet> source_;
    QPointer<TTable> destination_;
    TBatchMode mode_ = batAppend;
    QStringList mappings_;
    int movedCount_ = 0;
};

} // namespace kv
