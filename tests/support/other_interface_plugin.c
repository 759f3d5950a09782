/* A plug-in built for an interface version the library does not speak: it must never run. */
#include <kv_plugin.h>

#include <stdlib.h>

KV_PLUGIN_EXPORT const uint32_t KvPluginInterfaceVersion = KV_PLUGIN_INTERFACE_VERSION + 1;

KV_PLUGIN_EXPORT void CriaDll(KvComponent *c)
{
    (void)c;
    abort();
}

KV_PLUGIN_EXPORT int32_t ValidaCampo(KvComponent *c)
{
    (void)c;
    abort();
}
