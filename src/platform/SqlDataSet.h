#pragma once

#include "platform/DataSet.h"

#include <QHash>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace kv {

// A connection to a database through Qt SQL. Protocol names the engine as the family's settings
// do: "sqlite", "sqlite3", "sqlite-3" (QSQLITE; Database is the file), "postgresql",
// "postgresql-7", "postgresql-8", ... (QPSQL), "mysql", "mysql-4.1", ... (QMYSQL). Properties
// are driver options "key=value" (QSqlDatabase::setConnectOptions; on PostgreSQL, for example,
// "options=-csearch_path=shop"). Each component has its own Qt connection, removed with it.
class TDbConnection : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Protocol READ Protocol WRITE setProtocol)
    Q_PROPERTY(QString HostName READ HostName WRITE setHostName)
    Q_PROPERTY(int Port READ Port WRITE setPort)
    Q_PROPERTY(QString Database READ Database WRITE setDatabase)
    Q_PROPERTY(QString User READ User WRITE setUser)
    Q_PROPERTY(QString Password READ Password WRITE setPassword)
    Q_PROPERTY(QStringList Properties READ Properties WRITE setProperties)
    Q_PROPERTY(bool LoginPrompt READ LoginPrompt WRITE setLoginPrompt)
    Q_PROPERTY(bool Connected READ Connected WRITE setConnected)
public:
    enum TEngine { engSQLite, engPostgreSQL, engMySQL };
    Q_ENUM(TEngine)

    explicit TDbConnection(QObject *owner = nullptr);
    ~TDbConnection() override;

    const QString &Protocol() const { return protocol_; }
    void setProtocol(const QString &v) { protocol_ = v; }
    const QString &HostName() const { return hostName_; }
    void setHostName(const QString &v) { hostName_ = v; }
    int Port() const { return port_; }
    void setPort(int v) { port_ = v; }
    const QString &Database() const { return database_; }
    void setDatabase(const QString &v) { database_ = v; }
    const QString &User() const { return user_; }
    void setUser(const QString &v) { user_ = v; }
    const QString &Password() const { return password_; }
    void setPassword(const QString &v) { password_ = v; }
    const QStringList &Properties() const { return properties_; }
    void setProperties(const QStringList &v) { properties_ = v; }
    // Stored only: no login box is ever shown.
    bool LoginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool v) { loginPrompt_ = v; }

    bool Connected() const;
    void setConnected(bool value);
    // Throws EDatabaseError with the database's message when the connection fails.
    void Connect();
    // Closes the datasets that read through this connection first.
    void Disconnect();

    // The engine of Protocol; EDatabaseError for a protocol that names none.
    TEngine Engine() const;
    static QString DriverOfProtocol(const QString &protocol);
    // The Qt connection, connecting first when needed.
    QSqlDatabase SqlDatabase();
    const QString &ConnectionName() const { return connectionName_; }
    // Runs one statement without result (values bound to its "?" markers).
    void ExecuteDirect(const QString &statement, const QList<QVariant> &values = {});
    // The tables of the database (of the current schema on PostgreSQL), sorted.
    QStringList GetTableNames();
    // PostgreSQL: the type ids the server gives the "?" markers of a statement, kept per text
    // while connected; empty on the other engines. EDatabaseError when the statement is refused.
    QList<int> ParameterTypes(const QString &statement);

signals:
    // Before the connection closes or goes away: the datasets on it close.
    void disconnecting();

private:
    QString protocol_;
    QString hostName_;
    int port_ = 0;
    QString database_;
    QString user_;
    QString password_;
    QStringList properties_;
    bool loginPrompt_ = false;
    QString connectionName_;
    QHash<QString, QList<int>> parameterTypes_;
};

// One column of a database table, as the write-back of live datasets needs it.
struct TTableColumn {
    QString Name;     // the database's own spelling
    QString TypeName; // the declared type ("varchar(10)", "boolean", "INTEGER")
    bool NotNull = false;
    int KeyOrdinal = 0; // position in the primary key from 1; 0 when not part of it
    bool NativeBoolean = false;
};

// Columns of `table` (named as SQL text names it: case folded as the engine folds it); empty
// when the table is not found.
QList<TTableColumn> TableColumns(TDbConnection &connection, const QString &table);
// Runs a statement with its values bound to the "?" markers; EDatabaseError with the database's
// own message when it fails. On PostgreSQL a number or truth value first takes the kind of its
// parameter (ParameterTypes), as the other engines convert it themselves.
QSqlQuery ExecuteStatement(TDbConnection &connection, const QString &statement,
                           const QList<QVariant> &values);
// What a variant is bound as. Dates become "yyyy-MM-dd hh:mm:ss" texts on every engine: SQLite
// keeps dates as texts that compare as such, and PostgreSQL casts the text to the column's type
// without the time-zone shift that a bound timestamp would get.
QVariant BindValue(const Variant &value);
// What a stored field value is bound as, for a column of that field's type. Truth values go to
// number columns as 1 and 0; only PostgreSQL's boolean columns take them as they are.
QVariant BindStoredValue(const QVariant &stored, TField::TFieldType type, bool nativeBoolean);
// The column type of a declared SQL type name (SQLite's declared types, MySQL's column types).
TField::TFieldType FieldTypeOfDeclaredType(const QString &declaredType, int *size = nullptr);
// The table of a "select ... from <table> [alias] [where|order by|limit ...]" statement; empty for
// anything else (joins, several tables, subqueries, grouping), which cannot be written back.
QString SingleTableOf(const QString &statement);

// A parameter of a statement: a name and a value.
class TParam {
public:
    TParam() = default;
    explicit TParam(QString name) : name_(std::move(name)) {}

    const QString &Name() const { return name_; }
    const Variant &Value() const { return value_; }
    void setValue(const Variant &value) { value_ = value; }
    bool IsNull() const { return value_.isNull() || value_.isEmpty(); }
    void Clear() { value_ = Variant::null(); }

    QString AsString() const { return value_.toText(); }
    void setAsString(const QString &v) { value_ = Variant::string(v); }
    int32_t AsInteger() const { return value_.toInt32(); }
    void setAsInteger(int32_t v) { value_ = Variant::integer(v); }
    double AsFloat() const { return value_.toFloat(); }
    void setAsFloat(double v) { value_ = Variant::real(v); }
    bool AsBoolean() const { return value_.toBool(); }
    void setAsBoolean(bool v) { value_ = Variant::boolean(v); }
    QDateTime AsDateTime() const { return IsNull() ? QDateTime() : DaysToDateTime(value_.toFloat()); }
    void setAsDateTime(const QDateTime &v);

private:
    QString name_;
    Variant value_;
};

// The parameters of a statement in the order of their first ":name" marker; a name that comes
// again (in any case) is the same parameter.
class TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.isEmpty(); }
    // EDatabaseError for an index out of range.
    TParam &operator[](int index);
    const TParam &operator[](int index) const;
    TParam *FindParam(const QString &name);
    const TParam *FindParam(const QString &name) const;
    // EDatabaseError naming the parameter when there is none.
    TParam &ParamByName(const QString &name);
    void Clear() { items_.clear(); }
    void Add(const TParam &param) { items_.append(param); }
    QList<TParam>::iterator begin() { return items_.begin(); }
    QList<TParam>::iterator end() { return items_.end(); }
    QList<TParam>::const_iterator begin() const { return items_.begin(); }
    QList<TParam>::const_iterator end() const { return items_.end(); }

private:
    QList<TParam> items_;
};

// A statement whose ":name" markers (outside string literals, quoted names and comments; "::"
// casts are no markers) are turned into "?" with the marker names in order.
struct TParsedStatement {
    QString Text;
    QStringList Markers;
};
TParsedStatement ParseStatement(const QString &sql);
// A statement in lower case outside its string literals, quoted names and comments: those keep
// their case, since the engines compare texts and quoted names with case.
QString LowerCaseSql(const QString &sql);

// The datasets of this layer: the rows of a statement read into memory (so that counting,
// going back and locating work on every engine), and the write-back of live datasets. An edit is
// written only where the record still holds, besides its key, what was read in the columns it
// changes; a delete goes by the key.
class TSqlDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TSqlDataSet(QObject *owner = nullptr);
    ~TSqlDataSet() override;

    // True while open on one table that changes are written back to.
    bool CanModify() const override;
    // The table that changes are written to while open; empty when read-only.
    const QString &UpdateTable() const { return updateTable_; }

protected:
    // The connection to read and write through, connected.
    virtual TDbConnection *ResolveConnection() = 0;
    // The select statement and its values.
    virtual TParsedStatement SelectStatement(QList<QVariant> &values) = 0;
    // Whether edits are wanted, and on which table (empty: read-only).
    virtual QString LiveTable(const QString &statement) const;

    void InternalOpen() override;
    void InternalClose() override;
    void InternalRefresh() override;
    void InternalPost(TRecordValues &values, const TRecordValues *old) override;
    void InternalDelete(const TRecordValues &values) override;
    QList<int> RecordKeyColumns() override;

    // Reads the columns and rows of an executed statement.
    void ReadResult(QSqlQuery &query, TDbConnection &connection);
    TDbConnection *OpenConnection() const { return openConnection_; }
    // A detail dataset reads again when its master moves to another record (a notice without
    // a field); a change of one of the master's fields is no move.
    void FollowMaster(TDataSource *masterSource, TField *field);

private:
    void Fetch();
    void PrepareWriteBack(const QString &table);
    // "a = ? and b is null ...": the columns `defs` hold the values of `record`.
    QString MatchCondition(const QList<int> &defs, const TRecordValues &record,
                           QList<QVariant> &values) const;
    void CheckOneRecord(const QString &where, const QList<QVariant> &values) const;
    // Refuses a record that is gone or whose columns `defs` no longer hold the values `old`.
    void CheckUnchanged(const QList<int> &defs, const TRecordValues &old) const;
    void ReadBack(QSqlQuery &query, TRecordValues &values) const;
    QString Column(int def) const;

    QPointer<TDbConnection> openConnection_;
    QString statement_; // the select last read
    QMetaObject::Connection closeLink_;
    QString updateTable_;
    // Per column of the rows: the table column it writes to (-1: none).
    QList<int> tableColumnOf_;
    QList<TTableColumn> tableColumns_;
    // Columns of the rows that identify a record: the primary key, else every written column.
    QList<int> keyColumns_;
    bool primaryKey_ = false;
};

// A query of one SQL text with ":name" parameters. Setting the SQL closes the query and keeps the
// values of parameters whose names remain. With a DataSource, parameters named as fields of
// that data source's dataset take their values, and the query reopens when that dataset moves.
class TCustomSqlQuery : public TSqlDataSet {
    Q_OBJECT
    Q_PROPERTY(QStringList SQL READ SQL WRITE setSQL)
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
public:
    explicit TCustomSqlQuery(QObject *owner = nullptr);

    const QStringList &SQL() const { return sql_; }
    void setSQL(const QStringList &lines);
    QString SQLText() const { return sql_.join(u'\n'); }
    void setSQLText(const QString &text) { setSQL(text.isEmpty() ? QStringList() : text.split(u'\n')); }

    TParams &Params() { return params_; }
    const TParams &Params() const { return params_; }
    int ParamCount() const { return params_.Count(); }
    TParam &ParamByName(const QString &name) { return params_.ParamByName(name); }
    TParam *FindParam(const QString &name) { return params_.FindParam(name); }
    // Shorthands: a parameter by index or name takes a value.
    void setParamValue(int index, const Variant &value) { params_[index].setValue(value); }
    void setParamValue(const QString &name, const Variant &value)
    {
        params_.ParamByName(name).setValue(value);
    }

    // Runs the statement without reading rows.
    void ExecSQL();
    int RowsAffected() const { return rowsAffected_; }

    TDataSource *DataSource() const { return dataSource_; }
    void setDataSource(TDataSource *source);

protected:
    TParsedStatement SelectStatement(QList<QVariant> &values) override;
    // The statement with the current parameter values, in marker order.
    TParsedStatement BoundStatement(QList<QVariant> &values);

private:
    QStringList sql_;
    TParams params_;
    int rowsAffected_ = -1;
    QPointer<TDataSource> dataSource_;
};

// The editable query: with RequestLive and a select on one table, edits are written back.
class TSqlQuery : public TCustomSqlQuery {
    Q_OBJECT
    Q_PROPERTY(kv::TDbConnection *Connection READ Connection WRITE setConnection)
    Q_PROPERTY(bool RequestLive READ RequestLive WRITE setRequestLive)
public:
    explicit TSqlQuery(QObject *owner = nullptr);

    TDbConnection *Connection() const { return connection_; }
    void setConnection(TDbConnection *connection) { connection_ = connection; }
    // Counts from the next opening.
    bool RequestLive() const { return requestLive_; }
    void setRequestLive(bool v) { requestLive_ = v; }

protected:
    TDbConnection *ResolveConnection() override;
    QString LiveTable(const QString &statement) const override;

private:
    QPointer<TDbConnection> connection_;
    bool requestLive_ = false;
};

// A query whose rows are never changed.
class TReadOnlyQuery : public TCustomSqlQuery {
    Q_OBJECT
    Q_PROPERTY(kv::TDbConnection *Connection READ Connection WRITE setConnection)
public:
    explicit TReadOnlyQuery(QObject *owner = nullptr);

    TDbConnection *Connection() const { return connection_; }
    void setConnection(TDbConnection *connection) { connection_ = connection; }

protected:
    TDbConnection *ResolveConnection() override;

private:
    QPointer<TDbConnection> connection_;
};

// What a connection holds: its tables (field TABLE_NAME) or the columns of one table (fields
// COLUMN_NAME, TYPE_NAME, NOT_NULL, PRIMARY_KEY).
class TMetadata : public TSqlDataSet {
    Q_OBJECT
    Q_PROPERTY(kv::TDbConnection *Connection READ Connection WRITE setConnection)
    Q_PROPERTY(TMetadataType MetadataType READ MetadataType WRITE setMetadataType)
    Q_PROPERTY(QString TableName READ TableName WRITE setTableName)
public:
    enum TMetadataType { mdTables, mdColumns };
    Q_ENUM(TMetadataType)

    explicit TMetadata(QObject *owner = nullptr);

    TDbConnection *Connection() const { return connection_; }
    void setConnection(TDbConnection *connection) { connection_ = connection; }
    TMetadataType MetadataType() const { return metadataType_; }
    void setMetadataType(TMetadataType v) { metadataType_ = v; }
    const QString &TableName() const { return tableName_; }
    void setTableName(const QString &v) { tableName_ = v; }

protected:
    TDbConnection *ResolveConnection() override;
    TParsedStatement SelectStatement(QList<QVariant> &values) override;
    QString LiveTable(const QString &) const override { return {}; }
    void InternalOpen() override;
    void InternalRefresh() override { InternalOpen(); }

private:
    QPointer<TDbConnection> connection_;
    TMetadataType metadataType_ = mdTables;
    QString tableName_;
};

} // namespace kv
