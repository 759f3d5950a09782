/*
 * kv_plugin.h: the interface between the Za Zavevoz library and the plug-in libraries that its
 * library actions (TKvCallDll) call.
 *
 * A plug-in is a shared library of plain C functions placed in the routines directory of the
 * path manager (RotinasDir). A library action names the library (DllName; "X.dll" also finds
 * "X.so") and the function to call (CallFunction); when its event fires, the function is called
 * with the component. A plug-in exports:
 *
 *   KV_PLUGIN_INTERFACE();                         once: the interface version it was built for
 *   KV_PLUGIN_EXPORT int32_t Fn(KvComponent *c);   actions: nonzero is True, 0 is False
 *   KV_PLUGIN_EXPORT void CriaDll(KvComponent *c);     optional, creation procedure
 *   KV_PLUGIN_EXPORT void DestroyDll(KvComponent *c);  optional, destruction procedure
 *
 * A library without KvPluginInterfaceVersion, or built for another version, is refused before
 * any of its functions is called. The plug-in reads and changes the component's state only
 * through the function table c->api; nothing else of the library is linked, so a plug-in needs
 * this header and nothing more (pkg-config --cflags za_zavevoz).
 *
 * Texts are UTF-8. Functions that return a text copy it into buf (at most size bytes, always
 * terminated when size > 0) and return its full length without the terminator, as snprintf does,
 * or -1 when there is nothing to read. A KvObject (a component, form or the application) is valid
 * only until the plug-in function that received the KvComponent returns. Every call runs on the
 * application's user-interface thread.
 */
#ifndef KV_PLUGIN_H
#define KV_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_PLUGIN_INTERFACE_VERSION 1u

#if defined(_WIN32)
#define KV_PLUGIN_EXPORT __declspec(dllexport)
#else
#define KV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* Declares the interface version the plug-in was built against; the library reads it first. */
#ifdef __cplusplus
#define KV_PLUGIN_INTERFACE()                                                                      \
    extern "C" KV_PLUGIN_EXPORT extern const uint32_t KvPluginInterfaceVersion =                   \
        KV_PLUGIN_INTERFACE_VERSION
#else
#define KV_PLUGIN_INTERFACE()                                                                      \
    KV_PLUGIN_EXPORT const uint32_t KvPluginInterfaceVersion = KV_PLUGIN_INTERFACE_VERSION
#endif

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

    /* The library action itself. */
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
     * component reference by the component's name. get returns -1 for a property that does not
     * exist or has no text form; set returns 1 when the value was taken, else 0. */
    int64_t (*get_property)(KvObject *o, const char *property, char *buf, size_t size);
    int32_t (*set_property)(KvObject *o, const char *property, const char *text);

    /* The key code (Qt key code: letters and digits are their upper-case ASCII codes) and shift
     * state that the last key press of a key-down action brought, stored before the call. */
    void (*key_state)(KvComponent *c, int32_t *key, uint8_t *shift);

    /* Runs the handler that the library action replaced on its target, with the arguments of
     * the current event (and the stored key: when the form's own key-down handler swallows the
     * key, the form's controls do not see it). Returns 1 when there was one to run, else 0. */
    int32_t (*call_replaced_handler)(KvComponent *c);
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
