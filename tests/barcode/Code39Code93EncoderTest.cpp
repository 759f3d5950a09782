// Code 39 and Code 93 with their Full ASCII forms: symbols are read back as characters through the
// patterns of ISO/IEC 16388 and AIM USS-93.
#include "barcode/BarcodeEngine.h"
#include "EncodeHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kv::bc;

namespace {

// Holds one encoded symbol in three forms: the elements with their kind and width, the module
// string built by ModulesOf, and the text the engine returns for the text line.
struct Encoded {
    std::vector<Element> elements;
    std::string bits; // one character per module: '1' bar, '0' space
    std::string text; // data.text after encoding
};

// Runs the text through the whole engine at Modul 1, so each element width equals its module
// count. Narrow elements are 1, and Code 39 wide elements equal the ratio (2 or 3).
Encoded encode(TBarcodeType typ, const std::string &text, bool checksum = false, double ratio = 2.0)
{
    const test::Encoding encoding = test::Encode(typ, text, {.checksum = checksum, .ratio = ratio});
    Encoded result{test::ElementsOf(encoding.codes, encoding.widths),
                   ModulesOf(encoding.codes, encoding.widths), encoding.text};
    // Neither Code 39 nor Code 93 has short bars, so any bekShortBar element fails the test here.
    // The result is still returned and decoded.
    for (const Element &e : result.elements)
        EXPECT_NE(e.kind, bekShortBar);
    return result;
}

bool isBar(const Element &e)
{
    // Full and short bars both count as bars, and only bekSpace counts as a space.
    return e.kind != bekSpace;
}

// Code 39 characters as narrow (N) and wide (W) elements, bar first.
const std::map<std::string, char> Code39Reference = {
    {"NWNNWNWNN", '*'}, {"NWNNNNWNW", '-'}, {"WNNWNNNNW", '1'}, {"WNWNNWNNN", 'C'}, {"WNNNWNNWN", 'O'},
    {"NNNNWWNNW", 'D'}, {"WNNNWWNNN", 'E'}, {"WNWWNNNNN", '3'}, {"NNWWNNWNN", '9'}, {"WWWNNNNNN", 'W'},
    {"NWNNNWNWN", '+'}, {"WNNNNWNNW", 'A'}, {"NNNWNWNWN", '%'}, {"WWNNNNNNW", 'U'}, {"NNNNWNWWN", 'T'},
    {"NWNWNNNWN", '/'}, {"WNWNNNNWN", 'M'}, {"NNNNWNNWW", 'N'}, {"NNNWWNWNN", '0'}, {"WNNWNNWNN", '8'},
};

// A Code 39 symbol as its characters: nine elements each, a narrow space between them; '?' for a
// character outside Code39Reference or an element of neither width.
std::string decode39(const Encoded &e, int wide)
{
    // n characters take 9n elements plus n-1 gaps, which is 10n-1 in all. For example, "*CODE39*"
    // has 8 characters and 79 elements, and 79 % 10 = 9. Any other count comes back as a marker
    // string that can never equal an expected symbol.
    const auto &el = e.elements;
    if (el.size() % 10 != 9)
        return "<" + std::to_string(el.size()) + " elements>";
    std::string result;
    // Each pass covers one character and the gap after it. The condition stops after the last
    // character, which has no gap.
    for (std::size_t i = 0; i + 9 <= el.size(); i += 10) {
        std::string nw;
        for (std::size_t j = i; j < i + 9; ++j) {
            // Within a character the elements alternate: bars at offsets 0, 2, 4, 6 and 8, spaces
            // at 1, 3, 5 and 7.
            EXPECT_EQ(isBar(el[j]), (j - i) % 2 == 0);
            // Here wide is the integer ratio. A width that is neither 1 nor the ratio becomes '?',
            // so the table lookup misses.
            nw += el[j].width == 1 ? 'N' : el[j].width == wide ? 'W' : '?';
        }
        const auto it = Code39Reference.find(nw);
        result += it == Code39Reference.end() ? '?' : it->second;
        // Every character except the last must be followed by a one-module space.
        if (i + 9 < el.size()) {
            EXPECT_FALSE(isBar(el[i + 9]));
            EXPECT_EQ(el[i + 9].width, 1) << "gap after character " << i / 10;
        }
    }
    return result;
}

// Code 93 characters as module widths, bar first.
const std::map<std::string, char> Code93Reference = {
    {"211221", 'T'}, {"221211", 'E'}, {"211122", 'S'}, {"141111", '9'}, {"111411", '3'}, {"113121", '+'},
    {"121311", '6'}, {"131112", '0'}, {"122211", '}'}, {"211113", 'A'}, {"131211", '8'}, {"131121", 'P'},
    {"312111", ']'}, {"221121", 'U'}, {"121122", 'O'}, {"311121", '{'}, {"221112", 'D'}, {"111222", 'M'},
    {"111321", 'N'}, {"111114", '7'}, {"321111", '$'}, {"112131", '/'}, {"211131", '%'}, {"121131", '-'},
    {"311112", '.'}, {"231111", 'F'}, {"112212", 'H'}, {"111123", 'L'}, {"222111", 'V'},
};

// A Code 93 symbol as its characters between start and stop (the check characters included).
std::string decode93(const Encoded &e)
{
    // Code 93 widths are 1 to 4 modules, so each element becomes one digit. The symbol then reads
    // as a digit string in the same form as the reference keys.
    std::string w;
    for (std::size_t i = 0; i < e.elements.size(); ++i) {
        // Code 93 has no gaps between characters, so bars and spaces alternate across the whole
        // symbol.
        EXPECT_EQ(isBar(e.elements[i]), i % 2 == 0);
        w += static_cast<char>('0' + e.elements[i].width);
    }
    // The start is 6 elements and the stop is 7 (six plus the terminating bar), so n characters
    // give 13 + 6n digits. For example, "A" with its two check characters gives 13 + 18 = 31.
    if (w.size() < 13 || (w.size() - 13) % 6 != 0)
        return "<" + w + ">";
    EXPECT_EQ(w.substr(0, 6), "111141");
    EXPECT_EQ(w.substr(w.size() - 7), "1111411");
    std::string result;
    // The last character begins at w.size() - 13. The next step would reach into the stop pattern,
    // so the loop ends there.
    for (std::size_t i = 6; i + 7 < w.size(); i += 6) {
        const auto it = Code93Reference.find(w.substr(i, 6));
        result += it == Code93Reference.end() ? '?' : it->second;
    }
    return result;
}

// One table row: the encoder input, the expected symbol as decoded, and the rule text used as the
// trace message.
struct Case {
    TBarcodeType typ;
    std::string text;
    bool checksum;
    const char *symbol; // characters as drawn, start/stop and check characters included
    const char *rule;
};

// Each row is run at ratio 2.0 and at 3.0. The check arithmetic in the rules uses each character's
// value in the Code 39 set, where A is 10 and + is 41.
const Case Code39Cases[] = {
    {bcCode39, "ab-1", false, "*-1*", "characters outside the table are skipped"},
    {bcCode39, "CODE39", false, "*CODE39*", "no check character without Checksum"},
    {bcCode39, "CODE39", true, "*CODE39W*", "modulo 43: 12+24+13+14+3+9 = 75, 75 mod 43 = 32 is W"},
    {bcCode39, "", true, "*0*", "check value 0 is the character 0, not the start/stop"},
    {bcCode39, "*", false, "***", "a * in the text has its row"},
    {bcCode39, "%/", false, "*%/*", "the shift characters are data in plain Code 39"},
    {bcCode39Extended, "a", false, "*+A*", "Full ASCII: lower case is + and the capital"},
    {bcCode39Extended, "a", true, "*+A8*", "the check covers the mapped characters: 41+10 = 51 mod 43 = 8"},
    {bcCode39Extended, "-.", false, "*/M/N*", "- and . take their shifted forms /M and /N"},
    {bcCode39Extended, std::string("\0\x7f", 2), false, "*%U%T*", "NUL is %U, DEL is %T"},
    {bcCode39Extended, "A\xe9", false, "*A*", "codes above 127 are dropped"},
};

// decode93 strips only the start and stop, so each expected string ends with the check characters
// C and K. With no text, both have value 0 and are drawn as '0'.
const Case Code93Cases[] = {
    {bcCode93, "TEST93", false, "TEST93+6", "C = 464 mod 47 = 41 (+), K = (576 + 41) mod 47 = 6"},
    {bcCode93, "TEST93", true, "TEST93+6", "two check characters always; Checksum is not consulted"},
    {bcCode93, "", false, "00", "empty: both check characters are value 0"},
    {bcCode93, "TEST93TEST93TEST93TEST93A", false, "TEST93TEST93TEST93TEST93AU+",
     "25 characters: C weights restart after 20, K weights after 15"},
    {bcCode93, "$/+%", false, "$/+%OM", "$ / + % are data characters of Code 93"},
    {bcCode93Extended, "a", false, "}A8P", "Full ASCII: lower case is (+) and the capital"},
    {bcCode93Extended, std::string(1, '\0'), false,
     "]U"
     "OS",
     "NUL is (%)U"},
    {bcCode93Extended, "$%+-./", false, "$%+-./VF",
     "the six are Code 93 characters and stand for themselves"},
    {bcCode93Extended, ",", false, "{LH6", "the other punctuation takes the (/) shift"},
    {bcCode93Extended, "A\xe9", false, "AAU", "codes above 127 are dropped"},
};

} // namespace

TEST(Code39Encoder, DrawsTheCharactersWithNarrowGaps)
{
    // Only integer ratios are used, so the wide width given to decode39 matches exactly.
    for (const double ratio : {2.0, 3.0}) {
        for (const Case &c : Code39Cases) {
            SCOPED_TRACE(std::string(c.rule) + " at ratio " + std::to_string(ratio));
            const Encoded e = encode(c.typ, c.text, c.checksum, ratio);
            // Because Modul is 1, the integer part of the ratio is the wide element's width in
            // modules.
            EXPECT_EQ(decode39(e, static_cast<int>(ratio)), c.symbol);
            // Neither skipped characters nor the Full ASCII shift pairs change the returned text.
            EXPECT_EQ(e.text, c.text) << "the text line shows the text as typed";
        }
    }
}

// At ratio 3.0, '*' (NWNNWNWNN) takes 1+3+1+1+3+1+3+1+1 = 15 modules, as 1 000 1 0 111 0 111 0 1.
TEST(Code39Encoder, StartStopMatchesPublishedModules)
{
    // "*", narrow gap, "*"
    EXPECT_EQ(encode(bcCode39, "", false, 3.0).bits, "100010111011101"
                                                     "0"
                                                     "100010111011101");
}

TEST(Code93Encoder, DrawsTheCharactersAndTwoCheckCharacters)
{
    for (const Case &c : Code93Cases) {
        SCOPED_TRACE(c.rule);
        const Encoded e = encode(c.typ, c.text, c.checksum);
        // Besides the characters, decode93 also checks the start and stop patterns and that bars
        // and spaces alternate.
        EXPECT_EQ(decode93(e), c.symbol);
        EXPECT_EQ(e.text, c.text) << "the text line shows the text as typed";
    }
}

// The start 111141 is 9 modules, each character is 9, and the stop is 10 including the terminating
// bar: 46 modules in all.
TEST(Code93Encoder, MatchesPublishedModules)
{
    // start, A, C = A, K = U, stop with the terminating bar
    EXPECT_EQ(encode(bcCode93, "A").bits, "101011110"
                                          "110101000"
                                          "110101000"
                                          "110010110"
                                          "1010111101");
}

// A symbol of start, stop and check characters alone would scan as an empty text.
TEST(Code39Encoder, TextWithoutAnyDrawableCharacterFails)
{
    const struct {
        TBarcodeType typ;
        const char *text;
        const char *message;
    } cases[] = {
        {bcCode39, "abc", "TBarcode: no character of <abc> can be encoded as Code39"},
        {bcCode39Extended, "\xe9\xe8",
         "TBarcode: no character of <\xe9\xe8> can be encoded as Code39 Extended"},
        {bcCode93Extended, "\xe9", "TBarcode: no character of <\xe9> can be encoded as Code93 Extended"},
        {bcCodeCodabar, "a*", "TBarcode: no character of <a*> can be encoded as Codebar"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Returning normally fails the test through ADD_FAILURE. An exception of any other type
        // escapes this catch and fails the test as well.
        try {
            encode(c.typ, c.text);
            ADD_FAILURE() << "no exception";
        } catch (const BarcodeError &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // One drawable character is enough; an empty text still draws its frame.
    EXPECT_EQ(test::Encode(bcCode39, "ab1").dropped, 2u);
    // An empty text has no character to reject, so it does not count as a text without drawable
    // characters.
    EXPECT_NO_THROW(encode(bcCode39, ""));
}

TEST(Code93Encoder, CharacterOutsideTheTableFails)
{
    // Plain Code 93 rejects such characters instead of skipping them. The lower case "est" and the
    // '*' are outside its table, and the message quotes the whole text.
    for (const char *text : {"Test93", "A*B"}) {
        try {
            encode(bcCode93, text);
            ADD_FAILURE() << text << ": no exception";
        } catch (const BarcodeError &e) {
            EXPECT_EQ(std::string(e.what()), std::string("TBarcode:Code93 bad Data <") + text + ">");
        }
    }
}
