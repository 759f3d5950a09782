/*
 * Tests the report form's page, band and image control: how the printed area grows past the paper
 * to hold its controls, how a picture is painted without smoothing, and how Print writes numbered
 * PDF files into the folder named by KV_PRINT_TO_PDF. Each test starts from the fixture's page,
 * sized from tenths of a millimetre, with one band filling it and an image on the band. SetUp
 * points KV_PRINT_TO_PDF at a fresh temporary folder and TearDown removes it, so no job reaches a
 * real printer.
 */
#include "platform/devices/Report.h"

#include "platform/core/Exceptions.h"

#include <QPainter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include "support/PdfFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv;

namespace {

// A report as a form holds it: a page, a band on it and an image control on the band.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pdfs.isValid());
        qputenv("KV_PRINT_TO_PDF", pdfs.path().toUtf8());
        // 722.3125 tenths is 72.23125 mm, or 2.84375 in, which at 96 pixels per inch is 273
        // pixels; 404.8125 gives 153 the same way.
        report.setPageWidth(TQuickRep::PixelsFromTenthsOfMm(722.3125));
        report.setPageLength(TQuickRep::PixelsFromTenthsOfMm(404.8125));
        band->setGeometry(0, 0, 273, 153);
        image->setGeometry(8, 8, 105, 105);
    }
    void TearDown() override { qunsetenv("KV_PRINT_TO_PDF"); }

    QTemporaryDir pdfs;
    QWidget form;
    // Declared after form because it is built with form as its parent; band and image are then
    // built on report and on band in that order.
    TQuickRep report{&form};
    TQRBand *band = new TQRBand(&report);
    TQRImage *image = new TQRImage(band);
};

TEST_F(ReportTest, PageKeepsItsSizeOnPaperAndGrowsToHoldItsControls)
{
    // Tenths of a millimetre at 96 pixels per inch.
    EXPECT_EQ(report.size(), QSize(273, 153));
    struct Case {
        QRect image;
        QRect printed;
    };
    // Each printed rect is the union of the page with the image: at (8, 10) sized 273 x 153 the
    // image ends at 281, 163; at (-5, -3) the rect starts there and spans 273 + 5 by 153 + 3.
    const Case cases[] = {
        {QRect(8, 8, 105, 105), QRect(0, 0, 273, 153)},
        {QRect(8, 10, 273, 153), QRect(0, 0, 281, 163)},
        {QRect(-5, -3, 20, 20), QRect(-5, -3, 278, 156)},
        {QRect(8, 8, 100, 400), QRect(0, 0, 273, 408)},
    };
    for (const Case &c : cases) {
        image->setGeometry(c.image);
        EXPECT_EQ(report.PrintedRect(), c.printed) << c.image.x() << ", " << c.image.y();
    }
    // The printed page in points, rounded up so that nothing is cut.
    report.setReportTitle(QStringLiteral("Grown"));
    report.Print();
    // The last case leaves a 273 x 408 rect; at 0.75 points a pixel that is 204.75, rounded up to
    // 205, by 306.
    EXPECT_EQ(mediaBoxes(pdfs.filePath(QStringLiteral("Grown-1.pdf"))),
              QList<QSizeF>{QSizeF(std::ceil(273 * 0.75), std::ceil(408 * 0.75))});
}

TEST_F(ReportTest, PictureIsScaledWithoutSmoothing)
{
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(255, 255, 255));
    image->setPicture(picture);
    image->setCenter(true);
    image->setGeometry(0, 0, 4, 3);

    QImage page(4 * 5, 3 * 5, QImage::Format_RGB32);
    page.fill(Qt::red);
    QPainter painter(&page);
    painter.scale(5, 5);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true); // the report turns it off
    report.PaintPage(painter);
    painter.end();
    // Centred: the picture's two pixels at 1 and 2 across, 1 down, each a hard 5 x 5 block.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // A 2 x 1 picture centred in a 4 x 3 box sits at (1, 1); every other pixel must be
            // white rather than the red fill, so the page background is painted too.
            const bool onPicture = y / 5 == 1 && (x / 5 == 1 || x / 5 == 2);
            const QRgb expected = onPicture && x / 5 == 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            ASSERT_EQ(page.pixel(x, y), expected) << x << ", " << y;
        }
}

TEST_F(ReportTest, EveryJobIsANewPdfFileNamedAfterTheTitle)
{
    const QString folder = pdfs.filePath(QStringLiteral("new/jobs"));
    qputenv("KV_PRINT_TO_PDF", folder.toUtf8());
    report.setReportTitle(QStringLiteral(" Etiqueta Ref A/B:C*? "));
    report.Print();
    // A file of that name made elsewhere is never overwritten.
    writeBytes(folder + QStringLiteral("/Etiqueta Ref A_B_C__-2.pdf"), "kept");
    report.Print();
    report.Print();
    EXPECT_EQ(pdfFiles(folder), (QStringList{"Etiqueta Ref A_B_C__-1.pdf", "Etiqueta Ref A_B_C__-2.pdf",
                                             "Etiqueta Ref A_B_C__-3.pdf", "Etiqueta Ref A_B_C__-4.pdf"}));
    EXPECT_EQ(readBytes(folder + QStringLiteral("/Etiqueta Ref A_B_C__-2.pdf")), QByteArray("kept"));
    EXPECT_TRUE(readBytes(folder + QStringLiteral("/Etiqueta Ref A_B_C__-4.pdf")).startsWith("%PDF"));
    // A title of ".." falls back to the name Report.
    EXPECT_EQ(TQuickRep::NextPdfFileName(folder, QStringLiteral("..")),
              folder + QStringLiteral("/Report-1.pdf"));
}

TEST_F(ReportTest, WithoutPrinterOrPdfFolderPrintingFails)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    // Clearing the fixture's folder leaves Print nowhere to write, so it must throw.
    qunsetenv("KV_PRINT_TO_PDF");
    try {
        report.Print();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("No printer is installed; set KV_PRINT_TO_PDF to print to PDF files"));
    }
}

} // namespace
