// Every file the program writes is whole or not there. A write that fails part of the way (a
// file size limit stands in for a full disk) leaves the old file as it was, no scratch file
// beside it, status 1, and starts nothing on a cut file; the same run without the limit
// rewrites the file.
#include "support/CompanyChain.h"
#include "support/FileSizeLimit.h"
#include "support/HeadlessHost.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Above the settings file the dialog saves on closing, below every output of the cases.
constexpr rlim_t SizeLimit = 8192;

class OutputFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        writeCompanyChain(windows.path());
        writeBytes(windows.filePath(QStringLiteral("produto.ini")),
                   "[Produto]\ndescricao=CAMISA\ncodigo=789123456789\ngrade=M\nvalor=59,90\n");
        // A job of about 11 KB: beyond the limit, within what a buffered writer holds back until
        // it closes the file (where a failed write went unnoticed).
        QByteArray modelo;
        for (int i = 0; i < 300; ++i)
            modelo += "^FO50," + QByteArray::number(i) + "^FD0DESCMERC BARCODECD^FS\n";
        writeBytes(windows.filePath(QStringLiteral("modelo.prn")), modelo);
    }
    void TearDown() override { QDir(sheetFolder()).removeRecursively(); }

    static QString sheetFolder()
    {
        return QFileInfo(QStringLiteral(KV_HOST_PROGRAM)).absolutePath() + QStringLiteral("/tmp");
    }
    void configure(const QByteArray &printerType)
    {
        writeBytes(windows.filePath(QStringLiteral("system32/Za_Zavevoz.ini")),
                   "[Portas]\nLPT1=/dev/null\n[TConfs]\nCbTipoImpressora_Text=" + printerType +
                       "\nCbPorta_Text=LPT1\nEModDoc_FileName=" +
                       windows.filePath(QStringLiteral("modelo.prn")).toUtf8() +
                       "\n[TMainBarcode]\nELargura_Value=400\nEAltura_Value=200\nEBarHeight_Value=150\n"
                       "EModulo_Value=3\nEFontSize_Value=20\nCPadrao_Text=EAN 13\nChImpCodigo_Checked=True\n"
                       "ChImpDescricao_Checked=True\nEColunas_Value=2\nELinhas_Value=2\nEBarWidth_Value=82\n"
                       "EQtdCopias_Value=1\n");
    }

    QTemporaryDir windows;
    QTemporaryDir out;
    QTemporaryDir pdfs;
};

struct OutputCase {
    const char *name;
    QByteArray printerType; // empty: the barcode command, which reads no settings
    QStringList arguments;  // "FILE" stands for the output file
    QString file;           // relative to the output folder, or absolute
};

TEST_F(OutputFilesTest, AWriteThatFailsLeavesTheOldFileAndStatusOne)
{
    const QString sheet = sheetFolder() + QStringLiteral("/barcode.bmp");
    const QString tagJob = windows.filePath(QStringLiteral("system32/TmpBarCode.txt"));
    const QStringList code128 = {QStringLiteral("barcode"),
                                 QStringLiteral("--typ"),
                                 QStringLiteral("Code128B"),
                                 QStringLiteral("--text"),
                                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                                 QStringLiteral("--modul"),
                                 QStringLiteral("3"),
                                 QStringLiteral("--height"),
                                 QStringLiteral("400"),
                                 QStringLiteral("--angle"),
                                 QStringLiteral("30")};
    const OutputCase cases[] = {
        {"preview",
         "Impressora Padrão Windows",
         {QStringLiteral("--save-preview"), QStringLiteral("FILE")},
         QStringLiteral("preview.png")},
        {"saved job",
         "Modelo de TAG",
         {QStringLiteral("--save-job"), QStringLiteral("FILE")},
         QStringLiteral("job.prn")},
        {"sheet", "Impressora Padrão Windows", {QStringLiteral("--print")}, sheet},
        {"job file of the copy route", "Modelo de TAG", {QStringLiteral("--print")}, tagJob},
        {"barcode PNG", "", code128 + QStringList{QStringLiteral("--png"), QStringLiteral("FILE")},
         QStringLiteral("code.png")},
        {"barcode SVG", "", code128 + QStringList{QStringLiteral("--svg"), QStringLiteral("FILE")},
         QStringLiteral("code.svg")},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QFileInfo(c.file).isAbsolute() ? c.file : out.filePath(c.file);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        const QByteArray old = "old contents\n";
        writeBytes(file, old);
        const QStringList before =
            QDir(QFileInfo(file).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        auto run = [&](bool limited) {
            const std::function<void()> setup = [limited] {
                if (limited)
                    limitFileSize(SizeLimit);
            };
            if (!c.printerType.isEmpty()) {
                configure(c.printerType);
                QProcessEnvironment env;
                env.insert(QStringLiteral("KV_PRINT_TO_PDF"), pdfs.path());
                return runHeadlessHost(windows.path(), arguments, env, setup);
            }
            QProcess p;
            p.setChildProcessModifier(setup);
            p.start(QStringLiteral(KV_HOST_PROGRAM), arguments);
            p.waitForFinished(120000);
            return HeadlessRun{p.exitCode(), QString::fromUtf8(p.readAllStandardError()),
                               QString::fromUtf8(p.readAllStandardOutput())};
        };

        HeadlessRun r = run(true);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot create file \"%1\". File too large").arg(file)))
            << r.err.toStdString();
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(
            QDir(QFileInfo(file).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            before);

        r = run(false);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_GT(QFileInfo(file).size(), qint64(SizeLimit));
    }
}

} // namespace
