#include "barcode/Barcode.h"

#include "platform/Exceptions.h"
#include "platform/TextCodec.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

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
    int x = 0;
    for (char code : codes) {
        const bc::Element e = bc::ElementOf(code, widths_);
        const bc::CanvasColor colour = e.kind == bc::bekSpace ? spaceColour : barColour;
        const int h = e.kind == bc::bekShortBar ? static_cast<int>(height_ * 2LL / 5) : height_;
        const int right = clampedInt(double(x) + e.width - 1);
        bc::CanvasPoint corners[4] = {rotated(x, 0, cosA, sinA), rotated(x, h, cosA, sinA),
                                      rotated(right, h, cosA, sinA), rotated(right, 0, cosA, sinA)};
        for (bc::CanvasPoint &p : corners) {
            p.x = clampedInt(double(p.x) + left_);
            p.y = clampedInt(double(p.y) + top_);
        }
        // At a quarter turn (or where rounding leaves the corners so) the element is an upright
        // rectangle: filling it is far cheaper than filling and outlining a polygon, and covers
        // the same pixels.
        const bool upright = (corners[0].x == corners[1].x && corners[2].x == corners[3].x &&
                              corners[0].y == corners[3].y && corners[1].y == corners[2].y) ||
                             (corners[0].y == corners[1].y && corners[2].y == corners[3].y &&
                              corners[0].x == corners[3].x && corners[1].x == corners[2].x);
        if (upright) {
            // Opposite corners, in whatever order the turn left them.
            canvas.fillRect(std::min(corners[0].x, corners[2].x), std::min(corners[0].y, corners[2].y),
                            std::max(corners[0].x, corners[2].x), std::max(corners[0].y, corners[2].y),
                            colour);
        } else {
            canvas.setPenColor(colour);
            canvas.setBrushColor(colour);
            canvas.polygon(corners);
        }
        x += e.width;
        barWidth_ = x;
    }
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
