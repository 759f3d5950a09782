// TEMPORARY STUB: replaced by the real encoders.
#include "barcode/BarcodeEngine.h"
namespace kv::bc {
std::string EncodeInterleaved2of5(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeIndustrial2of5(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeMatrix2of5(BarcodeData &) { throw BarcodeError("not built yet"); }
} // namespace kv::bc
