/*
 * Converts property values to and from text in four forms (Stream, Settings, Plugin and Display)
 * through one table of property kinds. Each TPropertyType row pairs a predicate on a TValueType
 * (the metatype plus any enumerator) with an editor kind and a write/read function pair.
 * PropertyTypeOf returns the first row whose predicate matches, so row order decides overlapping
 * cases. A writer or reader returns nothing when its form does not carry that kind, or when the
 * text does not parse. Stream texts quote strings as form files do: quotes are doubled, and line
 * breaks become #10 between quoted pieces.
 */
#include "platform/core/PropertyText.h"

#include "platform/core/NumberFormat.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace kv {

namespace {

using Form = TTextForm;

// Marks an empty reference in Stream form; reading compares it case-insensitively.
const QString Nil = QStringLiteral("nil");

bool isSignedInteger(int id)
{
    return id == QMetaType::Int || id == QMetaType::Short || id == QMetaType::Long || id == QMetaType::LongLong ||
           id == QMetaType::SChar;
}

bool isUnsignedInteger(int id)
{
    return id == QMetaType::UInt || id == QMetaType::UShort || id == QMetaType::ULong || id == QMetaType::ULongLong ||
           id == QMetaType::UChar;
}

// The integers a spin box holds.
bool fitsSpinBox(int id)
{
    // Each of these types has a range inside int. UInt, Long and the 64-bit types fall through to
    // the "integer" row instead.
    return id == QMetaType::Int || id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::SChar ||
           id == QMetaType::UChar;
}

std::optional<QVariant> converted(QVariant value, QMetaType type)
{
    // Converts a copy. A failed QVariant::convert yields nothing rather than a default value.
    if (!value.convert(type))
        return std::nullopt;
    return value;
}

// ---- quoted texts of form files: 'it''s', line breaks as #10 ----------------------------------

QString quoted(const QString &text)
{
    // Each line is quoted on its own, e.g. "it's\nok" becomes 'it''s'#10'ok'. An empty text gives
    // '', since split yields one empty line.
    QStringList parts;
    for (const QString &line : text.split(u'\n')) {
        QString part = line;
        part.replace(u'\'', QStringLiteral("''"));
        parts.append(u'\'' + part + u'\'');
    }
    return parts.join(QStringLiteral("#10"));
}

// Reads a quoted text at `pos` ('a''b'#10'c'); nothing when none stands there.
std::optional<QString> unquote(const QString &text, qsizetype &pos)
{
    QString out;
    bool any = false;
    // Consumes consecutive quoted pieces and #codes, and stops at the first other character with
    // `pos` left on it.
    while (pos < text.size()) {
        if (text.at(pos) == u'\'') {
            ++pos;
            for (;;) {
                // An unterminated quote makes the whole read fail.
                if (pos >= text.size())
                    return std::nullopt;
                if (text.at(pos) == u'\'') {
                    // A doubled quote inside a piece is one literal quote.
                    if (pos + 1 < text.size() && text.at(pos + 1) == u'\'') {
                        out += u'\'';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                out += text.at(pos++);
            }
            any = true;
        } else if (text.at(pos) == u'#') {
            qsizetype end = pos + 1;
            while (end < text.size() && text.at(end).isDigit())
                ++end;
            bool ok = false;
            // A "#" with no digits gives an empty number, which fails to parse. #10 gives a line
            // feed; codes above 0xFFFF are refused.
            const uint code = text.mid(pos + 1, end - pos - 1).toUInt(&ok);
            if (!ok || code > 0xFFFF)
                return std::nullopt;
            out += QChar(char16_t(code));
            pos = end;
            any = true;
        } else {
            break;
        }
    }
    // When no piece stands at `pos`, it is returned unchanged along with nothing.
    return any ? std::optional<QString>(out) : std::nullopt;
}

std::optional<QString> unquoteWhole(const QString &text)
{
    qsizetype pos = 0;
    auto value = unquote(text, pos);
    // The whole text must be consumed, so 'a' x is refused.
    return value && pos == text.size() ? value : std::nullopt;
}

std::optional<QStringList> readList(const QString &text)
{
    // Items are quoted texts between parentheses, separated by spaces and commas. "()" gives an
    // empty list, and an unquoted item fails the whole list.
    if (!text.startsWith(u'(') || !text.endsWith(u')'))
        return std::nullopt;
    QStringList items;
    qsizetype pos = 1;
    const qsizetype end = text.size() - 1;
    while (pos < end) {
        while (pos < end && (text.at(pos) == u' ' || text.at(pos) == u','))
            ++pos;
        if (pos >= end)
            break;
        auto item = unquote(text, pos);
        if (!item)
            return std::nullopt;
        items.append(*item);
    }
    return items;
}

// ---- the rows ---------------------------------------------------------------------------------

std::optional<QString> writeBool(const TValueType &, const QVariant &v, Form)
{
    // Read back case-insensitively, so "true" and "TRUE" also work.
    return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<QVariant> readBool(const TValueType &, const QString &text, Form, const TReferenceResolver &)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return QVariant(true);
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return QVariant(false);
    return std::nullopt;
}

std::optional<QString> writeInteger(const TValueType &t, const QVariant &v, Form)
{
    // Unsigned types go through unsigned long long, so ULongLong values above the signed maximum
    // stay positive.
    return isSignedInteger(t.type.id()) ? QString::number(v.toLongLong()) : QString::number(v.toULongLong());
}

std::optional<QVariant> readInteger(const TValueType &t, const QString &text, Form, const TReferenceResolver &)
{
    // Only Int goes through tryStrToInt, which accepts "$FF" and "0x" hex but no trailing blanks.
    // Other integer types take trimmed decimal only, so "$FF" works for Int but fails for Short.
    if (t.type.id() == QMetaType::Int) {
        int32_t n = 0;
        return tryStrToInt(text, n) ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
    }
    bool ok = false;
    const QVariant v = isSignedInteger(t.type.id()) ? QVariant(text.trimmed().toLongLong(&ok))
                                                    : QVariant(text.trimmed().toULongLong(&ok));
    // The 64-bit reading is converted to the property's own metatype.
    return ok ? converted(v, t.type) : std::nullopt;
}

std::optional<QString> writeNumber(const TValueType &, const QVariant &v, Form)
{
    // Our values are doubles: 15 digits give back exactly what was typed (2.57, not
    // 2.5699999999999998).
    return floatToStrGeneral(v.toDouble(), 15, u'.');
}

std::optional<QVariant> readNumber(const TValueType &t, const QString &text, Form, const TReferenceResolver &)
{
    QString number = text;
    // Under the default ',' separator, both "2.5" and "2,5" read as two and a half, because the
    // comma is already the locale's separator.
    number.replace(u'.', formatSettings().decimalSeparator);
    double d = 0;
    if (!tryStrToFloat(number, d))
        return std::nullopt;
    // Float properties are narrowed; every other matching type is kept as double.
    return t.type.id() == QMetaType::Float ? QVariant(static_cast<float>(d)) : QVariant(d);
}

std::optional<QString> writeEnum(const TValueType &t, const QVariant &v, Form)
{
    const char *key = t.enumerator.valueToKey(v.toInt());
    // A value with no key is written as its number and read back only if a key exists for it.
    return key ? QString::fromLatin1(key) : QString::number(v.toInt());
}

// By name, or by ordinal.
std::optional<QVariant> readEnum(const TValueType &t, const QString &text, Form, const TReferenceResolver &)
{
    bool ok = false;
    // The name is tried first, then an ordinal, which is accepted only if some key has that value;
    // "7" fails when no key equals 7.
    int value = t.enumerator.keyToValue(text.toLatin1().constData(), &ok);
    if (!ok) {
        int32_t n = 0;
        if (!tryStrToInt(text, n) || !t.enumerator.valueToKey(n))
            return std::nullopt;
        value = n;
    }
    return QVariant(value);
}

// [flagA,flagB]; settings files and plug-ins have never carried sets.
std::optional<QString> writeSet(const TValueType &t, const QVariant &v, Form form)
{
    if (form == Form::Settings || form == Form::Plugin)
        return std::nullopt;
    QStringList keys;
    const int value = v.toInt();
    // Only single-bit keys are written: with A=1, B=2, C=4, the value 5 gives "[A,C]". Bits with
    // no single-bit key are dropped.
    for (const auto &[key, bit] : SetFlags(t.enumerator))
        if (value & bit)
            keys.append(key);
    return u'[' + keys.join(u',') + u']';
}

std::optional<QVariant> readSet(const TValueType &t, const QString &text, Form form, const TReferenceResolver &)
{
    const QString s = text.trimmed();
    if (form == Form::Settings || form == Form::Plugin || !s.startsWith(u'[') || !s.endsWith(u']'))
        return std::nullopt;
    int value = 0;
    for (const QString &key : s.mid(1, s.size() - 2).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Any key name is accepted, including multi-bit ones, and "[]" reads as 0.
        const int bit = t.enumerator.keyToValue(key.trimmed().toLatin1().constData(), &ok);
        if (!ok)
            return std::nullopt;
        value |= bit;
    }
    return converted(QVariant(value), t.type);
}

std::optional<QString> writeString(const TValueType &, const QVariant &v, Form form)
{
    // Only Stream quotes; the other forms carry the text raw.
    return form == Form::Stream ? quoted(v.toString()) : v.toString();
}

std::optional<QVariant> readString(const TValueType &, const QString &text, Form form, const TReferenceResolver &)
{
    // Outside Stream form, any text is accepted as it stands.
    if (form != Form::Stream)
        return QVariant(text);
    auto s = unquoteWhole(text);
    return s ? std::optional<QVariant>(QVariant(*s)) : std::nullopt;
}

std::optional<QString> writeLines(const TValueType &, const QVariant &v, Form form)
{
    switch (form) {
    case Form::Settings:
        return std::nullopt;
    case Form::Plugin:
        // An empty list and a list holding one empty line both write "", and both read back as the
        // empty list.
        return v.toStringList().join(u'\n');
    case Form::Stream: {
        QStringList items;
        for (const QString &item : v.toStringList())
            items.append(quoted(item));
        // For example, ('a', 'b''c').
        return u'(' + items.join(QStringLiteral(", ")) + u')';
    }
    case Form::Display:
        // A placeholder for the grid only; readLines gives nothing for Display and Settings.
        return QStringLiteral("(TStrings)");
    }
    return std::nullopt;
}

std::optional<QVariant> readLines(const TValueType &, const QString &text, Form form, const TReferenceResolver &)
{
    if (form == Form::Plugin)
        return QVariant(text.isEmpty() ? QStringList() : text.split(u'\n'));
    if (form == Form::Stream) {
        auto list = readList(text);
        return list ? std::optional<QVariant>(QVariant(*list)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> writeColour(const TValueType &, const QVariant &v, Form form)
{
    // #AARRGGBB, lower case in Stream and upper case in Display; Settings and Plugin carry no
    // colours.
    const QString text = v.value<QColor>().name(QColor::HexArgb);
    if (form == Form::Stream)
        return text;
    if (form == Form::Display)
        return text.toUpper();
    return std::nullopt;
}

std::optional<QVariant> readColour(const TValueType &, const QString &text, Form form, const TReferenceResolver &)
{
    if (form != Form::Stream && form != Form::Display)
        return std::nullopt;
    // Accepts whatever QColor::fromString accepts, so hex in either case is read.
    const QColor colour = QColor::fromString(text.trimmed());
    return colour.isValid() ? std::optional<QVariant>(QVariant(colour)) : std::nullopt;
}

std::optional<QString> writeFont(const TValueType &, const QVariant &v, Form form)
{
    const QFont font = v.value<QFont>();
    if (form == Form::Stream)
        return quoted(font.toString());
    if (form != Form::Display)
        return std::nullopt;
    // pointSize() is -1 for a font sized in pixels, so the pixel size is shown instead.
    const QString size = font.pointSize() > 0 ? QString::number(font.pointSize()) + QStringLiteral("pt")
                                              : QString::number(font.pixelSize()) + QStringLiteral("px");
    return font.family() + QStringLiteral(", ") + size;
}

std::optional<QVariant> readFont(const TValueType &, const QString &text, Form form, const TReferenceResolver &)
{
    QFont font;
    // Only Stream text is read back; a Display text such as "Arial, 10pt" is not.
    const auto s = form == Form::Stream ? unquoteWhole(text) : std::nullopt;
    if (!s || !font.fromString(*s))
        return std::nullopt;
    return QVariant(font);
}

// A component by its name; settings files keep none.
std::optional<QString> writeReference(const TValueType &, const QVariant &v, Form form)
{
    const QObject *target = v.value<QObject *>();
    // An unnamed or null target is written as nil in Stream form, and as empty text in Display and
    // Plugin.
    const QString name = target ? target->objectName() : QString();
    if (form == Form::Settings)
        return std::nullopt;
    if (form == Form::Stream && name.isEmpty())
        return Nil;
    return name;
}

std::optional<QVariant> readReference(const TValueType &t, const QString &text, Form form, const TReferenceResolver &resolve)
{
    if (form == Form::Settings)
        return std::nullopt;
    QObject *target = nullptr;
    // Empty text, or nil in Stream form, gives a null pointer. Otherwise a resolver must find the
    // name, and the object must inherit the property's class when that class is known.
    if (!text.isEmpty() && !(form == Form::Stream && text.compare(Nil, Qt::CaseInsensitive) == 0)) {
        target = resolve ? resolve(text) : nullptr;
        const QMetaObject *wanted = t.type.metaObject();
        if (!target || (wanted && !target->metaObject()->inherits(wanted)))
            return std::nullopt;
    }
    // Builds a variant of the property's exact pointer type holding `target`.
    return QVariant(t.type, &target);
}

// Rectangles, points and sizes: shown in the grid, edited in their parts, never stored.
std::optional<QString> writeCompound(const TValueType &t, const QVariant &v, Form form)
{
    // Only Display form is written, and readNothing rejects every text.
    if (form != Form::Display)
        return std::nullopt;
    switch (t.type.id()) {
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QPoint:
        return QStringLiteral("(%1, %2)").arg(v.toPoint().x()).arg(v.toPoint().y());
    default:
        // The "compound" predicate admits only QRect, QPoint and QSize, so this branch is QSize.
        return QStringLiteral("(%1 x %2)").arg(v.toSize().width()).arg(v.toSize().height());
    }
}

std::optional<QVariant> readNothing(const TValueType &, const QString &, Form, const TReferenceResolver &)
{
    return std::nullopt;
}

bool isId(const TValueType &t, int id)
{
    return t.type.id() == id;
}

// Built once on first use. The first matching row wins: Int matches both integer rows and gets the
// spin box of "small integer", while LongLong reaches "integer".
const QList<TPropertyType> &table()
{
    static const QList<TPropertyType> types = {
        {"reference", TPropertyEditor::Reference, [](const TValueType &t) { return IsReference(t); }, writeReference,
         readReference},
        {"set", TPropertyEditor::Set, [](const TValueType &t) { return IsSet(t); }, writeSet, readSet},
        {"enumeration", TPropertyEditor::Choice,
         [](const TValueType &t) { return t.enumerator.isValid() && !t.enumerator.isFlag(); }, writeEnum, readEnum},
        {"Boolean", TPropertyEditor::Check, [](const TValueType &t) { return isId(t, QMetaType::Bool); }, writeBool, readBool},
        {"small integer", TPropertyEditor::Integer, [](const TValueType &t) { return fitsSpinBox(t.type.id()); },
         writeInteger, readInteger},
        {"integer", TPropertyEditor::Text,
         [](const TValueType &t) { return isSignedInteger(t.type.id()) || isUnsignedInteger(t.type.id()); }, writeInteger,
         readInteger},
        {"number", TPropertyEditor::Number,
         [](const TValueType &t) { return isId(t, QMetaType::Double) || isId(t, QMetaType::Float); }, writeNumber,
         readNumber},
        {"text", TPropertyEditor::Text, [](const TValueType &t) { return isId(t, QMetaType::QString); }, writeString,
         readString},
        {"lines", TPropertyEditor::Lines, [](const TValueType &t) { return isId(t, QMetaType::QStringList); }, writeLines,
         readLines},
        {"colour", TPropertyEditor::Colour, [](const TValueType &t) { return isId(t, QMetaType::QColor); }, writeColour,
         readColour},
        {"font", TPropertyEditor::Font, [](const TValueType &t) { return isId(t, QMetaType::QFont); }, writeFont, readFont},
        {"compound", TPropertyEditor::Compound,
         [](const TValueType &t) {
             return isId(t, QMetaType::QRect) || isId(t, QMetaType::QPoint) || isId(t, QMetaType::QSize);
         },
         writeCompound, readNothing},
    };
    return types;
}

} // namespace

TValueType TValueType::of(const QMetaProperty &property)
{
    // Non-enum properties carry an invalid QMetaEnum, so the set and enumeration rows never match
    // them.
    return {property.metaType(), property.isEnumType() ? property.enumerator() : QMetaEnum()};
}

const QList<TPropertyType> &PropertyTypes()
{
    return table();
}

const TPropertyType *PropertyTypeOf(const TValueType &type)
{
    // A linear scan; nullptr when no row matches, which makes both converters return nothing.
    for (const TPropertyType &t : table())
        if (t.matches(type))
            return &t;
    return nullptr;
}

std::optional<QString> WritePropertyText(const TValueType &type, const QVariant &value, TTextForm form)
{
    const TPropertyType *t = PropertyTypeOf(type);
    return t ? t->write(type, value, form) : std::nullopt;
}

std::optional<QVariant> ReadPropertyText(const TValueType &type, const QString &text, TTextForm form,
                                         const TReferenceResolver &resolve)
{
    const TPropertyType *t = PropertyTypeOf(type);
    return t ? t->read(type, text, form, resolve) : std::nullopt;
}

std::optional<QString> PropertyText(const QMetaProperty &property, const QVariant &value)
{
    // Settings form carries no sets, lines, colours, fonts, compounds or references, so these give
    // nothing here.
    return WritePropertyText(TValueType::of(property), value, TTextForm::Settings);
}

std::optional<QVariant> PropertyValue(const QMetaProperty &property, const QString &text)
{
    return ReadPropertyText(TValueType::of(property), text, TTextForm::Settings);
}

bool IsPlainEnum(const QMetaProperty &p)
{
    return p.isEnumType() && !p.isFlagType() && p.enumerator().isValid();
}

bool IsSet(const TValueType &type)
{
    return type.enumerator.isValid() && type.enumerator.isFlag();
}

bool IsReference(const TValueType &type)
{
    // Any pointer to a QObject-derived class counts, whatever the class.
    return type.type.flags().testFlag(QMetaType::PointerToQObject);
}

QList<QPair<QString, int>> SetFlags(const QMetaEnum &e)
{
    QList<QPair<QString, int>> flags;
    int seen = 0;
    for (int i = 0; i < e.keyCount(); ++i) {
        const int bit = e.value(i);
        // Keeps only non-zero powers of two, and for each bit only the first key. With A=1, B=2,
        // AB=3 and Alias=1, it yields A and B.
        if (bit != 0 && (bit & (bit - 1)) == 0 && !(seen & bit)) {
            flags.append({QString::fromLatin1(e.key(i)), bit});
            seen |= bit;
        }
    }
    return flags;
}

} // namespace kv
