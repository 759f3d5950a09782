#include "platform/core/PropertyText.h"

#include "platform/core/NumberFormat.h"

#include <QMetaEnum>

namespace kv {

namespace {

bool isSignedInteger(int id)
{
    return id == QMetaType::Int || id == QMetaType::Short || id == QMetaType::Long ||
           id == QMetaType::LongLong || id == QMetaType::SChar;
}

bool isUnsignedInteger(int id)
{
    return id == QMetaType::UInt || id == QMetaType::UShort || id == QMetaType::ULong ||
           id == QMetaType::ULongLong || id == QMetaType::UChar;
}

} // namespace

bool IsPlainEnum(const QMetaProperty &p)
{
    return p.isEnumType() && !p.isFlagType() && p.enumerator().isValid();
}

std::optional<QString> PropertyText(const QMetaProperty &p, const QVariant &v)
{
    if (IsPlainEnum(p)) {
        const char *key = p.enumerator().valueToKey(v.toInt());
        return key ? QString::fromLatin1(key) : QString::number(v.toInt());
    }
    const int id = p.metaType().id();
    if (id == QMetaType::QString)
        return v.toString();
    if (id == QMetaType::Double || id == QMetaType::Float)
        // Our values are doubles: 15 digits give back exactly what was typed (2.57, not
        // 2.5699999999999998).
        return floatToStrGeneral(v.toDouble(), 15, u'.');
    if (id == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (isSignedInteger(id))
        return QString::number(v.toLongLong());
    if (isUnsignedInteger(id))
        return QString::number(v.toULongLong());
    return std::nullopt;
}

std::optional<QVariant> PropertyValue(const QMetaProperty &p, const QString &text)
{
    if (IsPlainEnum(p)) {
        bool ok = false;
        int value = p.enumerator().keyToValue(text.toLatin1().constData(), &ok);
        if (!ok) {
            int32_t n = 0;
            if (!tryStrToInt(text, n) || !p.enumerator().valueToKey(n))
                return std::nullopt;
            value = n;
        }
        return QVariant(value);
    }
    const int id = p.metaType().id();
    if (id == QMetaType::QString)
        return QVariant(text);
    if (id == QMetaType::Double || id == QMetaType::Float) {
        QString number = text;
        number.replace(u'.', formatSettings().decimalSeparator);
        double d = 0;
        if (!tryStrToFloat(number, d))
            return std::nullopt;
        return id == QMetaType::Float ? QVariant(static_cast<float>(d)) : QVariant(d);
    }
    if (id == QMetaType::Bool) {
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        return std::nullopt;
    }
    if (id == QMetaType::Int) {
        int32_t n = 0;
        return tryStrToInt(text, n) ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
    }
    if (isSignedInteger(id) || isUnsignedInteger(id)) {
        bool ok = false;
        QVariant v = isSignedInteger(id) ? QVariant(text.toLongLong(&ok)) : QVariant(text.toULongLong(&ok));
        if (!ok || !v.convert(p.metaType()))
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

} // namespace kv
