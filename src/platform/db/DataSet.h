#pragma once

#include "platform/core/Component.h"
#include "platform/db/DateText.h"
#include "platform/db/Fields.h"
#include "platform/db/RowStore.h"
#include "platform/core/Variant.h"

#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace kv {

class TDataSource;

// Refuses a change to data that is there to be read only, in the user's words.
[[noreturn]] void ReadOnlyDataError();

// A dataset in memory: the rows that a subclass reads as they are needed (a block when it opens,
// more when the current record, a grid, a search or a count goes further; the plain class reads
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
    // Reads every row that is still to come.
    int RecordCount() const;
    // The rows read so far, and whether the result holds more: what a grid sizes itself by
    // without reading them all.
    int RowsRead() const { return static_cast<int>(rows_.size()); }
    bool MoreRows() const { return moreRows_; }
    // Reads rows until `row` (0-based) is among them; false when the result is shorter.
    bool FetchTo(int row) const;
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

    // The record that fields read without one: the record being calculated, a record a
    // RecordScope shows, the edit buffer while editing or inserting, else the current record.
    TRecord ActiveRecord() const;
    // The record of row `row` (0-based), read as needed, with its calculated values; the edit
    // buffer for the current record while editing; empty past the end. Valid until the rows
    // change.
    TRecord Record(int row);
    // Makes `record` the active record for the life of the object, for code that reads fields
    // without a record as the class library's handlers do (a grid's drawing of its rows).
    class RecordScope {
    public:
        RecordScope(TDataSet *dataSet, const TRecord &record);
        ~RecordScope();
        RecordScope(const RecordScope &) = delete;
        RecordScope &operator=(const RecordScope &) = delete;

    private:
        TDataSet *dataSet_;
        TRecord record_;
        const TRecord *previous_;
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
    // Appends up to `count` more rows of the open result to Rows() and returns how many; fewer
    // than asked means the result is at its end. The plain dataset reads everything at once.
    virtual int FetchRows(int count);
    // The columns that find a record again after a refresh; empty: all of them.
    virtual QList<int> RecordKeyColumns() { return {}; }

    // Sets the columns of what is read, and empties the rows for them.
    void SetFieldDefs(const QList<TFieldDef> &defs)
    {
        fieldDefs_ = defs;
        rows_.reset(static_cast<int>(defs.size()));
    }
    TRowStore &Rows() { return rows_; }
    const TRowStore &Rows() const { return rows_; }
    int CurrentRow() const { return current_; }
    // The stored form of a database value for a column type (SQLite hands back numbers for
    // Booleans and texts for dates).
    static QVariant NormalizeValue(TField::TFieldType type, QVariant value);
    // The type in which a column's values are stored: that of the data field bound to it (a
    // Boolean field on a number column), else the column's own.
    TField::TFieldType ColumnType(int column) const;
    // The stored form of a database value for a column.
    QVariant NormalizeColumn(int column, const QVariant &value) const
    {
        return NormalizeValue(ColumnType(column), value);
    }
    // Values of `fieldNames` of one stored row, as variants of their fields.
    QList<QVariant> RowKey(std::span<const QVariant> values, const QList<TField *> &keyFields) const;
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
    static TRecord RecordOf(const TRecordValues &data, const TRecordValues &calc);
    // A stored row with what is calculated of it so far.
    TRecord StoredRecord(int row) const;
    void WriteCell(TField *field, const QVariant &data);
    void FetchAll() const;
    // Brings rows read after the fields were bound into the form of their fields.
    void ConvertRows(int from) const;
    void CalculateRow(int row);
    // The calculated values of a record's data.
    TRecordValues CalculateValues(TRecordValues data);
    void ComputeLookups();
    bool HasCalcFields() const { return calcCount_ > 0; }
    void CheckRequiredFields();
    void SetState(TDataSetState state);
    void NotifyData(TField *field = nullptr);
    void SetCurrent(int row);
    bool HasCurrentRow() const { return current_ >= 0 && current_ < static_cast<int>(rows_.size()); }
    // After a failure that took rows away: the current record among the rows that are left.
    void KeepCurrentInRows();
    void StartInsert(int position);
    // A key value of a search, converted once for every row it is compared with.
    struct SearchKey;
    static std::vector<SearchKey> SearchKeys(const QList<TField *> &keys, const QList<Variant> &wanted);
    bool Matches(const TRecord &record, const std::vector<SearchKey> &keys, TLocateOptions options) const;
    // The first row, read on as needed, whose keys hold `values`; -1 when none does.
    int FirstMatchingRow(const QList<TField *> &keys, const QList<Variant> &values, TLocateOptions options);

    TDataSetState state_ = dsInactive;
    QList<TField *> fields_;
    QList<TFieldDef> fieldDefs_;
    // The rows read so far: a cache of the result, filled from const readers too.
    mutable TRowStore rows_;
    mutable bool moreRows_ = false;
    // Columns whose field stores another type than the column (a Boolean field on a number).
    QList<std::pair<int, TField::TFieldType>> conversions_;
    // Calculated and lookup values of the rows that were shown or found (empty: not yet); no
    // longer than rows_, and empty while the dataset has no calculated field.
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
    // What fields read without a record when it is not the current one (RecordScope), and
    // where calculated fields write while calculating.
    const TRecord *activeRecord_ = nullptr;
    TRecordValues *calcValues_ = nullptr;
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
