#include "data/KvCodControl.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/db/SqlText.h"
#include "shared/KvRoutines.h"

#include <QFocusEvent>

namespace kv {

namespace {

// Names go into the statements' text: only plain identifiers do.
void checkName(const TKvCodControl *control, const QString &name)
{
    if (!IsPlainIdentifier(name))
        MsgAbortText(QStringLiteral("Nome inválido em ") + control->objectName() + QStringLiteral(": \"") +
                     name + u'"');
}

} // namespace

TKvCodControl::TKvCodControl(QWidget *parent) : TRxSpinEdit(parent)
{
    setCursor(Qt::PointingHandCursor);
}

TTable *TKvCodControl::DocumentTable() const
{
    return dataSource_ ? qobject_cast<TTable *>(dataSource_->DataSet()) : nullptr;
}

TTable *TKvCodControl::CheckedTable() const
{
    TTable *table = DocumentTable();
    if (!table)
        MsgAbortText(QStringLiteral("Não foi informado Table"));
    checkName(this, table->TableName());
    checkName(this, codField_);
    return table;
}

int TKvCodControl::CurrentNumber() const
{
    return DocumentTable()->FieldByName(codField_)->AsInteger();
}

void TKvCodControl::focusInEvent(QFocusEvent *event)
{
    TRxSpinEdit::focusInEvent(event);
    if (inside_)
        return; // back after a refused leaving, or from a popup or another window
    inside_ = true;
    runGuarded([this] { DoEnter(); });
}

void TKvCodControl::focusOutEvent(QFocusEvent *event)
{
    // The typed text becomes the value first.
    TRxSpinEdit::focusOutEvent(event);
    if (!inside_ || FocusStaysInside(this, event))
        return;
    if (runGuarded([this] { DoExit(); })) {
        inside_ = false;
        return;
    }
    // A leaving that failed did not happen: the focus stays here, without a new visit.
    setFocus(Qt::OtherFocusReason);
}

void TKvCodControl::DoEnter()
{
    if (!auxQuery_)
        return;
    TTable *table = DocumentTable();
    if (!table) {
        MsgInfo({QStringLiteral("Não foi informado Table")});
        return;
    }
    if (autoIncCod_) {
        checkName(this, table->TableName());
        checkName(this, codField_);
        setRoundedValue(NextMaxCode(auxQuery_, table->TableName(), codField_).toInt32());
    }
}

void TKvCodControl::DoExit()
{
    // Without a document table there is nothing to position (entering has said so).
    TTable *table = DocumentTable();
    if (!table)
        return;
    checkName(this, codField_);
    LocateKey(table, codField_, {Variant::integer(AsInteger())});
    if (insertData_) {
        if (CurrentNumber() != AsInteger())
            AskNewRecord(insertMsg_);
        else if (auxQueryTmp_)
            LoadWorkCopy();
    } else {
        CancelDocument();
    }
    CloseDetails();
    OpenDetails();
}

void TKvCodControl::AskNewRecord(QString message)
{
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
    if (autoPost_)
        table->Post();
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
    CheckedTable();
    setRoundedValue(CurrentNumber());
    if (!tmpTableName_.isEmpty() && auxQueryTmp_)
        LoadWorkCopy();
}

void TKvCodControl::EmptyWorkTable()
{
    checkName(this, tmpTableName_);
    KvSql(auxQueryTmp_, QStringLiteral("Delete From ") + tmpTableName_ + u' ');
}

void TKvCodControl::LoadWorkCopy()
{
    checkName(this, codField_);
    CloseDetails();
    EmptyWorkTable();
    const QString detailTable = tmpTableName_.mid(3);
    checkName(this, detailTable);
    KvSql(auxQuery_,
          QStringLiteral("Select *From ") + detailTable + QStringLiteral(" Where ") + codField_ +
              QStringLiteral(" = :D1"),
          {Variant::integer(AsInteger())});
    // Without a query KvSql has reported it: there are no rows to copy.
    if (!auxQuery_)
        throw EAbort();
    TTable workTable;
    workTable.setDatabaseName(auxQueryTmp_->DatabaseName());
    workTable.setTableName(tmpTableName_);
    TBatchMove move;
    move.setSource(auxQuery_);
    move.setDestination(&workTable);
    move.setMode(TBatchMove::batAppend);
    move.Execute();
    OpenDetails();
}

void TKvCodControl::CloseDetails()
{
    for (TDataSet *detail : {detDataSet_.data(), detDataSet2_.data()})
        if (detail && detail->Active())
            detail->Close();
}

void TKvCodControl::OpenDetails()
{
    for (TDataSet *detail : {detDataSet_.data(), detDataSet2_.data()})
        if (detail)
            detail->Open();
}

void RegisterKvCodControl()
{
    RegisterControlClass<TKvCodControl>("TKvCodControl");
}

} // namespace kv
