#include "host/TagTemplate.h"

#include "host/JobCopies.h"
#include "platform/core/NumberFormat.h"
#include "platform/core/TextCodec.h"
#include "shared/KvRoutines.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kv {

namespace {

enum TokenId {
    BarcodeSd,
    BarcodeCd,
    DescMerc0,
    DescMerc1,
    QtdCopias,
    ValorMerc,
    IntValorMerc,
    Tamanho,
    DadosAdicionais0,
    DadosAdicionais1,
    GrupoMerc,
    Fornecedor0,
    Fornecedor2,
    RefA,
    DescricaoCor,
    Grade,
    CodCor,
    TokenCount
};

static_assert(TagTokens.size() == TokenCount);

// The characters `count` from the 1-based `index` on, as the class library's Copy takes them:
// an index before the start counts from the start, a count past the end stops there.
QString copyText(const QString &s, long long index, long long count)
{
    const long long start = std::max(index - 1, 0LL);
    count = std::min(count, static_cast<long long>(s.size()) - start);
    return count <= 0 ? QString() : s.mid(start, count);
}

// Upper case one character at a time, so that positions stay where they are; a letter whose
// capital the printer's code page lacks stays as it is.
QString upper(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 0x80) {
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 0x20);
            continue;
        }
        const QChar u = c.toUpper();
        if (u != c && encodeWindows1252(QString(u)) != "?")
            c = u;
    }
    return out;
}

// The token at `q` of `line`, or TokenCount. Most positions start no token at all: the first
// character decides which tokens to try, still in their order.
int tokenAt(const QString &line, qsizetype q)
{
    static const auto byFirst = [] {
        std::array<std::vector<int>, 128> table;
        for (int id = 0; id < TokenCount; ++id)
            table[static_cast<unsigned char>(TagTokens[id].front().toLatin1())].push_back(id);
        return table;
    }();
    const char16_t first = line.at(q).unicode();
    if (first >= 128)
        return TokenCount;
    const QStringView rest = QStringView(line).mid(q);
    for (int id : byFirst[first])
        if (rest.startsWith(TagTokens[id]))
            return id;
    return TokenCount;
}

struct LimitKeyword {
    QLatin1StringView keyword;
    int TagLimits::*limit;
};

constexpr LimitKeyword LimitKeywords[] = {
    {QLatin1StringView("LIMITEDESCMERC"), &TagLimits::desc},
    {QLatin1StringView("LIMITEDADOSADICIONAIS"), &TagLimits::adic},
    {QLatin1StringView("LIMITEFORNECEDOR"), &TagLimits::forn},
};

} // namespace

TagValues TagValuesOf(const LabelSpec &label)
{
    TagValues values;
    values.code = BarcodeText(label);
    values.description = label.description;
    values.copies = label.copies;
    values.price = FormatMoney(label.price, 3);
    values.size = label.size;
    values.additional = label.additional;
    values.group = label.group;
    values.supplier = label.supplier;
    values.reference = label.reference;
    values.colourDescription = label.colourDescription;
    values.colourCode = label.colourCode;
    return values;
}

QStringList TemplateLines(const QByteArray &bytes)
{
    const QString text = decodeSingleByte(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // The last line's end starts no line of its own; an empty file has none.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

TagLimits TakeTagLimits(QStringList &lines)
{
    TagLimits limits;
    for (qsizetype i = 0; i < lines.size();) {
        // Limit lines are few: most lines are passed over at their first character.
        const QString &line = lines[i];
        if (line.isEmpty() || (line.front() != u'L' && line.front() != u'l')) {
            ++i;
            continue;
        }
        const QString head = upper(line.left(21));
        const auto found = std::find_if(std::begin(LimitKeywords), std::end(LimitKeywords),
                                        [&](const LimitKeyword &k) { return head.startsWith(k.keyword); });
        if (found == std::end(LimitKeywords)) {
            ++i;
            continue;
        }
        // One separator character between keyword and value.
        limits.*found->limit = strToInt(copyText(lines[i], found->keyword.size() + 2, 10));
        lines.removeAt(i);
    }
    return limits;
}

bool ReplaceTagTokens(QStringList &lines, const TagValues &v, const TagLimits &limits)
{
    std::array<QString, TokenCount> value;
    value[BarcodeSd] = copyText(v.code, 1, v.code.size() - 1);
    value[BarcodeCd] = v.code;
    value[DescMerc0] = copyText(v.description, 1, limits.desc);
    value[DescMerc1] = copyText(v.description, limits.desc + 1LL, limits.desc);
    value[QtdCopias] = PadLeft(v.copies, QStringLiteral("0"), 4);
    value[ValorMerc] = v.price;
    QString whole = v.price;
    whole.remove(QLatin1Char('.')).remove(QLatin1Char(',')).remove(QLatin1Char('R')).remove(QLatin1Char('$'));
    value[IntValorMerc] = whole;
    value[Tamanho] = v.size;
    // A memo line that is missing empties the whole template line instead.
    std::array<bool, TokenCount> emptiesLine{};
    emptiesLine[DadosAdicionais0] = v.additional.size() < 1;
    emptiesLine[DadosAdicionais1] = v.additional.size() < 2;
    if (!v.additional.isEmpty())
        value[DadosAdicionais0] = copyText(v.additional[0], 1, limits.adic);
    if (v.additional.size() >= 2)
        value[DadosAdicionais1] = copyText(v.additional[1], 1, limits.adic);
    value[GrupoMerc] = v.group;
    value[Fornecedor0] = copyText(v.supplier, 1, limits.forn);
    value[Fornecedor2] = copyText(v.supplier, limits.forn + 1LL, v.supplier.size());
    value[RefA] = v.reference;
    value[DescricaoCor] = v.colourDescription;
    value[Grade] = v.size;
    value[CodCor] = v.colourCode;

    bool barcodeSd = false;
    for (QString &line : lines) {
        QString l = upper(line);
        // The scan covers the positions the line had before any replacement, wherever the
        // insertions move the rest.
        const qsizetype n = l.size();
        bool replaced = false;
        for (qsizetype q = 0; q < n && q < l.size(); ++q) {
            const int id = tokenAt(l, q);
            if (id == TokenCount)
                continue;
            replaced = true;
            barcodeSd = barcodeSd || id == BarcodeSd;
            if (emptiesLine[id]) {
                l.clear();
                break;
            }
            if (id == QtdCopias)
                CheckJobCopies(v.copies, QStringLiteral("o modelo de etiqueta"));
            // The supplier's tail ends the line.
            const qsizetype removed = id == Fornecedor2 ? l.size() - q : TagTokens[id].size();
            l.replace(q, removed, value[id]);
        }
        if (replaced)
            line = l;
    }
    return barcodeSd;
}

} // namespace kv
