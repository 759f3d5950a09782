/*
 * Tests VersionInfo, which finds a version section in an ELF image and parses its text into
 * translations, named string blocks and a fixed block of version numbers. It also tests
 * ModuleContaining, which names the file holding a given address. The built library and the
 * running test program must carry the product's values, and other files must report State::None.
 * Synthetic images from buildElfImage cover both ELF classes and byte orders. Truncated or damaged
 * images must still report None without reading past their bytes. State None means no usable
 * section, while Malformed means a section whose text is wrong.
 */
#include "platform/core/VersionInfo.h"

#include "support/ElfImage.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

using namespace kv;

namespace {

// Path of the built library, taken from the KV_LIBRARY_FILE build definition.
const QString kLibrary = QStringLiteral(KV_LIBRARY_FILE);

// Returns an empty array when the file cannot be opened, which the size assertion in the damage
// test then catches.
QByteArray libraryBytes()
{
    QFile f(kLibrary);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT failing in this helper returns only from the helper, so the calling test goes on to
// its next line.
void expectProductValues(const VersionInfo &info)
{
    ASSERT_TRUE(info.isValid());
    ASSERT_EQ(info.translations().size(), 1);
    // blockName writes the pair as eight upper-case hex digits, so {0x0416, 0x04E4} gives
    // "041604E4".
    EXPECT_EQ(info.translations().first(), (VersionTranslation{0x0416, 0x04E4}));
    EXPECT_EQ(info.translations().first().blockName(), QStringLiteral("041604E4"));
    const QString block = QStringLiteral("041604E4");
    EXPECT_EQ(info.stringItem(block, QStringLiteral("FileVersion")), QStringLiteral("1.1.1.3"));
    EXPECT_EQ(info.stringItem(block, QStringLiteral("ProductVersion")), QStringLiteral("1.0.0.0"));
    for (const char *key : {"FileDescription", "ProductName", "OriginalFilename"})
        EXPECT_EQ(info.stringItem(block, QString::fromLatin1(key)), QStringLiteral("Za Zavevoz")) << key;
    // An item present with an empty value gives an empty string, while an absent item gives
    // nullopt.
    EXPECT_EQ(info.stringItem(block, QStringLiteral("CompanyName")), QString());
    EXPECT_EQ(info.stringItem(block, QStringLiteral("SpecialBuild")), std::nullopt);
    // Windows compares block and key names without regard to case; so do we.
    EXPECT_EQ(info.stringItem(QStringLiteral("041604e4"), QStringLiteral("fileversion")),
              QStringLiteral("1.1.1.3"));
    // A block name not among the file's blocks gives nullopt, even for a key the file has
    // elsewhere.
    EXPECT_EQ(info.stringItem(QStringLiteral("04090000"), QStringLiteral("FileVersion")), std::nullopt);
    ASSERT_TRUE(info.fixedInfo());
    EXPECT_EQ(info.fixedInfo()->fileVersion, (std::array<uint16_t, 4>{1, 1, 1, 3}));
    EXPECT_EQ(info.fixedInfo()->productVersion, (std::array<uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(info.fixedInfo()->fileFlags, 0u);
}

TEST(VersionInfo, TheBuiltLibraryAndThisProgramCarryTheProductsVersion)
{
    // /proc/self/exe is this test program, so it too must be linked with the version section.
    expectProductValues(VersionInfo::fromFile(kLibrary));
    expectProductValues(VersionInfo::fromFile(QStringLiteral("/proc/self/exe")));
}

TEST(VersionInfo, OtherFilesHaveNone)
{
    QTemporaryDir dir;
    // Starts with valid section text but is no ELF image, so it still has no version information.
    writeBytes(dir.filePath(QStringLiteral("text.txt")), "KV-VERSION-INFO 1\n[translation]\n041604E4\n");
    writeBytes(dir.filePath(QStringLiteral("empty")), {});
    // Covers a missing file, a directory, a system program, a device and an empty path; all must
    // give None with no translations or fixed block.
    for (const QString &path :
         {dir.filePath(QStringLiteral("text.txt")), dir.filePath(QStringLiteral("empty")),
          dir.filePath(QStringLiteral("missing")), dir.path(), QStringLiteral("/bin/true"),
          QStringLiteral("/dev/null"), QString()}) {
        const VersionInfo info = VersionInfo::fromFile(path);
        EXPECT_EQ(info.state(), VersionInfo::State::None) << path.toStdString();
        EXPECT_TRUE(info.translations().isEmpty());
        EXPECT_FALSE(info.fixedInfo());
    }
}

TEST(VersionInfo, ReadsEveryClassAndByteOrder)
{
    for (bool is64 : {true, false}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << (is64 ? "64" : "32") << (bigEndian ? " big" : " little"));
            // Each image holds a .text section and a version section built from a version, hex
            // file flags and extra item lines.
            const QByteArray image = buildElfImage(
                {is64,
                 bigEndian,
                 {{".text", "code"},
                  {".kv_version", versionSectionText("2.10.300.65535", "0000002b", "Comments=ü=1\r\n")}},
                 0});
            const VersionInfo info = VersionInfo::fromElfImage(image);
            ASSERT_TRUE(info.isValid());
            EXPECT_EQ(info.stringItem(QStringLiteral("041604E4"), QStringLiteral("FileVersion")),
                      QStringLiteral("2.10.300.65535"));
            // The value runs from the first "=" to the line's end, without a "\r".
            EXPECT_EQ(info.stringItem(QStringLiteral("041604E4"), QStringLiteral("Comments")),
                      QStringLiteral("ü=1"));
            ASSERT_TRUE(info.fixedInfo());
            EXPECT_EQ(info.fixedInfo()->fileVersion, (std::array<uint16_t, 4>{2, 10, 300, 65535}));
            // The flags text "0000002b" is read as hex, 0x2B.
            EXPECT_EQ(info.fixedInfo()->fileFlags, 0x2Bu);
            EXPECT_EQ(VersionInfo::findElfSection(image, ".text"), QByteArrayView("code"));
            // Section names must match whole: a prefix of .kv_version finds nothing.
            EXPECT_EQ(VersionInfo::findElfSection(image, ".kv_versio"), std::nullopt);
        }
    }
}

TEST(VersionInfo, SectionTextIsCheckedPieceByPiece)
{
    // A wrong first line: the section is there, but it holds no version information.
    EXPECT_EQ(VersionInfo::fromSectionText("KV-VERSION-INFO 2\n[fixed]\n").state(),
              VersionInfo::State::Malformed);
    // Empty text lacks the header line, so it is Malformed rather than None.
    EXPECT_EQ(VersionInfo::fromSectionText("").state(), VersionInfo::State::Malformed);
    // A section is found but its text is not version information, which makes the state Malformed.
    EXPECT_EQ(VersionInfo::fromElfImage(buildElfImage({true, false, {{".kv_version", "hello"}}, 0})).state(),
              VersionInfo::State::Malformed);

    // Items before the first group, bad translations and a bad fixed block are left out.
    const VersionInfo partial =
        VersionInfo::fromSectionText("KV-VERSION-INFO 1\nFileVersion=9\n[translation]\n0416\n"
                                     "0416XXXX\n[fixed]\nFileVersion=1.2.3\n"
                                     "ProductVersion=1.0.0.0\nFileFlags=0\n[041604E4]\n"
                                     "no equals sign\nFileVersion=1.2.3\n");
    // The header line is enough for a valid result; each bad piece is dropped on its own.
    EXPECT_TRUE(partial.isValid());
    // "0416" is too short and "0416XXXX" is not hex, so no translation survives.
    EXPECT_TRUE(partial.translations().isEmpty());
    // A three-part FileVersion rejects the whole fixed block, including its good ProductVersion.
    EXPECT_FALSE(partial.fixedInfo());
    // The line without "=" is skipped and the block's later item still reads.
    EXPECT_EQ(partial.stringItem(QStringLiteral("041604E4"), QStringLiteral("FileVersion")),
              QStringLiteral("1.2.3"));

    // Numbers out of range in the fixed block.
    for (const char *version : {"1.2.3.65536", "1.2.3.4.5", "1..3.4", "a.b.c.d"}) {
        const VersionInfo info =
            VersionInfo::fromSectionText(QByteArray("KV-VERSION-INFO 1\n[fixed]\nFileVersion=") + version +
                                         "\nProductVersion=1.0.0.0\nFileFlags=0\n");
        EXPECT_FALSE(info.fixedInfo()) << version;
    }
    // The text ends at its NUL.
    const VersionInfo cut =
        VersionInfo::fromSectionText(QByteArrayView("KV-VERSION-INFO 1\n[A]\nX=1\0Y=2\n", 30));
    // "a" finds block [A] because block names ignore case.
    EXPECT_EQ(cut.stringItem(QStringLiteral("a"), QStringLiteral("X")), QStringLiteral("1"));
    EXPECT_EQ(cut.stringItem(QStringLiteral("a"), QStringLiteral("Y")), std::nullopt);
}

// Puts an n-byte little-endian value into the image.
void poke(QByteArray &image, qsizetype offset, uint64_t value, int bytes)
{
    // Writes the lowest byte first: 0x0102 over two bytes becomes 02 01.
    for (int i = 0; i < bytes; ++i)
        image[offset + i] = static_cast<char>(value >> (8 * i));
}

TEST(VersionInfo, DamagedFilesHaveNoneAndNeverReadOutOfBounds)
{
    const QByteArray library = libraryBytes();
    ASSERT_GT(library.size(), 4096);
    // 200 bytes hold the ELF header but not the section table it points to.
    EXPECT_EQ(VersionInfo::fromElfImage(library.first(200)).state(), VersionInfo::State::None);
    QByteArray flipped = library;
    // Reads the header as Elf64_Ehdr, so the built library must be a 64-bit image; poke writes
    // little-endian, so it must be little-endian too.
    Elf64_Ehdr header;
    std::memcpy(&header, flipped.constData(), sizeof header);
    // Complementing e_shoff points the section table far outside the file.
    poke(flipped, offsetof(Elf64_Ehdr, e_shoff), ~header.e_shoff, 8);
    EXPECT_EQ(VersionInfo::fromElfImage(flipped).state(), VersionInfo::State::None);
    // The same through a file on disk.
    QTemporaryDir dir;
    const QString cutFile = dir.filePath(QStringLiteral("cut.so"));
    writeBytes(cutFile, library.first(200));
    EXPECT_EQ(VersionInfo::fromFile(cutFile).state(), VersionInfo::State::None);

    // Every truncation of a small image; the copy makes ASan see reads past its end.
    const QByteArray image =
        buildElfImage({true, false, {{".kv_version", versionSectionText("1.1.1.3")}}, 0});
    // Every prefix shorter than the full image must fail cleanly, from zero bytes up.
    for (qsizetype n = 0; n < image.size(); ++n) {
        const QByteArray part = image.first(n);
        EXPECT_EQ(VersionInfo::fromElfImage(part).state(), VersionInfo::State::None) << n;
    }
    // The whole image reads, so each failure above comes from the truncation alone.
    EXPECT_TRUE(VersionInfo::fromElfImage(image).isValid());

    // Headers that point outside the image.
    const auto shoff = static_cast<qsizetype>(qFromLittleEndian<uint64_t>(image.constData() + 40));
    // e_shoff sits at byte 40 of a 64-bit header, and entry 2 of the section table is taken as the
    // version section's header.
    const qsizetype versionHeader = shoff + 2 * qsizetype(sizeof(Elf64_Shdr));
    struct Damage {
        const char *what;
        qsizetype offset;
        uint64_t value;
        int bytes;
    };
    // Section header fields: sh_size at 32, sh_offset at 24, sh_name at 0. ELF header fields:
    // e_shentsize at 58, e_shnum at 60, e_shstrndx at 62, e_shoff at 40, then the class and
    // byte-order identification bytes.
    const Damage damages[] = {
        {"section size", versionHeader + 32, ~uint64_t(0), 8},
        {"section offset", versionHeader + 24, uint64_t(image.size()), 8},
        {"name offset", versionHeader, 0xFFFFFFF0u, 4},
        {"section count", 60, 0xFFFF, 2},
        {"names index", 62, 7, 2},
        {"entry size", 58, 8, 2},
        {"no table", 40, 0, 8},
        {"class", EI_CLASS, 9, 1},
        {"byte order", EI_DATA, 0, 1},
    };
    for (const Damage &d : damages) {
        // Each damage goes into a fresh copy, so only one field is wrong at a time.
        QByteArray bad = image;
        poke(bad, d.offset, d.value, d.bytes);
        EXPECT_EQ(VersionInfo::fromElfImage(bad).state(), VersionInfo::State::None) << d.what;
    }
    // A name not ended inside the name table.
    QByteArray unterminated = image;
    // The 12 bytes cover the 11-character name and its NUL, so the replacement removes the
    // terminator without changing the image size.
    unterminated.replace(unterminated.indexOf(".kv_version"), 12, ".kv_version_");
    EXPECT_EQ(VersionInfo::fromElfImage(unterminated).state(), VersionInfo::State::None);
}

// Defined in the test program, so its address lies in the program's own image.
int localFunction()
{
    return 1;
}

TEST(VersionInfo, ModuleContainingNamesTheProgramOrTheLibrary)
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The program is compared by canonical path, since /proc/self/exe is a link.
    EXPECT_EQ(ModuleContaining(reinterpret_cast<const void *>(&localFunction)), program);
    // A function of the C library that no sanitizer intercepts.
    void *libcFunction = dlsym(RTLD_DEFAULT, "gnu_get_libc_version");
    ASSERT_NE(libcFunction, nullptr);
    EXPECT_TRUE(QFileInfo(ModuleContaining(libcFunction)).fileName().startsWith(QStringLiteral("libc.so")));
    // A null address belongs to no module and gives an empty string.
    EXPECT_EQ(ModuleContaining(nullptr), QString());

    // Loads the library, so an exported symbol gives an address inside it.
    void *library = dlopen(QFile::encodeName(kLibrary).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void *exported = dlsym(library, "ShowKvBarcode");
    ASSERT_NE(exported, nullptr);
    // Both sides are made canonical, since the loaded path may pass through links.
    EXPECT_EQ(QFileInfo(ModuleContaining(exported)).canonicalFilePath(),
              QFileInfo(kLibrary).canonicalFilePath());
    dlclose(library);
}

} // namespace
