// TEMPORARY STUB: replaced by the real encoders.
#include "barcode/BarcodeEngine.h"
namespace kv::bc {
std::string EncodeCode93(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeCode93Extended(BarcodeData &) { throw BarcodeError("not built yet"); }
} // namespace kv::bc
