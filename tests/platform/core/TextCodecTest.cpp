// Windows-1252 and the UTF-8-or-Windows-1252 rule for single-byte texts.
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

using namespace kv;

// Decodes each byte on its own. The zero byte must also yield one character, so the decoder does
// not stop at a NUL.
TEST(TextCodec, DecodesTheWholeWindows1252Range)
{
    const struct {
        unsigned char byte;
        char16_t unicode;
    } rows[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x8F, 0x008F}, {0x90, 0x0090}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xE7, 0x00E7}, {0xFF, 0x00FF}, {0x00, 0x0000},
    };
    for (const auto &row : rows) {
        // QByteArray(1, c) has size 1 even for the zero byte.
        const QString text = decodeWindows1252(QByteArray(1, static_cast<char>(row.byte)));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text.at(0).unicode(), row.unicode) << int(row.byte);
    }
}

// Decoding all 256 bytes and encoding the result must return the same bytes, so decoding never
// merges two bytes into one character.
TEST(TextCodec, EncodeIsTheInverseAndMarksTheRest)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(encodeWindows1252(decodeWindows1252(all)), all);
    // ç, € and the em dash map back to single bytes E7, 80 and 97.
    EXPECT_EQ(encodeWindows1252(QStringLiteral("Preço €5 — ok")), QByteArray("Pre\xE7o \x80"
                                                                             "5 \x97 ok"));
    // Characters with no byte in the code page each become "?".
    EXPECT_EQ(encodeWindows1252(QStringLiteral("ĀЖ")), QByteArray("??"));
    // The emoji is two UTF-16 units but counts as one character.
    EXPECT_EQ(encodeWindows1252(QString::fromUcs4(U"a\U0001F600b")),
              QByteArray("a?b")); // one "?" per character
}

// Bytes that form valid UTF-8 decode as UTF-8; otherwise the whole text falls back to
// Windows-1252.
TEST(TextCodec, SingleByteTextsAreUtf8WhenValid)
{
    EXPECT_EQ(decodeSingleByte(QByteArray("Pre\xC3\xA7o")), QStringLiteral("Preço"));
    // A lone E7 is not valid UTF-8, so it goes through the fallback and still gives ç.
    EXPECT_EQ(decodeSingleByte(QByteArray("Pre\xE7o")), QStringLiteral("Preço"));
    EXPECT_EQ(decodeSingleByte(QByteArray("\x80")), QStringLiteral("€"));
    EXPECT_EQ(decodeSingleByte(QByteArray("plain")), QStringLiteral("plain"));
    EXPECT_EQ(decodeSingleByte(QByteArray()), QString());
}

// Each run of consecutive control characters collapses to one blank, with no trimming at the ends,
// so a leading \r gives a leading blank.
TEST(TextCodec, ControlCharactersBecomeOneBlankPerRun)
{
    const struct {
        QString text;
        bool keepLineBreaks;
        QString expected;
    } rows[] = {
        {QStringLiteral("CAMISA POLO"), false, QStringLiteral("CAMISA POLO")},
        // A DPL form ended and a quantity of the text's choosing.
        {QStringLiteral("\rE\r\x02L\rQ9999\r"), false, QStringLiteral(" E L Q9999 ")},
        {QStringLiteral("A\r\nB\tC\x7f\u0085D\u0081"), false, QStringLiteral("A B C D ")},
        {QStringLiteral("A\r\nB\rC\nD"), true, QStringLiteral("A\r\nB\rC\nD")},
        {QStringLiteral("A\x02\x1b\nB\tC"), true, QStringLiteral("A \nB C")},
        // Characters of other categories are text.
        {QStringLiteral("Preço \u2028 ½"), false, QStringLiteral("Preço \u2028 ½")},
        {QString(), false, QString()},
    };
    for (const auto &row : rows)
        EXPECT_EQ(withoutControlCharacters(row.text, row.keepLineBreaks), row.expected)
            << row.text.toStdString();
}

// Tab, newline and carriage return get short escapes, and other controls, including U+0080 to
// U+009F, become \x with two upper-case hex digits.
TEST(TextCodec, ControlCharactersAreEscapedForTheTerminal)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("Camisa Algodão 100% \\ ok"), QStringLiteral("Camisa Algodão 100% \\ ok")},
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\\tb\\nc\\rd")},
        {QStringLiteral("\x1b[2J\a"), QStringLiteral("\\x1B[2J\\x07")},
        {QString(QChar(0)) + QStringLiteral("\x7f\u0080\u009f\u00a0"),
         QStringLiteral("\\x00\\x7F\\x80\\x9F\u00a0")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(escapeControlCharacters(c.text), c.shown) << c.text.toStdString();
}
