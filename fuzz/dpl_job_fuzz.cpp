// Reads any bytes as a DPL label printer job and draws what it can: reading may only fail with
// the job error, every element it keeps lies where a record can put it, and every problem names
// a line of the job.
#include "host/DplJob.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "dpl_job_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const int dpi = size > 0 && (data[0] & 1) ? 300 : 203;
    kv::DplJob job;
    try {
        job = kv::ParseDplJob(bytes, dpi);
    } catch (const kv::DplJobError &) {
        return 0;
    }
    check(!job.forms.isEmpty(), "a job read without error has a form");
    const int lines = static_cast<int>(bytes.count('\r') + bytes.count('\n')) + 1;
    for (const kv::DplProblem &problem : job.problems)
        check(problem.line >= 1 && problem.line <= lines && !problem.message.isEmpty(), "problem outside the job");
    long long dots = 0;
    for (const kv::DplForm &form : job.forms) {
        for (const kv::DplElement &e : form.elements) {
            check(e.line >= 1 && e.line <= lines, "element outside the job");
            check(e.rotation >= 1 && e.rotation <= 4, "rotation outside 1-4");
            check(e.size.width() >= 0 && e.size.height() >= 0, "negative size");
        }
        const QSize size = kv::DplFormSize(form);
        dots += static_cast<long long>(size.width()) * size.height();
    }
    // Drawing is checked on pictures a run can afford.
    if (dots <= 4'000'000) {
        try {
            const QImage picture = kv::RenderDplJob(job);
            check(!picture.isNull(), "no picture of a readable job");
        } catch (const kv::Exception &) {
            // Forms side by side may still make a picture too large to allocate: refused.
        }
    }
    return 0;
}
