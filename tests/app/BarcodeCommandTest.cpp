// The barcode command of the host program, run as a user runs it; its PNG images are read back
// with zbarimg.
#include "support/ExternalTools.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Result of one run of the command: `status` is the process exit code, and `out` and `err` are its
// standard output and standard error decoded as UTF-8.
struct CommandRun {
    int status;
    QString out;
    QString err;
};

// Runs the host program with "barcode" as its first argument, followed by the given arguments, and
// waits up to 60 seconds for it to finish. The exit code and both streams are collected after that
// wait.
CommandRun barcode(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(KV_HOST_PROGRAM), QStringList{QStringLiteral("barcode")} + arguments);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The UPC-A number a UPC-E number of system 0 stands for, without its check digit.
QString expandUpcE(const QString &six)
{
    // The sixth digit chooses where the other five go among the zeros, and every branch yields 11
    // digits. Example: "123450" ends in '0', so it gives "0" + "12" + "0" + "0000" + "345" =
    // "01200000345".
    const QChar last = six[5];
    if (last <= u'2')
        return QStringLiteral("0") + six.left(2) + last + QStringLiteral("0000") + six.mid(2, 3);
    if (last == u'3')
        return QStringLiteral("0") + six.left(3) + QStringLiteral("00000") + six.mid(3, 2);
    if (last == u'4')
        return QStringLiteral("0") + six.left(4) + QStringLiteral("00000") + six.mid(4, 1);
    // Sixth digits 5 to 9 end the number, after the first five digits and four zeros.
    return QStringLiteral("0") + six.left(5) + QStringLiteral("0000") + last;
}

// Weights alternate 3 and 1 counted from the rightmost digit, which gets 3. The outer `% 10` turns
// a sum that is already a multiple of ten into 0. Example: "123450" gives 0·3 + 5 + 4·3 + 3 + 2·3
// + 1 = 27, so the digit is (10 − 7) % 10 = 3.
int gs1CheckDigit(const QString &digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digits[i].digitValue() * ((digits.size() - i) % 2 == 1 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// `typ` is passed as --typ and `text` as --text. `options` are appended after the common
// arguments.
struct RoundTrip {
    const char *typ;
    const char *text;
    const char *decoded; // zbarimg's line
    QStringList options;
};

TEST(BarcodeCommand, ImagesDecodeToTheirText)
{
    KV_REQUIRE_TOOL("zbarimg");
    // A UPC-E number whose check digit over its six digits is also the check digit of its
    // UPC-A form, so that the parity the symbol carries is the standard's.
    QString upcE;
    // Tries numbers upward from 123450 until one agrees. 123450 itself fails: its six digits give
    // 3, but "01200000345" sums to 35 and gives 5. Every number in the loop stays six digits long,
    // so `six[5]` in `expandUpcE` exists.
    for (int n = 123450; upcE.isEmpty(); ++n) {
        const QString six = QString::number(n);
        if (gs1CheckDigit(six) == gs1CheckDigit(expandUpcE(six)))
            upcE = six;
    }
    const QString upcECheck = QString::number(gs1CheckDigit(upcE));
    // Holds "UPC-E:0", the six digits and the check digit. The UPC-E case below points into this
    // buffer, so it must outlive `cases`.
    const QByteArray upcELine = ("UPC-E:0" + upcE + upcECheck).toLatin1();
    // Types are given both in engine form (bcCode…) and in plain spellings. The "EAN13" case with
    // --checksum passes twelve digits and expects the command to add the 7. The last case repeats
    // EAN-13 with other module and ratio options.
    const RoundTrip cases[] = {
        {"bcCodeEAN13", "5901234123457", "EAN-13:5901234123457", {}},
        {"EAN13", "590123412345", "EAN-13:5901234123457", {"--checksum"}},
        {"bcCodeEAN8", "96385074", "EAN-8:96385074", {}},
        {"bcCodeUPC_A", "036000291452", "UPC-A:036000291452", {}},
        {"bcCodeUPC_E0", upcELine.constData() + 7, upcELine.constData(), {}},
        {"bcCode128B", "Code 128", "CODE-128:Code 128", {}},
        {"bcCode128A", "ABC-123", "CODE-128:ABC-123", {}},
        {"bcCode128C", "12345678", "CODE-128:12345678", {}},
        {"bcCode39", "CODE39", "CODE-39:CODE39", {}},
        {"bcCode93", "TEST93", "CODE-93:TEST93", {}},
        {"Code93 Extended", "Ab$%+-./", "CODE-93:Ab$%+-./", {}},
        {"bcCodeEAN13", "5901234123457", "EAN-13:5901234123457", {"--modul", "3", "--ratio", "2.5"}},
    };
    QTemporaryDir dir;
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " " + c.text);
        // Every case writes to the same file. Removing it first means a run that writes nothing
        // cannot pass by decoding the previous case's image.
        const QString png = dir.filePath(QStringLiteral("symbol.png"));
        QFile::remove(png);
        QStringList arguments{"--typ", c.typ, "--text", c.text, "--modul", "2", "--height", "60"};
        arguments += c.options;
        arguments += QStringList{"--png", png};
        const CommandRun run = barcode(arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // The expected lines name UPC-A and UPC-E, and these zbarimg options turn on those
        // symbologies.
        EXPECT_EQ(zbarDecode(png, {"-Supca.enable", "-Supce.enable"}), QString::fromLatin1(c.decoded));
    }
}

// Supplement symbols drawn on their own, without a main symbol beside them. zbarimg reads them
// only with its EAN-2 and EAN-5 decoders enabled.
TEST(BarcodeCommand, AddOnsDecodeBesideNothing)
{
    KV_REQUIRE_TOOL("zbarimg");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("addon.png"));
    for (const auto &[typ, text, decoded] : {std::tuple{"bcCodeUPC_Supp5", "52495", "EAN-5:52495"},
                                             std::tuple{"bcCodeUPC_Supp2", "12", "EAN-2:12"}}) {
        SCOPED_TRACE(typ);
        const CommandRun run =
            barcode({"--typ", typ, "--text", text, "--modul", "2", "--height", "60", "--png", png});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(zbarDecode(png, {"-Sean2.enable", "-Sean5.enable"}), QString::fromLatin1(decoded));
    }
}

TEST(BarcodeCommand, PrintsCodesModulesAndTheTextTheEncodingLeft)
{
    // With --codes, stdout holds the code line and then the text as encoded.
    CommandRun run = barcode({"--typ", "bcCode128C", "--text", "12345", "--codes"});
    EXPECT_EQ(run.status, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("605171"))); // start C: 211232
    // Five digits come back as six with a leading zero, since set C takes digits in pairs.
    EXPECT_EQ(lines[1], QStringLiteral("012345"));

    // --modules prints one line of 0s and 1s. An EAN-8 symbol is 67 modules wide.
    run = barcode({"--typ", "EAN8", "--text", "96385074", "--modules"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              QStringLiteral("1010001011010111101111010110111010101001110111001010001001011100101\n"));

    // A text the type rejects gives status 1 and one stderr line prefixed with the program name,
    // and writes nothing on stdout.
    run = barcode({"--typ", "EAN13", "--text", "12A", "--codes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("za-zavevoz: Barcode must be numeric\n"));
    EXPECT_TRUE(run.out.isEmpty());

    run = barcode({"--typ", "bcCode93", "--text", "abc", "--codes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("za-zavevoz: TBarcode:Code93 bad Data <abc>\n"));

    // The engine's single-byte text reaches the terminal as UTF-8.
    run = barcode({"--typ", "bcCode93", "--text", QStringLiteral("Aé"), "--codes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("za-zavevoz: TBarcode:Code93 bad Data <Aé>\n"));

    // When no character at all can be encoded, it is an error with status 1. The next test covers
    // texts where only some characters fail, which get a warning.
    run = barcode({"--typ", "Code39", "--text", "abc", "--codes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              QStringLiteral("za-zavevoz: TBarcode: no character of <abc> can be encoded as Code39\n"));
    EXPECT_TRUE(run.out.isEmpty());
}

// A text that is only partly drawable still succeeds. Code128A draws its lowercase 'b' as a space.
// Code39 leaves out 'a' and 'b', which makes two, while '-' and '1' are kept. Code128B draws all
// of "Ab1" and warns of nothing.
TEST(BarcodeCommand, WarnsOfCharactersTheTypeCannotDraw)
{
    const struct {
        const char *typ;
        const char *text;
        const char *warning;
    } cases[] = {
        {"Code128A", "Ab1",
         "za-zavevoz: warning: 1 character(s) of the text cannot be drawn in Code128A and were "
         "drawn as a space\n"},
        {"Code39", "ab-1",
         "za-zavevoz: warning: 2 character(s) of the text cannot be drawn in Code39 and were left "
         "out\n"},
        {"Code128B", "Ab1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typ);
        const CommandRun run = barcode({"--typ", c.typ, "--text", c.text, "--codes"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, QString::fromLatin1(c.warning));
        // In these cases stdout holds exactly one line.
        EXPECT_EQ(run.out.count(u'\n'), 1);
    }
}

// POSTNET's short bars hang from the top edge: the second line is the bottom edge, where only
// the full bars reach.
TEST(BarcodeCommand, ModulesOfShortBarsAreTwoLines)
{
    const CommandRun run = barcode({"--typ", "PostNet", "--text", "0", "--modules"});
    EXPECT_EQ(run.status, 0);
    // Each bar is one module followed by two of space, so seven bars make 6·3 + 1 = 19 modules.
    // The top line has all seven bars, and the bottom line only the four that reach it.
    EXPECT_EQ(run.out, QStringLiteral("100"
                                      "100100100100100"
                                      "1\n"
                                      "100"
                                      "100100000000000"
                                      "1\n"));
}

TEST(BarcodeCommand, AcceptsTheCommonSpellingsOfTypeNames)
{
    const struct {
        const char *spelling;
        const char *name;
    } cases[] = {
        {"EAN-13", "EAN13"},     {"ean 8", "EAN8"},
        {"Code128", "Code128B"}, {"code-128a", "Code128A"},
        {"Codabar", "Codebar"},  {"UPC-A", "UPC_A"},
        {"GS1-128", "EAN128B"},  {"code39 extended", "Code39 Extended"},
    };
    // A spelling passes when it succeeds and prints the same codes as the canonical name. Only the
    // spelled run's status is checked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spelling);
        const CommandRun spelled = barcode({"--typ", c.spelling, "--text", "12", "--codes"});
        const CommandRun named = barcode({"--typ", c.name, "--text", "12", "--codes"});
        EXPECT_EQ(spelled.status, 0) << spelled.err.toStdString();
        EXPECT_EQ(spelled.out, named.out);
    }
    // An unknown type is a usage error with status 2. Its single line lists the accepted names,
    // including both "Codebar" and "Codabar".
    const CommandRun unknown = barcode({"--typ", "QR", "--text", "1", "--codes"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.count(u'\n'), 1);
    for (const char *name : {"2_5_interleaved", "Code128A", "Codebar", "EAN128C", "Codabar"})
        EXPECT_TRUE(unknown.err.contains(QLatin1String(name))) << name;
}

TEST(BarcodeCommand, BadCommandLinesAreOneLineAndStatusTwo)
{
    // The lines are, in order: no type; an unknown type; no text; no output chosen; two outputs at
    // once; a module of 50 (the budget test uses 49); an unknown --show-text value; and an unknown
    // option.
    const QStringList bad[] = {
        {"--text", "1", "--codes"},
        {"--typ", "NoSuch", "--text", "1", "--codes"},
        {"--typ", "EAN13", "--codes"},
        {"--typ", "EAN13", "--text", "1"},
        {"--typ", "EAN13", "--text", "1", "--codes", "--modules"},
        {"--typ", "EAN13", "--text", "1", "--modul", "50", "--codes"},
        {"--typ", "EAN13", "--text", "1", "--show-text", "all", "--codes"},
        {"--typ", "EAN13", "--text", "1", "--bogus", "--codes"},
    };
    for (const QStringList &arguments : bad) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CommandRun run = barcode(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.count(u'\n'), 1);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(BarcodeCommand, HelpListsTheOptionsAndTypes)
{
    // Both help spellings must exit 0 and name every option and some sample types on stdout.
    for (const char *help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const CommandRun run = barcode({help});
        EXPECT_EQ(run.status, 0);
        for (const char *option : {"--typ", "--text", "--checksum", "--method", "--modul", "--ratio",
                                   "--angle", "--show-text", "--height", "--text-font", "--font-size",
                                   "--color", "--color-bar", "--codes", "--modules", "--png", "--svg"})
            EXPECT_TRUE(run.out.contains(QLatin1String(option))) << option;
        for (const char *name : {"2_5_matrix", "Code93 Extended", "UPC Supp5", "EAN128A", "Codabar"})
            EXPECT_TRUE(run.out.contains(QLatin1String(name))) << name;
    }
}

// Dark pixels' bounding box; empty when there are none.
QRect darkBox(const QImage &image)
{
    // A default QRect is null, and the first `|=` replaces it with that pixel's 1×1 rect. An image
    // with no pixel below gray 128 therefore yields a null box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage renderedSvg(const QString &file)
{
    QSvgRenderer renderer(file);
    // A new QImage's pixels are uninitialised, so it is filled white first. That way, areas the
    // SVG leaves unpainted read as light.
    QImage image(renderer.viewBox().size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// At every angle the image holds the symbol and the text lines where they are painted, inside
// a quiet zone: nothing dark comes near the edges.
TEST(BarcodeCommand, ImagesHoldTurnedSymbolsAndTheirText)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("symbol.png"));
    const QString svg = dir.filePath(QStringLiteral("symbol.svg"));
    // Covers five angles, one of them not a right angle, times three text modes. Each combination
    // is checked as both PNG and SVG.
    for (const char *angle : {"0", "90", "180", "270", "30"}) {
        for (const char *show : {"none", "code", "both"}) {
            SCOPED_TRACE(std::string(angle) + " degrees, text " + show);
            const QStringList arguments{
                "--typ", "EAN13",   "--text", "5901234123457", "--modul", "2",           "--height",
                "40",    "--angle", angle,    "--show-text",   show,      "--font-size", "14"};
            ASSERT_EQ(barcode(arguments + QStringList{"--png", png}).status, 0);
            ASSERT_EQ(barcode(arguments + QStringList{"--svg", svg}).status, 0);
            for (const QImage &image : {QImage(png), renderedSvg(svg)}) {
                ASSERT_FALSE(image.isNull());
                const QRect box = darkBox(image);
                // With --modul 2 this makes a margin of 22 pixels that must stay light on every
                // side.
                const int quiet = 12 * 2 - 2; // a pixel of anti-aliasing either way
                EXPECT_TRUE(image.rect().adjusted(quiet, quiet, -quiet, -quiet).contains(box))
                    << "image " << image.width() << "x" << image.height() << ", dark " << box.x() << ","
                    << box.y() << " " << box.width() << "x" << box.height();
            }
            // The text-bearing image is loaded before the bare run overwrites the same file, so
            // this order matters. Area rather than width is compared, because at 90 and 270
            // degrees the text grows the other dimension.
            if (std::strcmp(show, "none") != 0) {
                // The text makes the image larger than the symbol alone.
                const QImage withText(png);
                ASSERT_EQ(barcode({"--typ", "EAN13", "--text", "5901234123457", "--modul", "2", "--height",
                                   "40", "--angle", angle, "--show-text", "none", "--png", png})
                              .status,
                          0);
                const QImage bare(png);
                EXPECT_GT(qint64(withText.width()) * withText.height(), qint64(bare.width()) * bare.height());
            }
        }
    }
}

TEST(BarcodeCommand, ColoursAndFontOfTheImage)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("symbol.png"));
    const QStringList symbol{"--typ", "EAN8", "--text", "96385074", "--modul", "2", "--height", "40"};
    // With no text, the picture is expected to hold exactly two colours, the --color yellow and
    // the blue bars, with no blended pixels.
    ASSERT_EQ(barcode(symbol + QStringList{"--show-text", "none", "--color", "#ffff00", "--color-bar", "blue",
                                           "--png", png})
                  .status,
              0);
    QImage image(png);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(colours, (QSet<QRgb>{0xFFFF00, 0x0000FF}));

    ASSERT_EQ(barcode(symbol + QStringList{"--font-size", "10", "--png", png}).status, 0);
    const int small = QImage(png).height();
    ASSERT_EQ(
        barcode(symbol + QStringList{"--font-size", "30", "--text-font", "DejaVu Sans", "--png", png}).status,
        0);
    // The 30-point font must make the image more than 15 pixels taller than the 10-point one.
    EXPECT_GT(QImage(png).height(), small + 15);

    // A colour with five hex digits is a usage error, with status 2 and one line.
    const CommandRun bad = barcode(symbol + QStringList{"--color", "#12345", "--png", png});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.count(u'\n'), 1);
}

// Images beyond the budget are refused before any painting, in one line, and leave no file,
// nor touch one already there.
TEST(BarcodeCommand, RefusesImagesOverThePixelBudget)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("big.png"));
    const QString svg = dir.filePath(QStringLiteral("old.svg"));
    {
        QFile old(svg);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The first case is a very long symbol, the second is 100000 digits of POSTNET, and the third
    // is a tall symbol turned 45 degrees into an SVG.
    const struct {
        QStringList arguments;
    } cases[] = {
        {{"--typ", "Code39", "--text", QString(5000, u'A'), "--modul", "49", "--png", png}},
        {{"--typ", "PostNet", "--text", QString(100000, u'7'), "--png", png}},
        {{"--typ", "EAN13", "--text", "1", "--height", "10000", "--modul", "49", "--angle", "45", "--svg",
          svg}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.first(2).join(u' ').toStdString());
        const CommandRun run = barcode(c.arguments);
        EXPECT_EQ(run.status, 1);
        // The error must be a single line. Only the first 500 characters are echoed if it is not.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.left(500).toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("za-zavevoz: the image would be ")));
        // Each refusal must leave no PNG behind.
        EXPECT_FALSE(QFile::exists(png));
    }
    QFile old(svg);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // The only file left in the folder is the untouched SVG.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.svg")});
}

TEST(BarcodeCommand, WritesAnSvg)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("symbol.svg"));
    const CommandRun run = barcode({"--typ", "EAN13", "--text", "5901234123457", "--svg", svg});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_TRUE(content.contains("<svg"));
    // Besides the `<svg` tag, the file must hold at least 59 rect elements.
    EXPECT_GE(content.count("<rect"), 59); // every element, besides the background
}

} // namespace
