#include "shared/KvPathManager.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "shared/KvRoutines.h"
#include "shared/KvVersionLabel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace kv {

namespace {

std::atomic<bool> applicationTerminated{false};

const QString EmpDirSection = QStringLiteral("EmpDir");
const QString DoubleQuote = QStringLiteral("\"");

bool directoryExists(const QString &path)
{
    // An empty path is no folder (QFileInfo would take it for the current one).
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The folder part of a path, without its trailing separator; empty when there is none.
QString directoryPart(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash > 0 ? path.left(slash) : QString();
}

QString withExtensionReplaced(const QString &name, const QString &extension)
{
    const QString suffix = QFileInfo(name).suffix();
    QString base = suffix.isEmpty() ? name : name.chopped(suffix.size() + 1);
    if (suffix.isEmpty() && base.endsWith(u'.'))
        base.chop(1);
    return base + extension;
}

QString executablePath()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

void saveReporting(const IniFile &file)
{
    try {
        file.save();
    } catch (const EInOutError &e) {
        // A settings file that cannot be written must not stop the program from starting.
        MsgError({e.message()});
    }
}

void terminateApplication()
{
    applicationTerminated = true;
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

} // namespace

bool ApplicationTerminated()
{
    return applicationTerminated;
}

TKvPathManager::TKvPathManager(QObject *owner) : TKvDir(owner) {}

TKvPathManager::~TKvPathManager() = default;

void TKvPathManager::setApName(const QString &value)
{
    apName_ = value;
    cfgFile_ = WinDir() + u'/' + withExtensionReplaced(value, QStringLiteral(".CFG"));
    cfg_ = std::make_unique<IniFile>(cfgFile_);

    localDir_ = cfg_->readString(EmpDirSection, QStringLiteral("LocalDir"));
    tmpDataBaseDir_ = cfg_->valueExists(EmpDirSection, QStringLiteral("TmpDataBaseDir"))
                          ? cfg_->readString(EmpDirSection, QStringLiteral("TmpDataBaseDir"))
                          : localDir_;
    tmpSourceDataBaseDir_ = cfg_->readString(EmpDirSection, QStringLiteral("TmpSourceDataBaseDir"));

    locateCompanyFile();
    reloadCompanySettings();
    emit SetApName();
}

void TKvPathManager::locateCompanyFile()
{
    // As the class library tests a section: it exists when it holds a key.
    if (cfg_->keys(EmpDirSection).isEmpty()) {
        MsgInfo({QStringLiteral("Não foi encontrada a seção ") + DoubleQuote + EmpDirSection + DoubleQuote +
                 QStringLiteral(" no arquivo ") + cfgFile_});
        // The values read above stay empty for this run; the next run finds the defaults.
        cfg_->writeString(EmpDirSection, QStringLiteral("EmpDir"), ApDir() + QStringLiteral("/Base/Conf"));
        cfg_->writeString(EmpDirSection, QStringLiteral("LocalDir"), ApDir());
        cfg_->writeString(EmpDirSection, QStringLiteral("TmpDataBaseDir"), QString());
        cfg_->writeString(EmpDirSection, QStringLiteral("TmpSourceDataBaseDir"), QString());
        saveReporting(*cfg_);
    }

    const QString empDir = cfg_->readString(EmpDirSection, QStringLiteral("EmpDir"));
    empInfFile_ = empDir + QStringLiteral("/Emp.Inf");
    apInfFile_ = empDir + u'/' + apName_ + QStringLiteral(".inf");
    apInf_ = std::make_unique<IniFile>(apInfFile_);

    const QFileInfo empInf(empInfFile_);
    empInf_ = std::make_unique<IniFile>(empInfFile_);
    if (empInf.isFile() && empInf.isReadable()) {
        setEmpresa(QString());
    } else {
        // Every company key now reads empty; Empresa stays as it was.
        MsgInfo({QStringLiteral("Não foi encontrado o arquivo ") + DoubleQuote + empInfFile_ + DoubleQuote +
                 QStringLiteral(" não existe não sera possível") +
                 QStringLiteral(" um perfeito funcionamento do aplicativo sem este arquivo")});
    }
}

void TKvPathManager::setEmpresa(const QString &value)
{
    if (!empInf_) {
        // No company file yet: keep the name, read nothing; the chain chooses again anyway.
        if (!value.isEmpty())
            empresa_ = value;
        return;
    }
    if (!value.isEmpty()) {
        empresa_ = value;
    } else {
        const QStringList companies = empInf_->sections();
        empresa_ = companies.isEmpty() ? QString() : companies.first();
    }
    reloadCompanySettings();
}

void TKvPathManager::reloadCompanySettings()
{
    if (!empInf_)
        return;
    const IniFile &inf = *empInf_;
    const auto read = [&](const char *key) { return inf.readString(empresa_, QString::fromLatin1(key)); };
    const auto exists = [&](const char *key) { return inf.valueExists(empresa_, QString::fromLatin1(key)); };

    dataDir_ = read("DataDir");
    dataBaseDir_ = read("DataBaseDir");
    dllDir_ = read("DllDir");
    tovoDataBase_ = read("TovoDataBase");
    expDataBaseDir_ = read("ExpDataBaseDir");
    tovoConfDir_ = read("TovoConfDir");
    kvReportFile_ = read("KvReportFile");
    defaultUser_ = read("DefaultUser");
    defaultPassword_ = read("DefaultPassword");
    hostName_ = read("HostName");
    formsDir_ = read("FormsDir");
    rotinasDir_ = read("RotinasDir");
    kvPCPDir_ = read("KvPCPDir");

    hasHostName_ = !hostName_.isEmpty();
    if (formsDir_.isEmpty())
        formsDir_ = dataDir_ + QStringLiteral("/Forms");
    if (dllDir_.isEmpty())
        dllDir_ = SystemDir();
    confDir_ = dataDir_ + QStringLiteral("/Conf");
    // A key that is present but empty is taken as it is.
    userConfDir_ = exists("UserConfDir") ? read("UserConfDir") : dataDir_ + QStringLiteral("/User");
    reportDir_ = exists("ReportDir") ? read("ReportDir") : dataDir_ + QStringLiteral("/Conf");
    backupDir_ = read("BackupDir");
    if (backupDir_.isEmpty()) {
        // A networked installation keeps its backups beside the program, not beside the data.
        backupDir_ = hasHostName_ ? ApDir() + QStringLiteral("/Backup")
                                  : directoryPart(dataBaseDir_) + QStringLiteral("/Backup");
    }

    if (!directoryExists(confDir_))
        MsgInfo({QStringLiteral("Não ha o diretorio dos arquivos de configuração ") + DoubleQuote +
                 QStringLiteral("\\Conf") + DoubleQuote + QStringLiteral(" não é recomendavel continuar")});
    if (!directoryExists(userConfDir_))
        MsgInfo({QStringLiteral("Não ha o diretorio dos arquivos de usuario ") + DoubleQuote + userConfDir_ +
                 DoubleQuote + QStringLiteral(" não é recomendavel continuar")});
}

void TKvPathManager::Loaded()
{
    if (verificarVersao_)
        checkVersion();
}

QString TKvPathManager::VersionDigits(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    const QString before = dot >= 0 ? text.left(dot) : QString();
    const QString last = text.mid(dot + 1).left(3).rightJustified(3, u'0');
    QString digits;
    for (QChar c : before + last)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

int TKvPathManager::VersionNumber(const QString &text)
{
    bool ok = false;
    const int number = VersionDigits(text).toInt(&ok);
    return ok ? number : 0;
}

int TKvPathManager::StoredVersionNumber(const QString &stored)
{
    // The key holds the number without its full stops; putting them back after the 1st, 2nd
    // and 3rd digit makes the last three digits the last part again.
    QString text = stored;
    for (qsizetype position : {1, 3, 5})
        text.insert(std::min(position, text.size()), u'.');
    return VersionNumber(text);
}

void TKvPathManager::checkVersion()
{
    // Without a chain run there is no application file to compare with.
    if (!apInf_)
        return;

    const TKvVersionLabel label;
    QString runningText;
    for (QChar c : label.text())
        if ((c >= u'0' && c <= u'9') || c == u'.')
            runningText += c;
    const int running = VersionNumber(runningText);

    const QString section = QStringLiteral("Inf");
    const QString key = QStringLiteral("Versao");
    const int stored = StoredVersionNumber(apInf_->readString(section, key, QStringLiteral("0")));

    if (stored < running) {
        // The digits themselves: a leading zero (version 0.x) must survive to the next start.
        apInf_->writeString(section, key, VersionDigits(runningText));
        saveReporting(*apInf_);
    } else if (running < stored) {
        MsgError({"A Versão do sistema que esta sendo executada é desatualizada", "\n",
                  "Entre em contato com o suporte técnico para que o sistema seja configurado corretamente",
                  "\n", "Impossível continuar a execução do ", executablePath()});
        terminateApplication();
    }
}

} // namespace kv
