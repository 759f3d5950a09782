// The barcode command of the host program, run as a user runs it; its PNG images are read back
// with zbarimg.
#include "support/ExternalTools.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CommandRun {
    int status;
    QString out;
    QString err;
};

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
    const QChar last = six[5];
    if (last <= u'2')
        return QStringLiteral("0") + six.left(2) + last + QStringLiteral("0000") + six.mid(2, 3);
    if (last == u'3')
        return QStringLiteral("0") + six.left(3) + QStringLiteral("00000") + six.mid(3, 2);
    if (last == u'4')
        return QStringLiteral("0") + six.left(4) + QStringLiteral("00000") + six.mid(4, 1);
    return QStringLiteral("0") + six.left(5) + QStringLiteral("0000") + last;
}

int gs1CheckDigit(const QString &digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digits[i].digitValue() * ((digits.size() - i) % 2 == 1 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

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
    for (int n = 123450; upcE.isEmpty(); ++n) {
        const QString six = QString::number(n);
        if (gs1CheckDigit(six) == gs1CheckDigit(expandUpcE(six)))
            upcE = six;
    }
    const QString upcECheck = QString::number(gs1CheckDigit(upcE));
    const QByteArray upcELine = ("UPC-E:0" + upcE + upcECheck).toLatin1();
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
        {"bcCodeEAN13", "5901234123457", "EAN-13:5901234123457", {"--modul", "3", "--ratio", "2.5"}},
    };
    QTemporaryDir dir;
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " " + c.text);
        const QString png = dir.filePath(QStringLiteral("symbol.png"));
        QFile::remove(png);
        QStringList arguments{"--typ", c.typ, "--text", c.text, "--modul", "2", "--height", "60"};
        arguments += c.options;
        arguments += QStringList{"--png", png};
        const CommandRun run = barcode(arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(zbarDecode(png, {"-Supca.enable", "-Supce.enable"}), QString::fromLatin1(c.decoded));
    }
}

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
    CommandRun run = barcode({"--typ", "bcCode128C", "--text", "12345", "--codes"});
    EXPECT_EQ(run.status, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("605171"))); // start C: 211232
    EXPECT_EQ(lines[1], QStringLiteral("012345"));

    run = barcode({"--typ", "EAN8", "--text", "96385074", "--modules"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              QStringLiteral("1010001011010111101111010110111010101001110111001010001001011100101\n"));

    run = barcode({"--typ", "EAN13", "--text", "12A", "--codes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("Barcode must be numeric\n"));
    EXPECT_TRUE(run.out.isEmpty());

    run = barcode({"--typ", "bcCode93", "--text", "abc", "--codes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("TBarcode:Code93 bad Data <abc>\n"));
}

TEST(BarcodeCommand, BadCommandLinesAreOneLineAndStatusTwo)
{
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

TEST(BarcodeCommand, HelpListsTheOptions)
{
    const CommandRun run = barcode({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char *option : {"--typ", "--text", "--checksum", "--method", "--modul", "--ratio", "--angle",
                               "--show-text", "--height", "--codes", "--modules", "--png", "--svg"})
        EXPECT_TRUE(run.out.contains(QLatin1String(option))) << option;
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
    EXPECT_GE(content.count("<polygon") + content.count("<path"), 30);
}

} // namespace
