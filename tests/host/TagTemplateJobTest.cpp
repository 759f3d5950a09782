// Tag templates: limit lines, the token scan, and the job as the dialog builds and sends it.
#include "host/TagTemplate.h"
#include "platform/core/Exceptions.h"
#include "support/PtyPair.h"

#include "LabelJobFixture.h"

using namespace kv;

namespace {

// Every TokensAndLimits case starts from these values before its change, and the expected lines
// depend on them: copies 12 gives QTDCOPIAS "0012", and the price "1.234,50" gives VALORMERC as
// written and INTVALORMERC "123450".
TagValues sampleValues()
{
    TagValues v;
    v.code = QStringLiteral("7891234567895");
    v.description = QStringLiteral("CAMISA POLO");
    v.copies = 12;
    v.price = QStringLiteral("1.234,50");
    v.size = QStringLiteral("M");
    v.additional = {QStringLiteral("100% ALGODAO"), QStringLiteral("LAVAR A MAO")};
    v.group = QStringLiteral("CAMISAS");
    v.supplier = QStringLiteral("MALHARIA SANTA CATARINA");
    v.reference = QStringLiteral("CAM-0458");
    v.colourDescription = QStringLiteral("Azul");
    v.colourCode = QStringLiteral("12");
    return v;
}

// Takes the limit lines out first and only then replaces tokens with those limits, the order the
// job uses. The first case shows the limit line is removed: six lines go in and five come out. The
// lines are taken by value, so the case's template stays unchanged. Whether BARCODESD was replaced
// is passed out only when barcodeSd is given.
QStringList fill(QStringList lines, const TagValues &values, bool *barcodeSd = nullptr)
{
    const TagLimits limits = TakeTagLimits(lines);
    const bool sd = ReplaceTagTokens(lines, values, limits);
    if (barcodeSd)
        *barcodeSd = sd;
    return lines;
}

// change is empty unless a case sets it, and the loop calls it only when set.
struct TokenCase {
    const char *what;
    QStringList templateLines;
    QStringList expected;
    std::function<void(TagValues &)> change = {};
};

TEST(TagTemplate, TokensAndLimits)
{
    // This is 120 characters. With no limit lines each description line takes 100, so 0DESCMERC
    // gets the hundred A's and 1DESCMERC the remaining twenty B's.
    const QString longDescription = QString(100, u'A') + QString(20, u'B');
    const TokenCase cases[] = {
        {"the example",
         {"LIMITEDESCMERC=5", "1911A1000500050 0DESCMERC", "1911A1000300050 1DESCMERC",
          "1F2205000100050 BARCODECD", "Q0001", "E"},
         {"1911A1000500050 CAMIS", "1911A1000300050 A POL", "1F2205000100050 7891234567895", "Q0001", "E"}},
        {"no limit lines: 100 each",
         {"0DESCMERC", "1DESCMERC"},
         {QString(100, u'A'), QString(20, u'B')},
         [&](TagValues &v) { v.description = longDescription; }},
        {"limit lines in any order and case, the last one winning, ten characters read",
         {"limitedadosadicionais=8", "LIMITEDESCMERC=3", "0SDADOSADICIONAIS", "LimiteDescMerc 0000000005X",
          "0DESCMERC", "LIMITEFORNECEDOR:9", "0FORNECEDOR|2FORNECEDOR"},
         {"100% ALG", "CAMIS", "MALHARIA |SANTA CATARINA"}},
        {"a token in lower case; the line goes out in upper case",
         {"^fo50,50^fdbarcodecd^fs"},
         {"^FO50,50^FD7891234567895^FS"}},
        {"a line without tokens keeps its case", {"^xa texto livre"}, {"^xa texto livre"}},
        {"upper case of the printer's code page", {"preço: valormerc"}, {"PREÇO: 1.234,50"}},
        {"a token at the start", {"TAMANHO X"}, {"M X"}},
        {"prices and copies", {"VALORMERC INTVALORMERC QTDCOPIAS"}, {"1.234,50 123450 0012"}},
        {"the other fields; inserted values keep their case",
         {"GRUPOMERC;REFA;DESCRICAOCOR;GRADE;CODCOR;BARCODESD"},
         {"CAMISAS;CAM-0458;Azul;M;12;789123456789"}},
        {"the supplier's tail drops the rest of its line",
         {"LIMITEFORNECEDOR=9", "2FORNECEDOR ^FS"},
         {"SANTA CATARINA"}},
        {"one memo line: the second line's template line goes out empty",
         {"A 0SDADOSADICIONAIS", "B 1SDADOSADICIONAIS", "C"},
         {"A UNICA", "", "C"},
         [](TagValues &v) { v.additional = {QStringLiteral("UNICA")}; }},
        {"no memo lines", {"A 0SDADOSADICIONAIS"}, {""}, [](TagValues &v) { v.additional.clear(); }},
        {"the scan passes over inserted values",
         {"0DESCMERC"},
         {"CAMISA M P"},
         [](TagValues &v) { v.description = QStringLiteral("CAMISA GRADE P"); }},
        {"a value in lower case holds no token",
         {"0DESCMERC"},
         {"camisa grade p"},
         [](TagValues &v) { v.description = QStringLiteral("camisa grade p"); }},
        {"a token inside a value inserted by an earlier replacement",
         {"0DESCMERC"},
         {"ABCAM-0458"},
         [](TagValues &v) {
             // Worked through: 0DESCMERC becomes "AGRADE", then the GRADE inside it becomes size
             // "BREFA", giving "ABREFA", and then REFA becomes reference "CAM-0458", giving
             // "ABCAM-0458".
             v.description = QStringLiteral("AGRADE");
             v.size = QStringLiteral("BREFA");
         }},
        {"a token pushed past the line's first length by a longer value stays",
         {"0DESCMERC REFA"},
         {QString(40, u'D') + QStringLiteral(" REFA")},
         [](TagValues &v) { v.description = QString(40, u'D'); }},
        {"a value holding its own token is inserted up to the line's first length",
         {"REFA"},
         {"XXXXREFA"},
         [](TagValues &v) { v.reference = QStringLiteral("XREFA"); }},
        {"a limit of 0 and values shorter than their limit",
         {"LIMITEDESCMERC=0", "[0DESCMERC][1DESCMERC]"},
         {"[][]"}},
    };
    // Each case gets a fresh copy of sampleValues, so one case's change never reaches the next.
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.what);
        TagValues values = sampleValues();
        if (c.change)
            c.change(values);
        EXPECT_EQ(fill(c.templateLines, values), c.expected);
    }
}

TEST(TagTemplate, LimitValueThatIsNoWholeNumberThrows)
{
    // The cases are a value that is no number, no value at all, a value past the integer range,
    // and a trailing space after the digits. Each makes TakeTagLimits throw EConvertError.
    for (const char *line : {"LIMITEDESCMERC=abc", "LIMITEDESCMERC", "LIMITEFORNECEDOR=9999999999",
                             "LIMITEDADOSADICIONAIS=5 "}) {
        SCOPED_TRACE(line);
        QStringList lines{QString::fromLatin1(line), QStringLiteral("0DESCMERC")};
        EXPECT_THROW(TakeTagLimits(lines), EConvertError);
    }
}

// sd starts true, so the first check proves that fill writes false when only BARCODECD is present.
// The lower-case barcodesd also counts as replaced.
TEST(TagTemplate, BarcodeSdIsReportedOnlyWhenReplaced)
{
    bool sd = true;
    fill({QStringLiteral("BARCODECD")}, sampleValues(), &sd);
    EXPECT_FALSE(sd);
    fill({QStringLiteral("x barcodesd")}, sampleValues(), &sd);
    EXPECT_TRUE(sd);
}

TEST(TagTemplate, TemplateFileLines)
{
    // TemplateLines splits on CR LF, LF or a lone CR. A final line end adds no empty line, but an
    // empty line before it is kept.
    EXPECT_EQ(TemplateLines("A\r\nB\nC\rD\r\n"), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(TemplateLines("A\r\n\r\n"), (QStringList{"A", ""}));
    EXPECT_EQ(TemplateLines(""), QStringList());
    // Bytes that are not valid UTF-8 are read as the single-byte code page, so C7 becomes Ç. A
    // UTF-8 text with a byte order mark gives the same line, without the mark.
    EXPECT_EQ(TemplateLines("PRE\xC7O"), QStringList{QStringLiteral("PREÇO")});
    EXPECT_EQ(TemplateLines("\xEF\xBB\xBFPRE\xC3\x87O"), QStringList{QStringLiteral("PREÇO")});
}

class TagTemplateJobTest : public LabelJobTest {
protected:
    QString writeTemplate(const QByteArray &bytes)
    {
        // Every call writes the same modelo.prn, replacing the template written before.
        const QString path = dir.filePath(QStringLiteral("modelo.prn"));
        writeBytes(path, bytes);
        return path;
    }
};

TEST_F(TagTemplateJobTest, FilledTemplateGoesToTheSerialPortInWindows1252)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid());
    // COM1 is mapped to the pseudo-terminal and the port is opened before configure, so the serial
    // route has a live line to write to.
    mapPort(QStringLiteral("COM1"), line.device());
    dialog->Com->Open();
    // A Windows-1252 template with CR line ends.
    configure(TagTemplateType, QStringLiteral("COM1"),
              writeTemplate("LIMITEDESCMERC=5\r^FDPre\xE7o VALORMERC^FS\r^FD1DESCMERC^FS\rE\r"));
    dialog->EDescricao->setText(QStringLiteral("CAMISA POLO"));
    dialog->EValor->setValue(59.9);
    print();
    EXPECT_EQ(messages(), QString());
    // The limit line is not sent. The line "Preço VALORMERC" is upper-cased to PREÇO and its Ç
    // goes out as the single byte C7. The price 59.9 is written as "59,90". With a limit of 5,
    // 1DESCMERC takes "A POL" from "CAMISA POLO". Each line ends in CR LF.
    const QByteArray expected = "^FDPRE\xC7O 59,90^FS\r\n^FDA POL^FS\r\nE\r\n";
    EXPECT_EQ(line.read(expected.size()), expected);
    // The serial route writes no job file.
    EXPECT_FALSE(QFile::exists(jobFile()));
}

TEST_F(TagTemplateJobTest, BarcodeSdCutsAFullEan13CodeInTheDialog)
{
    QByteArray job;
    // JobSink captures the finished bytes in place of sending them to LPT1.
    dialog->JobSink = [&job](const QByteArray &bytes) { job = bytes; };
    configure(TagTemplateType, QStringLiteral("LPT1"), writeTemplate("BARCODESD\nBARCODECD\n"));
    dialog->CPadrao->setText(QStringLiteral("EAN 13"));
    dialog->eBarCode->setText(QStringLiteral("7891234567895"));
    print();
    EXPECT_EQ(job, QByteArray("789123456789\r\n7891234567895\r\n"));
    // A full 13-digit EAN 13 code loses its check digit in BARCODESD, and the dialog's code field
    // is changed to the shortened code.
    EXPECT_EQ(dialog->eBarCode->text(), QStringLiteral("789123456789"));
    // A code that is not a full EAN-13 code stays.
    dialog->eBarCode->setText(QStringLiteral("12345678"));
    print();
    // An 8-digit code still has its last character dropped in BARCODESD, but the field keeps its
    // text.
    EXPECT_EQ(job, QByteArray("1234567\r\n12345678\r\n"));
    EXPECT_EQ(dialog->eBarCode->text(), QStringLiteral("12345678"));
}

TEST_F(TagTemplateJobTest, CopiesOutsideOneTo9999AreRefusedWhereTheTemplateSendsThem)
{
    QByteArray job;
    dialog->JobSink = [&job](const QByteArray &bytes) { job = bytes; };
    const QString withCopies = writeTemplate("^PQQTDCOPIAS\n");
    const QString withoutCopies = dir.filePath(QStringLiteral("sem-copias.prn"));
    writeBytes(withoutCopies, "^XZ\n");
    const struct {
        int copies;
        QString templateFile;
        // The last case shows the 1 to 9999 range is checked only when the template uses
        // QTDCOPIAS, so 0 copies passes with a template that lacks it.
        const char *sent; // null: refused
    } cases[] = {
        {1, withCopies, "^PQ0001\r\n"}, {9999, withCopies, "^PQ9999\r\n"}, {12345, withCopies, nullptr},
        {-5, withCopies, nullptr},      {0, withCopies, nullptr},          {0, withoutCopies, "^XZ\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copies);
        // Both are cleared for each case, so a refused case shows an empty job and only its own
        // message.
        job.clear();
        sink->messages.clear();
        configure(TagTemplateType, QStringLiteral("LPT1"), c.templateFile);
        // Values such as 12345 and -5 are set as they are, so the refusal comes from the template
        // check and not from the field's range.
        dialog->EQtdCopias->setValue(c.copies);
        print();
        if (c.sent) {
            EXPECT_EQ(messages(), QString());
            EXPECT_EQ(job, QByteArray(c.sent));
        } else {
            EXPECT_EQ(messages(),
                      QStringLiteral(" A quantidade de cópias deve estar entre 1 e 9999 para o modelo "
                                     "de etiqueta; foi informado %1")
                          .arg(c.copies));
            EXPECT_EQ(job, QByteArray());
        }
    }
}

TEST_F(TagTemplateJobTest, MissingTemplateOrBadLimitSendsNothing)
{
    bool sent = false;
    dialog->JobSink = [&sent](const QByteArray &) { sent = true; };
    const QString missing = dir.filePath(QStringLiteral("nao-existe.prn"));
    configure(TagTemplateType, QStringLiteral("LPT1"), missing);
    print();
    // A missing template gives this message and exactly one error beep.
    EXPECT_EQ(messages(), QStringLiteral(" Não é possível encontrar o arquivo ") + missing);
    ASSERT_EQ(sink->beeps.size(), 1);
    EXPECT_EQ(sink->beeps[0], BeepKind::ErrorSound);

    sink->messages.clear();
    configure(TagTemplateType, QStringLiteral("LPT1"), writeTemplate("LIMITEDESCMERC=cinco\n0DESCMERC\n"));
    print();
    // The EConvertError from the limit line reaches the operator as its own message.
    EXPECT_EQ(messages(), QStringLiteral("'cinco' is not a valid integer value"));
    EXPECT_FALSE(sent);
    // Neither failure reaches JobSink or creates the job file.
    EXPECT_FALSE(QFile::exists(jobFile()));
}

} // namespace
