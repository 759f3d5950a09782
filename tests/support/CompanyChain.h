#pragma once

#include "support/TestFiles.h"

#include <QDir>
#include <QString>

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
