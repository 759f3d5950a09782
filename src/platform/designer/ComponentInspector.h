#pragma once

#include <QComboBox>
#include <QList>
#include <QMetaProperty>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TRFDesigner;

// A handler of a sender-only event: the one kind of event that the inspector binds.
using TNotifyEvent = std::function<void(QObject *sender)>;

// Event handlers are plain std::function members, which no metaobject describes: a class makes
// an event visible in the inspector's Events tab by registering it here, and a form offers its
// handlers by name. The inspector remembers on the component which handler it bound.
template <class T> void RegisterInspectorEvent(const char *name, TNotifyEvent T::*member);
void RegisterInspectorEvent(const QMetaObject &cls, const char *name, std::function<TNotifyEvent *(QObject *)> slot);
// The events registered for `component`'s class and its ancestors, by name.
QStringList InspectorEvents(const QObject *component);
void RegisterFormHandler(QObject *form, const QString &name, TNotifyEvent handler);
QStringList FormHandlerNames(const QObject *form);
// Binds the form's handler `handler` (empty: none) to `component`'s event; false when the event
// or the handler does not exist.
bool SetEventHandler(QObject *component, const QString &event, const QString &handler);
// The name of the handler the inspector bound to the event, or empty.
QString EventHandlerName(const QObject *component, const QString &event);

template <class T> void RegisterInspectorEvent(const char *name, TNotifyEvent T::*member)
{
    RegisterInspectorEvent(T::staticMetaObject, name, [member](QObject *o) -> TNotifyEvent * {
        T *t = qobject_cast<T *>(o);
        return t ? &(t->*member) : nullptr;
    });
}

// The object inspector control: a grid of the published properties (or the events) of one
// component, edited in place; an edit changes the live component at once.
//
// Published properties are the readable, writable, designable Q_PROPERTYs that classes of our own
// declare, plus the few that Qt declares and the class library publishes on every control (Name,
// enabled, geometry, font, toolTip, alignment). Rows are sorted by name; the index of a
// property is its row among the rows of the current mode. Editors by type: check box for
// Booleans, spin box for numbers, line edit for texts, a list of the Q_ENUM names for
// enumerations, one check box per flag in nested rows for sets, nested rows for fonts,
// rectangles, points and sizes, dialogs for colours, fonts and string lists, and for an object
// reference a list of the compatible components of the open forms (plain names on the
// instance's own form, "Form.Name" elsewhere), to which OnGetValuesList may add.
class TRFCInspector : public QWidget {
    Q_OBJECT
public:
    enum TInspectorMode { imProperties, imEvents };
    Q_ENUM(TInspectorMode)

    explicit TRFCInspector(QWidget *parent = nullptr);
    ~TRFCInspector() override;

    // The designer whose selection the inspector follows; not owned.
    TRFDesigner *Designer() const { return designer_; }
    void setDesigner(TRFDesigner *designer);
    // Where references are looked for: a form, or anything else (the application) for every
    // open form.
    QObject *Root() const { return root_; }
    void setRoot(QObject *root) { root_ = root; }
    QObject *Instance() const { return instance_; }
    void setInstance(QObject *instance);
    TInspectorMode Mode() const { return mode_; }
    void setMode(TInspectorMode mode);

    // Changes between BeginUpdate and the matching EndUpdate rebuild the grid once, at the end.
    void BeginUpdate();
    void EndUpdate();

    int PropertyCount() const;
    bool HasProperty(int index) const;
    QString PropertyName(int index) const;
    // The index of the row named `name`, or -1.
    int PropertyIndex(const QString &name) const;
    // The property's type without namespace; a reference names the referenced class, and a
    // reference to any object is a "TComponent"; events are "TNotifyEvent".
    QString PropertyTypeName(int index) const;
    bool IsObjectProperty(int index) const;
    // The value as the grid shows it.
    QString PropertyText(int index) const;
    // Whether an object-reference property may hold `value`.
    bool FitsProperty(int index, const QObject *value) const;
    // Sets an object-reference property; false when the component does not fit its type.
    bool SetObjectValue(int index, QObject *value);
    // The values offered for a property: enumeration names, the compatible components, the
    // form's handlers; what OnGetValuesList adds follows, without repeats.
    QStringList ValuesList(int index);
    // A value typed or chosen in the grid, as text: the control resolves and assigns it, then
    // OnSetValue has the last word. An empty reference clears it.
    void SetValueText(int index, const QString &text);
    // Every edit of the grid reaches the live component here.
    void SetPropertyValue(int index, const QVariant &value);

    std::function<void(int index, QStringList &values)> OnGetValuesList;
    std::function<void(int index, const QString &value)> OnSetValue;

    QTreeWidget *Grid() const { return grid_; }
    // The grid's row of a property (top level), or none.
    QTreeWidgetItem *RowOf(const QString &name) const;
    // Reads every value again into its row (after the component changed elsewhere).
    void RefreshValues();

signals:
    void instanceChanged(QObject *instance);
    // A property of the live component was changed through the grid.
    void propertyEdited(QObject *instance, const QString &name, const QVariant &before, const QVariant &after);

private:
    struct Row;

    void rebuild();
    void addPropertyRow(const QMetaProperty &property);
    void addEventRow(const QString &event);
    void fillEditor(int index);
    void addNestedRows(int index);
    const Row *row(int index) const;
    QObject *resolveReference(const QMetaProperty &property, const QString &text) const;
    QList<QObject *> candidateComponents(const QMetaProperty &property) const;
    QString referenceText(const QObject *component) const;
    void followSelection();

    QTreeWidget *grid_ = nullptr;
    QPointer<TRFDesigner> designer_;
    QPointer<QObject> root_;
    QPointer<QObject> instance_;
    TInspectorMode mode_ = imProperties;
    int updates_ = 0;
    bool rebuildPending_ = false;
    std::vector<std::unique_ptr<Row>> rows_;
};

// The component list above the inspector: Root and the components it owns; choosing one shows it
// in ComponentInspector and selects it on the designed form.
class TRFComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TRFComboBox(QWidget *parent = nullptr);

    QObject *Root() const { return root_; }
    void setRoot(QObject *root);
    QObject *Instance() const { return instance_; }
    void setInstance(QObject *instance);
    TRFCInspector *ComponentInspector() const { return inspector_; }
    void setComponentInspector(TRFCInspector *inspector);

    void showPopup() override;
    // The components listed, in list order.
    QList<QObject *> Components() const;

private:
    void fill();
    void choose(int index);

    QPointer<QObject> root_;
    QPointer<QObject> instance_;
    QPointer<TRFCInspector> inspector_;
};

} // namespace kv
