#include "FamilyConfiguration.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "shared/KvDir.h"

#include <QDir>
#include <QFile>

namespace kv {

QString ensureFamilyConfiguration()
{
    const TKvDir dir;
    // The label dialog's path manager runs the chain of the application "Kv_Tovo".
    const QString cfgName = dir.WinDir() + QStringLiteral("/Kv_Tovo.CFG");
    if (QFile::exists(cfgName))
        return {};
    const QString company = dir.WinDir() + QStringLiteral("/Empresa");
    const QString data = company + QStringLiteral("/Dados");
    for (const QString &folder :
         {data + QStringLiteral("/Conf"), data + QStringLiteral("/User"), data + QStringLiteral("/Forms")})
        if (!QDir().mkpath(folder))
            throw EInOutError::CannotCreate(folder, QStringLiteral("cannot create the folder"));
    // A company file left from an earlier setup keeps its companies.
    const QString empInfName = company + QStringLiteral("/Emp.Inf");
    if (!QFile::exists(empInfName)) {
        IniFile empInf(empInfName);
        empInf.writeString(QStringLiteral("Empresa"), QStringLiteral("DataDir"), data);
        empInf.save();
    }
    // Written last: a run cut short before it sets everything up again the next time.
    IniFile cfg(cfgName);
    cfg.writeString(QStringLiteral("EmpDir"), QStringLiteral("EmpDir"), company);
    cfg.writeString(QStringLiteral("EmpDir"), QStringLiteral("LocalDir"), dir.WinDir());
    cfg.save();
    return cfgName;
}

} // namespace kv
