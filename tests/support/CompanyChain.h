#pragma once

#include "support/TestFiles.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A configured product family in a Windows directory: the label dialog's path manager finds its
// company there and has nothing to report.
inline void writeCompanyChain(const QString &winDir)
{
    writeBytes(winDir + QStringLiteral("/Kv_Tovo.CFG"),
               ("[EmpDir]\nEmpDir=" + winDir + "/Empresa\nLocalDir=" + winDir + "\n").toUtf8());
    writeBytes(winDir + QStringLiteral("/Empresa/Emp.Inf"),
               ("[Loja]\nDataDir=" + winDir + "/Dados\n").toUtf8());
    QDir().mkpath(winDir + QStringLiteral("/Dados/Conf"));
    QDir().mkpath(winDir + QStringLiteral("/Dados/User"));
}

// A Windows directory of the test's own, named by KV_WINDIR while it lives, holding a configured
// product family (or nothing, for tests of what an unconfigured family does).
class ScopedWindowsDir {
public:
    explicit ScopedWindowsDir(bool configured = true)
    {
        if (!dir_.isValid())
            return;
        qputenv("KV_WINDIR", dir_.path().toUtf8());
        if (configured)
            writeCompanyChain(dir_.path());
    }
    ~ScopedWindowsDir() { qunsetenv("KV_WINDIR"); }
    ScopedWindowsDir(const ScopedWindowsDir &) = delete;
    ScopedWindowsDir &operator=(const ScopedWindowsDir &) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
