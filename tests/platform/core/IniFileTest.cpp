/*
 * Tests kv::IniFile, which holds a file's lines in memory, answers section and key lookups without
 * regard to case, applies writes and deletions in place, and writes everything back with save.
 * Each test prepares bytes in a fresh temporary folder, then checks either read results or the
 * exact bytes that save produces. Reads see unsaved writes, and reload returns to the file's
 * contents. A save either replaces the file whole or throws kv::EInOutError, leaving the old file
 * and the folder as they were.
 */
#include "platform/core/IniFile.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using kv::IniFile;

namespace {

// Each test has its own temporary folder; path() defaults to test.ini inside it.
class IniFileTest : public ::testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("test.ini")) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsTheWayTheProfileServiceDoes)
{
    // Mixed line ends, a BOM, blanks and tabs around names and values, quotes, comments,
    // duplicates and lines that are no keys.
    writeBytes(path(), "\xEF\xBB\xBF"
                       "orphan=1\r\n"
                       "[Main]\r\n"
                       "  Name \t=\t  Value with  inner blanks \t\r\n"
                       "dq=\"quoted \"\n"
                       "sq='single'\r"
                       "mixed=\"open'\n"
                       "lone=\"\n"
                       "inner=a\"b\"\n"
                       "; comment=not a key\n"
                       "just text\n"
                       "=no key\n"
                       "empty=\n"
                       "eq=a=b\n"
                       "dup=first\n"
                       "DUP=second\n"
                       "  [ Other ]  trailing\n"
                       "k=other\n"
                       "[main]\n"
                       "later=in the second Main\n"
                       "name=shadowed\n");
    const IniFile ini(path());

    struct Case {
        const char *section, *key, *expected;
    };
    // Lookups trim the requested key as the file's keys are trimmed, so "  name\t" finds Name. A
    // lone quote character is no pair and stays, as do quotes that are not at both ends of the
    // value.
    const Case cases[] = {
        {"Main", "Name", "Value with  inner blanks"},
        {"MAIN", "name", "Value with  inner blanks"}, // sections and keys ignore case
        {"Main", "  name\t", "Value with  inner blanks"},
        {"Main", "dq", "quoted "},    // one pair of matching quotes goes
        {"Main", "sq", "single"},     // CR alone ends a line
        {"Main", "mixed", "\"open'"}, // quotes that do not match stay
        {"Main", "lone", "\""},
        {"Main", "inner", "a\"b\""},
        {"Main", "empty", ""},
        {"Main", "eq", "a=b"},              // the first "=" splits
        {"Main", "dup", "first"},           // the first key of the first section wins
        {"Other", "k", "other"},            // section name trimmed, text after "]" ignored
        {"Main", "later", "<default>"},     // a second section of the same name is not read
        {"Main", "; comment", "<default>"}, // comments are no keys
        {"", "orphan", "<default>"},        // keys before any section are unreachable
        {"Nope", "Name", "<default>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                 QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;

    // main opens a second section that is not listed again; the first spelling, Main, stands.
    EXPECT_EQ(ini.sections(), (QStringList{"Main", "Other"}));
    // keys lists only the first Main section, each name once in its first spelling. DUP, the
    // nameless "=no key", the comment and "just text" are all absent.
    EXPECT_EQ(ini.keys(QStringLiteral("main")),
              (QStringList{"Name", "dq", "sq", "mixed", "lone", "inner", "empty", "eq", "dup"}));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("other")));
    // An empty value still counts as present.
    EXPECT_TRUE(ini.valueExists(QStringLiteral("main"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Main"), QStringLiteral("just text")));
}

TEST_F(IniFileTest, DecodesWindows1252WhenNotUtf8AndUtf8WhenValid)
{
    // Bytes that do not form valid UTF-8 make the file decode as Windows-1252. The lookup with
    // upper-case accented letters shows that case folding goes beyond ASCII.
    writeBytes(path(QStringLiteral("cp.ini")), "[Se\xE7\xE3o]\nDescri\xE7\xE3o=Caf\xE9 \x80 5\n");
    const IniFile cp(path(QStringLiteral("cp.ini")));
    EXPECT_EQ(cp.readString(QStringLiteral("SEÇÃO"), QStringLiteral("Descrição")),
              QStringLiteral("Café € 5"));

    writeBytes(path(QStringLiteral("u8.ini")), "[S]\nk=Caf\xC3\xA9\n");
    const IniFile u8(path(QStringLiteral("u8.ini")));
    EXPECT_EQ(u8.readString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("Café"));
}

TEST_F(IniFileTest, NumbersAndBooleans)
{
    // HEX repeats hex in another case, so the first line always answers and HEX is never read.
    writeBytes(path(), "[N]\n"
                       "dec=  -42 \n"
                       "dollar=$1F\n"
                       "hex=0x10\n"
                       "HEX=0X1f\n"
                       "word=12abc\n"
                       "big=4294967296\n"
                       "empty=\n"
                       "quoted=\"7\"\n"
                       "zero=0\n"
                       "two=2\n"
                       "yes=True\n");
    const IniFile ini(path());
    const QString n = QStringLiteral("N");
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("dec"), 9), -42);
    // $ marks hexadecimal: $1F is 1 × 16 + 15 = 31, and 0x10 below is 16.
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("dollar"), 9), 31);
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("hex"), 9), 16);
    // Trailing text rejects the whole value instead of reading a prefix: 12abc gives the default.
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("word"), 9), 9);
    // 4294967296 is 2^32, beyond every 32-bit value, so the default comes back.
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("big"), 9), 9);
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("empty"), 9), 9);
    // The surrounding quotes are removed before the number is read.
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("quoted"), 9), 7);
    EXPECT_EQ(ini.readInteger(n, QStringLiteral("missing"), 9), 9);
    // readBool reads the value as an integer: 0 is false, any other number such as 2 is true, and
    // text like True gives the default.
    EXPECT_FALSE(ini.readBool(n, QStringLiteral("zero"), true));
    EXPECT_TRUE(ini.readBool(n, QStringLiteral("two"), false));
    EXPECT_FALSE(ini.readBool(n, QStringLiteral("yes"), false)); // not a number: the default
    EXPECT_TRUE(ini.readBool(n, QStringLiteral("yes"), true));
    EXPECT_TRUE(ini.readBool(n, QStringLiteral("missing"), true));
}

TEST_F(IniFileTest, WritesInPlaceAndSavesByteForByte)
{
    // CRLF line ends throughout, and the last line has no line end.
    writeBytes(path(), "; settings\r\n"
                       "[First]\r\n"
                       "  Alpha = 1\r\n"
                       "raw line\r\n"
                       "Beta=\"2\"\r\n"
                       "; about second\r\n"
                       "\r\n"
                       "\r\n"
                       "[Second]\r\n"
                       "; only a comment\r\n"
                       "\r\n"
                       "[Third]\r\n"
                       "x=1");
    IniFile ini(path());
    // FIRST and alpha find First and Alpha. The rewritten line keeps the file's spellings but
    // loses the blanks around = and its CRLF.
    ini.writeString(QStringLiteral("FIRST"), QStringLiteral("alpha"), QStringLiteral("one"));
    // Gamma is written while Beta still follows raw line, so it lands right after Beta, the
    // section's last key, ahead of the comment and blank lines. Deleting Beta later leaves Gamma
    // after raw line. The blanks around the value are trimmed.
    ini.writeString(QStringLiteral("first"), QStringLiteral("Gamma"), QStringLiteral(" 3 "));
    // Second holds only a comment, so n goes after it and before the blank line.
    ini.writeInteger(QStringLiteral("second"), QStringLiteral("n"), -5);
    // A missing section is appended at the end after a blank line, and booleans are written as 1
    // and 0.
    ini.writeBool(QStringLiteral("Fourth"), QStringLiteral("On"), true);
    ini.writeBool(QStringLiteral("Fourth"), QStringLiteral("Off"), false);
    // Third's last line had no line end; saving gives it one before y is appended.
    ini.writeString(QStringLiteral("Third"), QStringLiteral("y"), QStringLiteral("Ação"));
    ini.deleteKey(QStringLiteral("first"), QStringLiteral("BETA"));
    // Every line end is written as LF alone, whatever the file used.
    ini.save();

    EXPECT_EQ(readBytes(path()), QByteArray("; settings\n"
                                            "[First]\n"
                                            "Alpha=one\n"
                                            "raw line\n"
                                            "Gamma=3\n"
                                            "; about second\n"
                                            "\n"
                                            "\n"
                                            "[Second]\n"
                                            "; only a comment\n"
                                            "n=-5\n"
                                            "\n"
                                            "[Third]\n"
                                            "x=1\n"
                                            "y=A\xC3\xA7\xC3\xA3o\n"
                                            "\n"
                                            "[Fourth]\n"
                                            "On=1\n"
                                            "Off=0\n"));

    // What was saved reads back; reload drops unsaved changes.
    ini.writeString(QStringLiteral("First"), QStringLiteral("Alpha"), QStringLiteral("unsaved"));
    // Discards the unsaved Alpha write and rereads the saved file.
    ini.reload();
    EXPECT_EQ(ini.readString(QStringLiteral("first"), QStringLiteral("alpha")), QStringLiteral("one"));
    EXPECT_EQ(ini.readString(QStringLiteral("third"), QStringLiteral("Y")), QStringLiteral("Ação"));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("First"), QStringLiteral("Beta")));
    EXPECT_EQ(ini.sections(), (QStringList{"First", "Second", "Third", "Fourth"}));
}

// Reads between writes see every write: a key added, a key deleted (its second line then
// answers), a key that comes twice (the first answers).
TEST_F(IniFileTest, ReadsBetweenWritesSeeEveryWrite)
{
    // Two k lines under different case, with the blank line at the end.
    writeBytes(path(), "[S]\nk=first\nother=1\nK=second\n\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("K")), QStringLiteral("first"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("New"), QStringLiteral("n"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("new")), QStringLiteral("n"));
    ini.deleteKey(QStringLiteral("S"), QStringLiteral("k"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("second"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("other")), QStringLiteral("1"));
    // Writing k again finds the surviving K line and changes it in place. keys therefore shows K
    // where it stood, and New stays last.
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("third"));
    EXPECT_EQ(ini.keys(QStringLiteral("S")), (QStringList{"other", "K", "New"}));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("NEW")), QStringLiteral("n"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("third"));
}

TEST_F(IniFileTest, EraseSectionTakesItsLinesAlong)
{
    // B appears twice, in different case, the second copy at the end.
    writeBytes(path(), "[A]\na=1\n\n[B]\nb=2\n; note\n\n[C]\nc=3\n[b]\nb=again\n");
    IniFile ini(path());
    // Each section of that name is removed with every line up to the next header, its comment and
    // blank line included. The blank line before [B] belongs to A and stays.
    ini.eraseSection(QStringLiteral("b"));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("B")));
    ini.save();
    EXPECT_EQ(readBytes(path()), QByteArray("[A]\na=1\n\n[C]\nc=3\n"));
}

TEST_F(IniFileTest, LineBreaksNeverReachTheFile)
{
    // Each would otherwise open a section or a key of the text's choosing.
    IniFile ini(path());
    // Each CR and each LF becomes one blank, so the CRLF becomes two, as the expected Text value
    // shows.
    ini.writeString(QStringLiteral("Main"), QStringLiteral("Text"),
                    QStringLiteral("A\n[TConfs]\r\nCbPorta_Text=evil\rB"));
    ini.writeString(QStringLiteral("Main"), QStringLiteral("k\n[X]\nj"), QStringLiteral("1"));
    // The section name is written as [S] [T] and reads back as S] [T, so a header's name runs up
    // to its last ].
    ini.writeString(QStringLiteral("S]\n[T"), QStringLiteral("a"), QStringLiteral("2"));
    ini.save();
    EXPECT_EQ(readBytes(path()),
              QByteArray("[Main]\nText=A [TConfs]  CbPorta_Text=evil B\nk [X] j=1\n\n[S] [T]\na=2\n"));
    const IniFile back(path());
    EXPECT_EQ(back.sections(), (QStringList{QStringLiteral("Main"), QStringLiteral("S] [T")}));
    EXPECT_EQ(back.readString(QStringLiteral("Main"), QStringLiteral("Text")),
              QStringLiteral("A [TConfs]  CbPorta_Text=evil B"));
}

TEST_F(IniFileTest, MissingFileIsEmptyAndSaveCreatesItsFolder)
{
    // Neither a nor b exists yet, and the missing file reads as empty.
    const QString file = dir.filePath(QStringLiteral("a/b/new.ini"));
    IniFile ini(file);
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    ini.writeString(QStringLiteral("T"), QStringLiteral("k"), QStringLiteral("w"));
    // save creates a and b before writing, and separates the two sections with a blank line.
    ini.save();
    EXPECT_EQ(readBytes(file), QByteArray("[S]\nk=v\n\n[T]\nk=w\n"));
}

TEST_F(IniFileTest, FailedSaveThrowsAndLeavesNothingBehind)
{
    // plain is a regular file, so nothing can be created beneath it.
    writeBytes(path(QStringLiteral("plain")), "not a folder");
    const QString underFile = dir.filePath(QStringLiteral("plain/x.ini"));
    IniFile ini(underFile);
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    try {
        ini.save();
        FAIL() << "save under a regular file succeeded";
    } catch (const kv::EInOutError &e) {
        // The message names the file and then carries more text after the fixed prefix, as the
        // size check below requires.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(underFile)))
            << e.message().toStdString();
        EXPECT_GT(e.message().size(), QStringLiteral("Cannot create file \"%1\". ").arg(underFile).size());
    }
    EXPECT_EQ(readBytes(path(QStringLiteral("plain"))), QByteArray("not a folder"));

    // A folder stands where the file should go: save must fail without replacing or removing it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    IniFile onDir(dir.filePath(QStringLiteral("folder.ini")));
    onDir.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_THROW(onDir.save(), kv::EInOutError);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.ini"))).isDir());
    // Only the two entries remain: no partial or temporary file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              (QStringList{"folder.ini", "plain"}));
}

TEST_F(IniFileTest, WriteFailingHalfwayKeepsTheOldFileWhole)
{
    const QByteArray old = "[S]\nk=old\n";
    writeBytes(path(), old);
    IniFile ini(path());
    // A long value, so that the new contents are large enough for the limit below to cut the write
    // short.
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QString(8192, u'n'));

    // A file size limit makes the write of the new contents fail part of the way through.
    bool threw = false;
    {
        // The limit is lifted when this block ends, before the file is read back.
        const ScopedFileSizeLimit limit(1024);
        try {
            ini.save();
        } catch (const kv::EInOutError &e) {
            // threw is set only by an EInOutError with the expected prefix; any other exception
            // escapes and fails the test.
            threw = e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path()));
        }
    }

    EXPECT_TRUE(threw);
    // The old bytes survive and no other entry remains, so the new contents never replaced the
    // file in part.
    EXPECT_EQ(readBytes(path()), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"test.ini"});
}

} // namespace
