// The export in a host's own process, here a host written in C: whatever happens, the call
// returns to the host with its reference given back, and leaves the host as it found it.
#include "support/CompanyChain.h"
#include "support/ExternalTools.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <za_zavevoz.h>

namespace {

struct HostRun {
    int status;
    QString out;
    QString err;
};

HostRun runCHost(const QProcessEnvironment &environment, const QString &mode = {})
{
    QProcess p;
    p.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral(KV_LIBRARY_FILE)};
    if (!mode.isEmpty())
        arguments << mode;
    // The C host program is given the library file to load, and an optional mode that selects what
    // it runs.
    p.start(QStringLiteral(KV_C_HOST), arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    // A crash or a kill gives -1, so any status other than 0 shows up as a failure.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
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
        // Every variable that could give Qt a display is removed first, so each case starts from
        // the same state however the test process was started.
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "KV_MESSAGES"})
            env.remove(QLatin1String(name));
        if (c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
        if (c.messages)
            env.insert(QStringLiteral("KV_MESSAGES"), QLatin1String(c.messages));
        const HostRun run = runCHost(env);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // In every case the host exits normally, gets its reference back and reads
        // KV_RESULT_NO_DISPLAY. The cause then appears in one error line.
        EXPECT_EQ(run.out, QStringLiteral("returned, reference count 1, result %1\n").arg(KV_RESULT_NO_DISPLAY));
        EXPECT_EQ(
            run.err,
            QStringLiteral("error: No display for the label dialog (%1)\n").arg(QLatin1String(c.reason)));
    }
}

// A configured family, the offscreen platform and no operator: the dialog closes as soon as it
// is shown.
class UnattendedCHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        // A configured family is written into a temporary directory, and the library is pointed to
        // it through KV_WINDIR. Messages are sent to stderr so no message box waits for an
        // operator.
        writeCompanyChain(windows.path());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_WINDIR"), windows.path());
        env.insert(QStringLiteral("KV_MESSAGES"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // The lines the library reports; the sanitizers' and Qt's own notes left out.
    static QStringList errorLines(const HostRun &run)
    {
        static const QRegularExpression error(QStringLiteral("^error: "));
        // The error output is split into lines, and only those starting with "error: " are kept.
        return run.err.split(QLatin1Char('\n')).filter(error);
    }
    QTemporaryDir windows;
    QProcessEnvironment env;
};

// Brazilian Portuguese writes "59,90": the locale of the family's users, where a changed
// LC_NUMERIC shows at once. Built into `into` when the machine has not installed it.
bool portugueseLocale(const QTemporaryDir &into, QProcessEnvironment &env)
{
    QProcess list;
    list.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    // Uses the installed pt_BR locale when `locale -a` lists it.
    if (list.waitForFinished(30000) &&
        QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').contains(QLatin1String("pt_BR.utf8")))
        return true;
    QProcess build;
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(QStringLiteral("localedef"),
                {QStringLiteral("-i"), QStringLiteral("pt_BR"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                 into.filePath(QStringLiteral("pt_BR.UTF-8"))});
    // Building the locale may take minutes, so the wait is long. Any failure returns false and the
    // test then stops on its assertion.
    if (!build.waitForFinished(300000) || build.exitStatus() != QProcess::NormalExit || build.exitCode() != 0)
        return false;
    // LOCPATH makes the C library look for locales in the temporary directory where localedef
    // wrote this one.
    env.insert(QStringLiteral("LOCPATH"), into.path());
    return true;
}

TEST_F(UnattendedCHost, HostsLocaleIsBackAfterTheCall)
{
    KV_REQUIRE_TOOL("localedef") << "; Debian package libc-bin";
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    ASSERT_TRUE(portugueseLocale(locales, env))
        << "no pt_BR.UTF-8 locale, and localedef cannot build one (Debian package locales)";
    // LC_ALL is removed so that it does not override LANG.
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));

    const HostRun run = runCHost(env, QStringLiteral("locale"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(errorLines(run), QStringList()) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // The host prints four lines. The trailing newline adds an empty fifth part when the output is
    // split.
    ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("returned, reference count 1, result %1").arg(KV_RESULT_CLOSED));
    // The host reads UTF-8 in Portuguese and keeps "C" for the rest, numbers included.
    const QString before = lines[1].section(QLatin1String(": "), 1);
    EXPECT_TRUE(before.contains(QLatin1String("LC_CTYPE=pt_BR.UTF-8;LC_NUMERIC=C;"))) << before.toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("locale after: ") + before);
    // The numbers are printed with a point, which shows LC_NUMERIC is still C after the call.
    EXPECT_EQ(lines[3], QStringLiteral("price 59.90, read 2.5"));
}

TEST_F(UnattendedCHost, CallFromAnotherThreadIsRefusedAndTheFirstThreadCallsAgain)
{
    const HostRun run = runCHost(env, QStringLiteral("threads"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The other thread also gets its reference back, and a later call from the first thread ends
    // as closed once more.
    EXPECT_EQ(run.out, QStringLiteral("returned, reference count 1, result %1\n"
                                      "other thread: returned, reference count 1, result %2\n"
                                      "first thread again: returned, reference count 1, result %1\n")
                           .arg(KV_RESULT_CLOSED)
                           .arg(KV_RESULT_WRONG_THREAD));
    // Exactly one error line is reported, and it comes from the refused thread.
    EXPECT_EQ(errorLines(run),
              QStringList{QStringLiteral("error: ShowKvBarcode was called from a thread other than the one the "
                                         "label dialog runs on (the thread of the first call): the call is "
                                         "refused")})
        << run.err.toStdString();
}

} // namespace
