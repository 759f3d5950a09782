#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace kv {

class TDbConnection;

// A select read straight through SQLite's own interface, on the handle of the connection's Qt
// driver: texts come as UTF-8, which SQLite stores, instead of the UTF-16 copies and the per-row
// value lists that Qt's driver makes. It runs, binds and reports errors as Qt's driver does.
class TSqliteResult {
public:
    enum TCellType { ctInteger = 1, ctFloat, ctText, ctBlob, ctNull };

    // Prepares `statement`, binds `values` to its "?" markers and steps to the first row;
    // EDatabaseError with SQLite's message when it fails.
    TSqliteResult(TDbConnection &connection, const QString &statement, const QList<QVariant> &values);
    ~TSqliteResult();
    TSqliteResult(const TSqliteResult &) = delete;
    TSqliteResult &operator=(const TSqliteResult &) = delete;

    // Whether the statement gives rows (a select) rather than only running.
    bool IsSelect() const;
    // The columns as Qt's driver describes them: name, origin table, and the type of the
    // declared column, else of the first row's value.
    QSqlRecord Record() const;
    // Moves to the next row (the first one on the first call); false at the end, after which
    // the statement has let go of the database file. EDatabaseError when reading fails.
    bool Next();
    // Whether the statement is done with (read to its end or failed).
    bool AtEnd() const { return !statement_; }

    // The current row's cells.
    TCellType Type(int column) const;
    qint64 Integer(int column) const;
    double Float(int column) const;
    // The text's UTF-8 bytes, valid until the next step.
    QUtf8StringView Utf8(int column) const;
    QByteArray Blob(int column) const;
    // The cell as Qt's driver reads it (qlonglong, double, QString, QByteArray, Null).
    QVariant Value(int column) const;

private:
    void Finish();
    [[noreturn]] void Fail(int code);

    sqlite3 *database_ = nullptr;
    sqlite3_stmt *statement_ = nullptr;
    QSqlRecord record_;
    // The first row is stepped when the statement runs (it tells the columns' types).
    bool firstPending_ = false;
};

} // namespace kv
