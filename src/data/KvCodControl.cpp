/*
 * Implements the document-number edit's focus flow and its work-table copying. Entering
 * (focusInEvent, then DoEnter) proposes a number from NextMaxCode on AuxQuery. Leaving
 * (focusOutEvent, then DoExit) locates the typed number, then inserts, asks or cancels, and
 * reloads the detail datasets. A leaving that fails keeps the focus here. inside_ spans the time
 * from entering to a successful leaving, so focus that comes back after a refusal does not propose
 * a number again. PrepareWorkTable builds the session's temporary work table from the detail
 * table's columns, LoadWorkCopy fills it, and SaveWorkCopy writes it back in one transaction; the
 * detail datasets are closed before the work table changes and reopened after.
 */
#include "data/KvCodControl.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/db/SqlText.h"
#include "shared/KvRoutines.h"

#include <QFocusEvent>
#include <QSqlDriver>
#include <QSqlError>

#include <algorithm>

namespace kv {

namespace {

// Whether this session has its own temporary table `name` (MySQL keeps no catalog of them: its
// statement says "if not exists" instead).
bool sessionHasTable(TDbConnection &connection, const QString &name)
{
    QString sql;
    switch (connection.Engine()) {
    case TDbConnection::engSQLite:
        sql = QStringLiteral(
            "select 1 from sqlite_temp_master where type = 'table' and lower(name) = lower(?)");
        break;
    case TDbConnection::engPostgreSQL:
        sql = QStringLiteral(
            "select 1 from pg_class where relnamespace = pg_my_temp_schema() and relname = lower(?)");
        break;
    case TDbConnection::engMySQL:
        // A false result makes PrepareWorkTable always issue its "if not exists" statement on
        // MySQL.
        return false;
    }
    // True when the catalog query yields a row.
    return ExecuteStatement(connection, sql, {name}).next();
}

} // namespace

TKvCodControl::TKvCodControl(QWidget *parent) : TRxSpinEdit(parent)
{
    setCursor(Qt::PointingHandCursor);
}

TTable *TKvCodControl::DocumentTable() const
{
    // Null when there is no DataSource or its dataset is not a TTable.
    return dataSource_ ? qobject_cast<TTable *>(dataSource_->DataSet()) : nullptr;
}

TTable *TKvCodControl::CheckedTable() const
{
    TTable *table = DocumentTable();
    if (!table)
        MsgAbortText(QStringLiteral("Não foi informado Table"));
    // Both names are checked as plain identifiers before any caller puts them into SQL.
    CheckedSqlName(this, table->TableName());
    CheckedSqlName(this, codField_);
    return table;
}

int TKvCodControl::CurrentNumber() const
{
    // Each caller in this file has obtained the table through DocumentTable or CheckedTable first.
    return DocumentTable()->FieldByName(codField_)->AsInteger();
}

void TKvCodControl::focusInEvent(QFocusEvent *event)
{
    TRxSpinEdit::focusInEvent(event);
    if (inside_)
        return; // back after a refused leaving, or from a popup or another window
    inside_ = true;
    // The result of runGuarded is ignored here, so a failed entering still counts as inside.
    runGuarded([this] { DoEnter(); });
}

void TKvCodControl::focusOutEvent(QFocusEvent *event)
{
    // The typed text becomes the value first.
    TRxSpinEdit::focusOutEvent(event);
    // Nothing runs when no entering was recorded or when FocusStaysInside reports that the focus
    // has not really left.
    if (!inside_ || FocusStaysInside(this, event))
        return;
    // Only a successful leaving clears inside_; after a failure it stays true, so the setFocus
    // below does not run DoEnter again.
    if (runGuarded([this] { DoExit(); })) {
        inside_ = false;
        return;
    }
    // A leaving that failed did not happen: the focus stays here, without a new visit.
    setFocus(Qt::OtherFocusReason);
}

void TKvCodControl::DoEnter()
{
    // Without AuxQuery no next number can be computed, so entering proposes nothing.
    if (!auxQuery_)
        return;
    TTable *table = DocumentTable();
    if (!table) {
        MsgInfo({QStringLiteral("Não foi informado Table")});
        return;
    }
    if (autoIncCod_) {
        // Checked here too, so that a refusal names this control rather than its query.
        CheckedSqlName(this, table->TableName());
        CheckedSqlName(this, codField_);
        setRoundedValue(NextMaxCode(auxQuery_, table->TableName(), codField_).toInt32());
    }
}

void TKvCodControl::DoExit()
{
    // Without a document table there is nothing to position (entering has said so).
    TTable *table = DocumentTable();
    if (!table)
        return;
    CheckedSqlName(this, codField_);
    // The typed number is located in the document table before anything compares numbers.
    LocateKey(table, codField_, {Variant::integer(AsInteger())});
    // With InsertData off, every leaving goes back to the current document.
    if (insertData_) {
        // A mismatch means the locate did not land on the typed number: typed 120 while the table
        // stays on 87 asks whether to insert document 120.
        if (CurrentNumber() != AsInteger())
            AskNewRecord(insertMsg_);
        else if (auxQueryTmp_)
            LoadWorkCopy();
    } else {
        CancelDocument();
    }
    // Closing and then reopening makes the details re-read the document that is now current.
    CloseDetails();
    OpenDetails();
}

void TKvCodControl::AskNewRecord(QString message)
{
    // The handler edits this by-value copy, and the edited text is what gets asked.
    if (OnAskNewRecord)
        OnAskNewRecord(this, message);
    if (MsgConfirm({message}))
        InsertDocument();
    else
        CancelDocument();
}

void TKvCodControl::InsertDocument()
{
    TTable *table = CheckedTable();
    const int value = AsInteger();
    if (garantirSequencia_) {
        const int current = CurrentNumber();
        // With the current number 87, typing 89 is refused, the value is reset to 88 and focus
        // returns. 88 passes, and so does 50, because only higher numbers are tested.
        if (value > current && value != current + 1) {
            MsgError({QStringLiteral("Não é possível criar o documento ->"), Variant::integer(value),
                      QStringLiteral("o proximo documento devera ser"), Variant::integer(current + 1)});
            setRoundedValue(current + 1);
            setFocus(Qt::OtherFocusReason);
            throw EAbort();
        }
    }
    table->Insert();
    table->FieldByName(codField_)->setAsInteger(value);
    // Without AutoPost the new record stays in insert state.
    if (autoPost_)
        table->Post();
    // The new document starts with an empty work table; the details are closed while it is
    // emptied.
    if (!tmpTableName_.isEmpty() && auxQueryTmp_) {
        CloseDetails();
        EmptyWorkTable();
        OpenDetails();
    }
    if (OnInsert)
        OnInsert(this);
}

void TKvCodControl::CancelDocument()
{
    if (OnCancelInsert)
        OnCancelInsert(this);
    // Called only for its checks; the table it returns is unused.
    CheckedTable();
    // The edit goes back to the number of the record the table stands on.
    setRoundedValue(CurrentNumber());
    if (!tmpTableName_.isEmpty() && auxQueryTmp_)
        LoadWorkCopy();
}

void TKvCodControl::EmptyWorkTable()
{
    // Makes sure the table exists before its rows are deleted.
    PrepareWorkTable();
    KvSql(auxQueryTmp_, QStringLiteral("Delete From ") + CheckedSqlName(this, tmpTableName_) + u' ');
}

SqlName TKvCodControl::DetailTableName() const
{
    CheckedSqlName(this, tmpTableName_);
    // The whole name is checked first, then the name without its first three characters:
    // "tmpItens" gives "Itens".
    return CheckedSqlName(this, tmpTableName_.mid(3));
}

TDbConnection &TKvCodControl::WorkConnection() const
{
    if (!auxQueryTmp_)
        MsgAbortText(QStringLiteral("Não foi definido o AuxQueryTmp em ") + objectName());
    return *auxQueryTmp_->Database()->Connection();
}

void TKvCodControl::PrepareWorkTable()
{
    const SqlName detailTable = DetailTableName();
    const SqlName workTable = CheckedSqlName(this, tmpTableName_);
    TDbConnection &connection = WorkConnection();
    connection.AddSessionTable(workTable.Text());
    // An existing work table is kept with its rows.
    if (sessionHasTable(connection, workTable.Text()))
        return;
    const QList<TTableColumn> columns = TableColumns(connection, detailTable.Text());
    // An empty column list means the detail table does not exist.
    if (columns.isEmpty())
        MsgAbortText(
            QStringLiteral("A tabela \"") + detailTable +
            QStringLiteral("\" não existe no banco de dados: não há onde ler os itens do documento."));
    // A temporary table is seen by its own session only and is found before the database's
    // tables, so a shared table of the same name (older databases have one) stays untouched.
    const QSqlDriver *driver = connection.SqlDatabase().driver();
    QStringList definitions;
    QList<std::pair<int, QString>> keyColumns;
    for (const TTableColumn &c : columns) {
        const QString name = driver->escapeIdentifier(c.Name, QSqlDriver::FieldName);
        // A column Qtd of type numeric(10,2) marked not null gives "Qtd numeric(10,2) not null",
        // with Qtd escaped by the driver; trimmed drops the trailing space when the type name is
        // empty.
        definitions.append((name + u' ' + c.TypeName).trimmed() +
                           (c.NotNull ? QStringLiteral(" not null") : QString()));
        if (c.KeyOrdinal > 0)
            keyColumns.append({c.KeyOrdinal, name});
    }
    // Sorting by key ordinal keeps the detail table's key order: {(2, Item), (1, Cod)} gives
    // "primary key (Cod, Item)".
    std::sort(keyColumns.begin(), keyColumns.end());
    QStringList key;
    for (const auto &column : std::as_const(keyColumns))
        key.append(column.second);
    if (!key.isEmpty())
        definitions.append(QStringLiteral("primary key (") + key.join(QStringLiteral(", ")) + u')');
    ExecuteStatement(connection,
                     QStringLiteral("create temporary table if not exists ") + workTable +
                         QStringLiteral(" (") + definitions.join(QStringLiteral(", ")) + u')',
                     {});
}

void TKvCodControl::SaveWorkCopy()
{
    const SqlName detailTable = DetailTableName();
    const SqlName workTable = CheckedSqlName(this, tmpTableName_);
    const SqlName codField = CheckedSqlName(this, codField_);
    // The document and its active detail datasets leave edit mode before the copy, so pending
    // edits are in the tables.
    CheckedTable()->CheckBrowseMode();
    for (TDataSet *detail : {detDataSet_.data(), detDataSet2_.data()})
        if (detail && detail->Active())
            detail->CheckBrowseMode();
    TDbConnection &connection = WorkConnection();
    PrepareWorkTable();
    QSqlDatabase db = connection.SqlDatabase();
    QStringList names;
    // The column list comes from the detail table, which the work table was made from, so
    // insert-select pairs the same names.
    for (const TTableColumn &c : TableColumns(connection, detailTable.Text()))
        names.append(db.driver()->escapeIdentifier(c.Name, QSqlDriver::FieldName));
    const QString list = names.join(QStringLiteral(", "));
    // The record's stored number, not the edit's value, picks the rows to replace.
    const QList<QVariant> number{CurrentNumber()};
    // The delete and the insert apply together or not at all.
    if (!db.transaction())
        RaiseSqlError(db.lastError());
    try {
        ExecuteStatement(connection,
                         QStringLiteral("delete from %1 where %2 = ?").arg(detailTable.Text(), codField.Text()), number);
        ExecuteStatement(connection,
                         QStringLiteral("insert into %1 (%2) select %2 from %3 where %4 = ?")
                             .arg(detailTable.Text(), list, workTable.Text(), codField.Text()),
                         number);
    } catch (const EDatabaseError &error) {
        db.rollback();
        // Column names in the refusal are replaced by detDataSet_'s field display names where it
        // has such a field; an empty message rethrows the original error unchanged.
        const QString words = RefusedWriteMessage(error, false, [this](const QString &column) {
            const TField *field = detDataSet_ ? detDataSet_->FindField(column) : nullptr;
            return field ? field->DisplayName() : column;
        });
        if (words.isEmpty())
            throw;
        throw EDatabaseError(words, error.nativeCode());
    } catch (...) {
        // Any other failure also rolls back before it propagates.
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        // A failed commit leaves SQLite's transaction open: end it, so that later writes land.
        const QSqlError error = db.lastError();
        db.rollback();
        RaiseSqlError(error);
    }
}

void TKvCodControl::LoadWorkCopy()
{
    const SqlName codField = CheckedSqlName(this, codField_);
    CloseDetails();
    EmptyWorkTable();
    const SqlName detailTable = DetailTableName();
    // Selects the typed number's rows from the detail table into AuxQuery, bound as :D1.
    KvSql(auxQuery_,
          QStringLiteral("Select *From ") + detailTable + QStringLiteral(" Where ") + codField +
              QStringLiteral(" = :D1"),
          {Variant::integer(AsInteger())});
    // Without a query KvSql has reported it: there are no rows to copy.
    if (!auxQuery_)
        throw EAbort();
    // A local table on AuxQueryTmp's database names the work table as the batch move's
    // destination.
    TTable workTable;
    workTable.setDatabaseName(auxQueryTmp_->DatabaseName());
    workTable.setTableName(tmpTableName_);
    TBatchMove move;
    move.setSource(auxQuery_);
    move.setDestination(&workTable);
    // Append mode adds AuxQuery's rows to the work table, which was emptied above.
    move.setMode(TBatchMove::batAppend);
    move.Execute();
    OpenDetails();
}

void TKvCodControl::CloseDetails()
{
    // Only active datasets are closed.
    for (TDataSet *detail : {detDataSet_.data(), detDataSet2_.data()})
        if (detail && detail->Active())
            detail->Close();
}

void TKvCodControl::OpenDetails()
{
    // Every dataset that is set is opened, whether it was active before or not.
    for (TDataSet *detail : {detDataSet_.data(), detDataSet2_.data()})
        if (detail)
            detail->Open();
}

void RegisterKvCodControl()
{
    RegisterControlClass<TKvCodControl>("TKvCodControl");
}

} // namespace kv
