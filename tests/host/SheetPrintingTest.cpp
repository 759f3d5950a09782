/*
 * Tests how the label dialog lays out copies of its composed label as a grid, writes that grid as
 * a bitmap in the program's "tmp" folder, and prints one PDF job per copy when KV_PRINT_TO_PDF
 * names an output folder. The fixture builds one TMainBarcode for each test, sets its measure
 * fields through set, and replaces the composed label with a black block so that each label cell
 * can be found pixel by pixel. printSheet polls for a modal print preview while PrintSheet runs,
 * counts it and closes it. The other tests cover recomposing stale labels, copy counts, empty and
 * oversize sheets, a missing folder and a link at the sheet's path.
 */
#include "host/ImpBarCode.h"
#include "host/Main.h"
#include "host/MainJobs.h"
#include "host/LabelRun.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "support/CompanyChain.h"
#include "support/PdfFiles.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace kv;

namespace {

// The preview control stays this wide and the label counts as composed from the fields, so no
// sheet recomposes it; the label drawn is a black block smaller than the control, so the column
// step (control width) shows apart from it.
constexpr int ImWidth = 60;
// The block is 30 by 20 inside the 60 by 40 control, so in each cell the block is followed by
// white before the next column starts.
const QSize Block(30, 20);
// The extreme case of EmptySheetStillPrintsAnEmptyPage puts this value into every measure except
// rows and top margin.
constexpr int IntMin = std::numeric_limits<int>::min();

// The cases below fill these fields by aggregate initialisation, so every brace list follows this
// order: bar width, column gap, columns, bar height, bottom margin, row gap, rows, top margin.
struct Measures {
    int barWidth = 40, gapColumns = 2, columns = 3;
    int barHeight = 23, bottomMargin = 0, gapRows = 0, rows = 1;
    int topMargin = 0;
};

// Sheets are written to the program's own "tmp" folder; PDF jobs to a folder of the test.
class SheetPrintingTest : public ::testing::Test {
protected:
    // The PDF variable is set before the dialog is built. The "tmp" folder is created here because
    // PrintSheet writes the sheet there and does not create the folder itself. The code "789"
    // gives the report title "Etiqueta Ref 789" and the PDF file names checked later.
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        ASSERT_TRUE(pdfs.isValid());
        qputenv("KV_PRINT_TO_PDF", pdfs.path().toUtf8());
        EnsureApplication();
        d = std::make_unique<TMainBarcode>();
        sheetFolder = d->Dir->ApDir() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(sheetFolder));
        d->eBarCode->setText(QStringLiteral("789"));
        useBlockLabel();
    }
    // Composes the fields as they stand, then shows the block in their place.
    void useBlockLabel()
    {
        d->BMakeBarCodeClick();
        QImage block(Block, QImage::Format_RGB32);
        block.fill(Qt::black);
        // The control is resized after composing because composing can itself resize the control,
        // as PreviewStillAtItsFirstSizeIsComposedFirst shows.
        d->Im->resize(ImWidth, 40);
        d->Im->setPicture(block);
    }
    void TearDown() override
    {
        // The dialog goes first, then the folder its sheets were written to, then the PDF variable
        // from SetUp.
        d.reset();
        QDir(sheetFolder).removeRecursively();
        qunsetenv("KV_PRINT_TO_PDF");
    }

    void set(const Measures &m, int copies)
    {
        d->EBarWidth->setValue(m.barWidth);
        d->EEntreColunas->setValue(m.gapColumns);
        d->EColunas->setValue(m.columns);
        d->EBarHeight->setValue(m.barHeight);
        d->EMargemInferior->setValue(m.bottomMargin);
        d->EEntreLinhas->setValue(m.gapRows);
        d->ELinhas->setValue(m.rows);
        d->EMargemSuperior->setValue(m.topMargin);
        // With 0 copies the sheet file is still written but no job prints, and the grid tests rely
        // on this when they read the file back.
        d->EQtdCopias->setValue(copies);
        useBlockLabel(); // the code height is a field of the label
    }

    QString sheetFile() const { return sheetFolder + QStringLiteral("/barcode.bmp"); }

    // Runs PrintSheet; `whilePreviewing` runs on each preview that opens, which is then closed
    // unless the callback closed it.
    bool printSheet(const std::function<void(QPrintPreviewDialog &)> &whilePreviewing = {})
    {
        // The timer is local and started before the call, so its 10 ms polls run inside the modal
        // loop that PrintSheet opens. When no preview opens, as with several copies or
        // SkipPreview, nothing is counted.
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            // previews is never reset, so in a test that loops it totals every case;
            // CopiesPrintOneJobEachWithoutPreview relies on this to show that no case opened a
            // preview.
            ++previews;
            if (whilePreviewing)
                whilePreviewing(*preview);
            // A callback that printed from the preview may already have closed it, so only a
            // preview that is still visible is rejected.
            if (preview->isVisible())
                preview->reject();
        });
        timer.start();
        // PrintSheet returns false when the preview is closed without printing and true when the
        // preview's Print action ran.
        return d->PrintSheet();
    }

    ScopedWindowsDir windows;
    QTemporaryDir pdfs;
    QString sheetFolder;
    std::unique_ptr<TMainBarcode> d;
    int previews = 0;
};

// An empty size means the sheet file must come out empty, and columnsAt and rowsAt then list
// nothing.
struct SheetCase {
    const char *name;
    Measures measures;
    QSize size;
    QList<int> columnsAt; // x of each label column
    QList<int> rowsAt;    // y of each label row
};

TEST_F(SheetPrintingTest, SheetFileHoldsTheGridOfLabels)
{
    // In the first case the three left edges are 0, 62 and 124, each step being the 2 pixel gap
    // plus the 60 pixel control. In the fourth case the first row starts at -5, so only 15 of the
    // block's 20 rows show. In the last case the -40 gap cancels the 40 bar width and leaves width
    // 0.
    const SheetCase cases[] = {
        {"columns step by the gap in pixels and the control's width",
         {40, 2, 3, 23, 0, 0, 1, 0},
         {547, 99},
         {0, 2 + ImWidth, 2 * (2 + ImWidth)},
         {0}},
        {"rows step by the code height and the row gap, the bottom margin twice in the cell",
         {40, 2, 1, 23, 1, 2, 4, 0},
         {182, 468},
         {0},
         {0, 108, 216, 324}},
        {"the top margin moves every row down, in pixels",
         {40, 2, 2, 23, 1, 2, 2, 10},
         {365, 234},
         {0, 2 + ImWidth},
         {10, 118}},
        {"a negative top margin cuts the first row", {40, 0, 1, 23, 0, 0, 2, -5}, {173, 198}, {0}, {-5, 94}},
        {"a column gap that cancels the cell leaves no width", {40, -40, 1, 23, 0, 0, 1, 0}, {0, 99}, {}, {}},
    };
    for (const SheetCase &c : cases) {
        SCOPED_TRACE(c.name);
        set(c.measures, 0);
        printSheet();
        const QByteArray bytes = readBytes(sheetFile());
        if (c.size.isEmpty()) {
            EXPECT_TRUE(bytes.isEmpty());
            continue;
        }
        ASSERT_TRUE(bytes.startsWith("BM")); // a Windows bitmap
        const QImage sheet = QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(sheet.size(), c.size);
        // wrong counts every pixel that does not match, but only the first three are reported so
        // that a misplaced grid does not flood the output; the final check fails on any count.
        int wrong = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                bool label = false;
                // A pixel must be black when it lies in the block at any row top and column left;
                // gaps and the rest of each cell must be white.
                for (int top : c.rowsAt)
                    for (int left : c.columnsAt)
                        label |= QRect(QPoint(left, top), Block).contains(x, y);
                if (sheet.pixel(x, y) != (label ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " should be "
                                  << (label ? "black" : "white");
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SheetPrintingTest, BuildsTheSheetWithoutPrinting)
{
    set({40, 2, 3, 23, 0, 0, 1, 0}, 3);
    // BuildSheetImage works from SheetValuesOf alone: it writes no file and starts no job, even
    // with three copies set.
    const QImage sheet = BuildSheetImage(SheetValuesOf(*d));
    EXPECT_EQ(sheet.size(), QSize(547, 99));
    // x 62 is the second column's left edge, and x 61 is the last pixel of the gap before it.
    EXPECT_EQ(sheet.pixel(2 + ImWidth, 0), qRgb(0, 0, 0));
    EXPECT_EQ(sheet.pixel(2 + ImWidth - 1, 0), qRgb(255, 255, 255));
    EXPECT_FALSE(QFile::exists(sheetFile()));
    EXPECT_TRUE(pdfFiles(pdfs.path()).isEmpty());
}

// The sheet is made from its values alone, as a batch run or another dialog would give them.
TEST(SheetValues, ASheetIsBuiltFromItsValuesWithoutADialog)
{
    SheetValues values;
    values.label = QImage(10, 10, QImage::Format_RGB32);
    values.label.fill(Qt::black);
    values.previewWidth = 10;
    values.labelWidth = 5;  // units: 21 pixels a cell with the gap
    values.columnGap = 5;   // pixels
    values.labelHeight = 3; // units: 13 pixels a row
    values.topMargin = 2;
    values.columns = 2;
    values.rows = 1;
    EXPECT_EQ(SheetSize(values), QSize(UnitsToPixels(10 * 2), UnitsToPixels(3)));
    const QImage sheet = BuildSheetImage(values);
    ASSERT_EQ(sheet.size(), SheetSize(values));
    // The block starts at y 2, the top margin, so pixel row 1 is white.
    EXPECT_EQ(sheet.pixel(0, 2), qRgb(0, 0, 0));
    EXPECT_EQ(sheet.pixel(0, 1), qRgb(255, 255, 255));
    EXPECT_EQ(sheet.pixel(9, 2), qRgb(0, 0, 0));
    // Columns 10 to 14 are the 5 pixel gap after the 10 pixel label; the second column starts at
    // 15, which is previewWidth plus columnGap.
    EXPECT_EQ(sheet.pixel(14, 2), qRgb(255, 255, 255)); // the gap
    EXPECT_EQ(sheet.pixel(15, 2), qRgb(0, 0, 0));       // the second column
    // With no columns the result is a null image, not a blank sheet.
    values.columns = 0;
    EXPECT_TRUE(BuildSheetImage(values).isNull());
}

TEST_F(SheetPrintingTest, CopiesPrintOneJobEachWithoutPreview)
{
    // The PDF folder does not exist yet: the first job creates it.
    const QString folder = pdfs.path() + QStringLiteral("/jobs");
    // This is set after SetUp, so this test's jobs go to a subfolder of the test's temporary
    // folder.
    qputenv("KV_PRINT_TO_PDF", folder.toUtf8());
    // The page is the sheet grown by the image's place on its band: 8 across, the top margin down.
    const QSizeF page(std::ceil((547 + 8) * 72.0 / 96), std::ceil((468 + 10) * 72.0 / 96));
    struct CopiesCase {
        int copies;
        bool skipPreview;
        QStringList files;
    };
    // Zero or negative copies give no files. Three copies give files numbered 1 to 3 after the
    // report title. With SkipPreview, one copy also prints without a preview.
    const CopiesCase cases[] = {
        {0, false, {}},
        {-1, false, {}},
        {3, false, {"Etiqueta Ref 789-1.pdf", "Etiqueta Ref 789-2.pdf", "Etiqueta Ref 789-3.pdf"}},
        {1, true, {"Etiqueta Ref 789-1.pdf"}},
    };
    for (const CopiesCase &c : cases) {
        SCOPED_TRACE(c.copies);
        // The folder is removed in each case so that each comparison sees only that case's files.
        QDir(folder).removeRecursively();
        set({40, 2, 3, 23, 1, 2, 4, 10}, c.copies);
        d->SkipPreview = c.skipPreview;
        printSheet();
        EXPECT_EQ(previews, 0);
        EXPECT_EQ(pdfFiles(folder), c.files);
        // Each file must hold one page of 417 by 359 points: 555 pixels at 72 points per 96 pixels
        // is 416.25, rounded up to 417, and 478 gives 358.5, rounded up to 359.
        for (const QString &file : pdfFiles(folder))
            EXPECT_EQ(mediaBoxes(folder + u'/' + file), QList<QSizeF>{page}) << file.toStdString();
        // Once the jobs are done the report form is gone again.
        EXPECT_TRUE(ImpBarCodes.isNull());
    }
}

TEST_F(SheetPrintingTest, OneCopyOpensThePreviewOfTheSheetReadBackFromItsFile)
{
    set({40, 2, 3, 23, 1, 2, 4, 10}, 1);
    bool checked = false;
    // Closed without printing: nothing was sent.
    EXPECT_FALSE(printSheet([&](QPrintPreviewDialog &) {
        // The report form exists only while the preview is open; it is owned by the dialog and
        // stays hidden. Its image sits 8 across and 10 down, the top margin, and holds exactly the
        // bitmap read back from the sheet file.
        ASSERT_FALSE(ImpBarCodes.isNull());
        EXPECT_EQ(TForm::ownerOf(ImpBarCodes), d.get());
        EXPECT_FALSE(ImpBarCodes->isVisible());
        TQuickRep *rep = ImpBarCodes->QuickRep1;
        EXPECT_EQ(rep->ReportTitle(), QStringLiteral("Etiqueta Ref 789"));
        EXPECT_EQ(rep->size(), QSize(547, 468));
        const TQRImage *image = ImpBarCodes->ImBarCode;
        EXPECT_EQ(image->geometry(), QRect(8, 10, 547, 468));
        EXPECT_TRUE(image->Center());
        EXPECT_EQ(image->Picture().convertToFormat(QImage::Format_RGB32),
                  QImage(sheetFile()).convertToFormat(QImage::Format_RGB32));
        // The printed area runs from the origin to the image's far corner, 555 by 478.
        EXPECT_EQ(rep->PrintedRect(), QRect(0, 0, 547 + 8, 468 + 10));
        checked = true;
    }));
    // checked shows that the callback reached its end.
    EXPECT_TRUE(checked);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(pdfFiles(pdfs.path()).isEmpty());
    EXPECT_TRUE(ImpBarCodes.isNull());
}

TEST_F(SheetPrintingTest, PreviewPrintsItsJobAtOnce)
{
    set({40, 2, 3, 23, 1, 2, 4, 10}, 1);
    EXPECT_TRUE(printSheet([](QPrintPreviewDialog &preview) {
        // The preview's action with the text "Print" is triggered, which prints the job while the
        // preview is still open.
        for (QAction *action : preview.findChildren<QAction *>())
            if (action->text() == QStringLiteral("Print"))
                action->trigger();
    }));
    EXPECT_EQ(previews, 1);
    ASSERT_EQ(pdfFiles(pdfs.path()), QStringList{"Etiqueta Ref 789-1.pdf"});
    const QString pdf = pdfs.filePath("Etiqueta Ref 789-1.pdf");
    // This is the same page as in the copies test: 555 by 478 pixels become 417 by 359 points.
    EXPECT_EQ(mediaBoxes(pdf), QList<QSizeF>{QSizeF(std::ceil(555 * 0.75), std::ceil(478 * 0.75))});
    // The sheet goes into the PDF pixel for pixel, losslessly, and no reader is asked to smooth it.
    const QByteArray bytes = readBytes(pdf);
    // The image object keeps the sheet's 547 by 468 pixels, and the absence of DCTDecode and of
    // interpolation shows it is neither JPEG-compressed nor smoothed.
    EXPECT_TRUE(bytes.contains("/Width 547") && bytes.contains("/Height 468"));
    EXPECT_FALSE(bytes.contains("/DCTDecode"));
    EXPECT_FALSE(bytes.contains("/Interpolate true"));
}

TEST_F(SheetPrintingTest, PreviewStillAtItsFirstSizeIsComposedFirst)
{
    set({40, 2, 3, 23, 0, 0, 1, 0}, 0);
    d->ELargura->setValue(50);
    d->EAltura->setValue(23);
    d->Im->resize(20, 20);
    printSheet();
    // The control shrunk to 20 by 20 counted as not yet composed, so PrintSheet composed the label
    // from these fields, and that resized the control to 217 by 99.
    EXPECT_EQ(d->Im->size(), QSize(217, 99));
    // The composed label is white all over: nothing of the earlier black block reaches the sheet.
    const QImage sheet(sheetFile());
    ASSERT_EQ(sheet.size(), QSize(547, 99));
    EXPECT_EQ(sheet.convertToFormat(QImage::Format_RGB32).pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(SheetPrintingTest, FieldsChangedSinceTheLastCompositionAreComposedFirst)
{
    // After "Gerar", a change of what the label shows reaches the sheet, not the older image.
    const struct {
        const char *name;
        std::function<void(TMainBarcode &)> change;
    } changes[] = {
        {"code", [](TMainBarcode &m) { m.eBarCode->setText(QStringLiteral("7891234")); }},
        {"description", [](TMainBarcode &m) { m.EDescricao->setText(QStringLiteral("CAMISA")); }},
        {"price", [](TMainBarcode &m) { m.EValor->setValue(12.5); }},
        {"additional lines",
         [](TMainBarcode &m) { m.EAdicionais->setLines({QStringLiteral("LAVAR A MAO")}); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        set({80, 0, 1, 25, 0, 15, 1, 0}, 0);
        // Each case resets the measures and fields, composes with Gerar, then applies one change
        // before printing.
        d->CbFont->setFontName(QStringLiteral("DejaVu Sans"));
        d->EFontSize->setValue(8);
        d->ELargura->setValue(80);
        d->EAltura->setValue(40);
        d->EModulo->setValue(2);
        d->CPadrao->setText(QStringLiteral("EAN 13"));
        d->eBarCode->setText(QStringLiteral("789123456789"));
        d->eGrade->setText(QStringLiteral("M"));
        d->EValor->setValue(59.9);
        d->EAdicionais->setLines({QStringLiteral("ALGODAO")});
        d->EDescricao->setText(QStringLiteral("CALCA"));
        for (TCheckBox *box : {d->ChImpDescricao, d->ChImpCodigo, d->ChImpDadosAdicionais, d->ChImpValor})
            box->setChecked(true);
        d->BMakeBarCode->click();
        const QImage generated = d->Im->Picture();
        c.change(*d);
        printSheet();
        const QImage label = d->Im->Picture().convertToFormat(QImage::Format_RGB32);
        // The printed label differs from the image Gerar made, so PrintSheet recomposed it, and
        // the sheet's top-left cell must equal the new 347 by 173 label pixel for pixel.
        EXPECT_NE(label, generated.convertToFormat(QImage::Format_RGB32));
        const QImage sheet = QImage(sheetFile()).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(label.size(), QSize(347, 173));
        EXPECT_EQ(sheet.copy(QRect(QPoint(0, 0), label.size())), label);
    }
}

TEST_F(SheetPrintingTest, LabelTooLargeIsRefusedBeforeAnythingPrints)
{
    ScopedRecordingSink sink;
    set({40, 2, 1, 23, 0, 0, 1, 0}, 3);
    // A width and height of 100000 make the label too large. PrintSheet fails before it writes the
    // sheet or any PDF, and runGuarded turns the failure into one error message.
    d->ELargura->setValue(100000);
    d->EAltura->setValue(100000);
    EXPECT_FALSE(runGuarded([this] { d->PrintSheet(); }));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->messages[0].text.startsWith(QStringLiteral("Out of system resources")));
    EXPECT_FALSE(QFile::exists(sheetFile()));
    EXPECT_TRUE(pdfFiles(pdfs.path()).isEmpty());
}

TEST_F(SheetPrintingTest, MissingSheetFolderStopsThePrint)
{
    ScopedRecordingSink sink;
    set({40, 2, 3, 23, 0, 0, 1, 0}, 3);
    // Once the folder is gone, the sheet file cannot be created.
    ASSERT_TRUE(QDir(sheetFolder).removeRecursively());
    try {
        d->PrintSheet();
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        // The message names the sheet path and adds a reason after this prefix; the test checks
        // the reason only by requiring the message to be longer than the prefix.
        const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(sheetFile());
        EXPECT_TRUE(e.message().startsWith(prefix)) << e.what();
        EXPECT_GT(e.message().size(), prefix.size());
    }
    // Through the dialog's guard the operator sees it in an error box.
    EXPECT_FALSE(runGuarded([this] { d->PrintSheet(); }));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->messages[0].text.startsWith(QStringLiteral("Cannot create file")));
    // PrintSheet does not recreate the folder.
    EXPECT_FALSE(QDir(sheetFolder).exists());
    EXPECT_TRUE(pdfFiles(pdfs.path()).isEmpty());
    EXPECT_TRUE(ImpBarCodes.isNull());
}

TEST_F(SheetPrintingTest, EmptySheetStillPrintsAnEmptyPage)
{
    struct EmptyCase {
        const char *name;
        Measures measures;
    };
    const EmptyCase cases[] = {
        {"no columns", {40, 2, 0, 23, 0, 0, 2, 0}},
        {"no rows", {40, 2, 3, 23, 0, 0, 0, 0}},
        {"negative columns", {40, 2, -3, 23, 0, 0, 2, 0}},
        {"extreme measures", {IntMin, IntMin, IntMin, IntMin, IntMin, IntMin, 3, 0}},
    };
    for (const EmptyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is removed so that exactly one file counts per case, and the first job
        // creates it again.
        QDir(pdfs.path()).removeRecursively();
        set(c.measures, 1);
        d->SkipPreview = true;
        printSheet();
        // Each of these measures gives a null image, yet the sheet file is written empty and one
        // job with a single page still prints.
        EXPECT_TRUE(BuildSheetImage(SheetValuesOf(*d)).isNull());
        EXPECT_TRUE(QFile::exists(sheetFile()));
        EXPECT_TRUE(readBytes(sheetFile()).isEmpty());
        ASSERT_EQ(pdfFiles(pdfs.path()).size(), 1);
        EXPECT_EQ(mediaBoxes(pdfs.filePath(pdfFiles(pdfs.path()).first())).size(), 1);
    }
}

TEST_F(SheetPrintingTest, SheetTooLargeIsRefused)
{
    set({40, 2, 3, 23, 0, 0, 1, 0}, 1);
    // With 100000 columns the sheet is too large: both BuildSheetImage and PrintSheet throw
    // Exception, and no job starts.
    d->EColunas->setValue(100000);
    EXPECT_THROW(BuildSheetImage(SheetValuesOf(*d)), Exception);
    d->SkipPreview = true;
    EXPECT_THROW(d->PrintSheet(), Exception);
    EXPECT_TRUE(pdfFiles(pdfs.path()).isEmpty());
}

TEST_F(SheetPrintingTest, ALinkAtTheSheetsPathIsReplacedNotWrittenThrough)
{
    // Whoever may write to the "tmp" folder must not get the program to overwrite another file.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    writeBytes(victim, "keep me");
    // The sheet path becomes a symbolic link to a file outside the folder.
    ASSERT_TRUE(QFile::link(victim, sheetFile()));
    set({40, 2, 3, 23, 0, 0, 1, 0}, 3);
    printSheet();
    // The linked file keeps its bytes, and the path now holds a regular file with the 547 by 99
    // sheet, with three jobs printed for three copies.
    EXPECT_EQ(readBytes(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(sheetFile()).isSymLink());
    EXPECT_EQ(QImage(sheetFile()).size(), QSize(547, 99));
    EXPECT_EQ(pdfFiles(pdfs.path()).size(), 3);
}

} // namespace
