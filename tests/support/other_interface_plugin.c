/* A plug-in built for an interface version the library does not speak (KV_TEST_PLUGIN_VERSION):
 * none of its code may ever run, not even its constructor. */
#include <kv_plugin.h>

#include <stdlib.h>

KV_PLUGIN_EXPORT const uint32_t KvPluginInterfaceVersion = KV_TEST_PLUGIN_VERSION;

__attribute__((constructor)) static void loaded(void)
{
    abort();
}

KV_PLUGIN_EXPORT void CriaDll(KvComponent *c)
{
    (void)c;
    abort();
}

KV_PLUGIN_EXPORT int32_t ContaEventos(KvComponent *c)
{
    (void)c;
    abort();
}
