#include "DemoSettings.h"

#include "platform/IniFile.h"
#include "shared/KvDir.h"

#include <QDir>
#include <QFile>

namespace kv {

namespace {

// A company for the family's path manager, so that the dialog finds its directories.
void ensureDemoCompany(const TKvDir &dir)
{
    const QString cfgName = dir.WinDir() + QStringLiteral("/Kv_Tovo.CFG");
    if (QFile::exists(cfgName))
        return;
    const QString company = dir.WinDir() + QStringLiteral("/Demo");
    IniFile empInf(company + QStringLiteral("/Emp.Inf"));
    empInf.writeString(QStringLiteral("Demo"), QStringLiteral("DataDir"), company + QStringLiteral("/Dados"));
    empInf.save();
    QDir().mkpath(company + QStringLiteral("/Dados/Conf"));
    QDir().mkpath(company + QStringLiteral("/Dados/User"));
    IniFile cfg(cfgName);
    cfg.writeString(QStringLiteral("EmpDir"), QStringLiteral("EmpDir"), company);
    cfg.writeString(QStringLiteral("EmpDir"), QStringLiteral("LocalDir"), dir.WinDir());
    cfg.save();
}

} // namespace

void ensureDemoSettings()
{
    const TKvDir dir;
    ensureDemoCompany(dir);
    const QString fileName = dir.SystemDir() + QStringLiteral("/Za_Zavevoz.ini");
    if (QFile::exists(fileName))
        return;
    IniFile ini(fileName);
    const char *const measures[][2] = {
        {"ELargura_Value", "80"},
        {"EAltura_Value", "50"},
        {"EBarHeight_Value", "25"},
        {"EBarWidth_Value", "82"},
        {"EColunas_Value", "3"},
        {"ELinhas_Value", "8"},
        {"EEntreColunas_Value", "2"},
        {"EEntreLinhas_Value", "25"},
        {"EMargemSuperior_Value", "10"},
        {"EModulo_Value", "2"},
        {"EFontSize_Value", "8"},
        {"EQtdCopias_Value", "1"},
        {"CPadrao_Text", "EAN 13"},
        {"CbFont_FontName", "DejaVu Sans"},
        {"ChImpDescricao_Checked", "True"},
        {"ChImpCodigo_Checked", "True"},
        {"ChImpDadosAdicionais_Checked", "True"},
        {"ChImpValor_Checked", "True"},
        {"ChIncluirTamanho_Checked", "True"},
    };
    const QString section = QStringLiteral("TMainBarcode");
    ini.writeString(section, QStringLiteral("FormVersion"), QStringLiteral("0"));
    for (const auto &[key, value] : measures)
        ini.writeString(section, QLatin1String(key), QString::fromUtf8(value));
    ini.save();
}

} // namespace kv
