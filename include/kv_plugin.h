/*
 * kv_plugin.h: the interface between the Za Zavevoz library and the plug-in libraries that its
 * library actions (TKvCallDll) call.
 *
 * A plug-in is a shared library of plain C functions (or C++ functions with C linkage, which
 * KV_PLUGIN_EXPORT gives) placed in the routines directory of the path manager (RotinasDir). A
 * library action names the library (DllName; "X.dll" also finds "X.so") and the function to call
 * (CallFunction); when its event fires, the function is called with the component. A report
 * menu's item may name a function of a plug-in of RotinasDir too; it is called with the menu. A
 * plug-in exports:
 *
 *   KV_PLUGIN_INTERFACE();                         once: the interface version it was built for
 *   KV_PLUGIN_EXPORT int32_t Fn(KvComponent *c);   actions: nonzero is True, 0 is False
 *   KV_PLUGIN_EXPORT void CriaDll(KvComponent *c);     optional, creation procedure
 *   KV_PLUGIN_EXPORT void DestroyDll(KvComponent *c);  optional, destruction procedure
 *
 * Loading. The file must lie inside RotinasDir once links are resolved, and it is loaded by that
 * exact path. KvPluginInterfaceVersion is read from the file's dynamic symbols before the file is
 * loaded: a library without it, or built for another major version or a newer minor version than
 * the library's, is refused before any of its code (constructors included) runs. Only functions
 * the plug-in defines itself can be called by name; a name that resolves to a data symbol or to
 * a function of another library is "not found".
 *
 * Versions. The major version changes only when a plug-in built for the old one could not work;
 * within a major version the function table only grows, at its end. A plug-in built for an older
 * minor keeps working. The library's table has c->api->size bytes: a plug-in that declares an
 * older minor than its header's (KV_PLUGIN_INTERFACE_FROM) tests KV_PLUGIN_API_HAS before calling
 * a later function. Plug-ins built before minor versions existed recorded the major alone (1);
 * that reads as 1.0.
 *
 * Lifetime. Each library action that loads a library holds it; the library is unloaded when the
 * last of them goes, and the DestroyDll that a creating action (EaDllInit) found is called just
 * before, with the action that goes last. CriaDll is called once per creating action.
 *
 * Calls. The plug-in reads and changes the component's state only through the function table
 * c->api; nothing else of the library is linked, so a plug-in needs this header and nothing more
 * (pkg-config --cflags za_zavevoz). Every function of the table must be called on the
 * application's user-interface thread, the thread that calls the plug-in: from any other thread
 * it does nothing and fails. A KvComponent and a KvObject stay valid while their component
 * lives; a plug-in may keep them between calls, and a call through one whose component is gone
 * fails (with -1, or NULL for the functions that return an object) instead of reaching freed
 * memory. An action whose function makes its own event fire again (an edit's change action that
 * writes the edit's text) is not called again from inside itself: the inner event passes without
 * the plug-in.
 *
 * Texts are UTF-8. Functions that return a text copy it into buf (at most size bytes, always
 * terminated when size > 0) and return its full length without the terminator, as snprintf does,
 * or -1 when there is nothing to read.
 */
#ifndef KV_PLUGIN_H
#define KV_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_PLUGIN_VERSION(major, minor) ((((uint32_t)(major)) << 16) | (uint32_t)(minor))
#define KV_PLUGIN_VERSION_MAJOR(version) ((version) < 0x10000u ? (version) : (version) >> 16)
#define KV_PLUGIN_VERSION_MINOR(version) ((version) < 0x10000u ? 0u : (version) & 0xFFFFu)

#define KV_PLUGIN_INTERFACE_MAJOR 1u
#define KV_PLUGIN_INTERFACE_MINOR 1u
#define KV_PLUGIN_INTERFACE_VERSION KV_PLUGIN_VERSION(KV_PLUGIN_INTERFACE_MAJOR, KV_PLUGIN_INTERFACE_MINOR)

#ifdef __cplusplus
#define KV_PLUGIN_LINKAGE extern "C"
#else
#define KV_PLUGIN_LINKAGE
#endif

#if defined(_WIN32)
#define KV_PLUGIN_EXPORT KV_PLUGIN_LINKAGE __declspec(dllexport)
#else
#define KV_PLUGIN_EXPORT KV_PLUGIN_LINKAGE __attribute__((visibility("default")))
#endif

/* Declares the interface version the plug-in was built against; the library reads it first. */
#define KV_PLUGIN_INTERFACE() KV_PLUGIN_INTERFACE_FROM(KV_PLUGIN_INTERFACE_MINOR)
/* Declares that the plug-in also runs with libraries of this major version from `minor` on. */
#define KV_PLUGIN_INTERFACE_FROM(minor)                                                             \
    KV_PLUGIN_EXPORT const uint32_t KvPluginInterfaceVersion =                                      \
        KV_PLUGIN_VERSION(KV_PLUGIN_INTERFACE_MAJOR, minor)

/* Whether the library's function table has `member` (the table only grows). */
#define KV_PLUGIN_API_HAS(api, member)                                                             \
    ((api)->size >= offsetof(KvPluginApi, member) + sizeof((api)->member))

/* Shift state of a key press: bits of KvComponent's stored shift state. */
#define KV_SHIFT_SHIFT 0x01u
#define KV_SHIFT_ALT 0x02u
#define KV_SHIFT_CTRL 0x04u

typedef struct KvObject KvObject;
typedef struct KvComponent KvComponent;

typedef struct KvPluginApi {
    /* KV_PLUGIN_INTERFACE_VERSION of the library and the size of this table. */
    uint32_t interface_version;
    uint32_t size;

    /* ---- 1.0 ---- */

    /* The library action itself; for a function attached to a report menu (TKvMenuLoadFile),
     * the menu, for which the calls about an action's state (parameter, main_form, application,
     * key_state, call_replaced_handler, target) fail. */
    KvObject *(*self)(KvComponent *c);
    /* Parameter slot 0..20 (the components named by the lines of Parametros, in order); NULL
     * when the slot is empty (no such line, or a name that was not found). */
    KvObject *(*parameter)(KvComponent *c, int32_t slot);
    /* The application's main form and the application object. */
    KvObject *(*main_form)(KvComponent *c);
    KvObject *(*application)(KvComponent *c);

    /* Name and class name ("TKvCallDll", "TEdit") of an object. */
    int64_t (*name)(KvObject *o, char *buf, size_t size);
    int64_t (*class_name)(KvObject *o, char *buf, size_t size);
    /* A published property by name, any case, as text: numbers with "." as decimal point,
     * Booleans "True"/"False", enumerations by name, string lists one item a line (LF), a
     * component reference by the component's name. Controls also publish Left, Top, Width and
     * Height, and every object its Name (a new name must be an identifier that no other
     * component of its form has). get returns -1 for a property that does not exist or has no
     * text form; set returns 1 when the value was taken, 0 when it was not, -1 when the call
     * failed (another thread, an object that is gone). */
    int64_t (*get_property)(KvObject *o, const char *property, char *buf, size_t size);
    int32_t (*set_property)(KvObject *o, const char *property, const char *text);

    /* The key code (Qt key code: letters and digits are their upper-case ASCII codes) and shift
     * state that the last key press of a key-down action brought, stored before the call; 0 and
     * 0 when the call fails. */
    void (*key_state)(KvComponent *c, int32_t *key, uint8_t *shift);

    /* Runs the handler that the library action replaced on its target, with the arguments of
     * the current event (and the stored key: when the form's own key-down handler swallows the
     * key, the form's controls do not see it). Returns 1 when there was one to run, 0 when there
     * was none, -1 when the call failed. */
    int32_t (*call_replaced_handler)(KvComponent *c);

    /* ---- 1.1 ---- */

    /* The component whose event the library action took over (ComponenteAcao): the dataset of
     * a before-post or calculated-fields action, the field of a field-change action. */
    KvObject *(*target)(KvComponent *c);
    /* The value of a field of the current record: `data` is a dataset (the field is named) or a
     * field (`field` NULL or "" for the field itself, else a field of the same dataset). Numbers
     * with "." as decimal point, Booleans "True"/"False", dates as yyyy-mm-dd, times as
     * hh:mm:ss, both as yyyy-mm-ddThh:mm:ss; Null reads as "". Returns -1 for no such field. */
    int64_t (*get_field)(KvObject *data, const char *field, char *buf, size_t size);
    /* Sets it from such a text (NULL: Null). The dataset must be editing the record (as it is
     * in before-post and field-change events) or calculating fields (calculated fields only).
     * Returns 1 when the value was taken, 0 when it was not (no such field, a text that is no
     * value of the field's type, a dataset that is not editing), -1 when the call failed. */
    int32_t (*set_field)(KvObject *data, const char *field, const char *text);
} KvPluginApi;

/* What every plug-in function receives. */
struct KvComponent {
    uint32_t interface_version;
    const KvPluginApi *api;
};

typedef int32_t (*KvActionFunction)(KvComponent *c);
typedef void (*KvProcedure)(KvComponent *c);

#ifdef __cplusplus
}
#endif

#endif /* KV_PLUGIN_H */
