/*
 * Keeps the listed component properties of an owning form in one INI section, restoring and saving
 * them around the form's own show and hide. An event filter on the watched owner drives it: a show
 * the application triggers restores, and the next such hide saves. The form's destroying signal
 * and the destructor save once more only while saveDue_ says a restore happened without a later
 * save. Each entry "Component.Property" is resolved through the form's FindComponent and the
 * component's meta-object, and converted to and from text by PropertyText and PropertyValue.
 */
#include "platform/core/FormStorage.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/Messages.h"
#include "platform/core/NumberFormat.h"
#include "platform/core/PropertyText.h"

#include <QEvent>
#include <QMetaEnum>
#include <QMetaProperty>

#include <optional>

namespace kv {

namespace {

const QString FormVersionKey = QStringLiteral("FormVersion");

// Trims blanks and control characters, as stored texts are kept.
QString trimControls(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Every character up to U+0020 counts as blank here, so "\t abc \n" becomes "abc"; interior
    // characters stay.
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

// The stored text of a property value (texts trimmed); nothing for types that are not stored.
std::optional<QString> storedText(const QMetaProperty &p, const QVariant &v)
{
    std::optional<QString> text = PropertyText(p, v);
    // Only QString properties are trimmed; other types keep the text PropertyText gave them.
    if (text && p.metaType().id() == QMetaType::QString)
        return trimControls(*text);
    return text;
}

bool sameValue(const QMetaProperty &p, const QVariant &current, const QVariant &value)
{
    // Plain enumerations are compared by their integer value, so a value read from the component
    // and one converted from text match when they hold the same number.
    if (IsPlainEnum(p))
        return current.toInt() == value.toInt();
    return current == value;
}

struct StoredEntry {
    QString component;
    QString property;
    QString key;
};

std::optional<StoredEntry> parseEntry(const QString &entry)
{
    const QString e = entry.trimmed();
    const qsizetype dot = e.indexOf(u'.');
    // The dot needs text on both sides: ".Text" and "Edit." are rejected. The split is at the
    // first dot, so "A.B.C" gives component "A" and property "B.C".
    if (dot <= 0 || dot == e.size() - 1)
        return std::nullopt;
    return StoredEntry{e.left(dot), e.mid(dot + 1), TFormStorage::StoredKey(e)};
}

} // namespace

QString TFormStorage::StoredKey(const QString &entry)
{
    QString key = entry.trimmed();
    // Every dot becomes an underscore: " Edit.Text " gives "Edit_Text".
    key.replace(u'.', u'_');
    return key;
}

TFormStorage::TFormStorage(QObject *owner) : TComponent(owner)
{
    // Loaded may switch the watch to the form found by TForm::ownerOf.
    watch(owner);
}

TFormStorage::~TFormStorage()
{
    saveIfDue();
}

void TFormStorage::saveIfDue()
{
    if (!active_ || !saveDue_)
        return;
    // Cleared before the attempt, so a save that throws is not tried again when the destructor
    // follows the destroying signal.
    saveDue_ = false; // one attempt: a failed save is reported once
    // Runs from destructors: a failed save is reported, never thrown.
    runGuarded([this] { SaveFormPlacement(); });
}

void TFormStorage::Loaded()
{
    if (TForm *form = TForm::ownerOf(this))
        watch(form);
}

void TFormStorage::watch(QObject *owner)
{
    // Taken while the form is whole: a form being destroyed no longer knows its own class.
    if (auto *form = qobject_cast<TForm *>(owner))
        ownerClassName_ = form->ClassName();
    // The class name is refreshed even when the owner stays the same.
    if (owner_ == owner)
        return;
    if (owner_) {
        // The previous owner's events and signals must stop reaching this component.
        owner_->removeEventFilter(this);
        disconnect(owner_, nullptr, this, nullptr);
    }
    owner_ = owner;
    // A hide from the new owner before its first show must not save.
    ownerShown_ = false;
    if (!owner)
        return;
    owner->installEventFilter(this);
    // A form being destroyed still holds its controls when it says so: the last save is due then.
    if (auto *form = qobject_cast<TForm *>(owner))
        connect(form, &TForm::destroying, this, &TFormStorage::saveIfDue);
}

TForm *TFormStorage::ownerForm() const
{
    if (TForm *form = TForm::ownerOf(this))
        return form;
    return qobject_cast<TForm *>(owner_.data());
}

QString TFormStorage::IniSection() const
{
    if (!iniSection_.isEmpty())
        return iniSection_;
    return ownerClassName_;
}

QObject *TFormStorage::findStoredComponent(const QString &name) const
{
    const TForm *form = ownerForm();
    return form ? form->FindComponent(name) : nullptr;
}

std::optional<TFormStorage::StoredProperty> TFormStorage::findStoredProperty(const QString &entryText) const
{
    const std::optional<StoredEntry> entry = parseEntry(entryText);
    if (!entry)
        return std::nullopt;
    QObject *component = findStoredComponent(entry->component);
    if (!component)
        return std::nullopt;
    const QMetaObject *meta = component->metaObject();
    const int index = meta->indexOfProperty(entry->property.toLatin1().constData());
    // An unknown or unreadable property leaves the entry out of both restore and save.
    if (index < 0 || !meta->property(index).isReadable())
        return std::nullopt;
    return StoredProperty{component, meta->property(index), entry->key};
}

void TFormStorage::RestoreFormPlacement()
{
    // Set before the early returns: even when nothing is restored, a later save writes the current
    // values and the current Version.
    saveDue_ = true;
    if (iniFileName_.isEmpty())
        return;
    const IniFile ini(iniFileName_);
    const QString section = IniSection();
    // A missing key reads as 0: with Version 1 nothing is restored, while with Version 0 the
    // stored values still apply.
    if (ini.readInteger(section, FormVersionKey, 0) < version_)
        return;
    for (const QString &entryText : std::as_const(storedProps_)) {
        const std::optional<StoredProperty> stored = findStoredProperty(entryText);
        if (!stored || !stored->property.isWritable())
            continue;
        const QMetaProperty &p = stored->property;
        const QVariant current = p.read(stored->component);
        // The current value's text is the default, so a missing key gives back the current value,
        // and a type with no stored text is skipped.
        const std::optional<QString> written = storedText(p, current);
        if (!written)
            continue;
        const QString text = trimControls(ini.readString(section, stored->key, *written));
        const std::optional<QVariant> value = PropertyValue(p, text);
        // Assigning an equal value would change nothing and fire nothing, as for a user.
        if (!value || sameValue(p, current, *value))
            continue;
        p.write(stored->component, *value);
    }
}

void TFormStorage::SaveFormPlacement()
{
    if (iniFileName_.isEmpty())
        return;
    IniFile ini(iniFileName_);
    const QString section = IniSection();
    // FormVersion is written before the property keys, so a new section starts with it.
    ini.writeInteger(section, FormVersionKey, version_);
    for (const QString &entryText : std::as_const(storedProps_)) {
        const std::optional<StoredProperty> stored = findStoredProperty(entryText);
        if (!stored)
            continue;
        if (const std::optional<QString> text =
                storedText(stored->property, stored->property.read(stored->component)))
            ini.writeString(section, stored->key, *text);
    }
    ini.save();
    // Reached only when ini.save() returned; a throw leaves saveDue_ set.
    saveDue_ = false;
}

bool TFormStorage::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects, and spontaneous ones sent by the window system, are only passed on.
    if (watched != owner_ || event->spontaneous())
        return TComponent::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        ownerShown_ = true;
        if (active_)
            runGuarded([this] { RestoreFormPlacement(); });
        break;
    case QEvent::Hide:
        // A hide without a preceding show saves nothing.
        if (ownerShown_) {
            ownerShown_ = false;
            if (active_)
                runGuarded([this] { SaveFormPlacement(); });
        }
        break;
    default:
        break;
    }
    // The event is never consumed; the owner still receives it.
    return TComponent::eventFilter(watched, event);
}

} // namespace kv
