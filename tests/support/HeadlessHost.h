#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// The host program run as a script runs it: no display, the family's Windows directory in
// `windowsDir`, the product of `windowsDir`/produto.ini, then `arguments`. `childSetup` runs in
// the child before the program starts (resource limits, signal dispositions).
struct HeadlessRun {
    int status;
    QString err;
    QString out;
};

inline HeadlessRun runHeadlessHost(const QString &windowsDir, const QStringList &arguments,
                                   const QProcessEnvironment &extra = {},
                                   const std::function<void()> &childSetup = {})
{
    QProcess p;
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("KV_WINDIR"), windowsDir);
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_HOST_PROGRAM),
            QStringList{QStringLiteral("--product"), windowsDir + QStringLiteral("/produto.ini")} + arguments);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
}
