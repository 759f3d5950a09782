#include "shared/KvDir.h"

#include "shared/KvRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/utsname.h>

namespace kv {

namespace {

QString windowsDirectory()
{
    const QString configured = qEnvironmentVariable("KV_WINDIR");
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QLatin1String("/.config");
    return QDir::cleanPath(config + QLatin1String("/kv"));
}

QString programDirectory()
{
    // For a library loaded by a host this is the host's folder.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

TKvDir::TKvDir(QObject *owner) : TComponent(owner)
{
    winDir_ = windowsDirectory();
    apDir_ = programDirectory();
    winTemp_ = winDir_ + QLatin1String("/Temp");
    computeSystemDir();
    // The first write of SystemDir after construction asks the system again.
    osClass_ = -1;
}

int TKvDir::OsClass()
{
    if (osClass_ < 0) {
        struct utsname info;
        if (uname(&info) != 0) {
            MsgInfo({"erro obtendo versao do Windows"});
            return osClass_; // stays unknown; SystemDir keeps its value
        }
        // Every system this runs on is of the newest class.
        osClass_ = 3;
    }
    return osClass_;
}

void TKvDir::computeSystemDir()
{
    // Class 3 is the only one this system reports; an unknown class leaves SystemDir alone.
    if (OsClass() == 3)
        systemDir_ = winDir_ + QLatin1String("/system32");
}

void TKvDir::setWinDir(const QString &)
{
    winDir_ = windowsDirectory();
}

void TKvDir::setSystemDir(const QString &)
{
    computeSystemDir();
}

void TKvDir::setFileDrive(const QString &)
{
    apDir_ = programDirectory();
    fileDrive_ = apDir_.left(1);
}

void TKvDir::setWinTemp(const QString &)
{
    winTemp_ = windowsDirectory() + QLatin1String("/Temp");
}

void TKvDir::setApDir(const QString &)
{
    apDir_ = programDirectory();
}

} // namespace kv
