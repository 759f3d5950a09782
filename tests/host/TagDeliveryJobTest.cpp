// A finished tag job on its way to the printer: the serial port, a device, an LPT port, a
// network printer and a print queue.
#include "host/PortDelivery.h"
#include "support/CupsQueue.h"
#include "support/PtyPair.h"
#include "support/TcpListener.h"

#include "LabelJobFixture.h"

#include <QDir>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace kv;

namespace {

const QStringList JobLines = {QStringLiteral("^XA"), QStringLiteral("^FDCALÇA^FS"), QStringLiteral("^XZ")};
const QByteArray JobBytes = "^XA\r\n^FDCAL\xC7"
                            "A^FS\r\n^XZ\r\n";

// Gives a terminal the output conversion a fresh terminal has: each LF sent as CR LF.
bool convertLineFeeds(const QString &device)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios line{};
    bool done = ::tcgetattr(fd, &line) == 0;
    line.c_oflag |= OPOST | ONLCR;
    done = done && ::tcsetattr(fd, TCSANOW, &line) == 0;
    ::close(fd);
    return done;
}

// A loopback port where nothing listens.
int closedPort()
{
    TcpListener listener;
    return listener.port();
}

class TagDeliveryTest : public LabelJobTest {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(WaitForNetworkDeliveries(10000));
        LabelJobTest::TearDown();
    }
    void send(const QString &port)
    {
        runGuarded([&] { dialog->SendTagJob(JobLines, port); });
    }
};

TEST_F(TagDeliveryTest, SerialRouteWritesTheLinesWithCrLfInOneWrite)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid());
    mapPort(QStringLiteral("COM2"), line.device());
    dialog->Com->setPortName(QStringLiteral("COM2"));
    dialog->Com->Open();
    // Any text whose first three letters are COM in any case takes this route.
    send(QStringLiteral("com9"));
    EXPECT_EQ(messages(), QString());
    EXPECT_EQ(line.read(JobBytes.size()), JobBytes);
    dialog->SendTagJob({}, QStringLiteral("COM2"));
    EXPECT_EQ(line.read(), QByteArray());
    EXPECT_FALSE(QFile::exists(jobFile()));
}

TEST_F(TagDeliveryTest, CopyRouteWritesTheJobFileAndCopiesItToADevice)
{
    PtyPair direct, lpt;
    ASSERT_TRUE(direct.isValid() && lpt.isValid());
    // A device given by its path; a terminal sends the bytes as they are, whatever it converted.
    ASSERT_TRUE(convertLineFeeds(direct.device()));
    send(direct.device());
    EXPECT_EQ(messages(), QString());
    EXPECT_EQ(readBytes(jobFile()), JobBytes);
    EXPECT_EQ(direct.read(JobBytes.size()), JobBytes);

    // LPT1 as section Portas maps it.
    mapPort(QStringLiteral("LPT1"), lpt.device());
    send(QStringLiteral("LPT1"));
    EXPECT_EQ(messages(), QString());
    EXPECT_EQ(lpt.read(JobBytes.size()), JobBytes);
    EXPECT_EQ(direct.read(), QByteArray());

    // An empty job still writes its (empty) file and copies it.
    dialog->SendTagJob({}, direct.device());
    EXPECT_EQ(readBytes(jobFile()), QByteArray());
    EXPECT_EQ(direct.read(), QByteArray());
}

TEST_F(TagDeliveryTest, CopyRouteSendsToANetworkPrinter)
{
    TcpListener printer;
    ASSERT_TRUE(printer.isValid());
    send(QStringLiteral("tcp://127.0.0.1:%1").arg(printer.port()));
    EXPECT_EQ(messages(), QString());
    EXPECT_EQ(printer.receive(10000), JobBytes);
    EXPECT_EQ(readBytes(jobFile()), JobBytes);
}

TEST_F(TagDeliveryTest, PortTextsThatAreNoPortAreRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char *port;
        const char *reason;
    } cases[] = {
        {"", "nenhuma porta foi informada"},
        {"LPT1; rm x", "use apenas letras, algarismos e . _ - / : @ +"},
        {"$(reboot)", "use apenas letras, algarismos e . _ - / : @ +"},
        {"lp -o x", "use apenas letras, algarismos e . _ - / : @ +"},
        {"-o x", "não pode começar com \"-\""},
        {"../x", "não pode conter \"..\""},
        {"/dev/../etc/passwd", "não pode conter \"..\""},
        {"/etc/passwd", "um caminho deve ser um dispositivo em /dev"},
        {"x/y", "um caminho deve ser um dispositivo em /dev"},
        {"/dev/shm", "não é um dispositivo de caracteres (impressora ou porta)"},
        {"/dev/kv-nao-existe", "o dispositivo /dev/kv-nao-existe não existe"},
        {"tcp://printer", "uma impressora de rede se informa como tcp://HOST:PORTA"},
        {"tcp://printer:70000", "uma impressora de rede se informa como tcp://HOST:PORTA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        sink->messages.clear();
        send(QString::fromUtf8(c.port));
        EXPECT_EQ(messages(), QStringLiteral(" A porta de impressão \"%1\" não é válida: %2")
                                  .arg(c.port, QString::fromUtf8(c.reason)));
        EXPECT_FALSE(QFile::exists(jobFile()));
    }
    // What section Portas names for an LPT port is checked the same way.
    mapPort(QStringLiteral("LPT2"), QStringLiteral("/tmp/x"));
    sink->messages.clear();
    send(QStringLiteral("LPT2"));
    EXPECT_EQ(messages(),
              QStringLiteral(
                  " A porta de impressão \"LPT2\" não é válida: um caminho deve ser um dispositivo em /dev"));
    EXPECT_FALSE(QFile::exists(jobFile()));
}

// Batch use waits for the copy and hears of its failure; the operator's dialog goes on at once.
TEST_F(TagDeliveryTest, WaitedCopyReportsWhatFailed)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid());
    const QString refused = QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort());
    const struct {
        QString port;
        QString failure; // the message's beginning when waited; empty: delivered
    } cases[] = {
        {line.device(), {}},
        {refused, QStringLiteral("A etiqueta não foi enviada a %1: Connection refused").arg(refused)},
        {QStringLiteral("kv_fila_inexistente"),
         QStringLiteral("O envio de %1 a kv_fila_inexistente falhou: ").arg(jobFile())},
    };
    for (const bool waited : {true, false}) {
        dialog->WaitForDelivery = waited;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.port.toStdString() + (waited ? " waited" : " detached"));
            sink->messages.clear();
            send(c.port);
            if (waited && !c.failure.isEmpty()) {
                EXPECT_TRUE(messages().startsWith(c.failure)) << messages().toStdString();
            } else {
                EXPECT_EQ(messages(), QString());
            }
        }
        EXPECT_EQ(line.read(JobBytes.size()), JobBytes);
    }
}

TEST_F(TagDeliveryTest, JobFileThatCannotBeWrittenStartsNoCopy)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid());
    ASSERT_TRUE(QDir().mkpath(jobFile())); // a folder where the file belongs
    send(line.device());
    EXPECT_TRUE(messages().startsWith(QStringLiteral("Cannot create file \"%1\".").arg(jobFile())))
        << messages().toStdString();
    EXPECT_EQ(line.read(), QByteArray());
}

TEST_F(TagDeliveryTest, LowerCaseComTakesTheSerialRouteAndFailsAtTheWrite)
{
    writeBytes(dir.filePath(QStringLiteral("modelo.prn")), "BARCODECD\n");
    configure(TagTemplateType, QStringLiteral("com2"), dir.filePath(QStringLiteral("modelo.prn")));
    // Only the exact items COM1 and COM2 name the port component's port.
    Confs->CbPortaChange();
    EXPECT_EQ(dialog->Com->PortName(), QString());
    print();
    EXPECT_EQ(messages(), QStringLiteral("Write error on com port \"\": the port is not open"));
    EXPECT_FALSE(QFile::exists(jobFile()));
}

// The queue route, through the private CUPS scheduler, to a network printer of the test's own.
TEST_F(TagDeliveryTest, CopyRouteHandsTheJobToAPrintQueue)
{
    KV_NEED_CUPS_SCHEDULER();
    CupsQueue queue(QStringLiteral("tag_job"));
    ASSERT_TRUE(queue.isValid()) << queue.error().toStdString();
    send(queue.name());
    EXPECT_EQ(messages(), QString());
    EXPECT_EQ(queue.nextDocument(), JobBytes);
}

} // namespace
