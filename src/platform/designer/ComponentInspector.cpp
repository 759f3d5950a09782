/*
 * Provides a form designer's object inspector: a filterable two-column tree of one component's
 * published properties or events, with an editor widget placed in the current row's value cell.
 * Registries held in this file feed the rows: events per class, handlers per form, and value lists
 * per class and property. publishedSpecs merges Q_PROPERTYs with a fixed table of control
 * properties that Qt keeps in geometry, visibility, title and palette. Each edit goes through
 * applyToAll, which writes every selected instance, records before and after values for undo,
 * refreshes and emits propertyEdited. TRFComboBox lists a root's components and follows the
 * inspector through its instanceChanged and refreshed signals.
 */
#include "platform/designer/ComponentInspector.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>
#include <exception>

#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/core/PropertyText.h"
#include "platform/designer/FormDesigner.h"

namespace kv {

namespace {

// ---- events -------------------------------------------------------------------------------

struct EventEntry {
    const QMetaObject *cls;
    QString name;
    // Given a component, yields the address of that component's handler field for this event, so
    // SetEventHandler can write it; it may yield null.
    std::function<TNotifyEvent *(QObject *)> slot;
};

QList<EventEntry> &eventRegistry()
{
    // A function-local static, so the list exists before the first registration whatever the order
    // of static initialisation.
    static QList<EventEntry> registry;
    return registry;
}

QHash<const QObject *, QList<QPair<QString, TNotifyEvent>>> &formHandlers()
{
    // Keyed by form; RegisterFormHandler removes a form's entry when that form is destroyed.
    static QHash<const QObject *, QList<QPair<QString, TNotifyEvent>>> handlers;
    return handlers;
}

const EventEntry *findEvent(const QObject *component, const QString &event)
{
    if (!component)
        return nullptr;
    // The first match wins. An entry for a base class also serves its subclasses, and names
    // compare without case.
    for (const EventEntry &e : eventRegistry())
        if (component->metaObject()->inherits(e.cls) && e.name.compare(event, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QByteArray boundHandlerKey(const QString &event)
{
    // The bound handler's name is kept as a dynamic property under this key, because the event
    // field holds only the callable.
    return "kvInspectorEvent_" + event.toLatin1();
}

// The form whose handlers and whose components are "its own" for a component: its owner, or
// the form itself.
QObject *formOf(const QObject *component)
{
    if (!component)
        return nullptr;
    // A component owned by a form gives that form, an unowned form gives itself, and anything else
    // gives null.
    if (TForm *owner = TForm::ownerOf(component))
        return owner;
    return qobject_cast<TForm *>(const_cast<QObject *>(component));
}

// ---- properties ---------------------------------------------------------------------------

// Qt's own properties that the class library publishes on every control.
bool publishedQtProperty(const char *name)
{
    static const QByteArrayList names = {"objectName", "enabled", "font", "toolTip", "alignment"};
    return names.contains(QByteArray(name));
}

QString shownName(const QMetaProperty &p)
{
    // objectName shows as "Name"; every other property keeps its Qt name.
    return qstrcmp(p.name(), "objectName") == 0 ? QStringLiteral("Name") : QString::fromLatin1(p.name());
}

QString withoutScope(QString name)
{
    // Drops pointer stars and any scope: "kv::TButton*" loses the star, the last "::" is found at
    // 2, and mid(4) leaves "TButton".
    name.remove(u'*');
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name.trimmed() : name.mid(colons + 2).trimmed();
}

void setFormColour(QWidget *form, const QColor &colour)
{
    QPalette palette = form->palette();
    // Only the background role's colour changes; the palette's other roles stay.
    palette.setColor(form->backgroundRole(), colour);
    form->setPalette(palette);
}

enum class GeometryPart { Left, Top, Width, Height };

// Left and Top move the rectangle and keep its size. Width and Height resize it and keep its
// top-left corner.
void setGeometryPart(QWidget *control, GeometryPart part, int value)
{
    QRect g = control->geometry();
    switch (part) {
    case GeometryPart::Left:
        g.moveLeft(value);
        break;
    case GeometryPart::Top:
        g.moveTop(value);
        break;
    case GeometryPart::Width:
        g.setWidth(value);
        break;
    case GeometryPart::Height:
        g.setHeight(value);
        break;
    }
    control->setGeometry(g);
}

// A control is visible unless hidden itself, whether or not its window shows yet.
QVariant shownWithParent(const QWidget *w)
{
    // isVisibleTo ignores whether the window itself is shown yet.
    return w->parentWidget() ? w->isVisibleTo(w->parentWidget()) : w->isVisible();
}

// The properties that the class library publishes and Qt keeps elsewhere. Undo sets them back
// through the Qt property that holds them.
struct ControlProperty {
    // SetPropertyValue clamps Position and Size values before writing; Free values are written as
    // given.
    enum Bounds { Free, Position, Size };
    const char *name;
    QMetaType::Type type;
    // Offered only on TForm instances.
    bool formsOnly;
    bool readOnlyOnForms; // a form shown for designing stays shown
    Bounds bounds;
    // The Qt property that undo records. qtValue reads all of it, such as the whole geometry for
    // Left, so one write restores it.
    const char *qtProperty;
    // The value shown in the grid and compared with a fresh component's value.
    QVariant (*read)(const QWidget *);
    QVariant (*qtValue)(const QWidget *);
    void (*write)(QWidget *, const QVariant &);
};

// Left, Top, Width and Height all record the one geometry property. Caption and Color appear only
// on forms, and Visible is read-only on forms.
const ControlProperty ControlProperties[] = {
    {"Left", QMetaType::Int, false, false, ControlProperty::Position, "geometry",
     [](const QWidget *w) { return QVariant(w->geometry().x()); }, [](const QWidget *w) { return QVariant(w->geometry()); },
     [](QWidget *w, const QVariant &v) { setGeometryPart(w, GeometryPart::Left, v.toInt()); }},
    {"Top", QMetaType::Int, false, false, ControlProperty::Position, "geometry",
     [](const QWidget *w) { return QVariant(w->geometry().y()); }, [](const QWidget *w) { return QVariant(w->geometry()); },
     [](QWidget *w, const QVariant &v) { setGeometryPart(w, GeometryPart::Top, v.toInt()); }},
    {"Width", QMetaType::Int, false, false, ControlProperty::Size, "geometry",
     [](const QWidget *w) { return QVariant(w->geometry().width()); }, [](const QWidget *w) { return QVariant(w->geometry()); },
     [](QWidget *w, const QVariant &v) { setGeometryPart(w, GeometryPart::Width, v.toInt()); }},
    {"Height", QMetaType::Int, false, false, ControlProperty::Size, "geometry",
     [](const QWidget *w) { return QVariant(w->geometry().height()); }, [](const QWidget *w) { return QVariant(w->geometry()); },
     [](QWidget *w, const QVariant &v) { setGeometryPart(w, GeometryPart::Height, v.toInt()); }},
    {"Visible", QMetaType::Bool, false, true, ControlProperty::Free, "visible", shownWithParent, shownWithParent,
     [](QWidget *w, const QVariant &v) { w->setVisible(v.toBool()); }},
    {"Caption", QMetaType::QString, true, false, ControlProperty::Free, "windowTitle",
     [](const QWidget *w) { return QVariant(w->windowTitle()); }, [](const QWidget *w) { return QVariant(w->windowTitle()); },
     [](QWidget *w, const QVariant &v) { w->setWindowTitle(v.toString()); }},
    {"Color", QMetaType::QColor, true, false, ControlProperty::Free, "palette",
     [](const QWidget *w) { return QVariant(w->palette().color(w->backgroundRole())); },
     [](const QWidget *w) { return QVariant(w->palette()); },
     [](QWidget *w, const QVariant &v) { setFormColour(w, v.value<QColor>()); }},
};

// One published property: a Q_PROPERTY, or one the class library publishes that Qt keeps
// elsewhere.
struct PropertySpec {
    QString name;
    QMetaProperty meta;
    const ControlProperty *control = nullptr;

    TValueType type() const
    {
        // Control properties take their type from the table; all others take it from the meta
        // property.
        return control ? TValueType::of(QMetaType(control->type)) : TValueType::of(meta);
    }
    QVariant read(const QObject *o) const
    {
        // Control readers take a QWidget. publishedSpecs and isOn offer control specs only for
        // widgets.
        return control ? control->read(static_cast<const QWidget *>(o)) : meta.read(o);
    }
    bool readOnlyOn(const QObject *o) const
    {
        // Only a form's Visible is read-only; on a child control it stays editable.
        return control && control->readOnlyOnForms && qobject_cast<const TForm *>(o);
    }
    // Whether `o` has this property, of the same type.
    bool isOn(const QObject *o) const
    {
        if (!o)
            return false;
        if (control)
            return o->isWidgetType() && (!control->formsOnly || qobject_cast<const TForm *>(o));
        // Looked up by name on the target's own class. With several selected, the spec comes from
        // the first instance, and property indices differ between classes.
        const int i = o->metaObject()->indexOfProperty(meta.name());
        return i >= 0 && o->metaObject()->property(i).metaType() == meta.metaType();
    }
    QMetaProperty metaOn(const QObject *o) const
    {
        // Requires isOn(o) to be true, or the index is -1 and the property invalid.
        return o->metaObject()->property(o->metaObject()->indexOfProperty(meta.name()));
    }
};

// The published properties of a component, sorted by name.
QList<PropertySpec> publishedSpecs(const QObject *instance)
{
    QList<PropertySpec> specs;
    QStringList names;
    // Names repeated in any case are dropped and the first one kept. The order is class-published,
    // then Qt's, then the control table, so a class that publishes its own "Left" hides the
    // table's.
    const auto add = [&](PropertySpec spec) {
        if (names.contains(spec.name, Qt::CaseInsensitive))
            return;
        names.append(spec.name);
        specs.append(std::move(spec));
    };
    for (const QMetaProperty &p : PublishedProperties(instance))
        add({shownName(p), p, nullptr});
    const QMetaObject *meta = instance->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // Of Qt's own properties, only the listed ones that are readable, writable and designable
        // join.
        if (publishedQtProperty(p.name()) && p.isReadable() && p.isWritable() && p.isDesignable())
            add({shownName(p), p, nullptr});
    }
    if (instance->isWidgetType())
        for (const ControlProperty &c : ControlProperties)
            if (!c.formsOnly || qobject_cast<const TForm *>(instance))
                add({QString::fromLatin1(c.name), QMetaProperty(), &c});
    std::sort(specs.begin(), specs.end(),
              [](const PropertySpec &a, const PropertySpec &b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    return specs;
}

// The values of a newly created component of the instance's class (a plain form's for a form),
// read once per class; empty for a class that cannot be created.
QHash<QString, QVariant> freshValues(const QObject *instance)
{
    // Lives as long as the program. A class that gave no values is not cached, so it is tried
    // again next time.
    static QHash<const QMetaObject *, QHash<QString, QVariant>> cache;
    const QMetaObject *cls = instance->metaObject();
    const auto found = cache.constFind(cls);
    if (found != cache.cend())
        return *found;
    TForm scratch;
    // A form is measured against the plain scratch form, not a new instance of its own class. The
    // scratch form also serves as the second and third arguments of CreateComponent.
    const QObject *fresh = qobject_cast<const TForm *>(instance) ? &scratch
                                                                 : CreateComponent(classNameOf(instance), &scratch, &scratch);
    // A class registered under the instance's class name makes components of that very class; a
    // class not (yet) registered has nothing to compare with.
    if (!fresh || (fresh != &scratch && fresh->metaObject() != cls))
        return {};
    QHash<QString, QVariant> values;
    // Keyed by shown name, the key IsChanged looks up with Row::name.
    for (const PropertySpec &spec : publishedSpecs(fresh))
        values.insert(spec.name, spec.read(fresh));
    cache.insert(cls, values);
    return values;
}

// One part of a compound value, edited in a nested row.
struct Part {
    QString name;
    int type; // QMetaType id of the part: Bool, Int or QString
    std::function<QVariant(const QVariant &whole)> get;
    std::function<void(QVariant &whole, const QVariant &part)> set;
};

// Builds a Part from a value type's getter and setter. The whole is unpacked, a copy is changed
// and packed back: Width 50 on QRect(0,0,10,10) gives QRect(0,0,50,10). The part's type id is the
// getter's return type.
template <class T, class V, class A> Part part(const char *name, V (T::*getter)() const, void (T::*setter)(A))
{
    return {QString::fromLatin1(name), QMetaType::fromType<V>().id(),
            [getter](const QVariant &w) { return QVariant::fromValue((w.value<T>().*getter)()); },
            [setter](QVariant &w, const QVariant &p) {
                T t = w.value<T>();
                (t.*setter)(p.value<V>());
                w = QVariant::fromValue(t);
            }};
}

QList<Part> partsOf(const TValueType &type, const QVariant &value)
{
    switch (type.type.id()) {
    case QMetaType::QRect:
        return {part("Left", &QRect::x, &QRect::moveLeft), part("Top", &QRect::y, &QRect::moveTop),
                part("Width", &QRect::width, &QRect::setWidth), part("Height", &QRect::height, &QRect::setHeight)};
    case QMetaType::QPoint:
        return {part("X", &QPoint::x, &QPoint::setX), part("Y", &QPoint::y, &QPoint::setY)};
    case QMetaType::QSize:
        return {part("Width", &QSize::width, &QSize::setWidth), part("Height", &QSize::height, &QSize::setHeight)};
    case QMetaType::QFont: {
        // The size in the unit the font was given in.
        const bool points = value.value<QFont>().pointSize() > 0;
        return {part("Family", &QFont::family, &QFont::setFamily),
                points ? part("Size", &QFont::pointSize, &QFont::setPointSize)
                       : part("Size", &QFont::pixelSize, &QFont::setPixelSize),
                part("Bold", &QFont::bold, &QFont::setBold), part("Italic", &QFont::italic, &QFont::setItalic),
                part("Underline", &QFont::underline, &QFont::setUnderline),
                part("StrikeOut", &QFont::strikeOut, &QFont::setStrikeOut)};
    }
    default:
        break;
    }
    QList<Part> parts;
    // A set gets one boolean row per flag; other types get no parts.
    if (IsSet(type))
        for (const auto &flag : SetFlags(type.enumerator)) {
            const int bit = flag.second;
            // A flag counts as on only when all of its bits are set, so a two-bit flag 0b110 is
            // off on the value 0b100.
            parts.append({flag.first, QMetaType::Bool, [bit](const QVariant &w) { return QVariant((w.toInt() & bit) == bit); },
                          [bit, mt = type.type](QVariant &w, const QVariant &on) {
                              // On ORs the bits in and off clears them. The result converts back
                              // to the property's own type so the write accepts it.
                              QVariant v(on.toBool() ? (w.toInt() | bit) : (w.toInt() & ~bit));
                              v.convert(mt);
                              w = v;
                          }});
        }
    return parts;
}

// Values that classes list for their text properties.
struct ValueList {
    const QMetaObject *cls;
    QByteArray property;
    std::function<QStringList(const QObject *)> values;
};

QList<ValueList> &valueLists()
{
    static QList<ValueList> lists;
    return lists;
}

const ValueList *valueListOf(const QObject *component, const QMetaProperty &p)
{
    // A control property has no valid QMetaProperty and so no value list.
    if (!component || !p.isValid())
        return nullptr;
    for (const ValueList &l : valueLists())
        if (component->metaObject()->inherits(l.cls) && l.property == p.name())
            return &l;
    return nullptr;
}

// ---- editors ------------------------------------------------------------------------------

// An editor of one row: the widget and how it shows a value (signals blocked meanwhile).
struct Editor {
    QWidget *widget = nullptr;
    std::function<void(const QVariant &)> show;
    // Takes what was typed and not yet applied (the row is being left).
    std::function<void()> commit;
};

// A list that fills itself each time it opens.
class ChoiceBox : public QComboBox {
public:
    // Called on each opening, so the entries always match the current components or values.
    std::function<QStringList()> values;
    void showPopup() override
    {
        // The shown text is kept across the refill, since clear() drops it.
        const QString text = currentText();
        clear();
        addItems(values());
        setCurrentText(text);
        fitPopupToEntries();
        QComboBox::showPopup();
    }
    // The list is as wide as its longest entry, however narrow the value column.
    void fitPopupToEntries()
    {
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = qMax(widest, view()->fontMetrics().horizontalAdvance(itemText(i)));
        // Leaves room for the frame on both sides, a possible scroll bar and 16 pixels of slack.
        // The popup is never narrower than the box.
        const int margins = 2 * view()->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
        view()->setMinimumWidth(qMax(width(), widest + margins));
    }
};

Editor checkEditor(std::function<void(const QVariant &)> apply)
{
    auto *box = new QCheckBox;
    box->setAutoFillBackground(true);
    // Every toggle applies at once.
    QObject::connect(box, &QCheckBox::toggled, box, [apply](bool on) { apply(on); });
    return {box, [box](const QVariant &v) {
                QSignalBlocker block(box);
                // Signals are blocked while showing, so a refresh does not write the value back.
                box->setChecked(v.toBool());
                box->setText(v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            },
            {}};
}

Editor spinEditor(int metaType, std::function<void(const QVariant &)> apply)
{
    auto *spin = new QSpinBox;
    spin->setFrame(false);
    // Without keyboard tracking the value applies when typing ends, not at every digit.
    spin->setKeyboardTracking(false);
    const bool unsignedType = metaType == QMetaType::UShort || metaType == QMetaType::UChar;
    // The range fits the target type: 0..255 for UChar, 0..65535 for UShort, the int range for
    // everything else.
    spin->setRange(unsignedType ? 0 : INT_MIN, metaType == QMetaType::UChar ? 255 : metaType == QMetaType::UShort ? 65535 : INT_MAX);
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [apply, metaType](int v) {
        QVariant value(v);
        // The int converts to the property's own type, such as UShort, so the write matches it.
        value.convert(QMetaType(metaType));
        apply(value);
    });
    return {spin, [spin](const QVariant &v) {
                QSignalBlocker block(spin);
                spin->setValue(v.toInt());
            },
            {}};
}

Editor doubleEditor(std::function<void(const QVariant &)> apply)
{
    auto *spin = new QDoubleSpinBox;
    spin->setFrame(false);
    spin->setKeyboardTracking(false);
    spin->setDecimals(4);
    spin->setRange(-1e12, 1e12);
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [apply](double v) { apply(v); });
    return {spin, [spin](const QVariant &v) {
                QSignalBlocker block(spin);
                spin->setValue(v.toDouble());
            },
            {}};
}

Editor lineEditor(std::function<void(const QString &)> apply)
{
    auto *edit = new QLineEdit;
    edit->setFrame(false);
    // Applies only when the text was edited. Both editingFinished and the commit on leaving the
    // row call this, and the flag keeps them from writing twice.
    const auto commit = [edit, apply] {
        if (edit->isModified()) {
            edit->setModified(false);
            apply(edit->text());
        }
    };
    QObject::connect(edit, &QLineEdit::editingFinished, edit, commit);
    return {edit,
            [edit](const QVariant &v) {
                QSignalBlocker block(edit);
                edit->setText(v.toString());
                // Clearing the modified flag after showing keeps a refreshed value from counting
                // as typed.
                edit->setModified(false);
            },
            commit};
}

Editor choiceEditor(bool editable, std::function<QStringList()> values, std::function<void(const QString &)> apply)
{
    auto *box = new ChoiceBox;
    box->values = values;
    box->setEditable(editable);
    box->setFrame(false);
    box->addItems(values());
    box->fitPopupToEntries();
    // Picking an entry applies it.
    QObject::connect(box, &QComboBox::textActivated, box, [apply](const QString &text) { apply(text); });
    if (editable) {
        // NoInsert keeps typed text out of the list; ChoiceBox refills the list on opening anyway.
        box->setInsertPolicy(QComboBox::NoInsert);
        // Return applies the typed text here only: the list itself activates no item for it.
        box->setDuplicatesEnabled(true);
        QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, box, [box, apply] { apply(box->currentText()); });
    }
    return {box, [box](const QVariant &v) {
                QSignalBlocker block(box);
                box->setCurrentText(v.toString());
            },
            {}};
}

// A value edited in a dialog: the button shows the value's text and opens the dialog.
Editor dialogEditor(std::function<void()> open)
{
    auto *button = new QPushButton;
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 2px"));
    QObject::connect(button, &QPushButton::clicked, button, [open] { open(); });
    // Only the text is shown; `open` reads the value again when the button is clicked.
    return {button, [button](const QVariant &v) { button->setText(v.toString()); }, {}};
}

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(12, 12);
    // A 12-pixel square of the colour with a one-pixel black border drawn from 0 to 11.
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 11, 11);
    return QIcon(pixmap);
}

} // namespace

// ---- event registry -----------------------------------------------------------------------

void RegisterInspectorEvent(const QMetaObject &cls, const char *name, std::function<TNotifyEvent *(QObject *)> slot)
{
    // Registering the same class and exact name again is ignored, and the first slot stays.
    for (const EventEntry &e : eventRegistry())
        if (e.cls == &cls && e.name == QLatin1String(name))
            return;
    eventRegistry().append({&cls, QString::fromLatin1(name), std::move(slot)});
}

QStringList InspectorEvents(const QObject *component)
{
    QStringList names;
    // Events of base classes count too; each name is listed once and sorted without case.
    if (component)
        for (const EventEntry &e : eventRegistry())
            if (component->metaObject()->inherits(e.cls) && !names.contains(e.name))
                names.append(e.name);
    names.sort(Qt::CaseInsensitive);
    return names;
}

void RegisterFormHandler(QObject *form, const QString &name, TNotifyEvent handler)
{
    auto &handlers = formHandlers();
    // A form's first handler hooks its destroyed signal, so its list never outlives the form.
    if (!handlers.contains(form))
        QObject::connect(form, &QObject::destroyed, [form] { formHandlers().remove(form); });
    auto &list = handlers[form];
    // A handler with the same name, in any case, is replaced, so each name appears once.
    list.removeIf([&name](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    list.append({name, std::move(handler)});
}

QStringList FormHandlerNames(const QObject *form)
{
    QStringList names;
    for (const auto &h : formHandlers().value(form))
        names.append(h.first);
    return names;
}

// Returns false when the component has no such event, its slot getter yields null, or no handler
// of its form has that name. An empty handler name unbinds.
bool SetEventHandler(QObject *component, const QString &event, const QString &handler)
{
    const EventEntry *entry = findEvent(component, event);
    TNotifyEvent *slot = entry ? entry->slot(component) : nullptr;
    if (!slot)
        return false;
    if (handler.isEmpty()) {
        *slot = nullptr;
        component->setProperty(boundHandlerKey(entry->name), QVariant());
        return true;
    }
    // Only handlers registered for the component's own form can be bound: its owner's, or its own
    // for a form.
    for (const auto &h : formHandlers().value(formOf(component))) {
        if (h.first.compare(handler, Qt::CaseInsensitive) == 0) {
            *slot = h.second;
            // The handler's registered spelling is stored, so EventHandlerName shows it even when
            // typed in another case.
            component->setProperty(boundHandlerKey(entry->name), h.first);
            return true;
        }
    }
    return false;
}

QString EventHandlerName(const QObject *component, const QString &event)
{
    const EventEntry *entry = findEvent(component, event);
    return entry ? component->property(boundHandlerKey(entry->name)).toString() : QString();
}

void RegisterPropertyValues(const QMetaObject &cls, const char *property, std::function<QStringList(const QObject *)> values)
{
    // Replaces any earlier list for the same class and property.
    valueLists().removeIf([&](const ValueList &l) { return l.cls == &cls && l.property == property; });
    valueLists().append({&cls, QByteArray(property), std::move(values)});
}

// ---- the inspector ------------------------------------------------------------------------

struct TRFCInspector::Row {
    // One grid row: its top item and, for a value with parts, one child item per part. Each item
    // carries the row's index under RowRole and its part index under PartRole, -1 for the top
    // item.
    QString name;
    PropertySpec spec; // neither a Q_PROPERTY nor a control property for an event
    bool event = false;
    QTreeWidgetItem *item = nullptr;
    QList<Part> parts;
    QList<QTreeWidgetItem *> partItems;
};

namespace {

constexpr int RowRole = Qt::UserRole;
constexpr int PartRole = Qt::UserRole + 1;

QString partText(const Part &part, const QVariant &value)
{
    if (part.type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool sameValue(const PropertySpec &spec, const QVariant &a, const QVariant &b)
{
    // References compare the object they point to, and enums and sets their integer value;
    // everything else uses QVariant equality.
    if (IsReference(spec.type()))
        return a.value<QObject *>() == b.value<QObject *>();
    if (spec.type().enumerator.isValid())
        return a.toInt() == b.toInt();
    return a == b;
}

} // namespace

TRFCInspector::TRFCInspector(QWidget *parent) : QWidget(parent), filter_(new QLineEdit(this)), grid_(new QTreeWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(QStringLiteral("Filtrar"));
    filter_->setClearButtonEnabled(true);
    layout->addWidget(filter_);
    layout->addWidget(grid_);
    grid_->setColumnCount(2);
    grid_->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    grid_->setRootIsDecorated(true);
    grid_->setIndentation(10);
    grid_->setUniformRowHeights(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The header is the splitter between names and values; the value column is at least as
    // wide as its longest value, and the grid scrolls sideways when that is wider than the view.
    grid_->header()->setStretchLastSection(false);
    grid_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid_->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    grid_->setColumnWidth(0, 125);
    // Only a drag of the name column refits the values. The value column's own resize, which
    // fitValueColumn causes, is ignored here.
    connect(grid_->header(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section == 0)
            fitValueColumn();
    });
    // Moving to a row opens its editor and commits the editor being left.
    connect(grid_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { openEditor(current); });
    connect(filter_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
}

TRFCInspector::~TRFCInspector()
{
    // The grid outlives the rows while the widget's children are freed: it must not call back.
    disconnect(grid_, nullptr, this, nullptr);
    disconnect(grid_->header(), nullptr, this, nullptr);
}

void TRFCInspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitValueColumn();
}

void TRFCInspector::fitValueColumn()
{
    // Free width is what the viewport leaves after the names: a 300-pixel viewport with 125 for
    // names leaves 175, widened to the longest value when that is more.
    const int free = grid_->viewport()->width() - grid_->columnWidth(0);
        // QTreeView keeps its column hint protected; the item view's is public.
    const int content = static_cast<const QAbstractItemView *>(grid_)->sizeHintForColumn(1);
    grid_->setColumnWidth(1, qMax(free, content));
}

void TRFCInspector::setDesigner(TRFDesigner *designer)
{
    // Signals from the previous designer are dropped before the new one is followed.
    if (designer_)
        disconnect(designer_, nullptr, this, nullptr);
    designer_ = designer;
    if (!designer)
        return;
    connect(designer, &TRFDesigner::selectionChanged, this, &TRFCInspector::followSelection);
    // A change refreshes the values only when it touches a shown instance.
    connect(designer, &TRFDesigner::componentChanged, this, [this](QObject *c) {
        if (c && Instances().contains(c))
            RefreshValues();
    });
}

void TRFCInspector::followSelection()
{
    // The designer's selection becomes the instances; with nothing selected, the form itself is
    // shown.
    QList<QObject *> selected;
    for (int i = 0; i < designer_->SelectedCount(); ++i)
        if (QObject *c = designer_->Selected(i))
            selected.append(c);
    if (selected.isEmpty())
        selected.append(designer_->Form());
    setInstances(selected);
}

void TRFCInspector::setInstance(QObject *instance)
{
    setInstances({instance});
}

QList<QObject *> TRFCInspector::Instances() const
{
    QList<QObject *> list;
    if (!instance_)
        return list;
    list.append(instance_);
    for (const QPointer<QObject> &o : others_)
        if (o && o != instance_)
            list.append(o);
    return list;
}

void TRFCInspector::setInstances(const QList<QObject *> &instances)
{
    // The first instance drives the rows. The others are held by QPointer in others_ and only
    // receive writes.
    QObject *instance = instances.value(0);
    others_.clear();
    for (qsizetype i = 1; i < instances.size(); ++i)
        others_.append(instances.at(i));
    // For the same primary instance with rows already built, only the others change. The grid is
    // not rebuilt and instanceChanged is not emitted.
    if (instance == instance_ && !rows_.empty())
        return;
    if (instance_)
        disconnect(instance_, &QObject::destroyed, this, nullptr);
    instance_ = instance;
    if (instance)
        // The grid's editors may be the ones running: let them return first.
        connect(instance, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
    rebuild();
    emit instanceChanged(instance);
}

void TRFCInspector::setMode(TInspectorMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    rebuild();
}

void TRFCInspector::BeginUpdate()
{
    ++updates_;
}

void TRFCInspector::EndUpdate()
{
    // Calls nest. A rebuild asked for meanwhile runs once, when the outermost EndUpdate brings the
    // count to zero; an unmatched EndUpdate is ignored.
    if (updates_ > 0 && --updates_ == 0 && rebuildPending_)
        rebuild();
}

void TRFCInspector::rebuild()
{
    if (updates_ > 0) {
        rebuildPending_ = true;
        return;
    }
    rebuildPending_ = false;
    // The editor closes without committing, because its text belongs to rows about to be removed.
    closeEditor(false);
    grid_->clear();
    rows_.clear();
    if (!instance_)
        return;
    if (mode_ == imEvents) {
        for (const QString &event : InspectorEvents(instance_)) {
            auto row = std::make_unique<Row>();
            row->name = event;
            row->event = true;
            addRow(std::move(row));
        }
    } else {
        for (const PropertySpec &spec : publishedSpecs(instance_)) {
            auto row = std::make_unique<Row>();
            row->name = spec.name;
            row->spec = spec;
            // Parts are worked out from the value at build time, so a font's Size row edits points
            // or pixels as the font had them then.
            row->parts = partsOf(spec.type(), spec.read(instance_));
            addRow(std::move(row));
        }
    }
    // Names are never cut: the column grows to the longest (the user may narrow it again).
    grid_->setColumnWidth(0, qMax(grid_->columnWidth(0), static_cast<const QAbstractItemView *>(grid_)->sizeHintForColumn(0)));
    RefreshValues();
    applyFilter();
}

void TRFCInspector::addRow(std::unique_ptr<Row> row)
{
    // The row's index in rows_ is stored on its items, so every lookup from an item goes back
    // through row().
    const int index = static_cast<int>(rows_.size());
    row->item = new QTreeWidgetItem(grid_, {row->name});
    row->item->setData(0, RowRole, index);
    row->item->setData(0, PartRole, -1);
    for (int k = 0; k < row->parts.size(); ++k) {
        auto *item = new QTreeWidgetItem(row->item, {row->parts.at(k).name});
        item->setData(0, RowRole, index);
        item->setData(0, PartRole, k);
        row->partItems.append(item);
    }
    rows_.push_back(std::move(row));
}

void TRFCInspector::applyFilter()
{
    const QString wanted = filter_->text().trimmed();
    // An empty filter shows everything; otherwise the name must contain the text, in any case.
    const auto matches = [&wanted](const QString &name) { return wanted.isEmpty() || name.contains(wanted, Qt::CaseInsensitive); };
    for (const auto &r : rows_) {
        const bool rowMatches = matches(r->name);
        bool partMatches = false;
        for (QTreeWidgetItem *item : r->partItems) {
            // A matching row shows all its parts. Otherwise only matching parts show, and they
            // keep their row visible.
            const bool shown = rowMatches || matches(item->text(0));
            item->setHidden(!shown);
            partMatches = partMatches || (shown && !rowMatches);
        }
        r->item->setHidden(!rowMatches && !partMatches);
        // Parts that match show inside their row, opened.
        if (partMatches)
            r->item->setExpanded(true);
    }
}

const TRFCInspector::Row *TRFCInspector::row(int index) const
{
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].get() : nullptr;
}

const TRFCInspector::Row *TRFCInspector::rowOfItem(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const Row *r = row(item->data(0, RowRole).toInt());
    // The item must be one of that row's own items, so a stale item whose index now names another
    // row gives null.
    return r && (r->item == item || r->partItems.contains(const_cast<QTreeWidgetItem *>(item))) ? r : nullptr;
}

void TRFCInspector::closeEditor(bool commit)
{
    // Committing first lets typed but unapplied text reach the property before the editor goes.
    if (commit && commitEdited_)
        commitEdited_();
    commitEdited_ = nullptr;
    showEdited_ = nullptr;
    if (editor_) {
        // Whatever the old editor still sends goes nowhere: the rows may be another component's.
        editor_->disconnect();
        editor_->hide();
        // Removing the item widget lets the tree delete it; an editor never placed in the tree is
        // freed later instead.
        if (editedItem_)
            grid_->removeItemWidget(editedItem_, 1);
        else
            editor_->deleteLater();
    }
    editor_ = nullptr;
    editedItem_ = nullptr;
}

QWidget *TRFCInspector::EditRow(QTreeWidgetItem *item)
{
    // Selecting another row opens its editor through currentItemChanged. For the current row the
    // editor opens only if it is missing, and null comes back when the row gets no editor.
    if (grid_->currentItem() == item) {
        if (editedItem_ != item)
            openEditor(item);
    } else {
        grid_->setCurrentItem(item);
    }
    return editedItem_ == item ? editor_.data() : nullptr;
}

QWidget *TRFCInspector::CurrentEditor() const
{
    return editor_;
}

void TRFCInspector::openEditor(QTreeWidgetItem *item)
{
    // Any previous editor closes first, with its pending text committed.
    closeEditor(true);
    const Row *r = rowOfItem(item);
    if (!r || !instance_)
        return;
    const int index = item->data(0, RowRole).toInt();
    const int partIndex = item->data(0, PartRole).toInt();
    const auto guarded = [this](const std::function<void()> &action) {
        runGuarded(action);
        // A refused value goes back to what the component holds.
        RefreshValues();
    };
    // Writes go through the row index rather than a Row pointer, so each write looks its row up
    // again when it runs.
    const auto setValue = [this, index, guarded](const QVariant &v) { guarded([=, this] { SetPropertyValue(index, v); }); };
    const auto setText = [this, index, guarded](const QString &text) { guarded([=, this] { SetValueText(index, text); }); };
    const auto text = [this, index] { return QVariant(PropertyText(index)); };
    const auto value = [this, index] { return row(index)->spec.read(instance_); };
    Editor editor;
    // Editors show the property's display text by default; typed editors below switch to the raw
    // value.
    std::function<QVariant()> current = text;
    if (partIndex >= 0) {
        const Part pt = r->parts.at(partIndex);
        // A part edit reaches every instance: each one's whole value is read, this part changed
        // and the whole written back. Width 40 on two rects keeps each rect's own position.
        const auto apply = [this, index, pt, guarded](const QVariant &v) {
            guarded([&] {
                if (const Row *r = row(index))
                    applyToAll(*r, [&](const QVariant &whole) {
                        QVariant changed = whole;
                        pt.set(changed, v);
                        return changed;
                    });
            });
        };
        // Parts get a check box for flags and font styles, a spin box for ints, and a line editor
        // for the rest, such as a font family.
        editor = pt.type == QMetaType::Bool  ? checkEditor(apply)
                 : pt.type == QMetaType::Int ? spinEditor(QMetaType::Int, apply)
                                             : lineEditor([apply](const QString &t) { apply(t); });
        current = [this, index, pt] { return pt.get(row(index)->spec.read(instance_)); };
    } else if (r->event) {
        editor = choiceEditor(false, [this, index] { return ValuesList(index); }, setText);
    } else if (const TPropertyType *type = PropertyTypeOf(r->spec.type()); type && !r->spec.readOnlyOn(instance_)) {
        const int id = r->spec.type().type.id();
        // Dialog editors read the current value when clicked and apply only a confirmed choice.
        const auto dialog = [this, index, setValue](auto choose) {
            return dialogEditor([this, index, setValue, choose] {
                if (const std::optional<QVariant> chosen = choose(row(index)->spec.read(instance_)))
                    setValue(*chosen);
            });
        };
        switch (type->editor) {
        case TPropertyEditor::Reference:
        case TPropertyEditor::Choice:
            // Reference lists are editable so a name can be typed; plain choice lists are not.
            editor = choiceEditor(type->editor == TPropertyEditor::Reference, [this, index] { return ValuesList(index); }, setText);
            break;
        case TPropertyEditor::Check:
            editor = checkEditor(setValue);
            current = value;
            break;
        case TPropertyEditor::Integer:
            editor = spinEditor(id, setValue);
            current = value;
            break;
        case TPropertyEditor::Number:
            editor = doubleEditor(setValue);
            current = value;
            break;
        case TPropertyEditor::Text:
            editor = valueListOf(instance_, r->spec.meta)
                         ? choiceEditor(true, [this, index] { return ValuesList(index); }, setText)
                         : lineEditor(setText);
            break;
        case TPropertyEditor::Colour:
            editor = dialog([this](const QVariant &v) -> std::optional<QVariant> {
                const QColor chosen = QColorDialog::getColor(v.value<QColor>(), this, QString(), QColorDialog::ShowAlphaChannel);
                return chosen.isValid() ? std::optional<QVariant>(chosen) : std::nullopt;
            });
            break;
        case TPropertyEditor::Font:
            editor = dialog([this](const QVariant &v) -> std::optional<QVariant> {
                bool ok = false;
                const QFont chosen = QFontDialog::getFont(&ok, v.value<QFont>(), this);
                return ok ? std::optional<QVariant>(chosen) : std::nullopt;
            });
            break;
        case TPropertyEditor::Lines:
            editor = dialog([this, name = r->name](const QVariant &v) -> std::optional<QVariant> {
                bool ok = false;
                const QString lines = QInputDialog::getMultiLineText(this, name, name, v.toStringList().join(u'\n'), &ok);
                if (!ok)
                    return std::nullopt;
                // An empty text gives an empty list, not a list holding one empty line.
                return QVariant(lines.isEmpty() ? QStringList() : lines.split(u'\n'));
            });
            break;
        // These get no widget in the value cell; a value with parts is edited in its part rows.
        case TPropertyEditor::Set:
        case TPropertyEditor::Compound:
        case TPropertyEditor::None:
            break;
        }
    }
    if (!editor.widget)
        return;
    editor_ = editor.widget;
    editedItem_ = item;
    grid_->setItemWidget(item, 1, editor.widget);
    // showEdited_ reads the value again each time, so RefreshValues keeps the open editor up to
    // date.
    showEdited_ = [show = editor.show, current] { show(current()); };
    commitEdited_ = editor.commit;
    showEdited_();
}

void TRFCInspector::refreshRow(const Row &r)
{
    const int index = r.item->data(0, RowRole).toInt();
    const QString text = PropertyText(index);
    r.item->setText(1, text);
    // Whatever the columns' widths, the whole name and value show on hovering.
    r.item->setToolTip(0, r.name + QStringLiteral(": ") + PropertyTypeName(index));
    r.item->setToolTip(1, text);
    // Colours get a swatch icon beside their text.
    if (!r.event && r.spec.type().type.id() == QMetaType::QColor)
        r.item->setIcon(1, swatch(r.spec.read(instance_).value<QColor>()));
    QFont font = grid_->font();
    // Rows that differ from a freshly created component show in bold.
    font.setBold(IsChanged(index));
    r.item->setFont(0, font);
    r.item->setFont(1, font);
    if (r.parts.isEmpty())
        return;
    // Each part row shows its part of the current whole value, with booleans as True or False.
    const QVariant whole = r.spec.read(instance_);
    for (int k = 0; k < r.parts.size(); ++k) {
        const QString partValue = partText(r.parts.at(k), r.parts.at(k).get(whole));
        r.partItems.at(k)->setText(1, partValue);
        r.partItems.at(k)->setToolTip(1, partValue);
    }
}

void TRFCInspector::RefreshValues()
{
    if (!instance_)
        return;
    for (const auto &r : rows_)
        refreshRow(*r);
    // The open editor also shows the refreshed value, with signals blocked.
    if (showEdited_)
        showEdited_();
    fitValueColumn();
    emit refreshed();
}

int TRFCInspector::PropertyCount() const
{
    return static_cast<int>(rows_.size());
}

bool TRFCInspector::HasProperty(int index) const
{
    return instance_ && row(index);
}

QString TRFCInspector::PropertyName(int index) const
{
    const Row *r = row(index);
    return r ? r->name : QString();
}

int TRFCInspector::PropertyIndex(const QString &name) const
{
    // Names must match exactly, case included; -1 when none does.
    for (int i = 0; i < PropertyCount(); ++i)
        if (rows_[i]->name == name)
            return i;
    return -1;
}

QString TRFCInspector::PropertyTypeName(int index) const
{
    const Row *r = row(index);
    if (!r)
        return {};
    // Events show as TNotifyEvent and control properties as their Qt type name. References show
    // their target class without scope, a plain QObject target showing as TComponent, and enums
    // their enumerator's name.
    if (r->event)
        return QStringLiteral("TNotifyEvent");
    if (r->spec.control)
        return QString::fromLatin1(QMetaType(r->spec.control->type).name());
    const QMetaProperty &p = r->spec.meta;
    if (IsReference(p)) {
        const QMetaObject *target = p.metaType().metaObject();
        const QString name = target ? withoutScope(QString::fromLatin1(target->className())) : QString();
        return name == QLatin1String("QObject") ? QStringLiteral("TComponent") : name;
    }
    if (p.isEnumType() && p.enumerator().isValid())
        return QString::fromLatin1(p.enumerator().name());
    return withoutScope(QString::fromLatin1(p.typeName()));
}

bool TRFCInspector::IsObjectProperty(int index) const
{
    const Row *r = row(index);
    // Only Q_PROPERTY references count; control properties and events never do.
    return r && !r->event && !r->spec.control && IsReference(r->spec.meta);
}

bool TRFCInspector::IsChanged(int index) const
{
    const Row *r = row(index);
    if (!r || !instance_)
        return false;
    // An event counts as changed while a handler is bound.
    if (r->event)
        return !EventHandlerName(instance_, r->name).isEmpty();
    const QHash<QString, QVariant> fresh = freshValues(instance_);
    const auto found = fresh.find(r->name);
    // A property missing from the fresh values, as for a class that cannot be created, never
    // counts as changed.
    return found != fresh.end() && !sameValue(r->spec, *found, r->spec.read(instance_));
}

QTreeWidgetItem *TRFCInspector::RowOf(const QString &name) const
{
    const Row *r = row(PropertyIndex(name));
    return r ? r->item : nullptr;
}

QString TRFCInspector::referenceText(const QObject *component) const
{
    if (!component)
        return {};
    const QObject *own = formOf(instance_);
    const QObject *owner = formOf(component);
    // Components of the inspected instance's own form, unowned components and forms show by bare
    // name. Any other shows as "Form.Name", so Button1 on Form2 seen from Form1 shows as
    // "Form2.Button1".
    if (!owner || owner == own || owner == component)
        return component->objectName();
    return owner->objectName() + u'.' + component->objectName();
}

QString TRFCInspector::PropertyText(int index) const
{
    const Row *r = row(index);
    if (!r || !instance_)
        return {};
    if (r->event)
        return EventHandlerName(instance_, r->name);
    const QVariant v = r->spec.read(instance_);
    const TValueType type = r->spec.type();
    if (IsReference(type))
        return referenceText(v.value<QObject *>());
    if (const std::optional<QString> text = WritePropertyText(type, v, TTextForm::Display))
        return *text;
    return u'(' + PropertyTypeName(index) + u')';
}

QList<QObject *> TRFCInspector::candidateComponents(const Row &r) const
{
    const QMetaObject *target = r.spec.meta.metaType().metaObject();
    QList<TForm *> forms;
    // With a root form set, only its components are offered. Otherwise the instance's own form
    // comes first, then every other application form.
    if (auto *rootForm = qobject_cast<TForm *>(root_.data())) {
        forms.append(rootForm);
    } else {
        if (auto *own = qobject_cast<TForm *>(formOf(instance_)))
            forms.append(own);
        for (TForm *form : TForm::ApplicationForms())
            if (!forms.contains(form))
                forms.append(form);
    }
    QList<QObject *> found;
    for (TForm *form : std::as_const(forms))
        for (QObject *c : form->Components())
            if (target && c != instance_ && !c->objectName().isEmpty() && c->metaObject()->inherits(target))
                found.append(c);
    return found;
}

QObject *TRFCInspector::resolveReference(const Row &r, const QString &text) const
{
    const QList<QObject *> candidates = candidateComponents(r);
    // The text first matches as it is shown, a bare name for components of the instance's own
    // form. Failing that, the full "Form.Name" is tried, so a qualified name of an own-form
    // component also resolves.
    for (QObject *c : candidates)
        if (referenceText(c).compare(text, Qt::CaseInsensitive) == 0)
            return c;
    for (QObject *c : candidates) {
        const QObject *owner = formOf(c);
        if (owner && (owner->objectName() + u'.' + c->objectName()).compare(text, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

QStringList TRFCInspector::ValuesList(int index)
{
    const Row *r = row(index);
    if (!r || !instance_)
        return {};
    QStringList values;
    if (r->event) {
        // An empty first entry lets the user clear the handler.
        values.append(QString());
        values.append(FormHandlerNames(formOf(instance_)));
    } else if (IsObjectProperty(index)) {
        // An empty first entry lets the user clear the reference.
        values.append(QString());
        for (const QObject *c : candidateComponents(*r))
            values.append(referenceText(c));
    } else if (r->spec.type().enumerator.isValid() && !IsSet(r->spec.type())) {
        const QMetaEnum e = r->spec.type().enumerator;
        for (int i = 0; i < e.keyCount(); ++i)
            values.append(QString::fromLatin1(e.key(i)));
    } else if (const ValueList *list = valueListOf(instance_, r->spec.meta)) {
        values = list->values(instance_);
    }
    // Entries from OnGetValuesList are appended unless already present in any case.
    if (OnGetValuesList) {
        QStringList added;
        OnGetValuesList(index, added);
        for (const QString &value : std::as_const(added))
            if (!values.contains(value, Qt::CaseInsensitive))
                values.append(value);
    }
    return values;
}

bool TRFCInspector::FitsProperty(int index, const QObject *value) const
{
    // A null value always fits, since it clears the reference; otherwise its class must inherit
    // the property's target class.
    return instance_ && IsObjectProperty(index) &&
           (!value || value->metaObject()->inherits(row(index)->spec.meta.metaType().metaObject()));
}

bool TRFCInspector::SetObjectValue(int index, QObject *value)
{
    if (!FitsProperty(index, value))
        return false;
    const QMetaType type = row(index)->spec.meta.metaType();
    if (!value) {
        // A default variant of the pointer type writes a null pointer.
        SetPropertyValue(index, QVariant(type));
        return true;
    }
    QVariant v = QVariant::fromValue(value);
    // The object converts to the property's exact pointer type so the write accepts it.
    if (!v.convert(type))
        return false;
    SetPropertyValue(index, v);
    return true;
}

void TRFCInspector::SetValueText(int index, const QString &text)
{
    const Row *r = row(index);
    if (!r || !instance_)
        return;
    // Unchanged text does nothing, so leaving a row unedited adds no undo step.
    if (text == PropertyText(index))
        return;
    // The name is kept so the check below can see whether row(index) is still this property after
    // the writes and OnSetValue.
    const QString name = r->name;
    bool resolved = true;
    const QObject *held = nullptr;
    if (r->event) {
        if (!SetEventHandler(instance_, name, text))
            throw Exception(QStringLiteral("Invalid property value"));
        RefreshValues();
    } else if (IsObjectProperty(index)) {
        held = r->spec.read(instance_).value<QObject *>();
        if (text.isEmpty())
            SetObjectValue(index, nullptr);
        else if (QObject *found = resolveReference(*r, text))
            SetObjectValue(index, found);
        else
            resolved = false;
    } else {
        // The text is parsed in the type's display form; text that does not parse is refused.
        const std::optional<QVariant> value = ReadPropertyText(r->spec.type(), text, TTextForm::Display);
        if (!value)
            throw Exception(QStringLiteral("Invalid property value"));
        SetPropertyValue(index, *value);
    }
    if (OnSetValue)
        OnSetValue(index, text);
    // A reference that neither the control nor the handler could resolve names nothing.
    if (!resolved && row(index) && row(index)->name == name) {
        const QObject *now = row(index)->spec.read(instance_).value<QObject *>();
        const QString wanted = text.mid(text.lastIndexOf(u'.') + 1);
        if (now == held && (!now || now->objectName().compare(wanted, Qt::CaseInsensitive) != 0))
            throw Exception(QStringLiteral("Invalid property value"));
    }
}

void TRFCInspector::SetPropertyValue(int index, const QVariant &value)
{
    const Row *r = row(index);
    if (!r || !instance_ || r->event)
        return;
    QVariant taken = value;
    // A new name must be an identifier and, on a form's child, unique among that form's
    // components. A form renaming itself skips the uniqueness check.
    if (r->spec.meta.isValid() && qstrcmp(r->spec.meta.name(), "objectName") == 0) {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        const QString wanted = value.toString();
        if (!identifier.match(wanted).hasMatch())
            throw Exception(QStringLiteral("'%1' is not a valid component name").arg(wanted));
        if (auto *form = qobject_cast<TForm *>(formOf(instance_)); form && form != instance_) {
            const QObject *namesake = form->FindComponent(wanted);
            if (namesake && namesake != instance_)
                throw Exception(QStringLiteral("A component named %1 already exists").arg(wanted));
        }
    }
    if (const ControlProperty *control = r->spec.control; control && control->bounds != ControlProperty::Free) {
        bool clamped = false;
        const int typed = value.toInt();
        // Positions go through ClampedPosition and sizes through ClampedSize. When a value is
        // clamped, a warning gives the typed and the kept value.
        const int bounded = control->bounds == ControlProperty::Position ? ClampedPosition(typed, &clamped)
                                                                         : ClampedSize(typed, &clamped);
        if (clamped)
            messageSink().show(MessageKind::Warning, QStringLiteral("%1: o valor %2 passa do que a tela mostra; fica %3")
                                                         .arg(r->name)
                                                         .arg(typed)
                                                         .arg(bounded));
        taken = bounded;
    }
    // Every instance gets the same value, already checked.
    applyToAll(*r, [&taken](const QVariant &) { return taken; });
}

void TRFCInspector::applyToAll(const Row &r, const std::function<QVariant(const QVariant &current)> &newValue)
{
    // A name belongs to one component.
    const bool rename = r.spec.meta.isValid() && qstrcmp(r.spec.meta.name(), "objectName") == 0;
    // A rename writes only the primary instance; any other edit writes every shown instance.
    const QList<QObject *> targets = rename ? QList<QObject *>{instance_.data()} : Instances();
    QList<TPropertyChange> changes;
    // What was set before a component refused the value stays one step of the undo, so that
    // nothing changes beyond its reach.
    std::exception_ptr refused;
    for (QObject *target : targets) {
        try {
            // Instances that lack the property, or hold it read-only, are skipped silently.
            if (!r.spec.isOn(target) || r.spec.readOnlyOn(target))
                continue;
            // The new value is computed from each target's own current value, which part edits
            // need.
            const QVariant wanted = newValue(r.spec.read(target));
            TPropertyChange change;
            change.component = target;
            if (const ControlProperty *control = r.spec.control) {
                auto *widget = static_cast<QWidget *>(target);
                change.property = control->qtProperty;
                // For control properties the whole Qt property is recorded before and after, so a
                // change of Left records the entire geometry.
                change.before = control->qtValue(widget);
                control->write(widget, wanted);
                change.after = control->qtValue(widget);
            } else {
                const QMetaProperty p = r.spec.metaOn(target);
                change.property = p.name();
                change.before = p.read(target);
                // A write that Qt refuses stops the loop like any thrown error.
                if (!p.write(target, wanted))
                    throw Exception(QStringLiteral("Invalid property value"));
                change.after = p.read(target);
            }
            // Writes that changed nothing add no undo step.
            if (change.before != change.after)
                changes.append(change);
        } catch (...) {
            refused = std::current_exception();
            // The first refusal stops the rest. Changes already made are still refreshed and
            // emitted before the error is thrown again.
            break;
        }
    }
    if (designer_)
        designer_->UpdateMarks();
    RefreshValues();
    if (!changes.isEmpty())
        emit propertyEdited(changes);
    if (refused)
        std::rethrow_exception(refused);
}

// ---- the component list -------------------------------------------------------------------

TRFComboBox::TRFComboBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, &TRFComboBox::choose);
}

void TRFComboBox::setRoot(QObject *root)
{
    root_ = root;
    fill();
}

void TRFComboBox::setInstance(QObject *instance)
{
    instance_ = instance;
    fill();
    // This also moves the inspector, whose instanceChanged fills this list once more.
    if (inspector_)
        inspector_->setInstance(instance);
}

void TRFComboBox::setComponentInspector(TRFCInspector *inspector)
{
    if (inspector_)
        disconnect(inspector_, nullptr, this, nullptr);
    inspector_ = inspector;
    if (!inspector)
        return;
    connect(inspector, &TRFCInspector::instanceChanged, this, [this](QObject *instance) {
        instance_ = instance;
        fill();
    });
    // A new name shows in the list at once, also one that undo gave back.
    connect(inspector, &TRFCInspector::refreshed, this, [this] { fill(); });
}

QList<QObject *> TRFComboBox::Components() const
{
    QList<QObject *> list;
    if (!root_)
        return list;
    // The root comes first, followed by its components when it is a form; any other root is listed
    // alone.
    list.append(root_);
    if (auto *form = qobject_cast<TForm *>(root_.data()))
        for (QObject *c : form->Components())
            list.append(c);
    return list;
}

void TRFComboBox::fill()
{
    // Blocking signals keeps the refill from sending index changes to listeners.
    const QSignalBlocker block(this);
    clear();
    const QList<QObject *> components = Components();
    for (QObject *c : components)
        addItem(c->objectName() + QStringLiteral(": ") + classNameOf(c));
    // An instance not in the list gives index -1, which shows no selection.
    setCurrentIndex(static_cast<int>(components.indexOf(instance_.data())));
}

void TRFComboBox::showPopup()
{
    // Filled on each opening, so names changed since show.
    fill();
    QComboBox::showPopup();
}

void TRFComboBox::choose(int index)
{
    // The index maps into Components(), the same order that fill uses.
    const QList<QObject *> components = Components();
    if (index < 0 || index >= components.size())
        return;
    QObject *chosen = components.at(index);
    setInstance(chosen);
    TRFDesigner *designer = inspector_ ? inspector_->Designer() : nullptr;
    if (designer && designer->Active())
        designer->SelectComponent(chosen == designer->Form() ? nullptr : chosen);
}

} // namespace kv
