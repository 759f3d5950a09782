#pragma once

#include "platform/Component.h"
#include "platform/Exceptions.h"
#include "platform/Variant.h"

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace kv {

class TDataSet;
class TDataSource;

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

// Dates in a record are days since 1899-12-30, the time of day in the fraction, as variants hold
// them; these convert a naive local date and time.
double DateTimeToDays(const QDateTime &dateTime);
QDateTime DaysToDateTime(double days);
// Reads the date texts that databases return and the locale's short forms ("2024-01-31",
// "2024-01-31 10:11:12", "2024-01-31T10:11:12.345", "31/01/2024", "31/01/2024 10:11");
// False when the text is none of them.
bool TextToDays(const QString &text, double &days);

// Whether a stored cell holds no value: none at all, an invalid variant or a null one.
bool IsNullData(const QVariant *cell);
inline bool IsNullData(const QVariant &cell)
{
    return IsNullData(&cell);
}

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

    // Reading gives Null (and the empty text, 0, False) when there is no current record.
    bool IsNull() const;
    Variant Value() const;
    QString AsString() const;
    int32_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    double AsDays() const; // the date as days since 1899-12-30
    // The value as the dataset stores it (QString, int, qlonglong, double, bool, days as double,
    // QByteArray; an invalid QVariant for Null).
    QVariant Data() const;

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
    virtual QString DisplayText() const;
    virtual QString Text() const;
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
    QString DisplayText() const override;
    QString Text() const override;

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
    QString DisplayText() const override;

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
    QString DisplayText() const override;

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

// A row: one stored value per column (see TField::Data for the forms).
using TRecordValues = QList<QVariant>;

// A dataset in memory: the rows that a subclass reads when it opens (the plain class reads
// none and keeps what is appended until it closes), a current record, the class library's
// states and events. Subclasses write changes through InternalPost and InternalDelete.
// A dataset that opens without fields creates one per column and frees them when it closes,
// as the class library does; fields created in code (persistent fields) stay.
class TDataSet : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
public:
    enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields };
    Q_ENUM(TDataSetState)
    enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
    Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)

    using TDataSetNotifyEvent = std::function<void(TDataSet *)>;

    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    bool Active() const { return state_ != dsInactive; }
    // Virtual so that a subclass can check or refuse an activation before it happens.
    virtual void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }

    // Navigation. Scrolling first posts a modified record (or cancels an unmodified one).
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const;
    int RecordCount() const;
    // 1-based number of the current record; 0 when there is none.
    int RecNo() const;
    void setRecNo(int recNo);
    // Finds the first record whose key fields (names separated by ";") hold the values, compared
    // in memory so every engine answers alike; moves to it and returns True, or stays.
    bool Locate(const QString &keyFields, const QList<Variant> &values, TLocateOptions options = {});
    // The value of resultFields (one name) of the first record with the key values, without
    // moving; Null when there is none.
    Variant Lookup(const QString &keyFields, const QList<Variant> &values, const QString &resultField);

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Reads the rows again and stays on the same record where it still exists.
    void Refresh();
    // Post when modified, cancel when not (what scrolling does first).
    void CheckBrowseMode();
    // Asks data-aware controls to write their pending text into the fields.
    void UpdateRecord();
    bool Modified() const { return modified_; }
    // Whether the dataset accepts changes at all (an open, editable dataset).
    virtual bool CanModify() const;

    // Fields, found by name without regard to case (PostgreSQL returns lower-case names).
    const QList<TField *> &Fields() const { return fields_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField *FindField(const QString &fieldName) const;
    TField *FieldByName(const QString &fieldName) const;
    QStringList FieldNames() const;
    const QList<TFieldDef> &FieldDefs() const { return fieldDefs_; }
    // Defines the columns of a dataset that reads nothing (the plain in-memory dataset).
    void AddFieldDef(const TFieldDef &def);
    void ClearFieldDefs();
    // Creates one field per field definition that has none yet, owned by the dataset (the
    // persistent fields that a dataset shaped in code starts from).
    void CreateDefaultFields();
    // The class of field that stands for a column type.
    static TField *NewField(TField::TFieldType type, QObject *owner);

    // Reads the fields of another record than the current one (for grids) for the life of the
    // object; calculated fields are computed for that row. In edit state the current row reads
    // the edit buffer.
    class RowScope {
    public:
        RowScope(TDataSet *dataSet, int row);
        ~RowScope();
        RowScope(const RowScope &) = delete;
        RowScope &operator=(const RowScope &) = delete;

    private:
        TDataSet *dataSet_;
        int previous_;
    };
    // Where an inserted record shows among the rows while inserting; -1 otherwise.
    int InsertRow() const { return state_ == dsInsert ? insertAt_ : -1; }

    // Notifications stop while disabled (counted); enabling sends one data change.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Events. The virtual Do... steps run them; a subclass overrides a step to run its own code
    // before or after the user's handler.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

signals:
    // For data sources: the state changed (opened, closed, edit, insert, browse).
    void stateChanged();
    // A field's value changed (field set), or the record, the rows or the position did (null).
    void dataChanged(kv::TField *field);
    // Data-aware controls write pending input into their fields (before a post).
    void updatingRecord();

protected:
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();
    virtual void DoOnNewRecord();
    virtual void DoOnCalcFields();

    // What subclasses implement. InternalOpen sets the field definitions and fills the rows
    // (SetFieldDefs, Rows); InternalPost writes a record (`old` null for an inserted one) and
    // may update `values` with what the database made of them; InternalDelete removes one.
    // Each throws to refuse, and the dataset then keeps its state and the user's edits.
    virtual void InternalOpen();
    virtual void InternalClose();
    virtual void InternalPost(TRecordValues &values, const TRecordValues *old);
    virtual void InternalDelete(const TRecordValues &values);
    // Reads the rows again (SetFieldDefs, Rows); the plain dataset keeps its rows.
    virtual void InternalRefresh();
    // The columns that find a record again after a refresh; empty: all of them.
    virtual QList<int> RecordKeyColumns() { return {}; }

    void SetFieldDefs(const QList<TFieldDef> &defs) { fieldDefs_ = defs; }
    std::vector<TRecordValues> &Rows() { return rows_; }
    const std::vector<TRecordValues> &Rows() const { return rows_; }
    int CurrentRow() const { return current_; }
    // The stored form of a database value for a column type (SQLite hands back numbers for
    // Booleans and texts for dates).
    static QVariant NormalizeValue(TField::TFieldType type, const QVariant &value);
    // The type in which a column's values are stored: that of the data field bound to it (a
    // Boolean field on a number column), else the column's own.
    TField::TFieldType ColumnType(int column) const;
    // The stored form of a database value for a column.
    QVariant NormalizeColumn(int column, const QVariant &value) const
    {
        return NormalizeValue(ColumnType(column), value);
    }
    // Values of `fieldNames` of one stored row, as variants of their fields.
    QList<QVariant> RowKey(const TRecordValues &values, const QList<TField *> &keyFields) const;
    QList<TField *> FieldList(const QString &fieldNames) const;
    // Finds a row by the stored values of some data fields; -1 when none.
    int FindRow(const QList<TField *> &keyFields, const QList<QVariant> &key) const;
    // Moves to a row with the scroll events (after checking browse mode).
    void GotoRow(int row);
    [[noreturn]] void Error(const QString &message) const { DatabaseError(message, this); }
    void CheckActive() const;
    void CheckInactive() const;

private:
    friend class TField;
    void OpenCursor();
    void CloseCursor();
    void BindFields();
    void DestroyDefaultFields();
    void AttachField(TField *field);
    void DetachField(TField *field);
    void LayoutCalcSlots();
    const QVariant *ReadCell(const TField *field) const;
    void WriteCell(TField *field, const QVariant &data);
    void CalculateRow(int row);
    void CalculateBuffer(TRecordValues &data, TRecordValues &calc);
    void ComputeLookups();
    bool HasCalcFields() const { return calcCount_ > 0; }
    void CheckRequiredFields();
    void SetState(TDataSetState state);
    void NotifyData(TField *field = nullptr);
    void SetCurrent(int row);
    void StartInsert(int position);
    bool Matches(const TRecordValues &values, const QList<TField *> &keys, const QList<Variant> &wanted,
                 TLocateOptions options) const;

    TDataSetState state_ = dsInactive;
    QList<TField *> fields_;
    QList<TFieldDef> fieldDefs_;
    std::vector<TRecordValues> rows_;
    // Calculated and lookup values per row, computed when a row is read (empty: not yet).
    std::vector<TRecordValues> calc_;
    int calcCount_ = 0;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    // Edit and insert buffers.
    TRecordValues editData_;
    TRecordValues editCalc_;
    int insertAt_ = -1;
    int returnTo_ = -1;
    // While calculating fields or reading another row: what the fields read and write.
    TRecordValues *calcData_ = nullptr;
    TRecordValues *calcValues_ = nullptr;
    int readRow_ = -1;
    int disableCount_ = 0;
    bool notifyPending_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDataSet::TLocateOptions)

// Connects data-aware controls to a dataset and relays its notifications.
class TDataSource : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSet *DataSet READ DataSet WRITE setDataSet)
    Q_PROPERTY(bool AutoEdit READ AutoEdit WRITE setAutoEdit)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
public:
    explicit TDataSource(QObject *owner = nullptr);

    // Emptied when the dataset is destroyed.
    TDataSet *DataSet() const { return dataSet_; }
    void setDataSet(TDataSet *dataSet);
    bool AutoEdit() const { return autoEdit_; }
    void setAutoEdit(bool v) { autoEdit_ = v; }
    bool Enabled() const { return enabled_; }
    void setEnabled(bool v);
    // dsInactive without an (enabled) dataset.
    TDataSet::TDataSetState State() const;
    // Puts the dataset into edit when AutoEdit allows it (what a control does on typing).
    void Edit();

signals:
    void stateChange();
    // The value of `field` changed, or (null) the record, the rows or the position did.
    void dataChange(kv::TField *field);
    // Controls write their pending input into the fields now.
    void updateData();

private:
    QPointer<TDataSet> dataSet_;
    bool autoEdit_ = true;
    bool enabled_ = true;
};

} // namespace kv
