// za-zavevoz report, run as a real process on the alias database of each engine.
#include "support/ExternalTools.h"
#include "support/PdfFiles.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fixture parameterised over the database engines by KV_ON_EVERY_ENGINE below. SetUp fills a
// mercadorias table and writes the alias file, and run() starts the host program against the same
// windows folder.
class ReportCommandTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // When the base fixture skipped this engine or already failed, there is no database to
        // fill, so the setup stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(windows.isValid());
        db.exec(QStringLiteral("create table mercadorias (codigo integer primary key, descricao varchar(40), "
                               "grupo varchar(30), preco numeric(12,2))"));
        // Codes 1 to 25 get the group Calçados and 26 to 40 get Camisaria. Every row is priced
        // 10.25, so the 40 rows add up to the 410,00 the PDF check looks for.
        for (int code = 1; code <= 40; ++code)
            db.exec(QStringLiteral("insert into mercadorias values (?, ?, ?, ?)"),
                    {code, QStringLiteral("Artigo %1").arg(code), code <= 25 ? "Calçados" : "Camisaria", 10.25});
        // PostgreSQL takes its alias section from the database helper, and SQLite is pointed at
        // its file. Either way the alias is Loja, the name passed with --database.
        const QString section = db.postgres() ? db.aliasSection(QStringLiteral("Loja"))
                                              : QStringLiteral("[Loja]\ndriver=sqlite\ndatabase=%1\n").arg(db.sqliteFile());
        // The alias file goes under the same folder that run() gives the program as KV_WINDIR.
        writeBytes(windows.path() + QStringLiteral("/system32/Aliases.ini"), section.toUtf8());
    }

    // Returns the report command's exit code, or -1 when the process did not exit normally.
    // Standard error is kept in err for the failure messages; standard output is not read.
    int run(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_WINDIR"), windows.path());
        // The --print check below looks for its job as a PDF file in this jobs folder.
        environment.insert(QStringLiteral("KV_PRINT_TO_PDF"), windows.filePath(QStringLiteral("jobs")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KV_HOST_PROGRAM), QStringList{QStringLiteral("report")} + arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        err = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString sample() const { return QStringLiteral(KV_SAMPLE_REPORT); }

    // Holds aliases, PDF outputs, PNG pages and print jobs. QTemporaryDir removes it with the
    // fixture.
    QTemporaryDir windows;
    QString err;
};

// The test treats exit 0 as output made, 1 as a report that failed, and 2 as a refused command
// line.
TEST_P(ReportCommandTest, WritesPdfPngOrAPrintJobAndSaysWhetherItDid)
{
    const QStringList database = {QStringLiteral("--database"), QStringLiteral("Loja")};
    const QString pdf = windows.filePath(QStringLiteral("lista.pdf"));
    ASSERT_EQ(run(QStringList{sample()} + database + QStringList{QStringLiteral("--pdf"), pdf}), 0) << err.toStdString();
    const QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Artigo 40")));
    EXPECT_TRUE(text.contains(QStringLiteral("410,00"))) << text.toStdString(); // 40 x 10,25

    const QString pngs = windows.filePath(QStringLiteral("paginas"));
    ASSERT_EQ(run(QStringList{sample()} + database + QStringList{QStringLiteral("--png"), pngs}), 0) << err.toStdString();
    const QStringList pages = QDir(pngs).entryList({QStringLiteral("page-*.png")});
    // There must be one PNG for each page of the PDF from the first run, counted by its media
    // boxes.
    EXPECT_EQ(pages.size(), mediaBoxes(pdf).size());
    EXPECT_FALSE(QImage(QDir(pngs).filePath(pages.value(0))).isNull());

    ASSERT_EQ(run(QStringList{sample()} + database + QStringList{QStringLiteral("--print")}), 0) << err.toStdString();
    // Exactly one job file, with this name, must be in the jobs folder.
    EXPECT_EQ(pdfFiles(windows.filePath(QStringLiteral("jobs"))), QStringList{QStringLiteral("Lista de Preços-1.pdf")});

    // Failures: a template that cannot be read, an alias that names nothing, a query that writes.
    const QString cut = windows.filePath(QStringLiteral("cortado.rtm"));
    // Keeping only the first 300 bytes of the sample leaves a truncated template. The error
    // message must name that file.
    writeBytes(cut, readBytes(sample()).left(300));
    const QString other = windows.filePath(QStringLiteral("outro.pdf"));
    EXPECT_EQ(run(QStringList{cut} + database + QStringList{QStringLiteral("--pdf"), other}), 1);
    EXPECT_TRUE(err.contains(cut)) << err.toStdString();
    // Nenhuma is not an alias in Aliases.ini.
    EXPECT_EQ(run(QStringList{sample(), QStringLiteral("--database"), QStringLiteral("Nenhuma"), QStringLiteral("--pdf"), other}), 1);
    const QString writer = windows.filePath(QStringLiteral("apaga.rtm"));
    // A delete put in front of the template's select makes the query write. Either of two messages
    // is accepted, the table must still hold 40 rows, and no PDF may be made.
    writeBytes(writer, readBytes(sample()).replace("select codigo", "delete from mercadorias; select codigo"));
    EXPECT_EQ(run(QStringList{writer} + database + QStringList{QStringLiteral("--pdf"), other}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("no select")) || err.contains(QStringLiteral("more than one statement")))
        << err.toStdString();
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from mercadorias")), QStringList{QStringLiteral("40")});
    EXPECT_FALSE(QFileInfo::exists(other));
    // Writes the text check lets through are refused by the database itself.
    for (const char *hidden : {"with x as (select 1) delete from mercadorias",
                               "select 1 as \\\"a'\\\"; delete from mercadorias; select codigo"}) {
        // Each hidden write takes the place of the select. One is a CTE that ends in a delete. The
        // other puts a quoted alias containing a single quote in front of a delete. Both must fail
        // with exit 1 and leave the data and the output file untouched.
        writeBytes(writer, readBytes(sample()).replace("select codigo", hidden));
        EXPECT_EQ(run(QStringList{writer} + database + QStringList{QStringLiteral("--pdf"), other}), 1) << hidden;
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from mercadorias")), QStringList{QStringLiteral("40")})
            << hidden;
        EXPECT_FALSE(QFileInfo::exists(other)) << hidden;
    }

    // Bad command lines.
    EXPECT_EQ(run(QStringList{sample()} + database), 2);
    // Without --database the command line is refused.
    EXPECT_EQ(run(QStringList{sample(), QStringLiteral("--pdf"), other}), 2);
    // Asking for PDF and PNG at once is refused as well.
    EXPECT_EQ(run(QStringList{sample()} + database + QStringList{QStringLiteral("--pdf"), other, QStringLiteral("--png"), pngs}), 2);
}

// Instantiates the fixture once for each engine that the test support provides.
KV_ON_EVERY_ENGINE(ReportCommandTest);

} // namespace
