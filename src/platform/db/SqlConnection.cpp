/*
 * Converts between Qt SQL and the dataset layer: field types from PostgreSQL type ids, Qt meta
 * types and declared SQL types, values for binding, and database errors into EDatabaseError or a
 * readable refusal message. ExecuteStatement is the path every statement takes. Before anything
 * that is not a read, it makes other SQLite results still open on the same file read to the end;
 * these are kept in a process-wide list through RegisterPendingResult, with PendingResultWriter
 * marking the reader that is writing. It then converts numbers and truth values to the PostgreSQL
 * parameter types found by ParameterTypes, raises on failure, and records any temporary table it
 * creates. TDbConnection owns one named QSqlDatabase plus a pool of cloned cursor connections, and
 * Disconnect drops all of them together with its session tables and cached parameter types.
 */
#include "platform/db/SqlConnection.h"

#include "platform/db/SqlText.h"
#include "platform/db/SqliteResult.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>

namespace kv {

namespace {

QString errorText(const QSqlError &error)
{
    // The driver's database text is preferred, and the combined text is used only when the driver
    // gives none.
    const QString own = error.databaseText().trimmed();
    return own.isEmpty() ? error.text().trimmed() : own;
}

QString canonicalDateText(double days, bool timeOnly)
{
    const QDateTime dt = DaysToDateTime(days);
    // Milliseconds appear only when they are non-zero, so whole seconds keep the shorter form.
    const bool ms = dt.time().msec() != 0;
    if (timeOnly)
        return dt.time().toString(ms ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    return dt.toString(ms ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                          : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool isNumberOrTruth(const QVariant &value)
{
    // Only numeric and bool meta types count. Strings, dates and null values fall to false, so
    // they are bound as given.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A number or truth value for a PostgreSQL parameter of the type `oid`. The server coerces
// neither numbers to truth values or dates nor truth values to numbers, as the other engines
// do: the value goes as a field of the parameter's kind would write it (a number is false when
// 0 and a day count, 0 being 30/12/1899; a truth value is 1 or 0).
QVariant valueOfParameterType(const QVariant &value, int oid)
{
    if (!isNumberOrTruth(value))
        return value;
    const TField::TFieldType type = FieldTypeOfPostgresOid(oid);
    switch (type) {
    case TField::ftSmallint:
    case TField::ftInteger:
    case TField::ftLargeint:
    case TField::ftFloat:
        // For a numeric parameter, a bool becomes 1 or 0 through the non-native boolean path,
        // while other numbers pass unchanged.
        return value.metaType().id() == QMetaType::Bool ? BindStoredValue(value, TField::ftBoolean, false)
                                                        : value;
    case TField::ftBoolean:
    case TField::ftDate:
    case TField::ftDateTime:
    case TField::ftTime:
        // For a boolean parameter, a number becomes true or false. For a date or time parameter,
        // it becomes canonical date text.
        return BindStoredValue(value, type, true);
    default:
        return value;
    }
}

} // namespace

// Returns an empty string when the error is of none of the four kinds, so the caller can fall back
// to its own text. A kind is recognised by the native code, or, for SQLite, by a phrase in the
// message.
QString RefusedWriteMessage(const EDatabaseError &error, bool deleting,
                            const std::function<QString(const QString &column)> &caption)
{
    // SQLSTATE on PostgreSQL, error numbers on MySQL; SQLite says it in its text.
    const QString &code = error.nativeCode();
    const QString &text = error.message();
    const auto is = [&](std::initializer_list<const char *> codes, const char *sqliteText) {
        for (const char *c : codes)
            if (code == QLatin1String(c))
                return true;
        return sqliteText && text.contains(QLatin1String(sqliteText), Qt::CaseInsensitive);
    };
    // The columns the database names: "failed: t.a, t.b" (SQLite), "Key (a, b)=" and
    // 'column "a"' (PostgreSQL), "for key 't.a'" is a key name (MySQL) and names none.
    QStringList columns;
    static const QRegularExpression sqliteColumns(QStringLiteral("constraint failed: ([\\w., ]+)"));
    static const QRegularExpression keyColumns(QStringLiteral("Key \\(([^)]*)\\)="));
    static const QRegularExpression quotedColumn(QStringLiteral("column \"([^\"]+)\""));
    QRegularExpressionMatch m = sqliteColumns.match(text);
    if (!m.hasMatch())
        m = keyColumns.match(text);
    if (!m.hasMatch())
        m = quotedColumn.match(text);
    // For example, "UNIQUE constraint failed: t.a, t.b" captures "t.a, t.b", which splits into t.a
    // and t.b. Each keeps its part after the last dot and is passed through caption and quoted.
    if (m.hasMatch())
        for (const QString &column : m.captured(1).split(u',', Qt::SkipEmptyParts))
            columns.append(u'"' + caption(column.trimmed().section(u'.', -1)) + u'"');
    const QString fields = columns.join(QStringLiteral(", "));
    QString words;
    if (is({"23505", "1062"}, "UNIQUE constraint failed"))
        words =
            fields.isEmpty()
                ? QStringLiteral("Já existe um registro com estes valores. Altere-os e grave de novo.")
                : QStringLiteral("Já existe um registro com o mesmo valor em %1. Altere-o e grave de novo.")
                      .arg(fields);
    else if (is({"23502", "1048"}, "NOT NULL constraint failed"))
        words = QStringLiteral("O campo %1 é obrigatório: informe um valor antes de gravar.")
                    .arg(fields.isEmpty() ? QStringLiteral("indicado abaixo") : fields);
    else if (is({"23503", "1451", "1452"}, "FOREIGN KEY constraint failed"))
        words =
            deleting
                ? QStringLiteral("Este registro não pode ser excluído: outros registros se referem a ele. "
                                 "Exclua-os ou altere-os antes.")
                : QStringLiteral("Um código informado não existe no cadastro a que se refere. Confira os "
                                 "códigos e grave de novo.");
    else if (is({"22001", "1406"}, nullptr))
        words = QStringLiteral("Um texto é mais longo do que o campo permite. Encurte-o e grave de novo.");
    if (words.isEmpty())
        return words;
    // The database's own text follows on a new line in parentheses.
    return words + QStringLiteral("\n(") + text + u')';
}

[[noreturn]] void RaiseSqlError(const QSqlError &error)
{
    // The native code travels with the message, so RefusedWriteMessage can classify the error
    // later.
    throw EDatabaseError(errorText(error), error.nativeErrorCode());
}

TField::TFieldType FieldTypeOfPostgresOid(int oid)
{
    switch (oid) {
    case 16:
        return TField::ftBoolean;
    case 20:
        return TField::ftLargeint;
    case 21:
        return TField::ftSmallint;
    case 23:
    case 26:
        return TField::ftInteger;
    case 700:
    case 701:
    case 1700:
        return TField::ftFloat;
    case 25:
        return TField::ftMemo;
    case 18:
    case 19:
    case 1042:
    case 1043:
        return TField::ftString;
    case 1082:
        return TField::ftDate;
    case 1083:
        return TField::ftTime;
    case 1114:
    case 1184:
        return TField::ftDateTime;
    case 17:
        return TField::ftBlob;
    // Any type id not listed gives ftUnknown.
    default:
        return TField::ftUnknown;
    }
}

TField::TFieldType FieldTypeOfMetaType(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return TField::ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
        return TField::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
        return TField::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TField::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return TField::ftFloat;
    case QMetaType::QDate:
        return TField::ftDate;
    case QMetaType::QTime:
        return TField::ftTime;
    case QMetaType::QDateTime:
        return TField::ftDateTime;
    case QMetaType::QByteArray:
        return TField::ftBlob;
    // Any other meta type is read as text.
    default:
        return TField::ftString;
    }
}

TField::TFieldType FieldTypeOfDeclaredType(const QString &declaredType, int *size)
{
    // If there is a size in parentheses, the first number inside is taken, so "decimal(10, 2)"
    // gives 10.
    const QString t = declaredType.trimmed().toUpper();
    if (size) {
        *size = 0;
        const qsizetype open = t.indexOf(u'(');
        if (open >= 0)
            *size = t.mid(open + 1, t.indexOf(u')', open) - open - 1).section(u',', 0, 0).trimmed().toInt();
    }
    // The order of the tests matters. BOOL comes before INT, and BIGINT/INT8 come before the
    // general INT test. DATETIME and TIMESTAMP come before DATE, and TEXT comes before CHAR. So
    // "decimal(10, 2)" passes every earlier test and becomes ftFloat.
    if (t.isEmpty())
        return TField::ftUnknown;
    if (t.contains(QLatin1String("BOOL")) || t == u"BIT")
        return TField::ftBoolean;
    if (t.startsWith(QLatin1String("SMALLINT")) || t.startsWith(QLatin1String("INT2")) ||
        t.startsWith(QLatin1String("TINYINT")))
        return TField::ftSmallint;
    if (t.startsWith(QLatin1String("BIGINT")) || t.startsWith(QLatin1String("INT8")))
        return TField::ftLargeint;
    if (t.contains(QLatin1String("INT")))
        return TField::ftInteger;
    if (t.contains(QLatin1String("MONEY")) || t.contains(QLatin1String("CURRENCY")))
        return TField::ftCurrency;
    if (t.contains(QLatin1String("DATETIME")) || t.contains(QLatin1String("TIMESTAMP")))
        return TField::ftDateTime;
    if (t.startsWith(QLatin1String("DATE")))
        return TField::ftDate;
    if (t.startsWith(QLatin1String("TIME")))
        return TField::ftTime;
    // Long texts are memos, as every layer of the class library reads them.
    if (t.startsWith(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("MEMO")) || t.endsWith(QLatin1String("TEXT")))
        return TField::ftMemo;
    if (t.contains(QLatin1String("CHAR")))
        return TField::ftString;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUMERIC")) ||
        t.contains(QLatin1String("DECIMAL")))
        return TField::ftFloat;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")) ||
        t.contains(QLatin1String("BYTEA")))
        return TField::ftBlob;
    // Anything still unmatched is read as a string.
    return TField::ftString;
}

QVariant BindValue(const Variant &value)
{
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        return QVariant();
    case VarType::Boolean:
        return QVariant(value.asBoolRaw());
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
        return QVariant(value.toFloat());
    case VarType::Date:
        // Dates are bound as canonical text, so every engine gets the same form.
        return QVariant(canonicalDateText(value.asDoubleRaw(), false));
    case VarType::UInt64:
        return QVariant(static_cast<qulonglong>(value.asUInt64Raw()));
    case VarType::String:
    case VarType::OleStr:
    case VarType::UString:
        return QVariant(value.asStringRaw());
    default:
        // All remaining kinds are bound through their 64-bit integer value.
        return QVariant(static_cast<qlonglong>(value.asInt64Raw()));
    }
}

QVariant BindStoredValue(const QVariant &stored, TField::TFieldType type, bool nativeBoolean)
{
    // Null data binds as a null QVariant, whatever the field type.
    if (IsNullData(stored))
        return QVariant();
    switch (type) {
    case TField::ftBoolean:
        // When booleans are not native, a truth value goes as 1 or 0.
        return nativeBoolean ? QVariant(stored.toBool()) : QVariant(stored.toBool() ? 1 : 0);
    case TField::ftDate:
    case TField::ftDateTime:
        return QVariant(canonicalDateText(stored.toDouble(), false));
    case TField::ftTime:
        return QVariant(canonicalDateText(stored.toDouble(), true));
    default:
        return stored;
    }
}

QSqlQuery ExecuteStatement(TDbConnection &connection, const QString &statement, const QList<QVariant> &values)
{
    // This overload uses the connection's main database, which is connected on demand.
    return ExecuteStatement(connection, statement, values, connection.SqlDatabase());
}

namespace {

struct PendingResult {
    // The reader's address is only a key, matched by identity and never dereferenced here.
    const void *reader;
    TDbConnection *connection;
    // This is the absolute SQLite file path, so results on different connections to the same file
    // compare equal.
    QString file;
    std::function<void()> readToEnd;
};

std::vector<PendingResult> &pendingResults()
{
    static std::vector<PendingResult> results;
    return results;
}

// This is the reader whose own write is running. FinishPendingReaders leaves it alone.
const void *writingReader = nullptr;

QString sqliteFile(const TDbConnection &connection)
{
    return QFileInfo(connection.Database()).absoluteFilePath();
}

bool isRead(const QString &statement)
{
    const QString s = statement.trimmed();
    return s.startsWith(QLatin1String("select"), Qt::CaseInsensitive) ||
           s.startsWith(QLatin1String("pragma"), Qt::CaseInsensitive);
}

} // namespace

void RegisterPendingResult(const void *reader, TDbConnection &connection, std::function<void()> readToEnd)
{
    // The old entry is removed first, so each reader has at most one entry.
    UnregisterPendingResult(reader);
    pendingResults().push_back({reader, &connection, sqliteFile(connection), std::move(readToEnd)});
}

void UnregisterPendingResult(const void *reader)
{
    std::erase_if(pendingResults(), [reader](const PendingResult &r) { return r.reader == reader; });
}

PendingResultWriter::PendingResultWriter(const void *reader) : previous_(writingReader)
{
    // This nests: the destructor restores the reader that was writing before.
    writingReader = reader;
}

PendingResultWriter::~PendingResultWriter()
{
    writingReader = previous_;
}

void FinishPendingReaders(TDbConnection &connection)
{
    // Only SQLite connections have their readers finished.
    if (pendingResults().empty() || connection.Engine() != TDbConnection::engSQLite)
        return;
    const QString file = sqliteFile(connection);
    std::vector<const void *> others;
    for (const PendingResult &r : pendingResults())
        if (r.reader != writingReader && r.file == file)
            others.push_back(r.reader);
    // Reading to the end unregisters a reader, and may end others: look each one up again.
    for (const void *reader : others) {
        auto &results = pendingResults();
        const auto it = std::find_if(results.begin(), results.end(),
                                     [reader](const PendingResult &r) { return r.reader == reader; });
        if (it == results.end())
            continue;
        // The callback is copied out first, because running it can erase the entry that it points
        // into.
        const std::function<void()> readToEnd = it->readToEnd;
        try {
            readToEnd();
        } catch (const Exception &) {
            // A result that fails to read on is dropped by its reader; the write goes ahead.
        }
        // The reader is removed even if its callback threw or did not remove itself.
        UnregisterPendingResult(reader);
    }
}

QSqlQuery ExecuteStatement(TDbConnection &connection, const QString &statement, const QList<QVariant> &values,
                           const QSqlDatabase &database)
{
    if (!pendingResults().empty() && !isRead(statement))
        FinishPendingReaders(connection);
    QSqlQuery query(database);
    // Forward-only lets the driver skip buffering rows for scrolling back.
    query.setForwardOnly(true);
    bool ok;
    if (values.isEmpty()) {
        ok = query.exec(statement);
    } else {
        QList<QVariant> bound = values;
        // Parameter types are fetched only when some value is a number or truth value, which
        // avoids the server round trip otherwise. Engines other than PostgreSQL return no types,
        // so their values are unchanged.
        if (std::any_of(values.begin(), values.end(), isNumberOrTruth)) {
            const QList<int> types = connection.ParameterTypes(statement);
            for (qsizetype i = 0; i < bound.size() && i < types.size(); ++i)
                bound[i] = valueOfParameterType(bound[i], types[i]);
        }
        // Values are bound in order, matching positional markers.
        ok = query.prepare(statement);
        if (ok) {
            for (const QVariant &v : std::as_const(bound))
                query.addBindValue(v);
            ok = query.exec();
        }
    }
    if (!ok)
        RaiseSqlError(query.lastError());
    // A temporary table made here belongs to this session: results that name it are read here.
    static const QRegularExpression temporaryTable(
        QStringLiteral("^\\s*create\\s+(?:(?:global|local)\\s+)?temp(?:orary)?\\s+table\\s+"
                       "(?:if\\s+not\\s+exists\\s+)?([\\w$.]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only a statement that begins by creating a temporary table matches, so "CREATE TEMP TABLE IF
    // NOT EXISTS s.t (...)" records "s.t".
    if (const QRegularExpressionMatch m = temporaryTable.match(statement); m.hasMatch())
        connection.AddSessionTable(m.captured(1));
    return query;
}

std::unique_ptr<TSqliteResult> ExecuteSqliteSelect(TDbConnection &connection, const QString &statement,
                                                   const QList<QVariant> &values)
{
    // A select passes isRead, so a new SQLite select only finishes readers when its text is not a
    // read.
    if (!pendingResults().empty() && !isRead(statement))
        FinishPendingReaders(connection);
    return std::make_unique<TSqliteResult>(connection, statement, values);
}

QList<TTableColumn> TableColumns(TDbConnection &connection, const QString &table)
{
    QList<TTableColumn> columns;
    // A blank table name gives an empty list without querying.
    if (table.trimmed().isEmpty())
        return columns;
    switch (connection.Engine()) {
    case TDbConnection::engSQLite: {
        QString schema, name = table.trimmed();
        const qsizetype dot = name.indexOf(u'.');
        if (dot > 0 && name.at(0) != u'"') {
            schema = name.left(dot);
            name = name.mid(dot + 1);
        }
        if (name.size() > 1 && (name.startsWith(u'"') || name.startsWith(u'`')))
            name = name.mid(1, name.size() - 2);
        const QSqlDatabase db = connection.SqlDatabase();
        const QString sql = QStringLiteral("PRAGMA %1table_info(%2)")
                                .arg(schema.isEmpty() ? QString() : schema + u'.',
                                     db.driver()->escapeIdentifier(name, QSqlDriver::TableName));
        QSqlQuery q = ExecuteStatement(connection, sql, {});
        while (q.next()) {
            TTableColumn c;
            c.Name = q.value(1).toString();
            c.TypeName = q.value(2).toString();
            c.NotNull = q.value(3).toInt() != 0;
            // table_info gives a key column its 1-based place in the primary key, and 0 otherwise.
            c.KeyOrdinal = q.value(5).toInt();
            columns.append(c);
        }
        break;
    }
    case TDbConnection::engPostgreSQL: {
        // to_regclass folds and resolves the name exactly as the select did.
        QSqlQuery q = ExecuteStatement(
            connection,
            QStringLiteral(
                "select a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, a.atttypid = 16, "
                "coalesce((select k.n from pg_index i cross join lateral unnest(i.indkey) with ordinality "
                "as k(attnum, n) where i.indrelid = a.attrelid and i.indisprimary and k.attnum = a.attnum), "
                "0) "
                "from pg_attribute a where a.attrelid = to_regclass(?::text) and a.attnum > 0 and not "
                "a.attisdropped order by a.attnum"),
            {QVariant(table.trimmed())});
        while (q.next()) {
            TTableColumn c;
            c.Name = q.value(0).toString();
            c.TypeName = q.value(1).toString();
            c.NotNull = q.value(2).toBool();
            c.NativeBoolean = q.value(3).toBool();
            c.KeyOrdinal = q.value(4).toInt();
            columns.append(c);
        }
        break;
    }
    case TDbConnection::engMySQL: {
        QSqlQuery q = ExecuteStatement(connection, QStringLiteral("show columns from ") + table, {});
        int key = 0;
        while (q.next()) {
            TTableColumn c;
            c.Name = q.value(0).toString();
            c.TypeName = q.value(1).toString();
            c.NotNull = q.value(2).toString().compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
            // Primary-key columns are numbered 1, 2, … in the order the columns are listed.
            c.KeyOrdinal = q.value(3).toString() == u"PRI" ? ++key : 0;
            columns.append(c);
        }
        break;
    }
    }
    return columns;
}

// ---- TDbConnection ------------------------------------------------------------------------

TDbConnection::TDbConnection(QObject *owner) : TComponent(owner)
{
    // One counter shared by all connections gives each a distinct name: kv-connection-1,
    // kv-connection-2, and so on.
    static QAtomicInt counter;
    connectionName_ = QStringLiteral("kv-connection-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

TDbConnection::~TDbConnection()
{
    Disconnect();
}

QString TDbConnection::DriverOfProtocol(const QString &protocol)
{
    const QString p = protocol.trimmed().toLower();
    if (p.startsWith(QLatin1String("sqlite")) || p == u"qsqlite")
        return QStringLiteral("QSQLITE");
    if (p.startsWith(QLatin1String("postgres")) || p == u"qpsql")
        return QStringLiteral("QPSQL");
    if (p.startsWith(QLatin1String("mysql")) || p.startsWith(QLatin1String("mariadb")) || p == u"qmysql")
        return QStringLiteral("QMYSQL");
    // An unknown protocol gives an empty driver name, which Engine treats as an error.
    return QString();
}

TDbConnection::TEngine TDbConnection::Engine() const
{
    const QString driver = DriverOfProtocol(protocol_);
    if (driver == u"QSQLITE")
        return engSQLite;
    if (driver == u"QPSQL")
        return engPostgreSQL;
    if (driver == u"QMYSQL")
        return engMySQL;
    DatabaseError(QStringLiteral("Unknown database protocol '%1'").arg(protocol_), this);
}

bool TDbConnection::Connected() const
{
    // Passing false looks the connection up without opening it.
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

void TDbConnection::setConnected(bool value)
{
    if (value)
        Connect();
    else
        Disconnect();
}

void TDbConnection::Connect()
{
    if (Connected())
        return;
    // Engine raises before any connection is registered under this name.
    Engine(); // an unknown protocol stops here
    // A registration left from a failed or closed connection is removed before a new one is added
    // under the same name.
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(DriverOfProtocol(protocol_), connectionName_);
        if (!hostName_.isEmpty())
            db.setHostName(hostName_);
        if (port_ > 0)
            db.setPort(port_);
        db.setDatabaseName(database_);
        db.setUserName(user_);
        db.setPassword(password_);
        // The properties are joined with semicolons into the driver's connect options.
        db.setConnectOptions(properties_.join(u';'));
        if (db.open())
            return;
        error = db.lastError();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    RaiseSqlError(error);
}

void TDbConnection::Disconnect()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    // The signal comes before anything closes, so listeners can still use the connections.
    emit disconnecting();
    for (const QString &name : std::as_const(cursorConnections_)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    cursorConnections_.clear();
    idleCursorConnections_.clear();
    sessionTables_.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    // Cached parameter types belong to the server session that is ending.
    parameterTypes_.clear();
}

QString TDbConnection::AcquireCursorConnection()
{
    Connect();
    // The most recently released idle connection is reused first, still open.
    if (!idleCursorConnections_.isEmpty())
        return idleCursorConnections_.takeLast();
    static QAtomicInt counter;
    const QString name = QStringLiteral("%1-cursor-%2").arg(connectionName_).arg(counter.fetchAndAddRelaxed(1) + 1);
    QSqlError error;
    {
        // A clone takes the main connection's settings under a new name and opens a separate
        // session.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(connectionName_, name);
        if (db.open()) {
            cursorConnections_.append(name);
            return name;
        }
        error = db.lastError();
    }
    QSqlDatabase::removeDatabase(name);
    RaiseSqlError(error);
}

void TDbConnection::ReleaseCursorConnection(const QString &name, bool reusable)
{
    // Names this connection did not hand out are ignored.
    if (!cursorConnections_.contains(name))
        return;
    if (reusable) {
        // A reusable connection stays open and registered, waiting in the idle list.
        idleCursorConnections_.append(name);
        return;
    }
    cursorConnections_.removeOne(name);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void TDbConnection::AddSessionTable(const QString &name)
{
    // Names are kept once each, ignoring case.
    if (!sessionTables_.contains(name, Qt::CaseInsensitive))
        sessionTables_.append(name);
}

bool TDbConnection::NamesSessionTable(const QString &statement) const
{
    return std::any_of(sessionTables_.cbegin(), sessionTables_.cend(), [&statement](const QString &table) {
        // A match must be a whole word, with $ counting as part of a name. Table tmp matches "from
        // tmp" but not "from tmp2".
        const QRegularExpression word(QStringLiteral("(?<![\\w$])") + QRegularExpression::escape(table) +
                                          QStringLiteral("(?![\\w$])"),
                                      QRegularExpression::CaseInsensitiveOption);
        return word.match(statement).hasMatch();
    });
}

QSqlDatabase TDbConnection::SqlDatabase()
{
    Connect();
    return QSqlDatabase::database(connectionName_, false);
}

void TDbConnection::ExecuteDirect(const QString &statement, const QList<QVariant> &values)
{
    ExecuteStatement(*this, statement, values);
}

QStringList TDbConnection::GetTableNames()
{
    QString sql;
    switch (Engine()) {
    case engSQLite:
        // Internal tables whose names begin with sqlite_ are left out. The escape makes the
        // underscore literal.
        sql = QStringLiteral(
            "select name from sqlite_master where type = 'table' and name not like 'sqlite\\_%' "
            "escape '\\' order by name");
        break;
    case engPostgreSQL:
        sql = QStringLiteral("select table_name from information_schema.tables where table_schema = "
                             "current_schema() and table_type = 'BASE TABLE' order by table_name");
        break;
    case engMySQL:
        sql = QStringLiteral("show tables");
        break;
    }
    QStringList names;
    QSqlQuery q = ExecuteStatement(*this, sql, {});
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

QList<int> TDbConnection::ParameterTypes(const QString &statement)
{
    // Only PostgreSQL is asked. Other engines get an empty list, so their values are bound
    // unchanged.
    if (Engine() != engPostgreSQL)
        return {};
    if (const auto it = parameterTypes_.constFind(statement); it != parameterTypes_.cend())
        return *it;
    // The server's own inference: the statement prepared under a name of ours, whose parameter
    // types the server lists.
    const QString name = QStringLiteral("kv_parameter_types");
    // No values are passed here, so this call never comes back into ParameterTypes.
    ExecuteStatement(*this, QStringLiteral("prepare %1 as %2").arg(name, NumberedMarkers(statement)), {});
    QList<int> types;
    {
        QSqlQuery q = ExecuteStatement(*this,
                                       QStringLiteral("select parameter_types::oid[]::text from "
                                                      "pg_prepared_statements where name = '%1'")
                                           .arg(name),
                                       {});
        if (q.next()) {
            const QString list = q.value(0).toString(); // "{1082,16}"
            for (const QString &oid : list.mid(1, list.size() - 2).split(u',', Qt::SkipEmptyParts))
                types.append(oid.toInt());
        }
    }
    // The prepared name is freed so the next statement can reuse it.
    ExecuteStatement(*this, QStringLiteral("deallocate ") + name, {});
    // Statements are few and repeat; a bound keeps a program that builds many from growing.
    if (parameterTypes_.size() >= 512)
        parameterTypes_.clear();
    parameterTypes_.insert(statement, types);
    return types;
}

} // namespace kv
