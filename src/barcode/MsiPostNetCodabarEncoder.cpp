// MSI (modified Plessey), POSTNET and Codabar: three small symbologies with a fixed start, one
// table pattern per character and a fixed stop.
#include "barcode/BarcodeEngine.h"

namespace kv::bc {

namespace {

// The four bits of a digit, most significant first: "51" a 0 bit, "60" a 1 bit.
void appendMsiDigit(std::string &codes, int digit)
{
    for (int bit = 3; bit >= 0; --bit)
        codes += (digit >> bit) & 1 ? "60" : "51";
}

// The sum of the decimal digits of twice the number that `digits` spells. Texts can be longer
// than any integer type, so the doubling is done digit by digit from the right.
int digitSumOfDouble(std::string_view digits)
{
    int sum = 0;
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const int d = (*it - '0') * 2 + carry;
        sum += d % 10;
        carry = d / 10;
    }
    return sum + carry;
}

// The modulo 10 of the standard: the digits at odd positions counted from the right, the
// rightmost first, form the number that is doubled; the others are added.
int msiCheckDigit(std::string_view text)
{
    int sum = 0;
    std::string doubled;
    doubled.reserve(text.size() / 2 + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text.size() - i) % 2 != 0)
            doubled += text[i];
        else
            sum += DigitValue(text[i], NonDigit::NotNumeric);
    }
    sum += digitSumOfDouble(doubled);
    const int r = sum % 10;
    return r == 0 ? 0 : 10 - r;
}

// Five bars per digit, '1' full and '0' short, weights 7, 4, 2, 1 and parity.
constexpr const char *PostNetBars[10] = {
    "11000", "00011", "00101", "00110", "01001", "01010", "01100", "10001", "10010", "10100",
};

struct CodabarRow {
    char character;
    const char *codes; // bar, space, bar, space, bar, space, bar
};

constexpr CodabarRow Codabar[20] = {
    {'1', "5050615"}, {'2', "5051506"}, {'3', "6150505"}, {'4', "5060515"}, {'5', "6050515"},
    {'6', "5150506"}, {'7', "5150605"}, {'8', "5160505"}, {'9', "6051505"}, {'0', "5050516"},
    {'-', "5051605"}, {'$', "5061505"}, {':', "6050606"}, {'/', "6060506"}, {'.', "6060605"},
    {'+', "5060606"}, {'A', "5061515"}, {'B', "5151506"}, {'C', "5051516"}, {'D', "5051615"},
};

const char *codabarPattern(char c)
{
    for (const CodabarRow &row : Codabar)
        if (row.character == c)
            return row.codes;
    return nullptr;
}

} // namespace

// The engine hands MSI and POSTNET digits only; DigitValue's check keeps a direct call from
// reading past a table.
EncodeResult EncodeMsi(const BarcodeData &data)
{
    std::string codes = "60";
    for (char c : data.text)
        appendMsiDigit(codes, DigitValue(c, NonDigit::NotNumeric));
    appendMsiDigit(codes, msiCheckDigit(data.text));
    codes += "515";
    return {std::move(codes), data.text};
}

EncodeResult EncodePostNet(const BarcodeData &data)
{
    std::string codes = "51";
    for (char c : data.text) {
        for (const char *b = PostNetBars[DigitValue(c, NonDigit::NotNumeric)]; *b; ++b) {
            codes += *b == '1' ? '5' : 'A';
            codes += '1';
        }
    }
    codes += '5';
    return {std::move(codes), data.text};
}

EncodeResult EncodeCodabar(const BarcodeData &data)
{
    EncodeResult result{codabarPattern('A'), data.text};
    std::string &codes = result.codes;
    codes += '0';
    // A character without a pattern is skipped, as Code 39 does: a label with a stray character
    // still prints a readable symbol of the rest instead of nothing.
    for (char c : data.text) {
        if (const char *pattern = codabarPattern(c)) {
            codes += pattern;
            codes += '0';
        } else {
            ++result.dropped;
        }
    }
    codes += codabarPattern('B');
    return result;
}

} // namespace kv::bc
