#pragma once

#include "data/KvDataCenter.h"
#include "platform/db/SqlDataSet.h"
#include "platform/db/SqlText.h"
#include "platform/core/Variant.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace kv {

// The family's editable query: takes its connection from the hub, asks for live results, runs
// its SQL in lower case (literals and quoted names aside) and starts new records with
// small-integer and Boolean fields at 0.
class TKvQuery : public TSqlQuery {
    Q_OBJECT
    Q_PROPERTY(kv::TKvDataCenter *KvDataCenter READ KvDataCenter WRITE setKvDataCenter)
public:
    explicit TKvQuery(QObject *owner = nullptr);

    TKvDataCenter *KvDataCenter() const { return kvDataCenter_; }
    // Takes the hub's connection when the query has none of its own. Virtual so that
    // descendants can do more; it is also what empties the property when the hub goes away.
    virtual void setKvDataCenter(TKvDataCenter *hub);

protected:
    // The SQL text is written back in lower case first, its literals and quoted names aside.
    void DoBeforeOpen() override;
    // Small-integer and Boolean fields are set to 0 (False) before the user's handler runs.
    void DoOnNewRecord() override;

private:
    QPointer<TKvDataCenter> kvDataCenter_;
    QMetaObject::Connection hubLink_;
};

// The family's read-only query: refuses to open without a hub.
class TKvReadOnlyQuery : public TReadOnlyQuery {
    Q_OBJECT
    Q_PROPERTY(kv::TKvDataCenter *KvDataCenter READ KvDataCenter WRITE setKvDataCenter)
public:
    explicit TKvReadOnlyQuery(QObject *owner = nullptr);

    TKvDataCenter *KvDataCenter() const { return kvDataCenter_; }
    // Takes the hub's connection when the query has none.
    void setKvDataCenter(TKvDataCenter *hub);

    // Activating without a hub ends the operation with a message (MsgAbort). On a hub of the
    // MS Access protocol, parameters holding the empty text are given "0" first.
    void SetActive(bool value) override;

private:
    QPointer<TKvDataCenter> kvDataCenter_;
};

// Runs one statement on a query dataset: a TKvQuery or TKvReadOnlyQuery (which need a hub;
// Booleans become -1/0 on a MySQL 4.1 hub), or a plain query of the desktop layer (TQuery) or
// of the access layer (TSqlQuery, TReadOnlyQuery), for which date values are widened to the
// first or last second of their day by the comparison in front of their marker. The statement
// runs in lower case outside its literals and quoted names, which compare with case; one whose
// first word is "select" is opened, any other is executed. Values bind the parameters by index;
// Null binds 0. `highIndex` is the index of the last value to bind; -1 binds none. Without a
// dataset MsgError reports it and nothing runs; a family query without hub or a dataset of
// another class ends the operation (MsgAbort).
void KvSql(TDataSet *dataSet, const QString &statement, const QList<Variant> &values, int highIndex);
// Binds every value given (none: no parameters).
void KvSql(TDataSet *dataSet, const QString &statement, const QList<Variant> &values = {});

// One more than the largest value of `field` in `table` (rows chosen by `condition`, a where
// clause or empty), or 1 when there is none, as an integer variant. Runs on `query` by KvSql;
// the names are checked here, the condition is the caller's own text.
Variant NextMaxCode(TDataSet *query, const QString &table, const QString &field,
                    const QString &condition = {});

// A table or field name that a component puts into a statement's text, checked as the statement
// is made: anything but a plain identifier (letters, digits, "_", ".") ends the operation with a
// message that names the component and the name.
SqlName CheckedSqlName(const QObject *component, const QString &name);

// A condition that finds a typed text anywhere in a column, without regard to case, on every
// engine: the text is bound (as the parameter `name` + "p", and `name` + "q" when it has letters
// beyond ASCII) with its
// own wildcards and escape character escaped, so that it finds what it says. Either side is
// lowered, and the text is also lowered here, since SQLite's lower() folds ASCII letters only:
// "ÇA" then finds "Calça" there, and the engine's own lowering of both sides finds "CALÇA".
struct ContainsCondition {
    QString sql;
    QList<Variant> values;
};
ContainsCondition Contains(const SqlName &column, const QString &text, const QString &name = QStringLiteral("p"));

} // namespace kv
