/*
 * Implements the variant's factories and conversions. Each factory sets the kind tag and writes
 * one payload field: whole numbers, currency and Booleans go into the signed i_, UInt64 into u_,
 * floats and dates into d_, and texts into s_. Each conversion switches on the tag to read the
 * matching field. A conversion with no result goes through castError, which throws and never
 * returns, so a case may end in it without a return. Booleans are stored as 1 or 0 but convert to
 * the numbers -1 and 0.
 */
#include "platform/core/Variant.h"

#include "platform/core/Exceptions.h"
#include "platform/core/NumberFormat.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {

[[noreturn]] void castError(VarType from, VarType to)
{
    // The names come from typeName: a text converted to Integer reads "Could not convert variant
    // of type (String) into type (Integer)".
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(Variant::typeName(from), Variant::typeName(to)));
}

// Round half to even, as the class library's Round does; False when out of 32-bit range.
bool roundToInt32(double value, int32_t &result)
{
    // NaN and infinities have no whole value and are rejected before any cast.
    if (!std::isfinite(value))
        return false;
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    // The range test runs on the rounded value, before the cast, since casting an out-of-range
    // double to an integer is undefined. For example, 2147483647.4 rounds to 2147483647 and
    // passes, while 2147483647.5 rounds to 2147483648 and fails.
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
        return false;
    result = static_cast<int32_t>(rounded);
    return true;
}

bool isTrueText(const QString &s)
{
    // Case is ignored, so "TRUE" and "true" both count; surrounding blanks do not match.
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool isFalseText(const QString &s)
{
    return s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

} // namespace

Variant Variant::null()
{
    Variant v;
    v.type_ = VarType::Null;
    return v;
}

Variant Variant::smallInt(int16_t x)
{
    Variant v;
    v.type_ = VarType::SmallInt;
    v.i_ = x;
    return v;
}

Variant Variant::integer(int32_t x)
{
    Variant v;
    v.type_ = VarType::Integer;
    v.i_ = x;
    return v;
}

Variant Variant::shortInt(int8_t x)
{
    Variant v;
    v.type_ = VarType::ShortInt;
    v.i_ = x;
    return v;
}

// The unsigned kinds up to 32 bits fit unchanged in the signed 64-bit i_, so only UInt64 needs the
// separate u_.
Variant Variant::byte(uint8_t x)
{
    Variant v;
    v.type_ = VarType::Byte;
    v.i_ = x;
    return v;
}

Variant Variant::word(uint16_t x)
{
    Variant v;
    v.type_ = VarType::Word;
    v.i_ = x;
    return v;
}

Variant Variant::longWord(uint32_t x)
{
    Variant v;
    v.type_ = VarType::LongWord;
    v.i_ = x;
    return v;
}

Variant Variant::int64(int64_t x)
{
    Variant v;
    v.type_ = VarType::Int64;
    v.i_ = x;
    return v;
}

Variant Variant::uint64(uint64_t x)
{
    Variant v;
    v.type_ = VarType::UInt64;
    // UInt64 alone uses u_, because values above the int64 maximum would not fit in i_.
    v.u_ = x;
    return v;
}

Variant Variant::single(float x)
{
    Variant v;
    v.type_ = VarType::Single;
    // A float widens to double exactly, so toFloat returns the float's own value.
    v.d_ = x;
    return v;
}

Variant Variant::real(double x)
{
    Variant v;
    v.type_ = VarType::Double;
    v.d_ = x;
    return v;
}

Variant Variant::currencyScaled(int64_t scaled)
{
    Variant v;
    v.type_ = VarType::Currency;
    // The scaled integer is kept as is: a currency of 1.5 is stored as 15000.
    v.i_ = scaled;
    return v;
}

Variant Variant::date(double days)
{
    Variant v;
    v.type_ = VarType::Date;
    v.d_ = days;
    return v;
}

Variant Variant::boolean(bool x)
{
    Variant v;
    v.type_ = VarType::Boolean;
    // Stored as 1 or 0; toFloat and toInt32 turn it into -1 or 0, and toBool into true or false.
    v.i_ = x ? 1 : 0;
    return v;
}

Variant Variant::string(const QString &x)
{
    Variant v;
    v.type_ = VarType::String;
    v.s_ = x;
    return v;
}

Variant Variant::oleStr(const QString &x)
{
    Variant v;
    v.type_ = VarType::OleStr;
    v.s_ = x;
    return v;
}

Variant Variant::uString(const QString &x)
{
    Variant v;
    v.type_ = VarType::UString;
    v.s_ = x;
    return v;
}

bool Variant::isOrdinal() const
{
    switch (type_) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
    case VarType::UInt64:
        return true;
    default:
        return false;
    }
}

bool Variant::isFloat() const
{
    return type_ == VarType::Single || type_ == VarType::Double || type_ == VarType::Currency ||
           type_ == VarType::Date;
}

bool Variant::isText() const
{
    return type_ == VarType::String || type_ == VarType::OleStr || type_ == VarType::UString;
}

QString Variant::toText() const
{
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return QString();
    case VarType::UInt64:
        return QString::number(u_);
    case VarType::Single:
    case VarType::Double:
        return floatToStr(d_);
    case VarType::Currency:
        return currToStr(i_);
    case VarType::Date:
        return dateTimeToStr(d_);
    case VarType::Boolean:
        return i_ ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::String:
    case VarType::OleStr:
    case VarType::UString:
        return s_;
    default:
        return QString::number(i_); // the other whole-number kinds
    }
}

double Variant::toFloat() const
{
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return 0;
    case VarType::UInt64:
        return static_cast<double>(u_);
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
        return d_;
    case VarType::Currency:
        // The scale is undone here: 15000 gives 1.5.
        return static_cast<double>(i_) / 10000.0;
    case VarType::Boolean:
        // True gives -1, the whole number with all bits set, matching toInt32.
        return i_ ? -1 : 0;
    case VarType::String:
    case VarType::OleStr:
    case VarType::UString: {
        double value = 0;
        // Texts are read only as decimals here, so "True" throws, unlike in toInt32 and toBool.
        if (!tryStrToFloat(s_, value))
            castError(type_, VarType::Double);
        return value;
    }
    default:
        return static_cast<double>(i_);
    }
}

int32_t Variant::toInt32() const
{
    int32_t result = 0;
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return 0;
    case VarType::UInt64:
        // UInt64 has no negatives, so only the upper bound is checked; 2147483648 throws.
        if (u_ > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            castError(type_, VarType::Integer);
        return static_cast<int32_t>(u_);
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
        if (!roundToInt32(d_, result))
            castError(type_, VarType::Integer);
        return result;
    case VarType::Currency: {
        // Half to even on the exact scaled value.
        int64_t whole = i_ / 10000;
        const int64_t rest = i_ % 10000;
        // Integer division truncates toward zero, so rest has the sign of i_ and each sign gets
        // its own test. For example, 35000 gives whole 3 and rest 5000, and 3 is odd, so the
        // result is 4. Likewise -35000 becomes -4, 25000 stays 2, -25000 stays -2, and 12345 gives
        // 1.
        if (rest > 5000 || (rest == 5000 && (whole & 1)))
            ++whole;
        else if (rest < -5000 || (rest == -5000 && (whole & 1)))
            --whole;
        if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
            castError(type_, VarType::Integer);
        return static_cast<int32_t>(whole);
    }
    case VarType::Boolean:
        return i_ ? -1 : 0;
    case VarType::String:
    case VarType::OleStr:
    case VarType::UString: {
        // An exact whole-number reading is tried first. A text that tryStrToInt rejects but
        // tryStrToFloat accepts is rounded half to even like a double. True and False are tried
        // only after both fail.
        if (tryStrToInt(s_, result))
            return result;
        double value = 0;
        if (tryStrToFloat(s_, value)) {
            if (!roundToInt32(value, result))
                castError(type_, VarType::Integer);
            return result;
        }
        if (isTrueText(s_))
            return -1;
        if (isFalseText(s_))
            return 0;
        castError(type_, VarType::Integer);
    }
    default:
        // The remaining whole kinds: Int64 can lie outside 32 bits and throws then, while the
        // narrower kinds always fit.
        if (i_ < std::numeric_limits<int32_t>::min() || i_ > std::numeric_limits<int32_t>::max())
            castError(type_, VarType::Integer);
        return static_cast<int32_t>(i_);
    }
}

bool Variant::toBool() const
{
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return false;
    case VarType::UInt64:
        return u_ != 0;
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
        return d_ != 0;
    case VarType::String:
    case VarType::OleStr:
    case VarType::UString: {
        // The order differs from toInt32: True and False are tried before numbers, and any nonzero
        // number, such as "0.5", is true.
        if (isTrueText(s_))
            return true;
        if (isFalseText(s_))
            return false;
        int32_t whole = 0;
        if (tryStrToInt(s_, whole))
            return whole != 0;
        double value = 0;
        if (tryStrToFloat(s_, value))
            return value != 0;
        castError(type_, VarType::Boolean);
    }
    default:
        return i_ != 0; // whole numbers, currency, Boolean
    }
}

// Gives the names used in cast error messages; "Unknown" covers tag values outside the listed
// kinds.
QString Variant::typeName(VarType t)
{
    switch (t) {
    case VarType::Empty:
        return QStringLiteral("Empty");
    case VarType::Null:
        return QStringLiteral("Null");
    case VarType::SmallInt:
        return QStringLiteral("Smallint");
    case VarType::Integer:
        return QStringLiteral("Integer");
    case VarType::Single:
        return QStringLiteral("Single");
    case VarType::Double:
        return QStringLiteral("Double");
    case VarType::Currency:
        return QStringLiteral("Currency");
    case VarType::Date:
        return QStringLiteral("Date");
    case VarType::OleStr:
        return QStringLiteral("OleStr");
    case VarType::Boolean:
        return QStringLiteral("Boolean");
    case VarType::ShortInt:
        return QStringLiteral("ShortInt");
    case VarType::Byte:
        return QStringLiteral("Byte");
    case VarType::Word:
        return QStringLiteral("Word");
    case VarType::LongWord:
        return QStringLiteral("LongWord");
    case VarType::Int64:
        return QStringLiteral("Int64");
    case VarType::UInt64:
        return QStringLiteral("UInt64");
    case VarType::String:
        return QStringLiteral("String");
    case VarType::UString:
        return QStringLiteral("UnicodeString");
    }
    return QStringLiteral("Unknown");
}

} // namespace kv
