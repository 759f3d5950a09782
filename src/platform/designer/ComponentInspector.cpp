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
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>

#include "platform/core/Component.h"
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
    std::function<TNotifyEvent *(QObject *)> slot;
};

QList<EventEntry> &eventRegistry()
{
    static QList<EventEntry> registry;
    return registry;
}

QHash<const QObject *, QList<QPair<QString, TNotifyEvent>>> &formHandlers()
{
    static QHash<const QObject *, QList<QPair<QString, TNotifyEvent>>> handlers;
    return handlers;
}

const EventEntry *findEvent(const QObject *component, const QString &event)
{
    if (!component)
        return nullptr;
    for (const EventEntry &e : eventRegistry())
        if (component->metaObject()->inherits(e.cls) && e.name.compare(event, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QByteArray boundHandlerKey(const QString &event)
{
    return "kvInspectorEvent_" + event.toLatin1();
}

// The form whose handlers and whose components are "its own" for a component: its owner, or
// the form itself.
QObject *formOf(const QObject *component)
{
    if (!component)
        return nullptr;
    if (TForm *owner = TForm::ownerOf(component))
        return owner;
    return qobject_cast<TForm *>(const_cast<QObject *>(component));
}

// ---- properties ---------------------------------------------------------------------------

// Qt's own properties that the class library publishes on every control.
bool publishedQtProperty(const char *name)
{
    static const QByteArrayList names = {"objectName", "enabled", "geometry", "font", "toolTip", "alignment"};
    return names.contains(QByteArray(name));
}

bool isPublished(const QObject *instance, const QMetaProperty &p)
{
    if (!p.isReadable() || !p.isWritable() || !p.isDesignable())
        return false;
    const QMetaObject *declaring = instance->metaObject();
    while (declaring->superClass() && p.propertyIndex() < declaring->propertyOffset())
        declaring = declaring->superClass();
    return qstrncmp(declaring->className(), "kv::", 4) == 0 || publishedQtProperty(p.name());
}

QString shownName(const QMetaProperty &p)
{
    return qstrcmp(p.name(), "objectName") == 0 ? QStringLiteral("Name") : QString::fromLatin1(p.name());
}

bool isReference(const QMetaProperty &p)
{
    return p.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

bool isWholeNumber(int id)
{
    return id == QMetaType::Int || id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::SChar ||
           id == QMetaType::UChar;
}

QString withoutScope(QString name)
{
    name.remove(u'*');
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name.trimmed() : name.mid(colons + 2).trimmed();
}

// The flags of a set, one key per bit: masks, zero and second names of a bit are left out.
QList<QPair<QString, int>> flagsOf(const QMetaEnum &e)
{
    QList<QPair<QString, int>> flags;
    int seen = 0;
    for (int i = 0; i < e.keyCount(); ++i) {
        const int bit = e.value(i);
        if (bit != 0 && (bit & (bit - 1)) == 0 && !(seen & bit)) {
            flags.append({QString::fromLatin1(e.key(i)), bit});
            seen |= bit;
        }
    }
    return flags;
}

QStringList setKeys(const QMetaEnum &e, int value)
{
    QStringList keys;
    for (const auto &[key, bit] : flagsOf(e))
        if (value & bit)
            keys.append(key);
    return keys;
}

QString fontText(const QFont &font)
{
    const QString size = font.pointSize() > 0 ? QString::number(font.pointSize()) + QStringLiteral("pt")
                                              : QString::number(font.pixelSize()) + QStringLiteral("px");
    return font.family() + QStringLiteral(", ") + size;
}

// One part of a compound value, edited in a nested row.
struct Part {
    QString name;
    int type; // QMetaType id of the part: Bool, Int or QString
    std::function<QVariant(const QVariant &whole)> get;
    std::function<void(QVariant &whole, const QVariant &part)> set;
};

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

QList<Part> partsOf(const QMetaProperty &p, const QVariant &value)
{
    switch (p.metaType().id()) {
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
    if (p.isFlagType() && p.enumerator().isValid()) {
        QList<Part> parts;
        for (const auto &flag : flagsOf(p.enumerator())) {
            const int bit = flag.second;
            parts.append({flag.first, QMetaType::Bool,
                          [bit](const QVariant &w) { return QVariant((w.toInt() & bit) == bit); },
                          [bit, mt = p.metaType()](QVariant &w, const QVariant &on) {
                              QVariant v(on.toBool() ? (w.toInt() | bit) : (w.toInt() & ~bit));
                              v.convert(mt);
                              w = v;
                          }});
        }
        return parts;
    }
    return {};
}

// ---- editors ------------------------------------------------------------------------------

// An editor of one row: the widget and how it shows a value (signals blocked meanwhile).
struct Editor {
    QWidget *widget = nullptr;
    std::function<void(const QVariant &)> show;
};

// A list that fills itself each time it opens.
class ChoiceBox : public QComboBox {
public:
    std::function<QStringList()> values;
    void showPopup() override
    {
        const QString text = currentText();
        clear();
        addItems(values());
        setCurrentText(text);
        QComboBox::showPopup();
    }
};

Editor checkEditor(std::function<void(const QVariant &)> apply)
{
    auto *box = new QCheckBox;
    box->setAutoFillBackground(true);
    QObject::connect(box, &QCheckBox::toggled, box, [apply](bool on) { apply(on); });
    return {box, [box](const QVariant &v) {
                QSignalBlocker block(box);
                box->setChecked(v.toBool());
                box->setText(v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            }};
}

Editor spinEditor(int metaType, std::function<void(const QVariant &)> apply)
{
    auto *spin = new QSpinBox;
    spin->setFrame(false);
    spin->setKeyboardTracking(false);
    const bool unsignedType = metaType == QMetaType::UShort || metaType == QMetaType::UChar;
    spin->setRange(unsignedType ? 0 : INT_MIN, metaType == QMetaType::UChar ? 255 : metaType == QMetaType::UShort ? 65535 : INT_MAX);
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [apply, metaType](int v) {
        QVariant value(v);
        value.convert(QMetaType(metaType));
        apply(value);
    });
    return {spin, [spin](const QVariant &v) {
                QSignalBlocker block(spin);
                spin->setValue(v.toInt());
            }};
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
            }};
}

Editor lineEditor(std::function<void(const QString &)> apply)
{
    auto *edit = new QLineEdit;
    edit->setFrame(false);
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, apply] {
        if (edit->isModified()) {
            edit->setModified(false);
            apply(edit->text());
        }
    });
    return {edit, [edit](const QVariant &v) {
                QSignalBlocker block(edit);
                edit->setText(v.toString());
                edit->setModified(false);
            }};
}

Editor choiceEditor(bool editable, std::function<QStringList()> values, std::function<void(const QString &)> apply)
{
    auto *box = new ChoiceBox;
    box->values = values;
    box->setEditable(editable);
    box->setFrame(false);
    box->addItems(values());
    QObject::connect(box, &QComboBox::textActivated, box, [apply](const QString &text) { apply(text); });
    if (editable) {
        box->setInsertPolicy(QComboBox::NoInsert);
        // Return applies the typed text here only: the list itself activates no item for it.
        box->setDuplicatesEnabled(true);
        QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, box, [box, apply] { apply(box->currentText()); });
    }
    return {box, [box](const QVariant &v) {
                QSignalBlocker block(box);
                box->setCurrentText(v.toString());
            }};
}

// A value edited in a dialog: the button shows the value's text and opens the dialog.
Editor dialogEditor(std::function<void()> open)
{
    auto *button = new QPushButton;
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 2px"));
    QObject::connect(button, &QPushButton::clicked, button, [open] { open(); });
    return {button, [button](const QVariant &v) { button->setText(v.toString()); }};
}

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(12, 12);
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
    for (const EventEntry &e : eventRegistry())
        if (e.cls == &cls && e.name == QLatin1String(name))
            return;
    eventRegistry().append({&cls, QString::fromLatin1(name), std::move(slot)});
}

QStringList InspectorEvents(const QObject *component)
{
    QStringList names;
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
    if (!handlers.contains(form))
        QObject::connect(form, &QObject::destroyed, [form] { formHandlers().remove(form); });
    auto &list = handlers[form];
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
    for (const auto &h : formHandlers().value(formOf(component))) {
        if (h.first.compare(handler, Qt::CaseInsensitive) == 0) {
            *slot = h.second;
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

// ---- the inspector ------------------------------------------------------------------------

struct TRFCInspector::Row {
    QString name;
    QMetaProperty property; // invalid for an event
    QTreeWidgetItem *item = nullptr;
    QList<std::function<void()>> refreshers;
    bool isEvent() const { return !property.isValid(); }
};

TRFCInspector::TRFCInspector(QWidget *parent) : QWidget(parent), grid_(new QTreeWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    grid_->setColumnCount(2);
    grid_->setHeaderHidden(true);
    grid_->setRootIsDecorated(true);
    grid_->setIndentation(10);
    grid_->setUniformRowHeights(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setAlternatingRowColors(false);
    grid_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid_->header()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 125);
}

TRFCInspector::~TRFCInspector() = default;

void TRFCInspector::setDesigner(TRFDesigner *designer)
{
    if (designer_)
        disconnect(designer_, nullptr, this, nullptr);
    designer_ = designer;
    if (!designer)
        return;
    connect(designer, &TRFDesigner::selectionChanged, this, &TRFCInspector::followSelection);
    connect(designer, &TRFDesigner::componentChanged, this, [this](QObject *c) {
        if (c == instance_)
            RefreshValues();
    });
}

void TRFCInspector::followSelection()
{
    QObject *selected = designer_->Selected(0);
    setInstance(selected ? selected : designer_->Form());
}

void TRFCInspector::setInstance(QObject *instance)
{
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
    grid_->clear();
    rows_.clear();
    if (!instance_)
        return;
    if (mode_ == imEvents) {
        for (const QString &event : InspectorEvents(instance_))
            addEventRow(event);
        return;
    }
    QList<QMetaProperty> published;
    const QMetaObject *meta = instance_->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (isPublished(instance_, meta->property(i)))
            published.append(meta->property(i));
    std::sort(published.begin(), published.end(), [](const QMetaProperty &a, const QMetaProperty &b) {
        return shownName(a).compare(shownName(b), Qt::CaseInsensitive) < 0;
    });
    for (const QMetaProperty &p : std::as_const(published))
        addPropertyRow(p);
}

void TRFCInspector::addPropertyRow(const QMetaProperty &property)
{
    auto row = std::make_unique<Row>();
    row->name = shownName(property);
    row->property = property;
    row->item = new QTreeWidgetItem(grid_, {row->name});
    rows_.push_back(std::move(row));
    const int index = static_cast<int>(rows_.size()) - 1;
    fillEditor(index);
    addNestedRows(index);
}

void TRFCInspector::addEventRow(const QString &event)
{
    auto row = std::make_unique<Row>();
    row->name = event;
    row->item = new QTreeWidgetItem(grid_, {event});
    rows_.push_back(std::move(row));
    fillEditor(static_cast<int>(rows_.size()) - 1);
}

const TRFCInspector::Row *TRFCInspector::row(int index) const
{
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].get() : nullptr;
}

void TRFCInspector::fillEditor(int index)
{
    Row &r = *rows_[index];
    const auto guarded = [this](std::function<void()> action) {
        runGuarded(action);
        // A refused value goes back to what the component holds.
        RefreshValues();
    };
    const auto setValue = [this, index, guarded](const QVariant &v) { guarded([=, this] { SetPropertyValue(index, v); }); };
    const auto setText = [this, index, guarded](const QString &text) { guarded([=, this] { SetValueText(index, text); }); };
    Editor editor;
    // Lists, line edits and dialog buttons show the value's text; the others the value.
    bool showsText = true;
    if (r.isEvent()) {
        editor = choiceEditor(false, [this, index] { return ValuesList(index); }, setText);
    } else {
        const QMetaProperty p = r.property;
        const int id = p.metaType().id();
        if (isReference(p) || IsPlainEnum(p)) {
            editor = choiceEditor(isReference(p), [this, index] { return ValuesList(index); }, setText);
        } else if (id == QMetaType::Bool || isWholeNumber(id) || id == QMetaType::Double || id == QMetaType::Float) {
            showsText = false;
            editor = id == QMetaType::Bool ? checkEditor(setValue) : isWholeNumber(id) ? spinEditor(id, setValue) : doubleEditor(setValue);
        } else if (id == QMetaType::QColor) {
            editor = dialogEditor([this, index, setValue] {
                const QColor chosen = QColorDialog::getColor(row(index)->property.read(instance_).value<QColor>(), this,
                                                             QString(), QColorDialog::ShowAlphaChannel);
                if (chosen.isValid())
                    setValue(chosen);
            });
        } else if (id == QMetaType::QFont) {
            editor = dialogEditor([this, index, setValue] {
                bool ok = false;
                const QFont chosen = QFontDialog::getFont(&ok, row(index)->property.read(instance_).value<QFont>(), this);
                if (ok)
                    setValue(chosen);
            });
        } else if (id == QMetaType::QStringList) {
            editor = dialogEditor([this, index, setValue] {
                const Row *r = row(index);
                bool ok = false;
                const QString text = QInputDialog::getMultiLineText(this, r->name, r->name,
                                                                    r->property.read(instance_).toStringList().join(u'\n'), &ok);
                if (ok)
                    setValue(text.isEmpty() ? QStringList() : text.split(u'\n'));
            });
        } else if (id == QMetaType::QString || kv::PropertyText(p, p.read(instance_))) {
            editor = lineEditor(setText);
        }
    }
    if (editor.widget)
        grid_->setItemWidget(r.item, 1, editor.widget);
    r.refreshers.append([this, index, showsText, show = editor.show] {
        const Row &r = *rows_[index];
        const QString text = PropertyText(index);
        r.item->setText(1, text);
        if (!r.isEvent() && r.property.metaType().id() == QMetaType::QColor)
            r.item->setIcon(1, swatch(r.property.read(instance_).value<QColor>()));
        if (show)
            show(showsText ? QVariant(text) : r.property.read(instance_));
    });
    r.refreshers.last()();
}

void TRFCInspector::addNestedRows(int index)
{
    Row &r = *rows_[index];
    const QList<Part> parts = partsOf(r.property, r.property.read(instance_));
    for (const Part &pt : parts) {
        auto *item = new QTreeWidgetItem(r.item, {pt.name});
        const auto apply = [this, index, pt](const QVariant &v) {
            runGuarded([&] {
                QVariant whole = rows_[index]->property.read(instance_);
                pt.set(whole, v);
                SetPropertyValue(index, whole);
            });
            RefreshValues();
        };
        Editor editor = pt.type == QMetaType::Bool ? checkEditor(apply)
                        : pt.type == QMetaType::Int ? spinEditor(QMetaType::Int, apply)
                                                    : lineEditor([apply](const QString &text) { apply(text); });
        grid_->setItemWidget(item, 1, editor.widget);
        r.refreshers.append([this, index, pt, show = editor.show] {
            show(pt.get(rows_[index]->property.read(instance_)));
        });
        r.refreshers.last()();
    }
}

void TRFCInspector::RefreshValues()
{
    if (!instance_)
        return;
    for (const auto &r : rows_)
        for (const auto &refresh : r->refreshers)
            refresh();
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
    if (r->isEvent())
        return QStringLiteral("TNotifyEvent");
    if (isReference(r->property)) {
        const QMetaObject *target = r->property.metaType().metaObject();
        const QString name = target ? withoutScope(QString::fromLatin1(target->className())) : QString();
        return name == QLatin1String("QObject") ? QStringLiteral("TComponent") : name;
    }
    if (r->property.isEnumType() && r->property.enumerator().isValid())
        return QString::fromLatin1(r->property.enumerator().name());
    return withoutScope(QString::fromLatin1(r->property.typeName()));
}

bool TRFCInspector::IsObjectProperty(int index) const
{
    const Row *r = row(index);
    return r && !r->isEvent() && isReference(r->property);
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
    if (!owner || owner == own || owner == component)
        return component->objectName();
    return owner->objectName() + u'.' + component->objectName();
}

QString TRFCInspector::PropertyText(int index) const
{
    const Row *r = row(index);
    if (!r || !instance_)
        return {};
    if (r->isEvent())
        return EventHandlerName(instance_, r->name);
    const QMetaProperty &p = r->property;
    const QVariant v = p.read(instance_);
    if (isReference(p))
        return referenceText(v.value<QObject *>());
    switch (p.metaType().id()) {
    case QMetaType::QColor:
        return v.value<QColor>().name(QColor::HexArgb).toUpper();
    case QMetaType::QFont:
        return fontText(v.value<QFont>());
    case QMetaType::QRect: {
        const QRect rect = v.toRect();
        return QStringLiteral("(%1, %2, %3 x %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }
    case QMetaType::QPoint:
        return QStringLiteral("(%1, %2)").arg(v.toPoint().x()).arg(v.toPoint().y());
    case QMetaType::QSize:
        return QStringLiteral("(%1 x %2)").arg(v.toSize().width()).arg(v.toSize().height());
    case QMetaType::QStringList:
        return QStringLiteral("(TStrings)");
    default:
        break;
    }
    if (p.isFlagType() && p.enumerator().isValid())
        return u'[' + setKeys(p.enumerator(), v.toInt()).join(u',') + u']';
    if (const std::optional<QString> text = kv::PropertyText(p, v))
        return *text;
    return u'(' + withoutScope(QString::fromLatin1(p.typeName())) + u')';
}

QList<QObject *> TRFCInspector::candidateComponents(const QMetaProperty &property) const
{
    const QMetaObject *target = property.metaType().metaObject();
    QList<TForm *> forms;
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

QObject *TRFCInspector::resolveReference(const QMetaProperty &property, const QString &text) const
{
    const QList<QObject *> candidates = candidateComponents(property);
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
    if (r->isEvent()) {
        values.append(QString());
        values.append(FormHandlerNames(formOf(instance_)));
    } else if (isReference(r->property)) {
        values.append(QString());
        for (const QObject *c : candidateComponents(r->property))
            values.append(referenceText(c));
    } else if (IsPlainEnum(r->property)) {
        const QMetaEnum e = r->property.enumerator();
        for (int i = 0; i < e.keyCount(); ++i)
            values.append(QString::fromLatin1(e.key(i)));
    }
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
    return instance_ && IsObjectProperty(index) && (!value || value->metaObject()->inherits(row(index)->property.metaType().metaObject()));
}

bool TRFCInspector::SetObjectValue(int index, QObject *value)
{
    if (!FitsProperty(index, value))
        return false;
    const QMetaType type = row(index)->property.metaType();
    if (!value) {
        SetPropertyValue(index, QVariant(type));
        return true;
    }
    QVariant v = QVariant::fromValue(value);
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
    if (text == PropertyText(index))
        return;
    const QString name = r->name;
    bool resolved = true;
    const QObject *held = nullptr;
    if (r->isEvent()) {
        if (!SetEventHandler(instance_, name, text))
            throw Exception(QStringLiteral("Invalid property value"));
        RefreshValues();
    } else if (isReference(r->property)) {
        held = r->property.read(instance_).value<QObject *>();
        if (text.isEmpty())
            SetObjectValue(index, nullptr);
        else if (QObject *found = resolveReference(r->property, text))
            SetObjectValue(index, found);
        else
            resolved = false;
    } else {
        const std::optional<QVariant> value = PropertyValue(r->property, text);
        if (!value)
            throw Exception(QStringLiteral("Invalid property value"));
        SetPropertyValue(index, *value);
    }
    if (OnSetValue)
        OnSetValue(index, text);
    // A reference that neither the control nor the handler could resolve names nothing.
    if (!resolved && row(index) && row(index)->name == name) {
        const QObject *now = row(index)->property.read(instance_).value<QObject *>();
        const QString wanted = text.mid(text.lastIndexOf(u'.') + 1);
        if (now == held && (!now || now->objectName().compare(wanted, Qt::CaseInsensitive) != 0))
            throw Exception(QStringLiteral("Invalid property value"));
    }
}

void TRFCInspector::SetPropertyValue(int index, const QVariant &value)
{
    const Row *r = row(index);
    if (!r || !instance_ || r->isEvent())
        return;
    const QMetaProperty property = r->property;
    const QString name = r->name;
    QObject *instance = instance_;
    if (qstrcmp(property.name(), "objectName") == 0) {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        const QString wanted = value.toString();
        if (!identifier.match(wanted).hasMatch())
            throw Exception(QStringLiteral("'%1' is not a valid component name").arg(wanted));
        if (auto *form = qobject_cast<TForm *>(formOf(instance)); form && form != instance) {
            const QObject *namesake = form->FindComponent(wanted);
            if (namesake && namesake != instance)
                throw Exception(QStringLiteral("A component named %1 already exists").arg(wanted));
        }
    }
    const QVariant before = property.read(instance);
    if (!property.write(instance, value))
        throw Exception(QStringLiteral("Invalid property value"));
    const QVariant after = property.read(instance);
    if (designer_)
        designer_->UpdateMarks();
    RefreshValues();
    if (before != after)
        emit propertyEdited(instance, name, before, after);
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
    // A new name shows in the list at once.
    connect(inspector, &TRFCInspector::propertyEdited, this, [this] { fill(); });
}

QList<QObject *> TRFComboBox::Components() const
{
    QList<QObject *> list;
    if (!root_)
        return list;
    list.append(root_);
    if (auto *form = qobject_cast<TForm *>(root_.data()))
        for (QObject *c : form->Components())
            list.append(c);
    return list;
}

void TRFComboBox::fill()
{
    const QSignalBlocker block(this);
    clear();
    const QList<QObject *> components = Components();
    for (QObject *c : components)
        addItem(c->objectName() + QStringLiteral(": ") + classNameOf(c));
    setCurrentIndex(static_cast<int>(components.indexOf(instance_.data())));
}

void TRFComboBox::showPopup()
{
    fill();
    QComboBox::showPopup();
}

void TRFComboBox::choose(int index)
{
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
