#pragma once

#include "platform/core/Controls.h"
#include "platform/db/Bde.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlText.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace kv {

// The document number of a document form (an order, an invoice): a whole-number spin edit that
// proposes the next free number on entering and, on leaving, positions the document table
// (DataSource's dataset, a TTable) on the typed number or offers to insert a new document with
// it. The detail rows of the chosen document are copied into a work table (TmpTableName) from
// the detail table whose name is the work table's without its first three characters; the
// detail datasets are reopened after each change of document. The work table is a temporary
// table of AuxQueryTmp's connection, made with the detail table's columns and key: each clerk
// works on a copy no other session sees or empties, and the server drops it when the session
// ends. SaveWorkCopy writes it back. Table and field names are checked to be plain identifiers
// before they reach SQL.
class TKvCodControl : public TRxSpinEdit {
    Q_OBJECT
    Q_PROPERTY(Qt::CursorShape Cursor READ Cursor WRITE setCursorShape)
    Q_PROPERTY(bool GarantirSequencia READ GarantirSequencia WRITE setGarantirSequencia)
    Q_PROPERTY(bool InsertData READ InsertData WRITE setInsertData)
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(kv::TDataSet *DetDataSet READ DetDataSet WRITE setDetDataSet)
    Q_PROPERTY(kv::TDataSet *DetDataSet2 READ DetDataSet2 WRITE setDetDataSet2)
    Q_PROPERTY(kv::TQuery *AuxQuery READ AuxQuery WRITE setAuxQuery)
    Q_PROPERTY(kv::TQuery *AuxQueryTmp READ AuxQueryTmp WRITE setAuxQueryTmp)
    Q_PROPERTY(QString TmpTableName READ TmpTableName WRITE setTmpTableName)
    Q_PROPERTY(QString CodField READ CodField WRITE setCodField)
    Q_PROPERTY(QString InsertMsg READ InsertMsg WRITE setInsertMsg)
    Q_PROPERTY(bool AutoIncCod READ AutoIncCod WRITE setAutoIncCod)
    Q_PROPERTY(bool AutoPost READ AutoPost WRITE setAutoPost)
public:
    explicit TKvCodControl(QWidget *parent = nullptr);

    Qt::CursorShape Cursor() const { return cursor().shape(); }
    void setCursorShape(Qt::CursorShape shape) { setCursor(shape); }
    bool GarantirSequencia() const { return garantirSequencia_; }
    void setGarantirSequencia(bool v) { garantirSequencia_ = v; }
    bool InsertData() const { return insertData_; }
    void setInsertData(bool v) { insertData_ = v; }
    TDataSource *DataSource() const { return dataSource_; }
    void setDataSource(TDataSource *v) { dataSource_ = v; }
    TDataSet *DetDataSet() const { return detDataSet_; }
    void setDetDataSet(TDataSet *v) { detDataSet_ = v; }
    TDataSet *DetDataSet2() const { return detDataSet2_; }
    void setDetDataSet2(TDataSet *v) { detDataSet2_ = v; }
    TQuery *AuxQuery() const { return auxQuery_; }
    void setAuxQuery(TQuery *v) { auxQuery_ = v; }
    TQuery *AuxQueryTmp() const { return auxQueryTmp_; }
    void setAuxQueryTmp(TQuery *v) { auxQueryTmp_ = v; }
    const QString &TmpTableName() const { return tmpTableName_; }
    void setTmpTableName(const QString &v) { tmpTableName_ = v; }
    const QString &CodField() const { return codField_; }
    void setCodField(const QString &v) { codField_ = v; }
    const QString &InsertMsg() const { return insertMsg_; }
    void setInsertMsg(const QString &v) { insertMsg_ = v; }
    bool AutoIncCod() const { return autoIncCod_; }
    void setAutoIncCod(bool v) { autoIncCod_ = v; }
    bool AutoPost() const { return autoPost_; }
    void setAutoPost(bool v) { autoPost_ = v; }

    // The user's handlers: the question may be changed before it is asked; after an insert;
    // after the user declined one.
    std::function<void(QObject *sender, QString &message)> OnAskNewRecord;
    std::function<void(QObject *sender)> OnInsert;
    std::function<void(QObject *sender)> OnCancelInsert;

    // The document table: DataSource's dataset when it is a table.
    TTable *DocumentTable() const;

    // What focus runs: entering proposes the next number; leaving locates, asks, inserts or
    // goes back to the current document. A leaving step that fails keeps the focus here.
    void DoEnter();
    void DoExit();
    // Asks `message` (after OnAskNewRecord); Yes inserts, No cancels.
    void AskNewRecord(QString message);
    // Refuses a number that skips numbers (GarantirSequencia), else inserts the document and
    // empties the work table.
    void InsertDocument();
    // Back to the document the table stands on, with its detail rows.
    void CancelDocument();
    // Empties the work table and copies the current document's detail rows into it.
    void LoadWorkCopy();
    // Makes this session's work table when it has none yet; the detail datasets on the work
    // table need it before they first open.
    void PrepareWorkTable();
    // Saves the current document: posts it and its pending detail edits, then replaces its rows
    // of the detail table with those of the work table, in one transaction.
    void SaveWorkCopy();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The number the document table's current record holds.
    int CurrentNumber() const;
    void CloseDetails();
    void OpenDetails();
    void EmptyWorkTable();
    TTable *CheckedTable() const;
    // The detail table the work table copies, its name checked.
    SqlName DetailTableName() const;
    TDbConnection &WorkConnection() const;

    bool garantirSequencia_ = false;
    bool insertData_ = true;
    QPointer<TDataSource> dataSource_;
    QPointer<TDataSet> detDataSet_;
    QPointer<TDataSet> detDataSet2_;
    QPointer<TQuery> auxQuery_;
    QPointer<TQuery> auxQueryTmp_;
    QString tmpTableName_;
    QString codField_;
    QString insertMsg_ = QStringLiteral("Deseja Inserir um novo registro ????");
    bool autoIncCod_ = true;
    bool autoPost_ = false;
    // Between entering and a successful leaving.
    bool inside_ = false;
};

// Registers TKvCodControl with the class registry.
void RegisterKvCodControl();

} // namespace kv
