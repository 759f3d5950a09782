/*
 * Runs one SQL statement through SQLite's C interface on the sqlite3 handle that the connection's
 * Qt driver exposes, and reads each row's cells straight from SQLite. The constructor prepares the
 * statement, binds the values and steps once. It then builds the QSqlRecord from the declared
 * types, or from the first row's cells for columns that declare none. Next hands out that pending
 * row first and then steps further. Finish and Fail share the statement handle: each failure
 * finalizes it before throwing, and reaching the end finalizes it so AtEnd turns true.
 */
#include "platform/db/SqliteResult.h"

#include "platform/db/SqlConnection.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>

#include <sqlite3.h>

namespace kv {

// Type casts sqlite3_column_type straight to TCellType, so the enum's values must equal SQLite's
// codes.
static_assert(TSqliteResult::ctInteger == SQLITE_INTEGER && TSqliteResult::ctFloat == SQLITE_FLOAT &&
              TSqliteResult::ctText == SQLITE_TEXT && TSqliteResult::ctBlob == SQLITE_BLOB &&
              TSqliteResult::ctNull == SQLITE_NULL);

namespace {

// The type Qt's driver gives a declared column type.
QMetaType metaTypeOfDeclared(const QString &declared)
{
    // Matching ignores case and needs the whole word, except for numeric, which also matches forms
    // like "numeric(10,2)". Anything else, such as "varchar(20)", maps to QString.
    const QString t = declared.toLower();
    if (t == u"integer" || t == u"int")
        return QMetaType(QMetaType::Int);
    if (t == u"double" || t == u"float" || t == u"real" || t.startsWith(QLatin1String("numeric")))
        return QMetaType(QMetaType::Double);
    if (t == u"blob")
        return QMetaType(QMetaType::QByteArray);
    if (t == u"boolean" || t == u"bool")
        return QMetaType(QMetaType::Bool);
    return QMetaType(QMetaType::QString);
}

// Used only for columns without a declared type. A NULL in the first row gives an invalid
// QMetaType.
QMetaType metaTypeOfCell(int sqliteType)
{
    switch (sqliteType) {
    case SQLITE_INTEGER:
        return QMetaType(QMetaType::Int);
    case SQLITE_FLOAT:
        return QMetaType(QMetaType::Double);
    case SQLITE_BLOB:
        return QMetaType(QMetaType::QByteArray);
    case SQLITE_TEXT:
        return QMetaType(QMetaType::QString);
    default:
        return QMetaType();
    }
}

QString utf8(const char *text)
{
    // SQLite returns null for a name or declared type it lacks. That becomes an empty QString,
    // which the constructor takes as "no declared type".
    return text ? QString::fromUtf8(text) : QString();
}

int bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `bytes` dies when this
    // returns.
    return sqlite3_bind_text(statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Binds a value as Qt's driver binds it.
int bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // A value that IsNullData reports as null binds SQL NULL, whatever its type id.
    if (IsNullData(value))
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        // The blob is read from the variant's own storage; SQLITE_TRANSIENT has SQLite copy it.
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes->constData(), static_cast<int>(bytes->size()),
                                 SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    // Bool binds as the integer 0 or 1.
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    // UInt goes through 64 bits so large values keep their sign: 4000000000 binds as that number,
    // not as a negative int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    // Date-times and times are stored as text with milliseconds.
    case QMetaType::QDateTime:
        return bindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindText(statement, index, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    // Every other type, QString included, binds its toString text.
    default:
        return bindText(statement, index, value.toString());
    }
}

} // namespace

TSqliteResult::TSqliteResult(TDbConnection &connection, const QString &statement, const QList<QVariant> &values)
{
    const QVariant handle = connection.SqlDatabase().driver()->handle();
    // Only a handle whose variant type name is "sqlite3*" is accepted; any other driver or a
    // closed connection is refused here.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        DatabaseError(QStringLiteral("The connection is not an open SQLite database"), &connection);
    // The variant holds the sqlite3 pointer itself, so its data is dereferenced once to get it.
    database_ = *static_cast<sqlite3 *const *>(handle.constData());
    const QByteArray text = statement.toUtf8();
    const char *tail = nullptr;
    const int prepared =
        sqlite3_prepare_v2(database_, text.constData(), static_cast<int>(text.size()), &statement_, &tail);
    if (prepared != SQLITE_OK)
        Fail(prepared);
    // Anything but whitespace after the first statement means several statements were given. Only
    // the first would run, so the statement is finalized and refused with SQLite's misuse code.
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        Finish();
        throw EDatabaseError(QStringLiteral("Unable to execute multiple statements at a time"),
                             QString::number(SQLITE_MISUSE));
    }
    // SQLite counts the markers. Too few or too many values are refused before any bind, and the
    // statement is finalized first so the throw leaves nothing open.
    if (sqlite3_bind_parameter_count(statement_) != values.size()) {
        Finish();
        throw EDatabaseError(QStringLiteral("Parameter count mismatch"));
    }
    // SQLite parameter indices start at 1.
    for (int i = 0; i < values.size(); ++i)
        if (const int bound = bindValue(statement_, i + 1, values[i]); bound != SQLITE_OK)
            Fail(bound);
    // Running the statement gives its first row, whose values tell the types of columns
    // that declare none (an expression).
    const int first = sqlite3_step(statement_);
    // A statement that only runs, such as an insert, ends here with SQLITE_DONE.
    if (first != SQLITE_ROW && first != SQLITE_DONE)
        Fail(first);
    const int columns = sqlite3_column_count(statement_);
    for (int i = 0; i < columns; ++i) {
        const QString declared = utf8(sqlite3_column_decltype(statement_, i));
        // The declared type comes first. An expression column takes the first row's cell type, and
        // with no row it stays an invalid type.
        const QMetaType type = !declared.isEmpty() ? metaTypeOfDeclared(declared)
                               : first == SQLITE_ROW ? metaTypeOfCell(sqlite3_column_type(statement_, i))
                                                     : QMetaType();
        // Double quotes are stripped from column and table names, so a quoted identifier shows
        // bare.
        record_.append(QSqlField(utf8(sqlite3_column_name(statement_, i)).remove(u'"'), type,
                                 utf8(sqlite3_column_table_name(statement_, i)).remove(u'"')));
    }
    // With no first row the statement is finalized at once, releasing the database; Next then
    // returns false.
    firstPending_ = first == SQLITE_ROW;
    if (!firstPending_)
        Finish();
}

TSqliteResult::~TSqliteResult()
{
    // This covers a result dropped before Next reached the end.
    Finish();
}

void TSqliteResult::Finish()
{
    if (statement_)
        sqlite3_finalize(statement_);
    // The handle is cleared, so Finish may run any number of times and Fail can call it after an
    // earlier Finish.
    statement_ = nullptr;
}

void TSqliteResult::Fail(int code)
{
    // SQLite tells the reason of a failed step once the statement is reset.
    if (statement_ && (code == SQLITE_ERROR || code == SQLITE_CONSTRAINT))
        code = sqlite3_reset(statement_);
    // The message belongs to the connection, so it is read before Finish runs.
    const QString message = QString::fromUtf8(sqlite3_errmsg(database_)).trimmed();
    Finish();
    throw EDatabaseError(message, QString::number(code));
}

bool TSqliteResult::IsSelect() const
{
    // Only statements that return rows have columns, so an empty record means an insert, update or
    // similar.
    return !record_.isEmpty();
}

QSqlRecord TSqliteResult::Record() const
{
    return record_;
}

bool TSqliteResult::Next()
{
    // The constructor already stepped the first row, so the first call only reports it.
    if (firstPending_) {
        firstPending_ = false;
        return true;
    }
    // After the end or a failure the statement is gone, and every later call returns false.
    if (!statement_)
        return false;
    const int stepped = sqlite3_step(statement_);
    if (stepped == SQLITE_ROW)
        return true;
    if (stepped != SQLITE_DONE)
        Fail(stepped);
    // Reaching the end finalizes at once, so the database file is released without waiting for the
    // destructor.
    Finish();
    return false;
}

TSqliteResult::TCellType TSqliteResult::Type(int column) const
{
    // Valid only while a row is current.
    return static_cast<TCellType>(sqlite3_column_type(statement_, column));
}

qint64 TSqliteResult::Integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double TSqliteResult::Float(int column) const
{
    return sqlite3_column_double(statement_, column);
}

QUtf8StringView TSqliteResult::Utf8(int column) const
{
    // The text is fetched before its byte count, so the count is that of the UTF-8 form. The view
    // points into SQLite's memory.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return QUtf8StringView(text, sqlite3_column_bytes(statement_, column));
}

QByteArray TSqliteResult::Blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(statement_, column));
    // The QByteArray copies the data, so it stays valid after the next step.
    return QByteArray(data, sqlite3_column_bytes(statement_, column));
}

QVariant TSqliteResult::Value(int column) const
{
    // Integers come back as qlonglong whatever the record's declared type; NULL becomes an invalid
    // QVariant.
    switch (Type(column)) {
    case ctInteger:
        return QVariant(static_cast<qlonglong>(Integer(column)));
    case ctFloat:
        return QVariant(Float(column));
    case ctText:
        return QVariant(Utf8(column).toString());
    case ctBlob:
        return QVariant(Blob(column));
    default:
        return QVariant();
    }
}

} // namespace kv
