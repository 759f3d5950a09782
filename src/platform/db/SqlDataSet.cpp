/*
 * Implements the datasets that read SQL results and write edits back to one table.
 * TSqlDataSet::ExecuteSelect drops any previous cursor, resolves a connected TDbConnection, runs
 * the select and reads column types in ReadColumns. On PostgreSQL's main connection it then
 * fetches every row at once; otherwise it keeps the cursor open and registers it as a pending
 * result. PrepareWriteBack then maps fields to table columns and picks the key that InternalPost
 * and InternalDelete build their where clauses from. Queries add SQL text with named parameters,
 * which can be filled from a master dataset, and TMetadata lists tables or columns instead of
 * running a statement.
 */
#include "platform/db/SqlDataSet.h"

#include "platform/db/SqliteResult.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <limits>

namespace kv {

namespace {

// The message raised whenever a write or check finds no record matching what was read
// (CheckOneRecord, CheckUnchanged, InternalPost, InternalDelete).
QString recordChanged()
{
    return QStringLiteral(
        "Este registro foi excluído ou alterado por outro usuário. Cancele e atualize para ver a "
        "versão atual.");
}

// Case-insensitive lookup of a field definition by name; the first match wins, and -1 means no
// field has that name.
int indexOfName(const QList<TFieldDef> &defs, const QString &name)
{
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Null-aware equality: two nulls (by IsNullData) are equal, a null never equals a non-null, and
// two non-nulls compare with QVariant's ==.
bool sameData(const QVariant &a, const QVariant &b)
{
    return IsNullData(a) ? IsNullData(b) : (!IsNullData(b) && a == b);
}

} // namespace

// ---- TParam, TParams ----------------------------------------------------------------------

void TParam::setAsDateTime(const QDateTime &v)
{
    // An invalid date-time is stored as null; a valid one is stored as its day count.
    value_ = v.isValid() ? Variant::date(DateTimeToDays(v)) : Variant::null();
}

TParam &TParams::operator[](int index)
{
    // Out-of-range indexes raise EDatabaseError instead of reaching the list.
    if (index < 0 || index >= items_.size())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[index];
}

const TParam &TParams::operator[](int index) const
{
    // The const overload reuses the non-const one, so both share the same bounds check.
    return const_cast<TParams &>(*this)[index];
}

TParam *TParams::FindParam(const QString &name)
{
    // The first parameter whose name matches, ignoring case; null when none matches.
    for (TParam &p : items_)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParam *TParams::FindParam(const QString &name) const
{
    return const_cast<TParams &>(*this).FindParam(name);
}

TParam &TParams::ParamByName(const QString &name)
{
    TParam *p = FindParam(name);
    // Unlike FindParam, a missing name is an error here.
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

// ---- TSqlDataSet --------------------------------------------------------------------------

TSqlDataSet::TSqlDataSet(QObject *owner) : TDataSet(owner) {}

TSqlDataSet::~TSqlDataSet()
{
    // Releasing here unregisters any pending result and gives a cursor connection back before the
    // dataset goes away.
    ReleaseCursor();
}

TDbConnection *TSqlDataSet::ResolveConnection()
{
    if (!connection_)
        Error(QStringLiteral("No database connection"));
    // Connect is called on every resolve, so callers always get an open connection; it throws
    // EDatabaseError when connecting fails.
    connection_->Connect();
    return connection_;
}

bool TSqlDataSet::CanModify() const
{
    // Writable only while open and only when PrepareWriteBack found a table to write to.
    return Active() && !updateTable_.isEmpty();
}

QString TSqlDataSet::LiveTable(const QString &) const
{
    // The base class names no live table, so its results stay read-only; TSqlQuery overrides this.
    return {};
}

void TSqlDataSet::InternalOpen()
{
    ExecuteSelect();
}

void TSqlDataSet::InternalRefresh()
{
    ExecuteSelect();
}

void TSqlDataSet::ExecuteSelect()
{
    // The old cursor goes first, so its cursor connection and pending-result registration are
    // released before the new statement runs.
    ReleaseCursor();
    Rows().clear();
    TDbConnection *connection = ResolveConnection();
    if (!connection)
        Error(QStringLiteral("No database connection"));
    QList<QVariant> values;
    const TParsedStatement statement = SelectStatement(values);
    if (statement.Text.trimmed().isEmpty())
        Error(QStringLiteral("No SQL statement available"));
    // The close link is rewired only when the connection changes: its disconnecting signal closes
    // this dataset.
    if (openConnection_ != connection) {
        disconnect(closeLink_);
        openConnection_ = connection;
        closeLink_ = connect(connection, &TDbConnection::disconnecting, this, [this] { Close(); });
    }
    // On PostgreSQL the result is read on a connection of its own, unless it names a session
    // table, which only the main connection sees.
    if (connection->Engine() == TDbConnection::engPostgreSQL && !connection->NamesSessionTable(statement.Text))
        cursorConnection_ = connection->AcquireCursorConnection();
    try {
        const QSqlDatabase database =
            cursorConnection_.isEmpty() ? connection->SqlDatabase() : QSqlDatabase::database(cursorConnection_, false);
        // SQLite results are read through SQLite's own interface, not QSqlQuery.
        if (connection->Engine() == TDbConnection::engSQLite) {
            sqliteCursor_ = ExecuteSqliteSelect(*connection, statement.Text, values);
            if (!sqliteCursor_->IsSelect())
                Error(QStringLiteral("The statement returns no rows (run it with ExecSQL)"));
            ReadColumns(sqliteCursor_->Record(), *connection);
        } else {
            cursor_ = std::make_unique<QSqlQuery>(ExecuteStatement(*connection, statement.Text, values, database));
            if (!cursor_->isSelect())
                Error(QStringLiteral("The statement returns no rows (run it with ExecSQL)"));
            ReadColumns(cursor_->record(), *connection);
        }
        // Main-connection results on SQLite and MySQL stay open and are registered, so a write
        // elsewhere first reads them to the end through RecordCount. A PostgreSQL result on a
        // cursor connection needs neither step.
        if (cursorConnection_.isEmpty() && connection->Engine() == TDbConnection::engPostgreSQL)
            FetchRows(std::numeric_limits<int>::max()); // its connection's next statement would drop the rest
        else if (cursorConnection_.isEmpty())
            RegisterPendingResult(this, *connection, [this] { RecordCount(); });
    } catch (...) {
        // Any failure releases the cursor as failed, so a cursor connection is closed rather than
        // reused, and the error is rethrown.
        ReleaseCursor(true);
        throw;
    }
    // statement_ is kept for RecordKeyColumns. Write-back is prepared last because it matches the
    // field definitions ReadColumns has just set.
    statement_ = statement.Text;
    PrepareWriteBack(LiveTable(statement.Text));
}

QList<int> TSqlDataSet::RecordKeyColumns()
{
    // A writable dataset already has its key, chosen by PrepareWriteBack.
    if (!updateTable_.isEmpty())
        return keyColumns_;
    // A read-only select on one table: its primary key, when the rows carry all of it.
    const QString table = SingleTableOf(statement_);
    if (table.isEmpty() || !openConnection_)
        return {};
    QList<int> key;
    const QList<TFieldDef> &defs = FieldDefs();
    // If one key column is missing from the result, no key is returned at all. For example, a
    // select of only "name" from a table keyed on "id" yields an empty key.
    for (const TTableColumn &c : TableColumns(*openConnection_, table)) {
        if (c.KeyOrdinal == 0)
            continue;
        const int def = indexOfName(defs, c.Name);
        if (def < 0)
            return {};
        key.append(def);
    }
    return key;
}

void TSqlDataSet::ReadColumns(const QSqlRecord &record, TDbConnection &connection)
{
    // Builds one field definition per result column and keeps their types in cursorTypes_, which
    // parallels the field definitions and is used to normalize fetched values.
    const int count = record.count();
    const TDbConnection::TEngine engine = connection.Engine();
    QList<TFieldDef> defs;
    QHash<QString, QList<TTableColumn>> tables;
    for (int i = 0; i < count; ++i) {
        const QSqlField f = record.field(i);
        TFieldDef def;
        def.Name = f.name();
        def.DataType = TField::ftUnknown;
        // PostgreSQL gives the type by id; a text size below zero, meaning unknown, is clamped to
        // 0.
        if (engine == TDbConnection::engPostgreSQL) {
            def.DataType = FieldTypeOfPostgresOid(f.typeID());
            def.NativeBoolean = def.DataType == TField::ftBoolean;
            if (def.DataType == TField::ftString)
                def.Size = std::max(0, f.length());
        } else if (engine == TDbConnection::engSQLite && !f.tableName().isEmpty()) {
            // SQLite reports the storage class of the first row's value; the declared type of
            // the table's column tells Booleans, small integers and dates apart.
            auto it = tables.find(f.tableName());
            // Each table's columns are looked up once per ReadColumns call and cached in `tables`.
            if (it == tables.end())
                it = tables.insert(f.tableName(), TableColumns(connection, f.tableName()));
            for (const TTableColumn &c : std::as_const(*it))
                if (c.Name.compare(def.Name, Qt::CaseInsensitive) == 0) {
                    def.DataType = FieldTypeOfDeclaredType(c.TypeName, &def.Size);
                    break;
                }
        }
        // Anything still untyped, on any engine, takes the type Qt reads the column as.
        if (def.DataType == TField::ftUnknown)
            def.DataType = FieldTypeOfMetaType(f.metaType());
        defs.append(def);
    }
    SetFieldDefs(defs);
    cursorTypes_.clear();
    for (const TFieldDef &d : std::as_const(defs))
        cursorTypes_.append(d.DataType);
}

// Appends up to `count` rows that KeepRow accepts and returns how many were kept; fewer than
// `count` means the result ended.
int TSqlDataSet::FetchRows(int count)
{
    if (sqliteCursor_)
        return FetchSqliteRows(count);
    if (!cursor_)
        return 0;
    TRowStore &rows = Rows();
    // Only columns present both in the result types and in the row store are filled.
    const int columns = std::min(static_cast<int>(cursorTypes_.size()), rows.columns());
    int read = 0;
    while (read < count) {
        // On the end of the result or an error, the cursor is released; it counts as failed only
        // when Qt reports an error, which is then raised.
        if (!cursor_->next()) {
            const QSqlError error = cursor_->lastError();
            cursor_->finish();
            ReleaseCursor(error.isValid());
            if (error.isValid())
                RaiseSqlError(error);
            break;
        }
        // A text equal to the one above it (a unit, a group) shares that row's copy.
        const std::span<const QVariant> above = rows.empty() ? std::span<const QVariant>() : rows[rows.size() - 1];
        const std::span<QVariant> row = rows.emplace_back();
        for (int i = 0; i < columns; ++i) {
            QVariant value = NormalizeValue(cursorTypes_[i], cursor_->value(i));
            if (!above.empty() && value.typeId() == QMetaType::QString) {
                const QVariant &same = above[i];
                if (same.typeId() == QMetaType::QString && *static_cast<const QString *>(same.constData()) ==
                                                               *static_cast<const QString *>(value.constData()))
                    value = same;
            }
            row[i] = std::move(value);
        }
        // A row this dataset has already written is dropped and not counted toward `count`.
        if (!KeepRow(row))
            continue;
        ++read;
    }
    return read;
}

// writtenKeys_ holds the keys of rows this dataset wrote while its own result was still being
// read. A fetched row with such a key is already in the store, so the row just appended is erased,
// and the key is removed so it suppresses only one row.
bool TSqlDataSet::KeepRow(std::span<const QVariant> row)
{
    if (writtenKeys_.isEmpty() || !writtenKeys_.remove(KeyText(row)))
        return true;
    // Already among the rows, as written here.
    Rows().erase(Rows().size() - 1);
    return false;
}

// Converts one SQLite cell to the stored form for `type`; `above` is the same column's cell in the
// previous row, or null.
QVariant TSqlDataSet::SqliteCell(const TSqliteResult &result, int column, TField::TFieldType type,
                                  const QVariant *above)
{
    // The usual cells go straight into their stored form; the rest as Qt's driver would read them.
    switch (result.Type(column)) {
    case TSqliteResult::ctNull:
        return QVariant();
    case TSqliteResult::ctInteger: {
        const qint64 n = result.Integer(column);
        switch (type) {
        case TField::ftSmallint:
        case TField::ftInteger:
        case TField::ftWord:
        case TField::ftAutoInc:
            // Integers that do not fit an int fall through to NormalizeValue. For example,
            // 3000000000 in an ftInteger column is larger than 2147483647, so it does not fit.
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return QVariant(static_cast<int>(n));
            break;
        case TField::ftLargeint:
            return QVariant(static_cast<qlonglong>(n));
        case TField::ftBoolean:
            return QVariant(n != 0);
        case TField::ftFloat:
        case TField::ftCurrency:
        case TField::ftBCD:
            return QVariant(static_cast<double>(n));
        default:
            break;
        }
        break;
    }
    case TSqliteResult::ctFloat:
        // A float value only goes straight into float, currency and BCD columns; for any other
        // type it is normalized.
        if (type == TField::ftFloat || type == TField::ftCurrency || type == TField::ftBCD)
            return QVariant(result.Float(column));
        break;
    case TSqliteResult::ctText:
        // Text is taken directly only for text field types, so a text cell in a number column is
        // still normalized.
        if (IsTextFieldType(type)) {
            // A text equal to the one above it (a unit, a group) shares that row's copy.
            const QUtf8StringView text = result.Utf8(column);
            if (above && above->typeId() == QMetaType::QString &&
                QAnyStringView::equal(*static_cast<const QString *>(above->constData()), text))
                return *above;
            return QVariant(text.toString());
        }
        break;
    default:
        break;
    }
    return NormalizeValue(type, result.Value(column));
}

// The SQLite counterpart of FetchRows, with the same KeepRow filtering and the same return value.
int TSqlDataSet::FetchSqliteRows(int count)
{
    TRowStore &rows = Rows();
    const int columns = std::min(static_cast<int>(cursorTypes_.size()), rows.columns());
    int read = 0;
    while (read < count) {
        bool more = false;
        try {
            // A failing step releases the cursor as failed before the error goes on; reaching the
            // end releases it normally.
            more = sqliteCursor_->Next();
        } catch (...) {
            ReleaseCursor(true);
            throw;
        }
        if (!more) {
            ReleaseCursor();
            break;
        }
        const std::span<const QVariant> above = rows.empty() ? std::span<const QVariant>() : rows[rows.size() - 1];
        const std::span<QVariant> row = rows.emplace_back();
        for (int i = 0; i < columns; ++i)
            row[i] = SqliteCell(*sqliteCursor_, i, cursorTypes_[i], above.empty() ? nullptr : &above[i]);
        if (!KeepRow(row))
            continue;
        ++read;
    }
    return read;
}

void TSqlDataSet::ReleaseCursor(bool failed)
{
    // Written keys only matter while the result they suppress is still being read, so they are
    // cleared with it.
    writtenKeys_.clear();
    UnregisterPendingResult(this);
    sqliteCursor_.reset();
    if (cursorConnection_.isEmpty()) {
        cursor_.reset();
        return;
    }
    // A result left unread is dropped with its connection rather than read to its end.
    const bool reusable = !failed && (!cursor_ || !cursor_->isActive());
    if (!reusable)
        QSqlDatabase::database(cursorConnection_, false).close();
    cursor_.reset();
    // openConnection_ must still be set here; InternalClose clears it only after this call.
    if (openConnection_)
        openConnection_->ReleaseCursorConnection(cursorConnection_, reusable);
    cursorConnection_.clear();
}

// Joins the key columns' values, each followed by 0x1f, with \x01 standing for null so that a null
// differs from an empty text. For example, the key (7, null) gives "7", 0x1f, \x01, 0x1f.
QString TSqlDataSet::KeyText(std::span<const QVariant> values) const
{
    QString text;
    for (int column : keyColumns_) {
        const QVariant &v = values[column];
        text += IsNullData(v) ? QStringLiteral("\x01") : v.toString();
        text += QChar(0x1f);
    }
    return text;
}

void TSqlDataSet::PrepareWriteBack(const QString &table)
{
    // Everything is reset first, so each early return below leaves the dataset read-only;
    // updateTable_ is set only at the very end.
    updateTable_.clear();
    tableColumns_.clear();
    keyColumns_.clear();
    primaryKey_ = false;
    const QList<TFieldDef> &defs = FieldDefs();
    tableColumnOf_ = QList<int>(defs.size(), -1);
    if (table.isEmpty() || !openConnection_)
        return;
    const QList<TTableColumn> columns = TableColumns(*openConnection_, table);
    QList<bool> used(columns.size(), false);
    bool any = false;
    // Each table column is matched to at most one field, ignoring case, and the first field with a
    // given name takes it; unmatched fields keep -1.
    for (int i = 0; i < defs.size(); ++i)
        for (int j = 0; j < columns.size(); ++j)
            if (!used[j] && columns[j].Name.compare(defs[i].Name, Qt::CaseInsensitive) == 0) {
                tableColumnOf_[i] = j;
                used[j] = true;
                any = true;
                break;
            }
    if (!any)
        return;
    // The primary key when the rows carry all of it; else every written column's old value.
    QList<std::pair<int, int>> key;
    bool wholeKey = true;
    for (int j = 0; j < columns.size(); ++j)
        if (columns[j].KeyOrdinal > 0) {
            const int def = static_cast<int>(tableColumnOf_.indexOf(j));
            if (def < 0)
                wholeKey = false;
            key.append({columns[j].KeyOrdinal, def});
        }
    // Rows that lack part of their table's key cannot be told apart: such a result stays
    // read-only rather than have one edit rewrite every row with the same values.
    if (!key.isEmpty() && !wholeKey)
        return;
    // Pairs sort by key ordinal, so keyColumns_ follows the key's declared order. For example,
    // (1,3) and (2,0) give keyColumns_ [3, 0].
    std::sort(key.begin(), key.end());
    primaryKey_ = !key.isEmpty();
    if (primaryKey_) {
        for (const auto &k : std::as_const(key))
            keyColumns_.append(k.second);
    } else {
        // With no primary key, every mapped column identifies the record.
        for (int i = 0; i < defs.size(); ++i)
            if (tableColumnOf_[i] >= 0)
                keyColumns_.append(i);
    }
    tableColumns_ = columns;
    updateTable_ = table;
}

void TSqlDataSet::InternalClose()
{
    // The cursor is released before openConnection_ is cleared, because ReleaseCursor hands the
    // cursor connection back through it.
    ReleaseCursor();
    disconnect(closeLink_);
    openConnection_ = nullptr;
    updateTable_.clear();
    tableColumns_.clear();
    keyColumns_.clear();
    tableColumnOf_.clear();
}

// The table's own spelling of a field's column, quoted by the driver; only valid for fields mapped
// to a column.
QString TSqlDataSet::Column(int def) const
{
    return openConnection_->SqlDatabase().driver()->escapeIdentifier(tableColumns_[tableColumnOf_[def]].Name,
                                                                     QSqlDriver::FieldName);
}

// Appends binds in the same order as the markers it writes. A null becomes "is null", since "= ?"
// never matches a null. For example, id=5 and name null give "id = ? and name is null" with binds
// [5].
QString TSqlDataSet::MatchCondition(const QList<int> &defs, const TRecordValues &record,
                                    QList<QVariant> &values) const
{
    QStringList parts;
    for (int def : defs) {
        if (IsNullData(record[def])) {
            parts.append(Column(def) + QStringLiteral(" is null"));
        } else {
            parts.append(Column(def) + QStringLiteral(" = ?"));
            values.append(BindStoredValue(record[def], ColumnType(def),
                                          tableColumns_[tableColumnOf_[def]].NativeBoolean));
        }
    }
    return parts.join(QStringLiteral(" and "));
}

// A table without a primary key names a record by all its values, which other records may
// share: the change is refused unless exactly one record has them.
void TSqlDataSet::CheckOneRecord(const QString &where, const QList<QVariant> &values) const
{
    if (primaryKey_)
        return;
    // The count uses the same where clause and binds the write will use.
    QSqlQuery q =
        ExecuteStatement(*openConnection_,
                         QStringLiteral("select count(*) from %1 where %2").arg(updateTable_, where), values);
    // A count that returns no row is treated as 0, meaning the record is gone.
    const qlonglong count = q.next() ? q.value(0).toLongLong() : 0;
    if (count == 0)
        DatabaseError(recordChanged());
    if (count > 1)
        DatabaseError(
            QStringLiteral("Este registro não pode ser gravado: há %1 outro(s) com os mesmos valores e "
                           "nada os distingue. Cancele e peça uma chave primária para a tabela a quem "
                           "cuida do banco de dados.")
                .arg(count - 1));
}

// Reads the record's current values by key and compares them, normalized, with what was read. Any
// difference means another user changed the record.
void TSqlDataSet::CheckUnchanged(const QList<int> &defs, const TRecordValues &old) const
{
    // Without a key the values are all a record has to be found by.
    if (!primaryKey_)
        DatabaseError(recordChanged());
    QList<QVariant> keyValues;
    const QString where = MatchCondition(keyColumns_, old, keyValues);
    QStringList names;
    for (int def : defs)
        names.append(Column(def));
    QSqlQuery q = ExecuteStatement(*openConnection_,
                                   QStringLiteral("select %1 from %2 where %3")
                                       .arg(names.join(QStringLiteral(", ")), updateTable_, where),
                                   keyValues);
    if (!q.next())
        DatabaseError(recordChanged());
    for (int k = 0; k < defs.size(); ++k)
        if (!sameData(NormalizeColumn(defs[k], q.value(k)), old[defs[k]]))
            DatabaseError(QStringLiteral(
                "Outro usuário alterou este registro. Cancele e atualize para ver a versão atual."));
}

// Fills only mapped fields from the returned columns, matched by name ignoring case.
void TSqlDataSet::ReadBack(QSqlQuery &query, TRecordValues &values) const
{
    const QSqlRecord record = query.record();
    const QList<TFieldDef> &defs = FieldDefs();
    for (int c = 0; c < record.count(); ++c) {
        const int def = indexOfName(defs, record.fieldName(c));
        if (def >= 0 && tableColumnOf_[def] >= 0)
            values[def] = NormalizeColumn(def, query.value(c));
    }
}

void TSqlDataSet::InternalPost(TRecordValues &values, const TRecordValues *old)
{
    // Without a connection or a write-back table the dataset is read-only, so posting is an error.
    if (!openConnection_ || updateTable_.isEmpty())
        ReadOnlyDataError();
    TDbConnection &connection = *openConnection_;
    // PostgreSQL and SQLite (3.35 on) hand back the written row with its defaults and
    // generated keys; MySQL gives the generated key only.
    const bool returning = connection.Engine() != TDbConnection::engMySQL;
    QStringList names;
    QList<QVariant> binds;
    QString sql;
    if (!old) {
        QStringList marks;
        // Inserts name only mapped, non-null values, so columns left null take their table
        // defaults.
        for (int i = 0; i < values.size(); ++i)
            if (tableColumnOf_[i] >= 0 && !IsNullData(values[i])) {
                names.append(Column(i));
                marks.append(QStringLiteral("?"));
                binds.append(BindStoredValue(values[i], ColumnType(i),
                                             tableColumns_[tableColumnOf_[i]].NativeBoolean));
            }
        // With nothing to insert, PostgreSQL and SQLite use "default values" and MySQL uses "()
        // values ()".
        if (names.isEmpty())
            sql = QStringLiteral("insert into %1 %2")
                      .arg(updateTable_,
                           returning ? QStringLiteral("default values") : QStringLiteral("() values ()"));
        else
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(updateTable_, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (returning)
            sql += QStringLiteral(" returning *");
        QSqlQuery q = Write(sql, binds, false);
        if (returning) {
            if (q.next())
                ReadBack(q, values);
        } else if (keyColumns_.size() == 1 && IsNullData(values[keyColumns_[0]]) &&
                   q.lastInsertId().isValid()) {
            values[keyColumns_[0]] = NormalizeColumn(keyColumns_[0], q.lastInsertId());
        }
        // The key is remembered so the same row is not appended again when the open result reaches
        // it.
        if (ReadsOnOwnConnection())
            writtenKeys_.insert(KeyText(CellsOf(values)));
        return;
    }
    // Where changed: the record is written only while it still holds, besides its key, what was
    // read in the columns this edit changes, so that no other user's change is overwritten
    // unseen; changes to its other columns stay.
    QList<int> guarded = keyColumns_;
    for (int i = 0; i < values.size(); ++i) {
        if (tableColumnOf_[i] < 0)
            continue;
        if (sameData(values[i], (*old)[i]))
            continue;
        names.append(Column(i) + QStringLiteral(" = ?"));
        binds.append(
            BindStoredValue(values[i], ColumnType(i), tableColumns_[tableColumnOf_[i]].NativeBoolean));
        if (!guarded.contains(i))
            guarded.append(i);
    }
    // A post that changes no mapped column writes nothing.
    if (names.isEmpty())
        return;
    QList<QVariant> whereValues;
    const QString where = MatchCondition(guarded, *old, whereValues);
    CheckOneRecord(where, whereValues);
    sql = QStringLiteral("update %1 set %2 where ").arg(updateTable_, names.join(QStringLiteral(", ")));
    const QString back = returning ? QStringLiteral(" returning *") : QString();
    // The set binds come first and the where binds second, matching the order of the markers.
    QSqlQuery q = Write(sql + where + back, binds + whereValues, false);
    bool written = returning ? q.next() : q.numRowsAffected() > 0;
    if (!written) {
        // The database may spell a value otherwise than this layer binds it (a date kept as
        // '2024-01-31', a truth value as -1): the record is written by its key alone once its
        // values, read as the rows are read, show that nobody changed it.
        CheckUnchanged(guarded, *old);
        QList<QVariant> keyValues;
        const QString byKey = MatchCondition(keyColumns_, *old, keyValues);
        q = Write(sql + byKey + back, binds + keyValues, false);
        written = returning ? q.next() : q.numRowsAffected() > 0;
        if (!written)
            DatabaseError(recordChanged());
    }
    if (returning)
        ReadBack(q, values);
    if (ReadsOnOwnConnection())
        writtenKeys_.insert(KeyText(CellsOf(values)));
}

// Runs a write as the pending-result writer, so only this dataset's own open result is left
// unread. Refusals a user can mend are reworded with the fields' display names, keeping the
// database's native code.
QSqlQuery TSqlDataSet::Write(const QString &statement, const QList<QVariant> &values, bool deleting)
{
    try {
        // The rest of this dataset's own result is read on after the write: its written keys
        // keep it from coming twice.
        const PendingResultWriter writer(this);
        return ExecuteStatement(*openConnection_, statement, values);
    } catch (const EDatabaseError &error) {
        const QString words = RefusedWriteMessage(error, deleting, [this](const QString &column) {
            const TField *field = FindField(column);
            return field ? field->DisplayName() : column;
        });
        if (words.isEmpty())
            throw;
        throw EDatabaseError(words, error.nativeCode());
    }
}

void TSqlDataSet::InternalDelete(const TRecordValues &values)
{
    if (!openConnection_ || updateTable_.isEmpty())
        ReadOnlyDataError();
    // By the key alone: a delete changes no column, and the record the user chose goes even
    // when another user has changed some of its values since.
    QList<QVariant> binds;
    // For a keyless table, keyColumns_ is every mapped column, so CheckOneRecord must find exactly
    // one match.
    const QString where = MatchCondition(keyColumns_, values, binds);
    CheckOneRecord(where, binds);
    QSqlQuery q = Write(QStringLiteral("delete from %1 where %2").arg(updateTable_, where), binds, true);
    // No affected row means the record was already deleted or changed.
    if (q.numRowsAffected() == 0)
        DatabaseError(recordChanged());
}

void TSqlDataSet::FollowMaster(TDataSource *masterSource, TField *field)
{
    TDataSet *master = masterSource ? masterSource->DataSet() : nullptr;
    // Only a change of the whole master record reopens this dataset; a single field change
    // (non-null `field`) is ignored, as is a master that is this dataset or is closed.
    if (field || !Active() || !master || master == this || !master->Active())
        return;
    DisableControls();
    try {
        Close();
        Open();
    } catch (...) {
        // Controls are enabled again on both paths, so a failed reopen does not leave them
        // disabled.
        EnableControls();
        throw;
    }
    EnableControls();
}

// ---- Queries ------------------------------------------------------------------------------

TCustomSqlQuery::TCustomSqlQuery(QObject *owner) : TSqlDataSet(owner) {}

void TCustomSqlQuery::setSQL(const QStringList &lines)
{
    // The dataset is closed before its text changes, so the open result always matches sql_.
    Close();
    sql_ = lines;
    // The parameters of the new text, keeping the values of those whose names remain.
    TParams fresh;
    for (const QString &name : ParseStatement(SQLText()).Markers) {
        // A name that appears more than once gives one parameter; values carry over by name,
        // ignoring case.
        if (fresh.FindParam(name))
            continue;
        TParam p(name);
        if (const TParam *old = params_.FindParam(name))
            p.setValue(old->Value());
        fresh.Add(p);
    }
    params_ = fresh;
}

TParsedStatement TCustomSqlQuery::BoundStatement(QList<QVariant> &values)
{
    // Each bind copies into every parameter the master's field of the same name, if the master is
    // open and is another dataset.
    if (dataSource_ && dataSource_->DataSet() && dataSource_->DataSet()->Active() &&
        dataSource_->DataSet() != this) {
        TDataSet *master = dataSource_->DataSet();
        for (TParam &p : params_)
            if (TField *f = master->FindField(p.Name()))
                p.setValue(f->Value());
    }
    TParsedStatement statement = ParseStatement(SQLText());
    // One value is added per marker, so a repeated name binds twice; a marker with no parameter
    // binds null.
    for (const QString &name : std::as_const(statement.Markers)) {
        const TParam *p = params_.FindParam(name);
        values.append(p ? BindValue(p->Value()) : QVariant());
    }
    return statement;
}

TParsedStatement TCustomSqlQuery::SelectStatement(QList<QVariant> &values)
{
    return BoundStatement(values);
}

void TCustomSqlQuery::ExecSQL()
{
    TDbConnection *connection = ResolveConnection();
    if (!connection)
        Error(QStringLiteral("No database connection"));
    QList<QVariant> values;
    const TParsedStatement statement = BoundStatement(values);
    if (statement.Text.trimmed().isEmpty())
        Error(QStringLiteral("No SQL statement available"));
    // Runs on the main connection; rowsAffected_ takes Qt's count, which is -1 when the driver
    // cannot tell it.
    QSqlQuery q = ExecuteStatement(*connection, statement.Text, values);
    rowsAffected_ = q.numRowsAffected();
}

void TCustomSqlQuery::setDataSource(TDataSource *source)
{
    if (source == dataSource_)
        return;
    // Every connection from the old source to this query is removed before the new one is linked.
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
    dataSource_ = source;
    if (source)
        connect(source, &TDataSource::dataChange, this,
                [this](TField *field) { FollowMaster(dataSource_, field); });
}

TSqlQuery::TSqlQuery(QObject *owner) : TCustomSqlQuery(owner) {}

QString TSqlQuery::LiveTable(const QString &statement) const
{
    // Writable only when requestLive_ is set and the statement reads a single table.
    return requestLive_ ? SingleTableOf(statement) : QString();
}

TReadOnlyQuery::TReadOnlyQuery(QObject *owner) : TCustomSqlQuery(owner) {}

TMetadata::TMetadata(QObject *owner) : TSqlDataSet(owner) {}

// Gives no statement; InternalOpen is overridden, so ExecuteSelect never runs for metadata.
TParsedStatement TMetadata::SelectStatement(QList<QVariant> &)
{
    return {};
}

void TMetadata::InternalOpen()
{
    TDbConnection *connection = ResolveConnection();
    TRowStore &rows = Rows();
    // mdTables gives one row per table name; any other type lists the columns of tableName_, which
    // is empty when that table is not found.
    if (metadataType_ == mdTables) {
        SetFieldDefs({TFieldDef{QStringLiteral("TABLE_NAME"), TField::ftString, 0, false, false}});
        for (const QString &name : connection->GetTableNames())
            rows.push_back(TRecordValues{name});
        return;
    }
    SetFieldDefs({TFieldDef{QStringLiteral("COLUMN_NAME"), TField::ftString, 0, false, false},
                  TFieldDef{QStringLiteral("TYPE_NAME"), TField::ftString, 0, false, false},
                  TFieldDef{QStringLiteral("NOT_NULL"), TField::ftBoolean, 0, false, false},
                  TFieldDef{QStringLiteral("PRIMARY_KEY"), TField::ftInteger, 0, false, false}});
    for (const TTableColumn &c : TableColumns(*connection, tableName_))
        rows.push_back(TRecordValues{c.Name, c.TypeName, c.NotNull, c.KeyOrdinal});
}

} // namespace kv
