#include "DemoSettings.h"

#include "platform/IniFile.h"
#include "shared/KvDir.h"

#include <QFile>

namespace kv {

void ensureDemoSettings()
{
    const QString fileName = TKvDir().SystemDir() + QStringLiteral("/Za_Zavevoz.ini");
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
