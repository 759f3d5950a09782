// Random texts through every symbology and option: encoding may only fail with the engine's
// own errors, and every width code it returns must be one the painter knows.
#include "barcode/BarcodeEngine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    kv::bc::BarcodeData barcode;
    barcode.typ = static_cast<kv::bc::TBarcodeType>(data[0] % (kv::bc::BarcodeTypeCount + 1));
    barcode.checksum = data[1] & 1;
    barcode.checkSumMethod = (data[1] & 2) ? kv::bc::csmModulo10 : kv::bc::csmNone;
    const int modul = 1 + data[2] % 49;
    double ratio = (static_cast<int8_t>(data[3])) / 16.0;
    barcode.text.assign(reinterpret_cast<const char *>(data + 4), size - 4);
    try {
        kv::bc::Widths widths{};
        const kv::bc::EncodeResult encoded = kv::bc::BuildCodes(barcode, modul, ratio, widths);
        for (char code : encoded.codes)
            if (kv::bc::ElementOf(code, widths).width <= 0)
                std::abort();
        // No more characters lost than there were.
        if (encoded.dropped + encoded.replaced > std::max(barcode.text.size(), encoded.text.size()))
            std::abort();
    } catch (const kv::bc::BarcodeError &) {
        // The listed failures: bad data, wrong type, lengths, check digits.
    }
    return 0;
}
