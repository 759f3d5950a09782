#pragma once

#include <QFont>
#include <QObject>
#include <QString>

namespace kv {

class TKvCallDll;
class TKvFormDesigner;
class TKvPathManager;

// Applies the keys of one section of a customisation file to a component of the row's class
// and returns it.
using TKeySetRestorer = QObject *(*)(TKvFormDesigner &designer, QObject *component, const QString &section);

// One row of the restore's dispatch table: the class a section names, the key set applied to
// it, and the class created when the component does not exist yet (none: it is never created).
struct TKeySetRow {
    const char *className;
    TKeySetRestorer restore;
    const char *createClass;
};

// The row of a class, compared exactly (a descendant does not match its ancestor's row); null
// when the class has none.
const TKeySetRow *FindKeySet(const QString &className);

// The path manager a section names: none for an empty name, a message when nothing of that name
// exists; a component of another kind is an invalid cast.
TKvPathManager *ResolvePathManager(TKvFormDesigner &designer, const QString &reference);
// The keys of a library action: parameters, library and function, activation event, path
// manager, target component, abort rule and menu path.
QObject *RestoreKvCallDll(TKvFormDesigner &designer, TKvCallDll *action, const QString &section);

// The font keys of check boxes: name, size and colour when given, styles only added.
void RestoreFont(TKvFormDesigner &designer, const QString &section, QWidget *control);

} // namespace kv
