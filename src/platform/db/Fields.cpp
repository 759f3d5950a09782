/*
 * Implements the value side of a dataset's columns. Each field finds its cell in a record: data
 * fields index the record's Data span by column_, while calculated and lookup fields index its
 * Calc span by calcSlot_. All writes go through the dataset's WriteCell. Each subclass overrides
 * four conversions: FromVariant and FromText turn a value into the stored QVariant, and ToVariant
 * and ToText turn it back. The shared readers and setters therefore act per type without knowing
 * it. A missing cell or an invalid or null QVariant counts as Null, which readers give as empty
 * text, 0 or False. A failed conversion raises EDatabaseError through InvalidValue, with a
 * Portuguese message naming the field.
 */
#include "platform/db/Fields.h"

#include "platform/db/DataSet.h"
#include "platform/core/NumberFormat.h"

#include <QHash>

#include <cmath>

namespace kv {

bool IsTextFieldType(TField::TFieldType t)
{
    switch (t) {
    case TField::ftString:
    case TField::ftFixedChar:
    case TField::ftWideString:
    case TField::ftMemo:
    case TField::ftFmtMemo:
        return true;
    default:
        return false;
    }
}

bool IsNumericFieldType(TField::TFieldType t)
{
    switch (t) {
    case TField::ftSmallint:
    case TField::ftInteger:
    case TField::ftWord:
    case TField::ftAutoInc:
    case TField::ftLargeint:
    case TField::ftFloat:
    case TField::ftCurrency:
    case TField::ftBCD:
        return true;
    default:
        return false;
    }
}

bool IsDateFieldType(TField::TFieldType t)
{
    return t == TField::ftDate || t == TField::ftTime || t == TField::ftDateTime;
}

[[noreturn]] void DatabaseError(const QString &message, const QObject *component)
{
    if (component && !component->objectName().isEmpty())
        throw EDatabaseError(component->objectName() + QStringLiteral(": ") + message);
    throw EDatabaseError(message);
}

bool IsNullData(const QVariant *cell)
{
    return !cell || !cell->isValid() || cell->isNull();
}

// ---- TField ---------------------------------------------------------------------------------

TField::TField(QObject *owner) : TField(ftUnknown, owner) {}

// Numeric types start right-justified and every other type keeps the left-justified default; a
// later setDataType does not revisit the alignment.
TField::TField(TFieldType type, QObject *owner) : TComponent(owner), dataType_(type)
{
    if (IsNumericFieldType(type))
        alignment_ = taRightJustify;
}

// Leaves the dataset through DetachField so the dataset is not left holding a destroyed field.
TField::~TField()
{
    if (dataSet_)
        dataSet_->DetachField(this);
}

// The dataset is consulted only when it is open and the name actually changes; the same name, no
// dataset or a closed one just assigns.
void TField::setFieldName(const QString &name)
{
    if (dataSet_ && dataSet_->Active() && name != fieldName_)
        dataSet_->CheckInactive();
    fieldName_ = name;
}

// Negative sizes become 0, which DisplayWidth reads as no size for text types.
void TField::setSize(int size)
{
    size_ = std::max(0, size);
}

// A positive set width wins; otherwise the type decides, e.g. ftString with size 0 gives 20, with
// size 40 gives 40, and ftInteger gives 11.
int TField::DisplayWidth() const
{
    if (displayWidth_ > 0)
        return displayWidth_;
    switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return size_ > 0 ? size_ : 20;
    case ftSmallint:
        return 6;
    case ftWord:
        return 5;
    case ftInteger:
    case ftAutoInc:
        return 11;
    case ftLargeint:
        return 15;
    case ftBoolean:
        return 5;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
        return 10;
    case ftDateTime:
        return 18;
    default:
        return 10;
    }
}

// The kind decides which span and index Cell uses, so it changes only after CheckInactive, and
// LayoutCalcSlots runs afterwards with the new kind in place.
void TField::setFieldKind(TFieldKind kind)
{
    if (kind == fieldKind_)
        return;
    if (dataSet_)
        dataSet_->CheckInactive();
    fieldKind_ = kind;
    if (dataSet_)
        dataSet_->LayoutCalcSlots();
}

// Both the old and the new dataset are checked before anything is detached, so the checks run
// while the field is still where it was.
void TField::setDataSet(TDataSet *dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->CheckInactive();
    if (dataSet)
        dataSet->CheckInactive();
    if (dataSet_)
        dataSet_->DetachField(this);
    if (dataSet)
        dataSet->AttachField(this);
}

// A linear search of the dataset's field list; the const_cast is needed only because the list
// holds non-const pointers.
int TField::Index() const
{
    return dataSet_ ? static_cast<int>(dataSet_->fields_.indexOf(const_cast<TField *>(this))) : -1;
}

// An index of -1 (never assigned) or past the span's end gives null, which IsNullData treats as
// Null. For example, calcSlot_ 2 against a Calc span of two values reads as Null.
const QVariant *TField::Cell(const TRecord &record) const
{
    const bool data = fieldKind_ == fkData;
    const int index = data ? column_ : calcSlot_;
    const std::span<const QVariant> cells = data ? record.Data : record.Calc;
    return index >= 0 && index < static_cast<int>(cells.size()) ? &cells[index] : nullptr;
}

// Without a dataset both spans are empty, so every read through this record gives Null.
TRecord TField::ActiveRecord() const
{
    return dataSet_ ? dataSet_->ActiveRecord() : TRecord{};
}

QVariant TField::Data(const TRecord &record) const
{
    const QVariant *v = Cell(record);
    return IsNullData(v) ? QVariant() : *v;
}

Variant TField::Value(const TRecord &record) const
{
    const QVariant *v = Cell(record);
    return IsNullData(v) ? Variant::null() : ToVariant(*v);
}

QString TField::AsString(const TRecord &record) const
{
    const QVariant *v = Cell(record);
    return IsNullData(v) ? QString() : ToText(*v);
}

bool TField::AsBoolean(const TRecord &record) const
{
    const QVariant *v = Cell(record);
    if (IsNullData(v))
        return false;
    // For a text field, "Yes" reads as true and "1" reads as false. Other types go through
    // ToVariant and then toBool.
    if (IsTextFieldType(dataType_)) {
        // The class library's rule for texts: a first letter T or Y.
        const QString s = ToText(*v);
        return !s.isEmpty() && QStringLiteral("TtYy").contains(s.at(0));
    }
    return ToVariant(*v).toBool();
}

double TField::AsDays(const TRecord &record) const
{
    const QVariant *v = Cell(record);
    if (IsNullData(v))
        return 0;
    // Date types already store days as a double; text is parsed by TextToDays; any other type
    // converts through toFloat, so an integer 45000 reads as 45000 days.
    if (IsDateFieldType(dataType_))
        return v->toDouble();
    double days = 0;
    if (IsTextFieldType(dataType_)) {
        if (!TextToDays(ToText(*v), days))
            InvalidValue(ToText(*v), "date and time");
        return days;
    }
    return ToVariant(*v).toFloat();
}

QDateTime TField::AsDateTime(const TRecord &record) const
{
    // Null gives an invalid QDateTime rather than the day 0 that AsDays would return.
    return IsNull(record) ? QDateTime() : DaysToDateTime(AsDays(record));
}

void TField::setValue(const Variant &value)
{
    // A null or empty Variant is stored as an invalid QVariant, i.e. Null; anything else goes
    // through the type's FromVariant.
    WriteData(value.isNull() || value.isEmpty() ? QVariant() : FromVariant(value));
}

void TField::setAsString(const QString &text)
{
    WriteData(FromText(text));
}

void TField::setAsInteger(int32_t value)
{
    setValue(Variant::integer(value));
}

void TField::setAsFloat(double value)
{
    setValue(Variant::real(value));
}

void TField::setAsBoolean(bool value)
{
    setValue(Variant::boolean(value));
}

void TField::setAsDateTime(const QDateTime &value)
{
    // An invalid QDateTime clears the field instead of being converted to days.
    if (!value.isValid())
        Clear();
    else
        setAsDays(DateTimeToDays(value));
}

void TField::setAsDays(double days)
{
    setValue(Variant::date(days));
}

void TField::Clear()
{
    WriteData(QVariant());
}

// Every setter ends here. A detached field raises an error naming its DisplayName before WriteCell
// is reached.
void TField::WriteData(const QVariant &data)
{
    if (!dataSet_)
        DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    dataSet_->WriteCell(this, data);
}

QString TField::DisplayText(const TRecord &record) const
{
    return AsString(record);
}

QString TField::Text(const TRecord &record) const
{
    return AsString(record);
}

// Calculated and internal-calc fields are excluded here, and so are read-only fields and detached
// ones; lookup fields are not excluded by this check.
bool TField::CanModify() const
{
    return dataSet_ && dataSet_->CanModify() && !readOnly_ && fieldKind_ != fkCalculated &&
           fieldKind_ != fkInternalCalc;
}

// The kind selects the expected-value phrase. A kind without an entry is shown as its own text.
// For example, ("abc", "integer") on a field labelled Qty gives a message holding "abc", the
// integer phrase and Qty.
void TField::InvalidValue(const QString &text, const char *kind) const
{
    static const QHash<QByteArray, QString> expected = {
        {"integer", QStringLiteral("um número inteiro válido")},
        {"floating point", QStringLiteral("um número válido")},
        {"boolean", QStringLiteral("um valor lógico válido (verdadeiro ou falso)")},
        {"date and time", QStringLiteral("uma data válida")},
    };
    DatabaseError(QStringLiteral("\"%1\" não é %2 para o campo \"%3\". Corrija o valor ou cancele a edição.")
                      .arg(text, expected.value(kind, QString::fromLatin1(kind)), DisplayName()));
}

QVariant TField::FromVariant(const Variant &value) const
{
    // The base type stores any non-null value as its text.
    return value.isNull() || value.isEmpty() ? QVariant() : QVariant(value.toText());
}

QVariant TField::FromText(const QString &text) const
{
    return text;
}

Variant TField::ToVariant(const QVariant &data) const
{
    return Variant::string(data.toString());
}

QString TField::ToText(const QVariant &data) const
{
    return data.toString();
}

TStringField::TStringField(QObject *owner) : TField(ftString, owner) {}

TNumericField::TNumericField(TFieldType type, QObject *owner) : TField(type, owner) {}

QString TNumericField::DisplayText(const TRecord &record) const
{
    // The format applies only to a non-null value with a DisplayFormat set; otherwise this is the
    // plain AsString text.
    if (IsNull(record) || DisplayFormat().isEmpty())
        return AsString(record);
    return formatFloat(DisplayFormat(), AsFloat(record));
}

QString TNumericField::Text(const TRecord &record) const
{
    if (IsNull(record) || EditFormat().isEmpty())
        return AsString(record);
    return formatFloat(EditFormat(), AsFloat(record));
}

TIntegerField::TIntegerField(QObject *owner) : TNumericField(ftInteger, owner) {}

QVariant TIntegerField::FromVariant(const Variant &value) const
{
    // Text values go through FromText, so " 12 " parses after trimming. Any Exception from toInt32
    // is reported as an invalid integer.
    if (value.isText())
        return FromText(value.toText());
    try {
        return QVariant(value.toInt32());
    } catch (const Exception &) {
        InvalidValue(value.toText(), "integer");
    }
}

QVariant TIntegerField::FromText(const QString &text) const
{
    // Blank text is Null. Parsing uses the trimmed text, while the error message shows the text as
    // typed.
    if (text.trimmed().isEmpty())
        return QVariant();
    int32_t v = 0;
    if (!tryStrToInt(text.trimmed(), v))
        InvalidValue(text, "integer");
    return QVariant(v);
}

Variant TIntegerField::ToVariant(const QVariant &data) const
{
    return Variant::integer(data.toInt());
}

QString TIntegerField::ToText(const QVariant &data) const
{
    return QString::number(data.toLongLong());
}

TSmallintField::TSmallintField(QObject *owner) : TIntegerField(ftSmallint, owner) {}

Variant TSmallintField::ToVariant(const QVariant &data) const
{
    return Variant::smallInt(static_cast<int16_t>(data.toInt()));
}

TLargeintField::TLargeintField(QObject *owner) : TNumericField(ftLargeint, owner) {}

QVariant TLargeintField::FromVariant(const Variant &value) const
{
    if (value.isText())
        return FromText(value.toText());
    // 64-bit kinds keep their raw value. Other values pass through a double, which llround rounds
    // half away from zero, e.g. 2.5 becomes 3.
    if (value.type() == VarType::Int64 || value.type() == VarType::LongWord)
        return QVariant(static_cast<qlonglong>(value.asInt64Raw()));
    if (value.type() == VarType::UInt64)
        return QVariant(static_cast<qlonglong>(value.asUInt64Raw()));
    try {
        const double d = value.toFloat();
        // Rejecting non-finite values and magnitudes above 9.2e18 keeps llround inside the
        // qlonglong range, which ends near 9.22e18.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            InvalidValue(value.toText(), "integer");
        return QVariant(static_cast<qlonglong>(std::llround(d)));
    } catch (const EDatabaseError &) {
        throw;
    } catch (const Exception &) {
        InvalidValue(value.toText(), "integer");
    }
}

QVariant TLargeintField::FromText(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return QVariant();
    bool ok = false;
    // A plain base-10 parse: "1e3" or "12.0" fail and raise InvalidValue.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        InvalidValue(text, "integer");
    return QVariant(v);
}

Variant TLargeintField::ToVariant(const QVariant &data) const
{
    return Variant::int64(data.toLongLong());
}

QString TLargeintField::ToText(const QVariant &data) const
{
    return QString::number(data.toLongLong());
}

TFloatField::TFloatField(QObject *owner) : TNumericField(ftFloat, owner) {}

QVariant TFloatField::FromVariant(const Variant &value) const
{
    if (value.isText())
        return FromText(value.toText());
    try {
        return QVariant(value.toFloat());
    } catch (const Exception &) {
        InvalidValue(value.toText(), "floating point");
    }
}

QVariant TFloatField::FromText(const QString &text) const
{
    // Blank text is Null; other text must parse as a floating number.
    if (text.trimmed().isEmpty())
        return QVariant();
    double v = 0;
    if (!tryStrToFloat(text, v))
        InvalidValue(text, "floating point");
    return QVariant(v);
}

Variant TFloatField::ToVariant(const QVariant &data) const
{
    return Variant::real(data.toDouble());
}

QString TFloatField::ToText(const QVariant &data) const
{
    return floatToStr(data.toDouble());
}

TCurrencyField::TCurrencyField(QObject *owner) : TFloatField(ftCurrency, owner) {}

QString TCurrencyField::DisplayText(const TRecord &record) const
{
    // Null, or an explicit DisplayFormat, follow the numeric rule; only an unformatted value gets
    // ",0.00".
    if (IsNull(record) || !DisplayFormat().isEmpty())
        return TFloatField::DisplayText(record);
    return formatFloat(QStringLiteral(",0.00"), AsFloat(record));
}

Variant TCurrencyField::ToVariant(const QVariant &data) const
{
    // The value is scaled by 10000 and rounded, e.g. 12.345 gives 123450.
    return Variant::currencyScaled(std::llround(data.toDouble() * 10000.0));
}

TBooleanField::TBooleanField(QObject *owner) : TField(ftBoolean, owner) {}

QVariant TBooleanField::FromVariant(const Variant &value) const
{
    if (value.isText())
        return FromText(value.toText());
    try {
        return QVariant(value.toBool());
    } catch (const Exception &) {
        InvalidValue(value.toText(), "boolean");
    }
}

QVariant TBooleanField::FromText(const QString &text) const
{
    const QString t = text.trimmed();
    // This test must come before the prefix tests, because the empty string is a prefix of both
    // "false" and "true".
    if (t.isEmpty())
        return QVariant();
    // Any beginning of the display values "True" and "False", as the class library reads them.
    if (QStringLiteral("false").startsWith(t, Qt::CaseInsensitive))
        return QVariant(false);
    if (QStringLiteral("true").startsWith(t, Qt::CaseInsensitive))
        return QVariant(true);
    int32_t n = 0;
    if (tryStrToInt(t, n))
        return QVariant(n != 0);
    InvalidValue(text, "boolean");
}

Variant TBooleanField::ToVariant(const QVariant &data) const
{
    return Variant::boolean(data.toBool());
}

QString TBooleanField::ToText(const QVariant &data) const
{
    return data.toBool() ? QStringLiteral("True") : QStringLiteral("False");
}

TDateTimeField::TDateTimeField(QObject *owner) : TField(ftDateTime, owner) {}

QString TDateTimeField::DisplayText(const TRecord &record) const
{
    if (IsNull(record) || DisplayFormat().isEmpty())
        return AsString(record);
    // The format is applied to the day count from AsDays; Null or no format fall back to AsString.
    return formatDateTime(DisplayFormat(), AsDays(record));
}

QVariant TDateTimeField::FromVariant(const Variant &value) const
{
    if (value.isText())
        return FromText(value.toText());
    try {
        return QVariant(value.toFloat());
    } catch (const Exception &) {
        InvalidValue(value.toText(), "date and time");
    }
}

QVariant TDateTimeField::FromText(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return QVariant();
    double days = 0;
    // Non-blank text that TextToDays cannot read is reported as an invalid date and time.
    if (!TextToDays(text, days))
        InvalidValue(text, "date and time");
    return QVariant(days);
}

Variant TDateTimeField::ToVariant(const QVariant &data) const
{
    return Variant::date(data.toDouble());
}

QString TDateTimeField::ToText(const QVariant &data) const
{
    return dateTimeToStr(data.toDouble());
}

TDateField::TDateField(QObject *owner) : TDateTimeField(ftDate, owner) {}

QString TDateField::ToText(const QVariant &data) const
{
    // dateToStr leaves out the time of day that the stored days may still carry.
    return dateToStr(data.toDouble());
}

TBlobField::TBlobField(QObject *owner) : TField(ftBlob, owner) {}

QVariant TBlobField::FromVariant(const Variant &value) const
{
    // Text is stored as UTF-8 bytes, and ToText decodes them the same way.
    return value.isNull() || value.isEmpty() ? QVariant() : QVariant(value.toText().toUtf8());
}

QVariant TBlobField::FromText(const QString &text) const
{
    return QVariant(text.toUtf8());
}

QString TBlobField::ToText(const QVariant &data) const
{
    return QString::fromUtf8(data.toByteArray());
}

TMemoField::TMemoField(QObject *owner) : TBlobField(ftMemo, owner) {}

QVariant TMemoField::FromVariant(const Variant &value) const
{
    // Memos go back to the base text storage, so they hold a QString rather than the blob's
    // QByteArray.
    return TField::FromVariant(value);
}

QVariant TMemoField::FromText(const QString &text) const
{
    return text;
}

QString TMemoField::ToText(const QVariant &data) const
{
    return data.toString();
}

} // namespace kv
