/*
 * Tests TBarcode: its initial values and property limits, the published symbology names, how Modul
 * and Ratio become element widths, and the rejection of bad text or types. Most tests paint into a
 * QImage and read pixel rows back through darkRun. They compare each row with the module string
 * that modulesOf builds from BuildCodes and ElementWidths. polygonPainting draws each element
 * again as a rotated, outlined polygon through RotatePoint, and PaintTo must cover exactly those
 * pixels at any angle. Painting tests also check that the painter's font, pen and brush are
 * unchanged afterwards.
 */
#include "barcode/Barcode.h"
#include "barcode/bcchksum.h"
#include "EncodeHelpers.h"

#include <QImage>
#include <QMetaEnum>
#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

using namespace kv;
using bc::BarcodeError;

namespace {

// The row of an image from the first dark pixel to the last, as 1 (dark) and 0 (light).
std::string darkRun(const QImage &image, int y)
{
    // Pixels with a gray value below 128 count as dark, whatever their colour.
    std::string row;
    for (int x = 0; x < image.width(); ++x)
        row += qGray(image.pixel(x, y)) < 128 ? '1' : '0';
    // Light pixels at both ends are dropped: the row "0011010" gives "1101". A row with no dark
    // pixel gives an empty string, which the tests use to assert that nothing was drawn.
    const std::size_t first = row.find('1');
    return first == std::string::npos ? std::string() : row.substr(first, row.rfind('1') - first + 1);
}

std::string modulesOf(TBarcode &bar)
{
    const std::string codes = bar.BuildCodes(); // sets the element widths first
    return bc::ModulesOf(codes, bar.ElementWidths());
}

// Modul is accepted only from 1 to 49; a value outside that range leaves the previous value in
// place.
TEST(Barcode, StartsWithItsInitialValuesAndKeepsModulWithinRange)
{
    TBarcode bar;
    EXPECT_EQ(bar.Typ(), TBarcode::bcCodeEAN13);
    EXPECT_EQ(bar.Modul(), 1);
    EXPECT_EQ(bar.Ratio(), 2.0);
    EXPECT_EQ(bar.CheckSumMethod(), TBarcode::csmModulo10);
    EXPECT_FALSE(bar.Checksum());
    EXPECT_EQ(bar.ShowText(), TBarcode::bcoCode);
    EXPECT_EQ(bar.Color(), QColor(Qt::white));
    EXPECT_EQ(bar.ColorBar(), QColor(Qt::black));
    EXPECT_EQ(bar.Height(), 0);
    for (int rejected : {0, 50, -1}) {
        // Going through the Qt property system exercises the same setter that streamed or scripted
        // property values use.
        bar.setProperty("Modul", rejected);
        EXPECT_EQ(bar.Modul(), 1);
    }
    for (int accepted : {49, 1}) {
        bar.setProperty("Modul", accepted);
        EXPECT_EQ(bar.Modul(), accepted);
    }
}

TEST(Barcode, PublishesTheSymbologiesByNameAndCaption)
{
    const QMetaEnum types = QMetaEnum::fromType<TBarcode::TBarcodeType>();
    // Enum values must run 0..count-1 in declaration order, so an int index and the type are the
    // same number.
    ASSERT_EQ(types.keyCount(), bc::BarcodeTypeCount);
    for (int t = 0; t < types.keyCount(); ++t) {
        EXPECT_EQ(types.value(t), t);
        EXPECT_STREQ(types.key(t), bc::Symbology(t).valueName);
        // TypeByName accepts both the enum key and the lower-cased display name of the same
        // symbology.
        EXPECT_EQ(TBarcode::TypeByName(QString::fromLatin1(types.key(t))), t);
        EXPECT_EQ(TBarcode::TypeByName(QString::fromLatin1(bc::Symbology(t).displayName).toLower()), t);
    }
    TBarcode bar;
    bar.setTyp(TBarcode::bcCodeCodabar);
    EXPECT_EQ(bar.TypeCaption(), QStringLiteral("Codebar"));
    EXPECT_EQ(TBarcode::TypeByName(QStringLiteral("Code128")), -1);
    // The streamed default for Typ, declared as class info, differs from the EAN-13 type that a
    // newly constructed TBarcode starts with.
    EXPECT_STREQ(
        TBarcode::staticMetaObject.classInfo(TBarcode::staticMetaObject.indexOfClassInfo("StreamDefault:Typ"))
            .value(),
        "bcCode_2_5_interleaved");
}

// One row: the type, Modul, the Ratio requested, the Ratio after Width() limits it, and the four
// element widths expected.
struct WidthCase {
    TBarcode::TBarcodeType typ;
    int modul;
    double ratio;
    double ratioAfter;
    int w0, w1, w2, w3;
};

TEST(Barcode, RatioIsLimitedByTypeAndWidthsRoundHalfToEven)
{
    const WidthCase cases[] = {
        {TBarcode::bcCodeEAN13, 1, 1.5, 2.0, 1, 2, 3, 4}, // limited to 2.0 .. 3.0
        {TBarcode::bcCode128A, 2, 1.5, 1.5, 2, 3, 4, 6},  // not limited
        {TBarcode::bcCodeEAN13, 1, 2.5, 2.5, 1, 2, 3, 4}, // 2.5 rounds to even 2
        {TBarcode::bcCodeEAN13, 3, 2.0, 2.0, 3, 6, 9, 12},
        {TBarcode::bcCode_2_5_matrix, 1, 2.0, 2.25, 1, 2, 3, 4},
        {TBarcode::bcCode39, 1, 3.5, 3.0, 1, 3, 4, 6},
        {TBarcode::bcCode93, 1, 3.5, 3.5, 1, 4, 6, 8}, // 3.5 rounds to even 4
    };
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(c.typ);
        TBarcode bar;
        bar.setTyp(c.typ);
        bar.setText(c.typ == TBarcode::bcCode_2_5_matrix ? QStringLiteral("12") : QStringLiteral("1234567"));
        bar.setModul(c.modul);
        bar.setRatio(c.ratio);
        // Width() is called only for its effects: it limits Ratio by type and sets the element
        // widths that are read next.
        bar.Width();
        EXPECT_EQ(bar.Ratio(), c.ratioAfter);
        const bc::Widths &w = bar.ElementWidths();
        EXPECT_EQ((std::vector<int>{w.w[0], w.w[1], w.w[2], w.w[3]}),
                  (std::vector<int>{c.w0, c.w1, c.w2, c.w3}));
    }
}

TEST(Barcode, NumericTypesTrimTheirTextAndRefuseLetters)
{
    TBarcode bar;
    bar.setText(QStringLiteral(" \t123  "));
    bar.Width();
    EXPECT_EQ(bar.Text(), QStringLiteral("123"));

    bar.setText(QStringLiteral("12A4"));
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QFont font = painter.font();
    try {
        // Letters in a numeric type make PaintTo throw before anything is drawn: the image stays
        // white.
        bar.PaintTo(painter);
        FAIL() << "no error";
    } catch (const BarcodeError &e) {
        EXPECT_STREQ(e.what(), "Barcode must be numeric");
    }
    // The painter's font is restored even though PaintTo threw.
    EXPECT_EQ(painter.font(), font);
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb());
    EXPECT_EQ(darkRun(image, 10), std::string());

    // The trimming stays even when the digits are then refused.
    bar.setText(QStringLiteral(" 12A4\t"));
    // Width() checks the digits too, so it throws without any painting.
    EXPECT_THROW(bar.Width(), BarcodeError);
    EXPECT_EQ(bar.Text(), QStringLiteral("12A4"));
}

TEST(Barcode, PaintedBarsMatchTheElementsAndBarWidthFollowsThePainting)
{
    TBarcode bar;
    bar.setText(QStringLiteral("5901234123457"));
    bar.setModul(2);
    bar.setHeight(40);
    bar.setLeft(10);
    bar.setTop(5);
    bar.setShowText(TBarcode::bcoNone);
    const int width = bar.Width();
    // EAN-13 is 95 modules wide; at Modul 2 that is 190 pixels.
    EXPECT_EQ(width, 95 * 2);
    // BarWidth reports only what the last PaintTo drew, so it stays 0 until the first painting.
    EXPECT_EQ(bar.BarWidth(), 0); // reading Width paints nothing

    // A light background that is neither the bars' nor the spaces' colour.
    const QColor background(255, 200, 200);
    QImage image(260, 80, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    bar.PaintTo(painter);
    painter.end();
    EXPECT_EQ(bar.BarWidth(), width);
    const std::string modules = modulesOf(bar);
    // Bars fill rows Top through Top + Height inclusive: rows 5 and 45 are dark, while rows 4 and
    // 46 keep the background.
    EXPECT_EQ(darkRun(image, 5), modules);  // top edge
    EXPECT_EQ(darkRun(image, 45), modules); // bottom edge: Top + Height
    EXPECT_EQ(image.pixel(10, 4), background.rgb());
    EXPECT_EQ(image.pixel(10, 46), background.rgb());
    // Spaces are painted too: the whole rectangle is opaque.
    EXPECT_EQ(image.pixel(10 + 2, 20), QColor(Qt::white).rgb()); // the guard's space
    EXPECT_EQ(image.pixel(9, 20), background.rgb());
    // The last painted column is Left + width - 1, the guard's final bar; the column after it is
    // untouched.
    EXPECT_EQ(image.pixel(10 + width - 1, 20), QColor(Qt::black).rgb());
    EXPECT_EQ(image.pixel(10 + width, 20), background.rgb());
}

TEST(Barcode, ShortBarsHangFromTheTopEdge)
{
    TBarcode bar;
    bar.setTyp(TBarcode::bcCodePostNet);
    bar.setText(QStringLiteral("0"));
    bar.setHeight(50);
    bar.setShowText(TBarcode::bcoNone);
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    bar.PaintTo(painter);
    painter.end();
    // The digit 0 is two full bars and three short ones; start and stop are full bars.
    const int shortHeight = 50 * 2 / 5;
    EXPECT_EQ(darkRun(image, shortHeight), darkRun(image, 0));
    EXPECT_NE(darkRun(image, shortHeight + 1), darkRun(image, 0));
}

TEST(Barcode, AngleTurnsTheBarsAboutTheOriginButNotTheText)
{
    TBarcode bar;
    bar.setText(QStringLiteral("5901234123457"));
    bar.setHeight(30);
    bar.setLeft(120);
    bar.setTop(100);
    bar.setShowText(TBarcode::bcoNone);
    // Rotation is about the point (Left, Top). At 180 degrees the symbol spans x 25..120 and y
    // 70..100, so row 85 crosses it mirrored and row 120, below the origin, is empty.
    bar.setAngle(180);
    QImage image(240, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    bar.PaintTo(painter);
    painter.end();
    // Half a turn: the symbol lies left of and above the origin, mirrored.
    std::string mirrored = modulesOf(bar);
    std::reverse(mirrored.begin(), mirrored.end());
    EXPECT_EQ(darkRun(image, 85), mirrored);
    EXPECT_EQ(darkRun(image, 120), std::string());

    bar.setAngle(90);
    image.fill(Qt::white);
    painter.begin(&image);
    bar.PaintTo(painter);
    painter.end();
    // A quarter turn: the symbol runs upward from the origin and its bars extend to the right.
    std::string column;
    // At 90 degrees the module sequence reads upward from y 100. x 125 lies inside bars that
    // extend to the right of x 120, while (115, 99) to the left stays white.
    for (int y = 100; y > 100 - 95; --y)
        column += qGray(image.pixel(125, y)) < 128 ? '1' : '0';
    EXPECT_EQ(column, modulesOf(bar));
    EXPECT_EQ(qGray(image.pixel(115, 99)), 255);
}

// The bars as four-cornered polygons, filled and outlined with a pen of width 1, one per element:
// the painting every element's pixels are defined by.
QImage polygonPainting(TBarcode &bar, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    const std::string codes = bar.BuildCodes();
    // Angle is in degrees; RotatePoint takes radians.
    const double a = bar.Angle() * std::numbers::pi / 180.0;
    int x = 0;
    for (char code : codes) {
        const bc::Element e = bc::ElementOf(code, bar.ElementWidths());
        const QColor colour = e.kind == bc::bekSpace ? bar.Color() : bar.ColorBar();
        painter.setPen(QPen(colour, 1));
        painter.setBrush(colour);
        // Short bars get the same Height * 2 / 5 length as in PaintTo.
        const int h = e.kind == bc::bekShortBar ? bar.Height() * 2 / 5 : bar.Height();
        QPolygon polygon;
        for (const QPoint corner :
             {QPoint(x, 0), QPoint(x, h), QPoint(x + e.width - 1, h), QPoint(x + e.width - 1, 0)}) {
            const bc::CanvasPoint p = RotatePoint(corner.x(), corner.y(), a);
            // Each corner is rotated about the origin first and then shifted by Left and Top, as
            // PaintTo places the symbol.
            polygon << QPoint(p.x + bar.Left(), p.y + bar.Top());
        }
        painter.drawPolygon(polygon);
        x += e.width;
    }
    return image;
}

// Painted straight into an image, or through the painter where a clip forbids that. An upright
// symbol that runs off the image's edges shows the part of it a larger image would.
TEST(Barcode, PaintingCoversThePixelsOfTheElementPolygons)
{
    const struct {
        bc::TBarcodeType typ;
        const char *text;
        int modul;
    } symbols[] = {
        {bc::bcCodeEAN13, "5901234123457", 2}, // full bars of every width
        {bc::bcCodePostNet, "1234", 1},        // short bars
    };
    const QSize size(420, 400);
    const auto paint = [](TBarcode &bar, QSize size, QPoint origin, bool clipped) {
        bar.setLeft(origin.x());
        bar.setTop(origin.y());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        if (clipped)
            painter.setClipRect(QRect(QPoint(0, 0), size));
        bar.PaintTo(painter);
        return image;
    };
    const auto differing = [](const QImage &image, const QImage &expected) {
        int count = 0;
        for (int y = 0; image != expected && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) != expected.pixel(x, y);
        return count;
    };
    QImage blank(size, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    for (const auto &symbol : symbols) {
        // -90 and 450 are other forms of quarter turns; 30 and 0.2 exercise angles that are not
        // quarter turns.
        for (const double angle : {0.0, 90.0, 180.0, 270.0, -90.0, 450.0, 30.0, 0.2}) {
            for (const bool clipped : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 at %2 degrees%3")
                                 .arg(QLatin1String(symbol.text))
                                 .arg(angle)
                                 .arg(clipped ? QStringLiteral(", clipped") : QString())
                                 .toStdString());
                TBarcode bar;
                // The local table holds bc::TBarcodeType, a different type from
                // TBarcode::TBarcodeType, hence the cast.
                bar.setTyp(static_cast<TBarcode::TBarcodeType>(symbol.typ));
                bar.setText(QLatin1String(symbol.text));
                bar.setModul(symbol.modul);
                bar.setHeight(41);
                bar.setAngle(angle);
                // Both colours differ from the gray background and from each other, so every
                // unpainted or wrongly coloured pixel counts as a difference.
                bar.setColor(QColor(0xFF, 0xEE, 0x00));
                bar.setColorBar(QColor(0x00, 0x33, 0xCC));
                bar.setShowText(TBarcode::bcoNone);
                const QImage image = paint(bar, size, QPoint(210, 200), clipped);
                EXPECT_EQ(differing(image, polygonPainting(bar, size)), 0);
                EXPECT_NE(image, blank) << "something was painted";

                // Polygons cut by the image's edge lose outline pixels there: only the rectangles of
                // the quarter turns are compared.
                if (std::fmod(angle, 90.0) != 0.0)
                    continue;
                // With the origin at (20, 15), most rotations run the symbol off the image's
                // edges. The larger image moves the origin 250 pixels inward so the whole symbol
                // fits. Cropping it back at the margin gives what the small image must show.
                const QPoint nearCorner(20, 15);
                const QPoint margin(250, 250);
                const QImage larger =
                    paint(bar, size + QSize(margin.x(), margin.y()), nearCorner + margin, clipped);
                EXPECT_EQ(differing(paint(bar, size, nearCorner, clipped), larger.copy(QRect(margin, size))),
                          0);
            }
        }
    }
}

TEST(Barcode, TextLinesAndCanvasStateAfterPainting)
{
    TBarcode bar;
    bar.setText(QStringLiteral("5901234123457"));
    bar.setHeight(30);
    bar.setLeft(10);
    bar.setTop(10);
    bar.setFontSize(10);
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    const QFont font(QStringLiteral("DejaVu Serif"), 7);
    painter.setFont(font);
    painter.setPen(Qt::green);
    painter.setBrush(Qt::blue);
    auto textRows = [&](TBarcode::TBarcodeOption option) {
        image.fill(Qt::white);
        bar.setShowText(option);
        bar.PaintTo(painter);
        int dark = 0;
        // Bars end at Top + Height = 40, so any dark pixel from row 41 down belongs to text.
        for (int y = 41; y < 100; ++y)
            dark += darkRun(image, y).empty() ? 0 : 1;
        return dark;
    };
    EXPECT_EQ(textRows(TBarcode::bcoNone), 0);
    EXPECT_GT(textRows(TBarcode::bcoCode), 3);
    // Painting text must leave the painter's font, pen and brush as the caller set them.
    EXPECT_EQ(painter.font(), font);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
    // The type caption is written 14 pixels below Top on its white box, over the bars.
    textRows(TBarcode::bcoCode);
    const QImage codeOnly = image.copy();
    textRows(TBarcode::bcoBoth);
    int whitened = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(codeOnly.pixel(x, y)) < 128 && qGray(image.pixel(x, y)) >= 128) {
                // Top 10 plus 14 is 24: no pixel above row 24 may turn light when the caption is
                // added.
                EXPECT_GE(y, 24);
                ++whitened;
            }
    EXPECT_GT(whitened, 10);
    painter.end();
}

TEST(Barcode, WidthCodeAlphabetAndHelpers)
{
    // With widths 1..4, '0'..'3' are spaces, '5'..'8' bars and 'A'..'D' short bars, each of width
    // w[offset]. The gap characters '4', '9' and 'E' are rejected.
    const bc::Widths w{{1, 2, 3, 4}};
    const std::pair<char, bc::Element> codes[] = {
        {'0', {1, bc::bekSpace}}, {'3', {4, bc::bekSpace}},    {'5', {1, bc::bekBar}},
        {'8', {4, bc::bekBar}},   {'A', {1, bc::bekShortBar}}, {'D', {4, bc::bekShortBar}},
    };
    for (const auto &[code, element] : codes) {
        EXPECT_EQ(bc::ElementOf(code, w).width, element.width) << code;
        EXPECT_EQ(bc::ElementOf(code, w).kind, element.kind) << code;
    }
    for (char bad : {'4', '9', 'E', ' '})
        EXPECT_THROW(bc::ElementOf(bad, w), BarcodeError) << bad;

    // Widths alternate bar and space starting with a bar. A bar of width k becomes '5' + k - 1 and
    // a space of width k becomes '0' + k - 1: 2,1,1,4,1,2 gives 6,0,5,3,5,1.
    EXPECT_EQ(bc::BarSpaceToCodes("211412"), "605351");
    EXPECT_EQ(bc::AppendModulo10("590123412345"), "5901234123457");
    EXPECT_EQ(bc::AppendModulo10("789123456789"), "7891234567895");
    EXPECT_EQ(bc::AppendModulo10(""), "0");
    try {
        bc::AppendModulo10("12x4");
        FAIL();
    } catch (const bc::IntegerConversionError &e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
    bc::BarcodeData data;
    data.text = "789";
    // ZeroFilledText pads on the left up to the length given and never cuts a longer text.
    EXPECT_EQ(data.ZeroFilledText(6), "000789");
    EXPECT_EQ(data.ZeroFilledText(2), "789");
    data.checkSumMethod = bc::csmNone;
    EXPECT_EQ(data.AppendCheckDigit("123"), "123");
}

TEST(Barcode, HugeSymbolsPaintWithoutOverflow)
{
    TBarcode bar;
    bar.setText(QStringLiteral("5901234123457"));
    // At these values, Top plus Height or any rotated corner would leave int range. Painting must
    // still finish and report the 95 pixels of Modul 1.
    bar.setHeight(INT_MAX - 40);
    bar.setTop(1 << 24);
    bar.setLeft(INT_MAX - 100);
    bar.setAngle(45);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    bar.PaintTo(painter);
    painter.end();
    EXPECT_EQ(bar.BarWidth(), 95);
}

TEST(Barcode, WrongTypeIsRefused)
{
    TBarcode bar;
    // 23 is not one of the published types, so Width() throws instead of encoding.
    bar.setTyp(static_cast<TBarcode::TBarcodeType>(23));
    try {
        bar.Width();
        FAIL();
    } catch (const BarcodeError &e) {
        EXPECT_STREQ(e.what(), "TBarcode: wrong BarcodeType");
    }
}

} // namespace
