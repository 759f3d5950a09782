/*
 * Builds minimal ELF images in memory for tests of code that reads ELF section headers. The
 * header, the section name table, the given sections and the section header table are laid out one
 * after the other, and there are no program headers. versionSectionText gives the content of the
 * version section in the format the version label expects.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <elf.h>

#include <cstring>
#include <utility>

// Builds a small ELF file: a header, the given sections (after the null section and the
// section name table) and the section header table at the end, padded with zeros to
// `totalSize` when that is larger.
struct ElfImageParts {
    bool is64 = true;
    bool bigEndian = false;
    QList<std::pair<QByteArray, QByteArray>> sections; // name, content
    qsizetype totalSize = 0;
};

inline QByteArray buildElfImage(const ElfImageParts &parts)
{
    QByteArray image;
    // Writes `value` as `bytes` bytes in the image's byte order. Each offset it writes lies inside
    // bytes already appended.
    auto put = [&](qsizetype offset, auto value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (parts.bigEndian ? bytes - 1 - i : i);
            image[offset + i] = static_cast<char>((static_cast<unsigned long long>(value) >> shift) & 0xFF);
        }
    };
    const bool w = parts.is64;
    const qsizetype headerSize = w ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    const qsizetype entrySize = w ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // The header starts as zeros and is filled in at the end, once the table's offset is known.
    image.fill('\0', headerSize);

    // The leading zero byte makes offset 0 the empty name of the null section, which puts
    // ".shstrtab" at offset 1.
    QByteArray names("\0.shstrtab\0", 11);
    QList<qsizetype> nameOffsets;
    for (const auto &section : parts.sections) {
        nameOffsets.append(names.size());
        names += section.first + '\0';
    }
    struct Placed {
        qsizetype name, offset, size;
    };
    // The name table is placed first, so it becomes section 1, the index that e_shstrndx gives.
    QList<Placed> placed{{1, image.size(), names.size()}};
    image += names;
    for (qsizetype i = 0; i < parts.sections.size(); ++i) {
        placed.append({nameOffsets[i], image.size(), parts.sections[i].second.size()});
        image += parts.sections[i].second;
    }
    // The section header table starts on an 8-byte boundary.
    while (image.size() % 8)
        image += '\0';
    const qsizetype tableOffset = image.size();
    // One entry more for the null section at index 0, which stays all zeros.
    const qsizetype count = placed.size() + 1;
    image += QByteArray(count * entrySize, '\0');
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const qsizetype at = tableOffset + (i + 1) * entrySize;
        put(at, placed[i].name, 4);
        put(at + 4, i == 0 ? SHT_STRTAB : SHT_PROGBITS, 4);
        // sh_offset and sh_size sit at 24 and 32 in a 64-bit entry and at 16 and 20 in a 32-bit
        // one.
        put(at + (w ? 24 : 16), placed[i].offset, w ? 8 : 4);
        put(at + (w ? 32 : 20), placed[i].size, w ? 8 : 4);
    }
    std::memcpy(image.data(), ELFMAG, SELFMAG);
    image[EI_CLASS] = static_cast<char>(w ? ELFCLASS64 : ELFCLASS32);
    image[EI_DATA] = static_cast<char>(parts.bigEndian ? ELFDATA2MSB : ELFDATA2LSB);
    image[EI_VERSION] = EV_CURRENT;
    put(16, ET_DYN, 2);
    put(18, w ? EM_X86_64 : EM_386, 2);
    put(20, EV_CURRENT, 4);
    put(w ? 40 : 32, tableOffset, w ? 8 : 4); // e_shoff
    put(w ? 52 : 40, headerSize, 2);          // e_ehsize
    put(w ? 58 : 46, entrySize, 2);           // e_shentsize
    put(w ? 60 : 48, count, 2);               // e_shnum
    put(w ? 62 : 50, 1, 2);                   // e_shstrndx
    // The padding goes after the section header table, so it changes only the file size.
    if (image.size() < parts.totalSize)
        image += QByteArray(parts.totalSize - image.size(), '\0');
    return image;
}

// The text our build writes into the version section, for the given items of block 041604E4.
inline QByteArray versionSectionText(const QByteArray &fileVersion, const QByteArray &flags = "00000000",
                                     const QByteArray &extraItems = {})
{
    // The [fixed] part feeds Flags, [translation] names the block, and block 041604E4 holds the
    // items. The text ends with a zero byte.
    return "KV-VERSION-INFO 1\n[fixed]\nFileVersion=" + fileVersion +
           "\nProductVersion=1.0.0.0\nFileFlags=" + flags +
           "\n[translation]\n041604E4\n[041604E4]\nFileVersion=" + fileVersion +
           "\nProductVersion=1.0.0.0\n" + extraItems + QByteArray(1, '\0');
}
