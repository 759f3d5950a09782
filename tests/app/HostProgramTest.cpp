// The za-zavevoz program as a user runs it: a real process, real files.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with the test's environment minus the variables named in `unset`, plus `set`.
ProgramRun runProgram(const QStringList &arguments, const QStringList &unset = {},
                      const QString &program = QStringLiteral(KV_HOST_PROGRAM), const QProcessEnvironment &set = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : unset)
        environment.remove(name);
    environment.insert(set);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << "the program did not end";
    ProgramRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void expectOneErrorLine(const ProgramRun &run, const QString &fragment)
{
    EXPECT_TRUE(run.err.startsWith(QLatin1String("za-zavevoz: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QLatin1Char('\n'))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    // Nothing from outside reaches the terminal as a command.
    for (const QChar c : run.err.chopped(1))
        EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() <= 0x9F))
            << "control character " << int(c.unicode()) << " in " << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(fragment))
        << "no '" << fragment.toStdString() << "' in " << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

TEST(HostProgram, HelpListsEveryOptionAndTheEnvironment)
{
    const ProgramRun run = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    for (const char *word :
         {"--descricao", "--codigo", "--adicionais", "--valor", "--largura-grade", "--grupo", "--fornecedor",
          "--descricao-cor", "--grade", "--refa", "--cor", "--largura-cor", "--product", "--demo", "--help",
          "KV_MESSAGES", "KV_WINDIR", "KV_DECIMAL_SEPARATOR", "KV_THOUSAND_SEPARATOR"})
        EXPECT_TRUE(run.out.contains(QLatin1String(word))) << "missing " << word;
    // The options come in slot order.
    EXPECT_LT(run.out.indexOf(QLatin1String("--descricao ")), run.out.indexOf(QLatin1String("--codigo ")));
    EXPECT_LT(run.out.indexOf(QLatin1String("--refa ")), run.out.indexOf(QLatin1String("--largura-cor ")));
}

struct BadCommandLine {
    QStringList arguments;
    const char *fragment;
};

TEST(HostProgram, ABadCommandLineIsOneLineAndStatusTwo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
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
    const QList<BadCommandLine> cases = {
        {{}, "no product"},
        {{QStringLiteral("--valor"), QStringLiteral("abc")}, "'abc' is not a number"},
        {{QStringLiteral("--valor=1.234,50")}, "is not a number"},
        {{QStringLiteral("--largura-grade"), QStringLiteral("1.5")}, "'1.5' is not a whole number"},
        {{QStringLiteral("--largura-cor=99999999999")}, "out of range"},
        {{QStringLiteral("--valor"), QStringLiteral("\x1b]0;x\x07\u009b1")}, "'\\x1B]0;x\\x07\\x9B1' is not a number"},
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
        EXPECT_EQ(run.exitCode, 2);
        expectOneErrorLine(run, QString::fromUtf8(c.fragment));
    }
}

TEST(HostProgram, WithoutADisplaySaysSoInsteadOfStartingQt)
{
    // Unset, or naming the X platform with no X server: Qt would end the process.
    for (const char *platform : {"", "xcb"}) {
        SCOPED_TRACE(platform);
        QProcessEnvironment set;
        if (*platform)
            set.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
        const ProgramRun run = runProgram({QStringLiteral("--demo")},
                                          {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                           QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("QT_QPA_PLATFORM")},
                                          QStringLiteral(KV_HOST_PROGRAM), set);
        EXPECT_EQ(run.exitCode, 1);
        expectOneErrorLine(run, QStringLiteral("no display for the label dialog (xcb: DISPLAY is not set)"));
        EXPECT_TRUE(run.err.contains(QLatin1String("--help")));
    }
}

TEST(HostProgram, TheLibraryBesideTheProgramComesFirstAndItsLoadErrorIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("za-zavevoz"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_HOST_PROGRAM), program));
    const QString library = dir.filePath(QStringLiteral("libZa_Zavevoz.so"));
    {
        QFile f(library);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a shared object\n");
    }
    const ProgramRun run = runProgram({QStringLiteral("--demo")}, {}, program);
    EXPECT_EQ(run.exitCode, 1);
    expectOneErrorLine(run, QStringLiteral("cannot load ") + library);
}

} // namespace
