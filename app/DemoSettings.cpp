#include "DemoSettings.h"

#include "ProductValues.h"

#include "host/Main.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FormStorage.h"
#include "platform/core/IniFile.h"
#include "shared/KvDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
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
    // Every stored property, as a first save of the dialog would write it: the sample product's
    // texts and a label that fits the dialog's preview (60 x 50 units: 260 x 217 pixels), three
    // across a sheet in cells a little wider than the label.
    const ProductValues product = ProductValues::sample();
    const QHash<QString, QString> seeded = {
        {QStringLiteral("EDescricao.Text"), product.descricao},
        {QStringLiteral("EBarHeight.Value"), QStringLiteral("25")},
        {QStringLiteral("EColunas.Value"), QStringLiteral("3")},
        {QStringLiteral("ELinhas.Value"), QStringLiteral("8")},
        {QStringLiteral("eBarCode.Text"), product.codigo},
        {QStringLiteral("EBarWidth.Value"), QStringLiteral("62")},
        {QStringLiteral("EFontSize.Value"), QStringLiteral("8")},
        {QStringLiteral("EEntreColunas.Value"), QStringLiteral("2")},
        {QStringLiteral("EEntreLinhas.Value"), QStringLiteral("25")},
        {QStringLiteral("EMargemInferior.Value"), QStringLiteral("0")},
        {QStringLiteral("EMargemSuperior.Value"), QStringLiteral("10")},
        {QStringLiteral("ChTravMed.Checked"), QStringLiteral("False")},
        {QStringLiteral("CPadrao.Text"), QStringLiteral("EAN 13")},
        {QStringLiteral("EQtdCopias.Value"), QStringLiteral("1")},
        {QStringLiteral("EModulo.Value"), QStringLiteral("2")},
        {QStringLiteral("CbFont.FontName"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("ChImpCodigo.Checked"), QStringLiteral("True")},
        {QStringLiteral("ChImpDadosAdicionais.Checked"), QStringLiteral("True")},
        {QStringLiteral("ChImpDescricao.Checked"), QStringLiteral("True")},
        {QStringLiteral("ELargura.Value"), QStringLiteral("60")},
        {QStringLiteral("EAltura.Value"), QStringLiteral("50")},
        {QStringLiteral("ChImpValor.Checked"), QStringLiteral("True")},
        {QStringLiteral("eGrade.Text"), product.grade},
        {QStringLiteral("ChIncluirTamanho.Checked"), QStringLiteral("True")},
    };
    // In the order the dialog's storage writes its keys, so that its saves keep that order.
    IniFile ini(fileName);
    const QString section = QStringLiteral("TMainBarcode");
    ini.writeString(section, QStringLiteral("FormVersion"), QStringLiteral("0"));
    for (const QString &entry : MainBarcodeStoredProps())
        if (seeded.contains(entry))
            ini.writeString(section, TFormStorage::StoredKey(entry), seeded.value(entry));
    ini.save();
}

} // namespace kv
