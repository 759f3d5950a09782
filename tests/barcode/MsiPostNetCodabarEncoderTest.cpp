/*
 * Tests the MSI, POSTNET and Codabar encoders through test::Encode, by their width codes. A table
 * pins the full code string for each case. MSI digits are four bits of two codes each, so the
 * check digit can be read back from the codes just before the three-code stop. POSTNET and Codabar
 * are also compared with published bar and module patterns, the ratio limits of each type are
 * checked with Checksum on, and non-digits must be refused both through BuildCodes and by the
 * encoders called directly.
 */
#include "barcode/BarcodeEngine.h"
#include "EncodeHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv::bc;

namespace {

struct Case {
    TBarcodeType typ;
    const char *text;
    const char *codes;
    const char *rule;
};

// MSI bits: 0 "51515151", 1 "51515160", 2 "51516051", 3 "51516060", 4 "51605151",
// 5 "51605160", 8 "60515151", 9 "60515160".
const Case Cases[] = {
    {bcCodeMSI, "1234",
     "60"
     "51515160"
     "51516051"
     "51516060"
     "51605151"
     "51605151"
     "515",
     "check: 1+3 + digit sum of 24*2=48 (12) = 16, check 4"},
    {bcCodeMSI, "123",
     "60"
     "51515160"
     "51516051"
     "51516060"
     "51515151"
     "515",
     "check: 2 + digit sum of 13*2=26 (8) = 10, check 0: the rightmost digit is doubled"},
    {bcCodeMSI, "1",
     "60"
     "51515160"
     "60515151"
     "515",
     "check: digit sum of 1*2 = 2, check 8"},
    {bcCodeMSI, "12345",
     "60"
     "51515160"
     "51516051"
     "51516060"
     "51605151"
     "51605160"
     "51605160"
     "515",
     "check: 2+4 + digit sum of 135*2=270 (9) = 15, check 5"},
    {bcCodeMSI, "0505",
     "60"
     "51515151"
     "51605160"
     "51515151"
     "51605160"
     "60515151"
     "515",
     "check: 0 + digit sum of 55*2=110 (2), check 8: the doubling carries"},
    {bcCodeMSI, "95",
     "60"
     "60515160"
     "51605160"
     "51515151"
     "515",
     "check: 9 + 1 = 10, remainder 0 gives 0"},
    {bcCodeMSI, "",
     "60"
     "51515151"
     "515",
     "empty: check digit 0 alone"},
    {bcCodePostNet, "0",
     "51"
     "5151A1A1A1"
     "5",
     "digit 0 is full full short short short"},
    {bcCodePostNet, "", "515", "empty: start and stop only"},
    {bcCodeCodabar, "",
     "5061515"
     "0"
     "5151506",
     "start A, gap, stop B"},
    {bcCodeCodabar, "0",
     "5061515"
     "0"
     "5050516"
     "0"
     "5151506",
     "each character then a gap"},
    {bcCodeCodabar, "a1*",
     "5061515"
     "0"
     "5050615"
     "0"
     "5151506",
     "characters without a pattern are skipped"},
};

TEST(MsiPostNetCodabarEncoder, EncodesTableCases)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(std::string(Symbology(c.typ).displayName) + " \"" + c.text + "\": " + c.rule);
        const test::Encoding encoding = test::Encode(c.typ, c.text);
        EXPECT_EQ(encoding.codes, c.codes);
        // Every case leaves the text unchanged, including the empty ones.
        EXPECT_EQ(encoding.text, c.text); // the MSI check digit is drawn, not appended to the text
    }
}

// Reads the check digit from the eight codes before the three-code stop "515". Each pair of codes
// is one bit, most significant first, with "60" meaning 1. For example, "51605151" reads 0,1,0,0 =
// 4. The codes must be at least 11 characters long.
int msiCheckDigitOf(const std::string &codes)
{
    const std::string bits = codes.substr(codes.size() - 3 - 8, 8);
    int digit = 0;
    for (int k = 0; k < 4; ++k)
        digit = digit * 2 + (bits.compare(2 * k, 2, "60") == 0 ? 1 : 0);
    return digit;
}

// 45 digits: the digits at odd positions from the right spell a 23-digit number, beyond any
// 64-bit integer.
TEST(MsiPostNetCodabarEncoder, MsiCheckDigitOfLongText)
{
    const std::string text = "9876543210987654321098765432109876543210"
                             "12345";
    // The other digits sum to 86; 97531975319753197531135 doubled is 195063950639506395062270,
    // whose digits sum to 101; 187 gives check digit 3.
    EXPECT_EQ(msiCheckDigitOf(test::Encode(bcCodeMSI, text).codes), 3);
}

// Each digit's bars as published: '|' full, '.' short.
TEST(MsiPostNetCodabarEncoder, PostNetDigitsAreFiveBarsWithWideSpaces)
{
    const char *published[10] = {"||...", "...||", "..|.|", "..||.", ".|..|",
                                 ".|.|.", ".||..", "|...|", "|..|.", "|.|.."};
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE(d);
        // Ratio is not limited for POSTNET: the spaces follow it.
        const test::Encoding encoding = test::Encode(
            bcCodePostNet, std::string(1, static_cast<char>('0' + d)), {.modul = 2, .ratio = 4.0});
        // A digit's codes are the start "51", ten codes (five bars, each followed by a space) and
        // the stop "5", 13 in all.
        ASSERT_EQ(encoding.codes.size(), 2u + 10u + 1u);
        EXPECT_DOUBLE_EQ(encoding.ratio, 4.0);
        std::string bars;
        for (std::size_t i = 2; i < 12; ++i) {
            const Element e = ElementOf(encoding.codes[i], encoding.widths);
            if (i % 2 == 1) {
                EXPECT_EQ(e.kind, bekSpace);
                // Spaces are Modul times Ratio, 2 × 4.0 = 8 modules, so the ratio is applied
                // without a limit.
                EXPECT_EQ(e.width, 8);
            } else {
                EXPECT_NE(e.kind, bekSpace);
                // Full and short bars are both Modul wide; only their kind differs.
                EXPECT_EQ(e.width, 2);
                bars += e.kind == bekShortBar ? '.' : '|';
            }
        }
        EXPECT_EQ(bars, published[d]);
    }
}

// All 20 characters at Ratio 2.0 against their published module patterns.
TEST(MsiPostNetCodabarEncoder, CodabarMatchesPublishedPatterns)
{
    const char *const published[][2] = {
        {"1", "101011001"},  {"2", "101001011"},  {"3", "110010101"},  {"4", "101101001"},
        {"5", "110101001"},  {"6", "100101011"},  {"7", "100101101"},  {"8", "100110101"},
        {"9", "110100101"},  {"0", "101010011"},  {"-", "101001101"},  {"$", "101100101"},
        {":", "1101011011"}, {"/", "1101101011"}, {".", "1101101101"}, {"+", "1011011011"},
        {"A", "1011001001"}, {"B", "1001001011"}, {"C", "1010010011"}, {"D", "1010011001"},
    };
    std::string text;
    // The symbol opens with A's pattern as the start and closes with B's as the stop, the same
    // frame as the empty Codabar case. Each of the 20 characters is followed by a one-module gap,
    // and A to D in the text are drawn as data.
    std::string expected = std::string(published[16][1]) + "0";
    for (const auto &row : published) {
        text += row[0];
        expected += std::string(row[1]) + "0";
    }
    expected += published[17][1];

    const test::Encoding encoding = test::Encode(bcCodeCodabar, text);
    EXPECT_EQ(ModulesOf(encoding.codes, encoding.widths), expected);
}

TEST(MsiPostNetCodabarEncoder, ChecksumAndRatioLimits)
{
    struct RatioCase {
        TBarcodeType typ;
        double in;
        double out;
    };
    // Codabar's ratio rises from 1.5 to 2.0 and falls from 3.5 to 3.0, while MSI and POSTNET keep
    // theirs.
    const RatioCase cases[] = {{bcCodeMSI, 1.5, 1.5},
                               {bcCodePostNet, 4.0, 4.0},
                               {bcCodeCodabar, 1.5, 2.0},
                               {bcCodeCodabar, 3.5, 3.0}};
    for (const RatioCase &c : cases) {
        SCOPED_TRACE(std::string(Symbology(c.typ).displayName) + " " + std::to_string(c.in));
        for (TCheckSumMethod method : {csmNone, csmModulo10}) {
            const test::Encoding encoding =
                test::Encode(c.typ, "1234", {.checksum = true, .method = method, .ratio = c.in});
            // The codes equal those at the default ratio without Checksum, so neither the ratio
            // nor Checksum nor its method changes them. The ratio reaches the symbol only through
            // the widths.
            EXPECT_EQ(encoding.codes, test::Encode(c.typ, "1234").codes);
            EXPECT_EQ(encoding.text, "1234");
            EXPECT_DOUBLE_EQ(encoding.ratio, c.out);
        }
    }
}

TEST(MsiPostNetCodabarEncoder, NonDigitIsRefused)
{
    EXPECT_THROW(test::Encode(bcCodeMSI, "12A4"), BarcodeError);
    EXPECT_THROW(test::Encode(bcCodePostNet, "12-4"), BarcodeError);
    // A default BarcodeData with only its text set goes straight to the encoders, bypassing
    // BuildCodes. ':' is not a digit for either of them.
    BarcodeData data;
    data.text = "1:";
    EXPECT_THROW(EncodeMsi(data), BarcodeError);
    EXPECT_THROW(EncodePostNet(data), BarcodeError);
}

} // namespace
