/*
 * Provides query components bound to a data-center hub, and KvSql, which runs a statement on a
 * query after binding positional values, plus helpers that build checked SQL names and a
 * "contains" condition. TKvQuery and TKvReadOnlyQuery take their connection from the hub when none
 * is set. TKvQuery also lower-cases its SQL before opening and gives small-integer and Boolean
 * fields of a new record a value. KvSql picks Open or ExecSQL from the statement's first word and
 * adjusts values by protocol and query kind before binding; NextMaxCode builds a max-plus-one
 * query on top of it.
 */
#include "data/KvQuery.h"

#include "platform/db/Bde.h"
#include "platform/core/Exceptions.h"
#include "shared/KvRoutines.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <array>

namespace kv {

// ---- TKvQuery -------------------------------------------------------------------------------

TKvQuery::TKvQuery(QObject *owner) : TSqlQuery(owner)
{
    // Asks for a live, editable result set.
    setRequestLive(true);
}

void TKvQuery::setKvDataCenter(TKvDataCenter *hub)
{
    // Drops the link to the previous hub, so that hub's destruction no longer clears this query.
    if (hubLink_)
        disconnect(hubLink_);
    kvDataCenter_ = hub;
    if (!hub)
        return;
    // Through the virtual setter, so that descendants forget what they took from the hub too.
    hubLink_ = connect(hub, &QObject::destroyed, this, [this] { setKvDataCenter(nullptr); });
    // A connection set explicitly is kept; only a missing one is taken from the hub.
    if (!Connection())
        setConnection(hub->Connection());
}

void TKvQuery::DoBeforeOpen()
{
    // The SQL is rewritten by LowerCaseSql on every open, before the base class opens.
    setSQLText(LowerCaseSql(SQLText()));
    TSqlQuery::DoBeforeOpen();
}

void TKvQuery::DoOnNewRecord()
{
    for (TField *field : Fields()) {
        // Only stored data fields that can be written; calculated, lookup and read-only fields are
        // skipped.
        if (field->FieldKind() != TField::fkData || field->ReadOnly())
            continue;
        // Small integers start at 0 and Booleans at false instead of null.
        if (field->DataType() == TField::ftSmallint)
            field->setAsInteger(0);
        else if (field->DataType() == TField::ftBoolean)
            field->setAsBoolean(false);
    }
    // The base class runs after the values are set, so whatever it does for a new record sees
    // them.
    TSqlQuery::DoOnNewRecord();
}

// ---- TKvReadOnlyQuery -----------------------------------------------------------------------

TKvReadOnlyQuery::TKvReadOnlyQuery(QObject *owner) : TReadOnlyQuery(owner) {}

void TKvReadOnlyQuery::setKvDataCenter(TKvDataCenter *hub)
{
    // Unlike TKvQuery, no link to the hub's destruction is made.
    kvDataCenter_ = hub;
    if (hub && !Connection())
        setConnection(hub->Connection());
}

void TKvReadOnlyQuery::SetActive(bool value)
{
    if (value) {
        // For an Access hub, empty text parameters are bound as "0" before opening.
        if (kvDataCenter_ && kvDataCenter_->DataBaseProtocol() == TKvDataCenter::DbpMsAccess) {
            for (TParam &param : Params())
                if (param.Value().isText() && param.Value().asStringRaw().isEmpty())
                    param.setValue(Variant::string(QStringLiteral("0")));
        }
        // Opening without a hub aborts through MsgAbort; the Access step above is skipped when the
        // hub is null.
        if (!kvDataCenter_)
            MsgAbort({QStringLiteral("Não foi definido o KvDataCenter no "), objectName(),
                      QStringLiteral("Impossível proseguir")});
    }
    // Closing always reaches the base class.
    TReadOnlyQuery::SetActive(value);
}

// ---- KvSql ----------------------------------------------------------------------------------

namespace {

// The first word of a statement: six characters from its first letter, in lower case.
QString SqlVerb(const QString &statement)
{
    // Skips to the first ASCII letter; for example "  (Select x" gives "select", which KvSql
    // compares.
    qsizetype start = 0;
    while (start < statement.size()) {
        const QChar c = statement.at(start).toUpper();
        if (c >= u'A' && c <= u'Z')
            break;
        ++start;
    }
    return statement.mid(start, 6).toLower();
}

// The time of day a date bound to parameter `index` takes, from the comparison written in front
// of its marker: the colon of that rank, then backwards pair by pair until an operator matches.
QTime BoundaryTime(const QString &statement, int index)
{
    // Example: in "x >= :a and x <= :b", index 1 finds the second colon, walks back to "<=" and
    // gives 23:59:59, so a date bound there covers its whole day.
    qsizetype colon = -1;
    for (int rank = 0; rank <= index; ++rank) {
        // Every colon counts as a marker, one inside a string literal included.
        colon = statement.indexOf(u':', colon + 1);
        if (colon < 0)
            return QTime(0, 0);
    }
    static const std::array<QString, 4> operators{QStringLiteral(">="), QStringLiteral("<="),
                                                  QStringLiteral("< "), QStringLiteral("> ")};
    // The nearest operator pair before the colon decides; when none is found the time is midnight.
    for (qsizetype at = colon; at >= 0; --at) {
        const QStringView pair = QStringView(statement).mid(at, 2);
        // ">=" and "< " take the start of the day.
        if (pair == operators[0] || pair == operators[2])
            return QTime(0, 0);
        if (pair == operators[1] || pair == operators[3])
            return QTime(23, 59, 59);
    }
    return QTime(0, 0);
}

Variant WidenDate(const Variant &value, const QString &statement, int index)
{
    // Keeps only the day of the day-count value, then attaches the boundary time.
    const QDate day = DaysToDateTime(value.asDoubleRaw()).date();
    return Variant::date(DateTimeToDays(QDateTime(day, BoundaryTime(statement, index))));
}

// The desktop layer's query, by descent or by class name, and the access layer's plain queries.
bool IsPlainQuery(const TDataSet *dataSet)
{
    // TQuery is also recognised by class name, for objects that are not a TQuery by descent.
    return qobject_cast<const TQuery *>(dataSet) ||
           classNameOf(dataSet).compare(QLatin1String("TQuery"), Qt::CaseInsensitive) == 0 ||
           qobject_cast<const TSqlQuery *>(dataSet) || qobject_cast<const TReadOnlyQuery *>(dataSet);
}

} // namespace

void KvSql(TDataSet *dataSet, const QString &statement, const QList<Variant> &values, int highIndex)
{
    if (!dataSet) {
        MsgError({QStringLiteral("O parametro Query Em KvSql esta Nulo ou NIL")});
        return;
    }
    TKvDataCenter *hub = nullptr;
    // Marks a component that is one of this unit's hub-bound query classes; only these get the
    // MySQL Boolean mapping.
    bool family = true;
    if (auto *query = qobject_cast<TKvQuery *>(dataSet))
        hub = query->KvDataCenter();
    else if (auto *readOnly = qobject_cast<TKvReadOnlyQuery *>(dataSet))
        hub = readOnly->KvDataCenter();
    else
        family = false;
    auto *query = qobject_cast<TCustomSqlQuery *>(dataSet);
    // Anything that is not a TCustomSqlQuery, or that is outside the family and not a plain query,
    // aborts.
    if (!query || (!family && !IsPlainQuery(dataSet)))
        MsgAbort({QStringLiteral("Classe não permitida pelo procedimento em KvSql "), classNameOf(dataSet)});
    if (family && !hub)
        MsgAbort({QStringLiteral("Não foi vinculado o KvDataCenter no Componente"), dataSet->objectName()});

    const QString text = LowerCaseSql(statement);
    // Only a statement beginning with "select" is opened; everything else is executed.
    const bool opens = SqlVerb(text) == QLatin1String("select");

    query->Close();
    query->setSQL({});
    query->setSQL({text});

    // Binds up to highIndex but never past the list; with highIndex 5 and three values, indices 0
    // to 2 are bound.
    const int last = std::min(highIndex, static_cast<int>(values.size()) - 1);
    // For a MySQL 4.1 hub, true is bound as -1 and false as 0.
    const bool mySql41 = family && hub->DataBaseProtocol() == TKvDataCenter::DbpMySql41;
    for (int i = 0; i <= last; ++i) {
        // Only plain queries widen dates to a day boundary; family queries bind dates as they
        // come.
        Variant value = values.at(i);
        if (mySql41 && value.type() == VarType::Boolean)
            value = Variant::integer(value.asBoolRaw() ? -1 : 0);
        else if (!family && value.type() == VarType::Date)
            value = WidenDate(value, text, i);
        // A null value binds as integer 0, after the conversions above.
        if (value.isNull())
            value = Variant::integer(0);
        query->Params()[i].setValue(value);
    }

    if (opens)
        query->Open();
    else
        query->ExecSQL();
}

void KvSql(TDataSet *dataSet, const QString &statement, const QList<Variant> &values)
{
    // Binds every value in the list.
    KvSql(dataSet, statement, values, static_cast<int>(values.size()) - 1);
}

Variant NextMaxCode(TDataSet *query, const QString &table, const QString &field, const QString &condition)
{
    // The result column is named Max_ plus the field, for example Max_Code for the field Code.
    const QString resultField = QStringLiteral("Max_") + field;
    // Each name passes CheckedSqlName, which aborts on a name that SqlName::Checked refuses; the
    // condition is appended as it stands.
    KvSql(query, QStringLiteral("Select Max(") + CheckedSqlName(query, field) + QStringLiteral(") As ") +
                     CheckedSqlName(query, resultField) + QStringLiteral(" From ") + CheckedSqlName(query, table) +
                     u' ' + condition);
    // Without a query KvSql has reported it: there is no result to give.
    if (!query)
        throw EAbort();
    const TField *max = query->FieldByName(resultField);
    // An empty table gives a null maximum, read as empty text, so numbering starts at 1; otherwise
    // the result is the maximum plus one.
    if (max->AsString().isEmpty())
        return Variant::integer(1);
    return Variant::integer(max->AsInteger() + 1);
}

SqlName CheckedSqlName(const QObject *component, const QString &name)
{
    std::optional<SqlName> checked = SqlName::Checked(name);
    if (!checked)
        MsgAbortText(QStringLiteral("Nome inválido em ") + (component ? component->objectName() : QString()) +
                     QStringLiteral(": \"") + name + u'"');
    return *std::move(checked);
}

ContainsCondition Contains(const SqlName &column, const QString &text, const QString &name)
{
    // The column is cast to varchar(255) before lowering, so columns that are not text can be
    // searched too.
    const QString lowered = QStringLiteral("lower(cast(") + column.Text() + QStringLiteral(" as varchar(255)))");
    QString escaped = text;
    // "!" is the escape character and is doubled first, so the escapes added for "%" and "_" are
    // not doubled again; "a_b" becomes "%a!_b%".
    escaped.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
    const QString pattern = u'%' + escaped + u'%';
    // A text without letters that have a case (a barcode, a number) needs no folding: one plain
    // comparison then reads each row once, which a scan of a large table feels.
    if (text.toLower() == text.toUpper())
        return {QStringLiteral("(cast(") + column.Text() + QStringLiteral(" as varchar(255)) like :") + name +
                    QStringLiteral("p escape '!')"),
                {Variant::string(pattern)}};
    // The second comparison serves letters beyond ASCII only, which SQLite's lower() leaves alone.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // ASCII text needs one comparison: the lowered column against the lowered pattern.
    if (ascii)
        return {QStringLiteral("(") + lowered + QStringLiteral(" like :") + name + QStringLiteral("p escape '!')"),
                {Variant::string(pattern.toLower())}};
    // The parameters are named name plus "p" and name plus "q", and the values list follows that
    // order: the lowered pattern, then the pattern as typed.
    return {QStringLiteral("(") + lowered + QStringLiteral(" like :") + name + QStringLiteral("p escape '!' or ") + lowered +
                QStringLiteral(" like lower(cast(:") + name + QStringLiteral("q as varchar(255))) escape '!')"),
            {Variant::string(pattern.toLower()), Variant::string(pattern)}};
}

} // namespace kv
