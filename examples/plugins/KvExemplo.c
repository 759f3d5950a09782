/*
 * KvExemplo: an example plug-in for the library actions (TKvCallDll) of Za Zavevoz.
 *
 * Build it (see Makefile) and copy KvExemplo.so into the routines directory (RotinasDir) of the
 * company; a library action with DllName "KvExemplo.dll" (or "KvExemplo.so") then calls one of
 * the functions below. Each function's first parameter line names the edit it works on, for
 * example "FrmPedido.ECliente".
 */
#include <kv_plugin.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

KV_PLUGIN_INTERFACE();

/* How often this copy of the library was set up and how many actions it ran. */
static int creations;
static int actions;

/* The text of a property of parameter slot `slot`, or "" when it cannot be read. */
static void read_text(KvComponent *c, int32_t slot, const char *property, char *buf, size_t size)
{
    KvObject *o = c->api->parameter(c, slot);
    buf[0] = '\0';
    if (!o || c->api->get_property(o, property, buf, size) < 0)
        buf[0] = '\0';
}

static void write_text(KvComponent *c, int32_t slot, const char *text)
{
    KvObject *o = c->api->parameter(c, slot);
    if (o)
        c->api->set_property(o, "Text", text);
}

/* Called once when a library action with the event EaDllInit is loaded. */
KV_PLUGIN_EXPORT void CriaDll(KvComponent *c)
{
    (void)c;
    ++creations;
}

/* Called when that library action is destroyed, just before the library is unloaded: leaves a
 * summary in the edit of the first parameter. */
KV_PLUGIN_EXPORT void DestroyDll(KvComponent *c)
{
    char summary[64];
    snprintf(summary, sizeof summary, "CriaDll=%d Acoes=%d", creations, actions);
    write_text(c, 0, summary);
}

/* False (so that, with AbortarIfFalse, a post or another event is stopped) when the edit of the
 * first parameter holds no text but blanks. */
KV_PLUGIN_EXPORT int32_t ValidaCampo(KvComponent *c)
{
    char text[256];
    const char *p;
    ++actions;
    read_text(c, 0, "Text", text, sizeof text);
    for (p = text; *p == ' '; ++p)
        ;
    return *p != '\0';
}

/* Counts the events that reached it in the edit of the first parameter. */
KV_PLUGIN_EXPORT int32_t ContaEventos(KvComponent *c)
{
    char text[32];
    ++actions;
    read_text(c, 0, "Text", text, sizeof text);
    snprintf(text, sizeof text, "%d", atoi(text) + 1);
    write_text(c, 0, text);
    return 1;
}

/* Writes the key and shift state of a key-down action ("65:1" for Shift+A) into the edit of the
 * first parameter, then lets the form's own key-down handler run. */
KV_PLUGIN_EXPORT int32_t MostraTecla(KvComponent *c)
{
    char text[32];
    int32_t key = 0;
    uint8_t shift = 0;
    ++actions;
    c->api->key_state(c, &key, &shift);
    snprintf(text, sizeof text, "%d:%u", (int)key, (unsigned)shift);
    write_text(c, 0, text);
    c->api->call_replaced_handler(c);
    return 1;
}

/* Describes the library action in the edit of the first parameter: its name and class, the
 * classes of the main form and the application, the function it calls and the interface
 * version. */
KV_PLUGIN_EXPORT int32_t Descreve(KvComponent *c)
{
    char name[64], cls[64], form[64], app[64], function[64], text[400];
    KvObject *self = c->api->self(c);
    ++actions;
    c->api->name(self, name, sizeof name);
    c->api->class_name(self, cls, sizeof cls);
    if (c->api->class_name(c->api->main_form(c), form, sizeof form) < 0)
        strcpy(form, "-");
    if (c->api->class_name(c->api->application(c), app, sizeof app) < 0)
        strcpy(app, "-");
    if (c->api->get_property(self, "callfunction", function, sizeof function) < 0)
        strcpy(function, "?");
    snprintf(text, sizeof text, "%s;%s;%s;%s;%s;%u", name, cls, form, app, function,
             (unsigned)c->interface_version);
    write_text(c, 0, text);
    return 1;
}
