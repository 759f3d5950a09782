#include "platform/core/Component.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaClassInfo>
#include <QScopedValueRollback>
#include <QWindow>

#include <algorithm>

#include "platform/core/Messages.h"

namespace kv {

namespace {
const char *const OwnerProperty = "kvOwner";

QList<TForm *> &formsInOrder()
{
    static QList<TForm *> forms;
    return forms;
}
} // namespace

// Shows a form the key presses of its controls before they get them.
class KeyPreviewFilter : public QObject {
public:
    explicit KeyPreviewFilter(TForm *form) : QObject(form), form_(form) {}
    bool eventFilter(QObject *watched, QEvent *event) override { return form_->previewKey(watched, event); }

private:
    TForm *form_;
};

// Refuses the window system's close of a form while its close query runs. Qt takes a close box
// that arrives for a widget already closing as done without asking the widget again, which hid
// the form behind the query's question and lost its data: the form's native window sees it first.
class CloseQueryGuard : public QObject {
public:
    explicit CloseQueryGuard(TForm *form) : QObject(form), form_(form) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close || !form_->askingToClose_)
            return false;
        event->ignore();
        return true;
    }

private:
    TForm *form_;
};

QString classNameOf(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

TForm::TForm(QWidget *parent) : QDialog(parent)
{
    // The forms' geometry was laid out for a narrow 11-pixel sans-serif face.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setPixelSize(11);
    setFont(face);
    formsInOrder().append(this);
}

TForm::~TForm()
{
    formsInOrder().removeAll(this);
    // The widget parts outlive this part: no key preview may reach it from them.
    delete keyPreviewFilter_.data();
    emit destroying();
    // Owned components die with their Qt parents; stop tracking them first so that their
    // destroyed() signals find nothing to update.
    for (QObject *c : std::as_const(components_))
        disconnect(c, nullptr, this, nullptr);
    components_.clear();
    own_.clear();
    byName_.clear();
    indexedName_.clear();
}

QObject *TForm::FindComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    const auto found = byName_.constFind(name.toCaseFolded());
    if (found == byName_.cend())
        return nullptr;
    if (found->size() == 1)
        return found->first();
    // Namesakes: the first in ownership order wins.
    return *std::min_element(found->cbegin(), found->cend(), [this](QObject *a, QObject *b) {
        return components_.indexOf(a) < components_.indexOf(b);
    });
}

void TForm::indexName(QObject *component)
{
    const QString folded = component->objectName().toCaseFolded();
    byName_[folded].append(component);
    indexedName_.insert(component, folded);
}

void TForm::unindexName(QObject *component)
{
    const auto indexed = indexedName_.constFind(component);
    if (indexed == indexedName_.cend())
        return;
    const auto namesakes = byName_.find(*indexed);
    namesakes->removeOne(component);
    if (namesakes->isEmpty())
        byName_.erase(namesakes);
    indexedName_.erase(indexed);
}

void TForm::InsertComponent(QObject *component)
{
    if (!component || indexedName_.contains(component))
        return;
    if (TForm *previous = ownerOf(component))
        previous->RemoveComponent(component);
    components_.append(component);
    indexName(component);
    component->setProperty(OwnerProperty, QVariant::fromValue(QPointer<QObject>(this)));
    connect(component, &QObject::destroyed, this, [this](QObject *gone) {
        components_.removeAll(gone);
        own_.remove(gone);
        unindexName(gone);
        emit componentRemoved(gone);
    });
    connect(component, &QObject::objectNameChanged, this, [this, component] {
        unindexName(component);
        indexName(component);
    });
    emit componentInserted(component);
}

void TForm::RemoveComponent(QObject *component)
{
    if (!indexedName_.contains(component))
        return;
    components_.removeAll(component);
    own_.remove(component);
    unindexName(component);
    disconnect(component, &QObject::destroyed, this, nullptr);
    disconnect(component, &QObject::objectNameChanged, this, nullptr);
    component->setProperty(OwnerProperty, QVariant());
    emit componentRemoved(component);
}

void TForm::LoadedAll()
{
    // A Loaded() step may create or free components: walk a snapshot of live pointers.
    QList<QPointer<QObject>> snapshot;
    for (QObject *c : std::as_const(components_))
        snapshot.append(c);
    for (const QPointer<QObject> &c : snapshot)
        if (auto *loadable = dynamic_cast<Loadable *>(c.data()))
            loadable->Loaded();
    for (const QObject *c : std::as_const(components_))
        own_.insert(c);
}

void TForm::setKeyPreview(bool on)
{
    if (on == keyPreview_)
        return;
    keyPreview_ = on;
    if (on) {
        // The application's filter is an object of its own, so that the forms' own event
        // filters see only the events of the objects they watch.
        keyPreviewFilter_ = new KeyPreviewFilter(this);
        qApp->installEventFilter(keyPreviewFilter_);
    } else {
        delete keyPreviewFilter_;
    }
}

bool TForm::keyDown(QKeyEvent *event)
{
    if (!OnKeyDown)
        return false;
    int key = event->key();
    const auto handler = OnKeyDown; // the handler may replace itself
    runGuarded([&] { handler(this, key, event->modifiers()); });
    return key == 0;
}

void TForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && OnShow) {
        const auto handler = OnShow;
        runGuarded([&] { handler(this); });
    }
}

bool TForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && OnActivate && isVisible()) {
        const auto handler = OnActivate;
        runGuarded([&] { handler(this); });
    }
    return QDialog::event(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (OnCloseQuery) {
        if (!closeQueryGuard_)
            closeQueryGuard_ = new CloseQueryGuard(this);
        // Installed again on each query: the native window may be a new one (a second install
        // on the same window is a no-op).
        if (QWindow *window = windowHandle())
            window->installEventFilter(closeQueryGuard_);
        bool canClose = true;
        const auto handler = OnCloseQuery;
        const QScopedValueRollback asking(askingToClose_, true);
        if (!runGuarded([&] { handler(this, canClose); }) || !canClose) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

bool TForm::previewKey(QObject *watched, QEvent *event)
{
    // A release ends a key press: the next press is new wherever it lands, the form itself too.
    if (event->type() == QEvent::KeyRelease)
        previewed_ = nullptr;
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // An ignored key press travels on to the parents of its receiver: preview it once. The
    // next key press may come in the same memory, to the same control: that one is new.
    const bool travelling = event == previewed_ && previewedBy_ && widget != previewedBy_ &&
                            widget->isAncestorOf(previewedBy_);
    if (widget->window() != this || travelling)
        return false;
    previewed_ = event;
    previewedBy_ = widget;
    return keyDown(static_cast<QKeyEvent *>(event));
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    if (!keyPreview_ && keyDown(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TForm::ClassName() const
{
    return classNameOf(this);
}

namespace {
const char *classInfo(const QWidget *control, const char *name)
{
    const QMetaObject *meta = control->metaObject();
    const int index = meta->indexOfClassInfo(name);
    return index >= 0 ? meta->classInfo(index).value() : nullptr;
}
} // namespace

bool AcceptsControls(const QWidget *control)
{
    return control && qstrcmp(classInfo(control, "AcceptsControls"), "true") == 0;
}

bool IsWindowedControl(const QWidget *control)
{
    return control && qstrcmp(classInfo(control, "Windowed"), "false") != 0;
}

QList<TForm *> TForm::ApplicationForms()
{
    return formsInOrder();
}

TForm *TForm::ownerOf(const QObject *component)
{
    if (!component)
        return nullptr;
    const QVariant v = component->property(OwnerProperty);
    return qobject_cast<TForm *>(v.value<QPointer<QObject>>().data());
}

} // namespace kv
