#pragma once

#include <QStringList>

namespace kv {

// "za-zavevoz dpl-preview JOB --png FILE [--dpi 203|300]": draws a DPL label printer job, all
// its forms side by side, as a PNG image of one pixel a printer dot. Returns the exit status:
// 0 drawn whole, 3 drawn with records left out (listed on standard error by line), 1 a job that
// cannot be read or an image that cannot be written, 2 a bad command line.
int runDplPreviewCommand(const QStringList &arguments);

// The usage lines of the command, for --help.
QString dplPreviewUsage();

} // namespace kv
