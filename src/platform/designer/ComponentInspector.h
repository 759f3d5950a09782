#pragma once

#include <QComboBox>
#include <QList>
#include <QMetaProperty>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "platform/designer/PropertyStreaming.h"

#include <functional>
#include <memory>

class QLineEdit;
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

// A text property whose values a class can list (the fields of a data-aware control's data
// source, for instance): its row offers them in an editable list. The metaobject cannot say
// them, so the class that knows registers them here.
void RegisterPropertyValues(const QMetaObject &cls, const char *property,
                            std::function<QStringList(const QObject *component)> values);

// The object inspector control: a grid of the published properties (or the events) of the
// selected components, edited in place; an edit changes the live components at once.
//
// Published properties are the readable, writable, designable Q_PROPERTYs that classes of our own
// declare, the few that Qt declares and the class library publishes on every control (Name,
// enabled, font, toolTip, alignment), and those that Qt keeps elsewhere: Left, Top, Width,
// Height and Visible of every control, and a form's Caption and Color. Rows are sorted by name;
// the index of a property is its row among the rows of the current mode. The property types'
// table (PropertyText.h) says how each value shows and which editor edits it; an editor exists
// only for the row being edited. Sets, fonts and compound values have nested rows. An object
// reference offers the compatible components of the open forms (plain names on the instance's
// own form, "Form.Name" elsewhere), to which OnGetValuesList may add.
//
// With several components selected, the rows are those of the first one and an edit sets the
// property on every selected component that has it, as one change (one undo step). Values that
// differ from those of a newly created component of the same class show in bold.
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
    // The component whose rows show; the only one edited.
    QObject *Instance() const { return instance_; }
    void setInstance(QObject *instance);
    // Every component an edit goes to: the instance first.
    QList<QObject *> Instances() const;
    void setInstances(const QList<QObject *> &instances);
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
    // Whether the value differs from that of a newly created component of the class.
    bool IsChanged(int index) const;
    // Whether an object-reference property may hold `value`.
    bool FitsProperty(int index, const QObject *value) const;
    // Sets an object-reference property; false when the component does not fit its type.
    bool SetObjectValue(int index, QObject *value);
    // The values offered for a property: enumeration names, the compatible components, the
    // form's handlers, the values its class lists; what OnGetValuesList adds follows, without
    // repeats.
    QStringList ValuesList(int index);
    // A value typed or chosen in the grid, as text: the control resolves and assigns it, then
    // OnSetValue has the last word. An empty reference clears it.
    void SetValueText(int index, const QString &text);
    // Every edit of the grid reaches the live components here. Positions and sizes beyond what
    // a screen can show are brought back into bounds, with a message naming the property.
    void SetPropertyValue(int index, const QVariant &value);

    std::function<void(int index, QStringList &values)> OnGetValuesList;
    std::function<void(int index, const QString &value)> OnSetValue;

    QTreeWidget *Grid() const { return grid_; }
    // The box whose text narrows the rows to the properties whose names hold it.
    QLineEdit *FilterBox() const { return filter_; }
    // The grid's row of a property (top level), or none.
    QTreeWidgetItem *RowOf(const QString &name) const;
    // Makes `item` the current row and returns its editor (none for a row that is not edited).
    QWidget *EditRow(QTreeWidgetItem *item);
    // The editor of the current row, or none.
    QWidget *CurrentEditor() const;
    // Reads every value again into its row (after the component changed elsewhere).
    void RefreshValues();

signals:
    void instanceChanged(QObject *instance);
    // Properties of live components were changed through the grid: one user action.
    void propertyEdited(const QList<kv::TPropertyChange> &changes);
    // The grid read the values again (after an edit, a move on the form, an undo).
    void refreshed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row;

    void rebuild();
    void fitValueColumn();
    void addRow(std::unique_ptr<Row> row);
    void applyFilter();
    void openEditor(QTreeWidgetItem *item);
    void closeEditor(bool commit);
    void refreshRow(const Row &row);
    const Row *row(int index) const;
    const Row *rowOfItem(const QTreeWidgetItem *item) const;
    // Sets the row's value on every selected component that has the property.
    void applyToAll(const Row &row, const std::function<QVariant(const QVariant &current)> &newValue);
    QObject *resolveReference(const Row &row, const QString &text) const;
    QList<QObject *> candidateComponents(const Row &row) const;
    QString referenceText(const QObject *component) const;
    void followSelection();

    QLineEdit *filter_ = nullptr;
    QTreeWidget *grid_ = nullptr;
    QPointer<QWidget> editor_;
    QTreeWidgetItem *editedItem_ = nullptr;
    std::function<void()> showEdited_;
    std::function<void()> commitEdited_;
    QPointer<TRFDesigner> designer_;
    QPointer<QObject> root_;
    QPointer<QObject> instance_;
    QList<QPointer<QObject>> others_;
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
