/*
 * Reads a host's parameter block (an array of variant records) into Variant values. readParamBlock
 * checks the block pointer and the element count stored in the 4 bytes in front of element 0. It
 * then converts only the first `required` records through readVariant, which switches on the
 * record's type code and copies the payload out with memcpy. Text payloads are pointers to
 * characters whose length field sits in the 4 bytes before them. ParamBlockReference separately
 * raises and lowers the int32 that sits 8 bytes in front of element 0, leaving a count of -1
 * alone.
 */
#include "platform/core/ParamBlock.h"

#include "platform/core/Exceptions.h"
#include "platform/core/TextCodec.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kv {

namespace {

// Host memory is read with memcpy: a C host promises no alignment for the length fields.
template <class T> T readAt(const void *address)
{
    // The value is left uninitialised and wholly overwritten by the copy, so T must be trivially
    // copyable.
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

template <class T> T payload(const KvVariant &record)
{
    // Each type code reads only the first sizeof(T) bytes of the value field: a SHORTINT reads 1
    // byte, a DOUBLE reads 8.
    return readAt<T>(&record.value);
}

QString typeCode(uint16_t vtype)
{
    // Four upper-case hex digits with leading zeros, e.g. vtype 0x10a gives "0x010A".
    return QStringLiteral("0x%1").arg(
        QString::number(vtype, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// The length field in the 4 bytes before a text's characters.
qsizetype textLength(const char *characters, uint16_t vtype)
{
    // The same field counts bytes for OLE strings and single-byte texts, and UTF-16 units for
    // USTRING; the caller decides how to read it.
    const int32_t length = readAt<int32_t>(characters - 4);
    // Checked before anything is allocated, so a corrupt length cannot request a huge buffer.
    if (length < 0 || length > kMaxParamTextLength)
        throw EVariantTypeCastError(QStringLiteral("Invalid string length (%1) in a variant of type %2")
                                        .arg(length)
                                        .arg(typeCode(vtype)));
    return length;
}

QString readSingleByteText(const void *pointer, uint16_t vtype)
{
    if (!pointer)
        return {};
    const auto *characters = static_cast<const char *>(pointer);
    // For single-byte text the length is a byte count, passed straight to the decoder.
    return decodeSingleByte(QByteArray(characters, textLength(characters, vtype)));
}

QString readUtf16Text(const void *pointer, uint16_t vtype, bool lengthInBytes)
{
    if (!pointer)
        return {};
    const auto *characters = static_cast<const char *>(pointer);
    qsizetype length = textLength(characters, vtype);
    // An OLE string may carry an odd byte count; the lone byte is no character.
    if (lengthInBytes)
        length /= 2;
    QString text(length, Qt::Uninitialized);
    // Copies raw UTF-16 units in host byte order; the length is known, so no terminator is needed.
    std::memcpy(text.data(), characters, static_cast<size_t>(length) * sizeof(char16_t));
    return text;
}

} // namespace

Variant readVariant(const KvVariant &record)
{
    // The host's type code picks the Variant kind, and the payload width follows from that kind;
    // an unknown code throws.
    switch (record.vtype) {
    case KV_VT_EMPTY:
        return Variant();
    case KV_VT_NULL:
        return Variant::null();
    case KV_VT_SMALLINT:
        return Variant::smallInt(payload<int16_t>(record));
    case KV_VT_INTEGER:
        return Variant::integer(payload<int32_t>(record));
    case KV_VT_SINGLE:
        return Variant::single(payload<float>(record));
    case KV_VT_DOUBLE:
        return Variant::real(payload<double>(record));
    case KV_VT_CURRENCY:
        return Variant::currencyScaled(payload<int64_t>(record));
    case KV_VT_DATE:
        return Variant::date(payload<double>(record));
    case KV_VT_OLESTR:
        return Variant::oleStr(readUtf16Text(payload<const void *>(record), record.vtype, true));
    case KV_VT_BOOLEAN:
        // Any non-zero 16-bit value is true, so both -1 and 1 read as true.
        return Variant::boolean(payload<int16_t>(record) != 0);
    case KV_VT_SHORTINT:
        return Variant::shortInt(payload<int8_t>(record));
    case KV_VT_BYTE:
        return Variant::byte(payload<uint8_t>(record));
    case KV_VT_WORD:
        return Variant::word(payload<uint16_t>(record));
    case KV_VT_LONGWORD:
        return Variant::longWord(payload<uint32_t>(record));
    case KV_VT_INT64:
        return Variant::int64(payload<int64_t>(record));
    case KV_VT_UINT64:
        return Variant::uint64(payload<uint64_t>(record));
    case KV_VT_STRING:
        return Variant::string(readSingleByteText(payload<const void *>(record), record.vtype));
    case KV_VT_USTRING:
        return Variant::uString(readUtf16Text(payload<const void *>(record), record.vtype, false));
    default:
        throw EVariantTypeCastError(QStringLiteral("Invalid variant type (%1)").arg(typeCode(record.vtype)));
    }
}

int32_t paramBlockCount(const KvVariant *elements)
{
    if (!elements)
        return 0;
    // The count lives at element 0 minus 4; the reference count is 4 bytes further back.
    return readAt<int32_t>(reinterpret_cast<const char *>(elements) - 4);
}

std::vector<Variant> readParamBlock(const KvVariant *elements, int32_t required)
{
    // A null block is always an error here, even when `required` is 0, unlike paramBlockCount,
    // which reads it as 0.
    if (!elements)
        throw EVariantTypeCastError(
            QStringLiteral("The parameter block is missing; it must hold at least %1 elements")
                .arg(required));
    const int32_t count = paramBlockCount(elements);
    if (count < required)
        throw EVariantTypeCastError(
            QStringLiteral("The parameter block holds %1 elements; it must hold at least %2")
                .arg(count)
                .arg(required));
    std::vector<Variant> values;
    // A negative `required` reserves nothing, and the loop below then runs zero times.
    values.reserve(static_cast<size_t>(std::max(required, 0)));
    for (int32_t i = 0; i < required; ++i) {
        try {
            values.push_back(readVariant(elements[i]));
        } catch (const EVariantTypeCastError &e) {
            // The element index is appended to the inner message, e.g. "Invalid variant type
            // (0x0123) in element 2 of the parameter block".
            throw EVariantTypeCastError(
                QStringLiteral("%1 in element %2 of the parameter block").arg(e.message()).arg(i));
        }
    }
    return values;
}

ParamBlockReference::ParamBlockReference(const KvVariant *elements)
{
    if (!elements)
        return;
    // The records are 8-byte aligned, so the count in front of them is naturally aligned.
    auto *refCount =
        reinterpret_cast<int32_t *>(reinterpret_cast<char *>(const_cast<KvVariant *>(elements)) - 8);
    std::atomic_ref<int32_t> counter(*refCount);
    // For a constant block, refCount_ stays null, so the destructor does nothing either.
    if (counter.load() == -1)
        return;
    // Atomic like the host's own reference counting, which may run on another thread.
    counter.fetch_add(1);
    // Set only after the increment, so the destructor gives back exactly the one reference taken
    // here.
    refCount_ = refCount;
}

ParamBlockReference::~ParamBlockReference()
{
    if (refCount_)
        std::atomic_ref<int32_t>(*refCount_).fetch_sub(1);
}

} // namespace kv
