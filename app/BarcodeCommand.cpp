#include "BarcodeCommand.h"

#include "HostOptions.h"

#include "barcode/Barcode.h"
#include "platform/AtomicFile.h"
#include "platform/GuiPlatform.h"
#include "platform/TextCodec.h"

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

enum class Output { Codes, Modules, Png, Svg };

struct BarcodeRequest {
    int typ = -1;
    std::optional<QString> text;
    bool checksum = false;
    TBarcode::TCheckSumMethod method = TBarcode::csmModulo10;
    int modul = 1;
    double ratio = 2.0;
    double angle = 0.0;
    TBarcode::TBarcodeOption showText = TBarcode::bcoCode;
    int height = 50;
    std::optional<Output> output;
    QString file;
};

template <class Enum>
Enum choice(const QString &option, const QString &value,
            std::initializer_list<std::pair<const char *, Enum>> choices)
{
    for (const auto &[name, e] : choices)
        if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return e;
    throw HostOptionError(QStringLiteral("bad value '%1' for %2").arg(value, option));
}

double parseAngle(const QString &text)
{
    const double v = parseDecimalValue(text);
    if (!std::isfinite(v))
        throw HostOptionError(QStringLiteral("bad angle '%1'").arg(text));
    return v;
}

BarcodeRequest parseRequest(const QStringList &arguments)
{
    BarcodeRequest r;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        QString value;
        const qsizetype equals = option.indexOf(u'=');
        const bool inlineValue = option.startsWith(QLatin1String("--")) && equals > 0;
        if (inlineValue) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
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
            r.typ = TBarcode::TypeByName(name);
            if (r.typ < 0)
                throw HostOptionError(QStringLiteral("unknown barcode type '%1'").arg(name));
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
            throw HostOptionError(
                QStringLiteral("unknown barcode option '%1' (see --help)").arg(arguments[i]));
        }
    }
    if (r.typ < 0)
        throw HostOptionError(QStringLiteral("barcode needs --typ"));
    if (!r.text)
        throw HostOptionError(QStringLiteral("barcode needs --text"));
    if (!r.output)
        throw HostOptionError(QStringLiteral("barcode needs one of --codes, --modules, --png, --svg"));
    return r;
}

// Elements expanded to pixels, from the first bar to the last.
std::string moduleString(TBarcode &bar)
{
    const std::string codes = bar.BuildCodes();
    std::string modules;
    for (char code : codes) {
        const bc::Element e = bc::ElementOf(code, bar.ElementWidths());
        modules.append(static_cast<std::size_t>(e.width), e.kind == bc::bekSpace ? '0' : '1');
    }
    const std::size_t first = modules.find('1');
    if (first == std::string::npos)
        return {};
    return modules.substr(first, modules.rfind('1') - first + 1);
}

// The symbol and its text on white, with a quiet zone round it.
QSize layOut(TBarcode &bar, const QFontMetrics &metrics)
{
    const int quiet = 12 * bar.Modul();
    // Measuring encodes too: keep the text as it was, so that painting encodes it only once.
    const QString text = bar.Text();
    const int width = bar.Width();
    bar.setText(text);
    const double a = bar.Angle() * std::numbers::pi / 180.0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(width, 0), QPoint(0, bar.Height()), QPoint(width, bar.Height())}) {
        const bc::CanvasPoint p = RotatePoint(corner.x(), corner.y(), a);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    bar.setLeft(quiet - minX);
    bar.setTop(quiet - minY);
    const int textWidth =
        bar.ShowText() == TBarcode::bcoNone ? 0 : metrics.horizontalAdvance(bar.Text()) * 5 / 4;
    const int textHeight = bar.ShowText() == TBarcode::bcoNone ? 0 : metrics.height();
    return QSize(std::max(maxX - minX, textWidth) + 2 * quiet, maxY - minY + textHeight + 2 * quiet);
}

void render(TBarcode &bar, Output output, const QString &file)
{
    // Fonts need a GUI application; without a display the offscreen platform serves.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        if (!GuiPlatformUnavailable().isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "za-zavevoz";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QImage probe(1, 1, QImage::Format_RGB32);
    const QSize size = layOut(bar, QPainter(&probe).fontMetrics());
    if (output == Output::Png) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        bar.PaintTo(painter);
        painter.end();
        WriteFileAtomically(file, [&image](QIODevice &device) { return image.save(&device, "PNG"); });
        return;
    }
    WriteFileAtomically(file, [&bar, size](QIODevice &device) {
        QSvgGenerator svg;
        svg.setOutputDevice(&device);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        bar.PaintTo(painter);
        return painter.end();
    });
}

} // namespace

QString barcodeUsage()
{
    return QStringLiteral(
        "  za-zavevoz barcode --typ NAME --text TEXT [--checksum] [--method none|modulo10]\n"
        "                     [--modul N] [--ratio R] [--angle DEG] [--show-text none|code|typ|both]\n"
        "                     [--height H] (--codes | --modules | --png FILE | --svg FILE)\n"
        "      Encodes one symbol. NAME is a type name (bcCodeEAN13) or its display name (EAN13).\n"
        "      --codes prints the width codes, --modules the pixels from the first bar to the last\n"
        "      (1 bar, 0 space); --png and --svg write the symbol with its text on white.\n"
        "      When the encoding changed the text (zero filling, check digits), the new text\n"
        "      follows on a line of its own. Status 1 and the message when the text cannot be\n"
        "      encoded.\n");
}

int runBarcodeCommand(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(barcodeUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    BarcodeRequest r;
    try {
        r = parseRequest(arguments);
    } catch (const HostOptionError &e) {
        std::fprintf(stderr, "za-zavevoz: %s\n", escapeControlCharacters(e.message()).toLocal8Bit().constData());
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
    const QString before = bar.Text();
    try {
        switch (*r.output) {
        case Output::Codes:
            std::printf("%s\n", bar.BuildCodes().c_str());
            break;
        case Output::Modules:
            std::printf("%s\n", moduleString(bar).c_str());
            break;
        case Output::Png:
        case Output::Svg:
            render(bar, *r.output, r.file);
            break;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n",
                     escapeControlCharacters(QString::fromUtf8(e.what())).toLocal8Bit().constData());
        return 1;
    }
    if (bar.Text() != before)
        std::printf("%s\n", bar.Text().toLocal8Bit().constData());
    return 0;
}

} // namespace kv
