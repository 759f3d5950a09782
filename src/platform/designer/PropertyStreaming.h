#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaProperty>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace kv {

class TForm;

// One component as form files and the designer's clipboard keep it: its name, its class, its
// published properties as value texts, and the components inside it.
struct TStreamedComponent {
    QString name;
    QString className;
    QList<QPair<QString, QString>> properties;
    QList<TStreamedComponent> children;

    std::optional<QString> property(const QString &key) const;
};

// One property of one component changed by the user, as undo sets it back: `property` is the
// Qt property that holds the value (the geometry for Left, Top, Width and Height).
struct TPropertyChange {
    QPointer<QObject> component;
    QByteArray property;
    QVariant before;
    QVariant after;
};

// The published properties of a component: those that our own classes declare, readable,
// writable and designable. Controls also stream their place and size as Left, Top, Width and
// Height.
QList<QMetaProperty> PublishedProperties(const QObject *component);

// A property's value as a value text (the form files' texts of the property types' table):
// numbers as numbers, enumerations by name, sets as [a,b], Booleans True/False, texts quoted
// ('it''s', line breaks as #10), colours #AARRGGBB, fonts as Qt writes them, string lists as
// ('a', 'b'), components by name (nil for none). Nothing for a type that has no text.
std::optional<QString> StreamedValue(const QMetaProperty &property, const QVariant &value);

// `component` and, for a control, the components of `owner` that stand inside it.
TStreamedComponent StreamComponent(const QObject *component, const TForm *owner);

// The readable text layout: "object Name: TClass", "  Prop = Value" lines, the children, "end".
QString WriteTextForm(const TStreamedComponent &root);
// A list of trees read back from text; throws Exception on text that is no form text.
QList<TStreamedComponent> ReadTextForm(const QString &text);
// The same trees in a binary stream of our own.
QByteArray WriteBinaryForm(const QList<TStreamedComponent> &roots);
QList<TStreamedComponent> ReadBinaryForm(const QByteArray &bytes);

// The first free name of a new component of `className` on `form`: the class name without its
// first letter and a number from 1 to `limit`; empty when all are taken.
QString FreeComponentName(const TForm *form, const QString &className, int limit = 32768);

// Builds components from streamed trees. References between components are taken up only once
// every component of the set exists: a name of the set means the component made from it, any
// other name a component `owner` has already.
class TComponentReader {
public:
    explicit TComponentReader(TForm *owner) : owner_(owner) {}

    // A new component of the tree's class owned by the form, inside `parent` when it is a
    // control, with the tree's properties except its references; `name` is the name it gets.
    // Null when the class is unknown.
    QObject *Create(const TStreamedComponent &tree, QWidget *parent, const QString &name);
    // Applies a tree's properties (references left for Finish) to an existing component.
    void Apply(QObject *component, const TStreamedComponent &tree);
    // Sets the references, first among the components made from the set.
    void Finish();

private:
    struct PendingReference {
        QPointer<QObject> component;
        QMetaProperty property;
        QString target;
    };
    TForm *owner_;
    QHash<QString, QPointer<QObject>> made_; // by name in the stream, lower case
    QList<PendingReference> references_;
};

} // namespace kv
