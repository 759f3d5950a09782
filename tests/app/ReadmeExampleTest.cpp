// The README's C and Pascal examples, taken from the README at test time, compiled as a host
// compiles them and run against the built library, so that the examples a user copies cannot go
// stale.
#include "support/CompanyChain.h"
#include "support/ExternalTools.h"
#include "support/FreePascal.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
QByteArray runExample(const QString &program, const QProcessEnvironment &extra = {})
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
    expectProductSaved(runExample(program));
}

TEST(ReadmeExample, PascalCompilesWithTheUnitAndFillsTheDialogFromItsSlots)
{
    KV_REQUIRE_TOOL("fpc") << "; Debian package fp-compiler";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString source = writeReadmeExample(work, QStringLiteral("pascal"), QStringLiteral("example.pas"));
    // A sanitized library leaves the sanitizers' runtime to the program, which fpc cannot link
    // in: the program starts with the runtime preloaded instead.
    QStringList options;
    QProcessEnvironment runtime;
    if (!QStringLiteral(KV_SANITIZER_RUNTIME).isEmpty()) {
        options << QStringLiteral("-k--allow-shlib-undefined");
        runtime.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_SANITIZER_RUNTIME));
    }
    const FpcRun built = compilePascal(source, work.path(), options);
    ASSERT_TRUE(built.built) << built.output.toStdString();
    const QByteArray settings = runExample(work.filePath(QStringLiteral("example")), runtime);
    expectProductSaved(settings);
    EXPECT_TRUE(settings.contains("\neGrade_Text=M\n")) << settings.toStdString();
}

} // namespace
