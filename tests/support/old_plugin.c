/* A plug-in as the first interface header built it: it declares version 1 (major 1 before minor
 * versions existed) and knows the function table only up to call_replaced_handler. */
#include <kv_plugin.h>

#include <stdio.h>

KV_PLUGIN_EXPORT const uint32_t KvPluginInterfaceVersion = 1;

KV_PLUGIN_EXPORT int32_t Antigo(KvComponent *c)
{
    char text[80];
    KvObject *o = c->api->parameter(c, 0);
    snprintf(text, sizeof text, "versao=%u tem_campos=%d", (unsigned)c->interface_version,
             KV_PLUGIN_API_HAS(c->api, set_field));
    if (o)
        c->api->set_property(o, "Text", text);
    return 1;
}
