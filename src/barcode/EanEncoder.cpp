// The EAN/UPC family: EAN-13, EAN-8, UPC-A, UPC-E and the two- and five-digit add-ons.
// Every digit is four width codes taken from a fixed table, so a symbol is built by copying
// into one preallocated string.
#include "barcode/BarcodeEngine.h"

#include <cstdint>
#include <cstring>

namespace kv::bc {

namespace {

// Four width codes per digit, indexed by the digit.
using DigitSet = const char *const[10];

// Odd-parity left-hand set: space, bar, space, bar.
constexpr DigitSet SetA = {"2605", "1615", "1516", "0805", "0526", "0625", "0508", "0706", "0607", "2506"};
// Even-parity left-hand set: space, bar, space, bar.
constexpr DigitSet SetB = {"0517", "0616", "1606", "0535", "1705", "0715", "3505", "1525", "2515", "1507"};
// Right-hand set: bar, space, bar, space.
constexpr DigitSet SetC = {"7150", "6160", "6061", "5350", "5071", "5170", "5053", "5251", "5152", "7051"};

constexpr int modulesOf(char code)
{
    return code >= '5' ? code - '5' + 1 : code - '0' + 1;
}

// A typo in one table would draw a wrong digit silently; the sets are tied to each other: every
// digit is 7 modules, the right-hand set has the widths of set A with bars and spaces swapped,
// and set B is the right-hand set read backwards.
constexpr bool setsAreConsistent()
{
    for (int d = 0; d < 10; ++d) {
        int modules = 0;
        for (int k = 0; k < 4; ++k) {
            modules += modulesOf(SetA[d][k]);
            const bool space = k % 2 == 0;
            if (SetC[d][k] != SetA[d][k] + (space ? 5 : -5))
                return false;
            if (SetB[d][k] != SetC[d][3 - k])
                return false;
        }
        if (modules != 7)
            return false;
    }
    return true;
}
static_assert(setsAreConsistent());

// EAN-13: the leading digit chooses set A or B for each of the six left-hand digits.
constexpr const char *Ean13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                         "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E by its check digit, E even and o odd; the five-digit add-on uses the same rows
// without their first letter.
constexpr const char *UpcEParity[10] = {"EEEooo", "EEoEoo", "EEooEo", "EEoooE", "EoEEoo",
                                        "EooEEo", "EoooEE", "EoEoEo", "EoEooE", "EooEoE"};
// Two-digit add-on by its value modulo 4.
constexpr const char *AddOn2Parity[4] = {"oo", "oE", "Eo", "EE"};

constexpr std::string_view NormalGuard = "505";
constexpr std::string_view CentreGuard = "05050";
constexpr std::string_view UpcERightGuard = "050505";
constexpr std::string_view AddOnStart = "506";
constexpr std::string_view AddOnDelineator = "05";

// Fills a string sized beforehand to the symbol's exact length.
class CodeWriter {
public:
    explicit CodeWriter(std::string &codes) : p_(codes.data()) {}
    void put(std::string_view pattern)
    {
        std::memcpy(p_, pattern.data(), pattern.size());
        p_ += pattern.size();
    }
    // The engine hands over digits only; a direct caller that does not must not read past a table.
    void put(const DigitSet &set, char digit)
    {
        std::memcpy(p_, set[DigitValue(digit, NonDigit::NotInteger)], 4);
        p_ += 4;
    }

private:
    char *p_;
};

// Odd positions from the right weigh 3, even ones 9; the digit is the sum modulo 10.
std::string AppendAddOnCheckDigit(std::string_view digits)
{
    int sum = 0;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i)
        sum += DigitValue(digits[i], NonDigit::NotInteger) * ((n - i) % 2 == 1 ? 3 : 9);
    std::string result(digits);
    result += static_cast<char>('0' + sum % 10);
    return result;
}

// `text`'s first `n` characters followed by the check digit of the chosen method. With
// csmNone nothing is computed, so the digit the text carries at that place stands in for it:
// the caller has checked the number itself, and the symbol keeps its full length.
std::string withCheckDigit(const BarcodeData &data, const std::string &text, std::size_t n)
{
    std::string s = data.AppendCheckDigit(std::string_view(text).substr(0, n));
    if (s.size() == n)
        s += text[n];
    return s;
}

// The even-parity digits of UPC-E and the add-ons come from set B, the odd ones from set A
// (swapped for UPC-E number system 1).
const DigitSet &paritySet(char letter, bool swapped)
{
    return (letter == 'E') != swapped ? SetB : SetA;
}

EncodeResult encodeUpcE(const BarcodeData &data, bool numberSystem1)
{
    std::string text = data.ZeroFilledText(7);
    const std::string s = withCheckDigit(data, text, 6);
    // The computed digit chooses the parity even when the text keeps its own seventh digit.
    const char *row = UpcEParity[DigitValue(s[6], NonDigit::NotInteger)];
    if (data.checksum)
        text = s;
    std::string codes(NormalGuard.size() + 6 * 4 + UpcERightGuard.size(), '\0');
    CodeWriter out(codes);
    out.put(NormalGuard);
    for (int i = 0; i < 6; ++i)
        out.put(paritySet(row[i], numberSystem1), s[i]);
    out.put(UpcERightGuard);
    return {std::move(codes), std::move(text)};
}

// Start, the digits by their parity letters, a delineator between consecutive digits.
std::string encodeAddOn(std::string_view digits, const char *row)
{
    const std::size_t n = digits.size();
    std::string codes(AddOnStart.size() + n * 4 + (n - 1) * AddOnDelineator.size(), '\0');
    CodeWriter out(codes);
    out.put(AddOnStart);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            out.put(AddOnDelineator);
        out.put(paritySet(row[i], false), digits[i]);
    }
    return codes;
}

// Guards, the left half by the given sets, centre guard, the right half from set C.
template <std::size_t Half> std::string encodeEanUpc(std::string_view digits, const DigitSet *const *leftSets)
{
    std::string codes(2 * NormalGuard.size() + CentreGuard.size() + 2 * Half * 4, '\0');
    CodeWriter out(codes);
    out.put(NormalGuard);
    for (std::size_t i = 0; i < Half; ++i)
        out.put(*leftSets[i], digits[i]);
    out.put(CentreGuard);
    for (std::size_t i = Half; i < 2 * Half; ++i)
        out.put(SetC, digits[i]);
    out.put(NormalGuard);
    return codes;
}

constexpr const DigitSet *AllA[6] = {&SetA, &SetA, &SetA, &SetA, &SetA, &SetA};

} // namespace

EncodeResult EncodeEan13(const BarcodeData &data)
{
    const std::string s =
        data.checksum ? data.AppendCheckDigit(data.ZeroFilledText(12)) : data.ZeroFilledText(13);
    KV_BARCODE_ASSERT(s.size() == 13, "Invalid Text len (EAN13)");
    const char *row = Ean13Parity[DigitValue(s[0], NonDigit::NotInteger)];
    const DigitSet *sets[6];
    for (int i = 0; i < 6; ++i)
        sets[i] = row[i] == 'A' ? &SetA : &SetB;
    // The text is kept as it is: with a computed check digit the text line shows the number
    // without it.
    return {encodeEanUpc<6>(std::string_view(s).substr(1), sets), data.text};
}

EncodeResult EncodeEan8(const BarcodeData &data)
{
    std::string s;
    if (data.checksum) {
        const std::string t = data.ZeroFilledText(7);
        s = data.AppendCheckDigit(std::string_view(t).substr(t.size() - 7));
    } else {
        s = data.ZeroFilledText(8);
    }
    KV_BARCODE_ASSERT(s.size() == 8, "Invalid Text len (EAN8)");
    return {encodeEanUpc<4>(s, AllA), data.text};
}

EncodeResult EncodeUpcA(const BarcodeData &data)
{
    std::string text = data.ZeroFilledText(12);
    // A twelfth digit in the text is replaced by the computed one; digits after it stay in
    // the text but are not drawn.
    if (data.checksum)
        text = withCheckDigit(data, text, 11);
    std::string codes = encodeEanUpc<6>(text, AllA);
    return {std::move(codes), std::move(text)};
}

EncodeResult EncodeUpcE0(const BarcodeData &data)
{
    return encodeUpcE(data, false);
}

EncodeResult EncodeUpcE1(const BarcodeData &data)
{
    return encodeUpcE(data, true);
}

EncodeResult EncodeAddOn2(const BarcodeData &data)
{
    std::string text = data.ZeroFilledText(2);
    // The whole text is read as a 32-bit integer, however many digits it has.
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + DigitValue(c, NonDigit::NotInteger);
        if (value > INT32_MAX)
            throw IntegerConversionError("'" + text + "' is not a valid integer value");
    }
    const char *row = AddOn2Parity[value % 4];
    // The check digit is only shown: the bars carry two digits.
    if (data.checksum)
        text = AppendAddOnCheckDigit(std::string_view(text).substr(0, 5));
    std::string codes = encodeAddOn(std::string_view(text).substr(0, 2), row);
    return {std::move(codes), std::move(text)};
}

EncodeResult EncodeAddOn5(const BarcodeData &data)
{
    std::string text = data.ZeroFilledText(5);
    const std::string s = AppendAddOnCheckDigit(std::string_view(text).substr(0, 5));
    const char *row = UpcEParity[DigitValue(s[5], NonDigit::NotInteger)] + 1;
    if (data.checksum)
        text = s;
    return {encodeAddOn(std::string_view(s).substr(0, 5), row), std::move(text)};
}

} // namespace kv::bc
