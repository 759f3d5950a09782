#pragma once

#include <QStringList>

namespace kv {

// "za-zavevoz report TEMPLATE.rtm --database ALIAS (--pdf FILE | --png DIR | --print [QUEUE])":
// runs a report template unattended over the records its query reads from the alias's database
// and writes it as PDF, as PNG pages or to a printer. Returns the exit status: 0 written or
// printed, 1 the report failed (its message on standard error), 2 a bad command line.
int runReportCommand(const QStringList &arguments);

// The usage lines of the command, for --help.
QString reportUsage();

} // namespace kv
