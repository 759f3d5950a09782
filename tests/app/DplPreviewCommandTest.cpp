// The dpl-preview command of the host program, run as a user runs it.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Outcome of one run: the exit code and only the program's own stderr lines.
struct CommandRun {
    int status;
    QString err;
};

// Runs the host program with "dpl-preview" as its first word and the given arguments after it.
CommandRun dplPreview(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(KV_HOST_PROGRAM), QStringList{QStringLiteral("dpl-preview")} + arguments);
    // Waits for the process for at most 60 seconds.
    p.waitForFinished(60000);
    // The command's own lines: Qt may add its notes about the session it runs in.
    QString own;
    // Keeps only lines that start with "za-zavevoz: ", each with its newline restored. A
    // successful run therefore yields an empty string, and a failing run yields exactly the
    // expected message text.
    for (const QString &line : QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("za-zavevoz: ")))
            own += line + QLatin1Char('\n');
    return {p.exitCode(), own};
}

// Each test gets a fresh temporary folder for its job files and the PNG.
class DplPreviewCommandTest : public ::testing::Test {
protected:
    // Writes the bytes and returns the path. A failed open is a non-fatal expectation, so the case
    // still runs and fails later.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    // `dir` is declared before `png`, so it is already built when this initializer asks it for a
    // path.
    QString png = dir.filePath(QStringLiteral("job.png"));
};

TEST_F(DplPreviewCommandTest, DrawsEveryFormSideBySideInTheHeadsDots)
{
    // Two forms, each a line one inch long at row 0.
    const QString job = write(QStringLiteral("two.prn"), "\x02L\rD11\r1X1100000000000l01000010\rE\r"
                                                         "\x02L\r1X1100000000000l01000010\rE");
    const struct {
        QStringList options;
        QSize size;
    } cases[] = {{{}, QSize(203 + 16 + 203, 20)}, {{"--dpi", "300"}, QSize(300 + 16 + 300, 30)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // The old PNG is removed first, so the size checked comes from this run's picture.
        QFile::remove(png);
        const CommandRun run = dplPreview(QStringList{job, "--png", png} + c.options);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // A successful run prints nothing of its own on stderr.
        EXPECT_EQ(run.err, QString());
        EXPECT_EQ(QImage(png).size(), c.size);
    }
}

TEST_F(DplPreviewCommandTest, StatusAndMessagesTellWhatWentWrong)
{
    // A complete form whose third line, W7, is a command the previewer does not know.
    const QString unknown = write(QStringLiteral("unknown.prn"), "\x02L\r1X1100000000000l01000010\rW7\rE");
    // A form that stops mid-line and never reaches its closing E.
    const QString cut = write(QStringLiteral("cut.prn"), "\x02L\r1X1100000000000l0100");
    // Each case gives the arguments, the exit status, the exact stderr and whether a picture is
    // left. Status 3 still draws the picture. Status 1 (an incomplete or unreadable job) and
    // status 2 (bad usage) leave none.
    const struct {
        QStringList arguments;
        int status;
        QString error;
        bool picture;
    } cases[] = {
        {{unknown, "--png", png}, 3, QStringLiteral("za-zavevoz: %1: linha 3: comando desconhecido \u00ABW7\u00BB\n").arg(unknown), true},
        {{cut, "--png", png}, 1,
         QStringLiteral("za-zavevoz: %1: Trabalho incompleto: o formulário iniciado na linha 1 não termina com \"E\"\n").arg(cut),
         false},
        {{dir.filePath(QStringLiteral("none.prn")), "--png", png}, 1,
         QStringLiteral("za-zavevoz: não foi possível abrir o trabalho '%1': No such file or directory\n")
             .arg(dir.filePath(QStringLiteral("none.prn"))),
         false},
        {{unknown, "--png", png, "--dpi", "600"}, 2, QStringLiteral("za-zavevoz: --dpi aceita 203 ou 300, não '600'\n"), false},
        {{unknown}, 2, QStringLiteral("za-zavevoz: dpl-preview precisa de --png ARQUIVO\n"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Removing the PNG first lets the exists check tell whether this run wrote it.
        QFile::remove(png);
        const CommandRun run = dplPreview(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(QFile::exists(png), c.picture);
    }
}

} // namespace
