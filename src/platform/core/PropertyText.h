#pragma once

#include <QMetaProperty>
#include <QString>
#include <QVariant>

#include <optional>

namespace kv {

// The text form of property values that settings files and plug-ins read and write: numbers in
// general format with "." as decimal separator, Booleans "True"/"False", enumerations by their
// names (or ordinals when read), texts as they are. Other types have no text form.
std::optional<QString> PropertyText(const QMetaProperty &property, const QVariant &value);
// The value a text stands for, in the property's type; nothing when it does not convert.
std::optional<QVariant> PropertyValue(const QMetaProperty &property, const QString &text);

// An enumeration that is not a set of flags.
bool IsPlainEnum(const QMetaProperty &property);

} // namespace kv
