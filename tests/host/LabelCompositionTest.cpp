/*
 * Tests how the label dialog turns its fields into a preview image. UnitsToPixels and
 * DescriptionLines are tested as free functions. The fixture tests drive a TMainBarcode, either
 * through BMakeBarCodeClick or through the button's click, then read FLabelBitmap, Im's picture,
 * the bar engine's geometry and the messages gathered by the recording sink. Each fixture case
 * gets a new dialog in its own Windows directory, with a fixed font and size so that text
 * measurement is repeatable. codeOnlyLabel sets up a label whose code can be decoded, and the
 * decoding cases require the zbarimg tool.
 */
#include "host/Main.h"
#include "host/LabelRun.h"
#include "platform/core/Exceptions.h"
#include "support/CompanyChain.h"
#include "support/ExternalTools.h"
#include "support/RecordingSink.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using namespace kv;

namespace {

class LabelCompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, so the test body never runs against a dialog built
        // without a valid directory.
        ASSERT_TRUE(dir.isValid());
        EnsureApplication();
        d = std::make_unique<TMainBarcode>();
        // A fixed face and size of 8 keep the ink rows reproducible, and
        // StackedTextsKeepTheirOrder relies on f = 8.
        d->CbFont->setFontName(QStringLiteral("DejaVu Sans"));
        d->EFontSize->setValue(8);
    }
    void TearDown() override
    {
        // The dialog is destroyed here, before the fixture's members are torn down.
        d.reset();
    }

    // A label large enough for a readable code, with only the code printed.
    void codeOnlyLabel(const char *standard, const char *code, const char *size)
    {
        // Measures are in label units. Module 2 is what makes an EAN-13 bar 95 * 2 pixels wide in
        // SecondRunCentresTheCodeByTheFirstRunsWidth.
        d->ELargura->setValue(80);
        d->EAltura->setValue(40);
        d->EBarHeight->setValue(25);
        d->EModulo->setValue(2);
        d->CPadrao->setText(QString::fromLatin1(standard));
        d->eBarCode->setText(QString::fromLatin1(code));
        d->eGrade->setText(QString::fromLatin1(size));
        // The code box is the only box this helper checks. The other boxes keep whatever the case
        // set.
        d->ChImpCodigo->setChecked(true);
    }

    // Compares every pixel with pure white, so one anti-aliased grey pixel counts as ink. A null
    // image has no pixels and therefore passes.
    static bool allWhite(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != QColor(Qt::white).rgb())
                    return false;
        return true;
    }

    // Gives each case its own Windows directory. The sink collects the messages the dialog
    // reports, and the cases read them as sink->messages.
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    std::unique_ptr<TMainBarcode> d;
};

// Worked pairs: 23 gives 99, 50 gives 217 and 1 gives 4. -1 gives -4, the mirror of 1, which shows
// that negative products are also cut toward zero. INT_MAX and INT_MIN come back unchanged instead
// of wrapping.
TEST(UnitsToPixels, CutsTheExtendedProductTowardZero)
{
    const std::pair<int, int> cases[] = {
        {23, 99}, {50, 217}, {100, 434}, {126, 547},         {27, 117},         {25, 108},
        {0, 0},   {1, 4},    {-1, -4},   {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    for (const auto &[units, pixels] : cases)
        EXPECT_EQ(UnitsToPixels(units), pixels) << units;
}

// Every character 10 pixels wide.
int tenEach(const std::string &t)
{
    // A fake measure, so that cuts in the DescriptionLines cases can be worked out by counting
    // characters.
    return static_cast<int>(t.size()) * 10;
}

// At 75 pixels seven characters fit ("CAMISA "), and the cut falls inside "POLO", so it moves back
// to the blank at index 6, where the second line begins. At 85, "CAMISA P" fits and the blank sits
// just before the P, so the second line starts at the P. At 55 only "CAMIS" fits and holds no
// blank.
TEST(DescriptionLines, CutsBackToABlankAndStartsTheSecondLineAtTheFirstLinesLastCharacter)
{
    using Lines = std::vector<std::string>;
    // A description that fits gives a single line, not a pair.
    EXPECT_EQ(DescriptionLines("CAMISA POLO", 110, tenEach), Lines{"CAMISA POLO"});
    // Inside a word: back to the blank, which the second line repeats.
    EXPECT_EQ(DescriptionLines("CAMISA POLO AZUL", 75, tenEach), (Lines{"CAMISA ", " POLO AZUL"}));
    EXPECT_EQ(DescriptionLines("CAMISA POLO AZUL", 95, tenEach), (Lines{"CAMISA ", " POLO AZUL"}));
    // A blank before the last character keeps the cut there, and the character is repeated.
    EXPECT_EQ(DescriptionLines("CAMISA POLO AZUL", 85, tenEach), (Lines{"CAMISA P", "POLO AZUL"}));
    // A cut that fills the width exactly stays inside the word.
    EXPECT_EQ(DescriptionLines("CAMISA POLO AZUL", 90, tenEach), (Lines{"CAMISA PO", "OLO AZUL"}));
    // No blank early enough: the first line is empty and the second holds everything, uncut.
    EXPECT_EQ(DescriptionLines("CAMISA POLO AZUL", 55, tenEach), (Lines{"", "CAMISA POLO AZUL"}));
    // Zero and negative widths give the same result as a width that fits no blank.
    EXPECT_EQ(DescriptionLines("ABCDEFGHIJ", 0, tenEach), (Lines{"", "ABCDEFGHIJ"}));
    EXPECT_EQ(DescriptionLines("ABCDEFGHIJ", -21, tenEach), (Lines{"", "ABCDEFGHIJ"})); // a negative width
}

// 29 characters fit in 295 pixels. Index 28 is an 'A', so the cut moves back to the blank at index
// 19. The second line, starting at that blank, is never cut, even though it is almost 20000
// characters long.
TEST(DescriptionLines, ALongDescriptionIsMeasuredAFewTimesNotOncePerCharacter)
{
    std::string d;
    // Ten-character pieces land exactly on 20000 characters.
    while (d.size() < 20000)
        d += "AAAAAAAAA ";
    int measured = 0;
    // Counts every call of the measure, so the test can bound how often a long text is measured.
    const auto lines = DescriptionLines(d, 295, [&measured](const std::string &t) {
        ++measured;
        return tenEach(t);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{d.substr(0, 20), d.substr(19)}));
    EXPECT_LT(measured, 40);
}

// A 50 x 23 label gives 217 x 99 pixels. The bitmap, the image widget and its picture must all
// agree, and they stay white because no box is checked.
TEST_F(LabelCompositionTest, ImageHasTheLabelsSizeAndIsWhiteWithEverythingOff)
{
    d->ELargura->setValue(50);
    d->EAltura->setValue(23);
    d->BMakeBarCodeClick();
    EXPECT_EQ(d->FLabelBitmap.size(), QSize(217, 99));
    EXPECT_EQ(d->Im->size(), QSize(217, 99));
    EXPECT_EQ(d->Im->Picture().size(), QSize(217, 99));
    EXPECT_TRUE(allWhite(d->FLabelBitmap));
    EXPECT_TRUE(allWhite(d->Im->Picture()));
}

// A fresh dialog has zero measures. Checked boxes still give a null bitmap, a 0 x 0 widget and no
// message.
TEST_F(LabelCompositionTest, ZeroMeasuresGiveAnEmptyImage)
{
    d->ChImpDescricao->setChecked(true);
    d->ChImpValor->setChecked(true);
    d->BMakeBarCodeClick();
    EXPECT_TRUE(d->FLabelBitmap.isNull());
    EXPECT_EQ(d->Im->size(), QSize(0, 0));
    EXPECT_TRUE(sink->messages.isEmpty());
}

// Each tuple is width, height, code height and font size, and the spin edits are set in that
// order. The sink stays empty, which shows that none of the extremes is refused or reported.
TEST_F(LabelCompositionTest, MeasuresWithoutLimitsNeverBreakTheComposition)
{
    // No spin edit has a minimum or a maximum: extreme values compose without faults.
    d->EDescricao->setText(QStringLiteral("CAMISA"));
    d->eBarCode->setText(QStringLiteral("7891234567895"));
    d->CPadrao->setText(QStringLiteral("EAN 13"));
    for (TCheckBox *box : {d->ChImpDescricao, d->ChImpCodigo, d->ChImpDadosAdicionais, d->ChImpValor})
        box->setChecked(true);
    const std::tuple<int, int, int, int> cases[] = {
        {-5, 23, 23, 8},        {-100000, -100000, 23, 8}, {50, 23, -600000000, 8},
        {50, 23, 600000000, 8}, {50, 23, 23, 1500000000},
    };
    for (const auto &[width, height, codeHeight, fontSize] : cases) {
        d->ELargura->setValue(width);
        d->EAltura->setValue(height);
        d->EBarHeight->setValue(codeHeight);
        d->EFontSize->setValue(fontSize);
        d->BMakeBarCodeClick();
    }
    EXPECT_TRUE(sink->messages.isEmpty());
}

// The errors go through the button's click, which routes them to the sink, not through
// BMakeBarCodeClick directly. A refused size leaves the previous picture and widget size in place.
TEST_F(LabelCompositionTest, LabelPastWhatALabelPrinterPrintsIsRefusedAndThePreviewStays)
{
    d->ChImpDescricao->setChecked(true);
    d->ELargura->setValue(50);
    d->EAltura->setValue(23);
    d->BMakeBarCodeClick();
    const QImage before = d->Im->Picture();
    // 943 units in either direction is too large. Because UnitsToPixels(INT_MAX) is INT_MAX, the
    // message for that case shows INT_MAX twice.
    const std::pair<int, int> refused[] = {{100000, 100000}, {943, 10}, {10, 943}, {INT_MAX, INT_MAX}};
    for (const auto &[width, height] : refused) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        d->ELargura->setValue(width);
        d->EAltura->setValue(height);
        // Cleared before each click, so each refusal must report exactly one message.
        sink->messages.clear();
        d->BMakeBarCode->click();
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink->messages[0].text, QStringLiteral("Out of system resources: a label of %1 x %2 pixels")
                                              .arg(UnitsToPixels(width))
                                              .arg(UnitsToPixels(height)));
        EXPECT_EQ(d->Im->Picture(), before);
        EXPECT_EQ(d->Im->size(), before.size());
    }
    // The largest label a label printer takes.
    d->ELargura->setValue(942);
    d->EAltura->setValue(942);
    d->BMakeBarCodeClick();
    // 942 units is the largest accepted measure and gives 4095 pixels on each side.
    EXPECT_EQ(d->Im->size(), QSize(4095, 4095));
}

// The test never calls BMakeBarCodeClick. The box, the font size and the font name each recompose
// the preview by themselves.
TEST_F(LabelCompositionTest, PreviewFollowsTheBoxesTheFontSizeAndTheFont)
{
    d->ELargura->setValue(50);
    d->EAltura->setValue(23);
    d->EDescricao->setText(QStringLiteral("CAMISA"));
    d->ChImpDescricao->setChecked(true); // a click recomposes
    const QImage withDescription = d->Im->Picture();
    EXPECT_FALSE(allWhite(withDescription));
    d->EFontSize->setValue(12);
    EXPECT_NE(d->Im->Picture(), withDescription);
    const QImage larger = d->Im->Picture();
    d->CbFont->setFontName(QStringLiteral("DejaVu Serif"));
    EXPECT_NE(d->Im->Picture(), larger);
    d->ChImpDescricao->setChecked(false);
    // Unchecking the only checked part gives an all-white picture again.
    EXPECT_TRUE(allWhite(d->Im->Picture()));
}

TEST_F(LabelCompositionTest, StackedTextsKeepTheirOrder)
{
    d->ELargura->setValue(60);
    d->EAltura->setValue(40);
    d->EFontSize->setValue(8);
    d->EDescricao->setText(QStringLiteral("X"));
    d->EAdicionais->setLines({QStringLiteral("A"), QStringLiteral("B")});
    d->EValor->setValue(1234.5);
    for (TCheckBox *box : {d->ChImpDescricao, d->ChImpDadosAdicionais, d->ChImpValor})
        box->setChecked(true);
    // Copied after the last box is checked, because that click composed the final image.
    const QImage image = d->FLabelBitmap;
    // Rows that hold ink: description (f + 5 apart), two additional lines ((2f) div 4 + f apart),
    // then the price; nothing below the price's line.
    auto inkIn = [&](int top, int bottom) {
        // The y < image.height() bound keeps a bottom row past the image from being read.
        for (int y = top; y < bottom && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    // With f = 8, the description holds rows 0 to 12. The additional lines are (2 * 8) div 4 + 8 =
    // 12 apart, which gives rows 13 to 24 and 25 to 36. The price starts at row 37, and nothing
    // may appear from row 57 down.
    const int f = 8;
    EXPECT_TRUE(inkIn(0, f + 5));
    EXPECT_TRUE(inkIn(f + 5, f + 5 + 12));
    EXPECT_TRUE(inkIn(f + 5 + 12, f + 5 + 24));
    EXPECT_TRUE(inkIn(f + 5 + 24, f + 5 + 36));
    EXPECT_FALSE(inkIn(f + 5 + 36 + 16, image.height()));
}

// gradeWidth is copied into FGradeWidth. zbarType is the prefix zbarimg puts before the decoded
// text.
struct DecodeCase {
    const char *standard;
    const char *code;
    const char *size;
    int gradeWidth;
    const char *zbarType;
};

TEST_F(LabelCompositionTest, ComposedCodeDecodesToTheCodeText)
{
    KV_REQUIRE_TOOL("zbarimg");
    const DecodeCase cases[] = {
        {"EAN 13", "789123456789", "M", 0, "EAN-13"},
        {"EAN 8", "1234567", "M", 0, "EAN-8"},
        {"CODE 128", "ABC123", "M", 2, "CODE-128"},
        {"EAN 13", "7891234567895", "", 0, "EAN-13"}, // no size: the code as typed
    };
    // The sheet file lies in the program's own folder; a sheet of one label, printed 0 times.
    const QString sheetFolder = d->Dir->ApDir() + QStringLiteral("/tmp");
    // PrintSheet writes barcode.bmp into this folder under the program's directory, so the folder
    // must exist first and is removed at the end.
    ASSERT_TRUE(QDir().mkpath(sheetFolder));
    d->EColunas->setValue(1);
    d->ELinhas->setValue(1);
    d->EBarWidth->setValue(80);
    d->EEntreLinhas->setValue(15);
    // A one-by-one sheet printed zero times: the test only needs the sheet bitmap that PrintSheet
    // writes.
    d->EQtdCopias->setValue(0);
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.standard);
        codeOnlyLabel(c.standard, c.code, c.size);
        // FGradeWidth is set directly because no control feeds it here.
        d->FGradeWidth = c.gradeWidth;
        d->BMakeBarCodeClick();
        // The expected text comes from BarcodeText, which already holds any check digit added to
        // the typed code.
        const QString expected = QString::fromLatin1(c.zbarType) + u':' + d->BarcodeText();
        const QString png = dir.filePath(QStringLiteral("label.png"));
        ASSERT_TRUE(d->Im->Picture().save(png));
        EXPECT_EQ(zbarDecode(png), expected);
        // The same code must also decode from the sheet bitmap, not only from the preview.
        d->PrintSheet();
        EXPECT_EQ(zbarDecode(sheetFolder + QStringLiteral("/barcode.bmp")), expected);
    }
    // The folder lies outside the temporary directory, so it must be removed by hand.
    QDir(sheetFolder).removeRecursively();
}

// An EAN-13 code with module 2 is 95 * 2 = 190 pixels wide. It is centred at W / 2 - 95, half the
// label's width less half the code's width. Its height is the code height in pixels less 40.
TEST_F(LabelCompositionTest, SecondRunCentresTheCodeByTheFirstRunsWidth)
{
    codeOnlyLabel("EAN 13", "789123456789", "M");
    d->BMakeBarCodeClick();
    const int W = UnitsToPixels(80);
    EXPECT_EQ(d->Bar->BarWidth(), 95 * 2);
    EXPECT_EQ(d->Bar->Left(), W / 2 - 95);
    EXPECT_EQ(d->Bar->Height(), UnitsToPixels(25) - 40);
    EXPECT_EQ(d->Bar->Typ(), TBarcode::bcCodeEAN13);
    d->CPadrao->setText(QStringLiteral("CODE 128"));
    d->BMakeBarCodeClick();
    // Switching the dialog to "CODE 128" makes the engine draw bcCode128A.
    EXPECT_EQ(d->Bar->Typ(), TBarcode::bcCode128A);
}

TEST_F(LabelCompositionTest, CompositionErrorKeepsThePreviousPreview)
{
    codeOnlyLabel("EAN 13", "789123456789", "M");
    d->BMakeBarCodeClick();
    const QImage before = d->Im->Picture();
    // With a size set, letters in the code are rejected by BarcodeText before the engine sees
    // them. The message is the one the BarcodeText cases expect.
    d->eBarCode->setText(QStringLiteral("12A"));
    d->BMakeBarCode->click();
    EXPECT_EQ(d->Im->Picture(), before);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" A referencia alpha numerica não pode conter letras"));

    // An encoding failure is shown by the guard: no size, so the letters reach the engine.
    d->eGrade->clear();
    d->BMakeBarCode->click();
    EXPECT_EQ(d->Im->Picture(), before);
    ASSERT_EQ(sink->messages.size(), 2);
    EXPECT_EQ(sink->messages[1].kind, MessageKind::Error);
    EXPECT_EQ(sink->messages[1].text, QStringLiteral("Barcode must be numeric"));
}

} // namespace
