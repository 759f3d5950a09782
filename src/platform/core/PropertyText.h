#pragma once

#include <QMetaEnum>
#include <QMetaProperty>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace kv {

// The property types that settings files, form files, plug-ins and the object inspector know:
// one table that says, per type, how a value is written as text, read from text, and which
// editor the inspector edits it with. A new type is one row of that table.

// The type of a value as the table needs it: the value's meta type and, for enumerations and
// sets, their enumerator.
struct TValueType {
    QMetaType type;
    QMetaEnum enumerator;

    static TValueType of(const QMetaProperty &property);
    static TValueType of(QMetaType type) { return {type, QMetaEnum()}; }
};

// Where a text is written or read; the forms differ only where a type says so.
enum class TTextForm {
    Settings, // settings files: one line, numbers with "." as decimal point, enumerations by name
    Plugin,   // the plug-in interface: as Settings; string lists one item a line; components by name
    Stream,   // form files and the clipboard: texts quoted, colours #aarrggbb, components by name or nil
    Display,  // the inspector's grid: as Settings; colours #AARRGGBB, compound values in brackets
};

// How the inspector edits a value of the type.
enum class TPropertyEditor {
    None,      // shown, not edited
    Check,     // Booleans
    Integer,   // a spin box
    Number,    // a spin box with decimals
    Text,      // a line edit (any type whose display text reads back)
    Choice,    // a list of the enumeration's names
    Set,       // one check box per flag, in nested rows
    Reference, // an editable list of the compatible components
    Colour,    // a colour dialog
    Font,      // a font dialog, with nested rows
    Lines,     // a dialog of lines
    Compound,  // nested rows only (rectangles, points, sizes)
};

// Finds a component by the name a text gives (none: not found).
using TReferenceResolver = std::function<QObject *(const QString &name)>;

struct TPropertyType {
    const char *name;
    TPropertyEditor editor;
    bool (*matches)(const TValueType &type);
    // Nothing when the form has no text for the type.
    std::optional<QString> (*write)(const TValueType &type, const QVariant &value, TTextForm form);
    // Nothing when the text does not stand for a value of the type.
    std::optional<QVariant> (*read)(const TValueType &type, const QString &text, TTextForm form,
                                    const TReferenceResolver &resolve);
};

// Every type of the table, in the order they are tried.
const QList<TPropertyType> &PropertyTypes();
// The row of a value type; none for a type the table does not know.
const TPropertyType *PropertyTypeOf(const TValueType &type);
inline const TPropertyType *PropertyTypeOf(const QMetaProperty &property)
{
    return PropertyTypeOf(TValueType::of(property));
}

std::optional<QString> WritePropertyText(const TValueType &type, const QVariant &value, TTextForm form);
// A component reference reads through `resolve` and must fit the property's class; an empty
// text (or nil in form files) is no component.
std::optional<QVariant> ReadPropertyText(const TValueType &type, const QString &text, TTextForm form,
                                         const TReferenceResolver &resolve = {});

// The settings files' forms, which the form storage reads and writes.
std::optional<QString> PropertyText(const QMetaProperty &property, const QVariant &value);
std::optional<QVariant> PropertyValue(const QMetaProperty &property, const QString &text);

// An enumeration that is not a set of flags.
bool IsPlainEnum(const QMetaProperty &property);
bool IsSet(const TValueType &type);
// A property that holds a component (any QObject pointer).
bool IsReference(const TValueType &type);
inline bool IsReference(const QMetaProperty &property)
{
    return IsReference(TValueType::of(property));
}
// The flags of a set, one name per bit: masks, zero and second names of a bit are left out.
QList<QPair<QString, int>> SetFlags(const QMetaEnum &enumerator);

} // namespace kv
