// TEMPORARY STUB: replaced by the real encoders.
#include "barcode/BarcodeEngine.h"
namespace kv::bc {
std::string EncodeMsi(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodePostNet(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeCodabar(BarcodeData &) { throw BarcodeError("not built yet"); }
} // namespace kv::bc
