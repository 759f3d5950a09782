// The serial port component on a real pseudo-terminal line.
#include "platform/devices/ComPort.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace kv;

// A pseudo-terminal has no transmitter to wait for and drains at once, so the wait for a job to
// leave the line shows at the call: the terminals drained, by device name.
static std::vector<std::string> drainedTerminals;

extern "C" int tcdrain(int fd)
{
    static const auto system = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "tcdrain"));
    if (const char *name = ::ttyname(fd))
        drainedTerminals.emplace_back(name);
    return system(fd);
}

namespace {

// A port named as the dialog names it, its device found through the resolver.
void openOn(TComPort &port, const PtyPair &line)
{
    const QString device = line.device();
    port.setDeviceResolver([device](const QString &name) {
        return name == QLatin1String("COM1") ? device : QStringLiteral("/nonexistent/") + name;
    });
    port.Open();
}

TEST(ComPort, OpensTheResolvedDeviceAt9600EightNoneOneWithoutFlowControl)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid()) << "socat could not make a pseudo-terminal pair";
    TComPort port;
    EXPECT_EQ(port.PortName(), QStringLiteral("COM1"));
    EXPECT_FALSE(port.Connected());
    openOn(port, line);
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.DeviceName(), line.device());

    // The line's settings as the terminal holds them.
    const int fd = ::open(line.device().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));

    port.Close();
    EXPECT_FALSE(port.Connected());
}

TEST(ComPort, WriteStrSendsEveryByteUnchangedAndEmptySendsNothing)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid());
    TComPort port;
    openOn(port, line);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    all += QByteArray(20000, 'x') + "\r\nend";
    port.WriteStr(all);
    EXPECT_EQ(line.read(all.size()), all);
    port.WriteStr(QByteArray());
    EXPECT_EQ(line.read(), QByteArray());
}

// Closing the port brings the line's old settings back: a job must have left before that.
TEST(ComPort, WriteStrReturnsOnceTheLineHasSentTheBytes)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid());
    TComPort port;
    openOn(port, line);
    drainedTerminals.clear();
    const QByteArray job(500, 'x');
    port.WriteStr(job);
    EXPECT_EQ(drainedTerminals, std::vector<std::string>{line.device().toStdString()});
    port.Close();
    EXPECT_EQ(line.read(job.size()), job);
}

TEST(ComPort, ErrorsCarryTheSystemsReason)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid());
    TComPort port;
    port.setPortName(QStringLiteral("COM2"));
    try {
        openOn(port, line);
        FAIL() << "a missing device opened";
    } catch (const EComPort &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to open com port \"COM2\" (/nonexistent/COM2): No such "
                                              "file or directory"));
    }
    EXPECT_FALSE(port.Connected());

    // Writing needs an open port; an empty text too, since the write is still made.
    for (const QByteArray &bytes : {QByteArray("x"), QByteArray()}) {
        try {
            port.WriteStr(bytes);
            FAIL() << "wrote to a closed port";
        } catch (const EComPort &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Write error on com port \"COM2\": the port is not open"));
        }
    }

    // A line another port holds is busy.
    port.setPortName(QStringLiteral("COM1"));
    openOn(port, line);
    TComPort other;
    EXPECT_THROW(openOn(other, line), EComPort);

    // Renaming closes the port: what is open is always what the name says.
    port.setPortName(QString());
    EXPECT_FALSE(port.Connected());
    EXPECT_THROW(port.Open(), EComPort);
    EXPECT_THROW(port.WriteStr("x"), EComPort);
    EXPECT_EQ(line.read(), QByteArray());
}

} // namespace
