// "Visualizar" in the label dialog and the offsets of the configuration's ports.
#include "host/DplJob.h"
#include "host/DplPreview.h"
#include "host/PortDelivery.h"

#include "LabelJobFixture.h"

#include <QFile>

using namespace kv;

namespace {

class DplPreviewTest : public LabelJobTest {
protected:
    void SetUp() override
    {
        LabelJobTest::SetUp();
        // Jobs are caught in the sent list instead of going to a port, so tests can check what
        // Imprimir would send, or that nothing was sent.
        dialog->JobSink = [this](const QByteArray &job) { sent.append(job); };
        dialog->EDescricao->setText(QStringLiteral("CAMISA"));
        dialog->eBarCode->setText(QStringLiteral("96385074"));
        dialog->EAdicionais->setLines({QStringLiteral("P")});
        dialog->EValor->setValue(12.5);
        dialog->EQtdCopias->setValue(1);
    }

    QString ini() const { return systemDir() + QStringLiteral("/Za_Zavevoz.ini"); }

    // Clicks "Visualizar" and returns the window it opened.
    DplPreview *preview()
    {
        dialog->BVisualizar->click();
        const QList<DplPreview *> windows = dialog->findChildren<DplPreview *>();
        // Each click may open a further window, so the newest child is the one this click opened.
        // The result is null when the click opened none.
        return windows.isEmpty() ? nullptr : windows.last();
    }

    QList<QByteArray> sent;
};

TEST_F(DplPreviewTest, ButtonServesTheLabelPrinterTypesAndOffsetsTheThermalJob)
{
    const struct {
        QString type;
        bool preview;
        bool offsets;
    } cases[] = {{WindowsPrinterType, false, false},
                 {ThermalPrinterType, true, true},
                 {QStringLiteral("Zebra"), false, true},
                 {TagTemplateType, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // Changing the printer type alone toggles the preview button and the two offset fields.
        // Only the thermal printer gets both, while Zebra gets offsets without a preview and the
        // tag template gets a preview without offsets.
        Confs->CbTipoImpressora->setText(c.type);
        EXPECT_EQ(dialog->BVisualizar->isEnabled(), c.preview);
        EXPECT_EQ(Confs->ERowOffset->isEnabled(), c.offsets);
        EXPECT_EQ(Confs->EColumnOffset->isEnabled(), c.offsets);
    }
}

TEST_F(DplPreviewTest, ShowsTheThermalJobImprimirSendsWithoutSendingIt)
{
    configure(ThermalPrinterType, QStringLiteral("COM2"));
    Confs->ERowOffset->setValue(20);
    DplPreview *window = preview();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(messages(), QString());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->problems(), QString());

    print();
    ASSERT_EQ(sent.size(), 1);
    // A row offset of 20 moves CAMISA from row 0076 to 0096, with column 0010 left as it was. The
    // preview picture equals a fresh rendering of exactly the bytes that Imprimir sent.
    EXPECT_TRUE(sent.first().contains("\r111100000960010CAMISA\r")) << sent.first().toStdString();
    EXPECT_EQ(window->picture(), RenderDplJob(ParseDplJob(sent.first())));
}

TEST_F(DplPreviewTest, ListsTheRecordsThePrinterWouldRefuse)
{
    configure(ThermalPrinterType);
    dialog->eBarCode->setText(QStringLiteral("7891234567895"));
    DplPreview *window = preview();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->problems().startsWith(QStringLiteral("linha 15: EAN-8 exige 7 ou 8 dígitos")))
        << window->problems().toStdString();
    // There is one newline per refused code record: six in all, for the two bands.
    EXPECT_EQ(window->problems().count(QLatin1Char('\n')), 6);
}

TEST_F(DplPreviewTest, ShowsTheFilledTagTemplateAndLeavesTheDialogAsItIs)
{
    const QString path = dir.path() + QStringLiteral("/tag.prn");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The template uses CRLF line ends and carries field names that the dialog fills in before the
    // preview and the print.
    file.write("\x02L\r\nD11\r\n1911A1000500050 0DESCMERC\r\n1F2205000100050BARCODESD\r\nQ0001\r\nE\r\n");
    file.close();
    configure(TagTemplateType, QStringLiteral("COM1"), path);
    dialog->CPadrao->setText(QStringLiteral("EAN 13"));
    dialog->eBarCode->setText(QStringLiteral("7891234567895"));

    DplPreview *window = preview();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->problems(), QString());
    // Printing cuts the code field to its first twelve digits; the picture does not.
    EXPECT_EQ(dialog->eBarCode->text(), QStringLiteral("7891234567895"));
    EXPECT_TRUE(sent.isEmpty());

    print();
    ASSERT_EQ(sent.size(), 1);
    // Only printing shortens the code field, so the text is checked both before and after print.
    EXPECT_EQ(dialog->eBarCode->text(), QStringLiteral("789123456789"));
    EXPECT_EQ(window->picture(), RenderDplJob(ParseDplJob(sent.first())));
}

TEST_F(DplPreviewTest, OffsetsAreKeptPerPortAndRemembered)
{
    configure(ThermalPrinterType, QStringLiteral("COM2"));
    Confs->ERowOffset->setValue(20);
    Confs->EColumnOffset->setValue(-5);
    {
        const IniFile settings(ini());
        // Offsets are stored under keys made from the port name with a suffix for row or column.
        // The value is written as soon as a field changes, before any print.
        EXPECT_EQ(settings.readString(PrinterOffsetsSection, QStringLiteral("COM2.Linha")), QStringLiteral("20"));
        EXPECT_EQ(settings.readString(PrinterOffsetsSection, QStringLiteral("COM2.Coluna")), QStringLiteral("-5"));
    }
    Confs->CbPorta->setText(QStringLiteral("COM1"));
    // Switching to a port with nothing stored shows zeros, and its job keeps the unmoved head
    // 0076/0010.
    EXPECT_EQ(Confs->ERowOffset->AsInteger(), 0);
    EXPECT_EQ(Confs->EColumnOffset->AsInteger(), 0);
    print();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains("\r111100000760010CAMISA\r"));

    Confs->CbPorta->setText(QStringLiteral("COM2"));
    EXPECT_EQ(PrinterConfigurationOf(Confs).offsets, (PrinterOffsets{20, -5}));
    print();
    ASSERT_EQ(sent.size(), 2);
    // Going back to COM2 restores 20 and -5, so the head becomes row 0096 and column 0005.
    EXPECT_TRUE(sent.last().contains("\r111100000960005CAMISA\r")) << sent.last().toStdString();

    // A dialog shown anew finds them; set back to 0 they leave the file.
    dialog->FormShow();
    Confs->CbPorta->setText(QStringLiteral("COM2"));
    EXPECT_EQ(Confs->ERowOffset->AsInteger(), 20);
    Confs->ERowOffset->setValue(0);
    Confs->EColumnOffset->setValue(0);
    // When both values are zero, the port's keys are removed rather than written as 0.
    EXPECT_EQ(IniFile(ini()).keys(PrinterOffsetsSection), QStringList());
}

TEST(PrinterOffsets, PortsThatCannotNameAKeyKeepNoOffsets)
{
    const struct {
        const char *port;
        bool storable;
    } cases[] = {{"COM1", true},     {"LPT1", true},     {"/dev/usb/lp0", true}, {"", false},
                 {" COM1", false},  {"a=b", false},     {"[x]", false},          {"fila;x", false}};
    for (const auto &c : cases)
        EXPECT_EQ(HasStorableOffsets(QString::fromUtf8(c.port)), c.storable) << c.port;
}

} // namespace
