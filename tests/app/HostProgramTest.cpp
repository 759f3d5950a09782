// The za-zavevoz program as a user runs it: a real process, real files.
#include "platform/core/IniFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// exitCode stays -1 unless the process ends normally.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with the test's environment minus the variables named in `unset`, plus
// those of `extra`.
ProgramRun runProgram(const QStringList &arguments, const QStringList &unset = {},
                      const QString &program = QStringLiteral(KV_HOST_PROGRAM),
                      const QProcessEnvironment &extra = {})
{
    // Starts from the test process's own environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : unset)
        environment.remove(name);
    // Insertion comes after removal. A name that is both unset and in `extra`, as QT_QPA_PLATFORM
    // is below, therefore ends with `extra`'s value.
    environment.insert(extra);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A timeout only records a failure. The output read so far is still returned.
    EXPECT_TRUE(process.waitForFinished(30000)) << "the program did not end";
    ProgramRun run;
    // A crash or kill gives -1, which matches no status that any test expects.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Checks the error contract: one line on stderr with the program's prefix, no control character,
// the expected fragment, and nothing on stdout.
void expectOneErrorLine(const ProgramRun &run, const QString &fragment)
{
    EXPECT_TRUE(run.err.startsWith(QLatin1String("za-zavevoz: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QLatin1Char('\n'))) << run.err.toStdString();
    // Exactly one newline, together with the endsWith check above, means a single line with
    // nothing after it.
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    // Nothing from outside reaches the terminal as a command.
    for (const QChar c : run.err.chopped(1))
        EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F ||
                     (c.unicode() >= 0x80 && c.unicode() <= 0x9F))
            << "control character " << int(c.unicode()) << " in " << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(fragment))
        << "no '" << fragment.toStdString() << "' in " << run.err.toStdString();
    // A failing run writes nothing to stdout.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

TEST(HostProgram, HelpListsEveryOptionAndTheEnvironment)
{
    // Help exits with 0 and says nothing on stderr.
    const ProgramRun run = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // Every option, and each environment variable the program reads, must appear in the help text.
    for (const char *word :
         {"--descricao", "--codigo", "--adicionais", "--valor", "--largura-grade", "--grupo", "--fornecedor",
          "--descricao-cor", "--grade", "--refa", "--cor", "--largura-cor", "--product", "--demo", "--help",
          "KV_MESSAGES", "KV_WINDIR", "KV_DECIMAL_SEPARATOR", "KV_THOUSAND_SEPARATOR"})
        EXPECT_TRUE(run.out.contains(QLatin1String(word))) << "missing " << word;
    // The options come in slot order.
    EXPECT_LT(run.out.indexOf(QLatin1String("--descricao ")), run.out.indexOf(QLatin1String("--codigo ")));
    // Each searched name ends in a space so that "--descricao " does not match "--descricao-cor".
    EXPECT_LT(run.out.indexOf(QLatin1String("--refa ")), run.out.indexOf(QLatin1String("--largura-cor ")));
}

// A command line that must fail, and the text its error line must contain.
struct BadCommandLine {
    QStringList arguments;
    const char *fragment;
};

TEST(HostProgram, ABadCommandLineIsOneLineAndStatusTwo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two product files: one without a [Produto] section, and one whose valor is not a number.
    const QString noSection = dir.filePath(QStringLiteral("outro.ini"));
    const QString badPrice = dir.filePath(QStringLiteral("preco.ini"));
    {
        QFile f(noSection);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Outro]\ndescricao=Camisa\n");
        QFile g(badPrice);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("[Produto]\ndescricao=Camisa\nvalor=R$ 10\n");
    }
    // The escape, BEL, C1, CR, LF and TAB characters in the arguments must come back in the
    // message as visible escapes such as \x1B and \r. A value with a thousands separator is
    // refused. A folder given as --product cannot be read. A first word that is no command fails
    // even with --help after it.
    const QList<BadCommandLine> cases = {
        {{}, "no product"},
        {{QStringLiteral("--valor"), QStringLiteral("abc")}, "'abc' is not a number"},
        {{QStringLiteral("--valor=1.234,50")}, "is not a number"},
        {{QStringLiteral("--largura-grade"), QStringLiteral("1.5")}, "'1.5' is not a whole number"},
        {{QStringLiteral("--largura-cor=99999999999")}, "out of range"},
        {{QStringLiteral("--valor"), QStringLiteral("\x1b]0;x\x07\u009b1")},
         "'\\x1B]0;x\\x07\\x9B1' is not a number"},
        {{QStringLiteral("--largura-cor=1\r\n\t2")}, "'1\\r\\n\\t2' is not a whole number"},
        {{QStringLiteral("--tamanho"), QStringLiteral("M")}, "unknown option '--tamanho'"},
        {{QStringLiteral("-x")}, "unknown option '-x'"},
        {{QStringLiteral("--demo=1")}, "--demo takes no value"},
        {{QStringLiteral("--demo"), QStringLiteral("--descricao")}, "--descricao needs a value"},
        {{QStringLiteral("--demo"), QStringLiteral("Camisa")}, "unexpected argument 'Camisa'"},
        {{QStringLiteral("--product"), dir.filePath(QStringLiteral("nada.ini"))}, "cannot read"},
        {{QStringLiteral("--product"), dir.path()}, "cannot read"},
        {{QStringLiteral("--product=") + noSection}, "no section [Produto]"},
        {{QStringLiteral("--product"), badPrice}, "valor: 'R$ 10' is not a number"},
        {{QStringLiteral("labels"), QStringLiteral("--help")}, "unknown command 'labels'"},
    };
    for (const BadCommandLine &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ProgramRun run = runProgram(c.arguments);
        // Every bad command line gives status 2.
        EXPECT_EQ(run.exitCode, 2);
        expectOneErrorLine(run, QString::fromUtf8(c.fragment));
    }
}

TEST(HostProgram, WithoutADisplaySaysSoInsteadOfStartingQt)
{
    // Unset, or naming the X platform with no X server: Qt would end the process.
    for (const char *platform : {"", "xcb"}) {
        // For the empty name, QT_QPA_PLATFORM stays removed. For "xcb" it is set again through
        // `extra`, with no display to reach.
        SCOPED_TRACE(platform);
        QProcessEnvironment set;
        if (*platform)
            set.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
        // Removes every variable that could lead Qt to a display.
        const ProgramRun run =
            runProgram({QStringLiteral("--demo")},
                       {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                        QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("QT_QPA_PLATFORM")},
                       QStringLiteral(KV_HOST_PROGRAM), set);
        // A missing display gives status 1, not the command-line status 2.
        EXPECT_EQ(run.exitCode, 1);
        expectOneErrorLine(run, QStringLiteral("no display for the label dialog (xcb: DISPLAY is not set)"));
        // The message also points the user to --help.
        EXPECT_TRUE(run.err.contains(QLatin1String("--help")));
    }
}

TEST(HostProgram, TheLibraryBesideTheProgramComesFirstAndItsLoadErrorIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy of the program in an empty folder, so the only library beside it is the one written
    // below.
    const QString program = dir.filePath(QStringLiteral("za-zavevoz"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_HOST_PROGRAM), program));
    // By its SONAME, as a runtime-only install has it.
    const QString library = dir.filePath(QStringLiteral("libZa_Zavevoz.so.1"));
    {
        // The file has the library's SONAME but content that cannot load.
        QFile f(library);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a shared object\n");
    }
    // The expected error names this file in the copy's folder, so the library beside the program
    // was the one tried.
    const ProgramRun run = runProgram({QStringLiteral("--demo")}, {}, program);
    EXPECT_EQ(run.exitCode, 1);
    expectOneErrorLine(run, QStringLiteral("cannot load ") + library);
}

// The README's first example, run where the family has no configuration yet. The dialog closes
// at once, since nothing waits for an operator.
class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(windows.isValid()); }
    // Runs the README example with the temporary folder as KV_WINDIR and messages on stderr. The
    // offscreen platform lets the dialog open without a display.
    ProgramRun run()
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("KV_WINDIR"), windows.path());
        extra.insert(QStringLiteral("KV_MESSAGES"), QStringLiteral("stderr"));
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return runProgram({QStringLiteral("--descricao"), QStringLiteral("CAMISA POLO"),
                           QStringLiteral("--codigo"), QStringLiteral("789123456789"),
                           QStringLiteral("--valor"), QStringLiteral("59,90"), QStringLiteral("--grade"),
                           QStringLiteral("M")},
                          {}, QStringLiteral(KV_HOST_PROGRAM), extra);
    }
    // Path of a file or folder under the temporary Windows folder.
    QString at(const char *name) const { return windows.filePath(QString::fromUtf8(name)); }
    // What the program and the library report; the sanitizers' and Qt's own notes left out.
    static QStringList reports(const ProgramRun &run)
    {
        // Anchored at the start of each line, so only lines that begin with one of these prefixes
        // count.
        static const QRegularExpression report(QStringLiteral("^(za-zavevoz|info|error|confirm): "));
        // Lines without a prefix, including the empty piece after the final newline, are dropped.
        return run.err.split(QLatin1Char('\n')).filter(report);
    }
    QTemporaryDir windows;
};

TEST_F(FirstRunTest, SetsUpTheFamilyOnceAndSaysSoInOneLine)
{
    // ASSERT stops the test here, because nothing below is meaningful if the first run failed.
    ProgramRun first = run();
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The first run reports exactly one line, which names the family's CFG file.
    EXPECT_EQ(reports(first),
              QStringList{
                  QStringLiteral("za-zavevoz: first run: set up the family's configuration (%1, one company)")
                      .arg(at("Kv_Tovo.CFG"))})
        << first.err.toStdString();
    const kv::IniFile cfg(at("Kv_Tovo.CFG"));
    // The CFG's EmpDir entry points at the new Empresa folder under KV_WINDIR.
    EXPECT_EQ(cfg.readString(QStringLiteral("EmpDir"), QStringLiteral("EmpDir")), at("Empresa"));
    const kv::IniFile empInf(at("Empresa/Emp.Inf"));
    // Emp.Inf holds only the Empresa section.
    EXPECT_EQ(empInf.sections(), QStringList{QStringLiteral("Empresa")});
    for (const char *folder : {"Empresa/Dados/Conf", "Empresa/Dados/User", "Empresa/Dados/Forms"})
        EXPECT_TRUE(QFileInfo(at(folder)).isDir()) << folder;
    // The dialog was filled and closed as "Sair" closes it.
    EXPECT_TRUE(readBytes(at("system32/Za_Zavevoz.ini")).contains("\nEDescricao_Text=CAMISA POLO\n"));

    // The second run finds the configuration in place and reports nothing, so the setup happens
    // only once.
    const ProgramRun second = run();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(reports(second), QStringList()) << second.err.toStdString();
}

TEST_F(FirstRunTest, AConfigurationThatIsReallyMissingIsStillReported)
{
    // The family's file names a company folder that is gone.
    writeBytes(at("Kv_Tovo.CFG"), ("[EmpDir]\nEmpDir=" + at("Perdida") + "\n").toUtf8());
    // A CFG that exists but names a missing folder is not a first run. The program still exits
    // with 0, and only the library's info line reports the missing Emp.Inf.
    const ProgramRun r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.err.contains(QLatin1String("first run"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("info:  Não foi encontrado o arquivo \"%1/Emp.Inf\"").arg(at("Perdida"))))
        << r.err.toStdString();
    // No default company is created in place of the missing one.
    EXPECT_FALSE(QFile::exists(at("Empresa/Emp.Inf")));
}

} // namespace
