// Batch use of the host program, run as a script runs it: no display, no operator.
#include "support/CompanyChain.h"
#include "support/ExternalTools.h"
#include "support/HeadlessHost.h"
#include "support/PtyPair.h"
#include "support/TcpListener.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a fake Windows tree in a temporary folder, holding the company chain, the stored dialog
// settings and a product file. Printouts are redirected as PDFs into `pdfs`, and `out` receives
// files the tests ask for.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        writeCompanyChain(windows.path());
        // Label measures and what to print, as an earlier session of the dialog stored them.
        writeBytes(windows.filePath(QStringLiteral("system32/Za_Zavevoz.ini")),
                   "[TConfs]\nCbTipoImpressora_Text=Impressora Padrão Windows\n"
                   "[TMainBarcode]\nELargura_Value=80\nEAltura_Value=40\nEBarHeight_Value=25\n"
                   "EModulo_Value=2\nEFontSize_Value=8\nCPadrao_Text=EAN 13\nChImpCodigo_Checked=True\n"
                   "EColunas_Value=2\nELinhas_Value=2\nEBarWidth_Value=82\nEEntreLinhas_Value=15\nEQtdCopias_"
                   "Value=2\n");
        writeBytes(windows.filePath(QStringLiteral("produto.ini")),
                   "[Produto]\ndescricao=CAMISA\ncodigo=789123456789\ngrade=M\nvalor=59,90\n");
    }
    // The sheet folder sits next to the host program, outside every temporary folder. It must be
    // removed after each test, because whether it exists decides what --print does.
    void TearDown() override { QDir(sheetFolder()).removeRecursively(); }

    static QString sheetFolder()
    {
        return QFileInfo(QStringLiteral(KV_HOST_PROGRAM)).absolutePath() + QStringLiteral("/tmp");
    }

    // Every run gets KV_PRINT_TO_PDF pointing at `pdfs`, so printing produces files instead of
    // paper.
    HeadlessRun run(const QStringList &arguments)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("KV_PRINT_TO_PDF"), pdfs.path());
        return runHeadlessHost(windows.path(), arguments, env);
    }
    QString settings() const
    {
        return QString::fromUtf8(readBytes(windows.filePath(QStringLiteral("system32/Za_Zavevoz.ini"))));
    }

    QTemporaryDir windows;
    QTemporaryDir pdfs;
    QTemporaryDir out;
};

TEST_F(BatchTest, SavePreviewComposesWithTheStoredSettings)
{
    const QString png = out.filePath(QStringLiteral("preview.png"));
    const HeadlessRun r = run({QStringLiteral("--save-preview"), png});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The preview is one 347×173 label.
    EXPECT_EQ(QImage(png).size(), QSize(347, 173));
    KV_REQUIRE_TOOL("zbarimg");
    // The twelve digits from produto.ini, plus check digit 5, give this line. From the right, 9·3
    // + 8 + 7·3 + 6 + 5·3 + 4 + 3·3 + 2 + 1·3 + 9 + 8·3 + 7 = 135, and (10 − 5) % 10 = 5.
    EXPECT_EQ(zbarDecode(png), QStringLiteral("EAN-13:7891234567895"));
    EXPECT_TRUE(settings().contains(QStringLiteral("eBarCode_Text=789123456789")));
    // Saving a preview prints nothing.
    EXPECT_TRUE(QDir(pdfs.path()).isEmpty());
}

TEST_F(BatchTest, PrintPrintsTheSheetOncePerCopy)
{
    ASSERT_TRUE(QDir().mkpath(sheetFolder()));
    const HeadlessRun r = run({QStringLiteral("--print")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // EQtdCopias_Value=2 in the stored settings yields two PDFs.
    EXPECT_EQ(QDir(pdfs.path()).entryList(QDir::Files).size(), 2);
    const QString sheet = sheetFolder() + QStringLiteral("/barcode.bmp");
    ASSERT_TRUE(QFile::exists(sheet));
    KV_REQUIRE_TOOL("zbarimg");
    // Two columns and two rows of the same 347 x 173 label, each read on its own.
    const QImage image(sheet);
    ASSERT_EQ(image.size(), QSize(713, 346));
    // Each cell is cut out at label size and decoded on its own.
    for (const QPoint cell : {QPoint(0, 0), QPoint(347, 0), QPoint(0, 173), QPoint(347, 173)}) {
        const QString png = out.filePath(QStringLiteral("cell.png"));
        ASSERT_TRUE(image.copy(QRect(cell, QSize(347, 173))).save(png));
        EXPECT_EQ(zbarDecode(png), QStringLiteral("EAN-13:7891234567895")) << cell.x() << "," << cell.y();
    }
    // Closed as an operator closes it: both sections saved.
    EXPECT_TRUE(settings().contains(QStringLiteral("[TMainBarcode]")));
    EXPECT_TRUE(settings().contains(QStringLiteral("EQtdCopias_Value=2")));
}

TEST_F(BatchTest, ReportedErrorsGiveStatusOne)
{
    // No sheet folder: the file error, nothing printed.
    HeadlessRun r = run({QStringLiteral("--print")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("error: Cannot create file"))) << r.err.toStdString();
    EXPECT_TRUE(QDir(pdfs.path()).isEmpty());

    // A size with a letter in an EAN code.
    r = run({QStringLiteral("--codigo"), QStringLiteral("12A"), QStringLiteral("--save-preview"),
             out.filePath(QStringLiteral("x.png"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("error:  A referencia alpha numerica não pode conter letras")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("x.png"))));

    // A file name with terminal commands in it: the error line shows them escaped.
    r = run({QStringLiteral("--save-preview"), out.filePath(QStringLiteral("\x1b[2J\a/x.png"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("error: Cannot create file \"%1\"")
                                   .arg(out.filePath(QStringLiteral("\\x1B[2J\\x07/x.png")))))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1Char('\x1b')));
}

// The copy of a tag job is waited for: a delivery that fails gives status 1 and says why.
TEST_F(BatchTest, PrintReportsWhetherATagJobWasDelivered)
{
    // One case is delivered to a pseudo-terminal and read back. The others are a missing device, a
    // closed TCP port and an unknown queue name.
    PtyPair printer;
    ASSERT_TRUE(printer.isValid());
    const QString modelo = windows.filePath(QStringLiteral("modelo.prn"));
    writeBytes(modelo, "^XA^FD0DESCMERC^FS^XZ\n");
    int refusedPort = 0;
    {
        // The listener closes when this block ends, so connecting to its port is expected to be
        // refused.
        TcpListener closed;
        refusedPort = closed.port();
    }
    const QString network = QStringLiteral("tcp://127.0.0.1:%1").arg(refusedPort);
    const struct {
        QString port;
        int status;
        QString message;
    } cases[] = {
        {printer.device(), 0, {}},
        {QStringLiteral("/dev/kv-nao-existe"), 1,
         QStringLiteral("A porta de impressão \"/dev/kv-nao-existe\" não é válida: o dispositivo "
                        "/dev/kv-nao-existe não existe")},
        {network, 1, QStringLiteral("A etiqueta não foi enviada a %1: Connection refused").arg(network)},
        {QStringLiteral("kv_fila_inexistente"), 1, QStringLiteral("a kv_fila_inexistente falhou: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        // The settings are rewritten for each case to select tag printing, that case's port and
        // the template file.
        writeBytes(windows.filePath(QStringLiteral("system32/Za_Zavevoz.ini")),
                   "[TConfs]\nCbTipoImpressora_Text=Modelo de TAG\nCbPorta_Text=" + c.port.toUtf8() +
                       "\nEModDoc_FileName=" + modelo.toUtf8() + "\n");
        const HeadlessRun r = run({QStringLiteral("--print")});
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        if (c.status != 0)
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Only the pseudo-terminal receives data. The placeholder is replaced by the product
    // description, and the line ends with CR LF.
    EXPECT_EQ(printer.read(), QByteArray("^XA^FDCAMISA^FS^XZ\r\n"));
}

} // namespace

TEST_F(BatchTest, DumpComponentsListsTheCustomisedDialogAndSavesNothing)
{
    const QString formFile = windows.filePath(QStringLiteral("Dados/Forms/TMainBarcode.form"));
    // The form file places a panel and a data-aware edit inside it, and adds a data source. It
    // also moves EDescricao without naming a class for it.
    writeBytes(formFile, "[Panel1]\nClassName=TPanel\nParent=MainBarcode\nLeft=8\nTop=8\nWidth=185\nHeight=41\n"
                         "[DataSource1]\nClassName=TDataSource\nDataSet=Cores\n"
                         "[KvDbEdit1]\nClassName=TKvDbEdit\nParent=Panel1\nLeft=16\nTop=10\nWidth=121\n"
                         "Height=21\nDataSource=DataSource1\nDataField=Nome\n"
                         "[EDescricao]\nParent=MainBarcode\nLeft=300\n");
    const QString settingsBefore = settings();
    const HeadlessRun r = run({QStringLiteral("--dump-components")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("# form file: ") + QFileInfo(formFile).absoluteFilePath());
    // Finds the line whose first tab-separated field is the name, or returns an empty string.
    const auto line = [&lines](const QString &name) {
        for (const QString &l : lines)
            if (l.section(u'\t', 0, 0) == name)
                return l;
        return QString();
    };
    EXPECT_EQ(line(QStringLiteral("Panel1")), QStringLiteral("Panel1\tTPanel\tMainBarcode\t8\t8\t185\t41"));
    // A non-visual component prints empty parent and geometry fields.
    EXPECT_EQ(line(QStringLiteral("DataSource1")), QStringLiteral("DataSource1\tTDataSource\t\t\t\t\t"));
    EXPECT_EQ(line(QStringLiteral("KvDbEdit1")),
              QStringLiteral("KvDbEdit1\tTKvDbEdit\tPanel1\t16\t10\t121\t21\tDataSource1\tNome"));
    // With no ClassName in its section, EDescricao keeps the TEdit class while taking the new
    // Left.
    EXPECT_TRUE(line(QStringLiteral("EDescricao")).startsWith(QStringLiteral("EDescricao\tTEdit\tMainBarcode\t300\t")));
    // Ownership order: the dialog's own components first, the restored ones after them.
    EXPECT_EQ(lines.at(1).section(u'\t', 0, 0), QStringLiteral("Bar"));
    // DataSource1 sits between Panel1 and KvDbEdit1, in the order the form file gives them.
    EXPECT_EQ(lines.indexOf(line(QStringLiteral("Panel1"))) + 2, lines.indexOf(line(QStringLiteral("KvDbEdit1"))));
    // Listing components must leave the settings file byte-for-byte unchanged.
    EXPECT_EQ(settings(), settingsBefore);
}
