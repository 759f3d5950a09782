/* A plug-in whose function a report menu's item calls: it writes what it was called with into
 * the caller's own "title" property. */
#include <kv_plugin.h>

#include <stdio.h>

KV_PLUGIN_INTERFACE();

/* "class;name" of the component the function was called with. */
KV_PLUGIN_EXPORT int32_t MarcaMenu(KvComponent *c)
{
    char cls[64], name[64], text[160];
    KvObject *self = c->api->self(c);
    if (c->api->class_name(self, cls, sizeof cls) < 0 || c->api->name(self, name, sizeof name) < 0)
        return 0;
    snprintf(text, sizeof text, "%s;%s", cls, name);
    return c->api->set_property(self, "title", text) == 1;
}
