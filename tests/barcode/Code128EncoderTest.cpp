// Code 128 and EAN-128: symbols are read back as symbol values through ISO/IEC 15417 patterns.
#include "barcode/BarcodeEngine.h"
#include "EncodeHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kv::bc;

namespace {

struct Encoded {
    std::string widths; // one digit per element: its width in modules
    std::string bits;   // one character per module: '1' bar, '0' space
    std::string text;   // data.text after encoding
};

// Through the whole engine at Modul 1 and Ratio 2.0, where every element has its standard width.
Encoded encode(TBarcodeType typ, const std::string &text, bool checksum = false,
               TCheckSumMethod method = csmModulo10)
{
    const test::Encoding encoding = test::Encode(typ, text, {.checksum = checksum, .method = method});
    const std::vector<Element> elements = test::ElementsOf(encoding.codes, encoding.widths);
    Encoded result{{}, ModulesOf(encoding.codes, encoding.widths), encoding.text};
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].kind, i % 2 == 0 ? bekBar : bekSpace) << "element " << i;
        result.widths += static_cast<char>('0' + elements[i].width);
    }
    return result;
}

// The standard's patterns of the values the cases below use.
const std::map<std::string, int> Reference = {
    {"212222", 0},   {"222122", 1},  {"112232", 12}, {"122132", 13},  {"123221", 17},  {"223211", 18},
    {"221132", 19},  {"312131", 23}, {"311222", 24}, {"321122", 25},  {"111323", 33},  {"131123", 34},
    {"131321", 35},  {"113123", 45}, {"221411", 61}, {"111224", 63},  {"111422", 64},  {"141221", 68},
    {"112214", 69},  {"122411", 72}, {"134111", 79}, {"121142", 81},  {"124112", 84},  {"421211", 88},
    {"311123", 54},  {"131141", 94}, {"114113", 95}, {"411131", 102}, {"211412", 103}, {"211214", 104},
    {"211232", 105},
};
constexpr const char *Stop = "2331112";

// Symbol values from the start to the check symbol; -1 for a pattern not in Reference.
std::vector<int> values(const std::string &widths)
{
    std::vector<int> result;
    if (widths.size() < 13 || (widths.size() - 7) % 6 != 0) {
        ADD_FAILURE() << "not a Code 128 symbol: " << widths;
        return result;
    }
    EXPECT_EQ(widths.substr(widths.size() - 7), Stop);
    for (std::size_t i = 0; i + 7 < widths.size(); i += 6) {
        const auto it = Reference.find(widths.substr(i, 6));
        result.push_back(it == Reference.end() ? -1 : it->second);
    }
    return result;
}

struct Case {
    TBarcodeType typ;
    const char *text;
    bool checksum;
    TCheckSumMethod method;
    std::vector<int> values; // start, FNC1 for EAN-128, data, check symbol
    const char *textAfter;
    const char *rule;
};

const Case Cases[] = {
    {bcCode128A,
     "Ab1",
     false,
     csmModulo10,
     {103, 33, 0, 17, 84},
     "Ab1",
     "set A has no lower case: b becomes value 0; check (103+33+0+51) mod 103"},
    {bcCode128B,
     "Code 128",
     false,
     csmModulo10,
     {104, 35, 79, 68, 69, 0, 17, 18, 24, 64},
     "Code 128",
     "set B: value = character - 32; position weights 1..n"},
    {bcCode128C,
     "12345",
     false,
     csmModulo10,
     {105, 1, 23, 45, 81},
     "012345",
     "set C pairs digits; an odd length gets a leading 0, written back"},
    {bcCode128B, "", false, csmModulo10, {104, 1}, "", "empty: check is the start value mod 103"},
    {bcCode128A, ",", false, csmModulo10, {103, 12, 12}, ",", "comma is value 12 in set A"},
    {bcCode128B, ",", false, csmModulo10, {104, 12, 13}, ",", "comma is value 12 in set B"},
    {bcCode128A,
     "_~",
     false,
     csmModulo10,
     {103, 63, 0, 63},
     "_~",
     "underscore is the last set A character; tilde is not in set A"},
    {bcCode128B,
     "~\x7f\xe9",
     false,
     csmModulo10,
     {104, 94, 0, 0, 95},
     "~\x7f\xe9",
     "tilde is the last set B character; DEL and codes above 127 become value 0"},
    {bcCodeEAN128C,
     "12",
     false,
     csmModulo10,
     {105, 102, 12, 25},
     "12",
     "EAN-128: FNC1 first at weight 1, data from weight 2"},
    {bcCodeEAN128A, "AB", false, csmModulo10, {103, 102, 33, 34, 64}, "AB", "EAN-128 in set A"},
    {bcCodeEAN128B,
     "12",
     true,
     csmModulo10,
     {104, 102, 17, 18, 19, 61},
     "123",
     "EAN-128 with Checksum: the modulo-10 digit is appended to the text and encoded"},
    {bcCodeEAN128C,
     "12",
     true,
     csmModulo10,
     {105, 102, 1, 23, 72},
     "0123",
     "set C: the check digit comes first, then the odd length is zero-filled"},
    {bcCodeEAN128B, "12", true, csmNone, {104, 102, 17, 18, 88}, "12", "csmNone: Checksum appends no digit"},
    {bcCode128B, "12", true, csmModulo10, {104, 17, 18, 54}, "12", "plain Code 128 ignores Checksum"},
};

} // namespace

TEST(Code128Encoder, EncodesSymbolValuesAndRewritesText)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.rule);
        const Encoded e = encode(c.typ, c.text, c.checksum, c.method);
        EXPECT_EQ(values(e.widths), c.values);
        EXPECT_EQ(e.text, c.textAfter);
    }
}

TEST(Code128Encoder, EmptyCode128BHasNineteenElements)
{
    EXPECT_EQ(encode(bcCode128B, "").widths.size(), 19u);
}

TEST(Code128Encoder, MatchesPublishedModulePatterns)
{
    struct Row {
        TBarcodeType typ;
        const char *text;
        const char *bits;
    };
    const Row rows[] = {
        // start A, value 0 (space), check 0, stop
        {bcCode128A, " ",
         "11010000100"
         "11011001100"
         "11011001100"
         "1100011101011"},
        // start B, check 1, stop
        {bcCode128B, "",
         "11010010000"
         "11001101100"
         "1100011101011"},
        // start C, check 2, stop
        {bcCode128C, "",
         "11010011100"
         "11001100110"
         "1100011101011"},
        // start A, FNC1, check 102 (FNC1 again), stop
        {bcCodeEAN128A, "",
         "11010000100"
         "11110101110"
         "11110101110"
         "1100011101011"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(encode(r.typ, r.text).bits, r.bits);
    }
}

// Every value 0..101 is reached by a one-pair Code 128C symbol: the pair as data, and through the
// check symbol (105 + v) mod 103 the values 100 and 101. The standard's patterns are all distinct,
// 11 modules wide with an even number of bar modules.
TEST(Code128Encoder, SymbolTableHasTheStandardStructure)
{
    std::set<std::string> patterns = {"211412", "211214", "211232", "411131"};
    for (int v = 0; v < 100; ++v) {
        const std::string pair{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
        const std::string w = encode(bcCode128C, pair).widths;
        ASSERT_EQ(w.size(), 6u + 6u + 6u + 7u);
        for (const std::string &symbol : {w.substr(6, 6), w.substr(12, 6)}) {
            SCOPED_TRACE(pair + " " + symbol);
            int modules = 0;
            for (char d : symbol)
                modules += d - '0';
            EXPECT_EQ(modules, 11);
            EXPECT_EQ((symbol[0] + symbol[2] + symbol[4] - 3 * '0') % 2, 0);
            patterns.insert(symbol);
        }
    }
    // 100 data values, the check values 100 and 101, the three starts and FNC1.
    EXPECT_EQ(patterns.size(), 106u);
}

TEST(Code128Encoder, ChecksumDigitIsAppendedOnEveryEncoding)
{
    BarcodeData data = test::DataOf(bcCodeEAN128B, "12", true);
    data.text = EncodeCode128(data).text;
    data.text = EncodeCode128(data).text;
    EXPECT_EQ(data.text, "1236");
}

TEST(Code128Encoder, ChecksumOnNonDigitFailsInTheCheckDigit)
{
    try {
        encode(bcCodeEAN128B, "1A", true);
        FAIL() << "no exception";
    } catch (const IntegerConversionError &e) {
        EXPECT_STREQ(e.what(), "'A' is not a valid integer value");
    }
}

// What a set cannot encode is drawn as a space; the count tells the user of the loss, while a
// space typed in the text is no loss.
TEST(Code128Encoder, CountsTheCharactersDrawnAsSpaces)
{
    const struct {
        TBarcodeType typ;
        const char *text;
        std::size_t replaced;
    } cases[] = {
        {bcCode128A, "Ab1", 1}, {bcCode128A, "_~", 1},  {bcCode128B, "~\x7f\xe9", 2},
        {bcCode128B, "A b", 0}, {bcCode128C, "1234", 0}, {bcCodeEAN128A, "ab", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const test::Encoding encoding = test::Encode(c.typ, c.text);
        EXPECT_EQ(encoding.replaced, c.replaced);
        EXPECT_EQ(encoding.dropped, 0u);
    }
}
