#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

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
// The table of a "select ... from <table> [alias] [where|order by|limit ...]" statement; empty for
// anything else (joins, several tables, subqueries, grouping), which cannot be written back.
QString SingleTableOf(const QString &statement);
// The statement with its "?" markers (outside literals, quoted names and comments) numbered as
// PostgreSQL names parameters ("$1", "$2", ...).
QString NumberedMarkers(const QString &statement);

// A table or field name that may go into a statement's text: letters, digits, "_" and "."
// only (names taken from properties and settings files are checked with it).
bool IsPlainIdentifier(const QString &name);

// A table or field name that passed IsPlainIdentifier: the only kind of name that statements
// paste. Only the check makes one, so a name read from a property that the inspector or a
// plug-in may change is checked where the statement is made, not once when it was set.
class SqlName {
public:
    // The name, or nothing when it is no plain identifier.
    static std::optional<SqlName> Checked(const QString &name);
    const QString &Text() const { return text_; }

private:
    explicit SqlName(const QString &text) : text_(text) {}
    QString text_;
};

inline QString operator+(const QString &sql, const SqlName &name)
{
    return sql + name.Text();
}
inline QString operator+(const SqlName &name, const QString &sql)
{
    return name.Text() + sql;
}

} // namespace kv
