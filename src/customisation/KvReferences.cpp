/*
 * Splits a component reference at its last point and resolves it to an object.
 * FindComponentByReference tries the given form first, then walks the application's forms. Each
 * time it hands the name part to FindOwnedComponent, which asks the form's own lookup and then
 * falls back to comparing the owner's object name.
 */
#include "customisation/KvReferences.h"

#include "platform/core/Component.h"


namespace kv {

QString ReferenceOwnerPart(const QString &reference)
{
    const qsizetype point = reference.lastIndexOf(u'.');
    // Example: "Form2.DataSource1" gives "Form2", and "A.B.C" gives "A.B", because only the last
    // point splits.
    return point < 0 ? QString() : reference.left(point);
}

QString ReferenceNamePart(const QString &reference)
{
    const qsizetype point = reference.lastIndexOf(u'.');
    // A trailing point, as in "Form2.", keeps the whole text instead of yielding an empty name.
    if (point < 0 || point == reference.size() - 1)
        return reference;
    return reference.mid(point + 1);
}

QObject *FindOwnedComponent(const QString &name, QObject *owner)
{
    if (!owner)
        return nullptr;
    if (auto *form = qobject_cast<TForm *>(owner))
        if (QObject *found = form->FindComponent(name))
            return found;
    if (owner->objectName().compare(name, Qt::CaseInsensitive) == 0)
        return owner;
    return nullptr;
}

QObject *FindComponentByReference(const QString &reference, TForm *form)
{
    if (form) {
        // An exact, case-sensitive match against the whole reference, unlike the case-insensitive
        // comparisons used elsewhere.
        if (form->objectName() == reference)
            return form;
        if (QObject *found = FindOwnedComponent(ReferenceNamePart(reference), form))
            return found;
    }
    const QString owner = ReferenceOwnerPart(reference);
    for (TForm *candidate : TForm::ApplicationForms()) {
        // Compared in upper case, so the owner part matches without regard to case; an empty owner
        // lets every form be searched.
        if (!owner.isEmpty() && candidate->objectName().toUpper() != owner.toUpper())
            continue;
        if (QObject *found = FindOwnedComponent(ReferenceNamePart(reference), candidate))
            return found;
    }
    return nullptr;
}

} // namespace kv
