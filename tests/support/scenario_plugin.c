/* A plug-in that does what careless or hostile plug-ins do: it keeps handles, calls in from a
 * thread of its own, makes its own event fire again, exports data. Each function reports what it
 * saw in the edit of parameter slot 0. */
#include <kv_plugin.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

KV_PLUGIN_INTERFACE();

/* Data, not a function: it must never be called. */
KV_PLUGIN_EXPORT int32_t Contador = 0;

static KvComponent *kept_component;
static KvObject *kept_object;

static void report(KvComponent *c, const char *text)
{
    KvObject *o = c->api->parameter(c, 0);
    if (o)
        c->api->set_property(o, "Text", text);
}

/* Answers as another plug-in would, to tell which file was loaded. */
KV_PLUGIN_EXPORT int32_t ContaEventos(KvComponent *c)
{
    report(c, "isca");
    return 1;
}

/* An edit's change action that appends to the edit's own text, which fires the change again. */
KV_PLUGIN_EXPORT int32_t MudaProprioTexto(KvComponent *c)
{
    char text[128];
    KvObject *edit = c->api->target(c);
    ++Contador;
    if (c->api->get_property(edit, "Text", text, sizeof text - 1) < 0)
        return 0;
    strcat(text, "x");
    c->api->set_property(edit, "Text", text);
    return 1;
}

KV_PLUGIN_EXPORT int32_t GuardaHandles(KvComponent *c)
{
    kept_component = c;
    kept_object = c->api->target(c);
    return 1;
}

/* Calls through the handles GuardaHandles kept. */
KV_PLUGIN_EXPORT int32_t UsaHandles(KvComponent *c)
{
    char text[200], name[64];
    int32_t key = 7;
    uint8_t shift = 7;
    kept_component->api->key_state(kept_component, &key, &shift);
    snprintf(text, sizeof text, "self=%s target=%s name=%lld get=%lld set=%d replaced=%d key=%d:%u",
             kept_component->api->self(kept_component) ? "sim" : "nulo",
             kept_component->api->target(kept_component) ? "sim" : "nulo",
             (long long)c->api->name(kept_object, name, sizeof name),
             (long long)c->api->get_property(kept_object, "Text", name, sizeof name),
             (int)c->api->set_property(kept_object, "Text", "x"),
             (int)kept_component->api->call_replaced_handler(kept_component), (int)key, (unsigned)shift);
    report(c, text);
    return 1;
}

struct from_thread {
    KvComponent *c;
    KvObject *object;
    int self, name, get, set, field, replaced;
};

static void *call_from_thread(void *arg)
{
    struct from_thread *t = (struct from_thread *)arg;
    char buf[64];
    t->self = t->c->api->self(t->c) != NULL;
    t->name = (int)t->c->api->name(t->object, buf, sizeof buf);
    t->get = (int)t->c->api->get_property(t->object, "Text", buf, sizeof buf);
    t->set = t->c->api->set_property(t->object, "Text", "da thread");
    t->field = (int)t->c->api->get_field(t->object, "Nome", buf, sizeof buf);
    t->replaced = t->c->api->call_replaced_handler(t->c);
    return NULL;
}

/* Calls the interface from a thread of its own, then reports what those calls returned. */
KV_PLUGIN_EXPORT int32_t ChamaDeOutraThread(KvComponent *c)
{
    struct from_thread t;
    pthread_t thread;
    char text[160];
    memset(&t, 0, sizeof t);
    t.c = c;
    t.object = c->api->parameter(c, 0);
    if (pthread_create(&thread, NULL, call_from_thread, &t) != 0)
        return 0;
    pthread_join(thread, NULL);
    snprintf(text, sizeof text, "self=%d name=%d get=%d set=%d field=%d replaced=%d", t.self, t.name, t.get, t.set,
             t.field, t.replaced);
    report(c, text);
    return 1;
}

/* Total = Preco * Quantidade, on the record of the event: its dataset, or a field of it. */
KV_PLUGIN_EXPORT int32_t CalculaTotal(KvComponent *c)
{
    char preco[64], quantidade[64], total[64];
    KvObject *record = c->api->target(c);
    if (c->api->get_field(record, "Preco", preco, sizeof preco) < 0 ||
        c->api->get_field(record, "Quantidade", quantidade, sizeof quantidade) < 0)
        return 0;
    snprintf(total, sizeof total, "%.2f", strtod(preco, NULL) * atof(quantidade));
    return c->api->set_field(record, "Total", total) == 1;
}

/* The texts of the record's fields and the answers to wrong requests. */
KV_PLUGIN_EXPORT int32_t DescreveRegistro(KvComponent *c)
{
    const char *fields[] = {"Nome", "Preco", "Quantidade", "Ativo", "Data", "Total"};
    char text[400] = "", value[64];
    size_t i;
    KvObject *record = c->api->target(c);
    for (i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        if (c->api->get_field(record, fields[i], value, sizeof value) < 0)
            strcpy(value, "?");
        strcat(text, fields[i]);
        strcat(text, "=");
        strcat(text, value);
        strcat(text, ";");
    }
    snprintf(value, sizeof value, "falta=%lld ruim=%d", (long long)c->api->get_field(record, "Falta", NULL, 0),
             (int)c->api->set_field(record, "Quantidade", "dois"));
    strcat(text, value);
    report(c, text);
    return 1;
}

/* Reads the target control's place, size and name, then moves it, widens it and renames it. */
KV_PLUGIN_EXPORT int32_t MoveAlvo(KvComponent *c)
{
    const char *keys[] = {"Left", "Top", "Width", "Height", "Name"};
    char text[200] = "", value[64], left[32], width[32];
    size_t i;
    KvObject *target = c->api->target(c);
    for (i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        c->api->get_property(target, keys[i], value, sizeof value);
        strcat(text, value);
        strcat(text, ",");
    }
    c->api->get_property(target, "left", left, sizeof left);
    c->api->get_property(target, "WIDTH", width, sizeof width);
    snprintf(value, sizeof value, "%d", atoi(left) + 10);
    c->api->set_property(target, "Left", value);
    snprintf(value, sizeof value, "%d", atoi(width) * 2);
    c->api->set_property(target, "Width", value);
    snprintf(value, sizeof value, "repetido=%d invalido=%d novo=%d", c->api->set_property(target, "Name", "EStatus"),
             c->api->set_property(target, "Name", "1 nome"), c->api->set_property(target, "Name", "EMovido"));
    strcat(text, value);
    report(c, text);
    return 1;
}
