/*
 * Reads version information stored as text in an ELF section. fromFile maps a regular file,
 * fromElfImage finds the section, and fromSectionText parses its lines into fixed version numbers,
 * translations and named blocks of string items, which stringItem looks up. The text must open
 * with a magic line. After it, bracketed headers switch between the fixed group, the translation
 * group and string blocks, and lines the current group cannot use are skipped rather than
 * rejected. ModuleContaining separately finds the file of the loaded object that holds a given
 * address.
 */
#include "platform/core/VersionInfo.h"

#include "platform/core/ElfImage.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>


namespace kv {

namespace {

constexpr QByteArrayView kMagicLine = "KV-VERSION-INFO 1";
constexpr QByteArrayView kSectionName = ".kv_version";

// Accepts 1..maxDigits hex digits of either case; with maxDigits 8 the value cannot overflow 32
// bits. Empty text fails, so "FileFlags=" leaves the flags unset.
bool parseHex(QByteArrayView text, qsizetype maxDigits, uint32_t &value)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    value = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    return true;
}

// "a.b.c.d", each 0..65535 in decimal.
bool parseQuad(QByteArrayView text, std::array<uint16_t, 4> &quad)
{
    int part = 0;
    uint32_t value = 0;
    int digits = 0;
    // The loop runs one step past the end, so the last part is closed like a part ended by a dot.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            // Rejects empty parts and a fifth part, so "1..2.3" and "1.2.3.4.5" fail; "1.2.3"
            // fails on the final count.
            if (digits == 0 || part > 3)
                return false;
            quad[static_cast<size_t>(part++)] = static_cast<uint16_t>(value);
            value = 0;
            digits = 0;
        } else if (text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            // Checked after each digit, so a long run of digits fails before the value could
            // overflow. "65536" fails, while leading zeros such as "0001" pass.
            if (value > 0xFFFF)
                return false;
            ++digits;
        } else {
            return false;
        }
    }
    return part == 4;
}

} // namespace

QString VersionTranslation::blockName() const
{
    // Each number becomes four hex digits, zero-padded and upper-cased: language 0xab with code
    // page 0x4e4 gives "00AB04E4".
    return QStringLiteral("%1%2")
        .arg(language, 4, 16, QLatin1Char('0'))
        .arg(codePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QByteArrayView> VersionInfo::findElfSection(QByteArrayView image, QByteArrayView name)
{
    ElfImage elf(image);
    if (!elf.readHeader())
        return std::nullopt;
    return elf.section(name);
}

VersionInfo VersionInfo::fromElfImage(QByteArrayView image)
{
    const std::optional<QByteArrayView> section = findElfSection(image, kSectionName);
    return section ? fromSectionText(*section) : VersionInfo();
}

VersionInfo VersionInfo::fromSectionText(QByteArrayView text)
{
    VersionInfo info;
    // A NUL ends the text, so any padding after it is ignored.
    const qsizetype end = text.indexOf('\0');
    if (end >= 0)
        text = text.first(end);
    // The info stays Malformed unless the text passes the magic-line check.
    info.state_ = State::Malformed;

    enum class Group { None, Fixed, Translation, Strings } group = Group::None;
    FixedVersionInfo fixed;
    bool haveFileVersion = false, haveProductVersion = false, haveFlags = false;
    bool first = true;
    qsizetype pos = 0;
    // Using <= lets the last line be processed even without a newline, and lets an empty text be
    // checked. After a final newline, one empty line follows and is skipped.
    while (pos <= text.size()) {
        qsizetype next = text.indexOf('\n', pos);
        if (next < 0)
            next = text.size();
        QByteArrayView line = text.sliced(pos, next - pos);
        pos = next + 1;
        // CR is dropped so that CR LF line ends parse like LF.
        if (line.endsWith('\r'))
            line.chop(1);
        if (first) {
            if (line != kMagicLine)
                return info;
            first = false;
            continue;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const QByteArrayView name = line.sliced(1, line.size() - 2);
            if (name.compare("fixed", Qt::CaseInsensitive) == 0) {
                group = Group::Fixed;
            } else if (name.compare("translation", Qt::CaseInsensitive) == 0) {
                group = Group::Translation;
            } else {
                // Any other bracketed name opens a new string block, even a name already seen, so
                // blocks keep their order and their duplicates.
                group = Group::Strings;
                info.blocks_.append({QString::fromUtf8(name), {}});
            }
            continue;
        }
        if (group == Group::Translation) {
            uint32_t value = 0;
            // Exactly eight hex digits: "12345678" gives language 0x1234 and code page 0x5678;
            // other lines are ignored.
            if (line.size() == 8 && parseHex(line, 8, value))
                info.translations_.append({static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Lines without "=" are skipped in every group; keyed lines before the first header belong
        // to no group and are dropped below.
        if (equals < 0)
            continue;
        const QByteArrayView key = line.first(equals);
        const QByteArrayView value = line.sliced(equals + 1);
        if (group == Group::Fixed) {
            // A repeated key overwrites its flag, so a bad second FileVersion unsets one that
            // parsed before.
            if (key.compare("FileVersion", Qt::CaseInsensitive) == 0)
                haveFileVersion = parseQuad(value, fixed.fileVersion);
            else if (key.compare("ProductVersion", Qt::CaseInsensitive) == 0)
                haveProductVersion = parseQuad(value, fixed.productVersion);
            else if (key.compare("FileFlags", Qt::CaseInsensitive) == 0)
                haveFlags = parseHex(value, 8, fixed.fileFlags);
        } else if (group == Group::Strings) {
            // The Strings group is entered only after a block was appended, so last() always
            // exists; the value keeps any further "=" signs.
            info.blocks_.last().items.append({QString::fromUtf8(key), QString::fromUtf8(value)});
        }
    }
    if (first)
        return info;
    // The fixed part is all or nothing, and a text lacking it is still Valid.
    if (haveFileVersion && haveProductVersion && haveFlags)
        info.fixed_ = fixed;
    info.state_ = State::Valid;
    return info;
}

VersionInfo VersionInfo::fromFile(const QString &path)
{
    // Devices and pipes have no version information, and mapping them could block.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    // A file shorter than the ELF identification bytes cannot hold a header; this also rejects an
    // empty file.
    if (!file.open(QIODevice::ReadOnly) || file.size() < EI_NIDENT)
        return {};
    const uchar *bytes = file.map(0, file.size());
    if (!bytes)
        return {};
    // Only parsed values leave this function; the mapping ends with the file.
    return fromElfImage(QByteArrayView(bytes, static_cast<qsizetype>(file.size())));
}

std::optional<QString> VersionInfo::stringItem(const QString &block, const QString &key) const
{
    // Blocks and keys match case-insensitively and are searched in order, so among blocks with the
    // same name, the first one holding the key wins.
    for (const Block &b : blocks_) {
        if (b.name.compare(block, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto &[itemKey, value] : b.items) {
            if (itemKey.compare(key, Qt::CaseInsensitive) == 0)
                return value;
        }
    }
    return std::nullopt;
}

QString ModuleContaining(const void *address)
{
    Dl_info info;
    link_map *map = nullptr;
    // A zero result from dladdr1 means the address lies in no loaded object.
    if (dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 || !map)
        return {};
    // The program itself has no name in its link map (dladdr would give argv[0]).
    if (!map->l_name || map->l_name[0] == '\0')
        return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // l_name is the path the object was loaded by, which may be relative; absoluteFilePath
    // resolves it against the current directory.
    return QFileInfo(QFile::decodeName(map->l_name)).absoluteFilePath();
}

} // namespace kv
