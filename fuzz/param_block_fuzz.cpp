// Parameter blocks as a host might pass them. The input is turned into a block laid out by this
// harness (header, 16-byte records, texts with their length and reference count), so only the
// values and lengths come from the data, never a pointer:
//   byte 0: element count (0-31), byte 1: elements required (0-15), then per element a type
//   selector and its value: 8 bytes for numbers; for texts a length byte (0xFF: null pointer,
//   0xFE: a bad length from the next 4 bytes) and the characters.
#include "platform/core/Exceptions.h"
#include "platform/core/ParamBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr uint16_t kTypes[] = {
    KV_VT_EMPTY, KV_VT_NULL,   KV_VT_SMALLINT, KV_VT_INTEGER,  KV_VT_SINGLE, KV_VT_DOUBLE, KV_VT_CURRENCY,
    KV_VT_DATE,  KV_VT_OLESTR, KV_VT_BOOLEAN,  KV_VT_SHORTINT, KV_VT_BYTE,   KV_VT_WORD,   KV_VT_LONGWORD,
    KV_VT_INT64, KV_VT_UINT64, KV_VT_STRING,   KV_VT_USTRING,  0x4003,       0x2011,       9,
    0x4100,      0xFFFF};

class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    void bytes(void *out, size_t n)
    {
        auto *o = static_cast<uint8_t *>(out);
        for (size_t i = 0; i < n; ++i)
            o[i] = byte();
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Block {
    std::vector<KvVariant> storage; // storage[0] ends with the 8-byte header
    std::vector<std::unique_ptr<uint8_t[]>> texts;

    const KvVariant *elements() const { return storage.data() + 1; }

    // A text with an 8-byte header in front of `bodyBytes` bytes read from the input.
    const void *text(Input &in, int32_t lengthField, size_t bodyBytes)
    {
        auto memory = std::make_unique<uint8_t[]>(8 + bodyBytes + 2);
        const int32_t refcount = -1;
        std::memcpy(memory.get(), &refcount, 4);
        std::memcpy(memory.get() + 4, &lengthField, 4);
        in.bytes(memory.get() + 8, bodyBytes);
        texts.push_back(std::move(memory));
        return texts.back().get() + 8;
    }
};

void fillText(Block &block, KvVariant &record, Input &in)
{
    const uint8_t mode = in.byte();
    if (mode == 0xFF) {
        record.value.pointer_value = nullptr;
        return;
    }
    if (mode == 0xFE) {
        // Only lengths the reader must refuse: a length it would accept is taken as true.
        uint32_t raw;
        in.bytes(&raw, 4);
        const int64_t bad =
            (raw & 1) ? -static_cast<int64_t>(raw >> 1) - 1 : kv::kMaxParamTextLength + 1 + (raw >> 8);
        const auto length = static_cast<int32_t>(std::min<int64_t>(bad, INT32_MAX));
        record.value.pointer_value = block.text(in, length, 0);
        return;
    }
    const size_t units = mode;
    switch (record.vtype) {
    case KV_VT_STRING:
        record.value.pointer_value = block.text(in, static_cast<int32_t>(units), units);
        break;
    case KV_VT_USTRING:
        record.value.pointer_value = block.text(in, static_cast<int32_t>(units), 2 * units);
        break;
    default: // OLE string: the length in bytes, which may be odd
        record.value.pointer_value = block.text(in, static_cast<int32_t>(units), units);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const int32_t count = in.byte() % 32;
    const int32_t required = in.byte() % 16;

    Block block;
    block.storage.resize(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
        KvVariant &record = block.storage[static_cast<size_t>(i) + 1];
        record.vtype = kTypes[in.byte() % std::size(kTypes)];
        if (record.vtype == KV_VT_STRING || record.vtype == KV_VT_USTRING || record.vtype == KV_VT_OLESTR)
            fillText(block, record, in);
        else
            in.bytes(&record.value, sizeof record.value);
    }
    const int32_t refcount = 1;
    auto *header = reinterpret_cast<char *>(block.storage.data()) + sizeof(KvVariant) - 8;
    std::memcpy(header, &refcount, 4);
    std::memcpy(header + 4, &count, 4);

    {
        kv::ParamBlockReference reference(block.elements());
        try {
            for (const kv::Variant &value : kv::readParamBlock(block.elements(), required)) {
                try {
                    (void)value.toText();
                } catch (const kv::Exception &) {
                }
                try {
                    (void)value.toFloat();
                } catch (const kv::Exception &) {
                }
                try {
                    (void)value.toInt32();
                } catch (const kv::Exception &) {
                }
                try {
                    (void)value.toBool();
                } catch (const kv::Exception &) {
                }
            }
        } catch (const kv::Exception &) {
        }
    }
    int32_t after;
    std::memcpy(&after, header, 4);
    if (after != refcount)
        __builtin_trap(); // the reference was not given back
    return 0;
}
