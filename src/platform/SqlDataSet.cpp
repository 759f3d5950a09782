/*
 * A SQL layer over Qt SQL for SQLite, PostgreSQL and MySQL. It turns ":name" parameters into "?"
 * markers and binds values in the forms each engine accepts; for PostgreSQL it first asks the
 * server which types the parameters have. It also reads table columns from each engine's catalog.
 * TDbConnection registers one named QSqlDatabase per object and opens it on demand.
 * TSqlDataSet::Fetch runs the select, builds field definitions and stored rows, then
 * PrepareWriteBack decides whether one table can be written and which columns find a record;
 * InternalPost and InternalDelete build their statements from that state, and queries reopen when
 * a master data source moves.
 */
#include "platform/SqlDataSet.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace kv {

namespace {

QString errorText(const QSqlError &error)
{
    // Prefers the database's own message and falls back to Qt's combined text only when the driver
    // gave none.
    const QString own = error.databaseText().trimmed();
    return own.isEmpty() ? error.text().trimmed() : own;
}

[[noreturn]] void throwSqlError(const QSqlError &error)
{
    // Every failed open, prepare, exec or row fetch in this file ends here, so callers always see
    // EDatabaseError with the driver's code.
    throw EDatabaseError(errorText(error), error.nativeErrorCode());
}

QString recordChanged()
{
    // The one message for a write that found no matching row: the row is gone, or its key or one
    // of its guarded values no longer holds what was read.
    return QStringLiteral("Record not found or changed by another user");
}

QString canonicalDateText(double days, bool timeOnly)
{
    // Dates bind as ISO text ("yyyy-MM-dd HH:mm:ss"), with ".zzz" added only when the milliseconds
    // are not zero. With timeOnly only the time is kept: 0.75 days gives "18:00:00".
    const QDateTime dt = DaysToDateTime(days);
    const bool ms = dt.time().msec() != 0;
    if (timeOnly)
        return dt.time().toString(ms ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    return dt.toString(ms ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                          : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// PostgreSQL tells the column types by their type ids.
TField::TFieldType typeOfPostgresOid(int oid)
{
    // Maps the driver's type id of a result column to a field type. Ids not listed give ftUnknown,
    // which ReadResult then replaces with the type taken from Qt's meta type.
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
    default:
        return TField::ftUnknown;
    }
}

TField::TFieldType typeOfMetaType(const QMetaType &type)
{
    // The fallback typing, from the value type Qt reports for a column. Anything not listed, text
    // included, becomes a string field.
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
    default:
        return TField::ftString;
    }
}

int indexOfName(const QList<TFieldDef> &defs, const QString &name)
{
    // Compares without regard to case because catalog names and result names may differ in case;
    // with duplicate names the first one wins.
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isNameChar(QChar c)
{
    // Letters, digits and underscore: what may follow ":" in a parameter name, and what makes up
    // an unquoted word.
    return c.isLetterOrNumber() || c == u'_';
}

// One past the end of the string literal, quoted name or comment that starts at `i` (an unclosed
// one runs to the end of the text); `i` itself when none starts there.
qsizetype endOfQuoted(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(i);
    const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
    // A quoted span ends at the next equal quote character; an unclosed one runs to the end of the
    // text.
    if (c == u'\'' || c == u'"' || c == u'`') {
        const qsizetype close = sql.indexOf(c, i + 1);
        return close < 0 ? n : close + 1; // a doubled quote closes and opens again
    }
    // A line comment stops before its newline, which callers then copy as ordinary text.
    if (c == u'-' && next == u'-') {
        const qsizetype eol = sql.indexOf(u'\n', i);
        return eol < 0 ? n : eol;
    }
    if (c == u'/' && next == u'*') {
        const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
        return close < 0 ? n : close + 2;
    }
    return i;
}

bool sameData(const QVariant &a, const QVariant &b)
{
    // Two Nulls count as the same, a Null and a value never do, and two values compare with
    // QVariant's equality.
    return IsNullData(a) ? IsNullData(b) : (!IsNullData(b) && a == b);
}

bool isNumberOrTruth(const QVariant &value)
{
    // The value kinds that ExecuteStatement converts for PostgreSQL. Only when a bound value is
    // one of these does it ask the server for the parameter types.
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
    // Texts, byte arrays and Nulls pass unchanged.
    if (!isNumberOrTruth(value))
        return value;
    const TField::TFieldType type = typeOfPostgresOid(oid);
    switch (type) {
    case TField::ftSmallint:
    case TField::ftInteger:
    case TField::ftLargeint:
    case TField::ftFloat:
        // For a numeric parameter only a truth value changes: it becomes 1 or 0 through the
        // non-native Boolean path. Numbers pass as they are.
        return value.metaType().id() == QMetaType::Bool ? BindStoredValue(value, TField::ftBoolean, false)
                                                        : value;
    case TField::ftBoolean:
    case TField::ftDate:
    case TField::ftDateTime:
    case TField::ftTime:
        // A number bound to a date parameter becomes canonical date text (0 gives "1899-12-30
        // 00:00:00"); a number bound to a Boolean parameter becomes a native true or false.
        return BindStoredValue(value, type, true);
    default:
        return value;
    }
}

// The statement with its "?" markers numbered as PostgreSQL names parameters ("$1", "$2", ...).
QString numberedMarkers(const QString &statement)
{
    // Quoted spans and comments are copied whole, so a "?" inside them is not numbered. Example:
    // "select ? where a = '?' and b = ?" becomes "select $1 where a = '?' and b = $2".
    QString out;
    out.reserve(statement.size() + 8);
    int marker = 0;
    for (qsizetype i = 0; i < statement.size();) {
        if (const qsizetype end = endOfQuoted(statement, i); end > i) {
            out += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (statement.at(i) == u'?') {
            out += u'$' + QString::number(++marker);
            ++i;
        } else {
            out += statement.at(i++);
        }
    }
    return out;
}

} // namespace

// ---- Statements ---------------------------------------------------------------------------

TParsedStatement ParseStatement(const QString &sql)
{
    // Replaces each ":name" outside quotes and comments with "?" and records the names in order,
    // duplicates included, so Markers[i] names the i-th bound value. Example: "a = :id or b = :id"
    // gives Text "a = ? or b = ?" and Markers {id, id}.
    TParsedStatement out;
    out.Text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        end = std::min(end, n);
        out.Text.append(QStringView(sql).mid(i, end - i));
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (const qsizetype end = endOfQuoted(sql, i); end > i) {
            copyUntil(end);
        } else if (c == u':' && next == u':') {
            // Both colons are copied together, so in "x::text" the word "text" is not read as a
            // parameter.
            copyUntil(i + 2); // a PostgreSQL cast
        } else if (c == u':' && isNameChar(next)) {
            // The name runs over name characters only; a ":" followed by anything else falls
            // through to the plain copy.
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            out.Markers.append(sql.mid(i + 1, end - i - 1));
            out.Text.append(u'?');
            i = end;
        } else {
            out.Text.append(c);
            ++i;
        }
    }
    return out;
}

QString LowerCaseSql(const QString &sql)
{
    // Lower-cases everything except string literals, quoted names and comments, which keep their
    // case. `plain` marks where the run not yet copied begins; that run is flushed before each
    // quoted span and once at the end. Example: SELECT "Name" FROM T becomes select "Name" from t.
    QString out;
    out.reserve(sql.size());
    qsizetype plain = 0; // where the text not yet copied begins
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype end = endOfQuoted(sql, i);
        if (end == i) {
            ++i;
            continue;
        }
        out += sql.mid(plain, i - plain).toLower();
        out += QStringView(sql).mid(i, end - i);
        i = plain = end;
    }
    out += sql.mid(plain).toLower();
    return out;
}

QString SingleTableOf(const QString &statement)
{
    // Tokens at parenthesis depth 0: words (dots included), quoted names, and single characters.
    QStringList tokens;
    // Finds the table of a plain "select ... from <table> [alias] [where/order/limit/...]" and
    // returns empty for anything else. First the text is split into tokens at parenthesis depth 0,
    // so subqueries and function calls never match keywords. Example: "select * from clients c
    // where id = 1" gives "clients", while "select a from t1, t2" fails at the ",".
    const QString s = statement;
    const qsizetype n = s.size();
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            const qsizetype eol = s.indexOf(u'\n', i);
            i = eol < 0 ? n : eol;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == u'(' || c == u')') {
            // Only the closing parenthesis that brings the depth back to 0 adds a token, so a
            // whole parenthesised part counts as one "()".
            depth += c == u'(' ? 1 : -1;
            if (depth == 0 && c == u')')
                tokens.append(QStringLiteral("()")); // a parenthesised part as one token
            ++i;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            // An unclosed quote runs to the end of the text.
            qsizetype close = s.indexOf(c, i + 1);
            close = close < 0 ? n : close + 1;
            // A quoted name may carry on with ".name" (schema and table).
            while (close < n && s.at(close) == u'.') {
                qsizetype end = close + 1;
                if (end < n && (s.at(end) == u'"' || s.at(end) == u'`')) {
                    const qsizetype q = s.indexOf(s.at(end), end + 1);
                    end = q < 0 ? n : q + 1;
                } else {
                    while (end < n && isNameChar(s.at(end)))
                        ++end;
                }
                close = end;
            }
            if (depth == 0)
                tokens.append(s.mid(i, close - i));
            i = close;
        } else if (isNameChar(c) || c == u'$') {
            // A word takes in dots, "$" and a quoted part right after a dot, so schema.table,
            // schema."Table" and "$1" each form one token.
            qsizetype end = i;
            while (end < n &&
                   (isNameChar(s.at(end)) || s.at(end) == u'.' || s.at(end) == u'$' ||
                    ((s.at(end) == u'"' || s.at(end) == u'`') && end > i && s.at(end - 1) == u'.'))) {
                if (s.at(end) == u'"' || s.at(end) == u'`') {
                    const qsizetype q = s.indexOf(s.at(end), end + 1);
                    end = q < 0 ? n : q + 1;
                } else {
                    ++end;
                }
            }
            if (depth == 0)
                tokens.append(s.mid(i, end - i));
            i = end;
        } else {
            if (depth == 0)
                tokens.append(QString(c));
            ++i;
        }
    }
    // A case-insensitive keyword test that is false past the last token.
    auto is = [&](qsizetype k, const char *word) {
        return k < tokens.size() && tokens[k].compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (!is(0, "select"))
        return {};
    // The first "from" at depth 0; one inside a subquery was never tokenized.
    qsizetype from = -1;
    for (qsizetype k = 1; k < tokens.size() && from < 0; ++k)
        if (is(k, "from"))
            from = k;
    if (from < 0 || from + 1 >= tokens.size())
        return {};
    // An "into" between select and from refuses the statement.
    for (qsizetype k = 1; k < from; ++k)
        if (is(k, "into"))
            return {};
    // The token after from must be a word or a quoted name; a "()" subquery or punctuation gives
    // empty.
    const QString table = tokens[from + 1];
    if (table == u"()" || !(isNameChar(table.at(0)) || table.at(0) == u'"' || table.at(0) == u'`'))
        return {};
    static const char *const ends[] = {"where", "order", "limit", "offset", "for", "fetch", ";"};
    qsizetype k = from + 2;
    auto endsHere = [&](qsizetype at) {
        if (at >= tokens.size())
            return true;
        for (const char *e : ends)
            if (is(at, e))
                return true;
        return false;
    };
    // Anything between the table and an ending keyword must be a single alias, with or without
    // "as"; a comma, a subquery or a join word refuses the statement.
    if (!endsHere(k)) {
        // An alias: "t", "as t".
        if (is(k, "as"))
            ++k;
        static const char *const refused[] = {"join",   "inner",     "left",  "right",  "full",
                                              "cross",  "natural",   "group", "having", "union",
                                              "except", "intersect", "window"};
        if (k >= tokens.size() || tokens[k] == u"," || tokens[k] == u"()")
            return {};
        for (const char *r : refused)
            if (is(k, r))
                return {};
        if (!endsHere(k + 1))
            return {};
    }
    // Grouping and set operations anywhere after the table refuse it, even when they come after
    // where.
    for (qsizetype j = from + 2; j < tokens.size(); ++j)
        if (is(j, "group") || is(j, "having") || is(j, "union") || is(j, "except") || is(j, "intersect"))
            return {};
    return table;
}

TField::TFieldType FieldTypeOfDeclaredType(const QString &declaredType, int *size)
{
    // Classifies a declared column type by substring tests in a fixed order, so earlier tests win:
    // "BIGINT" before the general "INT", "DATETIME" before "DATE", memo words before "CHAR". Size
    // is the first number in parentheses: "VARCHAR(40)" gives 40 and "NUMERIC(10,2)" gives 10;
    // without parentheses it is 0.
    const QString t = declaredType.trimmed().toUpper();
    if (size) {
        *size = 0;
        const qsizetype open = t.indexOf(u'(');
        if (open >= 0)
            *size = t.mid(open + 1, t.indexOf(u')', open) - open - 1).section(u',', 0, 0).trimmed().toInt();
    }
    // An empty declaration gives ftUnknown, and ReadResult then falls back to Qt's meta type.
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
    // Anything not recognised reads as a string.
    return TField::ftString;
}

QVariant BindValue(const Variant &value)
{
    // A parameter's Variant as the driver binds it. Empty and Null bind SQL NULL, dates bind as
    // canonical text, single, double and currency as double, UInt64 as unsigned, strings as text;
    // every other type binds as a 64-bit integer.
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
        return QVariant(canonicalDateText(value.asDoubleRaw(), false));
    case VarType::UInt64:
        return QVariant(static_cast<qulonglong>(value.asUInt64Raw()));
    case VarType::String:
    case VarType::OleStr:
    case VarType::UString:
        return QVariant(value.asStringRaw());
    default:
        return QVariant(static_cast<qlonglong>(value.asInt64Raw()));
    }
}

QVariant BindStoredValue(const QVariant &stored, TField::TFieldType type, bool nativeBoolean)
{
    // A stored record value as bound for its column. Booleans are true or false only on native
    // Boolean columns and 1 or 0 otherwise; dates and times become canonical text; other values
    // bind as stored.
    if (IsNullData(stored))
        return QVariant();
    switch (type) {
    case TField::ftBoolean:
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
    QSqlQuery query(connection.SqlDatabase());
    // Forward-only: every caller in this file reads the rows once, from first to last.
    query.setForwardOnly(true);
    bool ok;
    if (values.isEmpty()) {
        // Without values the text is executed unprepared.
        ok = query.exec(statement);
    } else {
        QList<QVariant> bound = values;
        // On engines other than PostgreSQL, ParameterTypes returns no types and every value is
        // bound unchanged.
        if (std::any_of(values.begin(), values.end(), isNumberOrTruth)) {
            const QList<int> types = connection.ParameterTypes(statement);
            // Values beyond the reported types are bound as given.
            for (qsizetype i = 0; i < bound.size() && i < types.size(); ++i)
                bound[i] = valueOfParameterType(bound[i], types[i]);
        }
        ok = query.prepare(statement);
        if (ok) {
            for (const QVariant &v : std::as_const(bound))
                query.addBindValue(v);
            ok = query.exec();
        }
    }
    // Success returns the query positioned before its first row.
    if (!ok)
        throwSqlError(query.lastError());
    return query;
}

QList<TTableColumn> TableColumns(TDbConnection &connection, const QString &table)
{
    // Each column's KeyOrdinal is its position in the primary key, from 1, or 0 when it is outside
    // the key. An empty table name gives no columns without asking the database.
    QList<TTableColumn> columns;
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
        // Surrounding quotes come off before the driver quotes the name again.
        if (name.size() > 1 && (name.startsWith(u'"') || name.startsWith(u'`')))
            name = name.mid(1, name.size() - 2);
        const QSqlDatabase db = connection.SqlDatabase();
        const QString sql = QStringLiteral("PRAGMA %1table_info(%2)")
                                .arg(schema.isEmpty() ? QString() : schema + u'.',
                                     db.driver()->escapeIdentifier(name, QSqlDriver::TableName));
        QSqlQuery q = ExecuteStatement(connection, sql, {});
        while (q.next()) {
            TTableColumn c;
            // table_info result columns: 1 name, 2 declared type, 3 not-null flag, 5 position in
            // the primary key.
            c.Name = q.value(1).toString();
            c.TypeName = q.value(2).toString();
            c.NotNull = q.value(3).toInt() != 0;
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
            // Columns read: name, formatted type, not-null, whether the type id is the one
            // typeOfPostgresOid reads as Boolean, and the column's ordinal in the primary-key
            // index (0 when none).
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
        // The listing marks key members with "PRI" but gives no position, so members are numbered
        // in column order.
        int key = 0;
        while (q.next()) {
            TTableColumn c;
            c.Name = q.value(0).toString();
            c.TypeName = q.value(1).toString();
            c.NotNull = q.value(2).toString().compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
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
    static QAtomicInt counter;
    // Qt keeps each QSqlDatabase under a name, so every object gets its own. The atomic counter
    // keeps names unique across threads, numbering from 1.
    connectionName_ = QStringLiteral("kv-connection-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

TDbConnection::~TDbConnection()
{
    Disconnect();
}

QString TDbConnection::DriverOfProtocol(const QString &protocol)
{
    // Matches the trimmed, lower-cased protocol by prefix, so "SQLite-3" gives "QSQLITE"; an
    // unrecognised protocol gives an empty driver name.
    const QString p = protocol.trimmed().toLower();
    if (p.startsWith(QLatin1String("sqlite")) || p == u"qsqlite")
        return QStringLiteral("QSQLITE");
    if (p.startsWith(QLatin1String("postgres")) || p == u"qpsql")
        return QStringLiteral("QPSQL");
    if (p.startsWith(QLatin1String("mysql")) || p.startsWith(QLatin1String("mariadb")) || p == u"qmysql")
        return QStringLiteral("QMYSQL");
    return QString();
}

TDbConnection::TEngine TDbConnection::Engine() const
{
    // Derived from the protocol on every call. An unknown protocol throws here, so each engine
    // switch in this file sees a known engine.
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
    // Asks Qt without opening: database(name, false) does not connect.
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
    // Returns at once when already open. Otherwise any stale registration is removed and a fresh
    // one is configured (host and port only when set, properties joined with ";" as connect
    // options) and opened.
    if (Connected())
        return;
    Engine(); // an unknown protocol stops here
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
    // The QSqlDatabase handle lives in an inner block so that it is destroyed before
    // removeDatabase runs. The error is copied out first; a failed open is unregistered and then
    // thrown.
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
        db.setConnectOptions(properties_.join(u';'));
        if (db.open())
            return;
        error = db.lastError();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    throwSqlError(error);
}

void TDbConnection::Disconnect()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    // Emitted while the database is still open: every dataset that Fetch linked to this connection
    // closes now.
    emit disconnecting();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    // The cached parameter types go with the connection and are asked for again after a reconnect.
    parameterTypes_.clear();
}

QSqlDatabase TDbConnection::SqlDatabase()
{
    // Connects on demand, so every statement run through here first opens the connection, which
    // throws when it cannot.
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
        // SQLite's own sqlite_ tables are left out; the backslash escapes the underscore, which
        // like would otherwise match as any character.
        sql = QStringLiteral(
            "select name from sqlite_master where type = 'table' and name not like 'sqlite\\_%' "
            "escape '\\' order by name");
        break;
    case engPostgreSQL:
        // PostgreSQL lists only base tables of the current schema.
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
    // Only PostgreSQL is asked; the results are cached by statement text.
    if (Engine() != engPostgreSQL)
        return {};
    if (const auto it = parameterTypes_.constFind(statement); it != parameterTypes_.cend())
        return *it;
    // The server's own inference: the statement prepared under a name of ours, whose parameter
    // types the server lists.
    const QString name = QStringLiteral("kv_parameter_types");
    // The markers become $1, $2, ... because prepare takes numbered parameters. A statement whose
    // parameter types the server cannot infer throws here.
    ExecuteStatement(*this, QStringLiteral("prepare %1 as %2").arg(name, numberedMarkers(statement)), {});
    QList<int> types;
    {
        QSqlQuery q = ExecuteStatement(*this,
                                       QStringLiteral("select parameter_types::oid[]::text from "
                                                      "pg_prepared_statements where name = '%1'")
                                           .arg(name),
                                       {});
        if (q.next()) {
            const QString list = q.value(0).toString(); // "{1082,16}"
            // The braces are stripped and each id parsed; an empty list gives no types.
            for (const QString &oid : list.mid(1, list.size() - 2).split(u',', Qt::SkipEmptyParts))
                types.append(oid.toInt());
        }
    }
    // Removed again so that the fixed name is free for the next lookup.
    ExecuteStatement(*this, QStringLiteral("deallocate ") + name, {});
    // Statements are few and repeat; a bound keeps a program that builds many from growing.
    if (parameterTypes_.size() >= 512)
        parameterTypes_.clear();
    parameterTypes_.insert(statement, types);
    return types;
}

// ---- TParam, TParams ----------------------------------------------------------------------

void TParam::setAsDateTime(const QDateTime &v)
{
    // An invalid date and time sets Null rather than a day count.
    value_ = v.isValid() ? Variant::date(DateTimeToDays(v)) : Variant::null();
}

TParam &TParams::operator[](int index)
{
    // Indexes run from 0 to the count minus 1; any other index throws.
    if (index < 0 || index >= items_.size())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[index];
}

const TParam &TParams::operator[](int index) const
{
    // Shares the bounds check of the non-const overload.
    return const_cast<TParams &>(*this)[index];
}

TParam *TParams::FindParam(const QString &name)
{
    // Compares without regard to case and returns the first parameter of that name.
    for (TParam &p : items_)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParam *TParams::FindParam(const QString &name) const
{
    return const_cast<TParams &>(*this).FindParam(name);
}

TParam &TParams::ParamByName(const QString &name)
{
    TParam *p = FindParam(name);
    // Unlike FindParam, a missing name throws.
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

// ---- TSqlDataSet --------------------------------------------------------------------------

TSqlDataSet::TSqlDataSet(QObject *owner) : TDataSet(owner) {}

TSqlDataSet::~TSqlDataSet() = default;

bool TSqlDataSet::CanModify() const
{
    // Writable only while open and after PrepareWriteBack found a table to write to.
    return Active() && !updateTable_.isEmpty();
}

QString TSqlDataSet::LiveTable(const QString &) const
{
    // This base class names no table, so its results stay read-only.
    return {};
}

void TSqlDataSet::InternalOpen()
{
    // Opening and refreshing both run the statement again through Fetch.
    Fetch();
}

void TSqlDataSet::InternalRefresh()
{
    Fetch();
}

void TSqlDataSet::Fetch()
{
    // Runs the select with its bound values, requires a result set, and replaces definitions and
    // rows through ReadResult. Then it remembers the connection, stores the statement text and
    // prepares write-back; a failure before that leaves those unchanged.
    TDbConnection *connection = ResolveConnection();
    if (!connection)
        Error(QStringLiteral("No database connection"));
    QList<QVariant> values;
    const TParsedStatement statement = SelectStatement(values);
    if (statement.Text.trimmed().isEmpty())
        Error(QStringLiteral("No SQL statement available"));
    QSqlQuery query = ExecuteStatement(*connection, statement.Text, values);
    if (!query.isSelect())
        Error(QStringLiteral("The statement returns no rows (run it with ExecSQL)"));
    ReadResult(query, *connection);
    query.finish();
    // The disconnecting link is remade only when the connection changes, so refreshes do not stack
    // connections.
    if (openConnection_ != connection) {
        disconnect(closeLink_);
        openConnection_ = connection;
        closeLink_ = connect(connection, &TDbConnection::disconnecting, this, [this] { Close(); });
    }
    statement_ = statement.Text;
    // An empty table name from LiveTable leaves the result read-only.
    PrepareWriteBack(LiveTable(statement.Text));
}

QList<int> TSqlDataSet::RecordKeyColumns()
{
    // Columns that find the current record again after a refresh. A writable result uses its
    // write-back key columns.
    if (!updateTable_.isEmpty())
        return keyColumns_;
    // A read-only select on one table: its primary key, when the rows carry all of it.
    const QString table = SingleTableOf(statement_);
    // When the statement reads no single table, or the dataset is not open, the list is empty, so
    // all columns are compared.
    if (table.isEmpty() || !openConnection_)
        return {};
    QList<int> key;
    const QList<TFieldDef> &defs = FieldDefs();
    for (const TTableColumn &c : TableColumns(*openConnection_, table)) {
        if (c.KeyOrdinal == 0)
            continue;
        // Definition indexes of the key columns, in the catalog's column order; when any key
        // column is missing from the result, the whole key is dropped.
        const int def = indexOfName(defs, c.Name);
        if (def < 0)
            return {};
        key.append(def);
    }
    return key;
}

void TSqlDataSet::ReadResult(QSqlQuery &query, TDbConnection &connection)
{
    // One field definition per result column, then every row converted to its stored form.
    // PostgreSQL columns are typed by type id; SQLite columns by the declared type of their source
    // table's column, each table's catalog read once per result; whatever is still unknown, MySQL
    // included, by Qt's meta type.
    const QSqlRecord record = query.record();
    const int count = record.count();
    const TDbConnection::TEngine engine = connection.Engine();
    QList<TFieldDef> defs;
    QHash<QString, QList<TTableColumn>> tables;
    for (int i = 0; i < count; ++i) {
        const QSqlField f = record.field(i);
        TFieldDef def;
        def.Name = f.name();
        def.DataType = TField::ftUnknown;
        if (engine == TDbConnection::engPostgreSQL) {
            def.DataType = typeOfPostgresOid(f.typeID());
            def.NativeBoolean = def.DataType == TField::ftBoolean;
            // Only string columns take a size, the driver's length, with a negative length read as
            // 0.
            if (def.DataType == TField::ftString)
                def.Size = std::max(0, f.length());
        } else if (engine == TDbConnection::engSQLite && !f.tableName().isEmpty()) {
            // SQLite reports the storage class of the first row's value; the declared type of
            // the table's column tells Booleans, small integers and dates apart.
            auto it = tables.find(f.tableName());
            if (it == tables.end())
                it = tables.insert(f.tableName(), TableColumns(connection, f.tableName()));
            for (const TTableColumn &c : std::as_const(*it))
                if (c.Name.compare(def.Name, Qt::CaseInsensitive) == 0) {
                    def.DataType = FieldTypeOfDeclaredType(c.TypeName, &def.Size);
                    break;
                }
        }
        if (def.DataType == TField::ftUnknown)
            def.DataType = typeOfMetaType(f.metaType());
        defs.append(def);
    }
    SetFieldDefs(defs);
    QList<TField::TFieldType> types;
    for (const TFieldDef &d : std::as_const(defs))
        types.append(d.DataType);
    std::vector<TRecordValues> &rows = Rows();
    rows.clear();
    // size() is -1 when the driver cannot tell the count, so only a known count reserves room.
    if (query.size() > 0)
        rows.reserve(static_cast<size_t>(query.size()));
    while (query.next()) {
        TRecordValues row;
        row.reserve(count);
        // Each value is converted with its column's definition type.
        for (int i = 0; i < count; ++i)
            row.append(NormalizeValue(types[i], query.value(i)));
        rows.push_back(std::move(row));
    }
    // next() returns false on an error as well as at the end, so the last error decides whether
    // the rows are complete.
    if (query.lastError().isValid())
        throwSqlError(query.lastError());
}

void TSqlDataSet::PrepareWriteBack(const QString &table)
{
    // Everything is cleared first, so an empty table name, a missing connection or a refusal below
    // leaves the dataset read-only, with tableColumnOf_ all -1.
    updateTable_.clear();
    tableColumns_.clear();
    keyColumns_.clear();
    primaryKey_ = false;
    const QList<TFieldDef> &defs = FieldDefs();
    tableColumnOf_ = QList<int>(defs.size(), -1);
    if (table.isEmpty() || !openConnection_)
        return;
    const QList<TTableColumn> columns = TableColumns(*openConnection_, table);
    QList<bool> used(columns.size(), false);
    bool any = false;
    // Maps each definition to the first table column of the same name not used yet, so a duplicate
    // result name maps at most once.
    for (int i = 0; i < defs.size(); ++i)
        for (int j = 0; j < columns.size(); ++j)
            if (!used[j] && columns[j].Name.compare(defs[i].Name, Qt::CaseInsensitive) == 0) {
                tableColumnOf_[i] = j;
                used[j] = true;
                any = true;
                break;
            }
    // When no result column belongs to the table, the result stays read-only.
    if (!any)
        return;
    // The primary key when the rows carry all of it; else every written column's old value.
    QList<std::pair<int, int>> key;
    bool wholeKey = true;
    for (int j = 0; j < columns.size(); ++j)
        if (columns[j].KeyOrdinal > 0) {
            const int def = static_cast<int>(tableColumnOf_.indexOf(j));
            if (def < 0)
                wholeKey = false;
            // Pairs of key position and definition index; sorting them puts the key columns in
            // primary-key order. Example: with primary key (b, a) and result columns a, b,
            // keyColumns_ becomes {1, 0}.
            key.append({columns[j].KeyOrdinal, def});
        }
    // Rows that lack part of their table's key cannot be told apart: such a result stays
    // read-only rather than have one edit rewrite every row with the same values.
    if (!key.isEmpty() && !wholeKey)
        return;
    std::sort(key.begin(), key.end());
    primaryKey_ = !key.isEmpty();
    if (primaryKey_) {
        for (const auto &k : std::as_const(key))
            keyColumns_.append(k.second);
    } else {
        // Without a primary key every mapped column takes part in the match, and CheckOneRecord
        // guards against duplicate rows.
        for (int i = 0; i < defs.size(); ++i)
            if (tableColumnOf_[i] >= 0)
                keyColumns_.append(i);
    }
    tableColumns_ = columns;
    // Set last, because it is what CanModify and the write methods test.
    updateTable_ = table;
}

void TSqlDataSet::InternalClose()
{
    // Drops the link to the connection and all write-back state, so a closed dataset neither
    // reacts to disconnecting nor writes.
    disconnect(closeLink_);
    openConnection_ = nullptr;
    updateTable_.clear();
    tableColumns_.clear();
    keyColumns_.clear();
    tableColumnOf_.clear();
}

QString TSqlDataSet::Column(int def) const
{
    // The table's own spelling of the column, quoted by the driver. Valid only for definitions
    // whose tableColumnOf_ is 0 or more.
    return openConnection_->SqlDatabase().driver()->escapeIdentifier(tableColumns_[tableColumnOf_[def]].Name,
                                                                     QSqlDriver::FieldName);
}

QString TSqlDataSet::MatchCondition(const QList<int> &defs, const TRecordValues &record,
                                    QList<QVariant> &values) const
{
    // Builds "col = ? and ..." over the given definitions and appends the bound values to `values`
    // in the same order. A Null becomes "is null" with no bound value. Example: defs {0, 2} of (7,
    // x, Null) give "id = ? and note is null" with values {7}.
    QStringList parts;
    for (int def : defs) {
        if (IsNullData(record[def])) {
            parts.append(Column(def) + QStringLiteral(" is null"));
        } else {
            parts.append(Column(def) + QStringLiteral(" = ?"));
            values.append(BindStoredValue(record[def], ColumnType(def),
                                          tableColumns_[tableColumnOf_[def]].NativeBoolean));
        }
    }
    return parts.join(QStringLiteral(" and "));
}

// A table without a primary key names a record by all its values, which other records may
// share: the change is refused unless exactly one record has them.
void TSqlDataSet::CheckOneRecord(const QString &where, const QList<QVariant> &values) const
{
    // With a primary key the match names one row at most, so nothing is counted.
    if (primaryKey_)
        return;
    QSqlQuery q =
        ExecuteStatement(*openConnection_,
                         QStringLiteral("select count(*) from %1 where %2").arg(updateTable_, where), values);
    const qlonglong count = q.next() ? q.value(0).toLongLong() : 0;
    if (count == 0)
        Error(recordChanged());
    // Example: three matching rows give "from 2 other record(s)".
    if (count > 1)
        Error(QStringLiteral("The record cannot be told apart from %1 other record(s) with the same values")
                  .arg(count - 1));
}

void TSqlDataSet::CheckUnchanged(const QList<int> &defs, const TRecordValues &old) const
{
    // Without a key the values are all a record has to be found by.
    if (!primaryKey_)
        Error(recordChanged());
    // Reads the guarded columns again by the key alone, converts them as rows are read, and
    // compares each with the old value; a missing row or any difference throws, and nothing is
    // written.
    QList<QVariant> keyValues;
    const QString where = MatchCondition(keyColumns_, old, keyValues);
    QStringList names;
    for (int def : defs)
        names.append(Column(def));
    QSqlQuery q = ExecuteStatement(*openConnection_,
                                   QStringLiteral("select %1 from %2 where %3")
                                       .arg(names.join(QStringLiteral(", ")), updateTable_, where),
                                   keyValues);
    if (!q.next())
        Error(recordChanged());
    for (int k = 0; k < defs.size(); ++k)
        if (!sameData(NormalizeColumn(defs[k], q.value(k)), old[defs[k]]))
            Error(QStringLiteral("Another user changed the record since it was read: nothing was written"));
}

void TSqlDataSet::ReadBack(QSqlQuery &query, TRecordValues &values) const
{
    // Copies the returned row into the record by name, only for definitions mapped to the table;
    // other result columns keep their values.
    const QSqlRecord record = query.record();
    const QList<TFieldDef> &defs = FieldDefs();
    for (int c = 0; c < record.count(); ++c) {
        const int def = indexOfName(defs, record.fieldName(c));
        if (def >= 0 && tableColumnOf_[def] >= 0)
            values[def] = NormalizeColumn(def, query.value(c));
    }
}

void TSqlDataSet::InternalPost(TRecordValues &values, const TRecordValues *old)
{
    // Both insert and update need the state that PrepareWriteBack left.
    if (!openConnection_ || updateTable_.isEmpty())
        Error(QStringLiteral("Cannot modify a read-only dataset"));
    TDbConnection &connection = *openConnection_;
    // PostgreSQL and SQLite (3.35 on) hand back the written row with its defaults and
    // generated keys; MySQL gives the generated key only.
    const bool returning = connection.Engine() != TDbConnection::engMySQL;
    QStringList names;
    QList<QVariant> binds;
    QString sql;
    // An insert writes only the mapped columns that hold a value, so the table's defaults fill the
    // Null ones.
    if (!old) {
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            if (tableColumnOf_[i] >= 0 && !IsNullData(values[i])) {
                names.append(Column(i));
                marks.append(QStringLiteral("?"));
                binds.append(BindStoredValue(values[i], ColumnType(i),
                                             tableColumns_[tableColumnOf_[i]].NativeBoolean));
            }
        // With no value at all, PostgreSQL and SQLite get "default values" and MySQL gets "()
        // values ()".
        if (names.isEmpty())
            sql = QStringLiteral("insert into %1 %2")
                      .arg(updateTable_,
                           returning ? QStringLiteral("default values") : QStringLiteral("() values ()"));
        else
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(updateTable_, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (returning)
            sql += QStringLiteral(" returning *");
        QSqlQuery q = ExecuteStatement(connection, sql, binds);
        if (returning) {
            if (q.next())
                ReadBack(q, values);
        } else if (keyColumns_.size() == 1 && IsNullData(values[keyColumns_[0]]) &&
                   q.lastInsertId().isValid()) {
            values[keyColumns_[0]] = NormalizeColumn(keyColumns_[0], q.lastInsertId());
        }
        return;
    }
    // Where changed: the record is written only while it still holds, besides its key, what was
    // read in the columns this edit changes, so that no other user's change is overwritten
    // unseen; changes to its other columns stay.
    QList<int> guarded = keyColumns_;
    // Only mapped columns whose value changed are set, and each of them joins the guarded columns.
    // Example: key id and price changed from 5 to 6 give "update t set price = ? where id = ? and
    // price = ?" with the values {6, id, 5}.
    for (int i = 0; i < values.size(); ++i) {
        if (tableColumnOf_[i] < 0)
            continue;
        if (sameData(values[i], (*old)[i]))
            continue;
        names.append(Column(i) + QStringLiteral(" = ?"));
        binds.append(
            BindStoredValue(values[i], ColumnType(i), tableColumns_[tableColumnOf_[i]].NativeBoolean));
        if (!guarded.contains(i))
            guarded.append(i);
    }
    // Nothing changed: no statement runs.
    if (names.isEmpty())
        return;
    QList<QVariant> whereValues;
    const QString where = MatchCondition(guarded, *old, whereValues);
    // For a table without a primary key this throws, before anything is written, unless exactly
    // one row matches.
    CheckOneRecord(where, whereValues);
    sql = QStringLiteral("update %1 set %2 where ").arg(updateTable_, names.join(QStringLiteral(", ")));
    const QString back = returning ? QStringLiteral(" returning *") : QString();
    QSqlQuery q = ExecuteStatement(connection, sql + where + back, binds + whereValues);
    // With returning, a written row comes back as a result row; without it, the affected-row count
    // tells.
    bool written = returning ? q.next() : q.numRowsAffected() > 0;
    if (!written) {
        // The database may spell a value otherwise than this layer binds it (a date kept as
        // '2024-01-31', a truth value as -1): the record is written by its key alone once its
        // values, read as the rows are read, show that nobody changed it.
        CheckUnchanged(guarded, *old);
        QList<QVariant> keyValues;
        const QString byKey = MatchCondition(keyColumns_, *old, keyValues);
        // The same assignments, now matched by the key alone.
        q = ExecuteStatement(connection, sql + byKey + back, binds + keyValues);
        written = returning ? q.next() : q.numRowsAffected() > 0;
        if (!written)
            Error(recordChanged());
    }
    // The record takes the values the database holds for the written row.
    if (returning)
        ReadBack(q, values);
}

void TSqlDataSet::InternalDelete(const TRecordValues &values)
{
    if (!openConnection_ || updateTable_.isEmpty())
        Error(QStringLiteral("Cannot modify a read-only dataset"));
    // By the key alone: a delete changes no column, and the record the user chose goes even
    // when another user has changed some of its values since.
    QList<QVariant> binds;
    // One value per key column; without a primary key these are all the mapped columns.
    const QString where = MatchCondition(keyColumns_, values, binds);
    CheckOneRecord(where, binds);
    QSqlQuery q = ExecuteStatement(*openConnection_,
                                   QStringLiteral("delete from %1 where %2").arg(updateTable_, where), binds);
    // No row deleted means the record is gone or its key no longer matches.
    if (q.numRowsAffected() == 0)
        Error(recordChanged());
}

void TSqlDataSet::FollowMaster(TDataSource *masterSource, TField *field)
{
    // Reopens this detail dataset when the master's record, rows or position change, which arrive
    // as a null field. Single field changes, a closed detail or master, and a master that is this
    // dataset itself are all ignored.
    TDataSet *master = masterSource ? masterSource->DataSet() : nullptr;
    if (field || !Active() || !master || master == this || !master->Active())
        return;
    // Controls see one data change for the whole close and reopen, and are enabled again even when
    // reopening throws.
    DisableControls();
    try {
        Close();
        Open();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// ---- Queries ------------------------------------------------------------------------------

TCustomSqlQuery::TCustomSqlQuery(QObject *owner) : TSqlDataSet(owner) {}

void TCustomSqlQuery::setSQL(const QStringList &lines)
{
    // Closes first, so an open dataset never shows rows of text it no longer has.
    Close();
    sql_ = lines;
    // The parameters of the new text, keeping the values of those whose names remain.
    TParams fresh;
    for (const QString &name : ParseStatement(SQLText()).Markers) {
        // A name that appears more than once in the text gives a single parameter.
        if (fresh.FindParam(name))
            continue;
        TParam p(name);
        if (const TParam *old = params_.FindParam(name))
            p.setValue(old->Value());
        fresh.Add(p);
    }
    params_ = fresh;
}

TParsedStatement TCustomSqlQuery::BoundStatement(QList<QVariant> &values)
{
    // Linked to an open master other than itself, each parameter named like a master field takes
    // that field's current value before binding.
    if (dataSource_ && dataSource_->DataSet() && dataSource_->DataSet()->Active() &&
        dataSource_->DataSet() != this) {
        TDataSet *master = dataSource_->DataSet();
        for (TParam &p : params_)
            if (TField *f = master->FindField(p.Name()))
                p.setValue(f->Value());
    }
    TParsedStatement statement = ParseStatement(SQLText());
    for (const QString &name : std::as_const(statement.Markers)) {
        const TParam *p = params_.FindParam(name);
        // One bound value per marker, in order; a marker with no parameter binds Null.
        values.append(p ? BindValue(p->Value()) : QVariant());
    }
    return statement;
}

TParsedStatement TCustomSqlQuery::SelectStatement(QList<QVariant> &values)
{
    // A query's select is its own SQL with its parameters bound.
    return BoundStatement(values);
}

void TCustomSqlQuery::ExecSQL()
{
    // Runs the text without requiring a result set; rowsAffected_ takes the driver's count, which
    // is -1 when it cannot tell.
    TDbConnection *connection = ResolveConnection();
    if (!connection)
        Error(QStringLiteral("No database connection"));
    QList<QVariant> values;
    const TParsedStatement statement = BoundStatement(values);
    if (statement.Text.trimmed().isEmpty())
        Error(QStringLiteral("No SQL statement available"));
    QSqlQuery q = ExecuteStatement(*connection, statement.Text, values);
    rowsAffected_ = q.numRowsAffected();
}

void TCustomSqlQuery::setDataSource(TDataSource *source)
{
    // The old source's signals to this object are all dropped. The new source's dataChange reaches
    // FollowMaster, and the lambda reads dataSource_ when it fires.
    if (source == dataSource_)
        return;
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
    dataSource_ = source;
    if (source)
        connect(source, &TDataSource::dataChange, this,
                [this](TField *field) { FollowMaster(dataSource_, field); });
}

TSqlQuery::TSqlQuery(QObject *owner) : TCustomSqlQuery(owner) {}

TDbConnection *TSqlQuery::ResolveConnection()
{
    // Requires an assigned connection and opens it when it is closed.
    if (!connection_)
        Error(QStringLiteral("No database connection"));
    connection_->Connect();
    return connection_;
}

QString TSqlQuery::LiveTable(const QString &statement) const
{
    // Writable only when requestLive_ is set and the statement reads a single table.
    return requestLive_ ? SingleTableOf(statement) : QString();
}

TReadOnlyQuery::TReadOnlyQuery(QObject *owner) : TCustomSqlQuery(owner) {}

TDbConnection *TReadOnlyQuery::ResolveConnection()
{
    // Requires an assigned connection and opens it when it is closed.
    if (!connection_)
        Error(QStringLiteral("No database connection"));
    connection_->Connect();
    return connection_;
}

TMetadata::TMetadata(QObject *owner) : TSqlDataSet(owner) {}

TDbConnection *TMetadata::ResolveConnection()
{
    // Requires an assigned connection and opens it when it is closed.
    if (!connection_)
        Error(QStringLiteral("No database connection"));
    connection_->Connect();
    return connection_;
}

TParsedStatement TMetadata::SelectStatement(QList<QVariant> &)
{
    // No statement at all: InternalOpen is overridden below and never calls Fetch.
    return {};
}

void TMetadata::InternalOpen()
{
    // Fills rows from the catalog instead of a select: one TABLE_NAME column for mdTables, else
    // one row per column of tableName_. No write-back is prepared here.
    TDbConnection *connection = ResolveConnection();
    std::vector<TRecordValues> &rows = Rows();
    rows.clear();
    if (metadataType_ == mdTables) {
        SetFieldDefs({TFieldDef{QStringLiteral("TABLE_NAME"), TField::ftString, 0, false, false}});
        for (const QString &name : connection->GetTableNames())
            rows.push_back(TRecordValues{name});
        return;
    }
    SetFieldDefs({TFieldDef{QStringLiteral("COLUMN_NAME"), TField::ftString, 0, false, false},
                  TFieldDef{QStringLiteral("TYPE_NAME"), TField::ftString, 0, false, false},
                  TFieldDef{QStringLiteral("NOT_NULL"), TField::ftBoolean, 0, false, false},
                  TFieldDef{QStringLiteral("PRIMARY_KEY"), TField::ftInteger, 0, false, false}});
    for (const TTableColumn &c : TableColumns(*connection, tableName_))
        rows.push_back(TRecordValues{c.Name, c.TypeName, c.NotNull, c.KeyOrdinal});
}

} // namespace kv
