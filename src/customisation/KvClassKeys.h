#pragma once

#include "platform/designer/ComponentInspector.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <span>

namespace kv {

class IniFile;
class TCustomisationWriter;
class TForm;
class TKvCallDll;
class TKvFormDesigner;
class TKvPathManager;

// Applies the keys of one section of a customisation file to a component of the row's class
// and returns it.
using TKeySetRestorer = QObject *(*)(TKvFormDesigner &designer, QObject *component, const QString &section);
// Writes the keys of a component's section.
using TKeySetWriter = void (*)(TCustomisationWriter &writer, QObject *component);
// Makes a component of the row's class for the class registry.
using TClassCreator = QObject *(*)(TForm *owner, QWidget *parent);

// An event the inspector's Events tab offers for a class: where its handler lives on a component.
struct TClassEvent {
    const char *name;
    TNotifyEvent *(*slot)(QObject *component);
};

// How the writer matches a component against a row: any class derived from the row's (kind), or
// the row's class itself only.
enum class TWriteMatch { Kind, Exact };

// Everything the customisation knows of one class. Registration, the restore, the writer, the
// palette and the inspector's Events tab all read these rows, so adding a class is one row.
struct TClassRow {
    const QMetaObject *metaObject;
    // The name the class registry, the palette and the files' "ClassName" keys use.
    const char *name;
    // What the registry creates for the name; none: the name is known, never created (fields
    // exist only inside their datasets).
    TClassCreator create;
    // The palette page that offers the class and its place there; none: not on the palette.
    const char *palettePage;
    int paletteSlot;
    // The key set the restore applies to a component of exactly this class; none: the restore
    // leaves such a component untouched.
    TKeySetRestorer restore;
    // The class the restore creates when the component does not exist; none: it is not created.
    const char *restoredAs;
    // The key set the writer writes, and how the writer's dispatch tests the class. The writer
    // tests the rows in table order, so a row catches the classes derived from it that come
    // later.
    TKeySetWriter write;
    TWriteMatch writeMatch;
    // The events the inspector offers for the class and the classes derived from it.
    std::span<const TClassEvent> events;
};

// Every row, in the writer's order.
std::span<const TClassRow> ClassRows();

// The restore's row of a registered class name, compared exactly (a descendant does not match
// its ancestor's row); null when the restore has none for it.
const TClassRow *FindKeySet(const QString &className);
// The writer's row of a component: the first row that its class matches; null when none does.
const TClassRow *FindWriteRow(const QObject *component);

// Registers every row's class in the class registry.
void RegisterClassRows();

// The palette's pages in order, each with its classes in order.
struct TPalettePage {
    QString caption;
    QStringList classes;
};
QList<TPalettePage> PalettePages();

// The path manager a section names: none for an empty name, a message when nothing of that name
// exists; a component of another kind is an invalid cast.
TKvPathManager *ResolvePathManager(TKvFormDesigner &designer, const QString &reference);
// The keys of a library action: parameters, library and function, activation event, path
// manager, target component, abort rule and menu path.
QObject *RestoreKvCallDll(TKvFormDesigner &designer, TKvCallDll *action, const QString &section);

// The font keys of check boxes: name, size and colour when given, styles only added.
void RestoreFont(TKvFormDesigner &designer, const QString &section, QWidget *control);

// Writes components into a customisation file, one section each, named by the component, with
// the keys of its row in the writer's order. Every value is written so that the restore reads it
// back as it was.
class TCustomisationWriter {
public:
    explicit TCustomisationWriter(IniFile &file) : file_(file) {}

    // The component's section. A component that no row takes is left out with a message; a
    // grid without a data source ends the save (EAbort) after its general keys.
    void SaveComponent(QObject *component);
    // The general keys of a control.
    void SaveControl(QWidget *control);
    // The font keys of a control; the styles only when set.
    void SaveFont(const QString &section, const QWidget *control);
    // Line n of `list` under the key `prefix` + n.
    void WriteStringList(const QString &section, const QString &prefix, const QStringList &list);

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    // The component's name; empty for none.
    void WriteReference(const QString &section, const QString &key, const QObject *component);
    // A text of several lines as `key`, `key` + 1, `key` + 2, ...; a one-line text as `key` only.
    void WriteLines(const QString &section, const QString &key, const QStringList &lines);

private:
    IniFile &file_;
};

// Replaces the customisation file `fileName` with the sections of the ticked components of the
// designer's form, in the order the form owns them (names compared without regard to case). The
// new file replaces the old one whole (a crash leaves one or the other), missing folders are
// made; a file that cannot be written throws EInOutError "Unable to write to <file>", with the
// reason on a line of its own, and leaves the old file. A save that a grid ends (EAbort) keeps
// what was written before it, and the abort goes on to the caller.
void SaveCustomisation(TKvFormDesigner &designer, const QStringList &tickedNames, const QString &fileName);

} // namespace kv
