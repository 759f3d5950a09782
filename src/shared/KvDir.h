#pragma once

#include "platform/core/Component.h"

#include <QString>

namespace kv {

// The machine's directories: the Windows directory (KV_WINDIR, else $XDG_CONFIG_HOME/kv, else
// ~/.config/kv), its system folder, its temporary folder and the running program's folder.
// None of them is taken from outside: writing a property recomputes it.
class TKvDir : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString WinDir READ WinDir WRITE setWinDir)
    Q_PROPERTY(QString SystemDir READ SystemDir WRITE setSystemDir)
    Q_PROPERTY(QString FileDrive READ FileDrive WRITE setFileDrive)
    Q_PROPERTY(QString WinTemp READ WinTemp WRITE setWinTemp)
    Q_PROPERTY(QString ApDir READ ApDir WRITE setApDir)
public:
    explicit TKvDir(QObject *owner = nullptr);

    const QString &WinDir() const { return winDir_; }
    const QString &SystemDir() const { return systemDir_; }
    const QString &FileDrive() const { return fileDrive_; }
    const QString &WinTemp() const { return winTemp_; }
    const QString &ApDir() const { return apDir_; }

    void setWinDir(const QString &ignored);
    void setSystemDir(const QString &ignored);
    void setFileDrive(const QString &ignored);
    void setWinTemp(const QString &ignored);
    void setApDir(const QString &ignored);

    // The operating-system class: 3 ("WinXp", the system folder is "system32") on every system
    // this runs on; -1 when the system's version query failed.
    int OsClass();

private:
    void computeSystemDir();

    QString winDir_;
    QString systemDir_;
    QString fileDrive_;
    QString winTemp_;
    QString apDir_;
    int osClass_ = -1; // -1: not yet found
};

} // namespace kv
