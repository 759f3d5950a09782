#pragma once

#include <QStringList>

namespace kv {

// "za-zavevoz barcode ...": encodes one symbol with the engine and prints its width codes or
// modules, or writes it as PNG or SVG. Returns the exit status: 0 done, 1 the component failed
// (its message on standard error), 2 a bad command line.
int runBarcodeCommand(const QStringList &arguments);

// The usage lines of the command, for --help.
QString barcodeUsage();

} // namespace kv
