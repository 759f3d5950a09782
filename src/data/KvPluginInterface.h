#pragma once

// The plug-in interface of kv_plugin.h: where a plug-in file may come from, how it is checked and
// loaded, which of its symbols may be called, and the function table with the handles that
// plug-ins hold. The library action (TKvCallDll) and the report menu (TKvMenuLoadFile) are its users.

#include "kv_plugin.h"

#include <QFunctionPointer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct link_map;

namespace kv {

class TKvCallDll;

// A plug-in library loaded by its canonical path, shared by every library action that holds it:
// the file is unloaded when the last holder lets it go.
class PluginLibrary {
public:
    // Checks and loads the file `path` (canonical, inside the routines directory), or shares it
    // when it is loaded already. A file that is no library built for this interface, or that the
    // loader refuses, is reported in an error box naming the file and the reason; the result is
    // then null.
    static std::shared_ptr<PluginLibrary> Acquire(const QString &path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    const QString &Path() const { return path_; }
    // The KvPluginInterfaceVersion the plug-in declares.
    uint32_t DeclaredVersion() const { return declaredVersion_; }
    // A function that the plug-in defines itself; null for a name that it does not export, that
    // names data, or that resolves to a function of another library (the C library's exit).
    QFunctionPointer Function(const QString &name) const;

    // The destruction procedure that runs when the last holder lets the library go.
    KvProcedure DestroyProcedure = nullptr;

private:
    PluginLibrary(QString path, uint32_t declaredVersion, void *handle, link_map *map);

    QString path_;
    uint32_t declaredVersion_;
    void *handle_;
    link_map *map_;
};

// The plug-in file that a library action names: RotinasDir + "/" + DllName (a ".dll" name also
// finds the ".so"), made canonical. When it cannot be used, the error box has been shown and
// the path is empty. `function` names what was wanted, for the message of a missing file.
QString ResolvePluginFile(const QString &rotinasDir, const QString &dllName, const QString &function);
// The file a library action names, before any check: for messages.
QString PluginFileCandidate(const QString &rotinasDir, const QString &dllName);

// The function table of kv_plugin.h.
const KvPluginApi &PluginApi();

// The KvComponent a library action (or a report menu) hands its plug-in: it stays readable for
// the life of the process, and a call through it fails once the component is gone.
KvComponent *NewPluginComponent(QObject *component);
// The handle of an object for plug-ins; calls through it fail once the object is gone.
KvObject *PluginObjectHandle(QObject *object);

// Runs a plug-in function: an exception that an interface function met while it ran cannot
// cross the plug-in's C frames, so it is raised again once the plug-in has returned.
void RunPluginFunction(const std::function<void()> &call);

} // namespace kv
