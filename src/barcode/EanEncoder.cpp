// TEMPORARY STUB: replaced by the real encoders.
#include "barcode/BarcodeEngine.h"
namespace kv::bc {
std::string EncodeEan13(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeEan8(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeUpcA(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeUpcE0(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeUpcE1(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeAddOn2(BarcodeData &) { throw BarcodeError("not built yet"); }
std::string EncodeAddOn5(BarcodeData &) { throw BarcodeError("not built yet"); }
} // namespace kv::bc
