#pragma once

#include <za_zavevoz.h>

#include <QString>
#include <QStringList>

namespace kv {

using ShowKvBarcodeFunction = void (*)(const KvVariant *);

// The library by its SONAME, which a runtime-only install has (the bare .so is the development
// link).
inline constexpr char kLibraryFileName[] = KV_LIBRARY_SONAME;

// The files tried before the loader's own search: beside the program, then in ../lib and
// ../lib/x86_64-linux-gnu of its folder.
QStringList libraryCandidates(const QString &programDirectory);

// The folder of the running program (/proc/self/exe).
QString programDirectory();

// Loads the library and finds ShowKvBarcode; on failure returns null and says why in `error`.
// A file among the candidates that exists but does not load is reported as it is, rather than
// passed over for another copy. The library stays loaded for the life of the process.
ShowKvBarcodeFunction loadShowKvBarcode(QString &error);

} // namespace kv
