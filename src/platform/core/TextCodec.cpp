/*
 * Converts between QString and the byte encodings that outside text arrives in. UTF-8 is used when
 * the bytes are valid UTF-8. Otherwise Windows-1252 is used, through one 32-entry table for the
 * bytes 0x80..0x9F, and every other byte maps to the code point of the same number. The table is
 * read by index to decode and searched linearly to encode. The remaining functions join lines and
 * neutralise control characters.
 */
#include "platform/core/TextCodec.h"

#include <QStringDecoder>

namespace kv {

namespace {

// Windows-1252 codes 0x80..0x9F; the five codes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the C1 control character of the same number.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

char16_t decodeByte(unsigned char b)
{
    // Bytes outside 0x80..0x9F are decoded as the code point of the same number, so 0xE9 gives
    // U+00E9.
    return b >= 0x80 && b <= 0x9F ? HighControls[b - 0x80] : char16_t(b);
}

// The byte of one character, or -1 when Windows-1252 has none.
int encodeChar(char16_t c)
{
    // ASCII and 0xA0..0xFF encode as themselves; anything else, C1 code points included, gets a
    // byte only where the table lists it.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QString decodeSingleByte(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Any decoding error sends the whole byte array through Windows-1252, so one text is never a
    // mix of the two encodings.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

QByteArray encodeWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character: one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // For a pair, c is the high surrogate, which has no byte, so the pair gives one '?', as
        // does a lone surrogate.
        const int b = encodeChar(c.unicode());
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

QString decodeWindows1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = QChar(decodeByte(static_cast<unsigned char>(bytes.at(i))));
    return out;
}

QString linesText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

QString withoutControlCharacters(const QString &text, bool keepLineBreaks)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        const bool lineBreak = c == u'\r' || c == u'\n';
        // A kept line break also ends a run: "a\x01\r\x02b" with keepLineBreaks gives "a \r b".
        if (c.category() != QChar::Other_Control || (keepLineBreaks && lineBreak)) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            out.append(u' ');
            inRun = true;
        }
    }
    return out;
}

QString escapeControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F && (u < 0x80 || u > 0x9F)) {
            out += c;
            continue;
        }
        switch (u) {
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        default:
            // Every escaped code is below 0xA0, so two upper-case hex digits always suffice: ESC
            // gives "\x1B".
            out += QLatin1String("\\x") + QString::number(unsigned(u), 16).toUpper().rightJustified(2, u'0');
        }
    }
    return out;
}

} // namespace kv
