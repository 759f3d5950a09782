#pragma once

#include <QObject>
#include <QString>

namespace kv {

class TForm;

// A reference names a component plainly ("DataSource1") or qualified by the form or data
// module that owns it ("Form2.DataSource1").
// The text before the last point; empty without a point.
QString ReferenceOwnerPart(const QString &reference);
// The text after the last point; the whole reference without a point or with nothing after it.
QString ReferenceNamePart(const QString &reference);

// The first component that `owner` owns, in ownership order, named `name` without regard to
// case; else `owner` itself when it has that name; else none. An empty name finds no owned
// component.
QObject *FindOwnedComponent(const QString &name, QObject *owner);

// Resolves a reference: on `form` first (the form itself when its name is the whole reference),
// then on every open form and data module, in the order the application holds them; an owner
// part restricts the second search to the forms and data modules of that name.
QObject *FindComponentByReference(const QString &reference, TForm *form);

} // namespace kv
