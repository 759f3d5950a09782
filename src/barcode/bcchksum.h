#pragma once

#include <string>
#include <string_view>

namespace kv::bc {

// `digits` followed by its GS1 modulo-10 check digit (weight 3 on the odd positions counted
// from the right). A character that is no digit throws IntegerConversionError.
std::string AppendModulo10(std::string_view digits);

} // namespace kv::bc
