#include "barcode/Barcode.h"

#include "platform/core/Exceptions.h"
#include "platform/core/TextCodec.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

// The setters cast between the component's enumerations and the engine's.
static_assert(static_cast<int>(kv::TBarcode::csmNone) == kv::bc::csmNone);
static_assert(static_cast<int>(kv::TBarcode::csmModulo10) == kv::bc::csmModulo10);

namespace kv {

namespace {

bc::CanvasColor rgbOf(const QColor &c)
{
    return static_cast<bc::CanvasColor>(c.rgb() & 0xFFFFFF);
}

QString textOf(const std::string &bytes)
{
    return decodeWindows1252(QByteArray::fromStdString(bytes));
}

// Corners of a huge symbol are held at the integer range instead of wrapping round.
int clampedInt(double v)
{
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Far outside any paint device nothing shows: coordinates beyond are held there, so that boxes
// stay measurable.
constexpr int Far = 1 << 24;

// RotatePoint with the cosine and sine of the angle worked out once.
bc::CanvasPoint rotated(int x, int y, double c, double s)
{
    // The default rounding mode rounds halves to even.
    return {clampedInt(std::nearbyint(x * c + y * s)), clampedInt(std::nearbyint(-x * s + y * c))};
}

// Restores the canvas however the painting ends.
class CanvasStateGuard {
public:
    explicit CanvasStateGuard(bc::BarcodeCanvas &canvas) : canvas_(canvas) { canvas_.saveState(); }
    ~CanvasStateGuard() { canvas_.restoreState(); }
    CanvasStateGuard(const CanvasStateGuard &) = delete;
    CanvasStateGuard &operator=(const CanvasStateGuard &) = delete;

private:
    bc::BarcodeCanvas &canvas_;
};

} // namespace

TBarcode::TBarcode(QObject *owner) : TComponent(owner) {}

QString TBarcode::Text() const
{
    return textOf(data_.text);
}

void TBarcode::setText(const QString &v)
{
    data_.text = encodeWindows1252(v).toStdString();
}

void TBarcode::setModul(int v)
{
    if (v >= 1 && v <= 49)
        modul_ = v;
}

QString TBarcode::TypeCaption() const
{
    return QString::fromLatin1(bc::Symbology(data_.typ).displayName);
}

int TBarcode::TypeByName(const QString &name)
{
    for (int t = 0; t < bc::BarcodeTypeCount; ++t) {
        const bc::SymbologyInfo &info = bc::Symbology(t);
        if (name.compare(QLatin1String(info.valueName), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String(info.displayName), Qt::CaseInsensitive) == 0)
            return t;
    }
    return -1;
}

std::string TBarcode::BuildCodes()
{
    // The trimmed text is kept even when its digits are then refused.
    data_.text = bc::TrimmedText(data_);
    bc::EncodeResult encoded = bc::BuildCodes(data_, modul_, ratio_, widths_);
    data_.text = std::move(encoded.text);
    dropped_ = encoded.dropped;
    replaced_ = encoded.replaced;
    return std::move(encoded.codes);
}

int TBarcode::Width()
{
    const std::string codes = BuildCodes();
    int width = 0;
    for (char code : codes)
        width += bc::ElementOf(code, widths_).width;
    return width;
}

bc::CanvasPoint RotatePoint(int x, int y, double radians)
{
    return rotated(x, y, std::cos(radians), std::sin(radians));
}

void TBarcode::PaintTo(bc::BarcodeCanvas &canvas)
{
    CanvasStateGuard guard(canvas);
    const std::string codes = BuildCodes();
    PaintBars(canvas, codes);
    if (showText_ != bcoNone)
        PaintText(canvas);
}

void TBarcode::PaintTo(QPainter &painter)
{
    QPainterCanvas canvas(painter);
    PaintTo(canvas);
}

void TBarcode::PaintBars(bc::BarcodeCanvas &canvas, const std::string &codes)
{
    const double a = angle_ * std::numbers::pi / 180.0;
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    const bc::CanvasColor spaceColour = rgbOf(color_);
    const bc::CanvasColor barColour = rgbOf(colorBar_);
    canvas.setPenWidth(1);

    // Full-height upright elements lying edge to edge, one after the other in the same
    // direction, form a run: a rectangle of one-pixel stripes, painted at once. It covers the
    // same pixels as element by element, and rows of stripes are copies of each other.
    struct {
        Box box;
        int elements = 0;
        bc::CanvasColor firstColour = 0;
        bool alongRows = false;
        bool backward = false; // the elements go towards smaller coordinates
    } run;
    std::vector<bc::CanvasColor> &colours = runColours_;
    const auto extentAlong = [&run](const Box &box) {
        return run.alongRows ? box.right - box.left + 1 : box.bottom - box.top + 1;
    };
    const auto continues = [&run](const Box &next, bool alongRows, bool backward) {
        return alongRows ? run.box.top == next.top && run.box.bottom == next.bottom &&
                               (backward ? next.right == run.box.left - 1 : next.left == run.box.right + 1)
                         : run.box.left == next.left && run.box.right == next.right &&
                               (backward ? next.bottom == run.box.top - 1 : next.top == run.box.bottom + 1);
    };
    const auto endRun = [&] {
        const Box &r = run.box;
        if (run.elements == 1)
            canvas.fillRect(r.left, r.top, r.right, r.bottom, run.firstColour);
        if (run.elements > 1) {
            if (run.backward)
                std::reverse(colours.begin(), colours.end());
            canvas.fillStripes(r.left, r.top, r.right, r.bottom, run.alongRows, colours.data());
        }
        run.elements = 0;
    };
    const auto extend = [&](const Box &box, bc::CanvasColor colour) {
        if (run.elements == 1) {
            // The second element sets the direction; the first one's stripes follow from it.
            bool found = false;
            for (const bool alongRows : {true, false})
                for (const bool backward : {false, true})
                    if (!found && continues(box, alongRows, backward)) {
                        run.alongRows = alongRows;
                        run.backward = backward;
                        found = true;
                    }
            if (!found)
                endRun();
            else
                colours.assign(static_cast<std::size_t>(extentAlong(run.box)), run.firstColour);
        } else if (run.elements > 1 && !continues(box, run.alongRows, run.backward)) {
            endRun();
        }
        if (run.elements == 0) {
            run.box = box;
            run.firstColour = colour;
        } else {
            colours.insert(colours.end(), static_cast<std::size_t>(extentAlong(box)), colour);
            run.box = {std::min(run.box.left, box.left), std::min(run.box.top, box.top),
                       std::max(run.box.right, box.right), std::max(run.box.bottom, box.bottom)};
        }
        ++run.elements;
    };

    int x = 0;
    for (char code : codes) {
        const bc::Element e = bc::ElementOf(code, widths_);
        const int h = e.kind == bc::bekShortBar ? static_cast<int>(height_ * 2LL / 5) : height_;
        const int right = clampedInt(double(x) + e.width - 1);
        bc::CanvasPoint corners[4] = {rotated(x, 0, cosA, sinA), rotated(x, h, cosA, sinA),
                                      rotated(right, h, cosA, sinA), rotated(right, 0, cosA, sinA)};
        for (bc::CanvasPoint &p : corners) {
            p.x = clampedInt(double(p.x) + left_);
            p.y = clampedInt(double(p.y) + top_);
        }
        x += e.width;
        barWidth_ = x;
        const bc::CanvasColor colour = e.kind == bc::bekSpace ? spaceColour : barColour;
        // At a quarter turn (or where rounding leaves the corners so) the element is an upright
        // rectangle: filling it is far cheaper than filling and outlining a polygon, and covers
        // the same pixels.
        const bool upright = (corners[0].x == corners[1].x && corners[2].x == corners[3].x &&
                              corners[0].y == corners[3].y && corners[1].y == corners[2].y) ||
                             (corners[0].y == corners[1].y && corners[2].y == corners[3].y &&
                              corners[0].x == corners[3].x && corners[1].x == corners[2].x);
        if (!upright) {
            endRun();
            canvas.setPenColor(colour);
            canvas.setBrushColor(colour);
            canvas.polygon(corners);
            continue;
        }
        // Opposite corners, in whatever order the turn left them.
        const Box box{std::min(corners[0].x, corners[2].x), std::min(corners[0].y, corners[2].y),
                      std::max(corners[0].x, corners[2].x), std::max(corners[0].y, corners[2].y)};
        if (e.kind == bc::bekShortBar) {
            endRun();
            canvas.fillRect(box.left, box.top, box.right, box.bottom, colour);
            continue;
        }
        extend(box, colour);
    }
    endRun();
}

void TBarcode::PaintText(bc::BarcodeCanvas &canvas)
{
    canvas.setFont(textFont_.toStdString(), fontSize_);
    canvas.setPenColor(0x000000);
    canvas.setBrushColor(0xFFFFFF);
    if (showText_ == bcoCode || showText_ == bcoBoth)
        canvas.textOut(clampedInt(double(left_) + canvas.textWidth(data_.text) / 4),
                       clampedInt(double(top_) + height_), data_.text);
    if (showText_ == bcoTyp || showText_ == bcoBoth)
        canvas.textOut(left_, clampedInt(double(top_) + 14), bc::Symbology(data_.typ).displayName);
}

void QPainterCanvas::saveState()
{
    painter_.save();
}

void QPainterCanvas::restoreState()
{
    painter_.restore();
}

void QPainterCanvas::setPenColor(bc::CanvasColor colour)
{
    QPen pen = painter_.pen();
    pen.setColor(QColor::fromRgb(colour));
    painter_.setPen(pen);
}

void QPainterCanvas::setBrushColor(bc::CanvasColor colour)
{
    painter_.setBrush(QColor::fromRgb(colour));
}

void QPainterCanvas::setPenWidth(int width)
{
    QPen pen = painter_.pen();
    pen.setWidth(width);
    painter_.setPen(pen);
}

void QPainterCanvas::setFont(const std::string &face, int pointSize)
{
    QFont font = painter_.font();
    if (!face.empty())
        font.setFamily(QString::fromStdString(face));
    // A size of 0 or less keeps the canvas's own size, as the platform's default height does;
    // a size beyond any paper is held at 10 000 points, so that text boxes stay measurable.
    if (pointSize > 0)
        font.setPointSize(std::min(pointSize, 10000));
    painter_.setFont(font);
}

void QPainterCanvas::polygon(const bc::CanvasPoint (&corners)[4])
{
    QPolygon polygon;
    for (const bc::CanvasPoint &p : corners)
        polygon << QPoint(p.x, p.y);
    painter_.drawPolygon(polygon);
}

void QPainterCanvas::fillRect(int left, int top, int right, int bottom, bc::CanvasColor colour)
{
    const auto near = [](int v) { return std::clamp(v, -Far, Far); };
    painter_.fillRect(QRect(QPoint(near(left), near(top)), QPoint(near(right), near(bottom))),
                      QColor::fromRgb(colour));
}

void QPainterCanvas::fillStripes(int left, int top, int right, int bottom, bool alongRows,
                                 const bc::CanvasColor *colours)
{
    // On an image painted as it is (no clip, no transform, opaque), the first row is written and
    // copied to the others, as raster barcode programs do; a fill per stripe would set each of
    // its rows apiece.
    auto *image =
        painter_.device()->devType() == QInternal::Image ? static_cast<QImage *>(painter_.device()) : nullptr;
    const bool direct =
        image != nullptr &&
        (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
         image->format() == QImage::Format_ARGB32_Premultiplied) &&
        image->devicePixelRatio() == 1.0 && !painter_.hasClipping() &&
        painter_.deviceTransform().isIdentity() && painter_.opacity() == 1.0 &&
        (painter_.compositionMode() == QPainter::CompositionMode_SourceOver ||
         painter_.compositionMode() == QPainter::CompositionMode_Source);
    if (!direct) {
        // Stripes of one colour side by side are one rectangle.
        const int count = alongRows ? right - left + 1 : bottom - top + 1;
        for (int i = 0, j = 0; i < count; i = j) {
            while (j < count && colours[j] == colours[i])
                ++j;
            if (alongRows)
                fillRect(left + i, top, left + j - 1, bottom, colours[i]);
            else
                fillRect(left, top + i, right, top + j - 1, colours[i]);
        }
        return;
    }
    const int l = std::max(left, 0);
    const int t = std::max(top, 0);
    const int r = std::min(right, image->width() - 1);
    const int b = std::min(bottom, image->height() - 1);
    if (l > r || t > b)
        return;
    const auto pixel = [](bc::CanvasColor c) { return static_cast<QRgb>(0xFF000000u | c); };
    if (alongRows) {
        auto *first = reinterpret_cast<QRgb *>(image->scanLine(t));
        for (int x = l; x <= r; ++x)
            first[x] = pixel(colours[x - left]);
        for (int y = t + 1; y <= b; ++y)
            std::memcpy(reinterpret_cast<QRgb *>(image->scanLine(y)) + l, first + l,
                        sizeof(QRgb) * static_cast<std::size_t>(r - l + 1));
    } else {
        for (int y = t; y <= b; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image->scanLine(y));
            std::fill(row + l, row + r + 1, pixel(colours[y - top]));
        }
    }
}

void QPainterCanvas::textOut(int x, int y, const std::string &text)
{
    // The text's box could not be measured far out.
    if (x < -Far || x > Far || y < -Far || y > Far)
        return;
    const QString t = textOf(text);
    const QFontMetrics metrics = painter_.fontMetrics();
    const QRect box(x, y, metrics.horizontalAdvance(t), metrics.height());
    // Text is written in the font's colour (black; the pen does not colour text) on an opaque
    // box in the brush colour.
    painter_.fillRect(box, painter_.brush());
    const QPen pen = painter_.pen();
    painter_.setPen(Qt::black);
    painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t);
    painter_.setPen(pen);
}

int QPainterCanvas::textWidth(const std::string &text)
{
    return painter_.fontMetrics().horizontalAdvance(textOf(text));
}

} // namespace kv
