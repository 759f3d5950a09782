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
// "Portas" of Za_Zavevoz.ini in `systemDir`, else /dev/lp(n-1)), a character device under /dev
// that exists and may be written, "tcp://HOST:PORT", or a print queue name. Any other text, and
// texts that hold characters a shell would read, end the operation with a message (MsgAbortText).
CopyTarget CopyTargetOf(const QString &port, const QString &systemDir);

// Whether the operation that copies a job waits for the copy.
enum class CopyMode {
    Detached, // the operator's dialog goes on at once; a failure after the start shows on standard error only
    Waited,   // a script learns the outcome: a failure throws
};
// How long a waited copy to a device or a queue may take before it counts as failed.
constexpr int CopyWaitMs = 60000;

// Sends the job file to the target: a device or a queue through a child process started with an
// argument vector (dd, lp), detached or waited for, a network printer with `bytes`, the file's
// content, from a thread of its own or at once. A terminal device first gets its output
// processing turned off. Throws kv::Exception when the device cannot be opened or the child
// cannot be started, and, waited, when the copy fails.
void CopyJobFile(const CopyTarget &target, const QString &file, const QByteArray &bytes, CopyMode mode);

// Waits up to `msecs` for network sends still under way. Returns whether none is left.
bool WaitForNetworkDeliveries(int msecs);
// Long enough for a send to connect and finish or fail on its own time-outs.
constexpr int NetworkDeliveryWaitMs = 45000;

// A finished tag job to its port: the serial route writes it to `com` in one write; the copy
// route checks the port text first, writes the job file in `systemDir` (EInOutError when it
// cannot) and copies it as `mode` says.
void DeliverTagJob(const QStringList &lines, const QString &port, TComPort &com, const QString &systemDir,
                   CopyMode mode);

} // namespace kv
