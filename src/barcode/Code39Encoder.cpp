// TEMPORARY STUB: replaced by the real encoders.
#include "barcode/BarcodeEngine.h"
namespace kv::bc {
std::string EncodeCode39(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeCode39Extended(BarcodeData &) { throw BarcodeError("not built yet"); }
} // namespace kv::bc
