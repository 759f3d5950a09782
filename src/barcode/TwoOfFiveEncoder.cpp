// The 2 of 5 family: Interleaved, Industrial and Matrix. Each digit is five elements of which
// two are wide; the three types differ only in where those five elements go.
#include "barcode/BarcodeEngine.h"

namespace kv::bc {

namespace {

// Narrow/wide flags of each digit ('1' wide), weights 1, 2, 4, 7 and parity.
constexpr const char *Flags[10] = {
    "00110", // 0
    "10001", // 1
    "01001", // 2
    "11000", // 3
    "00101", // 4
    "10100", // 5
    "01100", // 6
    "00011", // 7
    "10010", // 8
    "01010", // 9
};

// The engine has already refused non-digits; DigitValue's check keeps a direct call from reading
// past the table.
const char *flagsOf(char digit)
{
    return Flags[DigitValue(digit, NonDigit::NotNumeric)];
}

char bar(char flag)
{
    return flag == '1' ? '6' : '5';
}

char space(char flag)
{
    return flag == '1' ? '1' : '0';
}

} // namespace

EncodeResult EncodeInterleaved2of5(const BarcodeData &data)
{
    const std::string &text = data.text;
    std::string codes = "5050";
    // A lone last digit has no partner to carry its spaces; it is left out rather than padded,
    // so that the symbol never holds a digit the user did not type.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const char *bars = flagsOf(text[i]);
        const char *spaces = flagsOf(text[i + 1]);
        for (int k = 0; k < 5; ++k) {
            codes += bar(bars[k]);
            codes += space(spaces[k]);
        }
    }
    codes += "605";
    return {std::move(codes), data.text};
}

EncodeResult EncodeIndustrial2of5(const BarcodeData &data)
{
    std::string codes = "606050";
    for (char c : data.text) {
        for (const char *f = flagsOf(c); *f; ++f) {
            codes += bar(*f);
            codes += '0';
        }
    }
    codes += "605060";
    return {std::move(codes), data.text};
}

EncodeResult EncodeMatrix2of5(const BarcodeData &data)
{
    std::string codes = "705050";
    for (char c : data.text) {
        const char *f = flagsOf(c);
        for (int k = 0; k < 5; ++k)
            codes += k % 2 == 0 ? bar(f[k]) : space(f[k]);
        codes += '0';
    }
    codes += "70505";
    return {std::move(codes), data.text};
}

} // namespace kv::bc
