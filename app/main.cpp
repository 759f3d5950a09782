// za-zavevoz: a host of libZa_Zavevoz.so. Builds the parameter block of one product from the
// command line and calls ShowKvBarcode, as the family's merchandise applications do.
#include "BarcodeCommand.h"
#include "DemoForms.h"
#include "DemoSettings.h"
#include "FamilyConfiguration.h"
#include "HostOptions.h"
#include "LibraryLoader.h"
#include "ParamBlockBuilder.h"
#include "ReportCommand.h"
#include "SetPasswordCommand.h"

#include "host/LabelRun.h"
#include "platform/core/GuiPlatform.h"
#include "platform/core/TextCodec.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace {

// Returns the status it is given, so callers can write "return fail(...)".
int fail(const QString &message, int status)
{
    std::fprintf(stderr, "za-zavevoz: %s\n", kv::escapeControlCharacters(message).toLocal8Bit().constData());
    return status;
}

// Subcommands: a first argument that is no option picks one by name.
struct HostCommand {
    const char *name;
    int (*run)(const QStringList &arguments);
};

const std::vector<HostCommand> &hostCommands()
{
    // Built once on first use. main takes the first entry whose name equals the command.
    static const std::vector<HostCommand> commands = {{"barcode", kv::runBarcodeCommand},
                                                             {"set-password", kv::runSetPasswordCommand},
                                                             {"report", kv::runReportCommand}};
    return commands;
}

// What a run needs before the library is called: the family's configuration on a first run
// (said in one line) and, for the demo, its sample settings. Returns False after reporting.
bool prepareFiles(bool demo)
{
    try {
        // A non-empty result is the configuration that was just set up, and it is announced once.
        const QString configuration = kv::ensureFamilyConfiguration();
        if (!configuration.isEmpty())
            std::fprintf(stderr,
                         "za-zavevoz: first run: set up the family's configuration (%s, one company)\n",
                         configuration.toLocal8Bit().constData());
        if (demo)
            kv::ensureDemoSettings();
    } catch (const kv::Exception &e) {
        fail(e.message(), 1);
        return false;
    }
    return true;
}

int showDialog(const kv::HostOptions &options)
{
    // The display is checked before the library is loaded or any file is written, so a headless
    // run fails early with a hint at batch use.
    if (const QString problem = kv::GuiPlatformUnavailable(); !problem.isEmpty())
        return fail(
            QStringLiteral("no display for the label dialog (%1); see --help for batch use").arg(problem), 1);
    QString error;
    const kv::ShowKvBarcodeFunction showKvBarcode = kv::loadShowKvBarcode(error);
    if (!showKvBarcode)
        return fail(error, 1);
    if (!prepareFiles(options.demo))
        return 1;
    const kv::ParamBlockBuilder block = kv::ParamBlockBuilder::forProduct(options.product);
    showKvBarcode(block.elements());
    // The library is expected to return the block with its reference count back at 1. Any other
    // count gives status 1 even after the dialog has run.
    if (block.referenceCount() != 1)
        return fail(
            QStringLiteral("the library left the block's reference count at %1").arg(block.referenceCount()),
            1);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    // argv[0] is skipped, and each argument is decoded from the local encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    kv::HostOptions options;
    try {
        options = kv::parseHostOptions(arguments);
    } catch (const kv::HostOptionError &e) {
        return fail(e.message(), 2);
    }
    // Commands are dispatched before --help is handled, so "za-zavevoz report --help" reaches the
    // command's own usage.
    if (!options.command.isEmpty()) {
        for (const HostCommand &command : hostCommands())
            if (options.command == QLatin1String(command.name))
                return command.run(options.commandArguments);
        return fail(QStringLiteral("unknown command '%1' (see --help)").arg(options.command), 2);
    }
    if (options.help) {
        // The host's usage comes first, then each command's usage in the same order as
        // hostCommands.
        std::fputs(kv::hostUsage().toLocal8Bit().constData(), stdout);
        std::fputs("\nCommands:\n", stdout);
        std::fputs(kv::barcodeUsage().toLocal8Bit().constData(), stdout);
        std::fputs(kv::setPasswordUsage().toLocal8Bit().constData(), stdout);
        std::fputs(kv::reportUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.demoForms) {
        // The demo window needs a real display; unlike batch runs it gets no offscreen fallback.
        if (const QString problem = kv::GuiPlatformUnavailable(); !problem.isEmpty())
            return fail(QStringLiteral("no display for the demo window (%1)").arg(problem), 1);
        return prepareFiles(true) ? kv::RunDemoForms(options.demoRows) : 1;
    }
    if (!options.productGiven)
        return fail(QStringLiteral(
                        "no product given: use --demo, --product FILE or the product options (see --help)"),
                    2);
    // Batch mode means saving, printing or dumping instead of showing the dialog.
    if (options.batch()) {
        // Unattended: without a display the offscreen platform serves.
        if (!kv::GuiPlatformUnavailable().isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!prepareFiles(options.demo))
            return 1;
        const kv::ParamBlockBuilder block = kv::ParamBlockBuilder::forProduct(options.product);
        const kv::LabelBatch batch{options.savePreview, options.print, options.saveJob, options.dumpComponents,
                                   options.saveComponents};
        return kv::RunLabelBatch(block.elements(), batch) ? 0 : 1;
    }
    // Without a command, help, demo window or batch output, the interactive dialog is shown.
    return showDialog(options);
}
