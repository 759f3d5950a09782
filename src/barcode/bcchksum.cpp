#include "barcode/bcchksum.h"

#include "barcode/BarcodeEngine.h"

namespace kv::bc {

std::string AppendModulo10(std::string_view digits)
{
    int sum = 0;
    const std::size_t n = digits.size();
    // Position from the right, counted from 1: odd positions weigh 3.
    for (std::size_t i = 0; i < n; ++i)
        sum += DigitValue(digits[i], NonDigit::NotInteger) * ((n - i) % 2 == 1 ? 3 : 1);
    const int r = sum % 10;
    std::string result(digits);
    result += static_cast<char>('0' + (r == 0 ? 0 : 10 - r));
    return result;
}

} // namespace kv::bc
