// The export in a host's own process, here a host written in C: whatever happens, the call
// returns to the host with its reference given back.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct HostRun {
    int status;
    QString out;
    QString err;
};

HostRun runCHost(const QProcessEnvironment &environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(KV_C_HOST), {QStringLiteral(KV_LIBRARY_FILE)});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(HostProcess, WithoutADisplayTheExportReportsItAndReturns)
{
    struct Case {
        const char *platform; // QT_QPA_PLATFORM; null: unset
        const char *messages; // KV_MESSAGES; null: unset, the message-box sink
        const char *reason;
    };
    const Case cases[] = {
        {nullptr, "stderr", "xcb: DISPLAY is not set"},
        {"xcb", "stderr", "xcb: DISPLAY is not set"},
        {"xcb", nullptr, "xcb: DISPLAY is not set"},
        {"nosuchplatform", "stderr", "no Qt platform plugin \"nosuchplatform\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.platform ? c.platform : "(unset)");
        SCOPED_TRACE(c.messages ? c.messages : "(unset)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "KV_MESSAGES"})
            env.remove(QLatin1String(name));
        if (c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
        if (c.messages)
            env.insert(QStringLiteral("KV_MESSAGES"), QLatin1String(c.messages));
        const HostRun run = runCHost(env);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("returned, reference count 1\n"));
        EXPECT_EQ(run.err, QStringLiteral("error: No display for the label dialog (%1)\n").arg(QLatin1String(c.reason)));
    }
}

} // namespace
