/*
 * Checks the 2 of 5 encoders through test::Encode. It covers the code strings each layout draws
 * for digit text, how wide elements follow the ratio once expanded to modules, the ratio limits of
 * each type, that the checksum option changes nothing, and that non-digits throw BarcodeError. The
 * code alphabet is read from the tests themselves: in the interleaved pair check a '6' marks a
 * wide bar and a '1' a wide space.
 */
#include "barcode/BarcodeEngine.h"
#include "EncodeHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv::bc;

namespace {

// The symbol as modules at Modul 1: '1' a bar module, '0' a space module.
std::string modules(TBarcodeType typ, const std::string &text, double ratio)
{
    // Encodes at the given ratio, then expands the code string with the widths the encoder chose,
    // so a wide element shows as Ratio modules.
    const test::Encoding encoding = test::Encode(typ, text, {.ratio = ratio});
    return ModulesOf(encoding.codes, encoding.widths);
}

// One table row: the type, its input, the expected code string, and the rule it shows, which
// SCOPED_TRACE prints when a row fails.
struct Case {
    TBarcodeType typ;
    const char *text;
    const char *codes;
    const char *rule;
};

// Digit flags (wide '1'): 0 00110, 1 10001, 2 01001, 3 11000, 4 00101, 9 01010.
const Case Cases[] = {
    {bcCode_2_5_interleaved, "1234",
     "5050"
     "6051505061"
     "6060515051"
     "605",
     "bars from 1 and 3, spaces from 2 and 4, interleaved"},
    {bcCode_2_5_interleaved, "12345",
     "5050"
     "6051505061"
     "6060515051"
     "605",
     "odd digit count: the last digit is dropped, no zero added"},
    {bcCode_2_5_interleaved, "7", "5050605", "a single digit draws no pair"},
    {bcCode_2_5_interleaved, "", "5050605", "empty: start and stop only"},
    {bcCode_2_5_industrial, "1",
     "606050"
     "6050505060"
     "605060",
     "each flag a bar, then a narrow space"},
    {bcCode_2_5_industrial, "90",
     "606050"
     "5060506050"
     "5050606050"
     "605060",
     "digits in order"},
    {bcCode_2_5_industrial, "", "606050605060", "empty: start and stop only"},
    {bcCode_2_5_matrix, "1",
     "705050"
     "605060"
     "70505",
     "flags as bar space bar space bar, then a gap"},
    {bcCode_2_5_matrix, "04",
     "705050"
     "506150"
     "506060"
     "70505",
     "digits in order"},
};

TEST(TwoOfFiveEncoder, EncodesTableCases)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(std::string(Symbology(c.typ).displayName) + " \"" + c.text + "\": " + c.rule);
        const test::Encoding encoding = test::Encode(c.typ, c.text);
        // For "1234" the pair 1,2 gives "6051505061": flags 10001 drive the bars and 01001 the
        // spaces, so k=0 is a wide bar then a narrow space "60", k=1 a narrow bar then a wide
        // space "51", and k=4 both wide "61".
        EXPECT_EQ(encoding.codes, c.codes);
        EXPECT_EQ(encoding.text, c.text); // nothing is padded or appended
    }
}

// Interleaved 2 of 5 "1234" as modules: narrow 1, wide = Ratio modules.
TEST(TwoOfFiveEncoder, InterleavedModulesFollowRatio)
{
    // At ratio 2 the start "5050" becomes "1010" and the pair "6051505061" becomes 11 0 1 00 1 0 1
    // 0 11 00; at ratio 3 each wide element takes three modules instead of two.
    EXPECT_EQ(modules(bcCode_2_5_interleaved, "1234", 2.0), "1010"
                                                            "11010010101100"
                                                            "11011010010100"
                                                            "1101");
    EXPECT_EQ(modules(bcCode_2_5_interleaved, "1234", 3.0), "1010"
                                                            "111010001010111000"
                                                            "111011101000101000"
                                                            "11101");
}

// Every digit has exactly two wide elements among its five, in each of the three layouts.
TEST(TwoOfFiveEncoder, EveryDigitHasTwoWideOfFive)
{
    for (char d = '0'; d <= '9'; ++d) {
        SCOPED_TRACE(std::string(1, d));
        // Industrial codes open with a six-character start and draw ten characters per digit, bar
        // and space alternating; matrix has the same start length but six characters per digit.
        const std::string industrial =
            test::Encode(bcCode_2_5_industrial, std::string(1, d)).codes.substr(6, 10);
        const std::string matrix = test::Encode(bcCode_2_5_matrix, std::string(1, d)).codes.substr(6, 6);
        int wideIndustrial = 0;
        int wideMatrix = 0;
        for (char c : industrial)
            wideIndustrial += c == '6';
        for (char c : matrix)
            wideMatrix += c == '6' || c == '1';
        EXPECT_EQ(wideIndustrial, 2);
        EXPECT_EQ(wideMatrix, 2);
        // The sixth matrix character is the gap after the five flags and must stay narrow.
        EXPECT_EQ(matrix.back(), '0');
        // Digit d paired with itself: the same flags drive bars and spaces.
        const std::string pair = test::Encode(bcCode_2_5_interleaved, std::string(2, d)).codes.substr(4, 10);
        // In an interleaved pair, even positions are the bars of the first digit and odd positions
        // the spaces of the second, so a digit paired with itself must carry the same flags in
        // both.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(pair[2 * k] == '6', pair[2 * k + 1] == '1');
        // Industrial and matrix agree on the flags.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(industrial[2 * k] == '6', matrix[k] == '6' || matrix[k] == '1');
    }
}

TEST(TwoOfFiveEncoder, RatioIsKeptWithinTheTypesLimits)
{
    struct RatioCase {
        TBarcodeType typ;
        double in;
        double out;
        int wide; // Widths[1] at Modul 4
    };
    // At Modul 4 the wide width is Modul times the kept ratio: 2.25 gives 9, 2.5 gives 10 and 3.0
    // gives 12. Matrix raises 2.0 to 2.25, interleaved and matrix cap at 3.0, and industrial
    // raises 1.5 to 2.0.
    const RatioCase cases[] = {
        {bcCode_2_5_matrix, 2.0, 2.25, 9},    {bcCode_2_5_matrix, 3.5, 3.0, 12},
        {bcCode_2_5_matrix, 2.5, 2.5, 10},    {bcCode_2_5_interleaved, 2.0, 2.0, 8},
        {bcCode_2_5_industrial, 1.5, 2.0, 8}, {bcCode_2_5_interleaved, 3.25, 3.0, 12},
    };
    for (const RatioCase &c : cases) {
        SCOPED_TRACE(std::string(Symbology(c.typ).displayName) + " " + std::to_string(c.in));
        const test::Encoding encoding = test::Encode(c.typ, "12", {.modul = 4, .ratio = c.in});
        EXPECT_DOUBLE_EQ(encoding.ratio, c.out);
        EXPECT_EQ(encoding.widths.w[1], c.wide);
    }
}

TEST(TwoOfFiveEncoder, ChecksumIsIgnored)
{
    for (TBarcodeType typ : {bcCode_2_5_interleaved, bcCode_2_5_industrial, bcCode_2_5_matrix}) {
        SCOPED_TRACE(Symbology(typ).displayName);
        // For all three types the checksum option must leave both the codes and the text
        // unchanged.
        const test::Encoding encoding = test::Encode(typ, "1234", {.checksum = true});
        EXPECT_EQ(encoding.codes, test::Encode(typ, "1234").codes);
        EXPECT_EQ(encoding.text, "1234");
    }
}

TEST(TwoOfFiveEncoder, NonDigitIsRefused)
{
    EXPECT_THROW(test::Encode(bcCode_2_5_interleaved, "12A4"), BarcodeError);
    // A direct call bypasses the engine's numeric check and must still not read past the table.
    BarcodeData data;
    data.text = "1:";
    // ':' follows '9' in ASCII, so c - '0' is 10, one row past the ten digits; both encoders must
    // throw rather than index with it.
    EXPECT_THROW(EncodeIndustrial2of5(data), BarcodeError);
    EXPECT_THROW(EncodeInterleaved2of5(data), BarcodeError);
}

} // namespace
