// Code 93 (AIM USS-93) and its Full ASCII form.
#include "barcode/BarcodeEngine.h"

#include "barcode/FullAscii.h"

namespace kv::bc {

namespace {

constexpr int Code93Count = 47;

// The values 0..46 by row: the 43 characters shared with Code 39, then the shift characters
// ($) (%) (/) (+) written "[", "]", "{", "}".
constexpr std::string_view Code93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%[]{}";
static_assert(Code93Chars.size() == Code93Count);

// Bar, space, bar, space, bar, space widths in modules; nine modules each.
constexpr std::string_view Code93Patterns[Code93Count] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211",
};

constexpr std::string_view StartPattern = "111141";
// The stop character and the terminating bar.
constexpr std::string_view StopPattern = "1111411";

std::string Encode(std::string_view text)
{
    std::string codes;
    codes.reserve(StartPattern.size() + 6 * (text.size() + 2) + StopPattern.size());
    AppendBarSpaceCodes(codes, StartPattern);

    // Weights count from the rightmost data character: C cycles 1..20, K cycles 1..15 with the
    // rightmost data character at 2, since C itself takes weight 1.
    const std::size_t n = text.size();
    int c = 0;
    int k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t value = Code93Chars.find(text[i]);
        if (value == std::string_view::npos)
            throw BarcodeError("TBarcode:Code93 bad Data <" + std::string(text) + ">");
        AppendBarSpaceCodes(codes, Code93Patterns[value]);
        const std::size_t fromRight = n - i;
        c = (c + static_cast<int>(value * ((fromRight - 1) % 20 + 1))) % Code93Count;
        k = (k + static_cast<int>(value * (fromRight % 15 + 1))) % Code93Count;
    }
    k = (k + c) % Code93Count;

    AppendBarSpaceCodes(codes, Code93Patterns[c]);
    AppendBarSpaceCodes(codes, Code93Patterns[k]);
    AppendBarSpaceCodes(codes, StopPattern);
    return codes;
}

} // namespace

EncodeResult EncodeCode93(const BarcodeData &data)
{
    return {Encode(data.text), data.text};
}

// Only the mapped text is encoded: the text shown is what was typed.
EncodeResult EncodeCode93Extended(const BarcodeData &data)
{
    EncodeResult result{{}, data.text};
    result.codes = Encode(FullAsciiText(data.text, FullAscii93, result.dropped));
    return result;
}

} // namespace kv::bc
