/*
 * Finds the barcode library and resolves its ShowKvBarcode entry point with dlopen and dlsym.
 * Paths relative to the folder of the real executable are tried first, and the first one that
 * exists decides: if it fails to load, that failure is returned rather than trying elsewhere. Only
 * when none exists is the bare SONAME given to dlopen, which applies the dynamic loader's own
 * search. The handle is never closed.
 */
#include "LibraryLoader.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace kv {

QStringList libraryCandidates(const QString &programDirectory)
{
    const QDir dir(programDirectory);
    const QString name = QLatin1String(kLibraryFileName);
    // cleanPath turns "bin/../lib/..." into a plain path, so messages and dlopen see the folder
    // without "..".
    return {QDir::cleanPath(dir.filePath(name)),
            QDir::cleanPath(dir.filePath(QLatin1String("../lib/") + name)),
            QDir::cleanPath(dir.filePath(QLatin1String("../lib/x86_64-linux-gnu/") + name))};
}

QString programDirectory()
{
    // Resolving /proc/self/exe follows symbolic links, so a program started through a link still
    // finds the library beside the real executable.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

ShowKvBarcodeFunction loadShowKvBarcode(QString &error)
{
    void *handle = nullptr;
    QString loaded = QLatin1String(kLibraryFileName);
    for (const QString &candidate : libraryCandidates(programDirectory())) {
        if (!QFileInfo::exists(candidate))
            continue;
        handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QStringLiteral("cannot load %1: %2").arg(candidate, QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
        loaded = candidate;
        break;
    }
    if (!handle) {
        handle = dlopen(kLibraryFileName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QStringLiteral("cannot load %1: %2").arg(loaded, QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
    }
    // Clears any earlier error, so a dlerror after dlsym reports this lookup only; a null symbol
    // with no error reads "null symbol".
    dlerror();
    void *symbol = dlsym(handle, "ShowKvBarcode");
    if (!symbol) {
        const char *reason = dlerror();
        error = QStringLiteral("%1 has no ShowKvBarcode: %2")
                    .arg(loaded, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("null symbol"));
        return nullptr;
    }
    return reinterpret_cast<ShowKvBarcodeFunction>(symbol);
}

} // namespace kv
