#pragma once

// What the barcode tests share: one text through the whole engine, and width codes as elements.

#include "barcode/BarcodeEngine.h"

#include <string>
#include <vector>

namespace kv::bc::test {

// The component's properties besides type and text; the defaults give every element its standard
// width of 1 to 4 modules.
struct EncodeOptions {
    bool checksum = false;
    TCheckSumMethod method = csmModulo10;
    int modul = 1;
    double ratio = 2.0;
};

struct Encoding {
    std::string codes; // one width code per element
    std::string text;  // the text to show after encoding
    Widths widths;
    double ratio; // as kept within the type's limits
    std::size_t dropped = 0;
    std::size_t replaced = 0;
};

inline BarcodeData DataOf(TBarcodeType typ, const std::string &text, bool checksum = false,
                          TCheckSumMethod method = csmModulo10)
{
    BarcodeData data;
    data.typ = typ;
    data.text = text;
    data.checksum = checksum;
    data.checkSumMethod = method;
    return data;
}

inline Encoding Encode(TBarcodeType typ, const std::string &text, const EncodeOptions &options = {})
{
    const BarcodeData data = DataOf(typ, text, options.checksum, options.method);
    Encoding result{{}, {}, {}, options.ratio};
    EncodeResult encoded = BuildCodes(data, options.modul, result.ratio, result.widths);
    result.codes = std::move(encoded.codes);
    result.text = std::move(encoded.text);
    result.dropped = encoded.dropped;
    result.replaced = encoded.replaced;
    return result;
}

inline std::vector<Element> ElementsOf(const std::string &codes, const Widths &widths)
{
    std::vector<Element> elements;
    elements.reserve(codes.size());
    for (char code : codes)
        elements.push_back(ElementOf(code, widths));
    return elements;
}

} // namespace kv::bc::test
