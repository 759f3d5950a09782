/*
 * Implements TDataSet, a cursor over rows kept in memory: opening asks a descendant for field
 * definitions (InternalOpen) and rows (FetchRows), rows are read in blocks of FetchBlock only as
 * far as a caller reaches, and the dataset keeps the current row, the BOF and EOF flags and a
 * browse, edit or insert state. Edits go into a separate buffer that Post hands to InternalPost
 * before storing it in the rows; calculated and lookup fields keep their values in a parallel
 * calc_ store, filled row by row when first read. Fields bind to columns by name, and columns
 * whose type differs from their field are converted as rows arrive. Each change is signalled to
 * TDataSource, which forwards it to controls; DisableControls holds the notices back until
 * EnableControls.
 */
#include "platform/db/DataSet.h"

#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace kv {

namespace {

// Rows read at a time: a screenful or two, as a grid needs them.
constexpr int FetchBlock = 256;

// Reported when a value is written outside edit or insert state.
QString notEditing()
{
    return QStringLiteral("O registro não está em edição: use Editar ou Incluir antes de alterar um valor.");
}

// A database's text for a truth value; 0 false, 1 true, -1 none.
int truthOfText(const QString &text)
{
    // Example: " Yes " gives 1, "off" 0, "0.0" 0, "2" 1, "maybe" -1; case and surrounding spaces
    // are ignored.
    const QString t = text.trimmed().toLower();
    if (t == u"t" || t == u"true" || t == u"y" || t == u"yes" || t == u"on")
        return 1;
    if (t == u"f" || t == u"false" || t == u"n" || t == u"no" || t == u"off")
        return 0;
    bool ok = false;
    const double n = t.toDouble(&ok);
    return ok ? (n != 0 ? 1 : 0) : -1;
}

// Compares a stored whole number or float with a searched number where the field's value is
// the stored one as it is (not a currency's rounding nor a small integer's wrap); false when the
// comparison has to go through the field.
bool RawNumberMatches(TField::TFieldType type, const QVariant &stored, double wanted, bool &match)
{
    // Only types whose field value is the stored cell itself are compared raw; currency, small
    // integers, Booleans and dates go through the field.
    switch (type) {
    case TField::ftInteger:
    case TField::ftAutoInc:
    case TField::ftLargeint:
    case TField::ftFloat:
    case TField::ftBCD:
        break;
    default:
        return false;
    }
    // Example: a LongLong cell 5 and a wanted 5.0 give match true and return true; a text cell
    // returns false, so the caller compares another way.
    switch (stored.typeId()) {
    case QMetaType::Int:
        match = *static_cast<const int *>(stored.constData()) == wanted;
        return true;
    case QMetaType::LongLong:
        match = static_cast<double>(*static_cast<const qlonglong *>(stored.constData())) == wanted;
        return true;
    case QMetaType::Double:
        match = *static_cast<const double *>(stored.constData()) == wanted;
        return true;
    default:
        return false;
    }
}

} // namespace

void ReadOnlyDataError()
{
    DatabaseError(QStringLiteral("Estes dados são somente para consulta: não podem ser alterados."));
}

// ---- TDataSet -------------------------------------------------------------------------------

TDataSet::TDataSet(QObject *owner) : TComponent(owner) {}

TDataSet::~TDataSet()
{
    // Fields owned here die with the QObject after this body; none may reach back.
    for (TField *f : std::as_const(fields_))
        f->dataSet_ = nullptr;
    fields_.clear();
}

void TDataSet::SetActive(bool value)
{
    // Setting the current state again does nothing and runs no events.
    if (value == Active())
        return;
    if (value) {
        // Order: BeforeOpen, the cursor, AfterOpen, then AfterScroll only when a first row exists.
        DoBeforeOpen();
        OpenCursor();
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        DoBeforeClose();
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor()
{
    try {
        // The row store is emptied and more rows are expected before the descendant opens.
        rows_.reset(static_cast<int>(fieldDefs_.size()));
        moreRows_ = true;
        InternalOpen();
        // Default fields are made only when no field objects exist: persistent fields are kept and
        // only bound. The defaultField_ mark lets closing delete exactly these.
        if (fields_.isEmpty()) {
            for (const TFieldDef &def : std::as_const(fieldDefs_)) {
                TField *f = NewField(def.DataType, this);
                f->setFieldName(def.Name);
                f->setSize(def.Size);
                f->setRequired(def.Required);
                f->defaultField_ = true;
                AttachField(f);
            }
        }
        BindFields();
        // Rows 0 to FetchBlock - 1 are read at once, the first block.
        FetchTo(FetchBlock - 1);
    } catch (...) {
        rows_.clear();
        moreRows_ = false;
        InternalClose();
        DestroyDefaultFields();
        throw;
    }
    calc_.clear();
    bof_ = true;
    eof_ = rows_.empty();
    modified_ = false;
    state_ = dsBrowse;
    // SetCurrent also calculates row 0 when there are calculated fields.
    SetCurrent(rows_.empty() ? -1 : 0);
    if (disableCount_ == 0)
        emit stateChanged();
    NotifyData();
}

void TDataSet::CloseCursor()
{
    // The edit buffers are discarded here: CloseCursor itself does not post an unposted edit.
    editData_.clear();
    editCalc_.clear();
    InternalClose();
    rows_.clear();
    moreRows_ = false;
    calc_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    // Default fields are deleted; persistent fields stay for the next opening.
    DestroyDefaultFields();
    SetState(dsInactive);
    NotifyData();
}

void TDataSet::BindFields()
{
    conversions_.clear();
    for (TField *f : std::as_const(fields_)) {
        // Only data fields take a column; calculated and lookup fields take slots in
        // LayoutCalcSlots.
        if (f->fieldKind_ != TField::fkData)
            continue;
        f->column_ = -1;
        // The first definition with the field's name wins; names are compared without regard to
        // case.
        for (int i = 0; i < fieldDefs_.size(); ++i)
            if (fieldDefs_[i].Name.compare(f->fieldName_, Qt::CaseInsensitive) == 0) {
                f->column_ = i;
                break;
            }
        if (f->column_ < 0)
            Error(QStringLiteral("Field '%1' not found").arg(f->DisplayName()));
        // A field of another type than its column (a Boolean field on a number column) holds its
        // values in its own form.
        const TField::TFieldType colType = fieldDefs_[f->column_].DataType;
        // Text types count as one; any other mismatch is recorded. Example: a Boolean field on an
        // Integer column adds {column, ftBoolean}, and NormalizeValue turns each cell of it into a
        // bool.
        if (colType != f->dataType_ && !(IsTextFieldType(colType) && IsTextFieldType(f->dataType_)))
            conversions_.append({f->column_, f->dataType_});
    }
    // Rows already read are converted too, from row 0.
    ConvertRows(0);
    LayoutCalcSlots();
}

void TDataSet::ConvertRows(int from) const
{
    for (const auto &[column, type] : conversions_)
        for (int r = from; r < rows_.size(); ++r)
            if (column < rows_.columns()) {
                QVariant &cell = rows_[r][column];
                cell = NormalizeValue(type, std::move(cell));
            }
}

bool TDataSet::FetchTo(int row) const
{
    // Repeats until the row exists or the source says it has no more.
    while (moreRows_ && row >= static_cast<int>(rows_.size())) {
        // Example: 300 rows read and row 1000 asked: wanted is max(256, 701) = 701; a full answer
        // leaves 1001 rows. Asking row 10 of none reads 256.
        const int wanted = std::max(FetchBlock, row + 1 - static_cast<int>(rows_.size()));
        const int from = rows_.size();
        int read = 0;
        try {
            // Reading on is what a const reader of the rows asks for: the rows are a cache of
            // the result.
            read = const_cast<TDataSet *>(this)->FetchRows(wanted);
        } catch (...) {
            // Rows appended before the failure stay, in the form of their fields.
            moreRows_ = false;
            ConvertRows(from);
            throw;
        }
        ConvertRows(from);
        // A short answer marks the end; an answer of exactly the number asked keeps moreRows_ set,
        // so a later call may get zero rows.
        if (read < wanted)
            moreRows_ = false;
    }
    // True when the row exists; a negative row gives false.
    return row >= 0 && row < static_cast<int>(rows_.size());
}

void TDataSet::FetchAll() const
{
    // One below the int maximum, so row + 1 in FetchTo cannot overflow.
    FetchTo(std::numeric_limits<int>::max() - 1);
}

void TDataSet::DestroyDefaultFields()
{
    // The loop walks a copy rather than fields_ itself while fields are deleted.
    const QList<TField *> snapshot = fields_;
    for (TField *f : snapshot)
        if (f->defaultField_)
            delete f;
}

void TDataSet::AttachField(TField *field)
{
    fields_.append(field);
    field->dataSet_ = this;
    // Slots are laid out again after every field added.
    LayoutCalcSlots();
}

void TDataSet::DetachField(TField *field)
{
    fields_.removeAll(field);
    field->dataSet_ = nullptr;
    field->column_ = -1;
    field->calcSlot_ = -1;
    LayoutCalcSlots();
}

void TDataSet::LayoutCalcSlots()
{
    int slot = 0;
    for (TField *f : std::as_const(fields_))
        f->calcSlot_ = f->fieldKind_ == TField::fkData ? -1 : slot++;
    // A changed slot count makes every stored calculated row obsolete, so calc_ is cleared and the
    // edit slots resized.
    if (slot != calcCount_) {
        calcCount_ = slot;
        calc_.clear();
        editCalc_ = TRecordValues(calcCount_);
    }
}

TRecord TDataSet::ActiveRecord() const
{
    // First a record set by RecordScope (during a calculation), then the edit buffer, then the
    // stored current row; otherwise an empty record.
    if (activeRecord_)
        return *activeRecord_;
    if (state_ == dsEdit || state_ == dsInsert)
        return RecordOf(editData_, editCalc_);
    if (state_ == dsBrowse && HasCurrentRow())
        return StoredRecord(current_);
    return {};
}

TRecord TDataSet::RecordOf(const TRecordValues &data, const TRecordValues &calc)
{
    return {CellsOf(data), CellsOf(calc)};
}

TRecord TDataSet::StoredRecord(int row) const
{
    // calc_ may be shorter than rows_; a row past its end gets an empty span of calculated values.
    return {rows_[row], row < static_cast<int>(calc_.size()) ? CellsOf(calc_[row]) : std::span<const QVariant>()};
}

TRecord TDataSet::Record(int row)
{
    // Reads as far as the row; a closed dataset or a row past the end gives an empty record.
    if (!Active() || !FetchTo(row))
        return {};
    // The row being edited is read from the edit buffer, so readers see the unposted values. An
    // inserted row is not in rows_, so only dsEdit applies.
    if (state_ == dsEdit && row == current_)
        return RecordOf(editData_, editCalc_);
    // Calculated values are computed on first reading, or again when the slot count has changed.
    if (HasCalcFields() && (row >= static_cast<int>(calc_.size()) || calc_[row].size() != calcCount_))
        CalculateRow(row);
    return StoredRecord(row);
}

TDataSet::RecordScope::RecordScope(TDataSet *dataSet, const TRecord &record)
    : dataSet_(dataSet), record_(record), previous_(dataSet->activeRecord_)
{
    // Scopes nest: each points activeRecord_ at its own copy and its destructor restores the
    // previous pointer, so they must end in reverse order.
    dataSet->activeRecord_ = &record_;
}

TDataSet::RecordScope::~RecordScope()
{
    dataSet_->activeRecord_ = previous_;
}

void TDataSet::WriteCell(TField *field, const QVariant &data)
{
    const bool dataKind = field->fieldKind_ == TField::fkData;
    // While calculating, only calculated and lookup fields may be written, into their slot of the
    // record being calculated.
    if (calcValues_) {
        if (dataKind)
            DatabaseError(notEditing());
        (*calcValues_)[field->calcSlot_] = data;
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError(notEditing());
    if (dataKind && field->readOnly_)
        DatabaseError(
            QStringLiteral("O campo \"%1\" é somente para consulta: seu valor não pode ser alterado.")
                .arg(field->DisplayName()));
    if (field->fieldKind_ == TField::fkLookup) {
        // Choosing a shown value sets the key fields from the lookup row that holds it.
        TDataSet *lookup = field->lookupDataSet_;
        const QList<TField *> keys = FieldList(field->keyFields_);
        if (!lookup || !lookup->Active())
            return;
        const QList<TField *> lookupKeys = lookup->FieldList(field->lookupKeyFields_);
        TField *result = lookup->FieldByName(field->lookupResultField_);
        // An invalid value clears the key fields. Example: choosing the name "Ann" finds her row
        // in the lookup dataset and copies its lookup key fields, paired by position, into this
        // record's key fields; extra keys on either side are ignored.
        const int row = data.isValid() ? lookup->FindRow({result}, {data}) : -1;
        for (int i = 0; i < keys.size() && i < lookupKeys.size(); ++i) {
            if (row < 0)
                keys[i]->Clear();
            else
                keys[i]->setValue(lookupKeys[i]->Value(lookup->Record(row)));
        }
        return;
    }
    if (dataKind) {
        // modified_ is set only for data fields, so changing a calculated field alone lets
        // CheckBrowseMode cancel rather than post.
        editData_[field->column_] = data;
        modified_ = true;
    } else {
        editCalc_[field->calcSlot_] = data;
    }
    // Every change of a data field recalculates all calculated fields of the edited record.
    if (dataKind && HasCalcFields())
        editCalc_ = CalculateValues(editData_);
    if (field->OnChange)
        field->OnChange(field);
    NotifyData(field);
}

TRecordValues TDataSet::CalculateValues(TRecordValues data)
{
    // The handler may read on (a count, a search) or calculate other rows, which moves the
    // rows and the calculated values in memory: it reads and writes copies of its own. It reads
    // its fields without a record, as the class library's handlers do: the record being
    // calculated is the active one meanwhile.
    TRecordValues calc(calcCount_);
    // The Restore destructor puts back the calculation target and the state even when a handler
    // throws.
    TRecordValues *savedCalc = calcValues_;
    const TDataSetState savedState = state_;
    const RecordScope active(this, RecordOf(data, calc));
    calcValues_ = &calc;
    state_ = dsCalcFields;
    struct Restore {
        TDataSet *ds;
        TRecordValues *calc;
        TDataSetState state;
        ~Restore()
        {
            ds->calcValues_ = calc;
            ds->state_ = state;
        }
    } restore{this, savedCalc, savedState};
    // Lookups come first, so OnCalcFields can read lookup values.
    ComputeLookups();
    DoOnCalcFields();
    return calc;
}

void TDataSet::CalculateRow(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // Calculated from a copy of the row's values.
    TRecordValues calc = CalculateValues(ValuesOf(rows_[row]));
    // The handler may have refreshed or reread the rows, so the row is checked again before
    // storing.
    if (row >= static_cast<int>(rows_.size()))
        return;
    // calc_ grows to the row count; new entries are empty and calculated when first read.
    if (calc_.size() < static_cast<size_t>(rows_.size()))
        calc_.resize(rows_.size());
    calc_[row] = std::move(calc);
}

void TDataSet::ComputeLookups()
{
    for (TField *f : std::as_const(fields_)) {
        // A lookup whose dataset is missing or closed keeps its slot null in the fresh
        // calculation.
        if (f->fieldKind_ != TField::fkLookup || !f->lookupDataSet_ || !f->lookupDataSet_->Active())
            continue;
        QList<Variant> key;
        for (TField *k : FieldList(f->keyFields_))
            key.append(k->Value());
        const Variant v = f->lookupDataSet_->Lookup(f->lookupKeyFields_, key, f->lookupResultField_);
        (*calcValues_)[f->calcSlot_] = v.isNull() ? QVariant() : f->FromVariant(v);
    }
}

bool TDataSet::IsEmpty() const
{
    // Empty when no first row can be read; a record being inserted makes it non-empty.
    return !FetchTo(0) && state_ != dsInsert;
}

int TDataSet::RecordCount() const
{
    // Reads the whole result to count it.
    FetchAll();
    return static_cast<int>(rows_.size());
}

int TDataSet::RecNo() const
{
    // Counts from 1; 0 when closed or without a current row.
    return state_ == dsInactive || current_ < 0 ? 0 : current_ + 1;
}

void TDataSet::setRecNo(int recNo)
{
    CheckActive();
    // Example: 5 fetches up to row 4 and moves there; 0 or a number past the end leaves the
    // position as it is.
    if (recNo >= 1 && FetchTo(recNo - 1))
        GotoRow(recNo - 1);
}

void TDataSet::KeepCurrentInRows()
{
    const int count = static_cast<int>(rows_.size());
    // Brings the current row back inside rows that may have shrunk after a failure.
    current_ = count == 0 ? -1 : std::clamp(current_, 0, count - 1);
    if (calc_.size() > static_cast<size_t>(rows_.size()))
        calc_.resize(rows_.size());
    bof_ = eof_ = count == 0;
    NotifyData();
}

void TDataSet::SetCurrent(int row)
{
    current_ = row;
    // The current row's calculated values are computed at once.
    if (row >= 0 && HasCalcFields())
        CalculateRow(row);
}

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    // The flags are set before the notice, and a change of them alone is news to controls
    // (a navigator's buttons) too.
    const bool moved = !rows_.empty() && current_ != 0;
    // Example: on row 0 with bof_ false after a MoveBy, First does not move but still notifies, so
    // controls update their buttons.
    const bool flagsChanged = !bof_ || eof_ != rows_.empty();
    if (moved)
        SetCurrent(0);
    bof_ = true;
    eof_ = rows_.empty();
    if (moved || flagsChanged)
        NotifyData();
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    // Reads the whole result to find the last row.
    FetchAll();
    const int last = static_cast<int>(rows_.size()) - 1;
    const bool moved = last >= 0 && current_ != last;
    const bool flagsChanged = !eof_ || bof_ != rows_.empty();
    if (moved)
        SetCurrent(last);
    eof_ = true;
    bof_ = rows_.empty();
    if (moved || flagsChanged)
        NotifyData();
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    DoBeforeScroll();
    int moved = 0;
    // Moving forward at EOF, backward at BOF or by zero moves nothing, but the scroll events still
    // run.
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        // Computed in long long, so a large distance cannot overflow.
        const long long wanted = static_cast<long long>(current_) + distance;
        if (distance > 0)
            FetchTo(static_cast<int>(std::min<long long>(wanted, std::numeric_limits<int>::max() - 1)));
        const int count = static_cast<int>(rows_.size());
        int target;
        if (distance > 0) {
            bof_ = false;
            // Example: 10 rows, row 7, MoveBy(5): wanted 12, EOF set, target 9, returns 2. Row 2,
            // MoveBy(-5): BOF set, target 0, returns -2.
            eof_ = wanted >= count;
            target = static_cast<int>(std::min<long long>(wanted, count - 1));
        } else {
            eof_ = false;
            bof_ = wanted < 0;
            target = static_cast<int>(std::max<long long>(wanted, 0));
        }
        moved = target - current_;
        if (moved != 0) {
            SetCurrent(target);
            NotifyData();
        }
    }
    DoAfterScroll();
    return moved;
}

void TDataSet::GotoRow(int row)
{
    CheckBrowseMode();
    DoBeforeScroll();
    if (row != current_) {
        SetCurrent(row);
        NotifyData();
    }
    // Both flags are cleared even when the row did not change.
    bof_ = eof_ = false;
    DoAfterScroll();
}

QList<TField *> TDataSet::FieldList(const QString &fieldNames) const
{
    QList<TField *> list;
    // Names are split on ";" and trimmed; FieldByName reports an unknown name.
    for (const QString &name : fieldNames.split(u';', Qt::SkipEmptyParts))
        list.append(FieldByName(name.trimmed()));
    return list;
}

struct TDataSet::SearchKey {
    TField *field = nullptr;
    // Null, Empty or an empty text: matches a null (or empty text) value.
    bool blank = false;
    QString text;
    // The value as a number, a truth value or a day count, where it has one.
    bool numberOk = false;
    double number = 0;
    bool truth = false;
    bool daysOk = false;
    double days = 0;
};

std::vector<TDataSet::SearchKey> TDataSet::SearchKeys(const QList<TField *> &keys, const QList<Variant> &wanted)
{
    // Converted once for the whole search rather than on every row compared.
    std::vector<SearchKey> prepared;
    prepared.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        TField *f = keys[i];
        const Variant &want = wanted[i];
        SearchKey key;
        key.field = f;
        // Null, Empty or an empty text: matched against null or empty text.
        key.blank = want.isNull() || want.isEmpty() || (want.isText() && want.toText().isEmpty());
        if (key.blank) {
            prepared.push_back(std::move(key));
            continue;
        }
        key.text = want.toText();
        // A numeric or Boolean key is converted once; a failed conversion leaves numberOk false,
        // and Matches then compares texts.
        if (IsNumericFieldType(f->dataType_) || f->dataType_ == TField::ftBoolean) {
            try {
                if (f->dataType_ == TField::ftBoolean)
                    key.truth = want.toBool();
                else
                    key.number = want.toFloat();
                key.numberOk = true;
            } catch (const Exception &) {
            }
        } else if (IsDateFieldType(f->dataType_)) {
            // A date given as text goes through TextToDays; otherwise the value is taken as a day
            // count.
            key.daysOk = true;
            if (want.isText())
                key.daysOk = TextToDays(key.text, key.days);
            else
                key.days = want.toFloat();
        }
        prepared.push_back(std::move(key));
    }
    return prepared;
}

bool TDataSet::Matches(const TRecord &record, const std::vector<SearchKey> &keys, TLocateOptions options) const
{
    const Qt::CaseSensitivity cs =
        options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const SearchKey &key : keys) {
        const TField *f = key.field;
        // A key field of another dataset gives no cell, which counts as null.
        const QVariant *stored = f->dataSet_ == this ? f->Cell(record) : nullptr;
        const bool storedNull = IsNullData(stored);
        if (key.blank) {
            // A blank key matches null, or an empty text in a text field.
            if (!storedNull && !(IsTextFieldType(f->dataType_) && f->ToText(*stored).isEmpty()))
                return false;
            continue;
        }
        // A non-blank key never matches null.
        if (storedNull)
            return false;
        auto textMatches = [&] {
            // A stored text is compared as it is, without a copy.
            const QString storedText = stored->typeId() == QMetaType::QString && IsTextFieldType(f->dataType_)
                                           ? *static_cast<const QString *>(stored->constData())
                                           : f->ToText(*stored);
            // Example: with loPartialKey "Jo" matches "John"; without it the whole text must
            // match.
            return options.testFlag(loPartialKey) ? storedText.startsWith(key.text, cs)
                                                  : storedText.compare(key.text, cs) == 0;
        };
        bool match = false;
        // The raw comparison is tried first; when it does not apply, the type decides below.
        if (key.numberOk && RawNumberMatches(f->dataType_, *stored, key.number, match)) {
            // compared in the stored form
        } else if (IsNumericFieldType(f->dataType_) || f->dataType_ == TField::ftBoolean) {
            try {
                if (!key.numberOk)
                    match = textMatches();
                else if (f->dataType_ == TField::ftBoolean)
                    match = f->ToVariant(*stored).toBool() == key.truth;
                else
                    match = f->ToVariant(*stored).toFloat() == key.number;
            } catch (const Exception &) {
                match = textMatches();
            }
        } else if (IsDateFieldType(f->dataType_)) {
            // Dates match within half a millisecond, as a day count compared with a tolerance of
            // 0.5 / MSecsPerDay.
            match = key.daysOk ? std::fabs(stored->toDouble() - key.days) < 0.5 / MSecsPerDay : textMatches();
        } else {
            match = textMatches();
        }
        if (!match)
            return false;
    }
    return true;
}

bool TDataSet::Locate(const QString &keyFields, const QList<Variant> &values, TLocateOptions options)
{
    CheckBrowseMode();
    const QList<TField *> keys = FieldList(keyFields);
    // One value per key field; any other count is reported as an error.
    if (keys.isEmpty() || keys.size() != values.size())
        Error(QStringLiteral("Locate needs one value per key field (%1 fields, %2 values)")
                  .arg(keys.size())
                  .arg(values.size()));
    // In memory, on purpose: PostgreSQL compares texts with case and SQLite's LIKE without, and
    // the class library's locate answers the same on every engine.
    const int row = FirstMatchingRow(keys, values, options);
    if (row < 0)
        return false;
    GotoRow(row);
    return true;
}

Variant TDataSet::Lookup(const QString &keyFields, const QList<Variant> &values, const QString &resultField)
{
    CheckActive();
    const QList<TField *> keys = FieldList(keyFields);
    TField *result = FieldByName(resultField);
    // FieldByName above already reports an unknown result field; a mismatch of keys and values
    // gives null here, not an error.
    if (keys.isEmpty() || keys.size() != values.size())
        return Variant::null();
    const int row = FirstMatchingRow(keys, values, {});
    return row < 0 ? Variant::null() : result->Value(Record(row));
}

int TDataSet::FirstMatchingRow(const QList<TField *> &keys, const QList<Variant> &values, TLocateOptions options)
{
    // Calculated values are computed only for the row found, unless they are part of the key.
    const bool calcKey =
        std::any_of(keys.begin(), keys.end(), [](TField *f) { return f->fieldKind_ != TField::fkData; });
    const std::vector<SearchKey> search = SearchKeys(keys, values);
    // Rows are read while searching, so a miss reads the whole result.
    for (int r = 0; FetchTo(r); ++r)
        if (Matches(calcKey ? Record(r) : StoredRecord(r), search, options))
            return r;
    return -1;
}

int TDataSet::FindRow(const QList<TField *> &keyFields, const QList<QVariant> &key) const
{
    // Runs over every row on each key search: no cell is copied, and texts, the usual keys,
    // are compared as texts without the variant's type dispatch.
    struct KeyPart {
        int column;
        const QVariant *value;
        bool null;
        const QString *text;
    };
    QVarLengthArray<KeyPart, 4> parts;
    for (int i = 0; i < keyFields.size(); ++i) {
        const QVariant &k = key[i];
        // A null key part matches only a null cell.
        const bool null = IsNullData(&k);
        const QString *text =
            !null && k.typeId() == QMetaType::QString ? static_cast<const QString *>(k.constData()) : nullptr;
        parts.append({keyFields[i]->column_, &k, null, text});
    }
    for (int r = 0; FetchTo(r); ++r) {
        const std::span<const QVariant> row = rows_[r];
        bool match = true;
        for (const KeyPart &part : parts) {
            const QVariant *v =
                part.column >= 0 && part.column < static_cast<int>(row.size()) ? &row[part.column] : nullptr;
            // Both sides are texts: compared directly; a null text cell never matches.
            if (part.text && v && v->typeId() == QMetaType::QString) {
                const auto *cell = static_cast<const QString *>(v->constData());
                match = !cell->isNull() && *cell == *part.text;
            } else {
                // Otherwise both must be null, or neither and the variants equal.
                match = IsNullData(v) ? part.null : (!part.null && *v == *part.value);
            }
            if (!match)
                break;
        }
        if (match)
            return r;
    }
    return -1;
}

QList<QVariant> TDataSet::RowKey(std::span<const QVariant> values, const QList<TField *> &keyFields) const
{
    QList<QVariant> key;
    for (TField *f : keyFields)
        key.append(f->column_ >= 0 && f->column_ < static_cast<int>(values.size()) ? values[f->column_] : QVariant());
    return key;
}

void TDataSet::Append()
{
    StartInsert(-1);
}

void TDataSet::Insert()
{
    // Insert places the new record at the current row (0 when there is none); Append places it
    // after the last row.
    StartInsert(std::max(current_, 0));
}

void TDataSet::StartInsert(int position)
{
    CheckActive();
    // Order: open, modifiable, pending edit posted or cancelled, then the events.
    if (!CanModify())
        ReadOnlyDataError();
    CheckBrowseMode();
    DoBeforeInsert();
    DoBeforeScroll();
    // An appended record goes after the last row of the whole result.
    if (position < 0)
        FetchAll();
    // Where Post will put the row; returnTo_ keeps the row that was current.
    insertAt_ = position < 0 ? static_cast<int>(rows_.size()) : position;
    returnTo_ = current_;
    // The edit buffer is sized to the field definitions, every value null.
    editData_ = TRecordValues(fieldDefs_.size());
    editCalc_ = TRecordValues(calcCount_);
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // A failing new-record step leaves no half-made record behind.
        editData_.clear();
        SetState(dsBrowse);
        NotifyData();
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so CheckBrowseMode on an untouched insert
    // cancels it.
    modified_ = false;
    if (HasCalcFields())
        editCalc_ = CalculateValues(editData_);
    NotifyData();
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Edit()
{
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // Editing with no current row appends instead.
    if (!HasCurrentRow()) {
        Append();
        return;
    }
    if (!CanModify())
        ReadOnlyDataError();
    DoBeforeEdit();
    editData_ = ValuesOf(rows_[current_]);
    if (HasCalcFields()) {
        if (current_ >= static_cast<int>(calc_.size()) || calc_[current_].size() != calcCount_)
            CalculateRow(current_);
        // The edit starts from the row's stored calculated values.
        editCalc_ = calc_[current_];
    }
    modified_ = false;
    SetState(dsEdit);
    NotifyData();
    DoAfterEdit();
}

void TDataSet::CheckRequiredFields()
{
    for (TField *f : std::as_const(fields_))
        if (f->fieldKind_ == TField::fkData && f->required_ && !f->readOnly_ && f->IsNull())
            DatabaseError(QStringLiteral("O campo \"%1\" é obrigatório: informe um valor antes de gravar.")
                              .arg(f->DisplayName()));
}

void TDataSet::Post()
{
    CheckActive();
    // Controls write their pending values first (updatingRecord), even when not editing.
    UpdateRecord();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DoBeforePost();
    // Required fields are checked on the edit buffer, since ActiveRecord returns it while editing.
    CheckRequiredFields();
    // The write happens on a copy: a refusal leaves the edits and the rows as they were.
    TRecordValues values = editData_;
    if (state_ == dsInsert) {
        // InternalPost receives the copy by reference; the row stored is that copy as the call
        // leaves it.
        InternalPost(values, nullptr);
        rows_.insert(insertAt_, values);
        // An empty calculated entry is inserted only when calc_ already reaches the position,
        // keeping rows and calculated values aligned.
        if (insertAt_ < static_cast<int>(calc_.size()))
            calc_.insert(calc_.begin() + insertAt_, TRecordValues());
        current_ = insertAt_;
    } else {
        const TRecordValues old = ValuesOf(rows_[current_]);
        // An edit passes the old values; an insert passes none.
        InternalPost(values, &old);
        rows_.assign(current_, values);
    }
    editData_.clear();
    modified_ = false;
    bof_ = eof_ = false;
    SetState(dsBrowse);
    // Recalculates the calculated fields of the posted row.
    SetCurrent(current_);
    NotifyData();
    DoAfterPost();
}

void TDataSet::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DoBeforeCancel();
    editData_.clear();
    modified_ = false;
    SetState(dsBrowse);
    // An inserted record never entered rows_, so there is nothing to remove; the current row stays
    // as it was.
    SetCurrent(current_);
    NotifyData();
    DoAfterCancel();
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting a record being inserted cancels it.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (!HasCurrentRow())
        DatabaseError(QStringLiteral("Não há registro para esta operação: a lista está vazia."));
    if (!CanModify())
        ReadOnlyDataError();
    DoBeforeDelete();
    DoBeforeScroll();
    // The descendant deletes before memory changes; a failure leaves the row in place.
    InternalDelete(ValuesOf(rows_[current_]));
    rows_.erase(current_);
    if (current_ < static_cast<int>(calc_.size()))
        calc_.erase(calc_.begin() + current_);
    editData_.clear();
    modified_ = false;
    SetState(dsBrowse);
    // The row after the deleted one takes its place: it may still be unread.
    try {
        // The row after the deleted one slides into its index and may still be unread.
        FetchTo(current_);
    } catch (...) {
        KeepCurrentInRows();
        throw;
    }
    const int count = static_cast<int>(rows_.size());
    // Example: 3 rows, the last one current (2), deleted: 2 rows remain and row 1 becomes current.
    SetCurrent(count == 0 ? -1 : std::min(current_, count - 1));
    bof_ = eof_ = count == 0;
    NotifyData();
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    DoBeforeRefresh();
    auto keyFields = [this] {
        // Without key columns from RecordKeyColumns, every data field makes up the key.
        const QList<int> columns = RecordKeyColumns();
        QList<TField *> list;
        for (TField *f : std::as_const(fields_))
            if (f->fieldKind_ == TField::fkData && (columns.isEmpty() || columns.contains(f->column_)))
                list.append(f);
        return list;
    };
    const QList<TField *> oldKeyFields = keyFields();
    const int oldRow = current_;
    // The current row's key is taken before the rows are read again.
    const QList<QVariant> oldKey = HasCurrentRow() ? RowKey(rows_[current_], oldKeyFields) : QList<QVariant>();
    moreRows_ = true;
    calc_.clear();
    try {
        InternalRefresh();
        BindFields();
        FetchTo(FetchBlock - 1);
    } catch (...) {
        // The rows may be gone or only partly read again.
        KeepCurrentInRows();
        throw;
    }
    // The same record is found by its key; failing that, the old position clamped. Example: old
    // row 40, now 30 rows and the key gone: row 29.
    int row = oldKey.isEmpty() ? -1 : FindRow(oldKeyFields, oldKey);
    if (row < 0 && !rows_.empty())
        row = std::clamp(oldRow, 0, static_cast<int>(rows_.size()) - 1);
    SetCurrent(rows_.empty() ? -1 : row);
    bof_ = eof_ = rows_.empty();
    NotifyData();
    DoAfterRefresh();
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        // Controls write their values first; a changed record is posted, an unchanged one
        // cancelled.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::UpdateRecord()
{
    if ((state_ == dsEdit || state_ == dsInsert) && disableCount_ == 0)
        emit updatingRecord();
}

bool TDataSet::CanModify() const
{
    // The base rule: any open dataset can be modified.
    return Active();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        Error(QStringLiteral("Cannot perform this operation on an open dataset"));
}

TField *TDataSet::FindField(const QString &fieldName) const
{
    // The first field whose name matches without regard to case.
    for (TField *f : fields_)
        if (f->fieldName_.compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const
{
    TField *f = FindField(fieldName);
    if (!f)
        Error(QStringLiteral("Field '%1' not found").arg(fieldName));
    return f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (TField *f : fields_)
        names.append(f->fieldName_);
    return names;
}

void TDataSet::AddFieldDef(const TFieldDef &def)
{
    CheckInactive();
    fieldDefs_.append(def);
}

void TDataSet::ClearFieldDefs()
{
    CheckInactive();
    fieldDefs_.clear();
}

void TDataSet::CreateDefaultFields()
{
    for (const TFieldDef &def : std::as_const(fieldDefs_)) {
        // Existing fields are kept; new ones are named after the dataset and the definition, and
        // are not marked defaultField_ here.
        if (FindField(def.Name))
            continue;
        TField *f = NewField(def.DataType, this);
        f->setObjectName(objectName() + def.Name);
        f->setFieldName(def.Name);
        f->setSize(def.Size);
        f->setRequired(def.Required);
        f->setDataSet(this);
    }
}

TField *TDataSet::NewField(TField::TFieldType type, QObject *owner)
{
    // Example: ftWord gives a TSmallintField, ftBCD a TFloatField; any type not listed gives a
    // TStringField.
    switch (type) {
    case TField::ftSmallint:
    case TField::ftWord:
        return new TSmallintField(owner);
    case TField::ftInteger:
    case TField::ftAutoInc:
        return new TIntegerField(owner);
    case TField::ftLargeint:
        return new TLargeintField(owner);
    case TField::ftBoolean:
        return new TBooleanField(owner);
    case TField::ftFloat:
    case TField::ftBCD:
        return new TFloatField(owner);
    case TField::ftCurrency:
        return new TCurrencyField(owner);
    case TField::ftDate:
        return new TDateField(owner);
    case TField::ftTime:
    case TField::ftDateTime:
        return new TDateTimeField(owner);
    case TField::ftMemo:
    case TField::ftFmtMemo:
        return new TMemoField(owner);
    case TField::ftBlob:
    case TField::ftBytes:
    case TField::ftVarBytes:
    case TField::ftGraphic:
    case TField::ftParadoxOle:
    case TField::ftDBaseOle:
    case TField::ftTypedBinary:
        return new TBlobField(owner);
    default:
        return new TStringField(owner);
    }
}

namespace {

// The type of a column's stored values: what NormalizeValue makes of a database value.
int StoredTypeId(TField::TFieldType type)
{
    // Whole numbers are stored as Int or LongLong, dates and times as day counts in Double, binary
    // types as QByteArray and the rest as QString.
    switch (type) {
    case TField::ftSmallint:
    case TField::ftInteger:
    case TField::ftWord:
    case TField::ftAutoInc:
        return QMetaType::Int;
    case TField::ftLargeint:
        return QMetaType::LongLong;
    case TField::ftBoolean:
        return QMetaType::Bool;
    case TField::ftFloat:
    case TField::ftCurrency:
    case TField::ftBCD:
    case TField::ftDate:
    case TField::ftTime:
    case TField::ftDateTime:
        return QMetaType::Double;
    case TField::ftBlob:
    case TField::ftBytes:
    case TField::ftVarBytes:
    case TField::ftGraphic:
    case TField::ftParadoxOle:
    case TField::ftDBaseOle:
    case TField::ftTypedBinary:
        return QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

} // namespace

QVariant TDataSet::NormalizeValue(TField::TFieldType type, QVariant value)
{
    // Any null value becomes an invalid QVariant.
    if (IsNullData(value))
        return QVariant();
    // Most values come in their stored form already: kept as they are, without a copy.
    if (value.typeId() == StoredTypeId(type))
        return value;
    bool ok = true;
    switch (type) {
    case TField::ftSmallint:
    case TField::ftInteger:
    case TField::ftWord:
    case TField::ftAutoInc: {
        // A truth value becomes 0 or 1.
        if (value.typeId() == QMetaType::Bool)
            return QVariant(value.toBool() ? 1 : 0);
        const qlonglong n = value.toLongLong(&ok);
        // Example: "12.6" fails as a whole number, is read as 12.6 and rounds to 13; 3e9 is
        // outside the int range and becomes null.
        if (ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return QVariant(static_cast<int>(n));
        const double d = value.toDouble(&ok);
        return ok && std::fabs(d) < 2147483648.0 ? QVariant(static_cast<int>(std::llround(d))) : QVariant();
    }
    case TField::ftLargeint: {
        const qlonglong n = value.toLongLong(&ok);
        // No double path here: a text such as "12.5" becomes null.
        return ok ? QVariant(n) : QVariant();
    }
    case TField::ftBoolean: {
        // SQLite has no Boolean type: numbers (and texts) stand for truth values there.
        if (value.typeId() == QMetaType::Bool)
            return value;
        if (value.typeId() == QMetaType::QString) {
            // Texts go through truthOfText; one it cannot read becomes null.
            const int t = truthOfText(value.toString());
            return t < 0 ? QVariant() : QVariant(t == 1);
        }
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d != 0) : QVariant();
    }
    case TField::ftFloat:
    case TField::ftCurrency:
    case TField::ftBCD: {
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case TField::ftDate:
    case TField::ftTime:
    case TField::ftDateTime:
        switch (value.typeId()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            // A date-time in any other time spec is converted to local time first.
            return QVariant(DateTimeToDays(dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime()));
        }
        case QMetaType::QDate:
            return QVariant(DaysOf(value.toDate(), QTime(0, 0)));
        case QMetaType::QTime:
            return QVariant(value.toTime().msecsSinceStartOfDay() / MSecsPerDay);
        case QMetaType::QString: {
            // SQLite keeps dates as texts.
            double days = 0;
            return TextToDays(value.toString(), days) ? QVariant(days) : QVariant();
        }
        default: {
            const double d = value.toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        }
    case TField::ftBlob:
    case TField::ftBytes:
    case TField::ftVarBytes:
    case TField::ftGraphic:
    case TField::ftParadoxOle:
    case TField::ftDBaseOle:
    case TField::ftTypedBinary:
        return QVariant(value.toByteArray());
    default:
        // Binary values are decoded as UTF-8 for text fields.
        if (value.typeId() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        if (value.typeId() == QMetaType::QString)
            return value;
        return QVariant(value.toString());
    }
}

void TDataSet::DisableControls()
{
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    // An Enable without a matching Disable is ignored; only the last Enable signals, and it sends
    // both notices whether or not any were held back.
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    notifyPending_ = false;
    emit stateChanged();
    emit dataChanged(nullptr);
}

void TDataSet::SetState(TDataSetState state)
{
    if (state == state_)
        return;
    state_ = state;
    // While controls are disabled, the change is only marked as pending.
    if (disableCount_ > 0)
        notifyPending_ = true;
    else
        emit stateChanged();
}

void TDataSet::NotifyData(TField *field)
{
    if (disableCount_ > 0)
        notifyPending_ = true;
    else
        emit dataChanged(field);
}

// The base dataset reads nothing: it has no definitions of its own and FetchRows answers zero
// rows.
void TDataSet::InternalOpen() {}
void TDataSet::InternalClose() {}
void TDataSet::InternalPost(TRecordValues &, const TRecordValues *) {}
void TDataSet::InternalDelete(const TRecordValues &) {}

void TDataSet::InternalRefresh() {}

int TDataSet::FetchRows(int)
{
    return 0;
}

TField::TFieldType TDataSet::ColumnType(int column) const
{
    // A bound data field's type wins over its column definition; a column outside the definitions
    // gives ftUnknown.
    for (const TField *f : fields_)
        if (f->fieldKind_ == TField::fkData && f->column_ == column)
            return f->dataType_;
    return column >= 0 && column < fieldDefs_.size() ? fieldDefs_[column].DataType : TField::ftUnknown;
}

// Each DoX calls the handler X only when one is set.
#define KV_RUN_EVENT(name)                                                                                   \
    void TDataSet::Do##name()                                                                                \
    {                                                                                                        \
        if (name)                                                                                            \
            name(this);                                                                                      \
    }
KV_RUN_EVENT(BeforeOpen)
KV_RUN_EVENT(AfterOpen)
KV_RUN_EVENT(BeforeClose)
KV_RUN_EVENT(AfterClose)
KV_RUN_EVENT(BeforeInsert)
KV_RUN_EVENT(AfterInsert)
KV_RUN_EVENT(BeforeEdit)
KV_RUN_EVENT(AfterEdit)
KV_RUN_EVENT(BeforePost)
KV_RUN_EVENT(AfterPost)
KV_RUN_EVENT(BeforeCancel)
KV_RUN_EVENT(AfterCancel)
KV_RUN_EVENT(BeforeDelete)
KV_RUN_EVENT(AfterDelete)
KV_RUN_EVENT(BeforeScroll)
KV_RUN_EVENT(AfterScroll)
KV_RUN_EVENT(BeforeRefresh)
KV_RUN_EVENT(AfterRefresh)
KV_RUN_EVENT(OnNewRecord)
KV_RUN_EVENT(OnCalcFields)
#undef KV_RUN_EVENT

// ---- TDataSource ----------------------------------------------------------------------------

TDataSource::TDataSource(QObject *owner) : TComponent(owner) {}

void TDataSource::setDataSet(TDataSet *dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet) {
        // Notices are forwarded only while the source is enabled; the destruction of the dataset
        // always sends stateChange.
        connect(dataSet, &TDataSet::stateChanged, this, [this] {
            if (enabled_)
                emit stateChange();
        });
        connect(dataSet, &TDataSet::dataChanged, this, [this](TField *field) {
            if (enabled_)
                emit dataChange(field);
        });
        connect(dataSet, &TDataSet::updatingRecord, this, [this] {
            if (enabled_)
                emit updateData();
        });
        connect(dataSet, &QObject::destroyed, this, [this] { emit stateChange(); });
    }
    // Both notices go out after each change of dataset, so controls read their data again.
    emit stateChange();
    emit dataChange(nullptr);
}

void TDataSource::setEnabled(bool v)
{
    if (v == enabled_)
        return;
    enabled_ = v;
    emit stateChange();
}

TDataSet::TDataSetState TDataSource::State() const
{
    // A disabled source reports its dataset as inactive.
    return dataSet_ && enabled_ ? dataSet_->State() : TDataSet::dsInactive;
}

void TDataSource::Edit()
{
    // Edits start only with AutoEdit and only from browse state.
    if (autoEdit_ && State() == TDataSet::dsBrowse)
        dataSet_->Edit();
}

} // namespace kv
