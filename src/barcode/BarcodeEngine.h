#pragma once

// The symbology engine: turns a text into a width-code string, one character per bar or space.
// Plain C++: no Qt, so that it serves any canvas and any program.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::bc {

// Ordinals are streamed and index the symbology table.
enum TBarcodeType : int {
    bcCode_2_5_interleaved,
    bcCode_2_5_industrial,
    bcCode_2_5_matrix,
    bcCode39,
    bcCode39Extended,
    bcCode128A,
    bcCode128B,
    bcCode128C,
    bcCode93,
    bcCode93Extended,
    bcCodeMSI,
    bcCodePostNet,
    bcCodeCodabar,
    bcCodeEAN8,
    bcCodeEAN13,
    bcCodeUPC_A,
    bcCodeUPC_E0,
    bcCodeUPC_E1,
    bcCodeUPC_Supp2,
    bcCodeUPC_Supp5,
    bcCodeEAN128A,
    bcCodeEAN128B,
    bcCodeEAN128C,
};
constexpr int BarcodeTypeCount = bcCodeEAN128C + 1;

enum TCheckSumMethod : int { csmNone, csmModulo10 };

enum TBarElementKind { bekSpace, bekBar, bekShortBar };

// The general failure of the engine ("Barcode must be numeric", "...:Code93 bad Data <...>").
class BarcodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed length assertion ("Invalid Text len (EAN13)").
class AssertionFailed : public BarcodeError {
public:
    using BarcodeError::BarcodeError;
};

// A character that is no digit where a check digit is computed ("'x' is not a valid integer value").
class IntegerConversionError : public BarcodeError {
public:
    using BarcodeError::BarcodeError;
};

// What an encoder sees of the component. Texts are single-byte (Windows-1252) strings.
struct BarcodeData {
    TBarcodeType typ = bcCodeEAN13;
    std::string text;
    bool checksum = false;
    TCheckSumMethod checkSumMethod = csmModulo10;

    // `text` with "0" in front up to `minLength` characters; a longer text is never cut.
    std::string ZeroFilledText(std::size_t minLength) const;
    // `digits` unchanged with csmNone; with csmModulo10, followed by its modulo-10 check digit.
    std::string AppendCheckDigit(std::string_view digits) const;
};

// A string of module counts "1".."4" alternating bar, space, bar, ... as width codes.
std::string BarSpaceToCodes(std::string_view modules);
// Appends BarSpaceToCodes(modules) to `codes` without a temporary.
void AppendBarSpaceCodes(std::string &codes, std::string_view modules);

// The four element widths in pixels, from the narrowest element and the wide-to-narrow ratio.
struct Widths {
    int8_t w[4];
};

using Encoder = std::string (*)(BarcodeData &);

struct SymbologyInfo {
    const char *valueName;   // "bcCodeEAN13"
    const char *displayName; // "EAN13"
    bool numericOnly;
    double minRatio; // 0 and 0: not limited
    double maxRatio;
    Encoder encode;
};

// The symbology table; throws BarcodeError "TBarcode: wrong BarcodeType" for an ordinal
// outside it.
const SymbologyInfo &Symbology(int typ);

// Keeps `ratio` within the type's limits (written back) and returns the four widths.
Widths PrepareWidths(TBarcodeType typ, int modul, double &ratio);

// The whole encoding: widths, the numeric-only check (trimming `data.text`), the encoder.
std::string BuildCodes(BarcodeData &data, int modul, double &ratio, Widths &widths);

// Width and kind of one width code; throws BarcodeError "TBarcode: internal Error" for a
// character outside the alphabet.
struct Element {
    int width;
    TBarElementKind kind;
};
Element ElementOf(char code, const Widths &widths);

// The encoders, one per family.
std::string EncodeEan13(BarcodeData &data);
std::string EncodeEan8(BarcodeData &data);
std::string EncodeUpcA(BarcodeData &data);
std::string EncodeUpcE0(BarcodeData &data);
std::string EncodeUpcE1(BarcodeData &data);
std::string EncodeAddOn2(BarcodeData &data);
std::string EncodeAddOn5(BarcodeData &data);
std::string EncodeCode128(BarcodeData &data);
std::string EncodeCode39(BarcodeData &data);
std::string EncodeCode39Extended(BarcodeData &data);
std::string EncodeCode93(BarcodeData &data);
std::string EncodeCode93Extended(BarcodeData &data);
std::string EncodeInterleaved2of5(BarcodeData &data);
std::string EncodeIndustrial2of5(BarcodeData &data);
std::string EncodeMatrix2of5(BarcodeData &data);
std::string EncodeMsi(BarcodeData &data);
std::string EncodePostNet(BarcodeData &data);
std::string EncodeCodabar(BarcodeData &data);

} // namespace kv::bc
