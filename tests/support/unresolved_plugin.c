/* A plug-in that needs a function no library offers: the loader refuses it. */
#include <kv_plugin.h>

KV_PLUGIN_INTERFACE();

int kv_function_nobody_defines(void);

KV_PLUGIN_EXPORT int32_t ContaEventos(KvComponent *c)
{
    (void)c;
    return kv_function_nobody_defines();
}
