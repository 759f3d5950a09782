// The EAN/UPC encoders against the module patterns published with ISO/IEC 15420 and the GS1
// General Specifications, and the component's own rules for zero-filling, check digits and
// what is written back into the text.
#include "barcode/BarcodeEngine.h"
#include "EncodeHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

using namespace kv::bc;

namespace {

// The published module patterns of the digits, as they appear in the symbols below.
//   set A (odd):  0 0001101  1 0011001  2 0010011  3 0111101  4 0100011
//                 5 0110001  6 0101111  7 0111011  8 0110111  9 0001011
//   set B (even): 0 0100111  1 0110011  2 0011011  3 0100001  4 0011101
//                 5 0111001  6 0000101  7 0010001  8 0001001  9 0010111
//   set C:        0 1110010  1 1100110  2 1101100  3 1000010  4 1011100
//                 5 1001110  6 1010000  7 1000100  8 1001000  9 1110100

struct Row {
    // Type, text and check-sum settings, given to the encoder as the component would take them.
    TBarcodeType typ;
    const char *text;
    bool checksum;
    TCheckSumMethod method;
    const char *modules; // nullptr: only the text afterwards is checked
    // The text returned for the text line. Depending on the row it may gain leading zeros, have
    // its last digit replaced, or have an add-on check digit appended.
    const char *textAfter;
    // Shown in the trace, so a failing row names the rule it checks.
    const char *why;
};

// Leading digit 5: ABBAAB.
#define EAN13_5901234123457                                                                                  \
    "101"                                                                                                    \
    "0001011"                                                                                                \
    "0100111"                                                                                                \
    "0110011"                                                                                                \
    "0010011"                                                                                                \
    "0111101"                                                                                                \
    "0011101"                                                                                                \
    "01010"                                                                                                  \
    "1100110"                                                                                                \
    "1101100"                                                                                                \
    "1000010"                                                                                                \
    "1011100"                                                                                                \
    "1001110"                                                                                                \
    "1000100"                                                                                                \
    "101"

// Encodes UPC-A 036000291452 as an EAN-13 with leading 0, so the left digits 0,3,6,0,0,0 all take
// set A. The right half stops after its fifth digit, 5; each row appends its own sixth digit and
// the end guard.
#define UPCA_03600029145_LEFT                                                                                \
    "101"                                                                                                    \
    "0001101"                                                                                                \
    "0111101"                                                                                                \
    "0101111"                                                                                                \
    "0001101"                                                                                                \
    "0001101"                                                                                                \
    "0001101"                                                                                                \
    "01010"                                                                                                  \
    "1101100"                                                                                                \
    "1110100"                                                                                                \
    "1100110"                                                                                                \
    "1011100"                                                                                                \
    "1001110"

// With Checksum and csmModulo10, EAN-13 keeps the text without the check digit. UPC-A and UPC-E
// replace the last digit, and add-ons append theirs. The EAN-8 row "123456789" draws check 0 from
// 3*3+4+3*5+6+3*7+8+3*9 = 90. Add-on 2 takes its parity from the whole text's value mod 4 but
// draws only the first two digits.
const Row Rows[] = {
    {bcCodeEAN13, "5901234123457", false, csmNone, EAN13_5901234123457, "5901234123457",
     "GS1 example EAN-13, drawn as given"},
    {bcCodeEAN13, "590123412345", true, csmModulo10, EAN13_5901234123457, "590123412345",
     "computed check digit 7 is drawn, the text line keeps the number without it"},
    {bcCodeEAN13, "789", false, csmNone,
     "101"
     "0001101"
     "0001101"
     "0001101"
     "0001101"
     "0001101"
     "0001101"
     "01010"
     "1110010"
     "1110010"
     "1110010"
     "1000100"
     "1001000"
     "1110100"
     "101",
     "789", "zero-filled to 0000000000789: leading 0 takes set A for all six left digits"},
    {bcCodeEAN13, "5901234123450", false, csmModulo10, nullptr, "5901234123450",
     "without Checksum a wrong check digit is drawn, not verified"},
    {bcCodeEAN13, "5901234123457", true, csmNone, EAN13_5901234123457, "5901234123457",
     "Checksum with csmNone computes nothing; a full-length number passes"},

    {bcCodeEAN8, "9638507", true, csmModulo10,
     "101"
     "0001011"
     "0101111"
     "0111101"
     "0110111"
     "01010"
     "1001110"
     "1110010"
     "1000100"
     "1011100"
     "101",
     "9638507", "GS1 example EAN-8 96385074: four set A digits, four set C digits"},
    {bcCodeEAN8, "123456789", true, csmModulo10,
     "101"
     "0111101"
     "0100011"
     "0110001"
     "0101111"
     "01010"
     "1000100"
     "1001000"
     "1110100"
     "1110010"
     "101",
     "123456789", "with Checksum only the rightmost seven digits are kept: draws 34567890"},
    {bcCodeEAN8, "1234567", false, csmNone,
     "101"
     "0001101"
     "0011001"
     "0010011"
     "0111101"
     "01010"
     "1011100"
     "1001110"
     "1010000"
     "1000100"
     "101",
     "1234567", "zero-filled to 01234567"},

    {bcCodeUPC_A, "036000291450", true, csmModulo10,
     UPCA_03600029145_LEFT "1101100"
                           "101",
     "036000291452", "UPC-A example 036000291452: the twelfth digit is replaced by the check digit"},
    {bcCodeUPC_A, "0360002914521", false, csmNone,
     UPCA_03600029145_LEFT "1101100"
                           "101",
     "0360002914521", "a thirteenth digit stays in the text but is not drawn"},
    {bcCodeUPC_A, "03600029145", true, csmModulo10, nullptr, "003600029143",
     "zero-filled first, so the last given digit gives way to the check digit"},
    {bcCodeUPC_A, "036000291457", true, csmNone,
     UPCA_03600029145_LEFT "1000100"
                           "101",
     "036000291457", "Checksum with csmNone: the twelfth digit typed stands in for the check digit"},

    // UPC-E 0 123456 5: check digit 5 gives EooEEo; number system 1 swaps the sets.
    {bcCodeUPC_E0, "1234560", true, csmModulo10,
     "101"
     "0110011"
     "0010011"
     "0111101"
     "0011101"
     "0111001"
     "0101111"
     "010101",
     "1234565", "UPC-E example 01234565, number system 0; the seventh digit is replaced"},
    {bcCodeUPC_E0, "1234560", false, csmModulo10,
     "101"
     "0110011"
     "0010011"
     "0111101"
     "0011101"
     "0111001"
     "0101111"
     "010101",
     "1234560", "without Checksum the computed digit still chooses the parity; the typed 0 is only shown"},
    {bcCodeUPC_E1, "1234565", false, csmModulo10,
     "101"
     "0011001"
     "0011011"
     "0100001"
     "0100011"
     "0110001"
     "0000101"
     "010101",
     "1234565", "number system 1: E takes set A, o takes set B"},
    {bcCodeUPC_E0, "1234563", true, csmNone,
     "101"
     "0110011"
     "0011011"
     "0111101"
     "0100011"
     "0110001"
     "0000101"
     "010101",
     "1234563", "Checksum with csmNone: the typed seventh digit 3 chooses EEoooE"},
    {bcCodeUPC_E0, "12345", false, csmModulo10, nullptr, "0012345", "zero-filled to seven digits"},

    {bcCodeUPC_Supp2, "12", false, csmModulo10,
     "1011"
     "0011001"
     "01"
     "0010011",
     "12", "two-digit add-on 12: 12 mod 4 = 0 gives oo"},
    {bcCodeUPC_Supp2, "7", false, csmModulo10,
     "1011"
     "0100111"
     "01"
     "0010001",
     "07", "zero-filled to 07; 7 mod 4 = 3 gives EE, both digits from set B"},
    {bcCodeUPC_Supp2, "34", false, csmModulo10,
     "1011"
     "0100001"
     "01"
     "0100011",
     "34", "34 mod 4 = 2 gives Eo"},
    {bcCodeUPC_Supp2, "12", true, csmNone,
     "1011"
     "0011001"
     "01"
     "0010011",
     "125", "Checksum shows a third digit (3*2 + 9*1 = 15) the bars do not carry"},
    {bcCodeUPC_Supp2, "000000000000000013", false, csmModulo10,
     "1011"
     "0001101"
     "01"
     "0100111",
     "000000000000000013", "leading zeros do not overflow; 13 mod 4 = 1, the first two digits drawn"},
    {bcCodeUPC_Supp2, "2147483647", false, csmModulo10,
     "1011"
     "0011011"
     "01"
     "0110011",
     "2147483647", "the largest 32-bit value: mod 4 = 3 gives EE"},

    {bcCodeUPC_Supp5, "52495", false, csmModulo10,
     "1011"
     "0111001"
     "01"
     "0010011"
     "01"
     "0011101"
     "01"
     "0001011"
     "01"
     "0110001",
     "52495", "five-digit add-on 52495: check 3*(5+4+5) + 9*(2+9) = 141, digit 1, EoEoo"},
    {bcCodeUPC_Supp5, "52495", true, csmNone, nullptr, "524951", "Checksum appends the add-on check digit"},
    {bcCodeUPC_Supp5, "86104", true, csmModulo10,
     "1011"
     "0001001"
     "01"
     "0101111"
     "01"
     "0011001"
     "01"
     "0001101"
     "01"
     "0011101",
     "861043", "check 3*(8+1+4) + 9*(6+0) = 93, digit 3: EoooE"},
    {bcCodeUPC_Supp5, "123", false, csmModulo10, nullptr, "00123", "zero-filled to five digits"},
};

// Width codes to modules at Modul 1, Ratio 2.0, where widths are 1 to 4 modules.
std::string modulesOf(const test::Encoding &encoding)
{
    // EAN, UPC and add-on patterns have no short bars, so each element must be a full bar or a
    // space before widths are read as modules.
    for (const Element &e : test::ElementsOf(encoding.codes, encoding.widths))
        EXPECT_NE(e.kind, bekShortBar);
    // At Modul 1 and ratio 2.0 each width equals its module count, so the string compares directly
    // with the published patterns.
    return ModulesOf(encoding.codes, encoding.widths);
}

} // namespace

TEST(EanEncoder, SymbolsAndTextAfterwards)
{
    // Rows with nullptr modules still go through modulesOf, so the short-bar check runs for them
    // too.
    for (const Row &row : Rows) {
        SCOPED_TRACE(std::string(Symbology(row.typ).displayName) + " '" + row.text + "': " + row.why);
        const test::Encoding encoding =
            test::Encode(row.typ, row.text, {.checksum = row.checksum, .method = row.method});
        const std::string modules = modulesOf(encoding);
        if (row.modules) {
            EXPECT_EQ(modules, row.modules);
        }
        // Checked for every row, including those whose modules are compared.
        EXPECT_EQ(encoding.text, row.textAfter);
    }
}

TEST(EanEncoder, WidthCodesOfTheFixedPatterns)
{
    // Leading 0: all left digits from set A ("2605" for 0), right digits from set C.
    BarcodeData ean13 = test::DataOf(bcCodeEAN13, "0", false, csmNone);
    // The EAN-13 encoder is called directly. "0" is zero-filled to thirteen zeros, whose check
    // digit is also 0, so the right half is six set C zeros ("7150"). The guards are "505" at each
    // end and "05050" in the centre.
    EXPECT_EQ(EncodeEan13(ean13).codes, "505"
                                        "260526052605260526052605"
                                        "05050"
                                        "715071507150715071507150"
                                        "505");
    // The check digit of 0000000 is 0, which gives parity EEEooo in number system 0. E digits take
    // set B ("0517" for 0, pattern 0100111) and o digits take set A ("2605"). The end guard is six
    // codes.
    BarcodeData upce = test::DataOf(bcCodeUPC_E0, "0000000", false, csmModulo10);
    EXPECT_EQ(EncodeUpcE0(upce).codes, "505"
                                       "051705170517260526052605"
                                       "050505");
    BarcodeData supp2 = test::DataOf(bcCodeUPC_Supp2, "00", false, csmModulo10);
    // 00 mod 4 = 0 gives oo, so both digits take set A. "506" is the add-on start and "05" the
    // separator between the digits.
    EXPECT_EQ(EncodeAddOn2(supp2).codes, "506"
                                         "2605"
                                         "05"
                                         "2605");
}

TEST(EanEncoder, Failures)
{
    struct Failure {
        TBarcodeType typ;
        const char *text;
        bool checksum;
        TCheckSumMethod method;
        bool assertion; // else the integer-conversion error
        const char *message;
    };
    // EAN-13 fails with 13 digits under Checksum and csmModulo10, with 12 under csmNone, and with
    // 14 without Checksum. EAN-8 fails with 9 digits without Checksum and with 8 under csmNone.
    // 2147483648 is one past the largest value accepted in the Rows table.
    const Failure failures[] = {
        {bcCodeEAN13, "5901234123457", true, csmModulo10, true, "Invalid Text len (EAN13)"},
        {bcCodeEAN13, "59012341234570", false, csmNone, true, "Invalid Text len (EAN13)"},
        {bcCodeEAN13, "590123412345", true, csmNone, true, "Invalid Text len (EAN13)"},
        {bcCodeEAN8, "963850745", false, csmNone, true, "Invalid Text len (EAN8)"},
        {bcCodeEAN8, "96385074", true, csmNone, true, "Invalid Text len (EAN8)"},
        {bcCodeUPC_Supp2, "2147483648", false, csmModulo10, false,
         "'2147483648' is not a valid integer value"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(std::string(Symbology(f.typ).displayName) + " '" + f.text + "'");
        // Stays empty unless one of the two expected exceptions is thrown. In that case
        // ASSERT_TRUE ends the test, because a gtest ASSERT returns from the test body.
        std::optional<std::string> message;
        try {
            modulesOf(test::Encode(f.typ, f.text, {.checksum = f.checksum, .method = f.method}));
        } catch (const AssertionFailed &e) {
            EXPECT_TRUE(f.assertion);
            message = e.what();
        } catch (const IntegerConversionError &e) {
            EXPECT_FALSE(f.assertion);
            message = e.what();
        }
        ASSERT_TRUE(message.has_value());
        // The integer-conversion message is compared whole; it carries no location.
        if (!f.assertion) {
            EXPECT_EQ(*message, f.message);
            continue;
        }
        // An assertion names where it failed, as the run-time library's assertions do.
        const std::string where = std::string(f.message) + " (EanEncoder.cpp, line ";
        EXPECT_EQ(message->substr(0, where.size()), where);
        // std::min keeps substr's start inside the string. A message shorter than the prefix gives
        // an empty tail that fails the regex, instead of throwing std::out_of_range.
        EXPECT_THAT(message->substr(std::min(where.size(), message->size())),
                    ::testing::MatchesRegex("[0-9]+\\)"));
    }
}
