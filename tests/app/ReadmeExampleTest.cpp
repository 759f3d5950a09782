// The README's C and Pascal examples, taken from the README at test time, compiled as a host
// compiles them (the Pascal one with the README's own command) and run against the built library,
// and its plug-in build command run against an installed layout, so that the examples a user
// copies cannot go stale.
#include "data/KvCallDll.h"
#include "platform/core/Controls.h"
#include "support/CompanyChain.h"
#include "support/ExternalTools.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The one block of code in `language` in the README.
QString readmeExample(const QString &language)
{
    const QString readme = QString::fromUtf8(readBytes(QStringLiteral(KV_README_FILE)));
    const QRegularExpression block(QStringLiteral("```%1\\n(.*?)```").arg(language),
                                   QRegularExpression::DotMatchesEverythingOption);
    QString code;
    auto matches = block.globalMatch(readme);
    int count = 0;
    while (matches.hasNext()) {
        code = matches.next().captured(1);
        ++count;
    }
    EXPECT_EQ(count, 1) << "the README should hold exactly one example in " << language.toStdString();
    return code;
}

// The README's one example in `language`, written to `fileName` in `work`.
QString writeReadmeExample(const QTemporaryDir &work, const QString &language, const QString &fileName)
{
    const QString code = readmeExample(language);
    EXPECT_TRUE(code.contains(QLatin1String("ShowKvBarcode")));
    const QString source = work.filePath(fileName);
    writeBytes(source, code.toUtf8());
    return source;
}

// The first command of the README's shell block (continuation lines joined).
QString readmePluginBuildCommand()
{
    const QString readme = QString::fromUtf8(readBytes(QStringLiteral(KV_README_FILE)));
    static const QRegularExpression block(QStringLiteral("```sh\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QString commands = block.match(readme).captured(1);
    return commands.replace(QLatin1String("\\\n"), QLatin1String(" ")).section(u'\n', 0, 0);
}

struct Finished {
    bool ended;
    int status;
    QString output;
};

Finished runToEnd(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(120000);
    if (!ended)
        process.kill();
    return {ended && process.exitStatus() == QProcess::NormalExit, process.exitCode(),
            QString::fromUtf8(process.readAll())};
}

// Runs a compiled example unattended against the built library, in a family of its own, and
// gives the settings file that the dialog saved when it closed.
QByteArray runExample(const QString &program, const QProcessEnvironment &extra = {}, const QStringList &unset = {})
{
    QTemporaryDir work;
    EXPECT_TRUE(work.isValid());
    const QString windows = work.filePath(QStringLiteral("windows"));
    writeCompanyChain(windows);
    QProcess example;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(QStringLiteral(KV_LIBRARY_FILE)).absolutePath());
    env.insert(QStringLiteral("KV_WINDIR"), windows);
    // Unattended: messages on standard error, and the dialog closes as soon as it is shown.
    env.insert(QStringLiteral("KV_MESSAGES"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(extra);
    for (const QString &name : unset)
        env.remove(name);
    example.setProcessEnvironment(env);
    const Finished ran = runToEnd(example, program, {});
    EXPECT_TRUE(ran.ended) << ran.output.toStdString();
    EXPECT_EQ(ran.status, 0) << ran.output.toStdString();
    EXPECT_FALSE(ran.output.contains(QLatin1String("error"))) << ran.output.toStdString();
    return readBytes(windows + QStringLiteral("/system32/Za_Zavevoz.ini"));
}

// The dialog showed the example's product and saved it when it closed.
void expectProductSaved(const QByteArray &settings)
{
    EXPECT_TRUE(settings.contains("\nEDescricao_Text=CAMISA POLO\n")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("\neBarCode_Text=789123456789\n")) << settings.toStdString();
}

// The command under the README's Pascal example.
QString readmePascalCommand()
{
    const QString readme = QString::fromUtf8(readBytes(QStringLiteral(KV_README_FILE)));
    static const QRegularExpression command(QStringLiteral("```pascal\\n.*?```\\n\\n    ([^\\n]*fpc [^\\n]*)\\n"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return command.match(readme).captured(1);
}

// A folder's entries, to show that a command left it as it was.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The runtime package: the library by its SONAME alone, without the development link.
QString runtimeOnlyLibraryFolder(const QTemporaryDir &work)
{
    const QString folder = work.filePath(QStringLiteral("runtime-lib"));
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(QFile::copy(QStringLiteral(KV_LIBRARY_FILE), folder + QStringLiteral("/libZa_Zavevoz.so.1")));
    return folder;
}

TEST(ReadmeExample, CompilesAndFillsTheDialogFromItsSlots)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString source = writeReadmeExample(work, QStringLiteral("c"), QStringLiteral("example.c"));

    // The flags of this build, so that a sanitized library finds its runtime in the program.
    const QString program = work.filePath(QStringLiteral("example"));
    QProcess compiler;
    const Finished built =
        runToEnd(compiler, QStringLiteral(KV_C_COMPILER),
                 QProcess::splitCommand(QStringLiteral(KV_C_FLAGS)) +
                     QStringList{QStringLiteral("-I" KV_INCLUDE_DIR), source, QStringLiteral("-o"), program} +
                     QProcess::splitCommand(QStringLiteral(KV_C_LIBS)));
    ASSERT_TRUE(built.ended && built.status == 0) << built.output.toStdString();
    QProcessEnvironment runtimeOnly;
    runtimeOnly.insert(QStringLiteral("LD_LIBRARY_PATH"), runtimeOnlyLibraryFolder(work));
    expectProductSaved(runExample(program, runtimeOnly));
}

TEST(ReadmeExample, PascalCompilesWithTheUnitAndFillsTheDialogFromItsSlots)
{
    KV_REQUIRE_TOOL("fpc") << "; Debian package fp-compiler";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    writeReadmeExample(work, QStringLiteral("pascal"), QStringLiteral("example.pas"));
    QString command = readmePascalCommand();
    ASSERT_TRUE(command.contains(QLatin1String("-Fu/usr/local/include"))) << command.toStdString();
    ASSERT_TRUE(command.contains(QLatin1String("-Fl/usr/local/lib"))) << command.toStdString();

    // The installed include folder, which is not the user's to write, and the built library.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString include = prefix.filePath(QStringLiteral("include"));
    ASSERT_TRUE(QDir().mkpath(include));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_INCLUDE_DIR "/za_zavevoz.pas"), include + QStringLiteral("/za_zavevoz.pas")));
    const QFileDevice::Permissions readOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(prefix.path(), readOnlyFolder | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(include, readOnlyFolder));
    const QStringList installed = entriesOf(include);
    command.replace(QLatin1String("-Fu/usr/local/include"), QStringLiteral("-Fu") + include);
    command.replace(QLatin1String("-Fl/usr/local/lib"),
                    QStringLiteral("-Fl") + QFileInfo(QStringLiteral(KV_LIBRARY_FILE)).absolutePath());

    // A sanitized library leaves the sanitizers' runtime to the program, which fpc cannot link
    // in: the program starts with the runtime preloaded instead.
    QProcessEnvironment runtime;
    QStringList unset;
    if (!QStringLiteral(KV_SANITIZER_RUNTIME).isEmpty()) {
        command += QStringLiteral(" -k--allow-shlib-undefined");
        runtime.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_SANITIZER_RUNTIME));
        // With the runtime preloaded into a program that fpc started, libcups's printer browsing
        // (avahi) blocks for good on the C library's locale lock; the test's private CUPS
        // scheduler is left out of this run so that no browsing starts.
        unset << QStringLiteral("CUPS_SERVER") << QStringLiteral("CUPS_SERVERROOT");
    }
    // Run by root, the command runs as "nobody", whom the read-only folder refuses as it refuses
    // any user; either way it must leave that folder as it was.
    QStringList asUser;
    if (geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        ASSERT_EQ(chown(QFile::encodeName(work.path()).constData(), 65534, 65534), 0);
        asUser = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral("--")};
    }
    QProcess fpc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work.path());
    fpc.setProcessEnvironment(env);
    fpc.setWorkingDirectory(work.path());
    const QStringList shell{QStringLiteral("sh"), QStringLiteral("-c"), command};
    const QStringList line = asUser + shell;
    const Finished built = runToEnd(fpc, line.first(), line.mid(1));
    ASSERT_TRUE(built.ended && built.status == 0) << command.toStdString() << "\n" << built.output.toStdString();
    EXPECT_EQ(entriesOf(include), installed);
    const QByteArray settings = runExample(work.filePath(QStringLiteral("example")), runtime, unset);
    expectProductSaved(settings);
    EXPECT_TRUE(settings.contains("\neGrade_Text=M\n")) << settings.toStdString();
}

TEST(ReadmeExample, BuildsThePluginWithPkgConfigAndALibraryActionCallsIt)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString command = readmePluginBuildCommand();
    ASSERT_TRUE(command.contains(QLatin1String("pkg-config --cflags za_zavevoz"))) << command.toStdString();

    // The installed layout: the pkg-config file in the library folder, the header beside.
    const QString prefix = work.filePath(QStringLiteral("prefix"));
    const QString pkgConfigDir = prefix + QStringLiteral("/" KV_INSTALL_LIBDIR "/pkgconfig");
    ASSERT_TRUE(QDir().mkpath(pkgConfigDir) && QDir().mkpath(prefix + QStringLiteral("/include")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_PKGCONFIG_FILE), pkgConfigDir + QStringLiteral("/za_zavevoz.pc")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_INCLUDE_DIR "/kv_plugin.h"), prefix + QStringLiteral("/include/kv_plugin.h")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_EXAMPLE_PLUGIN_SOURCE), work.filePath(QStringLiteral("KvExemplo.c"))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PKG_CONFIG_PATH"), pkgConfigDir);

    QProcess header;
    header.setProcessEnvironment(env);
    const Finished named = runToEnd(header, QStringLiteral("pkg-config"),
                                    {QStringLiteral("--variable=pluginheader"), QStringLiteral("za_zavevoz")});
    ASSERT_TRUE(named.ended && named.status == 0) << named.output.toStdString();
    EXPECT_TRUE(QFileInfo(named.output.trimmed()).isFile()) << named.output.toStdString();

    QProcess build;
    build.setProcessEnvironment(env);
    build.setWorkingDirectory(work.path());
    const Finished built = runToEnd(build, QStringLiteral("sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(built.ended && built.status == 0) << built.output.toStdString();

    // Dropped into the routines directory, it runs on a button's click.
    ScopedWindowsDir windows;
    const QString rotinas = windows.filePath(QStringLiteral("Rotinas"));
    writeBytes(windows.filePath(QStringLiteral("Empresa/Emp.Inf")),
               ("[Loja]\nDataDir=" + windows.path() + "/Dados\nRotinasDir=" + rotinas + "\n").toUtf8());
    ASSERT_TRUE(QDir().mkpath(rotinas));
    ASSERT_TRUE(QFile::copy(work.filePath(QStringLiteral("KvExemplo.so")), rotinas + QStringLiteral("/KvExemplo.so")));
    ScopedRecordingSink sink;
    kv::TForm form;
    form.setObjectName(QStringLiteral("FrmPedido"));
    auto *dir = form.create<kv::TKvPathManager>(QStringLiteral("Dir"));
    dir->setVerificarVersao(false);
    dir->setApName(QStringLiteral("Kv_Tovo"));
    auto *count = form.create<kv::TEdit>(QStringLiteral("EContagem"));
    auto *button = form.create<kv::TBitBtn>(QStringLiteral("BConta"));
    auto *action = form.create<kv::TKvCallDll>(QStringLiteral("Acao"));
    action->setKvPathManager(dir);
    action->setDllName(QStringLiteral("KvExemplo.dll"));
    action->setCallFunction(QStringLiteral("ContaEventos"));
    action->setParametros({QStringLiteral("FrmPedido.EContagem")});
    action->setEventoAtivacao(kv::TKvCallDll::EaOnClick);
    action->setComponenteAcao(button);
    button->click();
    EXPECT_EQ(count->text(), QStringLiteral("1"));
    EXPECT_TRUE(sink->messages.isEmpty());
}

} // namespace
