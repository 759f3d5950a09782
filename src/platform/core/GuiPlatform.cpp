#include "platform/core/GuiPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>
#include <QStringList>

#include <dlfcn.h>

namespace kv {

namespace {

// The names Qt tries in turn: QT_QPA_PLATFORM, else the session's own before the build's
// default, xcb. Arguments after ':' do not matter here.
QStringList requestedPlatforms()
{
    QString names = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (names.isEmpty())
        names = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
                    ? QStringLiteral("wayland;xcb")
                    : QStringLiteral("xcb");
    QStringList result;
    for (const QString &entry : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result.append(entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower());
    return result;
}

// The keys of the platform plugins where Qt looks for them. Reading a plugin's metadata does
// not load it.
QSet<QString> installedPlatforms()
{
    QStringList folders =
        qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &path : QCoreApplication::libraryPaths())
        folders.append(path + QLatin1String("/platforms"));
    QSet<QString> keys;
    for (const QString &folder : folders)
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
            for (const QJsonValue key :
                 meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray())
                keys.insert(key.toString().toLower());
        }
    return keys;
}

// Opens and closes one connection through the window system's client library, as the plugin
// would open it; the library is loaded only for that, so nothing links against it. `probe`
// gets the symbol lookup of the loaded library.
template <class Probe> bool connects(const char *library, Probe probe)
{
    void *handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    const bool ok = probe([handle](const char *name) { return ::dlsym(handle, name); });
    ::dlclose(handle);
    return ok;
}

bool xServerAnswers()
{
    return connects("libxcb.so.1", [](auto symbol) {
        using Connect = void *(*)(const char *, int *);
        using HasError = int (*)(void *);
        using Disconnect = void (*)(void *);
        const auto connect = reinterpret_cast<Connect>(symbol("xcb_connect"));
        const auto hasError = reinterpret_cast<HasError>(symbol("xcb_connection_has_error"));
        const auto disconnect = reinterpret_cast<Disconnect>(symbol("xcb_disconnect"));
        if (!connect || !hasError || !disconnect)
            return false;
        void *connection = connect(nullptr, nullptr); // never null: a failed one carries its error
        const bool ok = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection);
        return ok;
    });
}

bool waylandCompositorAnswers()
{
    return connects("libwayland-client.so.0", [](auto symbol) {
        using Connect = void *(*)(const char *);
        using Disconnect = void (*)(void *);
        const auto connect = reinterpret_cast<Connect>(symbol("wl_display_connect"));
        const auto disconnect = reinterpret_cast<Disconnect>(symbol("wl_display_disconnect"));
        if (!connect || !disconnect)
            return false;
        void *display = connect(nullptr);
        if (display)
            disconnect(display);
        return display != nullptr;
    });
}

QString problemOf(const QString &name, const QSet<QString> &installed)
{
    if (!installed.contains(name))
        return QStringLiteral("no Qt platform plugin \"%1\"").arg(name);
    if (name == QLatin1String("xcb")) {
        const QString display = qEnvironmentVariable("DISPLAY");
        if (display.isEmpty())
            return QStringLiteral("xcb: DISPLAY is not set");
        if (!xServerAnswers())
            return QStringLiteral("xcb: no X server answers at DISPLAY \"%1\"").arg(display);
    } else if (name.startsWith(QLatin1String("wayland"))) {
        if (!waylandCompositorAnswers())
            return QStringLiteral("%1: no Wayland compositor answers").arg(name);
    }
    return QString();
}

} // namespace

QString GuiPlatformUnavailable()
{
    const QSet<QString> installed = installedPlatforms();
    QStringList problems;
    for (const QString &name : requestedPlatforms()) {
        const QString problem = problemOf(name, installed);
        if (problem.isEmpty())
            return QString();
        problems.append(problem);
    }
    return problems.isEmpty() ? QStringLiteral("no Qt platform named") : problems.join(QLatin1String("; "));
}

} // namespace kv
