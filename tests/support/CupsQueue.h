#pragma once

// Print queues of the private CUPS scheduler that scripts/cups-test-server.sh starts. Its
// environment (CUPS_SERVER, CUPS_SERVERROOT, HOME) must be set before the test program starts.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/TcpListener.h"

#include <gtest/gtest.h>

// Why a test that needs the scheduler cannot run; empty when it can.
inline QString cupsSchedulerMissing()
{
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        return QStringLiteral("CUPS_SERVER is not set: start the private scheduler with "
                              "scripts/cups-test-server.sh start DIR and export what it prints");
    return QString();
}

// Skips a test that needs the scheduler when there is none, or fails it where the run requires
// its servers (KV_TEST_REQUIRE_SERVERS, as scripts/test.sh sets it).
#define KV_NEED_CUPS_SCHEDULER()                                                                             \
    do {                                                                                                     \
        if (const QString missing_ = cupsSchedulerMissing(); !missing_.isEmpty()) {                          \
            if (qEnvironmentVariableIsSet("KV_TEST_REQUIRE_SERVERS"))                                        \
                GTEST_FAIL() << missing_.toStdString();                                                      \
            GTEST_SKIP() << missing_.toStdString();                                                          \
        }                                                                                                    \
    } while (false)

struct CupsRun {
    int exitCode = -1;
    QString output; // standard output and error
};

// Runs a CUPS client program; LPDEST and PRINTER are left out, so that the default printer is
// the one the user's options name.
inline CupsRun runCupsClient(const QString &program, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LPDEST"));
    env.remove(QStringLiteral("PRINTER"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30000))
        return {-1, QStringLiteral("%1 did not finish").arg(program)};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The default printer as `lpstat -d` reports it; empty when there is none.
inline QString lpstatDefault()
{
    const QString out = runCupsClient(QStringLiteral("lpstat"), {QStringLiteral("-d")}).output.trimmed();
    const QString prefix = QStringLiteral("system default destination: ");
    return out.startsWith(prefix) ? out.mid(prefix.size()) : QString();
}

// A raw queue (no driver: documents reach the device as they were sent) whose device is a TCP
// listener of the test. The name, "kv_" + base name + "_" + process id, keeps test programs that
// run side by side apart; printers are listed by name, so a test that relies on the indexes of
// its queues gives them base names that sort before those of other tests ("a_...").
class CupsQueue {
public:
    explicit CupsQueue(const QString &baseName)
        : name_(QStringLiteral("kv_%1_%2").arg(baseName).arg(QCoreApplication::applicationPid()))
    {
        if (!listener_.isValid()) {
            error_ = QStringLiteral("no TCP listener on the loopback address");
            return;
        }
        const CupsRun added =
            runCupsClient(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), name_, QStringLiteral("-E"), QStringLiteral("-v"),
                           QStringLiteral("socket://127.0.0.1:%1").arg(listener_.port())});
        if (added.exitCode != 0)
            error_ = QStringLiteral("lpadmin failed: ") + added.output;
        else
            added_ = true;
    }
    ~CupsQueue() { remove(); }
    CupsQueue(const CupsQueue &) = delete;
    CupsQueue &operator=(const CupsQueue &) = delete;

    bool isValid() const { return added_; }
    const QString &error() const { return error_; }
    const QString &name() const { return name_; }

    // Deletes the queue, as when a printer goes away under a running program.
    void remove()
    {
        if (added_)
            runCupsClient(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name_});
        added_ = false;
    }

    // The next document the scheduler sends, once it has closed the connection; empty when none
    // comes within `timeoutMs`.
    QByteArray nextDocument(int timeoutMs = 60000) { return listener_.receive(timeoutMs); }

private:
    QString name_;
    TcpListener listener_;
    QString error_;
    bool added_ = false;
};
