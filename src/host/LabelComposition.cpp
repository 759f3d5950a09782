#include "host/LabelComposition.h"

#include "barcode/Barcode.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TextCodec.h"
#include "shared/KvRoutines.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv {

namespace {

// No label printer prints wider or longer than this many pixels (942 units).
constexpr long long MaxLabelSide = 4096;

// One run of the composition. Only the last run paints the additional lines and the price: the
// first only places the code, so that the last can centre it by its width.
void paintLabel(const LabelSpec &label, QPaintDevice &device, TBarcode &bar, bool lastRun)
{
    const int W = UnitsToPixels(label.width);
    const int H = UnitsToPixels(label.height);
    const int f = label.fontSize;
    auto centred = [W](int textWidth) { return W / 2 - textWidth / 2; };

    QPainter painter(&device);
    QPainterCanvas canvas(painter);
    canvas.setFont(label.fontName.toStdString(), f);
    canvas.setPenColor(0xFFFFFF);
    canvas.setBrushColor(0xFFFFFF);
    painter.drawRect(0, 0, W, H);
    // Positions are kept wide: measures and font sizes have no limits. A position far outside
    // any bitmap is held there when it is used, where it paints nothing either way.
    long long y = 0;
    const auto at = [&y] { return static_cast<int>(std::clamp<long long>(y, -(1 << 24), 1 << 24)); };

    if (label.printDescription) {
        canvas.setPenColor(0x000000);
        canvas.setBrushColor(0xFFFFFF);
        const std::string d = encodeWindows1252(label.description).toStdString();
        for (const std::string &line :
             DescriptionLines(d, W, [&canvas](const std::string &t) { return canvas.textWidth(t); })) {
            canvas.textOut(centred(canvas.textWidth(line)), at(), line);
            y += f + 5LL;
        }
    }

    if (label.printCode) {
        if (const LabelStandardRow *row = StandardRow(label.standard))
            bar.setTyp(row->symbology);
        bar.setModul(label.module);
        bar.setTop(at());
        bar.setText(BarcodeText(label));
        bar.setHeight(static_cast<int>(
            std::clamp<long long>(UnitsToPixels(label.barHeight) - 40LL, INT_MIN, INT_MAX)));
        bar.setLeft(W / 2 - bar.BarWidth() / 2);
        bar.setFontSize(f);
        bar.setTextFont(label.fontName);
        bar.PaintTo(canvas);
        y += f + static_cast<long long>(bar.Height()) + 5;
    }

    if (!lastRun)
        return;
    if (label.printAdditional) {
        for (const QString &line : label.additional) {
            const std::string l = encodeWindows1252(line).toStdString();
            canvas.textOut(centred(canvas.textWidth(l)), at(), l);
            y += (2LL * f) / 4 + f;
        }
    }
    if (label.printPrice) {
        const std::string v = encodeWindows1252(FormatMoney(label.priceText, 0)).toStdString();
        canvas.textOut(centred(canvas.textWidth(v)), at(), v);
    }
}

// The label without what the composition never reads.
LabelSpec pictureOf(LabelSpec label)
{
    label.price = 0;
    label.copies = 0;
    label.reference.clear();
    label.colourDescription.clear();
    label.group.clear();
    label.supplier.clear();
    return label;
}

} // namespace

int UnitsToPixels(int units)
{
    const long double pixels = static_cast<long double>(units) * 4.3478L;
    // A measure so large that its pixels leave the integer range is held at its end.
    const double cut = std::clamp(std::trunc(static_cast<double>(pixels)), double(INT_MIN), double(INT_MAX));
    return static_cast<int>(cut);
}

QImage NewBitmap(long long width, long long height, long long maxSide, long long maxPixels,
                 const QString &what)
{
    QImage bitmap;
    if (width <= maxSide && height <= maxSide && width * height <= maxPixels)
        bitmap = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (bitmap.isNull())
        throw Exception(
            QStringLiteral("Out of system resources: %1 of %2 x %3 pixels").arg(what).arg(width).arg(height));
    return bitmap;
}

std::vector<std::string> DescriptionLines(const std::string &d, int width,
                                          const std::function<int(const std::string &)> &textWidth)
{
    if (textWidth(d) <= width)
        return {d};
    // Cutting one character at a time from the end stops at the longest beginning that fits.
    // A beginning is never wider than a longer one, so halving finds it with a few measurements
    // instead of one per character.
    size_t fits = 0;        // the longest length known to fit (the empty text at least)
    size_t over = d.size(); // the shortest length known not to fit
    while (over - fits > 1) {
        const size_t middle = fits + (over - fits) / 2;
        if (textWidth(d.substr(0, middle)) <= width)
            fits = middle;
        else
            over = middle;
    }
    std::string s = d.substr(0, fits);
    // Only a line that leaves room, cut inside a word, goes back to its last blank.
    if (s.size() >= 2 && s[s.size() - 2] != ' ' && textWidth(s) < width)
        while (!s.empty() && s.back() != ' ')
            s.pop_back();
    // The second line starts at the first line's last character and is never cut.
    return {s, d.substr(s.empty() ? 0 : s.size() - 1)};
}

void ComposeLabel(const LabelSpec &label, QPaintDevice &device, TBarcode &bar)
{
    // The first run's picture is never seen: a pixel of scratch takes it.
    QImage scratch(1, 1, QImage::Format_RGB32);
    paintLabel(label, scratch, bar, false);
    paintLabel(label, device, bar, true);
}

QImage ComposeLabelImage(const LabelSpec &label, TBarcode &bar)
{
    const int W = UnitsToPixels(label.width);
    const int H = UnitsToPixels(label.height);
    // A label past what a label printer prints is refused before anything changes.
    QImage image = W > 0 && H > 0 ? NewBitmap(W, H, MaxLabelSide, MaxLabelSide * MaxLabelSide,
                                              QStringLiteral("a label"))
                                  : QImage();
    // An empty label still runs the painting, on a scratch surface, so that every step and its
    // errors are the same.
    QImage scratch(1, 1, QImage::Format_RGB32);
    ComposeLabel(label, image.isNull() ? static_cast<QPaintDevice &>(scratch) : image, bar);
    return image;
}

bool ComposesAlike(const LabelSpec &a, const LabelSpec &b)
{
    return pictureOf(a) == pictureOf(b);
}

} // namespace kv
