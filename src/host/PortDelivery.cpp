#include "host/PortDelivery.h"

#include "platform/core/AtomicFile.h"
#include "platform/devices/ComPort.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/TextCodec.h"
#include "shared/KvRoutines.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv {

namespace {

const QString PortsSection = QStringLiteral("Portas");

// Reads the key from the "Portas" section of the settings file in systemDir, trimmed; callers take
// an empty result as no mapping.
QString portsMapping(const QString &systemDir, const QString &key)
{
    return IniFile(systemDir + QLatin1String("/Za_Zavevoz.ini")).readString(PortsSection, key).trimmed();
}

// "COMn" or "LPTn", n from 1: the number, else 0.
int portNumber(const QString &text, const QLatin1String &prefix)
{
    // Allows 1 to 9999 with no leading zero: "lpt2" gives 2, while "COM0", "COM01", "COM" and
    // "COM12345" give 0.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,3}$"));
    if (!text.startsWith(prefix, Qt::CaseInsensitive) || !digits.match(text.mid(prefix.size())).hasMatch())
        return 0;
    return text.mid(prefix.size()).toInt();
}

// Callers rely on this not returning, so no check goes on after a refusal.
[[noreturn]] void refuse(const QString &port, const QString &why)
{
    MsgAbortText(QStringLiteral("A porta de impressão \"%1\" não é válida: %2").arg(port, why));
}

// Device paths, host names and queue names need nothing more; everything a shell or an
// option parser would read otherwise is refused.
bool plainCharacters(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._/:@+-]+$"));
    return plain.match(text).hasMatch();
}

// The copy never creates a device: one that is missing or that the user may not write is refused
// while the operator can still be told.
CopyTarget deviceTarget(const QString &port, const QString &path)
{
    // A size of 5 is "/dev/" itself, which names no device.
    if (!path.startsWith(QLatin1String("/dev/")) || path.size() == 5)
        refuse(port, QStringLiteral("um caminho deve ser um dispositivo em /dev"));
    const QFileInfo info(path);
    if (!info.exists())
        refuse(port, QStringLiteral("o dispositivo %1 não existe").arg(path));
    // A link under /dev may point anywhere; what is written to is what it points at.
    if (!info.canonicalFilePath().startsWith(QLatin1String("/dev/")))
        refuse(port, QStringLiteral("o dispositivo aponta para fora de /dev"));
    // stat follows links, so the character-device check applies to what the link points at.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        refuse(port, QStringLiteral("não é um dispositivo de caracteres (impressora ou porta)"));
    // access checks the permission of the user running the program, before any copy starts.
    if (::access(name.constData(), W_OK) != 0)
        refuse(port, QStringLiteral("sem permissão para escrever em %1").arg(path));
    return {CopyTarget::Device, path, 0};
}

// Checks apply to the text itself and to what an LPT mapping names.
CopyTarget targetOf(const QString &port, const QString &text, const QString &systemDir, bool lptAllowed)
{
    // The checks run in order, so the first failing rule gives the operator's message; a mapped
    // LPT text passes through them again.
    if (text.isEmpty())
        refuse(port, QStringLiteral("nenhuma porta foi informada"));
    if (text.startsWith(QLatin1Char('-')))
        refuse(port, QStringLiteral("não pode começar com \"-\""));
    if (text.contains(QLatin1String("..")))
        refuse(port, QStringLiteral("não pode conter \"..\""));
    if (!plainCharacters(text))
        refuse(port, QStringLiteral("use apenas letras, algarismos e . _ - / : @ +"));

    if (text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        static const QRegularExpression address(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*:([0-9]{1,5})$"));
        const QString rest = text.mid(6);
        const auto match = address.match(rest);
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (number < 1 || number > 65535)
            refuse(port, QStringLiteral("uma impressora de rede se informa como tcp://HOST:PORTA"));
        return {CopyTarget::Network, rest.left(rest.lastIndexOf(QLatin1Char(':'))), quint16(number)};
    }
    // The recursion passes lptAllowed as false, so a mapping that names another LPT port is not
    // mapped again and, lacking a slash, becomes a queue name. Unmapped, "LPT2" becomes /dev/lp1.
    if (const int lpt = portNumber(text, QLatin1String("LPT")); lpt > 0 && lptAllowed) {
        const QString mapped = portsMapping(systemDir, text.toUpper());
        if (mapped.isEmpty())
            return deviceTarget(port, QStringLiteral("/dev/lp%1").arg(lpt - 1));
        return targetOf(port, mapped, systemDir, false);
    }
    // Any slash makes the text a device path; a text without one, such as "etiquetas", is a print
    // queue name.
    if (text.contains(QLatin1Char('/')))
        return deviceTarget(port, text);
    return {CopyTarget::Queue, text, 0};
}

// Network sends still under way. Never destroyed: a send may outlive the program's statics.
struct PendingSends {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

PendingSends &pendingSends()
{
    // Allocated on the heap and never deleted, so a detached send thread still finds it while the
    // program exits.
    static auto *pending = new PendingSends;
    return *pending;
}

constexpr int ConnectTimeoutMs = 10000;
constexpr int SendTimeoutMs = 30000;
// A whole send ends before the export stops waiting for it, so no send outlives the wait.
constexpr int SendDeadlineMs = NetworkDeliveryWaitMs - 5000;

bool waitFor(int fd, short events, int timeoutMs, std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The timeout is the smaller of the step's own timeout and the time left before the deadline,
    // never below 0; once the deadline has passed, poll returns at once and the wait reports
    // failure.
    timeoutMs = int(std::min<long long>(timeoutMs, std::max<long long>(left.count(), 0)));
    pollfd p{fd, events, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// Returns an empty text on success, else the reason.
std::string sendOverTcp(const std::string &host, const std::string &service, const std::string &bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SendDeadlineMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    // A failed lookup returns its resolver message as the reason.
    if (const int e = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses); e != 0)
        return ::gai_strerror(e);
    std::string reason = "no address";
    int fd = -1;
    // Each address is tried in turn until one connects; reason keeps the last failure when none
    // does.
    for (addrinfo *a = addresses; a && fd < 0; a = a->ai_next) {
        // Non-blocking, so that connecting and sending are bounded by poll rather than by the
        // system's own timeouts.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS)
                error = errno;
            else if (!waitFor(fd, POLLOUT, ConnectTimeoutMs, deadline))
                error = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        if (error != 0) {
            reason = std::strerror(error);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(addresses);
    if (fd < 0)
        return reason;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a printer that closes the connection an EPIPE error instead of a
        // signal that would end the program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Each stall may last up to SendTimeoutMs, but never past the deadline of the whole
            // send.
            if (!waitFor(fd, POLLOUT, SendTimeoutMs, deadline)) {
                reason = "the printer stopped taking the job";
                break;
            }
        } else {
            reason = std::strerror(errno);
            break;
        }
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    // Success only when every byte went; a partial send returns the reason it stopped.
    return sent == bytes.size() ? std::string() : reason;
}

void startTcpSend(const QString &host, quint16 port, const QByteArray &bytes)
{
    PendingSends &pending = pendingSends();
    {
        const std::lock_guard lock(pending.mutex);
        // The count rises before the thread starts, so a wait that begins right after this call
        // already sees the send.
        ++pending.count;
    }
    // The thread holds its own copies of host, service and bytes; only pending is shared.
    std::thread([host = host.toStdString(), service = std::to_string(port), bytes = bytes.toStdString(),
                 &pending] {
        const std::string failure = sendOverTcp(host, service, bytes);
        // Nobody waits for a detached send's result, so its failure is reported on standard error
        // only.
        if (!failure.empty())
            std::fprintf(stderr, "Za_Zavevoz: the label job for tcp://%s:%s was not sent: %s\n", host.c_str(),
                         service.c_str(), failure.c_str());
        const std::lock_guard lock(pending.mutex);
        --pending.count;
        // The decrement and the notification happen under the lock, so WaitForNetworkDeliveries
        // cannot miss the last send.
        pending.done.notify_all();
    }).detach();
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A terminal device would turn each LF of the job into CR LF (onlcr) and expand its tabs: with
// output processing off the printer gets the bytes as they are. The setting stays with the
// device, as stty leaves it. Opening it here also tells the operator of a busy device.
void rawOutput(const QString &device)
{
    // Without O_NONBLOCK a serial line would wait for its carrier.
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Exception(
            QStringLiteral("Não foi possível abrir %1 para imprimir: %2").arg(device, systemError(errno)));
    termios line{};
    int error = 0;
    // Only a terminal with output processing on is changed; any other device is only opened and
    // closed, which still reports a busy or missing one.
    if (::isatty(fd) && ::tcgetattr(fd, &line) == 0 && (line.c_oflag & OPOST)) {
        line.c_oflag &= ~tcflag_t(OPOST);
        if (::tcsetattr(fd, TCSANOW, &line) != 0)
            error = errno;
    }
    ::close(fd);
    if (error != 0)
        throw Exception(QStringLiteral("Não foi possível desligar a conversão de linhas de %1: %2")
                            .arg(device, systemError(error)));
}

// Runs the program that copies the job file to its target.
void runCopy(const QString &program, const QStringList &arguments, const QString &file, const QString &target,
             CopyMode mode)
{
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    // With no input, the copy cannot stop to read from the terminal.
    child.setStandardInputFile(QProcess::nullDevice());
    // What a copy reports on success (lp's request id) is nobody's business.
    child.setStandardOutputFile(QProcess::nullDevice());
    const auto cannotRun = [&] {
        return Exception(QStringLiteral("Não foi possível executar \"%1\" para enviar %2 a %3")
                             .arg(program, file, target));
    };
    // A detached copy reports only a failure to start; its exit status is never seen.
    if (mode == CopyMode::Detached) {
        // The child's errors go where the program's go.
        if (!child.startDetached())
            throw cannotRun();
        return;
    }
    child.start();
    if (!child.waitForStarted())
        throw cannotRun();
    // On timeout the child is killed and reaped before the error is thrown, so no process is left
    // behind.
    if (!child.waitForFinished(CopyWaitMs)) {
        child.kill();
        child.waitForFinished();
        throw Exception(QStringLiteral("O envio de %1 a %2 não terminou em %3 segundos")
                            .arg(file, target)
                            .arg(CopyWaitMs / 1000));
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        // The child's standard error gives the reason; without any, its exit code does.
        QString reason = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("\"%1\" terminou com o código %2").arg(program).arg(child.exitCode());
        throw Exception(QStringLiteral("O envio de %1 a %2 falhou: %3").arg(file, target, reason));
    }
}

} // namespace

QString SerialDevice(const QString &systemDir, const QString &portName)
{
    // Text that is not "COMn" comes back unchanged; unmapped, "COM3" becomes /dev/ttyS2.
    const int com = portNumber(portName, QLatin1String("COM"));
    if (com == 0)
        return portName;
    const QString mapped = portsMapping(systemDir, portName.toUpper());
    return mapped.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(com - 1) : mapped;
}

bool IsSerialPortText(const QString &port)
{
    // Any text whose first three letters are "com" in any case counts, "COMX" included.
    return port.left(3).toUpper() == QLatin1String("COM");
}

QByteArray TagJobBytes(const QStringList &lines)
{
    return encodeWindows1252(linesText(lines));
}

QString TagJobFile(const QString &systemDir)
{
    return systemDir + QLatin1String("/TmpBarCode.txt");
}

CopyTarget CopyTargetOf(const QString &port, const QString &systemDir)
{
    // The text is passed twice: the first copy stays as given for messages, while the second is
    // the one resolved and may be replaced by a mapping.
    return targetOf(port, port, systemDir, true);
}

void CopyJobFile(const CopyTarget &target, const QString &file, const QByteArray &bytes, CopyMode mode)
{
    if (target.kind == CopyTarget::Network) {
        // A detached network send returns before connecting, so a failure never reaches the
        // caller.
        if (mode == CopyMode::Detached) {
            startTcpSend(target.name, target.port, bytes);
            return;
        }
        const std::string failure =
            sendOverTcp(target.name.toStdString(), std::to_string(target.port), bytes.toStdString());
        if (!failure.empty())
            throw Exception(QStringLiteral("A etiqueta não foi enviada a tcp://%1:%2: %3")
                                .arg(target.name)
                                .arg(target.port)
                                .arg(QString::fromStdString(failure)));
        return;
    }
    if (target.kind == CopyTarget::Device) {
        // A device that cannot be opened or set up throws here, before dd runs.
        rawOutput(target.name);
        // dd never creates the device: a printer that goes missing leaves no file in /dev.
        runCopy(QStringLiteral("dd"),
                {QStringLiteral("if=") + file, QStringLiteral("of=") + target.name,
                 QStringLiteral("conv=nocreat,notrunc"), QStringLiteral("status=none")},
                file, target.name, mode);
    } else {
        // The raw option asks the queue to pass the bytes to the printer unfiltered.
        runCopy(QStringLiteral("lp"),
                {QStringLiteral("-d"), target.name, QStringLiteral("-o"), QStringLiteral("raw"), file}, file,
                target.name, mode);
    }
}

bool WaitForNetworkDeliveries(int msecs)
{
    PendingSends &pending = pendingSends();
    std::unique_lock lock(pending.mutex);
    // True when every send finished within msecs; the predicate also guards against spurious
    // wakeups.
    return pending.done.wait_for(lock, std::chrono::milliseconds(msecs), [&] { return pending.count == 0; });
}

void DeliverTagJob(const QStringList &lines, const QString &port, TComPort &com, const QString &systemDir,
                   CopyMode mode)
{
    const QByteArray bytes = TagJobBytes(lines);
    // A serial port takes the bytes directly: no target checks and no job file.
    if (IsSerialPortText(port)) {
        com.WriteStr(bytes);
        return;
    }
    // The target is resolved before the file is written, so a refused port leaves the previous job
    // file as it was.
    const CopyTarget target = CopyTargetOf(port, systemDir);
    const QString file = TagJobFile(systemDir);
    // A copy still reading the previous job keeps the file it opened.
    WriteFileAtomically(file, bytes);
    CopyJobFile(target, file, bytes, mode);
}

} // namespace kv
