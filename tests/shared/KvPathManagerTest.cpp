/*
 * Tests TKvPathManager, which finds an application's folders through a chain of files. Kv_Tovo.CFG
 * in the Windows directory names the company folder, whose Emp.Inf holds one section per company,
 * and the application's .inf holds the stored version. Setting ApName runs the chain, picks the
 * first company, fills every path and fires SetApName; setting Empresa rereads one company, with
 * missing keys falling back to derived folders. Missing files and folders are reported through a
 * recording sink. Loaded compares the running version with the stored one and ends the application
 * when the stored one is newer and VerificarVersao is on.
 */
#include "shared/KvPathManager.h"

#include "platform/core/IniFile.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A Windows directory of its own (KV_WINDIR) and a company folder for each test.
class PathManager : public ::testing::Test {
protected:
    // KV_WINDIR points the Windows directory at the test's own folder, so the CFG file is read and
    // written there.
    void SetUp() override { qputenv("KV_WINDIR", win.path().toUtf8()); }
    void TearDown() override { qunsetenv("KV_WINDIR"); }

    QString cfgFile() const { return win.path() + QStringLiteral("/Kv_Tovo.CFG"); }
    QString at(const QString &name) const { return base.path() + u'/' + name; }

    // Kv_Tovo.CFG pointing at the company folder, and the company file given.
    void writeChain(const QByteArray &empInf)
    {
        // The CFG sets LocalDir and TmpSourceDataBaseDir but not TmpDataBaseDir, so that key's
        // fallback to LocalDir can be seen.
        writeBytes(cfgFile(), "[EmpDir]\nEmpDir=" + base.path().toUtf8() +
                                  "\nLocalDir=/local\nTmpSourceDataBaseDir=/tmpsrc\n");
        writeBytes(at(QStringLiteral("Emp.Inf")), empInf);
    }

    // Three companies: every key set, only the data keys, the data keys and a host name.
    void writeThreeCompanies()
    {
        const QByteArray b = base.path().toUtf8();
        // Loja2 and Loja3 share d2, so d2's Conf and User folders serve both companies.
        writeChain("[Loja1]\nDataDir=" + b + "/d1\nDataBaseDir=/srv/db1/base.db\nDllDir=/dll\n" +
                   "TovoDataBase=tovo1\nExpDataBaseDir=/exp\nTovoConfDir=/tc\nKvReportFile=r.rep\n" +
                   "DefaultUser=u1\nDefaultPassword=p1\nHostName=srv1\nFormsDir=/forms\nRotinasDir=/rot\n" +
                   "KvPCPDir=/pcp\nUserConfDir=" + b + "/users\nReportDir=/rep\nBackupDir=/bak\n" +
                   "[Loja2]\nDataDir=" + b + "/d2\nDataBaseDir=/srv/db2/base.db\n" + "[Loja3]\nDataDir=" + b +
                   "/d2\nDataBaseDir=/srv/db3/base.db\nHostName=srv3\n");
        // The folders are made so that no missing-directory message appears. d1 needs no User
        // folder, since Loja1 sets UserConfDir to users.
        for (const char *dir : {"d1/Conf", "users", "d2/Conf", "d2/User"})
            QDir().mkpath(at(QString::fromLatin1(dir)));
    }

    // The message texts in order, for comparing whole lists.
    QStringList texts() const
    {
        QStringList all;
        for (const auto &m : sink->messages)
            all << m.text;
        return all;
    }

    QTemporaryDir win;
    QTemporaryDir base;
    ScopedRecordingSink sink;
};

// The text for a missing Conf folder; it names no path.
QString confMessage()
{
    return QStringLiteral(
        " Não ha o diretorio dos arquivos de configuração \"\\Conf\" não é recomendavel continuar");
}

// The text for a missing user folder, with the path in quotes; the path is empty when the key is
// present but empty.
QString userMessage(const QString &path)
{
    return QStringLiteral(" Não ha o diretorio dos arquivos de usuario \"") + path +
           QStringLiteral("\" não é recomendavel continuar");
}

TEST_F(PathManager, CreatedWithoutApNameHasNoValuesAndShowsNothing)
{
    TKvPathManager pm;
    // VerificarVersao is on until set otherwise.
    EXPECT_TRUE(pm.VerificarVersao());
    for (const QString &v : {pm.ApName(),         pm.Empresa(),         pm.CfgFile(),
                             pm.LocalDir(),       pm.TmpDataBaseDir(),  pm.TmpSourceDataBaseDir(),
                             pm.EmpInfFile(),     pm.ApInfFile(),       pm.DataDir(),
                             pm.DataBaseDir(),    pm.DllDir(),          pm.TovoDataBase(),
                             pm.ExpDataBaseDir(), pm.TovoConfDir(),     pm.KvReportFile(),
                             pm.DefaultUser(),    pm.DefaultPassword(), pm.HostName(),
                             pm.FormsDir(),       pm.RotinasDir(),      pm.KvPCPDir(),
                             pm.ConfDir(),        pm.UserConfDir(),     pm.ReportDir(),
                             pm.BackupDir()})
        EXPECT_TRUE(v.isEmpty()) << v.toStdString();
    EXPECT_FALSE(pm.HasHostName());
    pm.Loaded(); // no application file yet: the version gate has nothing to compare
    EXPECT_TRUE(sink->messages.isEmpty());
    // Nothing has ended the application.
    EXPECT_FALSE(ApplicationTerminated());
}

// With no CFG file, an information message names the missing section and a second names the
// missing Emp.Inf under ApDir/Base/Conf. The CFG is then written with default values, but the
// values already read stay empty. A second manager finds the section and reads those defaults.
TEST_F(PathManager, MissingCfgFileIsReportedAndCreatedWithDefaults)
{
    TKvPathManager pm;
    QSignalSpy spy(&pm, &TKvPathManager::SetApName);
    // Set through the property system, as when a form loads the value.
    pm.setProperty("ApName", QStringLiteral("Kv_Tovo"));

    const QString empInf = pm.ApDir() + QStringLiteral("/Base/Conf/Emp.Inf");
    // At least two messages; more may follow.
    ASSERT_GE(sink->messages.size(), 2);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Information);
    EXPECT_EQ(texts()[0], QStringLiteral(" Não foi encontrada a seção \"EmpDir\" no arquivo ") + cfgFile());
    EXPECT_EQ(texts()[1], QStringLiteral(" Não foi encontrado o arquivo \"") + empInf +
                              QStringLiteral("\" não existe não sera possível um perfeito funcionamento do "
                                             "aplicativo sem este arquivo"));
    // SetApName fires once, even though the chain found nothing.
    EXPECT_EQ(spy.count(), 1);

    EXPECT_EQ(pm.CfgFile(), cfgFile());
    EXPECT_TRUE(pm.LocalDir().isEmpty()); // read before the defaults were written
    EXPECT_TRUE(pm.TmpDataBaseDir().isEmpty());
    EXPECT_EQ(pm.EmpInfFile(), empInf);
    EXPECT_EQ(pm.ApInfFile(), pm.ApDir() + QStringLiteral("/Base/Conf/Kv_Tovo.inf"));
    EXPECT_TRUE(pm.Empresa().isEmpty());

    const IniFile written(cfgFile());
    // Defaults written: EmpDir is ApDir/Base/Conf, LocalDir is ApDir, and both temporary keys
    // exist with empty values.
    EXPECT_EQ(written.readString("EmpDir", "EmpDir"), pm.ApDir() + QStringLiteral("/Base/Conf"));
    EXPECT_EQ(written.readString("EmpDir", "LocalDir"), pm.ApDir());
    for (const char *key : {"TmpDataBaseDir", "TmpSourceDataBaseDir"}) {
        EXPECT_TRUE(written.valueExists("EmpDir", key)) << key;
        EXPECT_TRUE(written.readString("EmpDir", key).isEmpty()) << key;
    }

    // The next run finds the section.
    sink->messages.clear();
    TKvPathManager next;
    // "Kv_Tovo.exe" gives the same CFG file as "Kv_Tovo", so the extension does not count.
    next.setApName(QStringLiteral("Kv_Tovo.exe"));
    EXPECT_EQ(next.CfgFile(), cfgFile());
    EXPECT_EQ(next.LocalDir(), pm.ApDir());
    EXPECT_FALSE(texts().join(u'|').contains(QStringLiteral("seção")));
}

// A file named blocker stands where a folder of KV_WINDIR should be, so the CFG cannot be written.
// The messages come in order: the missing section, an error naming the CFG path, then the missing
// Emp.Inf. The chain still sets EmpInfFile and fires SetApName.
TEST_F(PathManager, CfgFileThatCannotBeWrittenIsReportedAndTheChainGoesOn)
{
    writeBytes(win.path() + QStringLiteral("/blocker"), "a file, not a folder");
    qputenv("KV_WINDIR", (win.path() + QStringLiteral("/blocker/win")).toUtf8());
    TKvPathManager pm;
    QSignalSpy spy(&pm, &TKvPathManager::SetApName);
    pm.setApName(QStringLiteral("Kv_Tovo"));

    ASSERT_GE(sink->messages.size(), 3);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Information);
    EXPECT_EQ(sink->messages[1].kind, MessageKind::Error);
    EXPECT_TRUE(texts()[1].contains(pm.CfgFile()));
    EXPECT_TRUE(texts()[2].startsWith(QStringLiteral(" Não foi encontrado o arquivo")));
    EXPECT_EQ(pm.EmpInfFile(), pm.ApDir() + QStringLiteral("/Base/Conf/Emp.Inf"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PathManager, ConfiguredChainReadsTheFirstCompanyAndSwitchesCompany)
{
    writeThreeCompanies();
    TKvPathManager pm;
    QString dataDirWhenFired;
    // DataDir is read inside the handler, which shows the paths are filled before SetApName fires.
    QObject::connect(&pm, &TKvPathManager::SetApName, [&] { dataDirWhenFired = pm.DataDir(); });
    pm.setApName(QStringLiteral("Kv_Tovo"));

    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'\n').toStdString();
    EXPECT_EQ(dataDirWhenFired, at("d1"));
    EXPECT_EQ(pm.Empresa(), QStringLiteral("Loja1"));
    EXPECT_EQ(pm.LocalDir(), QStringLiteral("/local"));
    EXPECT_EQ(pm.TmpDataBaseDir(), QStringLiteral("/local")); // key missing: LocalDir
    EXPECT_EQ(pm.TmpSourceDataBaseDir(), QStringLiteral("/tmpsrc"));
    EXPECT_EQ(pm.EmpInfFile(), at("Emp.Inf"));
    EXPECT_EQ(pm.ApInfFile(), at("Kv_Tovo.inf"));
    const QStringList loja1{pm.DataDir(),         pm.DataBaseDir(), pm.DllDir(),       pm.TovoDataBase(),
                            pm.ExpDataBaseDir(),  pm.TovoConfDir(), pm.KvReportFile(), pm.DefaultUser(),
                            pm.DefaultPassword(), pm.HostName(),    pm.FormsDir(),     pm.RotinasDir(),
                            pm.KvPCPDir(),        pm.ConfDir(),     pm.UserConfDir(),  pm.ReportDir(),
                            pm.BackupDir()};
    EXPECT_EQ(loja1,
              QStringList({at("d1"), "/srv/db1/base.db", "/dll", "tovo1", "/exp", "/tc", "r.rep", "u1", "p1",
                           "srv1", "/forms", "/rot", "/pcp", at("d1/Conf"), at("users"), "/rep", "/bak"}));
    EXPECT_TRUE(pm.HasHostName());

    // Missing keys fall back; without a host name backups go beside the database.
    pm.setProperty("Empresa", QStringLiteral("Loja2"));
    EXPECT_EQ(pm.Empresa(), QStringLiteral("Loja2"));
    EXPECT_EQ(pm.DataDir(), at("d2"));
    EXPECT_EQ(pm.DllDir(), pm.SystemDir());
    EXPECT_EQ(pm.FormsDir(), at("d2/Forms"));
    EXPECT_EQ(pm.UserConfDir(), at("d2/User"));
    EXPECT_EQ(pm.ReportDir(), at("d2/Conf"));
    EXPECT_EQ(pm.BackupDir(), QStringLiteral("/srv/db2/Backup"));
    EXPECT_TRUE(pm.DefaultUser().isEmpty());
    EXPECT_TRUE(pm.HostName().isEmpty());
    EXPECT_FALSE(pm.HasHostName());

    // Loja3 has a host name, so backups go to ApDir/Backup instead.
    pm.setEmpresa(QStringLiteral("Loja3"));
    EXPECT_TRUE(pm.HasHostName());
    EXPECT_EQ(pm.BackupDir(), pm.ApDir() + QStringLiteral("/Backup"));

    // An empty Empresa picks the first company again.
    pm.setEmpresa(QString());
    EXPECT_EQ(pm.Empresa(), QStringLiteral("Loja1"));
    EXPECT_EQ(pm.DataDir(), at("d1"));
    EXPECT_TRUE(sink->messages.isEmpty());
}

// Before ApName the chain has not run, so setting Empresa only stores the name and reads no paths.
TEST_F(PathManager, EmpresaWrittenBeforeApNameReadsNothing)
{
    writeThreeCompanies();
    TKvPathManager pm;
    pm.setEmpresa(QStringLiteral("Loja2"));
    EXPECT_EQ(pm.Empresa(), QStringLiteral("Loja2"));
    EXPECT_TRUE(pm.DataDir().isEmpty());
    EXPECT_TRUE(pm.ConfDir().isEmpty());
    EXPECT_TRUE(sink->messages.isEmpty());

    pm.setApName(QStringLiteral("Kv_Tovo"));
    EXPECT_EQ(pm.Empresa(), QStringLiteral("Loja1")); // the chain chooses the company again
}

// DataDir names a folder that does not exist, and UserConfDir is present but empty. Every read of
// the company reports both folders, and setting Empresa reads it once more.
TEST_F(PathManager, MissingDirectoriesAreReportedOnEachRead)
{
    writeChain("[Only]\nDataDir=" + base.path().toUtf8() + "/none\nUserConfDir=\n");
    TKvPathManager pm;
    pm.setApName(QStringLiteral("Kv_Tovo"));

    EXPECT_TRUE(pm.UserConfDir().isEmpty()); // the key exists, empty
    const QStringList once{confMessage(), userMessage(QString())};
    EXPECT_EQ(texts(), once + once); // the chain reads the company twice
    for (const auto &m : sink->messages)
        EXPECT_EQ(m.kind, MessageKind::Information);

    pm.setEmpresa(QStringLiteral("Only"));
    EXPECT_EQ(texts(), once + once + once);
}

TEST(PathManagerVersion, VersionNumbers)
{
    const struct {
        const char *text;
        int number;
    } versions[] = {
        {"1.1.1.3", 111003}, {"1.10.2.15", 1102015}, {"1.1.1.1234", 111123}, {"7", 7}, {"", 0}, {"...", 0},
    };
    for (const auto &v : versions)
        EXPECT_EQ(TKvPathManager::VersionNumber(QString::fromLatin1(v.text)), v.number) << v.text;

    const struct {
        const char *stored;
        int number;
    } stored[] = {
        {"111003", 111003}, {"111002", 111002}, {"1102015", 110201}, {"0", 0}, {"", 0}, {"x", 0},
    };
    for (const auto &s : stored)
        EXPECT_EQ(TKvPathManager::StoredVersionNumber(QString::fromLatin1(s.stored)), s.number) << s.stored;

    // What the gate writes back reads back equal on the next start, also for a 0.x version.
    for (const char *version : {"0.1.2.3", "0.0.0.1", "1.1.1.3"}) {
        const QString running = QString::fromLatin1(version);
        EXPECT_EQ(TKvPathManager::StoredVersionNumber(TKvPathManager::VersionDigits(running)),
                  TKvPathManager::VersionNumber(running))
            << version;
    }
}

// The test program carries the library's version information, 1.1.1.3. The case that ends the
// application comes last: the flag stays set for the rest of the process.
TEST_F(PathManager, VersionGateKeepsTheStoredVersionCurrent)
{
    writeThreeCompanies();
    // The running binary's path, with which the error message ends.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const struct {
        const char *inf; // nullptr: no file
        bool verify;
        const char *after;
        bool untouched; // the file is not written again
        bool ends;
    } cases[] = {
        {nullptr, true, "111003", false, false},
        {"[Inf]\nVersao=111002\n", true, "111003", false, false},
        {"[Inf]\nOther=1\n", true, "111003", false, false},
        {"[Inf]\n  Versao = 111003  \n", true, "111003", true, false},
        {"[Inf]\nVersao=111004\n", false, "111004", true, false},
        {"[Inf]\nVersao=111004\n", true, "111004", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inf ? c.inf : "no file");
        // The previous case's file is removed so each case starts from its own content alone.
        QFile::remove(at("Kv_Tovo.inf"));
        if (c.inf)
            writeBytes(at("Kv_Tovo.inf"), c.inf);
        // The bytes before the run, compared only for cases that must leave the file untouched.
        const QByteArray before = readBytes(at("Kv_Tovo.inf"));
        sink->messages.clear();

        TKvPathManager pm;
        pm.setVerificarVersao(c.verify);
        pm.setApName(QStringLiteral("Kv_Tovo"));
        pm.Loaded();

        EXPECT_EQ(IniFile(at("Kv_Tovo.inf")).readString("Inf", "Versao"), QString::fromLatin1(c.after));
        if (c.untouched) {
            EXPECT_EQ(readBytes(at("Kv_Tovo.inf")), before);
        }
        // Only the last case ends the application; every earlier case must leave the flag unset.
        EXPECT_EQ(ApplicationTerminated(), c.ends);
        if (c.ends) {
            ASSERT_EQ(sink->messages.size(), 1);
            EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
            EXPECT_EQ(texts()[0],
                      QStringLiteral(" A Versão do sistema que esta sendo executada é desatualizada \n"
                                     " Entre em contato com o suporte técnico para que o sistema "
                                     "seja configurado corretamente \n Impossível continuar a "
                                     "execução do  ") +
                          exe);
            EXPECT_EQ(sink->beeps, QList<BeepKind>{BeepKind::SystemBeep});
        } else {
            EXPECT_TRUE(sink->messages.isEmpty());
        }
    }
}

} // namespace
