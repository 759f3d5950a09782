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
// Null when the class is unknown.
QObject *CreateComponent(const QString &className, TForm *owner, QWidget *parent);
QStringList RegisteredClasses();

} // namespace kv
