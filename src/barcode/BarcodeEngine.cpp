/*
 * The shared core of the symbology engine: a table of symbologies indexed by type ordinal, width
 * preparation, text trimming, and the conversion of width codes into elements or pixel strings.
 * BuildCodes is the entry path. It looks up the row through Symbology and computes widths with
 * PrepareWidths, which also writes back the clamped ratio. It then hands the text to the row's
 * encoder, after trimming and digit-checking it for numeric-only types. The resulting codes are
 * read back with the same Widths by ElementOf or ModulesOf: '0'..'3' are spaces, '5'..'8' bars and
 * 'A'..'D' short bars, each picking w[0..3].
 */
#include "barcode/BarcodeEngine.h"

#include "barcode/bcchksum.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kv::bc {

namespace {

// Expanded from the same list as the enumeration, so ValueNames[typ] is the enumerator's own
// spelling, for example "bcCodeEAN13".
constexpr const char *ValueNames[] = {
#define KV_BARCODE_VALUE_NAME(name) #name,
    KV_BARCODE_TYPES(KV_BARCODE_VALUE_NAME)
#undef KV_BARCODE_VALUE_NAME
};

constexpr SymbologyInfo row(TBarcodeType typ, const char *displayName, bool numericOnly, double minRatio,
                            double maxRatio, Encoder encode)
{
    // Only the valueName comes from ValueNames by ordinal; the other fields are given per row.
    return {typ, ValueNames[typ], displayName, numericOnly, minRatio, maxRatio, encode};
}

// Types that share an encoder, such as the Code 128 rows, are told apart by typ inside it.
constexpr SymbologyInfo Table[] = {
    row(bcCode_2_5_interleaved, "2_5_interleaved", true, 2.0, 3.0, EncodeInterleaved2of5),
    row(bcCode_2_5_industrial, "2_5_industrial", true, 2.0, 3.0, EncodeIndustrial2of5),
    row(bcCode_2_5_matrix, "2_5_matrix", true, 2.25, 3.0, EncodeMatrix2of5),
    row(bcCode39, "Code39", false, 2.0, 3.0, EncodeCode39),
    row(bcCode39Extended, "Code39 Extended", false, 2.0, 3.0, EncodeCode39Extended),
    row(bcCode128A, "Code128A", false, 0, 0, EncodeCode128),
    row(bcCode128B, "Code128B", false, 0, 0, EncodeCode128),
    row(bcCode128C, "Code128C", true, 0, 0, EncodeCode128),
    row(bcCode93, "Code93", false, 0, 0, EncodeCode93),
    row(bcCode93Extended, "Code93 Extended", false, 0, 0, EncodeCode93Extended),
    row(bcCodeMSI, "MSI", true, 0, 0, EncodeMsi),
    row(bcCodePostNet, "PostNet", true, 0, 0, EncodePostNet),
    row(bcCodeCodabar, "Codebar", false, 2.0, 3.0, EncodeCodabar),
    row(bcCodeEAN8, "EAN8", true, 2.0, 3.0, EncodeEan8),
    row(bcCodeEAN13, "EAN13", true, 2.0, 3.0, EncodeEan13),
    row(bcCodeUPC_A, "UPC_A", true, 2.0, 3.0, EncodeUpcA),
    row(bcCodeUPC_E0, "UPC_E0", true, 2.0, 3.0, EncodeUpcE0),
    row(bcCodeUPC_E1, "UPC_E1", true, 2.0, 3.0, EncodeUpcE1),
    row(bcCodeUPC_Supp2, "UPC Supp2", true, 2.0, 3.0, EncodeAddOn2),
    row(bcCodeUPC_Supp5, "UPC Supp5", true, 2.0, 3.0, EncodeAddOn5),
    row(bcCodeEAN128A, "EAN128A", false, 0, 0, EncodeCode128),
    row(bcCodeEAN128B, "EAN128B", false, 0, 0, EncodeCode128),
    row(bcCodeEAN128C, "EAN128C", true, 0, 0, EncodeCode128),
};

// Rows are found by ordinal: each must sit at its own enumerator, and none may be missing.
static_assert(std::size(Table) == BarcodeTypeCount);
#define KV_BARCODE_ROW_IN_PLACE(name) static_assert(Table[name].typ == name, "row out of place: " #name);
KV_BARCODE_TYPES(KV_BARCODE_ROW_IN_PLACE)
#undef KV_BARCODE_ROW_IN_PLACE

// Element widths are signed 8-bit values; a width outside 1..127 (a huge or non-positive ratio
// on a type that does not limit it) is held at the nearest end so that every element stays
// visible and no width wraps round.
int8_t elementWidth(long w)
{
    // For example a width of 300 becomes 127 and 0 or -4 becomes 1.
    return static_cast<int8_t>(std::clamp<long>(w, 1, 127));
}

} // namespace

AssertionFailed::AssertionFailed(const std::string &message, std::string_view file, int line)
    : BarcodeError(message + " (" + std::string(file.substr(file.find_last_of("/\\") + 1)) + ", line " +
                   std::to_string(line) + ")")
{
}

void ThrowNonDigit(char c, NonDigit failure)
{
    if (failure == NonDigit::NotNumeric)
        throw BarcodeError("Barcode must be numeric");
    throw IntegerConversionError("'" + std::string(1, c) + "' is not a valid integer value");
}

std::string BarcodeData::ZeroFilledText(std::size_t minLength) const
{
    // For example "123" with minLength 5 gives "00123".
    if (text.size() >= minLength)
        return text;
    std::string filled(minLength - text.size(), '0');
    filled += text;
    return filled;
}

std::string BarcodeData::AppendCheckDigit(std::string_view digits) const
{
    if (checkSumMethod == csmModulo10)
        return AppendModulo10(digits);
    return std::string(digits);
}

void AppendBarSpaceCodes(std::string &codes, std::string_view modules)
{
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // For example "212" gives '6', '0', '6': a bar of 2, a space of 1 and a bar of 2.
        const int n = modules[i] - '0';
        // Bars (odd positions counted from 1) are codes 5..8, spaces 0..3.
        codes += static_cast<char>(i % 2 == 0 ? '0' + n + 4 : '0' + n - 1);
    }
}

std::string BarSpaceToCodes(std::string_view modules)
{
    std::string codes;
    codes.reserve(modules.size());
    AppendBarSpaceCodes(codes, modules);
    return codes;
}

const SymbologyInfo &Symbology(int typ)
{
    // Checked before indexing, since the ordinal may come from streamed data.
    if (typ < 0 || typ >= BarcodeTypeCount)
        throw BarcodeError("TBarcode: wrong BarcodeType");
    return Table[typ];
}

Widths PrepareWidths(TBarcodeType typ, int modul, double &ratio)
{
    const SymbologyInfo &info = Symbology(typ);
    // Written back so the caller holds the ratio actually used; for types with 0 and 0, it passes
    // unchanged.
    if (info.maxRatio > 0)
        ratio = std::clamp(ratio, info.minRatio, info.maxRatio);
    // The default rounding mode rounds halves to even.
    const double wide = std::nearbyint(modul * ratio);
    // Example: modul 2 and ratio 2.25 give 4.5, which rounds to 4. A NaN or infinite product gives
    // 127, and clamping to ±1e6 keeps the conversion to long defined.
    const long w1 = std::isfinite(wide) ? static_cast<long>(std::clamp(wide, -1e6, 1e6)) : 127;
    Widths widths;
    widths.w[0] = elementWidth(modul);
    widths.w[1] = elementWidth(w1);
    // Derived from the already-limited w[1] in integer arithmetic. For example, 5 gives 7 and 10,
    // while 127 gives 190 and 254, both held at 127.
    widths.w[2] = elementWidth(widths.w[1] * 3 / 2);
    widths.w[3] = elementWidth(widths.w[1] * 2);
    return widths;
}

std::string TrimmedText(const BarcodeData &data)
{
    const std::string &t = data.text;
    if (!Symbology(data.typ).numericOnly)
        return t;
    // Any byte up to the space is blank; the unsigned cast keeps Windows-1252 bytes above 127 from
    // counting as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(t.begin(), t.end(), blank);
    const auto last = std::find_if_not(t.rbegin(), t.rend(), blank).base();
    // An all-blank text leaves first at the end and last at the start, so the result is empty.
    return first < last ? std::string(first, last) : std::string();
}

EncodeResult BuildCodes(const BarcodeData &data, int modul, double &ratio, Widths &widths)
{
    const SymbologyInfo &info = Symbology(data.typ);
    widths = PrepareWidths(data.typ, modul, ratio);
    if (!info.numericOnly) {
        EncodeResult encoded = info.encode(data);
        // An empty text passes; only a text whose every character was dropped fails, such as "abc"
        // for Code39.
        if (!data.text.empty() && encoded.dropped == data.text.size())
            throw BarcodeError(std::string("TBarcode: no character of <") + data.text +
                               "> can be encoded as " + info.displayName);
        return encoded;
    }
    const BarcodeData trimmed{data.typ, TrimmedText(data), data.checksum, data.checkSumMethod};
    // Every character must be a digit before the encoder runs; the first one that is not throws
    // "Barcode must be numeric".
    for (char c : trimmed.text)
        DigitValue(c, NonDigit::NotNumeric);
    return info.encode(trimmed);
}

Element ElementOf(char code, const Widths &widths)
{
    switch (code) {
    case '0':
    case '1':
    case '2':
    case '3':
        return {widths.w[code - '0'], bekSpace};
    case '5':
    case '6':
    case '7':
    case '8':
        return {widths.w[code - '5'], bekBar};
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        return {widths.w[code - 'A'], bekShortBar};
    default:
        throw BarcodeError("TBarcode: internal Error");
    }
}

std::string ModulesOf(std::string_view codes, const Widths &widths, char shortBar)
{
    std::string modules;
    for (char code : codes) {
        const Element e = ElementOf(code, widths);
        // Each element contributes width characters, so a bar of width 3 adds "111".
        modules.append(static_cast<std::size_t>(e.width), e.kind == bekSpace ? '0'
                                                          : e.kind == bekBar ? '1'
                                                                             : shortBar);
    }
    return modules;
}

} // namespace kv::bc
