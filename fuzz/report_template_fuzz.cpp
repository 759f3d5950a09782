// Reads any bytes as a report template. What reads must write back to a template that reads to
// the same text, and lay out without a data pipeline; anything else must be refused with the
// library's exception, the report as it was, never a crash.
#include "platform/core/Exceptions.h"
#include "platform/reports/Report.h"
#include "platform/reports/ReportLayout.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "report_template_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    kv::TppReport report;
    const QByteArray empty = report.Template().ToJson();
    try {
        report.Template().LoadFromJson(bytes, QStringLiteral("fuzz.rtm"));
    } catch (const kv::Exception &) {
        check(report.Template().ToJson() == empty, "a refused template changed the report");
        return 0;
    }
    const QByteArray written = report.Template().ToJson();
    kv::TppReport again;
    again.Template().LoadFromJson(written, QStringLiteral("written.rtm"));
    check(again.Template().ToJson() == written, "a written template does not read back the same");
    try {
        // A page count bounded by the input: a template may ask for much, never for a crash.
        const kv::TppLaidOutReport laid = report.Layout();
        check(laid.PageCount() >= 1, "a report laid out into no page");
    } catch (const kv::Exception &) {
    }
    return 0;
}
