// Reads any bytes (as Latin-1, whose lower case keeps one character for one) as an SQL text and
// checks the statement scanner against a plain character-by-character reading of the same text:
// lower-casing keeps every string literal, quoted name and comment byte for byte and lowers the
// rest; the parameter markers found are exactly the ":name" runs outside them; numbering the "?"
// markers and finding the single table cannot lose or invent text.
#include "platform/db/SqlText.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "sql_text_fuzz: %s\n", what);
        std::abort();
    }
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

struct Reading {
    std::vector<bool> quoted; // inside a literal, quoted name or comment
    QStringList markers;
    int questionMarks = 0; // "?" outside them
};

Reading read(const QString &s)
{
    enum { Plain, Quote, Line, Block } state = Plain;
    Reading r;
    const qsizetype n = s.size();
    r.quoted.assign(static_cast<size_t>(n), false);
    QChar quote;
    qsizetype blockStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        switch (state) {
        case Plain:
            if (c == u'\'' || c == u'"' || c == u'`') {
                state = Quote;
                quote = c;
            } else if (c == u'-' && next == u'-') {
                state = Line;
            } else if (c == u'/' && next == u'*') {
                state = Block;
                blockStart = i;
            } else if (c == u':' && next == u':') {
                ++i;
                continue;
            } else if (c == u':' && isNameChar(next)) {
                qsizetype end = i + 1;
                while (end < n && isNameChar(s.at(end)))
                    ++end;
                r.markers.append(s.mid(i + 1, end - i - 1));
                i = end - 1;
                continue;
            } else {
                if (c == u'?')
                    ++r.questionMarks;
                continue;
            }
            break;
        case Quote:
            if (c == quote)
                state = Plain;
            break;
        case Line:
            if (c == u'\n') {
                state = Plain;
                continue;
            }
            break;
        case Block:
            if (c == u'/' && i - 1 >= blockStart + 2 && s.at(i - 1) == u'*')
                state = Plain;
            break;
        }
        r.quoted[static_cast<size_t>(i)] = true;
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Reading expected = read(sql);

    const QString lower = kv::LowerCaseSql(sql);
    check(lower.size() == sql.size(), "lower-casing changed the length");
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar want = expected.quoted[static_cast<size_t>(i)] ? sql.at(i) : sql.at(i).toLower();
        check(lower.at(i) == want, expected.quoted[static_cast<size_t>(i)] ? "a quoted character changed"
                                                                          : "a plain character was not lowered");
    }

    const kv::TParsedStatement parsed = kv::ParseStatement(sql);
    check(parsed.Markers == expected.markers, "markers differ from the :name runs outside quotes");
    qsizetype removed = 0;
    for (const QString &m : parsed.Markers)
        removed += m.size();
    check(parsed.Text.size() == sql.size() - removed, "a marker was not replaced by one \"?\"");

    // Every "?" of the parsed text, the text's own and the markers', becomes "$<n>".
    const QString numbered = kv::NumberedMarkers(parsed.Text);
    const int marks = expected.questionMarks + static_cast<int>(parsed.Markers.size());
    qsizetype digits = 0;
    for (int k = 1; k <= marks; ++k)
        digits += QString::number(k).size();
    check(numbered.size() == parsed.Text.size() + digits, "numbering lost or invented text");
    check(read(numbered).questionMarks == 0, "a \"?\" was left unnumbered");

    const QString table = kv::SingleTableOf(sql);
    check(table.isEmpty() || sql.contains(table), "the table is not part of the statement");
    return 0;
}
