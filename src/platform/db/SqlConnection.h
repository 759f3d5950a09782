#pragma once

#include "platform/db/DataSet.h"

#include <QHash>
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <memory>

class QSqlError;

namespace kv {

class TSqliteResult;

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
    // A connection of its own to the same database, for a result read as it is needed while
    // this one runs other statements (PostgreSQL drops a pending result when its connection runs
    // another). Given back with ReleaseCursorConnection, which keeps it for the next result
    // unless `reusable` is false; closed with this connection.
    QString AcquireCursorConnection();
    void ReleaseCursorConnection(const QString &name, bool reusable);
    // Tables of this connection's own session (temporary tables), which no other connection
    // sees: a result that names one is read here, never on a cursor connection. Forgotten when
    // the connection closes, as the server drops them.
    void AddSessionTable(const QString &name);
    bool NamesSessionTable(const QString &statement) const;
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
    QStringList cursorConnections_;
    QStringList idleCursorConnections_;
    QStringList sessionTables_;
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
// The same on another Qt connection to the connection's database (AcquireCursorConnection).
QSqlQuery ExecuteStatement(TDbConnection &connection, const QString &statement, const QList<QVariant> &values,
                           const QSqlDatabase &database);
// The same for a select on SQLite, read through SQLite's own interface (TSqliteResult).
std::unique_ptr<TSqliteResult> ExecuteSqliteSelect(TDbConnection &connection, const QString &statement,
                                                   const QList<QVariant> &values);
// SQLite: a result still being read holds its database file against the writes of every other
// connection to it (they would wait, then fail as "database is locked"), and whether it sees a
// write of its own connection is undefined (rows could come twice or not at all). Such a result
// is registered with what reads it to its end, and any write to the same file (ExecuteStatement,
// or FinishPendingReaders before writing otherwise) has it read to its end first, except the
// result of the reader that writes (PendingResultWriter), which keeps track of its own writes.
void RegisterPendingResult(const void *reader, TDbConnection &connection, std::function<void()> readToEnd);
void UnregisterPendingResult(const void *reader);
void FinishPendingReaders(TDbConnection &connection);
class PendingResultWriter {
public:
    explicit PendingResultWriter(const void *reader);
    ~PendingResultWriter();
    PendingResultWriter(const PendingResultWriter &) = delete;
    PendingResultWriter &operator=(const PendingResultWriter &) = delete;

private:
    const void *previous_;
};
// What a variant is bound as. Dates become "yyyy-MM-dd hh:mm:ss" texts on every engine: SQLite
// keeps dates as texts that compare as such, and PostgreSQL casts the text to the column's type
// without the time-zone shift that a bound timestamp would get.
QVariant BindValue(const Variant &value);
// What a stored field value is bound as, for a column of that field's type. Truth values go to
// number columns as 1 and 0; only PostgreSQL's boolean columns take them as they are.
QVariant BindStoredValue(const QVariant &stored, TField::TFieldType type, bool nativeBoolean);
// The column type of a declared SQL type name (SQLite's declared types, MySQL's column types).
TField::TFieldType FieldTypeOfDeclaredType(const QString &declaredType, int *size = nullptr);
// The column type of a PostgreSQL type id, and of the type Qt reads a column as.
TField::TFieldType FieldTypeOfPostgresOid(int oid);
TField::TFieldType FieldTypeOfMetaType(const QMetaType &type);
// What a user reads when the database refuses a write for a reason they can mend (a duplicate
// key, a required value missing, a reference to a missing record or from other records, a text
// longer than its column), naming the fields by `caption` of their column names, with the
// database's own text after it for support; empty for any other error.
QString RefusedWriteMessage(const EDatabaseError &error, bool deleting,
                            const std::function<QString(const QString &column)> &caption);
// Raises the database's own message for `error` (Qt's text when the database gave none), with
// its error code.
[[noreturn]] void RaiseSqlError(const QSqlError &error);

} // namespace kv
