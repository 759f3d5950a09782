// The label as a value: composed with no dialog in reach, and the dialog's standards walked
// against the dialog's list, the engine and the label-printer jobs.
#include "LabelJobFixture.h"

#include "barcode/Barcode.h"
#include "host/LabelComposition.h"
#include "host/LabelSpec.h"
#include "host/ThermalJob.h"
#include "platform/core/Exceptions.h"
#include "support/ExternalTools.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// What each standard of the dialog does, as the label's paths have always done it.
struct StandardCase {
    LabelStandard standard;
    const char *text;     // the dialog's item
    const char *zbarType; // the symbology a reader finds in the composed label
    const char *code;
    const char *size;
    int sizeWidth;
    const char *codeText;   // BarcodeText with that size
    bool tagCutsFullCode;   // BARCODESD shortens a full code in the dialog
};

const StandardCase StandardCases[] = {
    {LabelStandard::Ean13, "EAN 13", "EAN-13", "789123456789", "M", 0, "7891234567895", true},
    {LabelStandard::Ean8, "EAN 8", "EAN-8", "1234567", "M", 0, "12345670", false},
    {LabelStandard::Code128, "CODE 128", "CODE-128", "ABC123", "M", 2, "ABC123 M", false},
};

// A label large enough for a readable code, with only the code printed.
LabelSpec codeLabel(LabelStandard standard, const char *code, const char *size = "", int sizeWidth = 0)
{
    LabelSpec label;
    label.width = 80;
    label.height = 40;
    label.barHeight = 25;
    label.module = 2;
    label.fontSize = 8;
    label.fontName = QStringLiteral("DejaVu Sans");
    label.printCode = true;
    label.standard = standard;
    label.productCode = QString::fromLatin1(code);
    label.size = QString::fromLatin1(size);
    label.sizeWidth = sizeWidth;
    label.copies = 1;
    return label;
}

bool allWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != QColor(Qt::white).rgb())
                return false;
    return true;
}

// Whether any row from top to bottom (excluded) holds ink.
bool inkIn(const QImage &image, int top, int bottom)
{
    for (int y = top; y < bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

TEST(LabelStandards, EveryRowIsAStandardOfTheDialogWithItsCodeTextAndThermalLetter)
{
    ScopedRecordingSink sink;
    ASSERT_EQ(LabelStandards.size(), std::size(StandardCases));
    for (size_t i = 0; i < LabelStandards.size(); ++i) {
        const LabelStandardRow &row = LabelStandards[i];
        const StandardCase &c = StandardCases[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(row.standard, c.standard);
        EXPECT_EQ(row.text, QLatin1String(c.text));
        EXPECT_EQ(LabelStandardOf(QString::fromLatin1(c.text)), c.standard);
        EXPECT_EQ(StandardRow(c.standard), &row);

        const LabelSpec label = codeLabel(c.standard, c.code, c.size, c.sizeWidth);
        EXPECT_EQ(BarcodeText(label), QLatin1String(c.codeText));
        // The code as typed where there is no size, whatever the standard.
        EXPECT_EQ(BarcodeText(codeLabel(c.standard, c.code)), QLatin1String(c.code));

        // The engine draws the row's symbology.
        TBarcode bar;
        ComposeLabelImage(label, bar);
        EXPECT_EQ(bar.Typ(), row.symbology);
        EXPECT_EQ(bar.Text(), QLatin1String(c.codeText));

        // The thermal job's code records carry the row's letter, in every band and column.
        const QByteArray job = BuildThermalJob(ThermalJobValuesOf(label));
        EXPECT_EQ(row.thermalSymbology, 'G');
        for (const char *head : {"1202000390035", "1202000390168", "1202000390290", "1202001490035",
                                 "1202001490168", "1202001490290"})
            EXPECT_TRUE(job.contains(QByteArray("1") + row.thermalSymbology + head + c.codeText + '\r')) << head;
    }
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST(LabelStandards, AnyOtherTextIsNoStandard)
{
    for (const char *text : {"", "ean 13", "EAN13", "EAN 13 ", "ZEBRA"})
        EXPECT_EQ(LabelStandardOf(QString::fromLatin1(text)), LabelStandard::None) << text;
    EXPECT_EQ(StandardRow(LabelStandard::None), nullptr);

    // With a size the code text is empty; the code keeps the symbology it had, and the thermal
    // job its letter.
    LabelSpec label = codeLabel(LabelStandard::None, "789123456789", "M");
    EXPECT_EQ(BarcodeText(label), QString());
    label.size.clear();
    TBarcode bar;
    bar.setTyp(TBarcode::bcCode128A);
    ComposeLabelImage(label, bar);
    EXPECT_EQ(bar.Typ(), TBarcode::bcCode128A);
    EXPECT_TRUE(BuildThermalJob(ThermalJobValuesOf(label)).contains("1G1202001490290789123456789\r"));
}

TEST(ComposeLabel, ComposedCodeDecodesToTheCodeTextWithNoDialog)
{
    KV_REQUIRE_TOOL("zbarimg");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const StandardCase &c : StandardCases) {
        SCOPED_TRACE(c.text);
        TBarcode bar;
        const QImage image = ComposeLabelImage(codeLabel(c.standard, c.code, c.size, c.sizeWidth), bar);
        const QString png = dir.filePath(QStringLiteral("label.png"));
        ASSERT_TRUE(image.save(png));
        EXPECT_EQ(zbarDecode(png), QString::fromLatin1(c.zbarType) + u':' + QLatin1String(c.codeText));
    }
}

TEST(ComposeLabel, PaintsTheSpecsLabelStackedAndCentred)
{
    ScopedRecordingSink sink;
    TBarcode bar;
    LabelSpec label;
    label.width = 50;
    label.height = 23;
    label.fontSize = 8;
    label.fontName = QStringLiteral("DejaVu Sans");
    QImage image = ComposeLabelImage(label, bar);
    EXPECT_EQ(image.size(), QSize(217, 99));
    EXPECT_TRUE(allWhite(image));

    // Description, two additional lines ((2f) div 4 + f apart) and the price, nothing below.
    label.width = 60;
    label.height = 40;
    label.description = QStringLiteral("X");
    label.additional = {QStringLiteral("A"), QStringLiteral("B")};
    label.priceText = QStringLiteral("59");
    label.printDescription = label.printAdditional = label.printPrice = true;
    image = ComposeLabelImage(label, bar);
    const int f = 8;
    EXPECT_TRUE(inkIn(image, 0, f + 5));
    EXPECT_TRUE(inkIn(image, f + 5, f + 5 + 12));
    EXPECT_TRUE(inkIn(image, f + 5 + 12, f + 5 + 24));
    EXPECT_TRUE(inkIn(image, f + 5 + 24, f + 5 + 36));
    EXPECT_FALSE(inkIn(image, f + 5 + 36 + 16, image.height()));
    // Each part is printed only when asked for.
    label.printDescription = label.printAdditional = label.printPrice = false;
    EXPECT_TRUE(allWhite(ComposeLabelImage(label, bar)));

    // The code below a one-line description, centred by the width of its first painting.
    LabelSpec coded = codeLabel(LabelStandard::Ean13, "789123456789", "M");
    coded.description = QStringLiteral("CAMISA");
    coded.printDescription = true;
    ComposeLabelImage(coded, bar);
    EXPECT_EQ(bar.BarWidth(), 95 * 2);
    EXPECT_EQ(bar.Left(), UnitsToPixels(80) / 2 - 95);
    EXPECT_EQ(bar.Top(), f + 5);
    EXPECT_EQ(bar.Height(), UnitsToPixels(25) - 40);
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST(ComposeLabel, TheKeptPictureIsTheSecondRunsWhateverTheBarPaintedBefore)
{
    const LabelSpec label = codeLabel(LabelStandard::Ean13, "789123456789", "M");
    TBarcode fresh;
    const QImage first = ComposeLabelImage(label, fresh);
    TBarcode used;
    used.setBarWidth(1000); // left by a wider code
    EXPECT_EQ(ComposeLabelImage(label, used), first);
    EXPECT_EQ(ComposeLabelImage(label, fresh), first);
    EXPECT_FALSE(allWhite(first));

    // On any device: the label's pixels from its top left corner.
    QImage larger(400, 300, QImage::Format_RGB32);
    larger.fill(Qt::black);
    ComposeLabel(label, larger, used);
    EXPECT_EQ(larger.copy(QRect(QPoint(0, 0), first.size())), first);
    EXPECT_EQ(larger.pixel(first.width() + 1, first.height() + 1), QColor(Qt::black).rgb());
}

TEST(ComposeLabel, ErrorsComeBeforeAnythingIsKept)
{
    ScopedRecordingSink sink;
    TBarcode bar;
    bar.setText(QStringLiteral("71010182"));
    // Past what a label printer prints: refused before the code is touched.
    LabelSpec label = codeLabel(LabelStandard::Ean13, "789123456789", "M");
    label.width = 943;
    EXPECT_THROW(ComposeLabelImage(label, bar), Exception);
    EXPECT_EQ(bar.Text(), QStringLiteral("71010182"));

    // A label without a size still encodes its code, with the same errors.
    label.width = 0;
    label.productCode = QStringLiteral("12A");
    EXPECT_THROW(ComposeLabelImage(label, bar), EAbort);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" A referencia alpha numerica não pode conter letras"));
    label.size.clear(); // the letters reach the engine
    EXPECT_THROW(ComposeLabelImage(label, bar), bc::BarcodeError);
    EXPECT_EQ(sink->messages.size(), 1);
    label.printCode = false;
    EXPECT_TRUE(ComposeLabelImage(label, bar).isNull());
}

TEST_F(LabelJobTest, LabelSpecOfReadsEveryFieldOfTheLabel)
{
    dialog->ELargura->setValue(61.7); // a measure's fraction is never used
    dialog->EAltura->setValue(42);
    dialog->EBarHeight->setValue(21);
    dialog->EModulo->setValue(3);
    dialog->EFontSize->setValue(9);
    dialog->CbFont->setFontName(QStringLiteral("DejaVu Serif"));
    dialog->ChImpDescricao->setChecked(true);
    dialog->ChImpValor->setChecked(true);
    dialog->EDescricao->setText(QStringLiteral("CAMISA"));
    dialog->CPadrao->setText(QStringLiteral("CODE 128"));
    dialog->eBarCode->setText(QStringLiteral("ABC"));
    dialog->eGrade->setText(QStringLiteral("M"));
    dialog->eCodCor->setText(QStringLiteral("7"));
    dialog->FGradeWidth = 2;
    dialog->FCodCorWidth = 3;
    dialog->EAdicionais->setLines({QStringLiteral("L1"), QStringLiteral("L2")});
    dialog->EValor->setValue(1234.5);
    dialog->EQtdCopias->setValue(4);
    dialog->eRefA->setText(QStringLiteral("REF"));
    dialog->eDescricaoCor->setText(QStringLiteral("AZUL"));
    dialog->EGrupoMerc->setText(QStringLiteral("GRUPO"));
    dialog->EFornecedor->setText(QStringLiteral("FORNECEDOR"));

    LabelSpec expected;
    expected.width = 61;
    expected.height = 42;
    expected.barHeight = 21;
    expected.module = 3;
    expected.fontSize = 9;
    expected.fontName = QStringLiteral("DejaVu Serif");
    expected.printDescription = true;
    expected.printPrice = true;
    expected.description = QStringLiteral("CAMISA");
    expected.standard = LabelStandard::Code128;
    expected.productCode = QStringLiteral("ABC");
    expected.size = QStringLiteral("M");
    expected.colourCode = QStringLiteral("7");
    expected.sizeWidth = 2;
    expected.colourCodeWidth = 3;
    expected.additional = {QStringLiteral("L1"), QStringLiteral("L2")};
    expected.priceText = dialog->EValor->text();
    expected.price = 1234.5;
    expected.copies = 4;
    expected.reference = QStringLiteral("REF");
    expected.colourDescription = QStringLiteral("AZUL");
    expected.group = QStringLiteral("GRUPO");
    expected.supplier = QStringLiteral("FORNECEDOR");
    const LabelSpec read = LabelSpecOf(*dialog);
    EXPECT_TRUE(read == expected);
    EXPECT_EQ(read.width, 61);
    EXPECT_EQ(read.standard, LabelStandard::Code128);
    EXPECT_EQ(dialog->BarcodeText(), QStringLiteral("ABC M  7"));

    // The dialog's preview is the composer's picture of that label.
    dialog->BMakeBarCodeClick();
    TBarcode bar;
    EXPECT_EQ(dialog->Im->Picture(), ComposeLabelImage(read, bar));

    // Only what the picture is made of makes it outdated.
    EXPECT_FALSE(dialog->LabelOutdated());
    dialog->EQtdCopias->setValue(5);
    dialog->EFornecedor->setText(QStringLiteral("OUTRO"));
    dialog->EGrupoMerc->setText(QStringLiteral("OUTRO"));
    EXPECT_FALSE(dialog->LabelOutdated());
    dialog->EDescricao->setText(QStringLiteral("OUTRA"));
    EXPECT_TRUE(dialog->LabelOutdated());
}

TEST_F(LabelJobTest, DialogListsTheStandardsAndEachCutsItsFullCodeForATagJobAsItsRowSays)
{
    ASSERT_EQ(static_cast<size_t>(dialog->CPadrao->count()), LabelStandards.size());
    for (int i = 0; i < dialog->CPadrao->count(); ++i)
        EXPECT_EQ(dialog->CPadrao->itemText(i), LabelStandards[static_cast<size_t>(i)].text);

    QByteArray job;
    dialog->JobSink = [&job](const QByteArray &bytes) { job = bytes; };
    const QString templateFile = dir.filePath(QStringLiteral("modelo.prn"));
    writeBytes(templateFile, "BARCODESD\n");
    configure(TagTemplateType, QStringLiteral("LPT1"), templateFile);
    dialog->EQtdCopias->setValue(1);
    const QString full = QStringLiteral("7891234567895");
    for (const StandardCase &c : StandardCases) {
        SCOPED_TRACE(c.text);
        const LabelStandardRow *row = StandardRow(c.standard);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->tagCutLength > 0, c.tagCutsFullCode);
        dialog->CPadrao->setText(QString::fromLatin1(c.text));
        dialog->eBarCode->setText(full);
        job.clear();
        print();
        EXPECT_EQ(messages(), QString());
        EXPECT_EQ(job, QByteArray("789123456789\r\n"));
        EXPECT_EQ(dialog->eBarCode->text(), c.tagCutsFullCode ? full.left(12) : full);
    }
}

} // namespace
