#pragma once

// The symbology engine: turns a text into a width-code string, one character per bar or space.
// Plain C++: no Qt, so that it serves any canvas and any program.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::bc {

// The symbologies in the order of their ordinals, which are streamed and index the symbology
// table. The component's published enumeration is expanded from the same list.
#define KV_BARCODE_TYPES(X)                                                                                  \
    X(bcCode_2_5_interleaved)                                                                                \
    X(bcCode_2_5_industrial)                                                                                 \
    X(bcCode_2_5_matrix)                                                                                     \
    X(bcCode39)                                                                                              \
    X(bcCode39Extended)                                                                                      \
    X(bcCode128A)                                                                                            \
    X(bcCode128B)                                                                                            \
    X(bcCode128C)                                                                                            \
    X(bcCode93)                                                                                              \
    X(bcCode93Extended)                                                                                      \
    X(bcCodeMSI)                                                                                             \
    X(bcCodePostNet)                                                                                         \
    X(bcCodeCodabar)                                                                                         \
    X(bcCodeEAN8)                                                                                            \
    X(bcCodeEAN13)                                                                                           \
    X(bcCodeUPC_A)                                                                                           \
    X(bcCodeUPC_E0)                                                                                          \
    X(bcCodeUPC_E1)                                                                                          \
    X(bcCodeUPC_Supp2)                                                                                       \
    X(bcCodeUPC_Supp5)                                                                                       \
    X(bcCodeEAN128A)                                                                                         \
    X(bcCodeEAN128B)                                                                                         \
    X(bcCodeEAN128C)
#define KV_BARCODE_ENUMERATOR(name) name,
#define KV_BARCODE_COUNT_ONE(name) +1

enum TBarcodeType : int { KV_BARCODE_TYPES(KV_BARCODE_ENUMERATOR) };
constexpr int BarcodeTypeCount = 0 KV_BARCODE_TYPES(KV_BARCODE_COUNT_ONE);

enum TCheckSumMethod : int { csmNone, csmModulo10 };

enum TBarElementKind { bekSpace, bekBar, bekShortBar };

// The general failure of the engine ("Barcode must be numeric", "...:Code93 bad Data <...>").
class BarcodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed assertion: the message and where it failed, "Invalid Text len (EAN13) (EanEncoder.cpp,
// line 172)".
class AssertionFailed : public BarcodeError {
public:
    AssertionFailed(const std::string &message, std::string_view file, int line);
};

#define KV_BARCODE_ASSERT(condition, message)                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            throw ::kv::bc::AssertionFailed((message), __FILE__, __LINE__);                                  \
    } while (false)

// A character that is no digit where a check digit is computed ("'x' is not a valid integer value").
class IntegerConversionError : public BarcodeError {
public:
    using BarcodeError::BarcodeError;
};

// How a character that is no digit fails where a digit is needed: as a text that a numeric-only
// symbology refuses, or as a number that cannot be read.
enum class NonDigit { NotNumeric, NotInteger };

// Throws BarcodeError "Barcode must be numeric" for NotNumeric, IntegerConversionError
// "'c' is not a valid integer value" for NotInteger.
[[noreturn]] void ThrowNonDigit(char c, NonDigit failure);

// The value of the digit `c`; any other character fails as `failure` says. Inline, since the
// encoders call it for every digit they draw.
inline int DigitValue(char c, NonDigit failure)
{
    if (c < '0' || c > '9')
        ThrowNonDigit(c, failure);
    return c - '0';
}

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

// What an encoding returns: the width codes and the text to show, which the component keeps as
// its new text (trimmed, zero-filled or with a check digit, as the symbology does), and how many
// characters of the text the symbology could not draw: left out, or drawn as a space.
struct EncodeResult {
    std::string codes;
    std::string text;
    std::size_t dropped = 0;
    std::size_t replaced = 0;
};

using Encoder = EncodeResult (*)(const BarcodeData &);

struct SymbologyInfo {
    TBarcodeType typ;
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

// The text a numeric-only type encodes: without the blanks and control characters around it.
// Other types' text as it is.
std::string TrimmedText(const BarcodeData &data);

// The whole encoding: widths, the numeric-only check on the trimmed text, the encoder. A text
// none of whose characters the symbology can draw fails with BarcodeError rather than giving a
// symbol without data.
EncodeResult BuildCodes(const BarcodeData &data, int modul, double &ratio, Widths &widths);

// Width and kind of one width code; throws BarcodeError "TBarcode: internal Error" for a
// character outside the alphabet.
struct Element {
    int width;
    TBarElementKind kind;
};
Element ElementOf(char code, const Widths &widths);

// The width codes as one character per pixel: '1' for a bar, '0' for a space and `shortBar` for
// a short bar.
std::string ModulesOf(std::string_view codes, const Widths &widths, char shortBar = '1');

// The encoders, one per family.
EncodeResult EncodeEan13(const BarcodeData &data);
EncodeResult EncodeEan8(const BarcodeData &data);
EncodeResult EncodeUpcA(const BarcodeData &data);
EncodeResult EncodeUpcE0(const BarcodeData &data);
EncodeResult EncodeUpcE1(const BarcodeData &data);
EncodeResult EncodeAddOn2(const BarcodeData &data);
EncodeResult EncodeAddOn5(const BarcodeData &data);
EncodeResult EncodeCode128(const BarcodeData &data);
EncodeResult EncodeCode39(const BarcodeData &data);
EncodeResult EncodeCode39Extended(const BarcodeData &data);
EncodeResult EncodeCode93(const BarcodeData &data);
EncodeResult EncodeCode93Extended(const BarcodeData &data);
EncodeResult EncodeInterleaved2of5(const BarcodeData &data);
EncodeResult EncodeIndustrial2of5(const BarcodeData &data);
EncodeResult EncodeMatrix2of5(const BarcodeData &data);
EncodeResult EncodeMsi(const BarcodeData &data);
EncodeResult EncodePostNet(const BarcodeData &data);
EncodeResult EncodeCodabar(const BarcodeData &data);

} // namespace kv::bc
