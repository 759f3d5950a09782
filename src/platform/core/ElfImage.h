#pragma once

#include <QByteArrayView>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <optional>

namespace kv {

// The fields of a section header that lookups need, in host order.
struct ElfSectionHeader {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t address = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

// The fields of a symbol that lookups need, in host order.
struct ElfSymbol {
    uint8_t type = 0;    // STT_FUNC, STT_OBJECT, ...
    uint16_t section = 0; // SHN_UNDEF for a symbol the file only uses
    uint64_t value = 0;
    uint64_t size = 0;
};

// Reads the header structures of an ELF image of either class and byte order without loading
// it. The image is untrusted: every read is checked against its size, and a failed read yields
// nothing.
class ElfImage {
public:
    explicit ElfImage(QByteArrayView image) : image_(image) {}

    // False for anything that is no ELF image with a section table inside the bytes.
    bool readHeader();

    uint64_t sectionCount() const { return shnum_; }
    uint64_t namesIndex() const { return shstrndx_; }
    bool sectionHeader(uint64_t index, ElfSectionHeader &out) const;
    // The bytes a section holds in the file, when they lie inside the image.
    std::optional<QByteArrayView> content(const ElfSectionHeader &s) const;
    // The first section of that name.
    std::optional<QByteArrayView> section(QByteArrayView name) const;

    // A symbol of the dynamic symbol table (what the loader exports), defined or not.
    std::optional<ElfSymbol> dynamicSymbol(QByteArrayView name) const;
    // The bytes a defined symbol's value occupies in the file; nothing for a symbol whose
    // bytes are not in the file (.bss) or lie outside its section.
    std::optional<QByteArrayView> symbolContent(const ElfSymbol &symbol) const;

    // A value read from the image in host order.
    template <class T> T order(T value) const
    {
        return bigEndian_ ? qFromBigEndian(value) : qFromLittleEndian(value);
    }

private:
    template <class T> bool read(uint64_t offset, T &out) const
    {
        const auto size = static_cast<uint64_t>(image_.size());
        if (offset > size || sizeof(T) > size - offset)
            return false;
        std::memcpy(&out, image_.data() + offset, sizeof(T));
        return true;
    }
    bool readSectionHeaderAt(uint64_t offset, ElfSectionHeader &out) const;

    QByteArrayView image_;
    bool is64_ = false;
    bool bigEndian_ = false;
    uint64_t shoff_ = 0;
    uint64_t shentsize_ = 0;
    uint64_t shnum_ = 0;
    uint64_t shstrndx_ = 0;
};

} // namespace kv
