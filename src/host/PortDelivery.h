#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv {

class TComPort;

// The serial device a port name stands for: the key of that name in section "Portas" of
// Za_Zavevoz.ini in `systemDir`, else /dev/ttyS(n-1) for "COMn"; any other name as it is.
QString SerialDevice(const QString &systemDir, const QString &portName);

// Whether a tag job for this port text goes to the serial port component: its first three
// characters, in upper case, are "COM".
bool IsSerialPortText(const QString &port);

// A tag job as the printer takes it: each line followed by CR LF, in Windows-1252.
QByteArray TagJobBytes(const QStringList &lines);

// The job file of the copy route, rewritten by every job and left in place.
QString TagJobFile(const QString &systemDir);

// Where the copy route sends the job file.
struct CopyTarget {
    enum Kind { Device, Network, Queue };
    Kind kind = Device;
    QString name;     // the device path, the host name or the print queue
    quint16 port = 0; // of a network printer
};

// The target of a port text of the copy route: "LPTn" (the key of that name in section
// "Portas" of Za_Zavevoz.ini in `systemDir`, else /dev/lp(n-1)), a character device under /dev,
// "tcp://HOST:PORT", or a print queue name. Any other text, and texts that hold characters a
// shell would read, end the operation with a message (MsgAbortText).
CopyTarget CopyTargetOf(const QString &port, const QString &systemDir);

// Starts sending the job file to the target and returns without waiting: a device or a queue
// through a detached child process started with an argument vector (dd, lp), a network printer
// from a thread of its own that sends `bytes`, the file's content. A failure once started
// shows on standard error only. Throws kv::Exception when a child process cannot be started.
void StartCopy(const CopyTarget &target, const QString &file, const QByteArray &bytes);

// Waits up to `msecs` for network sends still under way. Returns whether none is left.
bool WaitForNetworkDeliveries(int msecs);
// Long enough for a send to connect and finish or fail on its own time-outs.
constexpr int NetworkDeliveryWaitMs = 45000;

// A finished tag job to its port: the serial route writes it to `com` in one write; the copy
// route checks the port text first, writes the job file in `systemDir` (EInOutError when it
// cannot) and starts the copy.
void DeliverTagJob(const QStringList &lines, const QString &port, TComPort &com, const QString &systemDir);

} // namespace kv
