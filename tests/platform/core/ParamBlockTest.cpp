/*
 * Tests the code that turns a parameter block, an array of C-style variant records as a C host
 * lays them out, into kv::Variant values. The kvtest_* builder writes each record in memory, and
 * the Block handle frees it. readVariant is checked one record at a time for every type code it
 * accepts or rejects. readParamBlock reads the twelve slots, checks the block's count and names
 * the element that failed. ParamBlockReference must hold a reference on the block for exactly its
 * own lifetime, even while an exception unwinds.
 */
#include "platform/core/ParamBlock.h"

#include "support/param_block_builder.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

using kv::Variant;
using kv::VarType;

// Frees through kvtest_block_free, so a block is released even when a failed assertion or an
// expected exception leaves the test early.
struct BlockDeleter {
    void operator()(KvTestBlock *block) const { kvtest_block_free(block); }
};
using Block = std::unique_ptr<KvTestBlock, BlockDeleter>;

// The count is not checked here, so tests can build blocks of zero or negative count to reach the
// rejection paths; a refcount of -1 builds a constant block that references must leave alone.
Block newBlock(int32_t count, int32_t refcount = 1)
{
    return Block(kvtest_block_new(count, refcount));
}

// Two variants are the same when every part of their payload is: this holds whatever fields a
// kind keeps its value in.
void expectSameVariant(const Variant &actual, const Variant &expected)
{
    EXPECT_EQ(actual.type(), expected.type());
    EXPECT_EQ(actual.asInt64Raw(), expected.asInt64Raw());
    EXPECT_EQ(actual.asUInt64Raw(), expected.asUInt64Raw());
    // NaN never compares equal to itself, so two matching NaN payloads would fail EXPECT_EQ; this
    // branch only requires that both are NaN.
    if (std::isnan(expected.asDoubleRaw()))
        EXPECT_TRUE(std::isnan(actual.asDoubleRaw()));
    else
        EXPECT_EQ(actual.asDoubleRaw(), expected.asDoubleRaw());
    EXPECT_EQ(actual.asStringRaw(), expected.asStringRaw());
}

const std::u16string kPreco = u"Preço 5€";
// The surrogate pair makes the UTF-16 length one more than the number of characters, which tests
// that units are copied as they are.
const std::u16string kShirt = u"Camisa \U0001F455"; // a character outside the BMP: a surrogate pair

// name becomes the test's suffix through the generator at the end of the suite, so each must be
// unique and contain only identifier characters.
struct ReadCase {
    const char *name;
    std::function<void(KvTestBlock *)> set; // writes element 0
    Variant expected;
};

class ReadVariantTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadVariantTest, ReadsTheRecordAsACHostWroteIt)
{
    const ReadCase &c = GetParam();
    Block block = newBlock(1);
    // Only element 0 is written; the block is built with a count of 1.
    c.set(block.get());
    expectSameVariant(kv::readVariant(kvtest_block_elements(block.get())[0]), c.expected);
}

// The pointer borrows the string's storage, which is safe here only because the strings passed in
// are globals or literals that outlive the block.
const auto *u16(const std::u16string &s)
{
    return reinterpret_cast<const uint16_t *>(s.data());
}
// Counts UTF-16 code units rather than characters, so kShirt's surrogate pair counts as two.
int32_t len(const std::u16string &s)
{
    return static_cast<int32_t>(s.size());
}

INSTANTIATE_TEST_SUITE_P(
    EveryTypeCode, ReadVariantTest,
    testing::Values(
        ReadCase{"Empty", [](KvTestBlock *b) { kvtest_set_empty(b, 0); }, Variant()},
        ReadCase{"Null", [](KvTestBlock *b) { kvtest_set_null(b, 0); }, Variant::null()},
        ReadCase{"SmallInt", [](KvTestBlock *b) { kvtest_set_smallint(b, 0, -2); }, Variant::smallInt(-2)},
        ReadCase{"Integer", [](KvTestBlock *b) { kvtest_set_integer(b, 0, -123456789); },
                 Variant::integer(-123456789)},
        ReadCase{"Single", [](KvTestBlock *b) { kvtest_set_single(b, 0, 1.5f); }, Variant::single(1.5f)},
        ReadCase{"Double", [](KvTestBlock *b) { kvtest_set_double(b, 0, 59.9); }, Variant::real(59.9)},
        ReadCase{"Currency", [](KvTestBlock *b) { kvtest_set_currency(b, 0, -599000); },
                 Variant::currencyScaled(-599000)},
        ReadCase{"Date", [](KvTestBlock *b) { kvtest_set_date(b, 0, 45000.75); }, Variant::date(45000.75)},
        ReadCase{"BooleanTrue", [](KvTestBlock *b) { kvtest_set_boolean(b, 0, -1); }, Variant::boolean(true)},
        ReadCase{"BooleanAnyNonZero", [](KvTestBlock *b) { kvtest_set_boolean(b, 0, 1); },
                 Variant::boolean(true)},
        ReadCase{"BooleanFalse", [](KvTestBlock *b) { kvtest_set_boolean(b, 0, 0); },
                 Variant::boolean(false)},
        ReadCase{"ShortInt", [](KvTestBlock *b) { kvtest_set_shortint(b, 0, -5); }, Variant::shortInt(-5)},
        ReadCase{"Byte", [](KvTestBlock *b) { kvtest_set_byte(b, 0, 250); }, Variant::byte(250)},
        ReadCase{"Word", [](KvTestBlock *b) { kvtest_set_word(b, 0, 65000); }, Variant::word(65000)},
        ReadCase{"LongWord", [](KvTestBlock *b) { kvtest_set_longword(b, 0, 4000000000u); },
                 Variant::longWord(4000000000u)},
        ReadCase{"Int64", [](KvTestBlock *b) { kvtest_set_int64(b, 0, std::numeric_limits<int64_t>::min()); },
                 Variant::int64(std::numeric_limits<int64_t>::min())},
        ReadCase{"UInt64",
                 [](KvTestBlock *b) { kvtest_set_uint64(b, 0, std::numeric_limits<uint64_t>::max()); },
                 Variant::uint64(std::numeric_limits<uint64_t>::max())},
        ReadCase{"StringUtf8",
                 [](KvTestBlock *b) {
                     // The length is a byte count, six here, and the refcount of -1 marks the text
                     // as constant.
                     kvtest_set_string(b, 0,
                                       "Cal\xC3\xA7"
                                       "a",
                                       6, -1);
                 },
                 Variant::string(QStringLiteral("Calça"))},
        ReadCase{"StringInvalidUtf8IsWindows1252",
                 [](KvTestBlock *b) {
                     // These 8 bytes are not valid UTF-8, so the expected value shows the reader
                     // falling back to Windows-1252 for the whole text.
                     kvtest_set_string(b, 0,
                                       "Cal\xE7"
                                       "a \x80"
                                       "5",
                                       8, 1);
                 },
                 Variant::string(QStringLiteral("Calça €5"))},
        ReadCase{"StringEmbeddedNulKept", [](KvTestBlock *b) { kvtest_set_string(b, 0, "A\0B", 3, 1); },
                 Variant::string(QString::fromLatin1("A\0B", 3))},
        ReadCase{"StringEmpty", [](KvTestBlock *b) { kvtest_set_string(b, 0, "", 0, -1); },
                 Variant::string(QString())},
        ReadCase{"StringNullPointer", [](KvTestBlock *b) { kvtest_set_null_pointer(b, 0, KV_VT_STRING); },
                 Variant::string(QString())},
        ReadCase{"OleStr", [](KvTestBlock *b) { kvtest_set_olestr(b, 0, u16(kPreco), 2 * len(kPreco)); },
                 Variant::oleStr(QString::fromStdU16String(kPreco))},
        ReadCase{"OleStrOddByteCountDropsTheLoneByte",
                 [](KvTestBlock *b) { kvtest_set_olestr(b, 0, u16(kPreco), 2 * len(kPreco) - 1); },
                 Variant::oleStr(QString::fromStdU16String(kPreco).chopped(1))},
        ReadCase{"OleStrNullPointer", [](KvTestBlock *b) { kvtest_set_null_pointer(b, 0, KV_VT_OLESTR); },
                 Variant::oleStr(QString())},
        ReadCase{"UString", [](KvTestBlock *b) { kvtest_set_ustring(b, 0, u16(kShirt), len(kShirt), 1); },
                 Variant::uString(QString::fromStdU16String(kShirt))},
        ReadCase{"UStringNullPointer", [](KvTestBlock *b) { kvtest_set_null_pointer(b, 0, KV_VT_USTRING); },
                 Variant::uString(QString())}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// The codes combine flags with known kinds (0x4003, 0x2011, 0x6100), use kinds the reader has no
// case for, or are unassigned.
TEST(ReadVariant, RejectsTypeCodesItDoesNotKnow)
{
    // By-reference and array flags, interfaces, nested variants, decimals and unknown codes.
    for (uint16_t code : {0x4003, 0x2011, 0x6100, 9, 10, 12, 13, 14, 15, 22, 0x101, 0x103, 0xFFFF}) {
        Block block = newBlock(1);
        kvtest_set_type(block.get(), 0, code);
        try {
            kv::readVariant(kvtest_block_elements(block.get())[0]);
            // Reached only when readVariant returns instead of throwing.
            ADD_FAILURE() << "accepted type code " << code;
        } catch (const kv::EVariantTypeCastError &e) {
            // The code is printed as four upper-case hex digits, so code 9 must appear as
            // "(0x0009)" and 0x4003 as "(0x4003)".
            EXPECT_EQ(e.message(), QString::asprintf("Invalid variant type (0x%04X)", code));
        }
    }
}

TEST(ReadVariant, RejectsNegativeAndAbsurdTextLengthsWithoutReadingThem)
{
    for (uint16_t code : {KV_VT_STRING, KV_VT_USTRING, KV_VT_OLESTR}) {
        // These probe both int32_t extremes, a plain negative and the smallest length just past
        // kMaxParamTextLength.
        for (int32_t length : {-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                               static_cast<int32_t>(kv::kMaxParamTextLength + 1)}) {
            Block block = newBlock(1);
            kvtest_set_text_with_length(block.get(), 0, code, length);
            // The reader must throw before it touches any text bytes, for all three text kinds.
            EXPECT_THROW(kv::readVariant(kvtest_block_elements(block.get())[0]), kv::EVariantTypeCastError)
                << "type " << code << " length " << length;
        }
    }
}

// The product block a C host passes: texts, a price and the two widths.
Block productBlock(int32_t count, int32_t refcount = 1)
{
    Block block = newBlock(count, refcount);
    KvTestBlock *b = block.get();
    // The length comes from strlen, so texts written through this helper cannot hold an embedded
    // NUL.
    const auto text = [b](int i, const char *bytes, int32_t refcount) {
        kvtest_set_string(b, i, bytes, static_cast<int32_t>(std::strlen(bytes)), refcount);
    };
    text(0, "Camiseta b\xE1sica", -1);
    text(1, "7891234567895", -1);
    // A counted text with refcount 1, so the test can check that reading leaves the count
    // unchanged.
    text(2, "Algod\xC3\xA3o\r\nLavar \xC3\xA0 m\xC3\xA3o", 1);
    kvtest_set_double(b, 3, 59.9);
    kvtest_set_integer(b, 4, 3);
    text(5, "Vestu\xE1rio", -1);
    text(6, "Malharia Sul", -1);
    // OleStr takes a byte count: the 4 UTF-16 units of the text make 8 bytes.
    kvtest_set_olestr(b, 7, u16(u"Azul"), 8);
    // UString takes a count of UTF-16 units rather than bytes.
    kvtest_set_ustring(b, 8, u16(u"M"), 1, -1);
    text(9, "REF-100", -1);
    // A null text pointer reads back as an empty string, as values[10] checks.
    kvtest_set_null_pointer(b, 10, KV_VT_STRING);
    kvtest_set_smallint(b, 11, 2);
    return block;
}

TEST(ReadParamBlock, ReadsTheTwelveSlotsAndIgnoresFurtherElements)
{
    // The block has 13 elements, one more than the slots, and the extra one holds a type code
    // readVariant would reject.
    Block block = productBlock(13);
    kvtest_set_type(block.get(), 12, 0x400C); // unknown, but beyond the slots
    // Only KV_PARAM_SLOTS elements are decoded, so the bad element 12 is never reached and exactly
    // 12 values come back.
    const auto values = kv::readParamBlock(kvtest_block_elements(block.get()), KV_PARAM_SLOTS);
    ASSERT_EQ(values.size(), 12u);
    // paramBlockCount reports the block's own count of 13, not the number of slots read.
    EXPECT_EQ(kv::paramBlockCount(kvtest_block_elements(block.get())), 13);
    expectSameVariant(values[0], Variant::string(QStringLiteral("Camiseta básica")));
    expectSameVariant(values[2], Variant::string(QStringLiteral("Algodão\r\nLavar à mão")));
    expectSameVariant(values[3], Variant::real(59.9));
    expectSameVariant(values[4], Variant::integer(3));
    expectSameVariant(values[5], Variant::string(QStringLiteral("Vestuário")));
    expectSameVariant(values[7], Variant::oleStr(QStringLiteral("Azul")));
    expectSameVariant(values[8], Variant::uString(QStringLiteral("M")));
    expectSameVariant(values[10], Variant::string(QString()));
    expectSameVariant(values[11], Variant::smallInt(2));
    // Reading takes no reference on the texts.
    EXPECT_EQ(kvtest_text_refcount(block.get(), 2), 1);
}

TEST(ReadParamBlock, RejectsAShortOrMissingBlockNamingTheCount)
{
    // 11 is one short of the slots; 0 and -3 check that empty and negative counts are refused the
    // same way and that each is named in the message.
    for (int32_t count : {11, 0, -3}) {
        Block header = newBlock(count);
        try {
            kv::readParamBlock(kvtest_block_elements(header.get()), KV_PARAM_SLOTS);
            ADD_FAILURE() << "accepted a block of " << count;
        } catch (const kv::EVariantTypeCastError &e) {
            EXPECT_TRUE(e.message().contains(QString::number(count))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String("at least 12"))) << e.what();
        }
    }
    // A null block counts as 0 elements.
    EXPECT_EQ(kv::paramBlockCount(nullptr), 0);
    try {
        // With no count available, only the "at least 12" requirement is checked in the message.
        kv::readParamBlock(nullptr, KV_PARAM_SLOTS);
        ADD_FAILURE() << "accepted a null block";
    } catch (const kv::EVariantTypeCastError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("at least 12"))) << e.what();
    }
}

TEST(ReadParamBlock, NamesTheElementOfABadTypeCode)
{
    Block block = productBlock(12);
    // Element 5 is given the by-reference flag on a string code.
    kvtest_set_type(block.get(), 5, 0x4008);
    try {
        kv::readParamBlock(kvtest_block_elements(block.get()), KV_PARAM_SLOTS);
        ADD_FAILURE() << "accepted a by-reference string";
    } catch (const kv::EVariantTypeCastError &e) {
        // The message is the single-record text with the element index appended, which tells the
        // host which slot was bad.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Invalid variant type (0x4008) in element 5 of the parameter block"));
    }
}

TEST(ParamBlockReference, TakesAndGivesBackTheReferenceAlsoOnAnException)
{
    // Starting at refcount 1 makes each reference visible as one step up or down.
    Block block = productBlock(12, 1);
    const KvVariant *elements = kvtest_block_elements(block.get());
    {
        // Nested references stack: 1 becomes 2, then 3, then falls back through 2 to 1 as each
        // scope ends.
        kv::ParamBlockReference outer(elements);
        EXPECT_EQ(kvtest_block_refcount(block.get()), 2);
        {
            kv::ParamBlockReference inner(elements);
            EXPECT_EQ(kvtest_block_refcount(block.get()), 3);
        }
        EXPECT_EQ(kvtest_block_refcount(block.get()), 2);
    }
    EXPECT_EQ(kvtest_block_refcount(block.get()), 1);

    // A bad code in element 0 makes readParamBlock throw while the reference below is alive.
    kvtest_set_type(block.get(), 0, 0x4003);
    EXPECT_THROW(
        {
            kv::ParamBlockReference reference(elements);
            EXPECT_EQ(kvtest_block_refcount(block.get()), 2);
            kv::readParamBlock(elements, KV_PARAM_SLOTS);
        },
        kv::EVariantTypeCastError);
    // The reference's destructor ran during unwinding and gave its count back.
    EXPECT_EQ(kvtest_block_refcount(block.get()), 1);
}

TEST(ParamBlockReference, LeavesAConstantOrNullBlockAlone)
{
    // A refcount of -1 marks a constant block, whose count must stay -1 while a reference exists
    // and after it ends.
    Block block = productBlock(12, -1);
    {
        kv::ParamBlockReference reference(kvtest_block_elements(block.get()));
        EXPECT_EQ(kvtest_block_refcount(block.get()), -1);
    }
    EXPECT_EQ(kvtest_block_refcount(block.get()), -1);
    // Constructing and destroying a reference on null must not dereference the pointer.
    kv::ParamBlockReference none(nullptr); // must not touch memory
}

} // namespace
