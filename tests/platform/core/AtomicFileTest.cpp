/*
 * Tests kv::WriteFileAtomically, which writes a whole file at a path from bytes or from a writer
 * callback. The fixture gives each test a fresh temporary folder. It lists every entry in that
 * folder, hidden ones included, so a leftover scratch file would show. It also reads a path's
 * permission bits without following links. The tests check the mode a new file gets and the mode
 * an existing file keeps, what each failure leaves behind and reports, and what happens when the
 * path is a symbolic link.
 */
#include "platform/core/AtomicFile.h"

#include "platform/core/Exceptions.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("out.bin")) const { return dir.filePath(name); }
    // Hidden and System are included so that a dot-named scratch file left beside the target is
    // still counted.
    QStringList entries() const
    {
        return QDir(dir.path())
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    // lstat reports on a link itself rather than its target. The mask keeps the permission and
    // special bits and drops the file-type bits.
    static mode_t modeOf(const QString &file)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        return st.st_mode & 07777;
    }
    QTemporaryDir dir;
};

TEST_F(AtomicFileTest, WritesTheWholeFileWithTheModeANewFileGetsOrTheOldOnesMode)
{
    // Under umask 022 the new file is expected as 0644. The old mask is restored after the second
    // write.
    const mode_t mask = ::umask(022);
    kv::WriteFileAtomically(path(), QByteArray("first"));
    EXPECT_EQ(readBytes(path()), QByteArray("first"));
    EXPECT_EQ(modeOf(path()), mode_t(0644));

    // The file is set to 0640 so the rewrite can show that the existing mode is kept instead of
    // the umask's 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    // The callback succeeds only if both writes report 3 bytes, and the two pieces join to
    // "second".
    kv::WriteFileAtomically(
        path(), [](QIODevice &device) { return device.write("sec") == 3 && device.write("ond") == 3; });
    ::umask(mask);
    EXPECT_EQ(readBytes(path()), QByteArray("second"));
    EXPECT_EQ(modeOf(path()), mode_t(0640));
    EXPECT_EQ(entries(), QStringList{"out.bin"});
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoScratchFile)
{
    const struct {
        const char *name;
        QString file;
        std::function<bool(QIODevice &)> write;
        // The limit lets the first case fail part-way through the data.
        rlim_t sizeLimit; // 0: none
    } cases[] = {
        // The data goes out in one write that the limit cuts short, then a second that fails
        // at once: a writer that ignores both still does not get its file placed.
        {"disk full part of the way", path(),
         [](QIODevice &device) {
             // 8192 bytes meet a 1024-byte limit and are cut short, and the 10-byte write then
             // fails. The lambda still returns true, so the failure must be caught from the
             // device.
             device.write(QByteArray(8192, 'n'));
             device.write(QByteArray(10, 'm'));
             return true;
         },
         1024},
        {"the writer gives up", path(), [](QIODevice &device) { return device.write("half") < 0; }, 0},
        {"no such folder", path(QStringLiteral("nada/out.bin")), [](QIODevice &) { return true; }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), "old contents");
        const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(c.file);
        try {
            // The limit lives only inside the try block, so it is lifted before the old file is
            // read back, whether or not an exception was thrown.
            std::optional<ScopedFileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            kv::WriteFileAtomically(c.file, c.write);
            ADD_FAILURE() << "no error";
        } catch (const kv::EInOutError &e) {
            EXPECT_TRUE(e.message().startsWith(prefix)) << e.what();
            // Something must follow the prefix, giving the reason for the failure.
            EXPECT_GT(e.message().size(), prefix.size());
        }
        // The file at out.bin keeps its old contents in every case, including the missing-folder
        // one, whose target lies elsewhere.
        EXPECT_EQ(readBytes(path()), QByteArray("old contents"));
        EXPECT_EQ(entries(), QStringList{"out.bin"});
    }
}

TEST_F(AtomicFileTest, ALinkAtThePathIsReplacedNotWrittenThrough)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeBytes(victim, "keep me");
    // The path becomes a link to a file in a separate folder. After the write the linked file is
    // unchanged and the path is a regular file.
    ASSERT_TRUE(QFile::link(victim, path()));
    kv::WriteFileAtomically(path(), QByteArray("new"));
    EXPECT_EQ(readBytes(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(readBytes(path()), QByteArray("new"));
}

} // namespace
