// TEMPORARY STUB: replaced by the real encoders.
#include "barcode/BarcodeEngine.h"
namespace kv::bc {
std::string EncodeCode128(BarcodeData &) { throw BarcodeError("not built yet"); }
} // namespace kv::bc
