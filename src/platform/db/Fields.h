#pragma once

#include "platform/core/Component.h"
#include "platform/db/DateText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <span>

// Read through DataSet.h: a field reaches back to its dataset.
namespace kv {

class TDataSet;

// Errors of the dataset layer and of the database behind it. Errors raised by the database
// carry its own message; those of the dataset layer name the component first ("Query1: ...").
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, QString nativeCode = {})
        : Exception(std::move(message)), nativeCode_(std::move(nativeCode))
    {
    }
    // The database's own error code (SQLSTATE on PostgreSQL), empty for the layer's errors.
    const QString &nativeCode() const noexcept { return nativeCode_; }

private:
    QString nativeCode_;
};

// Raises the layer's error for `component`: "<name>: <message>", or the message alone for a
// component without a name.
[[noreturn]] void DatabaseError(const QString &message, const QObject *component = nullptr);

// Whether a stored cell holds no value: none at all, an invalid variant or a null one.
bool IsNullData(const QVariant *cell);
inline bool IsNullData(const QVariant &cell)
{
    return IsNullData(&cell);
}

// One record's values as its fields read them: the stored values of its columns, and the values
// of its calculated and lookup fields (either may be empty).
struct TRecord {
    std::span<const QVariant> Data;
    std::span<const QVariant> Calc;
};

// One column of a dataset, with the value held for every field kind in a record.
class TField : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE setFieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE setDisplayLabel)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool Required READ Required WRITE setRequired)
    Q_PROPERTY(QString EditMask READ EditMask WRITE setEditMask)
    Q_PROPERTY(int Size READ Size WRITE setSize)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE setDisplayWidth)
    Q_PROPERTY(TFieldKind FieldKind READ FieldKind WRITE setFieldKind)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(QString KeyFields READ KeyFields WRITE setKeyFields)
    Q_PROPERTY(QString LookupKeyFields READ LookupKeyFields WRITE setLookupKeyFields)
    Q_PROPERTY(QString LookupResultField READ LookupResultField WRITE setLookupResultField)
public:
    // The class library's field types, in its order.
    enum TFieldType {
        ftUnknown,
        ftString,
        ftSmallint,
        ftInteger,
        ftWord,
        ftBoolean,
        ftFloat,
        ftCurrency,
        ftBCD,
        ftDate,
        ftTime,
        ftDateTime,
        ftBytes,
        ftVarBytes,
        ftAutoInc,
        ftBlob,
        ftMemo,
        ftGraphic,
        ftFmtMemo,
        ftParadoxOle,
        ftDBaseOle,
        ftTypedBinary,
        ftCursor,
        ftFixedChar,
        ftWideString,
        ftLargeint
    };
    Q_ENUM(TFieldType)
    enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
    Q_ENUM(TFieldKind)
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TField(QObject *owner = nullptr);
    ~TField() override;

    TFieldType DataType() const { return dataType_; }

    const QString &FieldName() const { return fieldName_; }
    void setFieldName(const QString &name);
    const QString &DisplayLabel() const { return displayLabel_; }
    void setDisplayLabel(const QString &label) { displayLabel_ = label; }
    // The label, or the field name when there is none: what messages name.
    QString DisplayName() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    bool Visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool v) { readOnly_ = v; }
    bool Required() const { return required_; }
    void setRequired(bool v) { required_ = v; }
    const QString &EditMask() const { return editMask_; }
    void setEditMask(const QString &mask) { editMask_ = mask; }
    int Size() const { return size_; }
    void setSize(int size);
    // The width in characters that grids give the column; set, or a default of the type.
    int DisplayWidth() const;
    void setDisplayWidth(int width) { displayWidth_ = width; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void setFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkInternalCalc; }
    bool Lookup() const { return fieldKind_ == fkLookup; }
    TAlignment Alignment() const { return alignment_; }
    void setAlignment(TAlignment a) { alignment_ = a; }
    // Kept by every field, published by the numeric and date-time fields.
    const QString &DisplayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &format) { displayFormat_ = format; }
    const QString &EditFormat() const { return editFormat_; }
    void setEditFormat(const QString &format) { editFormat_ = format; }

    // A lookup field shows LookupResultField of the LookupDataSet row whose LookupKeyFields
    // equal this dataset's KeyFields (names separated by ";").
    TDataSet *LookupDataSet() const { return lookupDataSet_; }
    void setLookupDataSet(TDataSet *dataSet) { lookupDataSet_ = dataSet; }
    const QString &KeyFields() const { return keyFields_; }
    void setKeyFields(const QString &names) { keyFields_ = names; }
    const QString &LookupKeyFields() const { return lookupKeyFields_; }
    void setLookupKeyFields(const QString &names) { lookupKeyFields_ = names; }
    const QString &LookupResultField() const { return lookupResultField_; }
    void setLookupResultField(const QString &name) { lookupResultField_ = name; }

    TDataSet *DataSet() const { return dataSet_; }
    // Attaches the field to a dataset (appended to its fields) or detaches it (null). Not
    // while that dataset is open.
    void setDataSet(TDataSet *dataSet);
    // Position in the dataset's fields, from 0; -1 when detached.
    int Index() const;
    // 1-based number of the column the field reads; 0 for calculated and lookup fields.
    int FieldNo() const { return fieldKind_ == fkData ? column_ + 1 : 0; }

    // Reading: the record given (TDataSet::Record), or without one the dataset's active record
    // (the current one, its edit buffer, or the one being calculated). Null (and the empty text,
    // 0, False) when there is none.
    bool IsNull(const TRecord &record) const { return IsNullData(Cell(record)); }
    bool IsNull() const { return IsNull(ActiveRecord()); }
    Variant Value(const TRecord &record) const;
    Variant Value() const { return Value(ActiveRecord()); }
    QString AsString(const TRecord &record) const;
    QString AsString() const { return AsString(ActiveRecord()); }
    int32_t AsInteger(const TRecord &record) const { return Value(record).toInt32(); }
    int32_t AsInteger() const { return AsInteger(ActiveRecord()); }
    double AsFloat(const TRecord &record) const { return Value(record).toFloat(); }
    double AsFloat() const { return AsFloat(ActiveRecord()); }
    bool AsBoolean(const TRecord &record) const;
    bool AsBoolean() const { return AsBoolean(ActiveRecord()); }
    QDateTime AsDateTime(const TRecord &record) const;
    QDateTime AsDateTime() const { return AsDateTime(ActiveRecord()); }
    double AsDays(const TRecord &record) const; // the date as days since 1899-12-30
    double AsDays() const { return AsDays(ActiveRecord()); }
    // The value as the dataset stores it (QString, int, qlonglong, double, bool, days as double,
    // QByteArray; an invalid QVariant for Null).
    QVariant Data(const TRecord &record) const;
    QVariant Data() const { return Data(ActiveRecord()); }

    // Writing needs the dataset in edit or insert state (or calculating fields, for calculated
    // fields), and a field that is not read-only.
    void setValue(const Variant &value);
    void setAsString(const QString &text);
    void setAsInteger(int32_t value);
    void setAsFloat(double value);
    void setAsBoolean(bool value);
    void setAsDateTime(const QDateTime &value);
    void setAsDays(double days);
    void Clear();

    // Display text (DisplayFormat applied) and edit text (EditFormat applied).
    virtual QString DisplayText(const TRecord &record) const;
    QString DisplayText() const { return DisplayText(ActiveRecord()); }
    virtual QString Text(const TRecord &record) const;
    QString Text() const { return Text(ActiveRecord()); }
    void setText(const QString &text) { setAsString(text); }
    bool CanModify() const;

    // Called after the field's value was written (also when it was written with the same value).
    // One handler that others may read and replace, as the class library's event property.
    std::function<void(TField *)> OnChange;

protected:
    explicit TField(TFieldType type, QObject *owner);
    // The stored form of a value for this field's type; throws EDatabaseError naming the field
    // when the value has none. An invalid QVariant is Null.
    virtual QVariant FromVariant(const Variant &value) const;
    virtual QVariant FromText(const QString &text) const;
    virtual Variant ToVariant(const QVariant &data) const;
    virtual QString ToText(const QVariant &data) const;
    [[noreturn]] void InvalidValue(const QString &text, const char *kind) const;
    // The field's cell in a record; null when the record has none.
    const QVariant *Cell(const TRecord &record) const;
    TRecord ActiveRecord() const;
    void setDataType(TFieldType type) { dataType_ = type; }
    void WriteData(const QVariant &data);

private:
    friend class TDataSet;
    TFieldType dataType_ = ftUnknown;
    QString fieldName_;
    QString displayLabel_;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    QString editMask_;
    int size_ = 0;
    int displayWidth_ = 0;
    TFieldKind fieldKind_ = fkData;
    TAlignment alignment_ = taLeftJustify;
    QString displayFormat_;
    QString editFormat_;
    QPointer<TDataSet> lookupDataSet_;
    QString keyFields_;
    QString lookupKeyFields_;
    QString lookupResultField_;
    TDataSet *dataSet_ = nullptr;
    int column_ = -1;   // index in the record's data values (data fields)
    int calcSlot_ = -1; // index in the record's calculated values (calculated and lookup fields)
    bool defaultField_ = false;
};

class TStringField : public TField {
    Q_OBJECT
public:
    explicit TStringField(QObject *owner = nullptr);

protected:
    TStringField(TFieldType type, QObject *owner) : TField(type, owner) {}
};

class TNumericField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
    Q_PROPERTY(QString EditFormat READ EditFormat WRITE setEditFormat)
public:
    using TField::DisplayText;
    using TField::Text;
    QString DisplayText(const TRecord &record) const override;
    QString Text(const TRecord &record) const override;

protected:
    TNumericField(TFieldType type, QObject *owner);
};

// Whole numbers up to 32 bits.
class TIntegerField : public TNumericField {
    Q_OBJECT
public:
    explicit TIntegerField(QObject *owner = nullptr);

protected:
    TIntegerField(TFieldType type, QObject *owner) : TNumericField(type, owner) {}
    QVariant FromVariant(const Variant &value) const override;
    QVariant FromText(const QString &text) const override;
    Variant ToVariant(const QVariant &data) const override;
    QString ToText(const QVariant &data) const override;
};

class TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TSmallintField(QObject *owner = nullptr);

protected:
    Variant ToVariant(const QVariant &data) const override;
};

class TLargeintField : public TNumericField {
    Q_OBJECT
public:
    explicit TLargeintField(QObject *owner = nullptr);

protected:
    QVariant FromVariant(const Variant &value) const override;
    QVariant FromText(const QString &text) const override;
    Variant ToVariant(const QVariant &data) const override;
    QString ToText(const QVariant &data) const override;
};

class TFloatField : public TNumericField {
    Q_OBJECT
public:
    explicit TFloatField(QObject *owner = nullptr);

protected:
    TFloatField(TFieldType type, QObject *owner) : TNumericField(type, owner) {}
    QVariant FromVariant(const Variant &value) const override;
    QVariant FromText(const QString &text) const override;
    Variant ToVariant(const QVariant &data) const override;
    QString ToText(const QVariant &data) const override;
};

// Money: a floating value whose display defaults to two decimals with grouping.
class TCurrencyField : public TFloatField {
    Q_OBJECT
public:
    explicit TCurrencyField(QObject *owner = nullptr);
    using TField::DisplayText;
    QString DisplayText(const TRecord &record) const override;

protected:
    Variant ToVariant(const QVariant &data) const override;
};

// True and False; reads "True"/"False" (any case, any prefix of them) and numbers as text.
class TBooleanField : public TField {
    Q_OBJECT
public:
    explicit TBooleanField(QObject *owner = nullptr);

protected:
    QVariant FromVariant(const Variant &value) const override;
    QVariant FromText(const QString &text) const override;
    Variant ToVariant(const QVariant &data) const override;
    QString ToText(const QVariant &data) const override;
};

class TDateTimeField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
public:
    explicit TDateTimeField(QObject *owner = nullptr);
    using TField::DisplayText;
    QString DisplayText(const TRecord &record) const override;

protected:
    TDateTimeField(TFieldType type, QObject *owner) : TField(type, owner) {}
    QVariant FromVariant(const Variant &value) const override;
    QVariant FromText(const QString &text) const override;
    Variant ToVariant(const QVariant &data) const override;
    QString ToText(const QVariant &data) const override;
};

// A date without time of day: its text leaves the time out.
class TDateField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TDateField(QObject *owner = nullptr);

protected:
    QString ToText(const QVariant &data) const override;
};

class TBlobField : public TField {
    Q_OBJECT
public:
    explicit TBlobField(QObject *owner = nullptr);

protected:
    TBlobField(TFieldType type, QObject *owner) : TField(type, owner) {}
    QVariant FromVariant(const Variant &value) const override;
    QVariant FromText(const QString &text) const override;
    QString ToText(const QVariant &data) const override;
};

// Long text.
class TMemoField : public TBlobField {
    Q_OBJECT
public:
    explicit TMemoField(QObject *owner = nullptr);

protected:
    QVariant FromVariant(const Variant &value) const override;
    QVariant FromText(const QString &text) const override;
    QString ToText(const QVariant &data) const override;
};

// Describes one column of what a dataset reads.
struct TFieldDef {
    QString Name;
    TField::TFieldType DataType = TField::ftString;
    int Size = 0;
    bool Required = false;
    // The column holds true Booleans (PostgreSQL's boolean) rather than numbers used as such.
    bool NativeBoolean = false;
};

// What kind of value a field type holds.
bool IsTextFieldType(TField::TFieldType type);
bool IsNumericFieldType(TField::TFieldType type);
bool IsDateFieldType(TField::TFieldType type);

} // namespace kv
