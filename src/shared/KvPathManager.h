#pragma once

#include "shared/KvDir.h"

#include <QString>

#include <memory>

namespace kv {

class IniFile;

// True once the version gate has ended the application (the running program is older than the
// one that last wrote the application's settings). The export returns at once when it is set.
bool ApplicationTerminated();

// The product family's configuration chain: from the application's name, its ".CFG" file in
// the Windows directory; from that, the folder of "Emp.Inf" and of the application's ".inf";
// from the chosen company's section of "Emp.Inf", the data, forms, routines, report, user and
// backup folders. Missing files and folders never raise: they are reported in information
// boxes and leave their values empty or at their fallbacks.
class TKvPathManager : public TKvDir {
    Q_OBJECT
    Q_PROPERTY(QString ApName READ ApName WRITE setApName)
    Q_PROPERTY(QString Empresa READ Empresa WRITE setEmpresa)
    Q_PROPERTY(bool VerificarVersao READ VerificarVersao WRITE setVerificarVersao)
public:
    explicit TKvPathManager(QObject *owner = nullptr);
    ~TKvPathManager() override;

    const QString &ApName() const { return apName_; }
    // Runs the whole chain, then emits SetApName().
    void setApName(const QString &value);

    const QString &Empresa() const { return empresa_; }
    // An empty value chooses the first company of "Emp.Inf". Before ApName has opened
    // "Emp.Inf" there is nothing to read: a name is kept for later, no value changes.
    void setEmpresa(const QString &value);

    bool VerificarVersao() const { return verificarVersao_; }
    void setVerificarVersao(bool value) { verificarVersao_ = value; }

    const QString &CfgFile() const { return cfgFile_; }
    const QString &LocalDir() const { return localDir_; }
    const QString &TmpDataBaseDir() const { return tmpDataBaseDir_; }
    const QString &TmpSourceDataBaseDir() const { return tmpSourceDataBaseDir_; }
    const QString &EmpInfFile() const { return empInfFile_; }
    const QString &ApInfFile() const { return apInfFile_; }
    const QString &DataDir() const { return dataDir_; }
    const QString &DataBaseDir() const { return dataBaseDir_; }
    const QString &DllDir() const { return dllDir_; }
    const QString &TovoDataBase() const { return tovoDataBase_; }
    const QString &ExpDataBaseDir() const { return expDataBaseDir_; }
    const QString &TovoConfDir() const { return tovoConfDir_; }
    const QString &KvReportFile() const { return kvReportFile_; }
    const QString &DefaultUser() const { return defaultUser_; }
    const QString &DefaultPassword() const { return defaultPassword_; }
    const QString &HostName() const { return hostName_; }
    const QString &FormsDir() const { return formsDir_; }
    const QString &RotinasDir() const { return rotinasDir_; }
    const QString &KvPCPDir() const { return kvPCPDir_; }
    const QString &ConfDir() const { return confDir_; }
    const QString &UserConfDir() const { return userConfDir_; }
    const QString &ReportDir() const { return reportDir_; }
    const QString &BackupDir() const { return backupDir_; }
    bool HasHostName() const { return hasHostName_; }

    // The version gate, when VerificarVersao is True.
    void Loaded() override;

    // A version text as one number: the last part cut or filled with zeros to three digits,
    // then only the digits ("1.1.1.3" gives 111003); 0 when that is no number.
    static int VersionNumber(const QString &text);
    // The digits VersionNumber reads ("0.1.2.3" gives "012003").
    static QString VersionDigits(const QString &text);
    // The number of a stored "Versao" value: full stops go before its 2nd, 4th and 6th
    // character before VersionNumber reads it ("111003" gives 111003, "1102015" gives 110201).
    static int StoredVersionNumber(const QString &stored);

signals:
    // Emitted at the end of writing ApName, once every value is in place.
    void SetApName();

private:
    void locateCompanyFile();
    void reloadCompanySettings();
    void checkVersion();

    QString apName_;
    QString empresa_;
    bool verificarVersao_ = true;

    QString cfgFile_;
    QString localDir_;
    QString tmpDataBaseDir_;
    QString tmpSourceDataBaseDir_;
    QString empInfFile_;
    QString apInfFile_;
    QString dataDir_;
    QString dataBaseDir_;
    QString dllDir_;
    QString tovoDataBase_;
    QString expDataBaseDir_;
    QString tovoConfDir_;
    QString kvReportFile_;
    QString defaultUser_;
    QString defaultPassword_;
    QString hostName_;
    QString formsDir_;
    QString rotinasDir_;
    QString kvPCPDir_;
    QString confDir_;
    QString userConfDir_;
    QString reportDir_;
    QString backupDir_;
    bool hasHostName_ = false;

    // The three settings files, open from the first chain run until the component goes.
    std::unique_ptr<IniFile> cfg_;
    std::unique_ptr<IniFile> empInf_;
    std::unique_ptr<IniFile> apInf_;
};

} // namespace kv
