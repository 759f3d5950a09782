// The variant stand-in: the class library's conversions, with the locale's separators.
#include "platform/core/Variant.h"

#include "platform/core/Exceptions.h"
#include "platform/core/NumberFormat.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Returns the message of the EVariantTypeCastError that f throws, or a marker text when nothing is
// thrown, so a missing exception shows up as a mismatch. Any other exception escapes and fails the
// test.
template <typename F> QString castMessage(F &&f)
{
    try {
        f();
    } catch (const EVariantTypeCastError &e) {
        return e.message();
    }
    return QStringLiteral("(no exception)");
}

// The conversions use the process settings: the Brazilian defaults for these tests.
class VariantTest : public ::testing::Test {
protected:
    // The format settings are process-wide, so the fixture saves them, installs the defaults, and
    // restores the saved copy in TearDown for later tests.
    void SetUp() override
    {
        saved_ = formatSettings();
        setFormatSettings(FormatSettings{});
    }
    void TearDown() override { setFormatSettings(saved_); }

private:
    FormatSettings saved_;
};

} // namespace

// A const char* or QString becomes String rather than UString; other kinds need the named
// factories.
TEST(Variant, KindsOfTheShorthands)
{
    EXPECT_EQ(Variant().type(), VarType::Empty);
    EXPECT_EQ(Variant("x").type(), VarType::String);
    EXPECT_EQ(Variant(QStringLiteral("x")).type(), VarType::String);
    EXPECT_EQ(Variant(5).type(), VarType::Integer);
    EXPECT_EQ(Variant(5.5).type(), VarType::Double);
    EXPECT_EQ(Variant(true).type(), VarType::Boolean);
    EXPECT_TRUE(Variant::word(3).isOrdinal());
    EXPECT_TRUE(Variant::currencyScaled(3).isFloat());
    EXPECT_TRUE(Variant::uString("a").isText());
    // Boolean is not an ordinal here, though it converts to -1 or 0 below.
    EXPECT_FALSE(Variant::boolean(true).isOrdinal());
}

// Numbers use the installed comma as decimal separator.
TEST_F(VariantTest, ToText)
{
    EXPECT_EQ(Variant().toText(), "");
    EXPECT_EQ(Variant::null().toText(), "");
    EXPECT_EQ(Variant::smallInt(-12).toText(), "-12");
    EXPECT_EQ(Variant::byte(255).toText(), "255");
    EXPECT_EQ(Variant::longWord(4294967295u).toText(), "4294967295");
    EXPECT_EQ(Variant::int64(-9000000000LL).toText(), "-9000000000");
    EXPECT_EQ(Variant::uint64(18446744073709551615ull).toText(), "18446744073709551615");
    EXPECT_EQ(Variant(1234.5).toText(), "1234,5");
    // Large doubles switch to exponent form.
    EXPECT_EQ(Variant(1e20).toText(), "1E20");
    EXPECT_EQ(Variant::single(0.5f).toText(), "0,5");
    // currencyScaled holds the value times 10000: 12345678 shows as 1234,5678.
    EXPECT_EQ(Variant::currencyScaled(12345678).toText(), "1234,5678");
    EXPECT_EQ(Variant::date(45356).toText(), "05/03/2024");
    // The fractional part of a date is the time of day: .5 gives 12:00:00, and a whole number
    // shows the date alone.
    EXPECT_EQ(Variant::date(45356.5).toText(), "05/03/2024 12:00:00");
    EXPECT_EQ(Variant(true).toText(), "True");
    EXPECT_EQ(Variant(false).toText(), "False");
    EXPECT_EQ(Variant::oleStr("wide").toText(), "wide");
}

TEST_F(VariantTest, ToFloat)
{
    EXPECT_EQ(Variant().toFloat(), 0);
    EXPECT_EQ(Variant::null().toFloat(), 0);
    EXPECT_EQ(Variant(7).toFloat(), 7);
    // 12345 / 10000 = 1.2345.
    EXPECT_EQ(Variant::currencyScaled(12345).toFloat(), 1.2345);
    EXPECT_EQ(Variant::date(45356.25).toFloat(), 45356.25);
    // true converts to -1, not 1.
    EXPECT_EQ(Variant(true).toFloat(), -1);
    EXPECT_EQ(Variant(false).toFloat(), 0);
    // Surrounding blanks are ignored and the comma is the decimal separator, so "1.5" below is
    // refused.
    EXPECT_EQ(Variant(" 1,5 ").toFloat(), 1.5);
    EXPECT_EQ(castMessage([] { Variant("1.5").toFloat(); }),
              "Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(castMessage([] { Variant::oleStr("x").toFloat(); }),
              "Could not convert variant of type (OleStr) into type (Double)");
}

TEST_F(VariantTest, ToInt32)
{
    EXPECT_EQ(Variant().toInt32(), 0);
    EXPECT_EQ(Variant::int64(2147483647).toInt32(), 2147483647);
    EXPECT_EQ(castMessage([] { Variant::int64(2147483648LL).toInt32(); }),
              "Could not convert variant of type (Int64) into type (Integer)");
    EXPECT_EQ(castMessage([] { Variant::longWord(4000000000u).toInt32(); }),
              "Could not convert variant of type (LongWord) into type (Integer)");
    // Floats round half to even.
    EXPECT_EQ(Variant(2.5).toInt32(), 2);
    EXPECT_EQ(Variant(3.5).toInt32(), 4);
    EXPECT_EQ(Variant(-2.5).toInt32(), -2);
    EXPECT_EQ(Variant(2.6).toInt32(), 3);
    EXPECT_EQ(Variant::currencyScaled(25000).toInt32(), 2);
    EXPECT_EQ(Variant::currencyScaled(35000).toInt32(), 4);
    EXPECT_EQ(Variant::currencyScaled(-25001).toInt32(), -3);
    EXPECT_EQ(Variant(true).toInt32(), -1);
    EXPECT_EQ(Variant("42").toInt32(), 42);
    // A leading $ reads the rest as hexadecimal: $10 is 16.
    EXPECT_EQ(Variant("$10").toInt32(), 16);
    // Strings holding decimals round half to even like floats.
    EXPECT_EQ(Variant("2,5").toInt32(), 2);
    EXPECT_EQ(Variant("3,5").toInt32(), 4);
    // Boolean words are matched without regard to case and give -1 or 0.
    EXPECT_EQ(Variant("tRuE").toInt32(), -1);
    EXPECT_EQ(Variant("FALSE").toInt32(), 0);
    EXPECT_EQ(castMessage([] { Variant("abc").toInt32(); }),
              "Could not convert variant of type (String) into type (Integer)");
    // 1e10 is outside the 32-bit range, so it throws rather than wrapping.
    EXPECT_EQ(castMessage([] { Variant(1e10).toInt32(); }),
              "Could not convert variant of type (Double) into type (Integer)");
}

TEST_F(VariantTest, ToBool)
{
    EXPECT_FALSE(Variant().toBool());
    EXPECT_FALSE(Variant::null().toBool());
    // Any nonzero number is true.
    EXPECT_TRUE(Variant(2).toBool());
    EXPECT_FALSE(Variant(0).toBool());
    EXPECT_TRUE(Variant(0.1).toBool());
    EXPECT_TRUE(Variant::currencyScaled(1).toBool());
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("False").toBool());
    // Strings are read as boolean words or as numbers: "-1" is true and "0,0" is zero, so false;
    // "sim" is neither and throws.
    EXPECT_TRUE(Variant("-1").toBool());
    EXPECT_FALSE(Variant("0,0").toBool());
    EXPECT_EQ(castMessage([] { Variant("sim").toBool(); }),
              "Could not convert variant of type (String) into type (Boolean)");
}

TEST(Variant, TypeNames)
{
    // Display names do not always match the enumerator: SmallInt shows as Smallint and UString as
    // UnicodeString.
    EXPECT_EQ(Variant::typeName(VarType::SmallInt), "Smallint");
    EXPECT_EQ(Variant::typeName(VarType::UString), "UnicodeString");
    EXPECT_EQ(Variant::typeName(VarType::String), "String");
    EXPECT_EQ(Variant::typeName(VarType::OleStr), "OleStr");
    EXPECT_EQ(Variant::typeName(VarType::Empty), "Empty");
}
