#include "DemoSettings.h"

#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "shared/KvDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace kv {

namespace {

// A colour database for the alias "Tovo", so that the colour lookup finds the sample product's
// colour (reference "CAM-0458", colour "12") and a few more. It is built under a scratch name
// and renamed into place, so a run cut short never leaves a half database that later runs trust.
void ensureDemoDatabase(const TKvDir &dir)
{
    const QString fileName = dir.SystemDir() + QStringLiteral("/Tovo.db");
    if (QFile::exists(fileName))
        return;
    QDir().mkpath(dir.SystemDir());
    // Qt loads its SQL drivers only under an application object; the library creates its own
    // later, so a passing one serves here.
    std::optional<QCoreApplication> passingApplication;
    int argc = 1;
    char programName[] = "za-zavevoz";
    char *argv[] = {programName, nullptr};
    if (!QCoreApplication::instance())
        passingApplication.emplace(argc, argv);
    const QString connection = QStringLiteral("kv-demo-database");
    const QString scratchName = fileName + QStringLiteral(".part");
    QFile::remove(scratchName);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(scratchName);
        if (db.open() && db.transaction()) {
            QSqlQuery q(db);
            auto run = [&q](const char *statement, const QList<QString> &values = {}) {
                if (!q.prepare(QString::fromLatin1(statement)))
                    return false;
                for (const QString &value : values)
                    q.addBindValue(value);
                return q.exec();
            };
            bool ok = run("CREATE TABLE Cores (codcor VARCHAR(6) PRIMARY KEY, cor VARCHAR(40) NOT NULL)") &&
                      run("CREATE TABLE MercCores (RefA VARCHAR(20) NOT NULL, CodCor VARCHAR(6) NOT NULL, "
                          "PRIMARY KEY (RefA, CodCor))");
            const char *const colours[][2] = {{"05", "Azul"},  {"12", "Azul Marinho"}, {"20", "Branco"},
                                              {"31", "Preto"}, {"44", "Vermelho"},     {"52", "Verde Musgo"}};
            for (const auto &[code, name] : colours)
                ok = ok && run("INSERT INTO Cores (codcor, cor) VALUES (?, ?)",
                               {QString::fromUtf8(code), QString::fromUtf8(name)});
            const char *const available[][2] = {{"CAM-0458", "05"}, {"CAM-0458", "12"}, {"CAM-0458", "20"},
                                                {"CAM-0458", "31"}, {"CAL-1102", "31"}, {"CAL-1102", "52"}};
            for (const auto &[ref, code] : available)
                ok = ok && run("INSERT INTO MercCores (RefA, CodCor) VALUES (?, ?)",
                               {QString::fromUtf8(ref), QString::fromUtf8(code)});
            if (!ok || !db.commit()) {
                failure = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
                db.rollback();
            }
        } else {
            failure = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure.isEmpty() && !QFile::rename(scratchName, fileName))
        failure = QStringLiteral("cannot rename %1").arg(scratchName);
    if (!failure.isEmpty()) {
        QFile::remove(scratchName);
        throw EInOutError::CannotCreate(fileName, failure);
    }
}

} // namespace

void ensureDemoSettings()
{
    const TKvDir dir;
    ensureDemoDatabase(dir);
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
