// --save-job: the label-printer job of the configured type, written to a file by the program as
// a script runs it.
#include "support/CompanyChain.h"
#include "support/HeadlessHost.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a windows folder holding the company chain and a product file, plus a separate
// out folder for the job. configure() then writes the printer settings the test needs.
class SaveJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        writeCompanyChain(windows.path());
        // These product values are what the expected jobs contain. The 12-digit code appears with
        // its EAN 13 check digit as 7891234567895.
        writeBytes(windows.filePath(QStringLiteral("produto.ini")),
                   "[Produto]\ndescricao=CAMISA\ncodigo=789123456789\ngrade=M\nvalor=59,90\n"
                   "Adicionais1=100% ALGODÃO\nfornecedor=MALHARIA SUL\n");
    }

    // The port is COM1, which stands for a device that is not there: a job that opened it, as
    // the configuration does when it is shown, would fail.
    void configure(const QByteArray &confs, int copies = 3)
    {
        // Rewrites the whole settings file on each call, so nothing carries over from an earlier
        // configure() or an earlier case. The copy count goes into EQtdCopias_Value, and the job's
        // Q0003 follows the default of 3.
        writeBytes(windows.filePath(QStringLiteral("system32/Za_Zavevoz.ini")),
                   "[TConfs]\n" + confs +
                       "CbPorta_Text=COM1\n[Portas]\nCOM1=/dev/kv-nao-existe\n[TMainBarcode]\n"
                       "CPadrao_Text=EAN 13\nEQtdCopias_Value=" +
                       QByteArray::number(copies) + "\n");
    }

    HeadlessRun run(const QStringList &arguments) { return runHeadlessHost(windows.path(), arguments); }
    // The job goes into out, a temporary folder separate from windows.
    QString jobPath() const { return out.filePath(QStringLiteral("job.prn")); }

    QTemporaryDir windows;
    QTemporaryDir out;
};

TEST_F(SaveJobTest, ThermalPrinterJobIsWrittenInsteadOfSent)
{
    configure("CbTipoImpressora_Text=Impressora Rabbit 214\n");
    const HeadlessRun r = run({QStringLiteral("--save-job"), jobPath()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The Ã of the product file reaches the job as the single byte 0xC3, its Latin-1 code. The job
    // ends with Q0003 for the three copies.
    const QByteArray expected = "\x02L\rC0001\rR0001\rH15\rD11\rSC\rPC\rz\r"
                                "111100000760010CAMISA\r111100000760137CAMISA\r111100000760267CAMISA\r"
                                "111100001860010CAMISA\r111100001860137CAMISA\r111100001860267CAMISA\r"
                                "1G12020003900357891234567895\r1G12020003901687891234567895\r"
                                "1G12020003902907891234567895\r1G12020014900357891234567895\r"
                                "1G12020014901687891234567895\r1G12020014902907891234567895\r"
                                "121100001370020100% ALGOD\xC3O\r121100001370148100% ALGOD\xC3O\r"
                                "121100001370278100% ALGOD\xC3O\r"
                                "121202001150290R$ 59,90\r121202001150168R$ 59,90\r121202001150035R$ 59,90\r"
                                "121100000270020100% ALGOD\xC3O\r121100000270148100% ALGOD\xC3O\r"
                                "121100000270278100% ALGOD\xC3O\r"
                                "121202000050290R$ 59,90\r121202000050168R$ 59,90\r121202000050035R$ 59,90\r"
                                "Q0003\rE";
    EXPECT_EQ(readBytes(jobPath()), expected);
}

// One empty line of additional data is a line: its records and the prices are printed.
TEST_F(SaveJobTest, ThePortsOffsetsMoveEveryRecordAndNothingElse)
{
    configure("CbTipoImpressora_Text=Impressora Rabbit 214\n");
    ASSERT_EQ(run({QStringLiteral("--save-job"), jobPath()}).status, 0);
    const QByteArray plain = readBytes(jobPath());
    QFile settings(windows.filePath(QStringLiteral("system32/Za_Zavevoz.ini")));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    // Offsets for port COM1: the record check below expects 20 added to each record's row field
    // and 7 taken from its column field.
    settings.write("[Deslocamentos]\nCOM1.Linha=20\nCOM1.Coluna=-7\n");
    settings.close();
    const HeadlessRun r = run({QStringLiteral("--save-job"), jobPath()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QList<QByteArray> before = plain.split('\r');
    const QList<QByteArray> after = readBytes(jobPath()).split('\r');
    ASSERT_EQ(after.size(), before.size());
    int records = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        QByteArray expected = before[i];
        // Records are lines of at least 15 bytes that start with 1 to 4. Header and trailer lines
        // such as C0001 or Q0003 start with letters and must stay as they were. For example,
        // 111100000760010CAMISA has row 0076 at bytes 7 to 10 and column 0010 at bytes 11 to 14,
        // and becomes 111100000960003CAMISA.
        if (expected.size() >= 15 && expected[0] >= '1' && expected[0] <= '4') {
            expected.replace(7, 4, QByteArray::number(expected.mid(7, 4).toInt() + 20).rightJustified(4, '0'));
            expected.replace(11, 4, QByteArray::number(expected.mid(11, 4).toInt() - 7).rightJustified(4, '0'));
            ++records;
        }
        EXPECT_EQ(after[i], expected);
    }
    // That is six records each of description, barcode, additional data and price.
    EXPECT_EQ(records, 24);
}

TEST_F(SaveJobTest, OneEmptyAdditionalLineCounts)
{
    configure("CbTipoImpressora_Text=Impressora Rabbit 214\n");
    // --adicionais= gives one empty line of additional data. Its records still appear, ending
    // right after the position, and the price records follow them.
    const HeadlessRun r = run({QStringLiteral("--adicionais="), QStringLiteral("--save-job"), jobPath()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray job = readBytes(jobPath());
    EXPECT_TRUE(job.contains("1G12020014902907891234567895\r121100001370020\r121100001370148\r"
                             "121100001370278\r121202001150290R$ 59,90\r"))
        << job.toStdString();
    EXPECT_TRUE(job.endsWith("121202000050035R$ 59,90\rQ0003\rE")) << job.toStdString();
}

TEST_F(SaveJobTest, TagTemplateJobIsWrittenInsteadOfSent)
{
    const QString modelo = windows.filePath(QStringLiteral("modelo.prn"));
    // The expected job below drops the LIMITEFORNECEDOR line, ends every line in CRLF and writes
    // QTDCOPIAS as the four-digit 0003.
    writeBytes(modelo,
               "LIMITEFORNECEDOR=8\n^XA\n^FD0DESCMERC TAMANHO^FS\n^FDBARCODECD^FS\n^FD2FORNECEDOR^FS\n"
               "^PQQTDCOPIAS\n^XZ\n");
    configure("CbTipoImpressora_Text=Modelo de TAG\nEModDoc_FileName=" + modelo.toUtf8() + "\n");
    const HeadlessRun r = run({QStringLiteral("--save-job"), jobPath()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(jobPath()), QByteArray("^XA\r\n^FDCAMISA M^FS\r\n^FD7891234567895^FS\r\n^FD SUL\r\n"
                                               "^PQ0003\r\n^XZ\r\n"));
    // Delivery was not started: no job file beside the settings.
    EXPECT_FALSE(QFile::exists(windows.filePath(QStringLiteral("system32/TmpBarCode.txt"))));
}

// Runs of control characters in a value become one space. A line break in the additional data
// still splits it into two lines.
TEST_F(SaveJobTest, ControlCharactersFromTheCommandLineReachNeitherTheJobNorTheSettings)
{
    configure("CbTipoImpressora_Text=Impressora Rabbit 214\n");
    // A description that would end the form and print 9,999 copies, a size that would write a
    // section of its own into the settings file, additional data whose line break stays one.
    const HeadlessRun r =
        run({QStringLiteral("--descricao"), QStringLiteral("\rE\r\x02L\rQ9999\r"), QStringLiteral("--grade"),
             QStringLiteral("M\n[TConfs]\nCbPorta_Text=fila"), QStringLiteral("--adicionais"),
             QStringLiteral("L1\x02X\nL2"), QStringLiteral("--save-job"), jobPath()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    // The header is unchanged. The description \rE\r\x02L\rQ9999\r is printed as " E L Q9999 ", so
    // no \r splits a record or ends the form early.
    QByteArray expected = "\x02L\rC0001\rR0001\rH15\rD11\rSC\rPC\rz\r";
    for (const char *row : {"0076", "0186"})
        for (const char *column : {"0010", "0137", "0267"})
            expected += QByteArray("11110000") + (row + 1) + column + " E L Q9999 \r";
    for (const char *row : {"039", "149"})
        for (const char *column : {"0035", "0168", "0290"})
            expected += QByteArray("1G120200") + row + column + "7891234567895\r";
    // The additional-data blocks sit at rows 1370 and 270. In each block L2 is 100 rows below L1,
    // at 1270 and 0170, and \x02 became a space in "L1 X".
    for (const char *base : {"1370", "270"}) {
        const int top = QByteArray(base).toInt();
        for (const char *column : {"020", "148", "278"})
            expected += "12110000" + QByteArray::number(top).rightJustified(4, '0') + column + "L1 X\r" +
                        "12110000" + QByteArray::number(top - 100).rightJustified(4, '0') + column + "L2\r";
        // The two prefixes plus "5" and the column rebuild the plain job's price positions, such
        // as 121202001150290 and 121202000050290, in columns 0290, 0168 and 0035.
        for (const char *column : {"0290", "0168", "0035"})
            expected += QByteArray(top == 1370 ? "1212020011" : "1212020000") + "5" + column + "R$ 59,90\r";
    }
    expected += "Q0003\rE";
    EXPECT_EQ(readBytes(jobPath()), expected);

    const QByteArray settings = readBytes(windows.filePath(QStringLiteral("system32/Za_Zavevoz.ini")));
    // The size's line breaks became spaces. So the file still has exactly one [TConfs] line, and
    // the injected CbPorta_Text stays inside the eGrade_Text value.
    EXPECT_EQ(settings.split('\n').count("[TConfs]"), 1) << settings.toStdString();
    EXPECT_TRUE(settings.contains("\neGrade_Text=M [TConfs] CbPorta_Text=fila\n")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("\nEDescricao_Text=E L Q9999\n")) << settings.toStdString();
    // \x02 does not reach the settings file either.
    EXPECT_FALSE(settings.contains('\x02'));
}

TEST_F(SaveJobTest, NoJobNoFile)
{
    const struct {
        QByteArray confs;
        int copies;
        QStringList extra;
        int status;
        const char *message;
    } cases[] = {
        {"CbTipoImpressora_Text=Impressora Rabbit 214\n",
         0,
         {},
         1,
         "A quantidade de cópias deve estar entre 1 e 9999 para a impressora térmica; foi informado 0"},
        {"CbTipoImpressora_Text=Zebra\n",
         1,
         {},
         1,
         "The printer type \"Zebra\" builds no label-printer job to save"},
        {"CbTipoImpressora_Text=Impressora Rabbit 214\n",
         1,
         {QStringLiteral("--print")},
         2,
         "--save-job and --print cannot be combined"},
    };
    // Every case uses the same job path, so each one checks that its failed run left no file
    // there. Exit 1 marks a job that could not be built, and 2 a refused command line.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        configure(c.confs, c.copies);
        const HeadlessRun r = run(QStringList{QStringLiteral("--save-job"), jobPath()} + c.extra);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(jobPath()));
    }
}

} // namespace
