/*
 * Tests the version label, which shows one item of a module's version information, taken from the
 * ".kv_version" section of an ELF file, or the file's date or size. The item is chosen by
 * VersionResource or, for any other name, by VersionResourceKey, and the shown text is InfoPrefix
 * followed by the value. Missing or malformed information gives fixed error texts in angle
 * brackets. Test files are built by buildElfImage with section text from versionSectionText. A
 * label reads its file only when the Filename is set.
 */
#include "shared/KvVersionLabel.h"

#include "platform/core/NumberFormat.h"
#include "support/ElfImage.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The library file that KV_LIBRARY_FILE names at build time; its version block has the values that
// the captions below expect.
const QString kLibrary = QStringLiteral(KV_LIBRARY_FILE);

// A small ELF file whose version section holds `text`.
QString writeImage(const QTemporaryDir &dir, const QString &name, const QByteArray &text,
                   qsizetype totalSize = 0)
{
    const QString path = dir.filePath(name);
    // A 64-bit little-endian image with the single section ".kv_version"; with `totalSize` larger
    // than the image, it is padded to that size.
    writeBytes(path, buildElfImage({true, false, {{".kv_version", text}}, totalSize}));
    return path;
}

TEST(KvVersionLabel, ShowsTheFileVersionOfTheModuleThatHoldsIt)
{
    // With no Filename, the label reads the module that holds its own code, here the test program.
    TKvVersionLabel label;
    // The test program holds the label's code and carries the library's version information.
    EXPECT_EQ(label.text(), QStringLiteral("Versão Arquivo: 1.1.1.3"));
    // InfoString is the same text as the one shown, prefix included.
    EXPECT_EQ(label.InfoString(), label.text());
    EXPECT_EQ(label.LangCharset(), QStringLiteral("041604E4"));
    EXPECT_EQ(label.VersionResource(), TKvVersionLabel::vrFileVersion);
    EXPECT_EQ(label.VersionResourceKey(), QStringLiteral("FileVersion"));
    EXPECT_EQ(label.InfoPrefix(), QStringLiteral("Versão Arquivo:"));
    EXPECT_TRUE(label.ShowInfoPrefix());
    EXPECT_TRUE(label.Filename().isEmpty());
    EXPECT_EQ(label.DateTimeFormat(), formatSettings().shortDateFormat);
    EXPECT_EQ(label.FileSizeFormat(), QStringLiteral("#,#0\" Bytes\""));
    EXPECT_FALSE(label.wordWrap());
    EXPECT_TRUE(label.AutoSize());
    // With AutoSize on, the label takes the size its text needs.
    EXPECT_EQ(label.size(), label.sizeHint());

    // Turning the prefix off drops it from the shown text and from InfoString alike.
    label.setShowInfoPrefix(false);
    EXPECT_EQ(label.text(), QStringLiteral("1.1.1.3"));
    EXPECT_EQ(label.InfoString(), QStringLiteral("1.1.1.3"));
}

// The enumeration keeps this order, with values 0 to 12, because properties are streamed by these
// key names.
TEST(KvVersionLabel, EnumerationAndPropertiesAsStreamed)
{
    const QMetaEnum e = QMetaEnum::fromType<TKvVersionLabel::TVersionResources>();
    const char *names[] = {
        "vrCompanyName",      "vrFileDescription", "vrFileVersion",    "vrInternalName", "vrLegalCopyright",
        "vrOriginalFilename", "vrProductName",     "vrProductVersion", "vrComments",     "vrFlags",
        "vrShortFileVersion", "vrDateTime",        "vrFileSize"};
    ASSERT_EQ(e.keyCount(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_STREQ(e.key(i), names[i]);
        EXPECT_EQ(e.value(i), i);
    }
    TKvVersionLabel label;
    // A property can be set from the key's name. Caption then gives the short version, "v 1.01"
    // for 1.1.1.3.
    ASSERT_TRUE(label.setProperty("VersionResource", QStringLiteral("vrShortFileVersion")));
    EXPECT_EQ(label.property("Caption").toString(), QStringLiteral("v 1.01"));
    // InfoString is read-only, so setting it through the property system fails.
    EXPECT_FALSE(label.setProperty("InfoString", QStringLiteral("x")));
}

// Each resource sets its key and its default prefix. Items missing from the block show "< sem
// numero de versão >", and Flags with no flag set shows nothing after the prefix.
TEST(KvVersionLabel, EachResourceSetsItsKeyAndPrefix)
{
    struct Case {
        TKvVersionLabel::TVersionResources resource;
        const char *key;
        const char *caption;
    };
    const Case cases[] = {
        {TKvVersionLabel::vrCompanyName, "CompanyName", "Nome empresa: < sem numero de versão >"},
        {TKvVersionLabel::vrFileDescription, "FileDescription", "File Description: Za Zavevoz"},
        {TKvVersionLabel::vrFileVersion, "FileVersion", "Versão Arquivo: 1.1.1.3"},
        {TKvVersionLabel::vrInternalName, "InternalName", "Nome interno: Za_Zavevoz"},
        {TKvVersionLabel::vrLegalCopyright, "LegalCopyright", "Legal Copyright: < sem numero de versão >"},
        {TKvVersionLabel::vrOriginalFilename, "OriginalFilename", "Original Filename: Za Zavevoz"},
        {TKvVersionLabel::vrProductName, "ProductName", "Product Name: Za Zavevoz"},
        {TKvVersionLabel::vrProductVersion, "ProductVersion", "Product Version: 1.0.0.0"},
        {TKvVersionLabel::vrComments, "Comments", "Comments: < sem numero de versão >"},
        {TKvVersionLabel::vrFlags, "Flags", "Flags: "},
        {TKvVersionLabel::vrShortFileVersion, "FileVersion", "v 1.01"},
    };
    for (const Case &c : cases) {
        TKvVersionLabel label;
        label.setFilename(kLibrary);
        label.setVersionResource(c.resource);
        EXPECT_EQ(label.VersionResourceKey(), QString::fromUtf8(c.key)) << c.key;
        EXPECT_EQ(label.InfoString(), QString::fromUtf8(c.caption)) << c.key;
    }
    // Date/time and size read the file itself rather than an item, yet they still have a key and a
    // prefix of their own.
    TKvVersionLabel label;
    label.setVersionResource(TKvVersionLabel::vrDateTime);
    EXPECT_EQ(label.VersionResourceKey(), QStringLiteral("DateTime"));
    EXPECT_EQ(label.InfoPrefix(), QStringLiteral("File Date/Time:"));
    label.setVersionResource(TKvVersionLabel::vrFileSize);
    EXPECT_EQ(label.VersionResourceKey(), QStringLiteral("Filesize"));
    EXPECT_EQ(label.InfoPrefix(), QStringLiteral("File Size:"));
}

TEST(KvVersionLabel, AKeyWrittenAloneBecomesThePrefix)
{
    TKvVersionLabel label;
    // A key that is not one of the resources becomes the prefix as well, and an item missing from
    // the block shows the "Erro recebendo" text.
    label.setVersionResourceKey(QStringLiteral("SpecialBuild"));
    EXPECT_EQ(label.InfoPrefix(), QStringLiteral("SpecialBuild"));
    EXPECT_EQ(label.text(), QStringLiteral("SpecialBuild < Erro recebendo numero da versao >"));

    label.setInfoPrefix(QStringLiteral("Own:"));
    // Writing the same key again keeps a prefix set by hand, while a different key replaces it, as
    // the next lines show.
    label.setVersionResourceKey(QStringLiteral("SpecialBuild")); // unchanged: the prefix stays
    EXPECT_EQ(label.InfoPrefix(), QStringLiteral("Own:"));
    label.setVersionResourceKey(QStringLiteral("ProductVersion"));
    EXPECT_EQ(label.text(), QStringLiteral("ProductVersion 1.0.0.0"));

    // Another block than the file's.
    label.setLangCharset(QStringLiteral("04090000"));
    EXPECT_EQ(label.text(), QStringLiteral("ProductVersion < Erro recebendo numero da versao >"));
    // "-1" means taking the block that the file's translation list names, and LangCharset then
    // reads back that block.
    label.setLangCharset(QStringLiteral("-1"));
    EXPECT_EQ(label.text(), QStringLiteral("ProductVersion 1.0.0.0"));
    EXPECT_EQ(label.LangCharset(), QStringLiteral("041604E4"));
}

TEST(KvVersionLabel, FilesWithoutVersionInformation)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("readme.txt"));
    writeBytes(text, "just text\n");
    // The three files give the same text: plain text, an ELF file with no version section, and a
    // missing file. This holds even for date and size.
    for (const QString &file : {text, QStringLiteral("/bin/true"), dir.filePath(QStringLiteral("missing"))}) {
        TKvVersionLabel label;
        label.setFilename(file);
        EXPECT_EQ(label.text(), QStringLiteral("Versão Arquivo: < Sem informações de versão >"));
        label.setVersionResource(TKvVersionLabel::vrDateTime);
        EXPECT_EQ(label.text(), QStringLiteral("File Date/Time: < Sem informações de versão >"));
        label.setVersionResource(TKvVersionLabel::vrFileSize);
        EXPECT_EQ(label.text(), QStringLiteral("File Size: < Sem informações de versão >"));
        label.setShowInfoPrefix(false);
        EXPECT_EQ(label.text(), QStringLiteral("< Sem informações de versão >"));
    }
}

TEST(KvVersionLabel, ErrorTextsOfIncompleteInformation)
{
    QTemporaryDir dir;
    TKvVersionLabel label;
    // Section content without the "KV-VERSION-INFO 1" header line is reported as an error in
    // getting the version.
    label.setFilename(writeImage(dir, QStringLiteral("bad.so"), "not version information"));
    EXPECT_EQ(label.text(), QStringLiteral("Versão Arquivo: < Erro obtendo versão do aplicativo >"));

    // With LangCharset "-1" and no [translation] part, the block cannot be chosen, so LangCharset
    // stays "-1".
    label.setLangCharset(QStringLiteral("-1"));
    label.setFilename(
        writeImage(dir, QStringLiteral("none.so"), "KV-VERSION-INFO 1\n[041604E4]\nFileVersion=1\n"));
    EXPECT_EQ(label.text(), QStringLiteral("Versão Arquivo: < Error retrieving translation info >"));
    EXPECT_EQ(label.LangCharset(), QStringLiteral("-1"));
    // Flags needs the [fixed] part, which this section lacks.
    label.setVersionResource(TKvVersionLabel::vrFlags);
    EXPECT_EQ(label.text(), QStringLiteral("Flags: < Error retrieving fixed version info >"));
}

// The FileFlags value is hexadecimal and each low bit gives a name, from bit 0 upwards. For
// example, 0x22 sets bits 1 and 5, which gives "Pre-Release Build, Special Build". Bits above the
// sixth have no name, so 0xC0 shows nothing.
TEST(KvVersionLabel, FlagsInBitOrder)
{
    QTemporaryDir dir;
    const struct {
        const char *flags;
        const char *value;
    } cases[] = {
        {"00000001", "Debug Build"},
        {"0000003F",
         "Debug Build, Pre-Release Build, Patched Build, Private Build, InfoInferred, Special Build"},
        {"00000022", "Pre-Release Build, Special Build"},
        {"000000C0", ""},
    };
    for (const auto &c : cases) {
        TKvVersionLabel label;
        label.setVersionResource(TKvVersionLabel::vrFlags);
        label.setShowInfoPrefix(false);
        label.setFilename(
            writeImage(dir, QString::fromLatin1(c.flags), versionSectionText("1.1.1.3", c.flags)));
        EXPECT_EQ(label.text(), QString::fromLatin1(c.value)) << c.flags;
    }
}

TEST(KvVersionLabel, ShortFileVersion)
{
    QTemporaryDir dir;
    const struct {
        const char *version;
        const char *caption;
    } cases[] = {
        {"10.5.0.0", "v 10.05"}, {"1.123.4.5", "v 1.123"}, {"7", "v 7.00"},
        {"3.4", "v 3.04"},       {"x.y.1", "v 0.00"},
    };
    for (const auto &c : cases) {
        TKvVersionLabel label;
        label.setVersionResource(TKvVersionLabel::vrShortFileVersion);
        // The image's file name is the version text itself, so each case writes a file of its own.
        label.setFilename(writeImage(dir, QString::fromLatin1(c.version), versionSectionText(c.version)));
        EXPECT_EQ(label.text(), QString::fromLatin1(c.caption)) << c.version;
    }
}

TEST(KvVersionLabel, FileSizeAndDateOfTheFile)
{
    QTemporaryDir dir;
    // The padding makes the size an exact 1234 bytes, for the size formats below.
    const QString file = writeImage(dir, QStringLiteral("sized.so"), versionSectionText("1.1.1.3"), 1234);
    ASSERT_EQ(QFileInfo(file).size(), 1234);
    {
        QFile f(file);
        // The file is opened for writing so that its modification time can be set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2021, 3, 15), QTime(14, 30, 5)),
                                  QFileDevice::FileModificationTime));
    }
    TKvVersionLabel label;
    label.setFilename(file);
    label.setVersionResource(TKvVersionLabel::vrFileSize);
    // In the format "#,#0" the thousands separator here is ".", which gives "1.234". In "0.0 'B'"
    // the decimal separator is ",", which gives "1234,0 B".
    EXPECT_EQ(label.text(), QStringLiteral("File Size: 1.234 Bytes"));
    // An empty format falls back to the default, for the size as for the date.
    label.setFileSizeFormat(QString());
    EXPECT_EQ(label.FileSizeFormat(), QStringLiteral("#,#0\" Bytes\""));
    label.setFileSizeFormat(QStringLiteral("0.0 'B'"));
    EXPECT_EQ(label.text(), QStringLiteral("File Size: 1234,0 B"));

    label.setVersionResource(TKvVersionLabel::vrDateTime);
    EXPECT_EQ(label.text(), QStringLiteral("File Date/Time: 15/03/2021"));
    label.setDateTimeFormat(QString());
    EXPECT_EQ(label.DateTimeFormat(), QStringLiteral("dd/mm/yyyy"));
    // In these formats "mm" stands for the month and "nn" for the minutes.
    label.setDateTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    EXPECT_EQ(label.text(), QStringLiteral("File Date/Time: 2021-03-15 14:30:05"));
}

// The label reads the file only when Filename is written, even when it gets the name it already
// has.
TEST(KvVersionLabel, WritingTheSameFilenameRereadsTheFile)
{
    QTemporaryDir dir;
    const QString file = writeImage(dir, QStringLiteral("a.so"), versionSectionText("2.0.0.1"));
    TKvVersionLabel label;
    label.setFilename(file);
    EXPECT_EQ(label.text(), QStringLiteral("Versão Arquivo: 2.0.0.1"));
    writeImage(dir, QStringLiteral("a.so"), versionSectionText("2.0.0.2"));
    EXPECT_EQ(label.text(), QStringLiteral("Versão Arquivo: 2.0.0.1")); // not refreshed on its own
    label.setFilename(file);
    EXPECT_EQ(label.text(), QStringLiteral("Versão Arquivo: 2.0.0.2"));
}

} // namespace
