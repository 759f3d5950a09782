// The picture of a DPL job: the thermal job of a product read back and drawn, records the picture
// leaves out, and jobs that cannot be read.
#include "host/DplJob.h"
#include "host/PrinterOffsets.h"
#include "host/ThermalJob.h"
#include "platform/core/Exceptions.h"
#include "support/ExternalTools.h"
#include "support/RecordingSink.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A product whose code the thermal job's letter G (EAN-8) can print.
ThermalJobValues sampleProduct()
{
    // Slot values that the thermal job builder lays out twice, once per band. Two copies let the
    // parsed form's quantity be checked against the product.
    ThermalJobValues v;
    v.description = QStringLiteral("CAMISA");
    v.code = QStringLiteral("96385074");
    v.additional = {QStringLiteral("P")};
    v.price = QStringLiteral("R$ 12,50");
    v.copies = 2;
    return v;
}

QByteArray job(std::initializer_list<const char *> lines)
{
    QByteArray bytes;
    for (const char *line : lines)
        bytes += QByteArray(line) + '\r';
    return bytes;
}

// The footprint of an element in the picture of its form, whose height is `height`.
QRect inPicture(const DplElement &e, int height)
{
    // The footprint's y counts dots upward from the foot of the label, while a QImage counts rows
    // downward from the top. The rectangle is therefore flipped: with a height of 600 and a
    // footprint at y 300 that is 30 high, the picture rectangle starts at row 600 - 300 - 30 =
    // 270.
    const QRect f = e.footprint();
    return QRect(f.x(), height - f.y() - f.height(), f.width(), f.height());
}

bool hasInk(const QImage &image, const QRect &area)
{
    // Clips to the image first, so an area reaching past the edge only tests the part that was
    // drawn.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

bool allInk(const QImage &image, const QRect &area)
{
    // Unlike hasInk, no clipping is done: a dot outside the image counts as blank, so an area that
    // overruns the picture fails.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!image.rect().contains(x, y) || image.pixel(x, y) == qRgb(255, 255, 255))
                return false;
    return true;
}

// Every dark dot lies within one of the areas.
bool inkOnlyWithin(const QImage &image, const QList<QRect> &areas)
{
    // Walks every pixel of the picture, so a stray mark anywhere outside the listed areas makes
    // the check fail.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255) &&
                std::none_of(areas.begin(), areas.end(), [x, y](const QRect &r) { return r.contains(x, y); }))
                return false;
    return true;
}

class DplJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv, so they are static to outlive this call.
        // The application is made once for the whole process and reused by later tests.
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

TEST_F(DplJobTest, ThermalJobOfAProductDrawsEachRecordWhereItsHeadPutsIt)
{
    // At 300 dpi a hundredth of an inch is 3 dots; C0001 and R0001 add one to every position.
    const DplJob parsed = ParseDplJob(BuildThermalJob(sampleProduct()), 300);
    EXPECT_EQ(parsed.problemReport(), QString());
    ASSERT_EQ(parsed.forms.size(), 1);
    const DplForm &form = parsed.forms.first();
    EXPECT_EQ(form.quantity, 2);

    struct Expected {
        const char *text;
        DplElement::Kind kind;
        int row, column; // as the record head says
    };
    const Expected expected[] = {
        {"CAMISA", DplElement::Text, 76, 10},      {"CAMISA", DplElement::Text, 186, 267},
        {"96385074", DplElement::Barcode, 39, 35}, {"96385074", DplElement::Barcode, 149, 290},
        {"P", DplElement::Text, 137, 20},          {"P", DplElement::Text, 27, 278},
        {"R$ 12,50", DplElement::Text, 115, 290},  {"R$ 12,50", DplElement::Text, 5, 35},
    };
    for (const Expected &x : expected) {
        SCOPED_TRACE(std::string(x.text) + " at row " + std::to_string(x.row));
        // The head's row and column are in hundredths of an inch; one is added to each and the sum
        // is multiplied by 3. For the first CAMISA, row 76 and column 10 give the origin (33,
        // 231).
        const QPoint origin(3 * (x.column + 1), 3 * (x.row + 1));
        // The element must match on origin, kind and text together; a barcode is compared by its
        // human-readable text rather than its text field.
        const auto found = std::find_if(form.elements.begin(), form.elements.end(), [&](const DplElement &e) {
            return e.origin == origin && e.kind == x.kind &&
                   (e.kind == DplElement::Text ? e.text : e.humanReadable) == QLatin1String(x.text);
        });
        EXPECT_NE(found, form.elements.end());
    }
    // Six descriptions, six codes, three data lines and three prices a band.
    EXPECT_EQ(form.elements.size(), 6 + 6 + 6 + 6);

    // After all elements are known to be present, every footprint must hold some ink, and no ink
    // may fall outside the union of footprints.
    const QImage picture = RenderDplForm(form);
    QList<QRect> areas;
    for (const DplElement &e : form.elements) {
        areas.append(inPicture(e, picture.height()));
        EXPECT_TRUE(hasInk(picture, areas.last())) << "line " << e.line;
    }
    EXPECT_TRUE(inkOnlyWithin(picture, areas));
}

TEST_F(DplJobTest, EveryCodeOfThePictureDecodesToTheProductCode)
{
    // The decoding is done by the external zbarimg program, so this test depends on that tool
    // being available.
    KV_REQUIRE_TOOL("zbarimg");
    QTemporaryDir dir;
    const DplForm form = ParseDplJob(BuildThermalJob(sampleProduct())).forms.first();
    const QImage picture = RenderDplForm(form);
    int codes = 0;
    for (const DplElement &e : form.elements) {
        if (e.kind != DplElement::Barcode)
            continue;
        SCOPED_TRACE(e.line);
        // Each symbol on its own, in quiet zones of white (the last column ends at the picture's
        // edge): zbarimg reports symbols of equal data once.
        const QRect area = inPicture(e, picture.height());
        // The symbol is copied onto a white canvas that is 40 dots larger, leaving 20 dots of
        // margin on every side.
        QImage symbol(area.size() + QSize(40, 40), QImage::Format_RGB32);
        symbol.fill(Qt::white);
        // The QPainter is a temporary, so it is destroyed at the end of this statement and the
        // drawing is finished before the image is saved.
        QPainter(&symbol).drawImage(QPoint(20, 20), picture, area);
        // Every symbol is written to the same file, overwriting the previous one; each decode
        // reads only the current symbol.
        const QString png = dir.filePath(QStringLiteral("code.png"));
        ASSERT_TRUE(symbol.save(png));
        EXPECT_EQ(zbarDecode(png), QStringLiteral("EAN-8:96385074"));
        ++codes;
    }
    EXPECT_EQ(codes, 6);
}

TEST_F(DplJobTest, ThirteenDigitsUnderLetterGAreReportedNotDrawn)
{
    ThermalJobValues v = sampleProduct();
    v.code = QStringLiteral("7891234567895");
    const DplJob parsed = ParseDplJob(BuildThermalJob(v));
    // The code records follow STX L, the seven set-up lines and the six descriptions.
    ASSERT_EQ(parsed.problems.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(parsed.problems[i].line, 15 + i);
        EXPECT_TRUE(parsed.problems[i].message.startsWith(QStringLiteral("EAN-8 exige 7 ou 8 dígitos")))
            << parsed.problems[i].message.toStdString();
    }
    // A code that is refused leaves no barcode element behind. Only the problem list records it.
    for (const DplElement &e : parsed.forms.first().elements)
        EXPECT_NE(e.kind, DplElement::Barcode);
}

TEST_F(DplJobTest, AnOffsetMovesEveryElementByItselfAndNothingElse)
{
    const ThermalJobValues plain = sampleProduct();
    ThermalJobValues moved = plain;
    moved.offsets = {20, 20};
    const QByteArray plainJob = BuildThermalJob(plain);
    const QByteArray movedJob = BuildThermalJob(moved);
    // The moved head holds row 0096 and column 0030, which is 20 more than the 76 and 10 of the
    // unmoved CAMISA. The other two checks show the same shift on a barcode and a data line.
    EXPECT_TRUE(movedJob.contains("\r111100000960030CAMISA\r")) << movedJob.toStdString();
    EXPECT_TRUE(movedJob.contains("\r1G12020016903109638507")) << movedJob.toStdString();
    EXPECT_TRUE(movedJob.contains("\r121100001570040P\r")) << movedJob.toStdString();

    // 20 hundredths of an inch are 60 dots at 300 dpi.
    const DplForm before = ParseDplJob(plainJob, 300).forms.first();
    const DplForm after = ParseDplJob(movedJob, 300).forms.first();
    ASSERT_EQ(after.elements.size(), before.elements.size());
    for (qsizetype i = 0; i < before.elements.size(); ++i) {
        // The copy takes the earlier origin after the shift is checked. Comparing the footprints
        // afterwards then shows that the offset changed nothing but the position.
        DplElement e = after.elements[i];
        EXPECT_EQ(e.origin, before.elements[i].origin + QPoint(60, 60)) << "line " << e.line;
        e.origin = before.elements[i].origin;
        EXPECT_EQ(e.footprint(), before.elements[i].footprint());
        EXPECT_EQ(e.text, before.elements[i].text);
        EXPECT_EQ(e.modules, before.elements[i].modules);
        EXPECT_EQ(e.size, before.elements[i].size);
    }
    // The picture is the same, 60 dots to the right and up.
    const QImage a = RenderDplForm(before);
    const QImage b = RenderDplForm(after);
    // The picture grows by the shift. Since rows count upward, the old content keeps the top rows
    // and starts 60 columns in, leaving an empty strip of 60 at the left and at the bottom.
    ASSERT_EQ(b.size(), a.size() + QSize(60, 60));
    EXPECT_EQ(b.copy(QRect(QPoint(60, 0), a.size())), a);
    EXPECT_FALSE(hasInk(b, QRect(0, 0, 60, b.height())));
    EXPECT_FALSE(hasInk(b, QRect(0, b.height() - 60, b.width(), 60)));
}

TEST_F(DplJobTest, AnOffsetThatMovesARecordOffTheLabelEndsTheJobWithAMessage)
{
    ScopedRecordingSink sink;
    ThermalJobValues v = sampleProduct();
    // With a row offset of -10, the row 5 prices would go to row -5, so building the job throws
    // EAbort and reports exactly one message naming that record.
    v.offsets = {-10, 0}; // the band 2 prices stand at row 5
    EXPECT_THROW(BuildThermalJob(v), EAbort);
    ASSERT_EQ(sink->messages.size(), 1u);
    EXPECT_EQ(sink->messages.front().text,
              QStringLiteral(" O deslocamento de -10 linhas leva o registro \"121202000050290\" para fora da etiqueta"));
}

TEST_F(DplJobTest, RecordsThePictureDoesNotDrawAreListedByLine)
{
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"XQ12", "comando desconhecido \u00ABXQ12\u00BB"},
        {"1911", "registro incompleto \u00AB1911\u00BB: o cabeçalho tem 15 caracteres"},
        // A data line below the label as a record of old sent it.
        {"121100000-30020M", "posição inválida no registro \u00AB121100000-30020M\u00BB: linha \u00AB00-3\u00BB, "
                             "coluna \u00AB0020\u00BB"},
        {"1I000000010001012345", "código de barras \u00ABI\u00BB (Codabar) não é desenhado nesta visualização"},
        {"1#11000001000100X", "tipo de registro desconhecido \u00AB#\u00BB em \u00AB1#11000001000100X\u00BB"},
        {"1X1100000100010Q0010", "linha ou caixa inválida \u00AB1X1100000100010Q0010\u00BB"},
        {"1F00000001000101234567890120", "EAN-13 com dígito verificador errado no registro \u00AB1F0000000100010\u00BB: "
                                         "\u00AB1234567890120\u00BB, esperado 8; a impressora imprime zeros com "
                                         "o dígito esperado"},
        {"1A0000000100010AB\xE7", "Code 39 não representa todos os caracteres de \u00ABAB\u00E7\u00BB"},
        {"1M000000010001012345", "UPC 2 dígitos exige 2 dígitos; o registro \u00AB1M0000000100010\u00BB traz 5 "
                                 "(\u00AB12345\u00BB): a impressora não o imprime"},
        {"1A0000000100010\xE7", "Code 39 recusa \u00AB\u00E7\u00BB: TBarcode: no character of <\u00E7> can be encoded as Code39"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Each bad record sits between one good text record and the closing E. This shows that a
        // bad record is reported alone and does not stop the rest of the form from being read.
        const DplJob parsed = ParseDplJob(job({"\x02L", "D11", "111100000100010OK", c.line, "E"}));
        ASSERT_EQ(parsed.problems.size(), 1);
        EXPECT_EQ(parsed.problems.first().line, 4);
        EXPECT_EQ(parsed.problems.first().message, QString::fromUtf8(c.message));
        // The rest of the form is drawn.
        EXPECT_EQ(parsed.forms.first().elements.size(), 1);
    }
    // The escape is split as "\x02" "f260" because f is a hex digit and would otherwise be read
    // into the escape. Lines outside a form and unknown STX commands are reported, but they do not
    // end the reading.
    const DplJob outside = ParseDplJob(job({"stray", "\x02L", "E", "\x02" "f260"}));
    EXPECT_EQ(outside.problemReport(),
              QStringLiteral("linha 1: texto fora de um formulário (<STX>L ... E): \u00ABstray\u00BB\n"
                             "linha 4: comando <STX>\u00ABf260\u00BB não interpretado\n"));
}

TEST_F(DplJobTest, JobsThatCannotBeReadGiveAClearError)
{
    const struct {
        QByteArray bytes;
        const char *error;
    } cases[] = {
        {QByteArray("\x02L\r111100000760010CAMISA\r1G1202"),
         "Trabalho incompleto: o formulário iniciado na linha 1 não termina com \"E\""},
        {QByteArray("\x02L\rD11\r\x00\x01\xFF\x7F", 11), "O trabalho não é um texto DPL: byte 0x00 na linha 3"},
        {QByteArray(), "O trabalho não tem formulário de etiqueta (<STX>L ... E)"},
        {QByteArray("Q0001\rE"), "O trabalho não tem formulário de etiqueta (<STX>L ... E)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        try {
            ParseDplJob(c.bytes);
            ADD_FAILURE() << "read without error";
        } catch (const DplJobError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
    // Even a complete, empty form throws at a resolution of 600.
    EXPECT_THROW(ParseDplJob(job({"\x02L", "E"}), 600), DplJobError);
}

TEST_F(DplJobTest, RotationsTurnAnElementAboutItsPosition)
{
    // A line 0.5 inch along and 0.1 inch across, from (row 100, column 100), at 300 dpi.
    const struct {
        char rotation;
        QRect footprint; // column, row upwards
    } cases[] = {
        {'1', QRect(300, 300, 150, 30)},
        {'2', QRect(270, 300, 30, 150)},
        {'3', QRect(150, 270, 150, 30)},
        {'4', QRect(300, 150, 30, 150)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rotation);
        // The record's first character is the rotation, which is overwritten per case. No C0001 or
        // R0001 set-up is sent, so no one is added to the position.
        QByteArray record("1X1100001000100l00500010");
        record[0] = c.rotation;
        const DplJob parsed = ParseDplJob(job({"\x02L", record.constData(), "E"}), 300);
        ASSERT_EQ(parsed.forms.first().elements.size(), 1);
        const DplElement &e = parsed.forms.first().elements.first();
        EXPECT_EQ(e.footprint(), c.footprint);
        const QImage picture = RenderDplForm(parsed.forms.first());
        const QRect area = inPicture(e, picture.height());
        // Filled where the footprint is, and nowhere else.
        EXPECT_TRUE(allInk(picture, area));
        EXPECT_TRUE(inkOnlyWithin(picture, {area}));
    }
}

TEST_F(DplJobTest, BoxesAreHollowAndTextCellsFollowTheResidentFontsAndMultipliers)
{
    // A box 1 inch by 0.5 inch with edges of 0.02 inch; font 2 twice as wide and three times as
    // high; at 203 dpi.
    const DplJob parsed = ParseDplJob(
        job({"\x02L", "1X1100000100010b0100005000020002", "122300002000200AB", "101100003000300x", "E"}));
    ASSERT_EQ(parsed.forms.first().elements.size(), 3);
    const DplElement &box = parsed.forms.first().elements[0];
    const DplElement &text = parsed.forms.first().elements[1];
    const DplElement &small = parsed.forms.first().elements[2];
    // The default resolution is 203 dpi. A width of 100 hundredths gives 203 dots, and a height of
    // 50 gives 101.5, which rounds to 102.
    EXPECT_EQ(box.size, QSize(203, 102));
    // Each of the two characters takes a 10-dot cell plus 2 dots of gap, doubled by the width
    // multiplier. The 18-dot height is tripled.
    EXPECT_EQ(text.size, QSize(2 * (2 * 10 + 2 * 2), 3 * 18));
    EXPECT_EQ(small.size, QSize(5 + 1, 7));
    const QImage picture = RenderDplForm(parsed.forms.first());
    const QRect area = inPicture(box, picture.height());
    // The top, bottom and left edges must carry ink. An inset of 6 dots, wider than the roughly
    // 4-dot edge, must carry none, which proves the box is hollow.
    EXPECT_TRUE(hasInk(picture, QRect(area.topLeft(), QSize(area.width(), 2))));
    EXPECT_TRUE(hasInk(picture, QRect(area.bottomLeft() - QPoint(0, 1), QSize(area.width(), 2))));
    EXPECT_TRUE(hasInk(picture, QRect(area.topLeft(), QSize(2, area.height()))));
    EXPECT_FALSE(hasInk(picture, area.adjusted(6, 6, -6, -6)));
}

} // namespace
