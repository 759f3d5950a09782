#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/SqlConnection.h"
#include "platform/db/SqlText.h"

#include <QMetaObject>
#include <QSet>
#include <QSqlQuery>

#include <memory>

namespace kv {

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

// The datasets of this layer: the rows of a statement read into memory as they are needed, from
// a result kept open meanwhile (so that counting, going back and locating work on every engine
// without waiting for a whole result first), and the write-back of live datasets. An edit is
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
    // The connection to read and write through, connected: by default the one set here, which
    // the classes that take a connection publish as their Connection property.
    virtual TDbConnection *ResolveConnection();
    TDbConnection *Connection() const { return connection_; }
    void setConnection(TDbConnection *connection) { connection_ = connection; }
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
    int FetchRows(int count) override;

    // Defines the columns of an executed statement's result.
    void ReadColumns(const QSqlRecord &record, TDbConnection &connection);
    TDbConnection *OpenConnection() const { return openConnection_; }
    // A detail dataset reads again when its master moves to another record (a notice without
    // a field); a change of one of the master's fields is no move.
    void FollowMaster(TDataSource *masterSource, TField *field);

private:
    void ExecuteSelect();
    int FetchSqliteRows(int count);
    // A cell of the SQLite result in its stored form for `type`; `above`: the same column's
    // value in the row before, whose text an equal one shares.
    static QVariant SqliteCell(const TSqliteResult &result, int column, TField::TFieldType type,
                               const QVariant *above);
    // Whether the result is read on the connection that writes (so it may see its own writes).
    bool ReadsOnOwnConnection() const { return sqliteCursor_ || (cursor_ && cursorConnection_.isEmpty()); }
    // Ends the reading of the result: its query, and its connection when it has one of its own.
    // `failed`: the result ended in an error, so its connection is not kept for another.
    void ReleaseCursor(bool failed = false);
    // The text that tells a row's key values apart from every other key's.
    QString KeyText(std::span<const QVariant> values) const;
    // False (and the row dropped) for a row just read that this dataset wrote itself.
    bool KeepRow(std::span<const QVariant> row);
    void PrepareWriteBack(const QString &table);
    // "a = ? and b is null ...": the columns `defs` hold the values of `record`.
    QString MatchCondition(const QList<int> &defs, const TRecordValues &record,
                           QList<QVariant> &values) const;
    void CheckOneRecord(const QString &where, const QList<QVariant> &values) const;
    // Refuses a record that is gone or whose columns `defs` no longer hold the values `old`.
    void CheckUnchanged(const QList<int> &defs, const TRecordValues &old) const;
    void ReadBack(QSqlQuery &query, TRecordValues &values) const;
    // Runs an insert, update or delete; a refusal the user can mend is told in their words.
    QSqlQuery Write(const QString &statement, const QList<QVariant> &values, bool deleting);
    QString Column(int def) const;

    QPointer<TDbConnection> connection_;
    QPointer<TDbConnection> openConnection_;
    QString statement_; // the select last read
    // The result still being read, with the column types its values are stored as; on
    // PostgreSQL it runs on a connection of its own (cursorConnection_), since one connection
    // loses a result still pending when it runs another statement.
    std::unique_ptr<QSqlQuery> cursor_;
    // SQLite's results are read through its own interface instead.
    std::unique_ptr<TSqliteResult> sqliteCursor_;
    QString cursorConnection_;
    QList<TField::TFieldType> cursorTypes_;
    // Keys of rows written while the result is still being read: SQLite's result, on the same
    // connection, may hand such a row back again (a new row, or one whose key moved ahead).
    QSet<QString> writtenKeys_;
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

    using TSqlDataSet::Connection;
    using TSqlDataSet::setConnection;
    // Counts from the next opening.
    bool RequestLive() const { return requestLive_; }
    void setRequestLive(bool v) { requestLive_ = v; }

protected:
    QString LiveTable(const QString &statement) const override;

private:
    bool requestLive_ = false;
};

// A query whose rows are never changed.
class TReadOnlyQuery : public TCustomSqlQuery {
    Q_OBJECT
    Q_PROPERTY(kv::TDbConnection *Connection READ Connection WRITE setConnection)
public:
    explicit TReadOnlyQuery(QObject *owner = nullptr);

    using TSqlDataSet::Connection;
    using TSqlDataSet::setConnection;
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

    using TSqlDataSet::Connection;
    using TSqlDataSet::setConnection;
    TMetadataType MetadataType() const { return metadataType_; }
    void setMetadataType(TMetadataType v) { metadataType_ = v; }
    const QString &TableName() const { return tableName_; }
    void setTableName(const QString &v) { tableName_ = v; }

protected:
    TParsedStatement SelectStatement(QList<QVariant> &values) override;
    QString LiveTable(const QString &) const override { return {}; }
    void InternalOpen() override;
    void InternalRefresh() override { InternalOpen(); }

private:
    TMetadataType metadataType_ = mdTables;
    QString tableName_;
};

} // namespace kv
