/*
 * Scans SQL text one character at a time and passes string literals, quoted names and comments
 * through untouched, with the two helpers below finding where each of these ends. ParseStatement
 * turns ":name" markers into "?", LowerCaseSql lowercases everything else, and NumberedMarkers
 * renumbers "?" markers as "$1", "$2". SingleTableOf splits the top level of a statement into
 * tokens and accepts only a simple select from one table. IsPlainIdentifier and SqlName::Checked
 * gate the names that statements paste into their text.
 */
#include "platform/db/SqlText.h"

#include <QStringView>

#include <algorithm>

namespace kv {

namespace {

bool isNameChar(QChar c)
{
    // isLetterOrNumber accepts letters and digits of any script; "$" and "." are not name
    // characters here.
    return c.isLetterOrNumber() || c == u'_';
}

// One past the end of the comment that starts at `i` (an unclosed one runs to the end of the
// text); `i` itself when none starts there.
qsizetype endOfComment(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(i);
    const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
    if (c == u'-' && next == u'-') {
        const qsizetype eol = sql.indexOf(u'\n', i);
        // The newline itself is not part of the comment, so callers copy it or skip it as ordinary
        // text.
        return eol < 0 ? n : eol;
    }
    if (c == u'/' && next == u'*') {
        const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
        return close < 0 ? n : close + 2;
    }
    return i;
}

// One past the end of the string literal, quoted name or comment that starts at `i` (an unclosed
// one runs to the end of the text); `i` itself when none starts there.
qsizetype endOfQuoted(const QString &sql, qsizetype i)
{
    const QChar c = sql.at(i);
    if (c == u'\'' || c == u'"' || c == u'`') {
        const qsizetype close = sql.indexOf(c, i + 1);
        return close < 0 ? sql.size() : close + 1; // a doubled quote closes and opens again
    }
    return endOfComment(sql, i);
}

} // namespace

TParsedStatement ParseStatement(const QString &sql)
{
    TParsedStatement out;
    out.Text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Clamps `end` to the text's length and moves `i` there, so an unclosed literal or comment is
    // copied to the end of the text.
    auto copyUntil = [&](qsizetype end) {
        end = std::min(end, n);
        out.Text.append(QStringView(sql).mid(i, end - i));
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        // The quoted check comes first, so a colon inside a literal or comment, as in ':x', is
        // never taken as a marker.
        if (const qsizetype end = endOfQuoted(sql, i); end > i) {
            copyUntil(end);
        } else if (c == u':' && next == u':') {
            // Both colons are consumed together; stepping over only one would make "a::text" yield
            // the marker "text".
            copyUntil(i + 2); // a PostgreSQL cast
        } else if (c == u':' && isNameChar(next)) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            // Every occurrence is recorded, repeats included: "id = :id or p = :ID" gives Text "id
            // = ? or p = ?" and Markers ["id", "ID"].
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
    QString out;
    out.reserve(sql.size());
    // Unquoted text is lowercased in runs: each run ends where a quoted part or comment begins,
    // and that part is copied as it stands. For example, SELECT 'AbC' FROM T becomes select 'AbC'
    // from t.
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
    // Lowercases the text after the last quoted part, or the whole statement when it has none.
    out += sql.mid(plain).toLower();
    return out;
}

QString SingleTableOf(const QString &statement)
{
    // Tokens at parenthesis depth 0: words (dots included), quoted names, and single characters.
    QStringList tokens;
    const QString s = statement;
    const qsizetype n = s.size();
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (const qsizetype end = endOfComment(s, i); end > i) {
            i = end;
        } else if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
            if (depth == 0 && c == u')')
                tokens.append(QStringLiteral("()")); // a parenthesised part as one token
            ++i;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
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
    auto is = [&](qsizetype k, const char *word) {
        return k < tokens.size() && tokens[k].compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (!is(0, "select"))
        return {};
    qsizetype from = -1;
    for (qsizetype k = 1; k < tokens.size() && from < 0; ++k)
        if (is(k, "from"))
            from = k;
    if (from < 0 || from + 1 >= tokens.size())
        return {};
    // Refuses "select ... into ...", which creates or fills another table instead of reading one.
    for (qsizetype k = 1; k < from; ++k)
        if (is(k, "into"))
            return {};
    const QString table = tokens[from + 1];
    // The table token must start with a name character or a quote. This rules out a subquery and
    // punctuation such as "*".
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
    // Example: "select * from t x where a = 1" has tokens select, *, from, t, x, where, …. The
    // alias "x" is followed by "where", so the result is "t". With "from a, b", the token after
    // "a" is ",", and the result is empty.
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
    // Grouping or a set operation anywhere after the table, including after "where", makes the
    // statement unwritable.
    for (qsizetype j = from + 2; j < tokens.size(); ++j)
        if (is(j, "group") || is(j, "having") || is(j, "union") || is(j, "except") || is(j, "intersect"))
            return {};
    // The table is returned as it is written, with any schema and quotes kept.
    return table;
}

QString NumberedMarkers(const QString &statement)
{
    QString out;
    out.reserve(statement.size() + 8);
    int marker = 0;
    for (qsizetype i = 0; i < statement.size();) {
        if (const qsizetype end = endOfQuoted(statement, i); end > i) {
            out += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (statement.at(i) == u'?') {
            // Markers are numbered in order of appearance: "a = ? and b = ?" becomes "a = $1 and b
            // = $2". A "?" inside a literal stays as it is.
            out += u'$' + QString::number(++marker);
            ++i;
        } else {
            out += statement.at(i++);
        }
    }
    return out;
}

bool IsPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    // "." is allowed so that schema.table passes. Spaces, quotes and operators fail the check.
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; });
}

std::optional<SqlName> SqlName::Checked(const QString &name)
{
    // The constructor is private, so this check is the only way to obtain a SqlName. An empty name
    // fails the check.
    if (!IsPlainIdentifier(name))
        return std::nullopt;
    return SqlName(name);
}

} // namespace kv
