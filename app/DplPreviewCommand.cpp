/*
 * Runs the "dpl-preview" command. It parses the arguments into a PreviewRequest, opens the job
 * file, makes sure a GUI application exists and then parses and renders the DPL job at the chosen
 * resolution. The PNG is written through an atomic file write. The exit status is 0 for help or a
 * whole picture, 2 for bad options, 1 for an unreadable job or a parse, render or write exception,
 * and 3 when the job reported problems, each printed on standard error.
 */
#include "DplPreviewCommand.h"

#include "HostOptions.h"

#include "host/DplJob.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/GuiPlatform.h"
#include "platform/core/TextCodec.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <memory>
#include <optional>

namespace kv {

namespace {

struct PreviewRequest {
    QString job;
    QString png;
    // Stays DplDefaultDpi when --dpi is absent.
    int dpi = DplDefaultDpi;
};

PreviewRequest parseRequest(const QStringList &arguments)
{
    PreviewRequest r;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Advances `i` past the value so the loop never reads it as an argument; an option given
        // last, with no value, throws.
        auto takeValue = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw HostOptionError(QStringLiteral("%1 precisa de um valor").arg(argument));
            return arguments[++i];
        };
        if (argument == QLatin1String("--png")) {
            r.png = takeValue();
        } else if (argument == QLatin1String("--dpi")) {
            const QString value = takeValue();
            bool ok = false;
            r.dpi = value.toInt(&ok);
            // "--dpi abc" fails the conversion and "--dpi 600" fails IsDplResolution; both are
            // refused with the same message.
            if (!ok || !IsDplResolution(r.dpi))
                throw HostOptionError(QStringLiteral("--dpi aceita 203 ou 300, não '%1'").arg(value));
        } else if (argument.startsWith(QLatin1String("--")) || !r.job.isEmpty()) {
            throw HostOptionError(QStringLiteral("opção desconhecida '%1' (veja --help)").arg(argument));
        } else {
            r.job = argument;
        }
    }
    if (r.job.isEmpty())
        throw HostOptionError(QStringLiteral("dpl-preview precisa do arquivo do trabalho"));
    if (r.png.isEmpty())
        throw HostOptionError(QStringLiteral("dpl-preview precisa de --png ARQUIVO"));
    return r;
}

void printError(const QString &message)
{
    // Control characters are escaped so a file name or message containing them prints as visible
    // text.
    std::fprintf(stderr, "za-zavevoz: %s\n", escapeControlCharacters(message).toUtf8().constData());
}

} // namespace

QString dplPreviewUsage()
{
    return QStringLiteral(
        "  za-zavevoz dpl-preview JOB --png FILE [--dpi 203|300]\n"
        "      Draws a DPL label printer job (as the thermal printer and the tag templates send it)\n"
        "      as a PNG of one pixel a printer dot, every form of the job side by side; --dpi is the\n"
        "      print head's resolution (203). Records the picture leaves out are listed by line on\n"
        "      standard error. Status 0 drawn whole, 3 drawn with records left out, 1 a job that\n"
        "      cannot be read or an image that cannot be written.\n");
}

int runDplPreviewCommand(const QStringList &arguments)
{
    // Help is honoured anywhere in the list, before parsing, so it wins even beside invalid
    // options.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(dplPreviewUsage().toUtf8().constData(), stdout);
        return 0;
    }
    PreviewRequest r;
    try {
        r = parseRequest(arguments);
    } catch (const HostOptionError &e) {
        printError(e.message());
        return 2;
    }
    // The job is opened before any application is created, so an unreadable file returns 1 without
    // starting a GUI.
    QFile file(r.job);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("não foi possível abrir o trabalho '%1': %2").arg(r.job, file.errorString()));
        return 1;
    }
    // Text needs a GUI application; without a display the offscreen platform serves.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        if (!GuiPlatformUnavailable().isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps referring to argc and argv while it lives.
        static int argc = 1;
        static char name[] = "za-zavevoz";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    try {
        const DplJob job = ParseDplJob(file.readAll(), r.dpi);
        const QImage picture = RenderDplJob(job);
        // The image is written before the problems are printed, so a job with records left out
        // still gets its picture.
        WriteFileAtomically(r.png, [&picture](QIODevice &device) { return picture.save(&device, "PNG"); });
        for (const DplProblem &problem : job.problems)
            printError(QStringLiteral("%1: linha %2: %3").arg(r.job).arg(problem.line).arg(problem.message));
        return job.problems.isEmpty() ? 0 : 3;
    } catch (const Exception &e) {
        printError(QStringLiteral("%1: %2").arg(r.job, e.message()));
        return 1;
    }
}

} // namespace kv
