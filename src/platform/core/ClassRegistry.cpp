/*
 * Keeps one process-wide list of component factories, looked up by class name without regard to
 * case. Registering a name again replaces its factory but keeps the first spelling, which
 * RegisteredClassName returns. CreateComponent calls the factory and gives the new object to the
 * owner form.
 */
#include "platform/core/ClassRegistry.h"

#include "platform/core/Component.h"

#include <vector>

namespace kv {

namespace {

struct Entry {
    QString name;
    ComponentFactory factory;
};

std::vector<Entry> &registry()
{
    // A function-local static is built on first use, so registrations made during static
    // initialization find the list ready.
    static std::vector<Entry> entries;
    return entries;
}

Entry *find(const QString &className)
{
    for (Entry &e : registry())
        if (e.name.compare(className, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace

void RegisterClass(const QString &className, ComponentFactory factory)
{
    if (Entry *e = find(className))
        e->factory = std::move(factory);
    else
        registry().push_back({className, std::move(factory)});
}

bool IsClassRegistered(const QString &className)
{
    return find(className) != nullptr;
}

QString RegisteredClassName(const QString &className)
{
    const Entry *e = find(className);
    return e ? e->name : QString();
}

QObject *CreateComponent(const QString &className, TForm *owner, QWidget *parent)
{
    Entry *e = find(className);
    if (!e)
        return nullptr;
    QObject *c = e->factory(owner, parent);
    // A factory returning null or a null owner inserts nothing; the result is returned as it is.
    if (c && owner)
        owner->InsertComponent(c);
    return c;
}

QStringList RegisteredClasses()
{
    QStringList names;
    for (const Entry &e : registry())
        names.append(e.name);
    return names;
}

QWidget *ControlParent(TForm *owner, QWidget *parent)
{
    return parent ? parent : owner;
}

} // namespace kv
