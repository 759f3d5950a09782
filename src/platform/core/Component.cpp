#include "platform/core/Component.h"

#include <QKeyEvent>

namespace kv {

namespace {
const char *const OwnerProperty = "kvOwner";
}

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
}

TForm::~TForm()
{
    emit destroying();
    // Owned components die with their Qt parents; stop tracking them first so that their
    // destroyed() signals find nothing to update.
    for (QObject *c : std::as_const(components_))
        disconnect(c, nullptr, this, nullptr);
    components_.clear();
}

QObject *TForm::FindComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (QObject *c : components_)
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TForm::InsertComponent(QObject *component)
{
    if (!component || components_.contains(component))
        return;
    if (TForm *previous = ownerOf(component))
        previous->RemoveComponent(component);
    components_.append(component);
    component->setProperty(OwnerProperty, QVariant::fromValue(QPointer<QObject>(this)));
    connect(component, &QObject::destroyed, this, [this](QObject *gone) { components_.removeAll(gone); });
}

void TForm::RemoveComponent(QObject *component)
{
    if (components_.removeAll(component) == 0)
        return;
    disconnect(component, &QObject::destroyed, this, nullptr);
    component->setProperty(OwnerProperty, QVariant());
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
}

void TForm::keyPressEvent(QKeyEvent *event)
{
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

TForm *TForm::ownerOf(const QObject *component)
{
    if (!component)
        return nullptr;
    const QVariant v = component->property(OwnerProperty);
    return qobject_cast<TForm *>(v.value<QPointer<QObject>>().data());
}

} // namespace kv
