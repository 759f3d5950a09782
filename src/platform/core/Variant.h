#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kv {

// The kinds of value a variant holds; the numbers are the standard variant type codes that the
// parameter block carries, plus the class library's two string codes.
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    SmallInt = 2,
    Integer = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    OleStr = 8,
    Boolean = 11,
    ShortInt = 16,
    Byte = 17,
    Word = 18,
    LongWord = 19,
    Int64 = 20,
    UInt64 = 21,
    String = 0x100,  // single-byte string
    UString = 0x102, // UTF-16 string
};

// A small value type with the class library's variant conversions.
class Variant {
public:
    Variant() = default; // Empty
    // Shorthands for the values the family's code passes most: texts are single-byte strings.
    Variant(const QString &text) : Variant(string(text)) {}
    Variant(const char *text) : Variant(string(QString::fromUtf8(text))) {}
    Variant(int32_t v) : Variant(integer(v)) {}
    Variant(double v) : Variant(real(v)) {}
    Variant(bool v) : Variant(boolean(v)) {}
    static Variant null();
    static Variant smallInt(int16_t v);
    static Variant integer(int32_t v);
    static Variant shortInt(int8_t v);
    static Variant byte(uint8_t v);
    static Variant word(uint16_t v);
    static Variant longWord(uint32_t v);
    static Variant int64(int64_t v);
    static Variant uint64(uint64_t v);
    static Variant single(float v);
    static Variant real(double v);
    // Currency is a 64-bit integer scaled by 10 000.
    static Variant currencyScaled(int64_t scaled);
    // Dates are days since 1899-12-30, the fraction being the time of day.
    static Variant date(double days);
    static Variant boolean(bool v);
    // Single-byte string (already decoded to Unicode).
    static Variant string(const QString &v);
    static Variant oleStr(const QString &v);
    static Variant uString(const QString &v);

    VarType type() const { return type_; }
    bool isEmpty() const { return type_ == VarType::Empty; }
    bool isNull() const { return type_ == VarType::Null; }
    bool isOrdinal() const; // any whole-number kind
    bool isFloat() const;   // single, double, currency, date
    bool isText() const;    // any string kind

    // Raw payload, for the kinds that carry it.
    int64_t asInt64Raw() const { return i_; }
    uint64_t asUInt64Raw() const { return u_; }
    double asDoubleRaw() const { return d_; }
    bool asBoolRaw() const { return i_ != 0; }
    const QString &asStringRaw() const { return s_; }

    // Conversions; each throws EVariantTypeCastError or EConvertError when the value has none.
    // Empty and Null convert to the empty text, 0 and False.
    QString toText() const;
    double toFloat() const;
    int32_t toInt32() const;
    bool toBool() const;

    static QString typeName(VarType t);

private:
    VarType type_ = VarType::Empty;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0;
    QString s_;
};

} // namespace kv
