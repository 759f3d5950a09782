// Numbers from outside: the platform's number readers (comma and point as decimal separator),
// the host program's price and width readers, the numeric pattern formatter and the money
// texts. The input is a pattern, a NUL byte, then the text to read; without a NUL it is the
// text alone, formatted with the label's money pattern.
//   - a reader either gives a finite value or refuses, and its throwing and trying forms agree;
//   - a value read back from its 17-digit text is the same value;
//   - formatting and money texts end without a fault for any pattern, value and kind.
#include "HostOptions.h"

#include "platform/core/Exceptions.h"
#include "platform/core/NumberFormat.h"
#include "platform/core/TextCodec.h"
#include "platform/core/Variant.h"
#include "shared/KvRoutines.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "number_fuzz: %s\n", what);
        std::abort();
    }
}

void readFloat(const QString &text, const kv::FormatSettings &fs)
{
    double tried = 0;
    const bool ok = kv::tryStrToFloat(text, tried, fs);
    try {
        const double read = kv::strToFloat(text, fs);
        check(ok && (read == tried || (std::isnan(read) && std::isnan(tried))),
              "strToFloat and tryStrToFloat disagree");
    } catch (const kv::EConvertError &) {
        check(!ok, "strToFloat refused what tryStrToFloat read");
    }
    if (!ok)
        return;
    check(std::isfinite(tried), "a number read is not finite");
    const QString text17 = kv::floatToStrGeneral(tried, 17, fs.decimalSeparator);
    double again = 0;
    check(kv::tryStrToFloat(text17, again, fs) && again == tried,
          "a value does not read back from its 17 digits");
}

void readInteger(const QString &text)
{
    int32_t tried = 0;
    const bool ok = kv::tryStrToInt(text, tried);
    try {
        const int32_t read = kv::strToInt(text);
        check(ok && read == tried, "strToInt and tryStrToInt disagree");
    } catch (const kv::EConvertError &) {
        check(!ok, "strToInt refused what tryStrToInt read");
    }
}

void readHostValues(const QString &text)
{
    try {
        check(std::isfinite(kv::parseDecimalValue(text)), "the host program took a price that is not finite");
    } catch (const kv::HostOptionError &) {
    }
    try {
        (void)kv::parseWholeValue(text);
    } catch (const kv::HostOptionError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QString pattern =
        nul < 0 ? QStringLiteral("R$#,##0.00;-R$#,##0.00") : kv::decodeSingleByte(input.left(nul));
    const QString text = kv::decodeSingleByte(nul < 0 ? input : input.mid(nul + 1));

    kv::FormatSettings point;
    point.decimalSeparator = u'.';
    point.thousandSeparator = u',';
    readFloat(text, kv::formatSettings());
    readFloat(text, point);
    readInteger(text);
    readHostValues(text);

    double value = 0;
    const double values[] = {kv::tryStrToFloat(text, value) ? value : 0.0,
                             -0.0,
                             0.005,
                             -1234567.891,
                             1e17,
                             1e-300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double v : values)
        (void)kv::formatFloat(pattern, v);
    for (int kind = -1; kind <= 12; ++kind) {
        try {
            (void)kv::FormatMoney(kv::Variant(text), kind);
        } catch (const kv::EConvertError &) {
        }
    }
    return 0;
}
