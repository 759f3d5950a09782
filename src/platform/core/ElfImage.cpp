/*
 * Reads sections and dynamic symbols from an ELF image held in memory, in either class and either
 * byte order. readHeader must succeed first: it records the class, byte order, and the place and
 * count of the section table that every other method uses. Offsets and sizes taken from the file
 * are checked against the image size without overflowing, so a malformed file yields false or
 * nullopt.
 */
#include "platform/core/ElfImage.h"

#include <elf.h>

namespace kv {

bool ElfImage::readHeader()
{
    const auto size = static_cast<uint64_t>(image_.size());
    // An image too short for the identification bytes, or one without the ELF magic, is rejected.
    if (size < EI_NIDENT || std::memcmp(image_.data(), ELFMAG, SELFMAG) != 0)
        return false;
    const auto elfClass = static_cast<unsigned char>(image_[EI_CLASS]);
    const auto data = static_cast<unsigned char>(image_[EI_DATA]);
    // Only the two defined classes and byte orders are accepted, since they fix the layout and
    // byte order of every later field.
    if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
        return false;
    is64_ = elfClass == ELFCLASS64;
    bigEndian_ = data == ELFDATA2MSB;
    uint16_t shnum = 0;
    uint16_t shstrndx = 0;
    if (is64_) {
        Elf64_Ehdr h;
        if (!read(0, h))
            return false;
        shoff_ = order(h.e_shoff);
        shentsize_ = order(h.e_shentsize);
        shnum = order(h.e_shnum);
        shstrndx = order(h.e_shstrndx);
    } else {
        Elf32_Ehdr h;
        if (!read(0, h))
            return false;
        shoff_ = order(h.e_shoff);
        shentsize_ = order(h.e_shentsize);
        shnum = order(h.e_shnum);
        shstrndx = order(h.e_shstrndx);
    }
    // A zero offset means there is no section table. Requiring at least a full header per entry
    // also keeps shentsize_ nonzero for the division further down.
    if (shoff_ == 0 || shoff_ > size || shentsize_ < (is64_ ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr)))
        return false;
    // Many sections: the counts live in section 0.
    shnum_ = shnum;
    shstrndx_ = shstrndx;
    // When e_shnum is 0 or e_shstrndx is SHN_XINDEX, the ELF standard puts the real values in
    // section 0's size and link fields.
    if (shnum == 0 || shstrndx == SHN_XINDEX) {
        ElfSectionHeader first;
        if (!readSectionHeaderAt(shoff_, first))
            return false;
        if (shnum == 0)
            shnum_ = first.size;
        if (shstrndx == SHN_XINDEX)
            shstrndx_ = first.link;
    }
    // The table must lie inside the image, which also bounds the lookup's work.
    if (shnum_ > (size - shoff_) / shentsize_)
        return false;
    return true;
}

bool ElfImage::sectionHeader(uint64_t index, ElfSectionHeader &out) const
{
    // Because readHeader bounded shnum_ * shentsize_ by the image, checking the index first keeps
    // this offset inside the image.
    return index < shnum_ && readSectionHeaderAt(shoff_ + index * shentsize_, out);
}

std::optional<QByteArrayView> ElfImage::content(const ElfSectionHeader &s) const
{
    const auto size = static_cast<uint64_t>(image_.size());
    // SHT_NOBITS sections take no bytes in the file. The test compares size against size - offset
    // so that nothing can overflow. For example, in a 100-byte image, offset 90 with size 20 fails
    // because 20 > 10.
    if (s.type == SHT_NOBITS || s.offset > size || s.size > size - s.offset)
        return std::nullopt;
    return image_.sliced(static_cast<qsizetype>(s.offset), static_cast<qsizetype>(s.size));
}

std::optional<QByteArrayView> ElfImage::section(QByteArrayView name) const
{
    ElfSectionHeader namesHeader;
    if (!sectionHeader(namesIndex(), namesHeader))
        return std::nullopt;
    const std::optional<QByteArrayView> names = content(namesHeader);
    if (!names)
        return std::nullopt;
    // The first section whose name matches wins. Headers that fail to read, or names whose offset
    // lies past the table, are skipped rather than failing the lookup.
    for (uint64_t i = 0; i < sectionCount(); ++i) {
        ElfSectionHeader s;
        if (!sectionHeader(i, s) || s.name >= static_cast<uint64_t>(names->size()))
            continue;
        // The name must end with its NUL inside the table.
        const QByteArrayView rest = names->sliced(s.name);
        const qsizetype end = rest.indexOf('\0');
        if (end >= 0 && rest.first(end) == name)
            return content(s);
    }
    return std::nullopt;
}

std::optional<ElfSymbol> ElfImage::dynamicSymbol(QByteArrayView name) const
{
    for (uint64_t i = 0; i < sectionCount(); ++i) {
        ElfSectionHeader table;
        // Only the first SHT_DYNSYM section is searched, because the function returns after it
        // whether or not the name was found.
        if (!sectionHeader(i, table) || table.type != SHT_DYNSYM)
            continue;
        ElfSectionHeader namesHeader;
        const std::optional<QByteArrayView> symbols = content(table);
        const std::optional<QByteArrayView> names =
            sectionHeader(table.link, namesHeader) ? content(namesHeader) : std::nullopt;
        if (!symbols || !names)
            return std::nullopt;
        const size_t entrySize = is64_ ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
        // This is the table's offset in the image, recovered from the view, so that each entry is
        // read by its image offset.
        const auto base = static_cast<uint64_t>(symbols->data() - image_.data());
        // Only whole entries are read, and a trailing partial entry is ignored.
        for (uint64_t at = 0; at + entrySize <= static_cast<uint64_t>(symbols->size()); at += entrySize) {
            ElfSymbol symbol;
            uint32_t nameIndex = 0;
            if (is64_) {
                Elf64_Sym s;
                if (!read(base + at, s))
                    return std::nullopt;
                nameIndex = order(s.st_name);
                symbol = {static_cast<uint8_t>(ELF64_ST_TYPE(s.st_info)), order(s.st_shndx), order(s.st_value),
                          order(s.st_size)};
            } else {
                Elf32_Sym s;
                if (!read(base + at, s))
                    return std::nullopt;
                nameIndex = order(s.st_name);
                symbol = {static_cast<uint8_t>(ELF32_ST_TYPE(s.st_info)), order(s.st_shndx), order(s.st_value),
                          order(s.st_size)};
            }
            if (nameIndex >= static_cast<uint64_t>(names->size()))
                continue;
            const QByteArrayView rest = names->sliced(nameIndex);
            const qsizetype end = rest.indexOf('\0');
            if (end >= 0 && rest.first(end) == name)
                return symbol;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArrayView> ElfImage::symbolContent(const ElfSymbol &symbol) const
{
    ElfSectionHeader s;
    // Undefined symbols, and those with reserved indices such as SHN_ABS, have no section to take
    // bytes from.
    if (symbol.section == SHN_UNDEF || symbol.section >= SHN_LORESERVE || !sectionHeader(symbol.section, s))
        return std::nullopt;
    const std::optional<QByteArrayView> bytes = content(s);
    if (!bytes || symbol.value < s.address)
        return std::nullopt;
    // A symbol's value is an address, so its offset inside the section is the value minus the
    // section's address. For example, a section at 0x1000 with a symbol at 0x1010 of size 8 gives
    // bytes 16 to 23 of the section's contents.
    const uint64_t at = symbol.value - s.address;
    const auto size = static_cast<uint64_t>(bytes->size());
    if (at > size || symbol.size > size - at)
        return std::nullopt;
    return bytes->sliced(static_cast<qsizetype>(at), static_cast<qsizetype>(symbol.size));
}

// Both layouts fill the same ElfSectionHeader, so callers need not know the image's class.
bool ElfImage::readSectionHeaderAt(uint64_t offset, ElfSectionHeader &out) const
{
    if (is64_) {
        Elf64_Shdr s;
        if (!read(offset, s))
            return false;
        out = {order(s.sh_name), order(s.sh_type), order(s.sh_addr), order(s.sh_offset), order(s.sh_size),
               order(s.sh_link)};
    } else {
        Elf32_Shdr s;
        if (!read(offset, s))
            return false;
        out = {order(s.sh_name), order(s.sh_type), order(s.sh_addr), order(s.sh_offset), order(s.sh_size),
               order(s.sh_link)};
    }
    return true;
}

} // namespace kv
