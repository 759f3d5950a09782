// The thermal printer's DPL form, built from the dialog and written to a real serial line.
#include "host/ThermalJob.h"
#include "platform/core/Exceptions.h"
#include "support/PtyPair.h"

#include "LabelJobFixture.h"

using namespace kv;

namespace {

// The form of six labels for "SHIRT", code 7891234567895, memo lines P and M, price 12.5 and
// two copies, one command per line (each line ends in CR; the last has none).
const char *const ExampleForm[] = {
    "\x02L", "C0001", "R0001", "H15", "D11", "SC", "PC", "z",
    // Descriptions and codes: band 2 (rows 76, 39) before band 1 (rows 186, 149).
    "111100000760010SHIRT", "111100000760137SHIRT", "111100000760267SHIRT", "111100001860010SHIRT",
    "111100001860137SHIRT", "111100001860267SHIRT", "1G12020003900357891234567895",
    "1G12020003901687891234567895", "1G12020003902907891234567895", "1G12020014900357891234567895",
    "1G12020014901687891234567895", "1G12020014902907891234567895",
    // Additional data and prices: band 1 (rows 137 down, 115) before band 2 (rows 27 down, 5).
    "121100001370020P", "121100001270020M", "121100001370148P", "121100001270148M", "121100001370278P",
    "121100001270278M", "121202001150290R$ 12,50", "121202001150168R$ 12,50", "121202001150035R$ 12,50",
    "121100000270020P", "121100000170020M", "121100000270148P", "121100000170148M", "121100000270278P",
    "121100000170278M", "121202000050290R$ 12,50", "121202000050168R$ 12,50", "121202000050035R$ 12,50",
    "Q0002", "E"};

QByteArray form(std::initializer_list<const char *> lines)
{
    QByteArray bytes;
    for (const char *line : lines)
        bytes += QByteArray(line) + '\r';
    bytes.chop(1);
    return bytes;
}

class ThermalJobTest : public LabelJobTest {
protected:
    void SetUp() override
    {
        LabelJobTest::SetUp();
        ASSERT_TRUE(line.isValid()) << "socat could not make a pseudo-terminal pair";
        mapPort(QStringLiteral("COM1"), line.device());
        configure(ThermalPrinterType);
        dialog->Com->Open();
        // The example's label: a size present, so the EAN-13 code gets its check digit.
        dialog->EDescricao->setText(QStringLiteral("SHIRT"));
        dialog->eBarCode->setText(QStringLiteral("789123456789"));
        dialog->eGrade->setText(QStringLiteral("M"));
        dialog->CPadrao->setText(QStringLiteral("EAN 13"));
        dialog->EAdicionais->setLines({QStringLiteral("P"), QStringLiteral("M")});
        dialog->EValor->setValue(12.5);
        dialog->EQtdCopias->setValue(2);
    }

    PtyPair line;
};

TEST_F(ThermalJobTest, ExampleFormArrivesAtTheSerialLineByteForByte)
{
    QByteArray expected;
    for (const char *command : ExampleForm)
        expected += QByteArray(command) + '\r';
    expected.chop(1);
    print();
    EXPECT_EQ(messages(), QString());
    EXPECT_EQ(line.read(expected.size()), expected);
}

TEST_F(ThermalJobTest, QuantityOutsideOneTo9999IsRefusedBeforeAnythingIsSent)
{
    const struct {
        int copies;
        const char *quantity; // null: refused
    } cases[] = {{12, "Q0012\rE"}, {1, "Q0001\rE"},  {9999, "Q9999\rE"},
                 {0, nullptr},     {10000, nullptr}, {-3, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copies);
        sink->messages.clear();
        dialog->EQtdCopias->setValue(c.copies);
        print();
        const QByteArray sent = line.read(c.quantity ? 100 : 0);
        if (c.quantity) {
            EXPECT_TRUE(sent.endsWith(c.quantity)) << sent.right(20).toStdString();
            EXPECT_EQ(messages(), QString());
        } else {
            EXPECT_EQ(sent, QByteArray());
            EXPECT_EQ(messages(), QStringLiteral(" A quantidade de cópias deve estar entre 1 e 9999 para a "
                                                 "impressora térmica; foi informado %1")
                                      .arg(c.copies));
        }
    }
}

TEST(ThermalJob, WithoutAdditionalDataTheCodesAreFollowedByTheQuantity)
{
    ThermalJobValues v;
    v.description = QStringLiteral("CALÇA");
    v.code = QStringLiteral("123");
    v.price = QStringLiteral("R$ 1,00"); // not printed without additional data
    v.copies = 1;
    const QByteArray job = BuildThermalJob(v);
    EXPECT_TRUE(job.contains("1G1202001490290123\rQ0001\rE")) << job.toStdString();
    EXPECT_FALSE(job.contains("R$"));
    // Single-byte text for the printer.
    EXPECT_TRUE(job.contains("111100000760010CAL\xC7"
                             "A\r"));
}

TEST_F(LabelJobTest, AdditionalDataBelowTheLabelIsNotSent)
{
    dialog->EAdicionais->setLines(
        {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("L4")});
    // Band 2 has room for three lines (rows 27, 17, 7); band 1 for all four.
    EXPECT_EQ(dialog->AdditionalDataRecords(QStringLiteral("278"), 270),
              QString::fromLatin1(form({"121100000270278L1", "121100000170278L2", "121100000070278L3", ""})));
    EXPECT_EQ(dialog->AdditionalDataRecords(QStringLiteral("020"), 1370),
              QString::fromLatin1(form(
                  {"121100001370020L1", "121100001270020L2", "121100001170020L3", "121100001070020L4", ""})));

    ThermalJobValues v;
    v.additional = dialog->EAdicionais->Lines();
    const QByteArray job = BuildThermalJob(v);
    EXPECT_FALSE(job.contains("-30")) << job.toStdString();
    EXPECT_TRUE(job.contains(form({"121100000070278L3", "121202000050290"})));
}

TEST_F(LabelJobTest, ThermalJobOnAnLptPortFailsAtTheWriteAndWritesNoFile)
{
    configure(ThermalPrinterType, QStringLiteral("LPT1"));
    Confs->CbPortaChange();
    EXPECT_EQ(dialog->Com->PortName(), QString());
    dialog->EQtdCopias->setValue(1);
    print();
    EXPECT_EQ(messages(), QStringLiteral("Write error on com port \"\": the port is not open"));
    EXPECT_FALSE(QFile::exists(jobFile()));
}

} // namespace
