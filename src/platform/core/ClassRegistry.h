#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace kv {

class TForm;

// Creates a component of one class, owned by `owner`, inside `parent` when it is a control.
using ComponentFactory = std::function<QObject *(TForm *owner, QWidget *parent)>;

// The process-wide registry of classes that stored files may name; names are compared without
// regard to case.
void RegisterClass(const QString &className, ComponentFactory factory);
bool IsClassRegistered(const QString &className);
// The name a class was registered under (its own spelling); empty when it is unknown.
QString RegisteredClassName(const QString &className);
// Null when the class is unknown.
QObject *CreateComponent(const QString &className, TForm *owner, QWidget *parent);
QStringList RegisteredClasses();

// Where a control created for `owner` goes: inside `parent`, else on the owning form itself.
QWidget *ControlParent(TForm *owner, QWidget *parent);

// Registers a control class under `name`.
template <class T> void RegisterControlClass(const char *name)
{
    RegisterClass(QLatin1String(name),
                  [](TForm *owner, QWidget *parent) -> QObject * { return new T(ControlParent(owner, parent)); });
}

// Registers a non-visual component class under `name`: owned by its form, never inside a control.
template <class T> void RegisterComponentClass(const char *name)
{
    RegisterClass(QLatin1String(name), [](TForm *owner, QWidget *) -> QObject * { return new T(owner); });
}

} // namespace kv
