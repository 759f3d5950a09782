/*
 * Connects the desktop layer's database, table, query and batch move components to TDbConnection.
 * TDatabase turns an alias into connection settings from "Aliases.ini" in its alias folder, then
 * connects its own connection; each TDatabase also enters a process-wide list so FindDatabase can
 * find it by DatabaseName. TTable and TQuery reach a connection through databaseFor: a TDatabase
 * named by DatabaseName, else an implicit one they own, made for that alias. TTable builds its
 * select from the table name, the master condition and the index order, and FindKey asks the
 * database for one row before finding that row among the rows in memory. TBatchMove inserts a
 * dataset's rows into a table inside one transaction.
 */
#include "platform/db/Bde.h"

#include "platform/core/IniFile.h"
#include "platform/core/NumberFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace kv {

namespace {

// A function-local static shared by every TDatabase whose AliasDir is empty; SetAliasFolder writes
// it and Open reads it at each connection.
QString &aliasFolder()
{
    static QString folder;
    return folder;
}

// Holds every TDatabase from construction to destruction, connected or not, in construction order;
// FindDatabase returns the first match in this order.
QList<TDatabase *> &openDatabases()
{
    static QList<TDatabase *> list;
    return list;
}

// The database component a table or query reads through: the one named so, else an implicit
// one on the alias of that name, owned by the dataset.
TDatabase *databaseFor(TDataSet *dataSet, QPointer<TDatabase> &implicit, const QString &name)
{
    // A blank name is reported through DatabaseError before any lookup.
    if (name.trimmed().isEmpty())
        DatabaseError(QStringLiteral("No database name"), dataSet);
    // A TDatabase component whose DatabaseName matches takes precedence over an alias of the same
    // name.
    if (TDatabase *named = TDatabase::FindDatabase(name))
        return named;
    // The implicit database is reused while its alias still equals the name, without regard to
    // case; otherwise it is deleted and the QPointer turns null, so the next step makes a new one.
    // Example: the name changes from "Sales" to "Stock": the "Sales" component is deleted and one
    // with alias "Stock" is created.
    if (implicit && implicit->AliasName().compare(name, Qt::CaseInsensitive) != 0)
        delete implicit.data();
    if (!implicit) {
        // The dataset is the QObject parent, so the implicit database is deleted together with the
        // table or query.
        implicit = new TDatabase(dataSet);
        implicit->setAliasName(name);
    }
    return implicit;
}

} // namespace

// ---- TDatabase ------------------------------------------------------------------------------

TDatabase::TDatabase(QObject *owner) : TComponent(owner), connection_(new TDbConnection(this))
{
    // Entered here so FindDatabase can see it; the destructor removes it again.
    openDatabases().append(this);
}

TDatabase::~TDatabase()
{
    // Removed before the connection is deleted, so FindDatabase can no longer return a component
    // that is being destroyed.
    openDatabases().removeAll(this);
    // The connection's datasets close while this component is still whole.
    delete connection_;
}

void TDatabase::SetAliasFolder(const QString &folder)
{
    aliasFolder() = folder;
}

QString TDatabase::AliasFolder()
{
    return aliasFolder();
}

TDatabase *TDatabase::FindDatabase(const QString &name)
{
    // Compared without regard to case; a component with an empty DatabaseName is skipped, so an
    // empty name never matches.
    for (TDatabase *db : std::as_const(openDatabases()))
        if (!db->databaseName_.isEmpty() && db->databaseName_.compare(name, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

void TDatabase::setConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TDatabase::Open()
{
    // An open connection is left as it is: changed alias settings take effect only after Close and
    // a new Open.
    if (connection_->Connected())
        return;
    // AliasDir overrides the process-wide folder, and the alias falls back on DatabaseName when
    // AliasName is empty.
    const QString folder = aliasDir_.isEmpty() ? AliasFolder() : aliasDir_;
    const QString alias = aliasName_.isEmpty() ? databaseName_ : aliasName_;
    if (alias.isEmpty())
        DatabaseError(QStringLiteral("No alias name"), this);
    if (folder.isEmpty())
        DatabaseError(QStringLiteral("No alias folder for alias '%1'").arg(alias), this);
    const QDir dir(folder);
    const IniFile aliases(dir.filePath(QStringLiteral("Aliases.ini")));
    QString protocol = QStringLiteral("sqlite");
    QString database = alias + QStringLiteral(".db");
    // Cleared before reading, so reopening on another alias keeps no host, port, user or options
    // from the previous one.
    connection_->setHostName(QString());
    connection_->setPort(0);
    connection_->setUser(QString());
    connection_->setPassword(QString());
    connection_->setProperties({});
    // With a section, each key overrides its default (driver "sqlite", database "<alias>.db");
    // without one, the file "<alias>.db" must exist in the alias folder. Example: alias "Sales",
    // no [Sales] section, file "Sales.db" present: SQLite on "<folder>/Sales.db".
    if (aliases.sectionExists(alias)) {
        protocol = aliases.readString(alias, QStringLiteral("driver"), protocol);
        database = aliases.readString(alias, QStringLiteral("database"), database);
        connection_->setHostName(aliases.readString(alias, QStringLiteral("host")));
        connection_->setPort(aliases.readInteger(alias, QStringLiteral("port"), 0));
        connection_->setUser(aliases.readString(alias, QStringLiteral("user")));
        // No password is kept in a settings file: the database client's own store supplies it
        // (for PostgreSQL ~/.pgpass or the file PGPASSFILE names).
        connection_->setProperties(
            aliases.readString(alias, QStringLiteral("options")).split(u';', Qt::SkipEmptyParts));
    } else if (!QFileInfo::exists(dir.filePath(database))) {
        // Neither a section nor the file: the message names the section, the settings file and the
        // path that were looked for.
        DatabaseError(
            QStringLiteral("O banco de dados \"%1\" não foi encontrado: não há a seção [%1] em %2 nem o "
                           "arquivo %3. Peça a quem instalou o sistema que configure o banco de dados.")
                .arg(alias, aliases.fileName(), dir.filePath(database)));
    }
    connection_->setProtocol(protocol);
    // Only for SQLite is the database joined to the alias folder; QDir::filePath leaves an
    // absolute path unchanged.
    if (connection_->Engine() == TDbConnection::engSQLite)
        database = dir.filePath(database); // an absolute path stays as it is
    connection_->setDatabase(database);
    connection_->Connect();
}

void TDatabase::Close()
{
    connection_->Disconnect();
}

// Connects on first use, so a table or query connects the first time it asks for its connection.
TDbConnection *TDatabase::Connection()
{
    Open();
    return connection_;
}

// ---- TTable ---------------------------------------------------------------------------------

TTable::TTable(QObject *owner) : TSqlDataSet(owner) {}

void TTable::setDatabaseName(const QString &name)
{
    // A different name on an open table is refused by CheckInactive; setting the same value is
    // allowed while open.
    if (name != databaseName_)
        CheckInactive();
    databaseName_ = name;
}

void TTable::setTableName(const QString &name)
{
    // Same rule as DatabaseName: only a change needs the table closed.
    if (name != tableName_)
        CheckInactive();
    tableName_ = name;
}

void TTable::setIndexFieldNames(const QString &names)
{
    if (names == indexFieldNames_)
        return;
    indexFieldNames_ = names;
    // An open table re-reads its rows in the new order; a closed one uses the order at its next
    // opening.
    if (Active())
        Refresh();
}

void TTable::setReadOnly(bool v)
{
    // Same rule as DatabaseName: only a change needs the table closed.
    if (v != readOnly_)
        CheckInactive();
    readOnly_ = v;
}

void TTable::setMasterSource(TDataSource *source)
{
    if (source == masterSource_)
        return;
    // Every connection from the old source to this table is dropped first, so the previous master
    // no longer moves this table.
    if (masterSource_)
        disconnect(masterSource_, nullptr, this, nullptr);
    masterSource_ = source;
    // Each dataChange of the master runs FollowMaster with the source as it is at that moment.
    if (source)
        connect(source, &TDataSource::dataChange, this,
                [this](TField *field) { FollowMaster(masterSource_, field); });
}

TDatabase *TTable::Database()
{
    return databaseFor(this, implicitDatabase_, databaseName_);
}

TDbConnection *TTable::ResolveConnection()
{
    // A blank table name is reported before any connection is made.
    if (tableName_.trimmed().isEmpty())
        Error(QStringLiteral("No table name"));
    return Database()->Connection();
}

QStringList TTable::IndexFields() const
{
    QStringList fields;
    // Example: "Code; Name;" gives "Code" and "Name": empty parts are skipped and each name is
    // trimmed.
    for (const QString &f : indexFieldNames_.split(u';', Qt::SkipEmptyParts))
        fields.append(f.trimmed());
    return fields;
}

QString TTable::OrderBy() const
{
    const QStringList fields = IndexFields();
    // Example: "Code;Name" gives " order by Code, Name"; without index fields the text is empty
    // and the rows come in the database's order.
    return fields.isEmpty() ? QString() : QStringLiteral(" order by ") + fields.join(QStringLiteral(", "));
}

QString TTable::MasterCondition(QList<QVariant> &values) const
{
    TDataSet *master = masterSource_ ? masterSource_->DataSet() : nullptr;
    // No condition when there is no master, the master is closed or MasterFields is blank: the
    // table then reads all its rows.
    if (!master || !master->Active() || masterFields_.trimmed().isEmpty())
        return {};
    const QStringList detail = IndexFields();
    QStringList parts;
    const QStringList masterNames = masterFields_.split(u';', Qt::SkipEmptyParts);
    for (int i = 0; i < masterNames.size(); ++i) {
        // The i-th master field pairs with the i-th index field; past the index fields the master
        // field's own name is the column. Example: MasterFields "Id;Year", IndexFieldNames
        // "OrderId" give "OrderId = ? and Year = ?".
        const QString column = i < detail.size() ? detail[i] : masterNames[i].trimmed();
        const Variant v = master->FieldByName(masterNames[i].trimmed())->Value();
        // A null master value becomes "is null", since "= ?" bound to null matches no row in SQL.
        if (v.isNull()) {
            parts.append(column + QStringLiteral(" is null"));
        } else {
            parts.append(column + QStringLiteral(" = ?"));
            // One value per "?", appended in placeholder order to the caller's list, which may
            // already hold earlier values.
            values.append(BindValue(v));
        }
    }
    return parts.join(QStringLiteral(" and "));
}

TParsedStatement TTable::SelectStatement(QList<QVariant> &values)
{
    TParsedStatement statement;
    // The table name goes into the text as given, without quoting.
    statement.Text = QStringLiteral("select * from ") + tableName_;
    const QString master = MasterCondition(values);
    if (!master.isEmpty())
        statement.Text += QStringLiteral(" where ") + master;
    statement.Text += OrderBy();
    return statement;
}

QString TTable::LiveTable(const QString &) const
{
    // A read-only table names no table to write to; otherwise its own table.
    return readOnly_ ? QString() : tableName_;
}

bool TTable::FindKey(const QList<Variant> &values)
{
    // A pending edit is posted or cancelled before searching.
    CheckBrowseMode();
    QStringList keys = IndexFields();
    // Without index fields the key is the table's primary key columns (KeyOrdinal above zero), in
    // the order TableColumns lists them.
    if (keys.isEmpty()) {
        for (const TTableColumn &c : TableColumns(*ResolveConnection(), tableName_))
            if (c.KeyOrdinal > 0)
                keys.append(c.Name);
    }
    // Example: two key fields and three values, or no values at all, are reported as errors.
    if (values.isEmpty() || values.size() > keys.size())
        Error(
            QStringLiteral("FindKey needs one to %1 key values, not %2").arg(keys.size()).arg(values.size()));
    // The database finds the key through its index; the row it names is then found among the
    // rows in memory by the same key.
    QList<QVariant> binds;
    QStringList parts;
    for (int i = 0; i < values.size(); ++i) {
        // A text that is no number names no row of a numeric key; PostgreSQL would refuse the
        // comparison itself instead of finding nothing.
        if (values[i].isText() && qobject_cast<const TNumericField *>(FindField(keys[i]))) {
            // Example: "12a" for a numeric key returns False without asking the database.
            double number = 0;
            if (!tryStrToFloat(values[i].toText(), number))
                return false;
        }
        // A null or empty value searches for null.
        if (values[i].isNull() || values[i].isEmpty()) {
            parts.append(keys[i] + QStringLiteral(" is null"));
        } else {
            parts.append(keys[i] + QStringLiteral(" = ?"));
            binds.append(BindValue(values[i]));
        }
    }
    // The master condition keeps the search inside the detail rows; its values are appended after
    // the key's, matching the order of the placeholders.
    const QString master = MasterCondition(binds);
    if (!master.isEmpty())
        parts.append(master);
    // Ordered by the index and limited to one row, so the database answers with the first row in
    // index order.
    const QString sql = QStringLiteral("select * from %1 where %2%3 limit 1")
                            .arg(tableName_, parts.join(QStringLiteral(" and ")), OrderBy());
    QSqlQuery query = ExecuteStatement(*ResolveConnection(), sql, binds);
    if (!query.next())
        return false;
    QList<TField *> keyFields;
    QList<QVariant> key;
    const QSqlRecord record = query.record();
    for (int i = 0; i < values.size(); ++i) {
        TField *f = FieldByName(keys[i]);
        int found = -1;
        // The result column is found by name, since the order of "select *" need not match the
        // order of the fields.
        for (int c = 0; c < record.count() && found < 0; ++c)
            if (record.fieldName(c).compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                found = c;
        // A field with no column number (FieldNo 0) or absent from the result is reported as an
        // error.
        if (found < 0 || f->FieldNo() == 0)
            Error(QStringLiteral("Field '%1' is no column of %2").arg(keys[i], tableName_));
        keyFields.append(f);
        // FieldNo counts from 1, hence the minus one; NormalizeColumn gives the value the form of
        // that column's cells, which FindRow compares with.
        key.append(NormalizeColumn(f->FieldNo() - 1, query.value(found)));
    }
    // The query is released before FindRow, which may read further rows of the table's own result.
    query.finish();
    int row = FindRow(keyFields, key);
    // A row the database has but memory lacks triggers one re-read and a second search; still
    // missing returns False.
    if (row < 0) {
        // Written by someone else since the table was read.
        Refresh();
        row = FindRow(keyFields, key);
        if (row < 0)
            return false;
    }
    GotoRow(row);
    return true;
}

// ---- TQuery ---------------------------------------------------------------------------------

TQuery::TQuery(QObject *owner) : TCustomSqlQuery(owner) {}

void TQuery::setDatabaseName(const QString &name)
{
    if (name != databaseName_)
        CheckInactive();
    databaseName_ = name;
}

TDatabase *TQuery::Database()
{
    return databaseFor(this, implicitDatabase_, databaseName_);
}

TDbConnection *TQuery::ResolveConnection()
{
    // No check for an empty statement here, unlike TTable's table name check.
    return Database()->Connection();
}

QString TQuery::LiveTable(const QString &statement) const
{
    // Only with RequestLive is a table named, the one SingleTableOf finds in the statement;
    // otherwise the query is not written back.
    return requestLive_ ? SingleTableOf(statement) : QString();
}

// ---- TBatchMove -----------------------------------------------------------------------------

TBatchMove::TBatchMove(QObject *owner) : TComponent(owner) {}

void TBatchMove::Execute()
{
    // Reset first, so a run that fails reports zero moved rows.
    movedCount_ = 0;
    if (!source_ || !destination_)
        DatabaseError(QStringLiteral("A batch move needs a source and a destination"), this);
    if (mode_ != batAppend)
        DatabaseError(QStringLiteral("Only the append mode of batch moves is supported"), this);
    TDataSet &source = *source_;
    TTable &destination = *destination_;
    // The source is opened when closed, and a pending edit is posted or cancelled, so rows are
    // copied as they stand.
    if (!source.Active())
        source.Open();
    source.CheckBrowseMode();
    TDbConnection &connection = *destination.Connection();
    // The database's own message for a missing table.
    ExecuteStatement(connection, QStringLiteral("select * from %1 where 1 = 0").arg(destination.TableName()),
                     {});
    // The destination's columns, used to pair fields and to decide how Boolean values are bound.
    const QList<TTableColumn> columns = TableColumns(connection, destination.TableName());

    struct Pair {
        int column;
        TField *field;
    };
    QList<Pair> pairs;
    // Column names are matched without regard to case.
    auto columnNamed = [&](const QString &name) {
        for (int j = 0; j < columns.size(); ++j)
            if (columns[j].Name.compare(name, Qt::CaseInsensitive) == 0)
                return j;
        DatabaseError(QStringLiteral("Field '%1' not found in %2").arg(name, destination.TableName()), this);
    };
    // Without mappings, data fields pair with columns by position: calculated and lookup fields
    // are skipped and fields beyond the column count are dropped. Example: source fields A, B
    // (calculated), C and columns X, Y give A to X and C to Y.
    if (mappings_.isEmpty()) {
        int j = 0;
        for (TField *f : source.Fields())
            if (f->FieldKind() == TField::fkData && j < columns.size())
                pairs.append({j++, f});
    } else {
        for (const QString &m : mappings_) {
            // Example: "Total=Amount" gives column "Total" from field "Amount"; "Name" gives
            // "Name" on both sides.
            const QString dest = m.section(u'=', 0, 0).trimmed();
            const QString from = m.contains(u'=') ? m.section(u'=', 1).trimmed() : dest;
            pairs.append({columnNamed(dest), source.FieldByName(from)});
        }
    }
    // Nothing to pair: returns with zero moved rows and no transaction.
    if (pairs.isEmpty())
        return;

    QSqlDatabase db = connection.SqlDatabase();
    FinishPendingReaders(connection);
    QStringList names, marks;
    for (const Pair &p : std::as_const(pairs)) {
        // Column names are quoted by the driver; the table name is not.
        names.append(db.driver()->escapeIdentifier(columns[p.column].Name, QSqlDriver::FieldName));
        marks.append(QStringLiteral("?"));
    }
    const QString sql =
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(destination.TableName(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!db.transaction())
        throw EDatabaseError(db.lastError().text());
    int moved = 0;
    {
        QSqlQuery insert(db);
        bool ok = insert.prepare(sql);
        // Stops at the first failed insert; a failed prepare leaves ok false, so no row is tried.
        for (int r = 0; ok && r < source.RecordCount(); ++r) {
            const TRecord record = source.Record(r);
            for (int i = 0; i < pairs.size(); ++i)
                insert.bindValue(i, BindStoredValue(pairs[i].field->Data(record), pairs[i].field->DataType(),
                                                    columns[pairs[i].column].NativeBoolean));
            ok = insert.exec();
            // Counts successful inserts, but the count reaches movedCount_ only after the commit.
            moved += ok ? 1 : 0;
        }
        // The query's error is kept before finish and rollback, then raised, so no inserted row
        // stays.
        if (!ok) {
            const QSqlError error = insert.lastError();
            insert.finish();
            db.rollback();
            RaiseSqlError(error);
        }
    }
    if (!db.commit()) {
        // SQLite keeps a transaction whose commit failed (a busy file) open: end it, or every later
        // statement on the connection would run inside it and never be written.
        const QSqlError error = db.lastError();
        db.rollback();
        throw EDatabaseError(error.text());
    }
    // Set only after a successful commit.
    movedCount_ = moved;
    // An open destination is re-read so it shows the appended rows.
    if (destination.Active())
        destination.Refresh();
}

} // namespace kv
