/*
 * Implements the barcode subcommand: parseRequest turns the argument list into a BarcodeRequest,
 * runBarcodeCommand copies it onto a TBarcode, then prints the width codes or module rows, or
 * paints the symbol into a PNG or SVG file. For images, an Extent collects every pixel the turned
 * symbol's corners and its text lines reach, refuses images over the size limits both before and
 * after the text is measured, and gives the origin that puts all of it inside the image with a
 * quiet zone. Command-line errors end with status 2, and encoding or writing errors with status 1.
 * After a successful output, a text the engine changed is printed, and dropped or replaced
 * characters are warned of.
 */
#include "BarcodeCommand.h"

#include "HostOptions.h"

#include "barcode/Barcode.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/GuiPlatform.h"
#include "platform/core/TextCodec.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>

namespace kv {

namespace {

// The four output kinds exclude one another: setOutput in parseRequest refuses a second one.
enum class Output { Codes, Modules, Png, Svg };

// The parsed command line. The defaults hold for any option left out, while typ at -1 and an empty
// text or output mark the three required options that parseRequest checks after its loop.
struct BarcodeRequest {
    // Stays -1 until --typ names a known type, because typeByName returns -1 for an unknown name.
    int typ = -1;
    std::optional<QString> text;
    bool checksum = false;
    TBarcode::TCheckSumMethod method = TBarcode::csmModulo10;
    int modul = 1;
    // No range check is made on the ratio, unlike modul, height and font size.
    double ratio = 2.0;
    double angle = 0.0;
    TBarcode::TBarcodeOption showText = TBarcode::bcoCode;
    int height = 50;
    QString textFont;
    int fontSize = 0;
    QColor color = Qt::white;
    QColor colorBar = Qt::black;
    std::optional<Output> output;
    QString file;
};

// Matches the value against the names without regard to case, and the first match wins. For
// example, "--method MODULO10" yields csmModulo10, while "--method mod10" throws an error that
// quotes both the value and the option.
template <class Enum>
Enum choice(const QString &option, const QString &value,
            std::initializer_list<std::pair<const char *, Enum>> choices)
{
    for (const auto &[name, e] : choices)
        if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return e;
    throw HostOptionError(QStringLiteral("bad value '%1' for %2").arg(value, option));
}

// Names compared without case, blanks, "-" and "_", so that "EAN-13", "ean13" and "EAN 13" are
// one name.
QString nameKey(const QString &name)
{
    // Every character that is not a letter or digit is dropped, not only blanks, "-" and "_". For
    // example, "UPC-E" becomes "upce" and "GS1-128" becomes "gs1128".
    QString key;
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            key += c.toLower();
    return key;
}

// The names users of other barcode programs type for the types the symbology table calls
// otherwise. Code 128 without a set letter takes set B, which holds both cases.
constexpr std::pair<const char *, bc::TBarcodeType> TypeAliases[] = {
    {"Code128", bc::bcCode128B},
    {"EAN128", bc::bcCodeEAN128B},
    {"GS1-128", bc::bcCodeEAN128B},
    {"Codabar", bc::bcCodeCodabar},
    {"Code39Full", bc::bcCode39Extended},
    {"Code93Full", bc::bcCode93Extended},
    {"MSI-Plessey", bc::bcCodeMSI},
    {"Interleaved2of5", bc::bcCode_2_5_interleaved},
    {"Industrial2of5", bc::bcCode_2_5_industrial},
    {"Matrix2of5", bc::bcCode_2_5_matrix},
    {"UPC-E", bc::bcCodeUPC_E0},
    {"EAN-2", bc::bcCodeUPC_Supp2},
    {"EAN-5", bc::bcCodeUPC_Supp5},
};

// Tries the symbology table first, by value name and then by display name, and the aliases only
// after it. A table name therefore wins over an alias with the same key, and the table index
// serves as the type number.
int typeByName(const QString &name)
{
    const QString key = nameKey(name);
    for (int t = 0; t < bc::BarcodeTypeCount; ++t) {
        const bc::SymbologyInfo &info = bc::Symbology(t);
        if (key == nameKey(QLatin1String(info.valueName)) || key == nameKey(QLatin1String(info.displayName)))
            return t;
    }
    for (const auto &[alias, t] : TypeAliases)
        if (key == nameKey(QLatin1String(alias)))
            return t;
    // parseRequest turns -1 into the unknown-type error, which lists typeNames().
    return -1;
}

// The accepted names, as --help and the unknown-type error list them.
QString typeNames()
{
    QStringList names;
    for (int t = 0; t < bc::BarcodeTypeCount; ++t)
        names << QLatin1String(bc::Symbology(t).displayName);
    QStringList aliases;
    for (const auto &[alias, t] : TypeAliases)
        aliases << QStringLiteral("%1 (%2)").arg(QLatin1String(alias),
                                                 QLatin1String(bc::Symbology(t).displayName));
    // Gives the display names joined by commas, then "; also " and each alias followed by the
    // display name of its target in parentheses.
    return names.join(QLatin1String(", ")) + QLatin1String("; also ") + aliases.join(QLatin1String(", "));
}

QColor parseColor(const QString &option, const QString &text)
{
    // An invalid colour is refused here, so a bad --color never reaches the painting.
    const QColor c = QColor::fromString(text);
    if (!c.isValid())
        throw HostOptionError(QStringLiteral("bad colour '%1' for %2 (a name or #RRGGBB)").arg(text, option));
    return c;
}

// Only NaN and infinities are refused: a negative angle or one beyond 360 passes as given.
double parseAngle(const QString &text)
{
    const double v = parseDecimalValue(text);
    if (!std::isfinite(v))
        throw HostOptionError(QStringLiteral("bad angle '%1'").arg(text));
    return v;
}

// Reads the arguments once, in any order. A repeated option overrides its earlier value, except
// the output options, which may appear only once.
BarcodeRequest parseRequest(const QStringList &arguments)
{
    BarcodeRequest r;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        QString value;
        const qsizetype equals = option.indexOf(u'=');
        // Only arguments beginning with "--" take an inline value, split at the first "=". For
        // example, "--text=a=b" gives option "--text" and value "a=b".
        const bool inlineValue = option.startsWith(QLatin1String("--")) && equals > 0;
        if (inlineValue) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
        // Without an inline value, takeValue consumes the next argument and advances i so the loop
        // skips it. The value is taken as it stands, so "--text --png" sets the text to "--png".
        auto takeValue = [&]() -> QString {
            if (inlineValue)
                return value;
            if (i + 1 >= arguments.size())
                throw HostOptionError(QStringLiteral("%1 needs a value").arg(option));
            return arguments[++i];
        };
        auto setOutput = [&](Output o) {
            if (r.output)
                throw HostOptionError(QStringLiteral("give only one of --codes, --modules, --png, --svg"));
            r.output = o;
        };
        if (option == QLatin1String("--typ")) {
            const QString name = takeValue();
            r.typ = typeByName(name);
            if (r.typ < 0)
                throw HostOptionError(
                    QStringLiteral("unknown barcode type '%1'; the types are %2").arg(name, typeNames()));
        } else if (option == QLatin1String("--text")) {
            r.text = takeValue();
        } else if (option == QLatin1String("--checksum") && !inlineValue) {
            r.checksum = true;
        } else if (option == QLatin1String("--method")) {
            r.method = choice<TBarcode::TCheckSumMethod>(
                option, takeValue(), {{"none", TBarcode::csmNone}, {"modulo10", TBarcode::csmModulo10}});
        } else if (option == QLatin1String("--modul")) {
            r.modul = parseWholeValue(takeValue());
            if (r.modul < 1 || r.modul > 49)
                throw HostOptionError(QStringLiteral("--modul must be 1 to 49"));
        } else if (option == QLatin1String("--ratio")) {
            r.ratio = parseDecimalValue(takeValue());
        } else if (option == QLatin1String("--angle")) {
            r.angle = parseAngle(takeValue());
        } else if (option == QLatin1String("--show-text")) {
            r.showText = choice<TBarcode::TBarcodeOption>(option, takeValue(),
                                                          {{"none", TBarcode::bcoNone},
                                                           {"code", TBarcode::bcoCode},
                                                           {"typ", TBarcode::bcoTyp},
                                                           {"both", TBarcode::bcoBoth}});
        } else if (option == QLatin1String("--height")) {
            r.height = parseWholeValue(takeValue());
            if (r.height < 1 || r.height > 10000)
                throw HostOptionError(QStringLiteral("--height must be 1 to 10000"));
        } else if (option == QLatin1String("--text-font")) {
            r.textFont = takeValue();
        } else if (option == QLatin1String("--font-size")) {
            r.fontSize = parseWholeValue(takeValue());
            if (r.fontSize < 1 || r.fontSize > 1000)
                throw HostOptionError(QStringLiteral("--font-size must be 1 to 1000"));
        } else if (option == QLatin1String("--color")) {
            r.color = parseColor(option, takeValue());
        } else if (option == QLatin1String("--color-bar")) {
            r.colorBar = parseColor(option, takeValue());
        } else if (option == QLatin1String("--codes") && !inlineValue) {
            setOutput(Output::Codes);
        } else if (option == QLatin1String("--modules") && !inlineValue) {
            setOutput(Output::Modules);
        } else if (option == QLatin1String("--png") || option == QLatin1String("--svg")) {
            setOutput(option == QLatin1String("--png") ? Output::Png : Output::Svg);
            r.file = takeValue();
            if (r.file.isEmpty())
                throw HostOptionError(QStringLiteral("%1 needs a file name").arg(option));
        } else {
            // The message quotes the whole original argument, inline value included, not the
            // truncated option.
            throw HostOptionError(
                QStringLiteral("unknown barcode option '%1' (see --help)").arg(arguments[i]));
        }
    }
    // The required options are checked only after the loop, so their order does not matter, and
    // the first one missing is the one reported.
    if (r.typ < 0)
        throw HostOptionError(QStringLiteral("barcode needs --typ"));
    if (!r.text)
        throw HostOptionError(QStringLiteral("barcode needs --text"));
    if (!r.output)
        throw HostOptionError(QStringLiteral("barcode needs one of --codes, --modules, --png, --svg"));
    return r;
}

// Elements expanded to pixels, from the first bar to the last. Short bars hang from the top: a
// symbol with short bars is two rows, its top edge and its bottom edge.
QString moduleLines(TBarcode &bar)
{
    // The default call gives the top edge. The second call, with '0' as its third argument, gives
    // the bottom edge that the short bars leave open.
    const std::string codes = bar.BuildCodes();
    const std::string top = bc::ModulesOf(codes, bar.ElementWidths());
    const std::size_t first = top.find('1');
    if (first == std::string::npos)
        return {};
    // Both ends are included. For example, a top row "0011011000" gives first 2, last 6 and length
    // 5, which yields "11011".
    const std::size_t length = top.rfind('1') - first + 1;
    QString lines = QString::fromLatin1(top.substr(first, length));
    // Any of the characters A to D in the width codes adds the second row. That row is cut to the
    // same columns as the top row, so the two lines align.
    if (codes.find_first_of("ABCD") != std::string::npos)
        lines +=
            u'\n' + QString::fromLatin1(bc::ModulesOf(codes, bar.ElementWidths(), '0').substr(first, length));
    return lines;
}

// Images beyond these would take minutes and gigabytes to paint.
constexpr qint64 MaxImagePixels = 100'000'000;
// This is also the largest side that checkBudget lets through, which keeps every side and origin
// coordinate within int for the casts in render.
constexpr int MaxImageSide = 65535;

// The pixels an image holds relative to the symbol's origin, both ends included, and a quiet
// zone round them.
class Extent {
public:
    // The quiet zone is added on every side of the reached pixels.
    explicit Extent(qint64 quiet) : quiet_(quiet) {}

    void reach(qint64 x, qint64 y)
    {
        minX_ = std::min(minX_, x);
        maxX_ = std::max(maxX_, x);
        minY_ = std::min(minY_, y);
        maxY_ = std::max(maxY_, y);
    }
    // For example, minX -3, maxX 96 and quiet 12 give 96 + 3 + 1 + 24 = 124 pixels.
    qint64 width() const { return maxX_ - minX_ + 1 + 2 * quiet_; }
    qint64 height() const { return maxY_ - minY_ + 1 + 2 * quiet_; }
    // Where the origin lies on the image.
    QPoint origin() const
    {
        // Continuing that example, the origin lands at x = 12 + 3 = 15.
        return QPoint(static_cast<int>(quiet_ - minX_), static_cast<int>(quiet_ - minY_));
    }

    void checkBudget() const
    {
        // The sides are tested first, and the short-circuit skips the product when a side is
        // already too large. With both sides in range the product fits a qint64. For example,
        // 20000 x 6000 is refused as 120 megapixels, although both sides are under 65535.
        if (width() > MaxImageSide || height() > MaxImageSide || width() * height() > MaxImagePixels)
            throw Exception(
                QStringLiteral("the image would be %1 x %2 pixels, more than %3 pixels a side or %4 "
                               "megapixels: choose a smaller --modul, --height or font, or a shorter "
                               "text")
                    .arg(width())
                    .arg(height())
                    .arg(MaxImageSide)
                    .arg(MaxImagePixels / 1'000'000));
    }

private:
    qint64 quiet_;
    // All bounds start at 0, so the origin itself always lies within the extent, even when no
    // point reaches it.
    qint64 minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

// The turned symbol's pixels. Measuring encodes too: the text is kept as it was, so that painting
// encodes it only once; `shown` gets the text the painting will show.
Extent symbolExtent(TBarcode &bar, QString &shown)
{
    const QString text = bar.Text();
    // Width() runs between the two reads of Text(), so shown gets the text as the encoding left
    // it. If these lines were swapped, shown would keep the text as typed.
    const int width = bar.Width();
    shown = bar.Text();
    bar.setText(text);
    // Converts degrees to radians for RotatePoint.
    const double a = bar.Angle() * std::numbers::pi / 180.0;
    // The quiet zone is 12 modules wide, so --modul 2 gives 24 pixels on each side.
    Extent extent(12 * bar.Modul());
    // The corners are taken at x 0 and Width()-1 and at y 0 and Height(). A turned rectangle
    // reaches its farthest points at its corners, so these four bound the whole symbol.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, bar.Height()), QPoint(width - 1, bar.Height())}) {
        const bc::CanvasPoint p = RotatePoint(corner.x(), corner.y(), a);
        extent.reach(p.x, p.y);
    }
    return extent;
}

// Adds the text lines, which stay where they are at no angle however the symbol is turned.
void addText(Extent &extent, const TBarcode &bar, const QString &shown, const QFontMetrics &metrics)
{
    const TBarcode::TBarcodeOption show = bar.ShowText();
    // The code line starts at a quarter of its own width, below the bars. For example, a text 80
    // pixels wide with bars 50 high and a font 16 high reaches x 20 to 99 and y 50 to 65.
    if (show == TBarcode::bcoCode || show == TBarcode::bcoBoth) {
        const qint64 textWidth = metrics.horizontalAdvance(shown);
        extent.reach(textWidth / 4, bar.Height());
        extent.reach(textWidth / 4 + textWidth - 1, qint64(bar.Height()) + metrics.height() - 1);
    }
    // The type caption is reckoned from x 0 and y 14, one font height tall.
    if (show == TBarcode::bcoTyp || show == TBarcode::bcoBoth) {
        extent.reach(0, 14);
        extent.reach(metrics.horizontalAdvance(bar.TypeCaption()) - 1, 14 + metrics.height() - 1);
    }
}

// Works in a fixed order: measure the symbol and check it, make a GUI application only if needed,
// measure the text in the painting's font and check again, move the symbol by the origin, then
// paint.
void render(TBarcode &bar, Output output, const QString &file)
{
    // A symbol too large on its own is refused before anything else starts.
    QString shown;
    Extent extent = symbolExtent(bar, shown);
    extent.checkBudget();
    // Fonts need a GUI application; without a display the offscreen platform serves.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        // A non-empty result means no GUI platform is available. The platform must be set before
        // QGuiApplication is constructed, because it is chosen then.
        if (!GuiPlatformUnavailable().isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they are static here to outlive
        // it.
        static int argc = 1;
        static char name[] = "za-zavevoz";
        static char *argv[] = {name, nullptr};
        // The application exists only while render runs, and only when no other was there.
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Text is measured in the font the painting sets, on a device of the image's resolution.
    QImage probe(1, 1, QImage::Format_RGB32);
    {
        // The braces end the measuring painter once the text extent is added.
        QPainter measuring(&probe);
        QPainterCanvas(measuring).setFont(bar.TextFont().toStdString(), bar.FontSize());
        addText(extent, bar, shown, measuring.fontMetrics());
    }
    // This second check catches text that widens or lengthens the image past the limits.
    extent.checkBudget();
    // Moving the symbol by the origin places its lowest reached coordinates at the quiet zone's
    // inner edge.
    bar.setLeft(extent.origin().x());
    bar.setTop(extent.origin().y());
    const QSize size(static_cast<int>(extent.width()), static_cast<int>(extent.height()));
    if (output == Output::Png) {
        QImage image(size, QImage::Format_RGB32);
        // QImage is null when it cannot allocate its pixels.
        if (image.isNull())
            throw Exception(QStringLiteral("no memory for an image of %1 x %2 pixels")
                                .arg(size.width())
                                .arg(size.height()));
        // The background goes in first, and the bars and text paint over it.
        image.fill(bar.Color());
        QPainter painter(&image);
        bar.PaintTo(painter);
        // Ending the painter before saving makes sure all painting has reached the image.
        painter.end();
        WriteFileAtomically(file, [&image](QIODevice &device) { return image.save(&device, "PNG"); });
        return;
    }
    // The lambda holds probe and bar by reference, which is valid because WriteFileAtomically runs
    // the writer within this call.
    WriteFileAtomically(file, [&bar, size, &probe](QIODevice &device) {
        QSvgGenerator svg;
        svg.setOutputDevice(&device);
        // The SVG takes the resolution of the probe the text was measured on, so point sizes in
        // the SVG match the measured extent.
        svg.setResolution(probe.logicalDpiX());
        svg.setSize(size);
        // A view box equal to the size makes one SVG unit one image pixel.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        QPainter painter;
        // A false result reports the failure to WriteFileAtomically, and so does the result of
        // end().
        if (!painter.begin(&svg))
            return false;
        painter.fillRect(QRect(QPoint(0, 0), size), bar.Color());
        bar.PaintTo(painter);
        return painter.end();
    });
}

// One line on the error output, "za-zavevoz: " first, control characters escaped, in UTF-8.
void printError(const QString &message)
{
    std::fprintf(stderr, "za-zavevoz: %s\n", escapeControlCharacters(message).toUtf8().constData());
}

} // namespace

// The limits and the type list are filled in from the same constants and table the code uses.
QString barcodeUsage()
{
    return QStringLiteral(
               "  za-zavevoz barcode --typ NAME --text TEXT [--checksum] [--method none|modulo10]\n"
               "                     [--modul N] [--ratio R] [--angle DEG] [--show-text none|code|typ|both]\n"
               "                     [--height H] [--text-font FACE] [--font-size PT] [--color COLOUR]\n"
               "                     [--color-bar COLOUR] (--codes | --modules | --png FILE | --svg FILE)\n"
               "      Encodes one symbol. NAME is a type name (bcCodeEAN13) or a display name, without\n"
               "      regard to case, blanks, '-' or '_': %1.\n"
               "      --codes prints the width codes, --modules the pixels from the first bar to the last\n"
               "      (1 bar, 0 space; with short bars two lines, the top edge and the bottom edge);\n"
               "      --png and --svg write the symbol with its text, the spaces and background in --color\n"
               "      (white), the bars in --color-bar (black); a colour is a name or #RRGGBB. Images over\n"
               "      %2 pixels a side or %3 megapixels are refused.\n"
               "      When the encoding changed the text (zero filling, check digits), the new text\n"
               "      follows on a line of its own; a warning tells of characters the type cannot draw.\n"
               "      Status 1 and the message when the text cannot be encoded.\n")
        .arg(typeNames())
        .arg(MaxImageSide)
        .arg(MaxImagePixels / 1'000'000);
}

int runBarcodeCommand(const QStringList &arguments)
{
    // --help or -h anywhere in the list, even as the value of another option such as "--text -h",
    // prints the usage and returns 0 before any parsing.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(barcodeUsage().toUtf8().constData(), stdout);
        return 0;
    }
    BarcodeRequest r;
    try {
        // Only option errors are caught here, and they give status 2.
        r = parseRequest(arguments);
    } catch (const HostOptionError &e) {
        printError(e.message());
        return 2;
    }
    TBarcode bar;
    bar.setTyp(static_cast<TBarcode::TBarcodeType>(r.typ));
    bar.setText(*r.text);
    bar.setChecksum(r.checksum);
    bar.setCheckSumMethod(r.method);
    bar.setModul(r.modul);
    bar.setRatio(r.ratio);
    bar.setAngle(r.angle);
    bar.setShowText(r.showText);
    bar.setHeight(r.height);
    bar.setTextFont(r.textFont);
    bar.setFontSize(r.fontSize);
    bar.setColor(r.color);
    bar.setColorBar(r.colorBar);
    // The text as given. It is compared after the output to tell whether encoding changed it, for
    // example by zero filling or check digits.
    const QString before = bar.Text();
    try {
        switch (*r.output) {
        case Output::Codes:
            std::printf("%s\n", bar.BuildCodes().c_str());
            break;
        case Output::Modules:
            std::printf("%s\n", moduleLines(bar).toLatin1().constData());
            break;
        case Output::Png:
        case Output::Svg:
            render(bar, *r.output, r.file);
            break;
        }
    } catch (const Exception &e) {
        printError(e.message());
        return 1;
    } catch (const std::exception &e) {
        // The engine's messages carry the text in its single-byte form.
        printError(decodeWindows1252(QByteArray(e.what())));
        return 1;
    }
    // The changed text goes to standard output on its own line, after the codes or modules.
    if (bar.Text() != before)
        std::printf("%s\n", bar.Text().toUtf8().constData());
    const QString typ = bar.TypeCaption();
    // The warnings go to standard error with the program prefix, and the status stays 0.
    if (bar.DroppedCharacters() > 0)
        printError(
            QStringLiteral("warning: %1 character(s) of the text cannot be drawn in %2 and were left out")
                .arg(bar.DroppedCharacters())
                .arg(typ));
    if (bar.ReplacedCharacters() > 0)
        printError(QStringLiteral(
                       "warning: %1 character(s) of the text cannot be drawn in %2 and were drawn as a space")
                       .arg(bar.ReplacedCharacters())
                       .arg(typ));
    return 0;
}

} // namespace kv
