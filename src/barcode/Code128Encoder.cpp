// Code 128 and EAN-128 (ISO/IEC 15417). The code set is fixed by the type for the whole symbol:
// no automatic set choice and no shifts, so that a label shows exactly the set its type names.
#include "barcode/BarcodeEngine.h"

#include <array>
#include <cstring>

namespace kv::bc {

namespace {

constexpr int SymbolCount = 103;
constexpr int Fnc1Value = 102;

// Bar, space, bar, space, bar, space widths in modules of the symbol values 0..102.
constexpr std::string_view Patterns[SymbolCount] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131",
};

constexpr std::string_view StopPattern = "2331112";

// Patterns as width codes (bar of n modules n + 4, space n - 1), worked out once: a symbol is
// then a few bytes copied.
template <std::size_t N> constexpr std::array<char, N> CodesOf(std::string_view modules)
{
    std::array<char, N> codes{};
    for (std::size_t i = 0; i < N; ++i) {
        const int n = modules[i] - '0';
        codes[i] = static_cast<char>(i % 2 == 0 ? '0' + n + 4 : '0' + n - 1);
    }
    return codes;
}

using SymbolCodes = std::array<char, 6>;
constexpr std::array<SymbolCodes, SymbolCount> PatternCodes = [] {
    std::array<SymbolCodes, SymbolCount> rows{};
    for (int v = 0; v < SymbolCount; ++v)
        rows[v] = CodesOf<6>(Patterns[v]);
    return rows;
}();
constexpr auto StopCodes = CodesOf<StopPattern.size()>(StopPattern);

enum class CodeSet { A, B, C };

struct Start {
    CodeSet set;
    int value;
    SymbolCodes codes;
};

Start StartOf(TBarcodeType typ)
{
    switch (typ) {
    case bcCode128A:
    case bcCodeEAN128A:
        return {CodeSet::A, 103, CodesOf<6>("211412")};
    case bcCode128B:
    case bcCodeEAN128B:
        return {CodeSet::B, 104, CodesOf<6>("211214")};
    default:
        return {CodeSet::C, 105, CodesOf<6>("211232")};
    }
}

// Sets A and B hold the characters from the space up to "_" (A) or "~" (B) at the values 0 up;
// their control and function characters are not encodable. What the set cannot encode becomes
// value 0, the space.
int ValueOf(CodeSet set, char ch, std::size_t &replaced)
{
    const int code = static_cast<unsigned char>(ch);
    const int last = set == CodeSet::A ? '_' : '~';
    if (code >= ' ' && code <= last)
        return code - ' ';
    ++replaced;
    return 0;
}

// Set C holds the pairs "00" to "99".
int PairValueOf(char first, char second, std::size_t &replaced)
{
    if (first >= '0' && first <= '9' && second >= '0' && second <= '9')
        return (first - '0') * 10 + (second - '0');
    ++replaced;
    return 0;
}

} // namespace

EncodeResult EncodeCode128(const BarcodeData &data)
{
    const Start start = StartOf(data.typ);
    const bool ean = data.typ == bcCodeEAN128A || data.typ == bcCodeEAN128B || data.typ == bcCodeEAN128C;

    std::string text = data.text;
    if (ean && data.checksum)
        text = data.AppendCheckDigit(text);
    if (start.set == CodeSet::C && text.size() % 2 != 0)
        text.insert(text.begin(), '0');

    // The codes' length is known: they are written in place.
    const std::size_t symbols = start.set == CodeSet::C ? text.size() / 2 : text.size();
    std::string codes(6 * (1 + (ean ? 1 : 0) + symbols + 1) + StopCodes.size(), '\0');
    char *out = codes.data();
    const auto put = [&out](const auto &symbolCodes) {
        std::memcpy(out, symbolCodes.data(), symbolCodes.size());
        out += symbolCodes.size();
    };
    put(start.codes);
    int sum = start.value;
    int weight = 1;
    if (ean) {
        // FNC1 in first position marks the data as GS1 application identifiers.
        put(PatternCodes[Fnc1Value]);
        sum += Fnc1Value;
        weight = 2;
    }
    const auto append = [&](int value) {
        put(PatternCodes[value]);
        sum = (sum + value * weight) % SymbolCount;
        ++weight;
    };

    std::size_t replaced = 0;
    if (start.set == CodeSet::C) {
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            append(PairValueOf(text[i], text[i + 1], replaced));
    } else {
        for (char ch : text)
            append(ValueOf(start.set, ch, replaced));
    }

    put(PatternCodes[sum % SymbolCount]);
    put(StopCodes);
    return {std::move(codes), std::move(text), 0, replaced};
}

} // namespace kv::bc
