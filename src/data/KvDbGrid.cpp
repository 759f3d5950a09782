/*
 * Extends the data-aware grid with check-box columns for Boolean fields, and for small-integer
 * fields when SmallIntBool is set. It also adds pick-list cycling, alternate row colours, raised
 * cell borders and ordering by clicking column titles. A title click on a TQuery or TKvQuery adds
 * the column's key to pendingKeys_. Without Shift the statement is rewritten at once; Shift-clicks
 * collect keys that the Shift release applies together. ApplyOrder replaces the statement's ORDER
 * tail, alternates ASC and DESC through lastOrder_, and records orderDirection_ and
 * orderedColumns_ for the title arrows DrawCell paints. Columns can be built or trimmed from
 * settings files, and ReFormatGrid can replay its last call.
 */
#include "data/KvDbGrid.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/IniFile.h"
#include "platform/core/Messages.h"
#include "platform/db/Bde.h"
#include "platform/db/DbControls.h"
#include "platform/db/SqlText.h"
#include "shared/KvRoutines.h"

#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegularExpression>

#include <optional>

namespace kv {

namespace {

// The queries whose statement a title click may rewrite: the desktop layer's and the family's.
TCustomSqlQuery *OrderableQuery(TDataSet *dataSet)
{
    // Both kinds are handled through TCustomSqlQuery; any other dataset, or null, gives null, and
    // title clicks then leave the statement alone.
    if (qobject_cast<TQuery *>(dataSet) || qobject_cast<TKvQuery *>(dataSet))
        return static_cast<TCustomSqlQuery *>(dataSet);
    return nullptr;
}

bool IsFloatField(const TField *field)
{
    const TField::TFieldType type = field->DataType();
    return type == TField::ftFloat || type == TField::ftCurrency || type == TField::ftBCD;
}

// A light line on the top and left, a shadow line on the bottom and right.
void DrawRaised(QPainter &painter, const QRect &rect)
{
    painter.setPen(Qt::white);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

// The key a title click orders by: the lookup's key fields for a lookup field, else the name.
QString OrderKeyOf(const TField *field)
{
    return (field->Lookup() ? field->LookupKeyFields() : field->FieldName()).toUpper();
}

// The expression of a select-list entry (upper case) that gives the column named `key`, or
// nothing when the entry gives another column. An entry gives the column of its alias ("x AS
// key", "x key"), else of its own text or of the last part of its dotted name ("t.key"). An
// aliased expression is ordered by itself, since not every engine orders by an alias inside an
// expression.
std::optional<QString> OrderTermFor(const QString &entry, const QString &key)
{
    // The lazy first group ends at a letter, digit, underscore, dollar, closing parenthesis or
    // quote. So in "UPPER(NOME) N" group 1 is "UPPER(NOME)" and group 2 is "N".
    static const QRegularExpression aliased(QStringLiteral("^(.*?[A-Z0-9_$)\"'])\\s+(?:AS\\s+)?([A-Z_][A-Z0-9_$]*)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // A plain or dotted match returns the whole entry: for key "CIDADE" the entry "C.CIDADE" gives
    // "C.CIDADE".
    if (entry == key || entry.section(u'.', -1) == key)
        return entry;
    const QRegularExpressionMatch match = aliased.match(entry);
    if (match.hasMatch() && match.captured(2) == key)
        return match.captured(1).trimmed();
    return std::nullopt;
}

// The text before `at`, or all of it when `at` is -1.
QString Before(const QString &text, qsizetype at)
{
    return at < 0 ? text : text.left(at);
}

} // namespace

TKvDBGrid::TKvDBGrid(QWidget *parent) : TDBGrid(parent), multiColorFont_(QStringLiteral("MS Sans Serif"))
{
    // Titles are drawn in bold; the alternate-row font starts as the named face and can be changed
    // through setMultiColorFont.
    QFont title = TitleFont();
    title.setBold(true);
    setTitleFont(title);
}

void TKvDBGrid::setSmallIntBool(bool v)
{
    smallIntBool_ = v;
    // Each drawing property repaints the viewport so the change shows at once.
    viewport()->update();
}

void TKvDBGrid::setMultiColor(bool v)
{
    multiColor_ = v;
    viewport()->update();
}

void TKvDBGrid::setMultiColor1(const QColor &c)
{
    multiColor1_ = c;
    viewport()->update();
}

void TKvDBGrid::setMultiColorFont(const QFont &f)
{
    multiColorFont_ = f;
    viewport()->update();
}

void TKvDBGrid::setMultiColorFontColor(const QColor &c)
{
    multiColorFontColor_ = c;
    viewport()->update();
}

void TKvDBGrid::setTypeCheck(TKvCheckMark v)
{
    typeCheck_ = v;
    viewport()->update();
}

bool TKvDBGrid::IsCheckColumn(const TColumn *column) const
{
    const TField *field = column ? column->Field() : nullptr;
    if (!field)
        return false;
    // A small integer counts as a check box only while SmallIntBool is set; a column with no field
    // never does.
    return field->DataType() == TField::ftBoolean ||
           (smallIntBool_ && field->DataType() == TField::ftSmallint);
}

// ---- Editing --------------------------------------------------------------------------------

bool TKvDBGrid::DataSetReadOnly() const
{
    // A read-only column makes the grid read-only before the dataset is looked at. Queries are
    // editable only with RequestLive, tables unless ReadOnly, and any other dataset counts as
    // editable.
    const TColumn *column = SelectedColumn();
    if (column && column->ReadOnly())
        return true;
    const TDataSet *ds = DataSet();
    if (const auto *query = qobject_cast<const TQuery *>(ds))
        return !query->RequestLive();
    if (const auto *query = qobject_cast<const TKvQuery *>(ds))
        return !query->RequestLive();
    if (const auto *table = qobject_cast<const TTable *>(ds))
        return table->ReadOnly();
    return false;
}

bool TKvDBGrid::CanEditShow() const
{
    // Check columns never open the text editor; they change through ToggleCheck instead.
    return !IsCheckColumn(SelectedColumn()) && TDBGrid::CanEditShow();
}

bool TKvDBGrid::CanEditModify()
{
    return !DataSetReadOnly() && TDBGrid::CanEditModify();
}

void TKvDBGrid::EditDataSet()
{
    TDataSet *ds = DataSet();
    // Only a browsing dataset is put into edit; one already inserting or editing is left in its
    // state.
    if (ds && ds->State() == TDataSet::dsBrowse)
        ds->Edit();
}

void TKvDBGrid::ToggleCheck()
{
    TField *field = SelectedField();
    if (!field)
        return;
    // The current value is read from the field's text, so a Boolean and a small integer toggle the
    // same way.
    const bool truth = TruthOf(Variant::string(field->AsString()));
    // A small integer takes what the class library's variant makes of a Boolean: -1 or 0.
    if (field->DataType() == TField::ftBoolean)
        field->setAsBoolean(!truth);
    else
        field->setAsInteger(truth ? 0 : -1);
    // The cell is repainted at its grid row, which is the data row plus the title rows.
    InvalidateCell(SelectedIndex(), CurrentRow() + TitleOffset());
}

void TKvDBGrid::CyclePickList()
{
    TField *field = SelectedField();
    const TColumn *column = SelectedColumn();
    if (!field || !column || column->PickList().isEmpty())
        return;
    const QStringList &items = column->PickList();
    // A text that is not in the list counts as the first item.
    const int at = std::max(0, static_cast<int>(items.indexOf(field->AsString())));
    // The next item wraps to the first: with items A, B, C a value C becomes A, and a value X, not
    // in the list, becomes B.
    field->setAsString(items.at(at + 1 < items.size() ? at + 1 : 0));
}

void TKvDBGrid::KeyPress(QChar &key)
{
    const TField *field = SelectedField();
    // On an editable float field a typed point becomes a comma.
    if (field && key == u'.' && IsFloatField(field) && !DataSetReadOnly())
        key = u',';
    // Space acts only outside the editor, on an active link whose data can be edited, and only
    // when the editor is not always shown.
    if (!Options().testFlag(dgAlwaysShowEditor) && key == u' ' && LinkActive() && !DataSetReadOnly() &&
        !EditorMode()) {
        EditDataSet();
        if (IsCheckColumn(SelectedColumn())) {
            ToggleCheck();
            // The space is consumed and the cursor moves one column on, so a row of check boxes
            // can be toggled with repeated spaces.
            key = QChar();
            MoveColumn(1, true);
        } else if (SelectedColumn() && !SelectedColumn()->PickList().isEmpty()) {
            CyclePickList();
            // The cycled value stays: the space would otherwise open the editor over it.
            key = QChar();
        }
    }
    // The Enter test is taken before the base handler, which may change or clear the key.
    const bool enter = key == u'\r';
    TDBGrid::KeyPress(key);
    if (enter)
        MoveColumn(1, true);
}

void TKvDBGrid::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Shift)
        shiftHeld_ = true;
    // F3 on an ellipsis column acts as the edit button when a handler is set. The key is zeroed
    // either way, so the base grid never sees it.
    if (key == Qt::Key_F3 && SelectedColumn() && SelectedColumn()->ButtonStyle() == TColumn::cbsEllipsis) {
        if (OnEditButtonClick)
            EditButtonClick();
        key = 0;
        return;
    }
    TDBGrid::KeyDown(key, shift);
}

void TKvDBGrid::keyReleaseEvent(QKeyEvent *event)
{
    TDBGrid::keyReleaseEvent(event);
    // Auto-repeat releases are ignored, so a held Shift applies the collected keys once, on its
    // real release.
    if (event->isAutoRepeat() || !shiftHeld_)
        return;
    shiftHeld_ = false;
    if (!pendingKeys_.isEmpty()) {
        // The keys are copied because ApplyOrder clears pendingKeys_ while it works.
        const QStringList keys = pendingKeys_;
        runGuarded([&] { ApplyOrder(keys); });
    }
}

void TKvDBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &point)
{
    int col = -1;
    int row = -1;
    const bool onCell = CellAt(point, col, row);
    // Whether the click hit the current cell is decided before the base handler moves the current
    // cell. A first click only selects a check cell; a click on the already current one toggles
    // it.
    const bool wasCurrent =
        onCell && row >= TitleOffset() && row - TitleOffset() == CurrentRow() && col == SelectedIndex();
    if (shift.testFlag(Qt::ShiftModifier))
        shiftHeld_ = true;
    TDBGrid::MouseDown(button, shift, point);
    if (button == Qt::LeftButton && wasCurrent && IsCheckColumn(SelectedColumn()) && !DataSetReadOnly()) {
        EditDataSet();
        ToggleCheck();
    }
}

void TKvDBGrid::DblClick()
{
    const TColumn *column = SelectedColumn();
    // A double click on an editable pick-list column moves to the next item before the base
    // handling runs.
    if (column && !column->PickList().isEmpty() && LinkActive() && !DataSetReadOnly()) {
        EditDataSet();
        CyclePickList();
    }
    TDBGrid::DblClick();
}

void TKvDBGrid::EditButtonClick()
{
    EditDataSet();
    TDBGrid::EditButtonClick();
}

// ---- Entering -------------------------------------------------------------------------------

void TKvDBGrid::DoEnter()
{
    // Pending changes are settled before the base grid takes the focus.
    PromptPendingChanges();
    TDBGrid::DoEnter();
}

void TKvDBGrid::PromptPendingChanges()
{
    TDataSet *ds = DataSet();
    // Only tables and the two query kinds are asked about; any other dataset enters without a
    // prompt.
    if (!ds || !(qobject_cast<TTable *>(ds) || qobject_cast<TQuery *>(ds) || qobject_cast<TKvQuery *>(ds)))
        return;
    const bool inserting = ds->State() == TDataSet::dsInsert;
    if (!inserting && ds->State() != TDataSet::dsEdit)
        return;
    const QString question = inserting
                                 ? QStringLiteral("Deseja confirmar a inserção do novo dado ???")
                                 : QStringLiteral("Deseja confirmar as alterações nos dados atuais ???");
    // Confirming posts and puts the cursor on the first column that is not read-only. Declining
    // cancels and tells the user.
    if (messageSink().show(MessageKind::Confirmation, question)) {
        ds->Post();
        SelectFirstEditableColumn();
    } else {
        ds->Cancel();
        messageSink().show(MessageKind::Information, QStringLiteral("Alterações Canceladas "));
    }
}

void TKvDBGrid::SelectFirstEditableColumn()
{
    // With every column read-only the selected column stays as it was.
    for (int i = 0; i < Columns().Count(); ++i) {
        if (!Columns()[i]->ReadOnly()) {
            setSelectedIndex(i);
            return;
        }
    }
}

// ---- Drawing --------------------------------------------------------------------------------

QImage TKvDBGrid::CheckImage(TKvCheckMark style, bool checked)
{
    // Each mark is drawn on a transparent 14 by 12 image, so the cell background shows around it.
    QImage image(14, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QPolygon tick({QPoint(3, 5), QPoint(5, 8), QPoint(10, 2)});
    switch (style) {
    case KvSimpleMark:
        // A bare tick, nothing when unchecked.
        if (checked) {
            p.setPen(QPen(Qt::black, 2));
            p.drawPolyline(tick);
        }
        break;
    case KvCheckNone:
        // A flat box, filled when checked.
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(1, 0, 11, 11);
        if (checked)
            p.fillRect(4, 3, 6, 6, Qt::black);
        break;
    case KvExtraCheck:
        // A sunken box with a tick.
        p.fillRect(1, 0, 12, 12, Qt::white);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(1, 0, 12, 0);
        p.drawLine(1, 0, 1, 11);
        p.setPen(QColor(0xe0, 0xe0, 0xe0));
        p.drawLine(2, 11, 12, 11);
        p.drawLine(12, 1, 12, 11);
        if (checked) {
            p.setPen(QPen(Qt::black, 2));
            p.drawPolyline(tick.translated(0, 1));
        }
        break;
    }
    return image;
}

QImage TKvDBGrid::ArrowImage(bool up)
{
    QImage image(9, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The triangle points up for an ascending order and down for a descending one.
    p.drawPolygon(up ? QPolygon({QPoint(4, 0), QPoint(0, 5), QPoint(8, 5)})
                     : QPolygon({QPoint(0, 0), QPoint(8, 0), QPoint(4, 5)}));
    return image;
}

void TKvDBGrid::DrawCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state)
{
    TColumn *column = Columns()[col];
    if (state.testFlag(gdFixed)) {
        TDBGrid::DrawCell(painter, col, row, rect, state);
        DrawRaised(painter, rect);
        // Title cells are drawn by the base grid and raised. An orderDirection_ of 2 shows no
        // arrow; otherwise each ordered column gets one, 12 pixels in from its right edge.
        if (orderDirection_ != 2 && orderedColumns_.contains(col + 1)) {
            painter.setClipping(false);
            painter.drawImage(QPoint(rect.right() + 1 - 12, 2), ArrowImage(orderDirection_ == 0));
        }
        return;
    }
    // The first, third ... data rows are the odd rows of the grid.
    const bool odd = row % 2 == 1;
    // With MultiColor, odd rows take the alternate background, font and text colour; other rows
    // use the column's own colour and font.
    QColor background = column->Color();
    QFont font = column->Font();
    QColor text = palette().color(QPalette::Text);
    if (multiColor_ && odd) {
        background = multiColor1_;
        font = multiColorFont_;
        text = multiColorFontColor_;
    }
    painter.fillRect(rect, background);
    const TField *field = column->Field();
    if (IsCheckColumn(column)) {
        const bool checked = TruthOf(Variant::string(field->AsString()));
        const QImage image = CheckImage(typeCheck_, checked);
        // The mark is centred: a 14 by 12 image in a cell 60 wide and 20 high lands 23 pixels in
        // and 4 down.
        painter.drawImage(QPoint(rect.left() + (rect.width() - image.width()) / 2,
                                 rect.top() + (rect.height() - image.height()) / 2),
                          image);
    } else {
        painter.setFont(font);
        painter.setPen(text);
        DefaultDrawColumnCell(painter, rect, col, column, state, field ? field->DisplayText() : QString());
    }
    DrawRaised(painter, rect);
    if (state.testFlag(gdSelected) && state.testFlag(gdFocused)) {
        // The focus frame uses selectedColor1_ on odd rows, or on every row without MultiColor,
        // and selectedColor2_ on the other rows.
        painter.setPen(!multiColor_ || odd ? selectedColor1_ : selectedColor2_);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    // The user's handler runs after the grid's own drawing, so it can paint over it.
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, painter, rect, col, column, state);
}

// ---- Ordering -------------------------------------------------------------------------------

void TKvDBGrid::TitleClick(TColumn *column)
{
    TDBGrid::TitleClick(column);
    // Ordering needs a data source, a query whose statement can be rewritten and clickOrder_ set.
    if (!DataSource() || !OrderableQuery(DataSet()) || !clickOrder_)
        return;
    const TField *field = column->Field();
    if (!field)
        return;
    // A calculated field has no column in the statement to order by, so the click is only
    // reported.
    if (field->Calculated()) {
        MsgInfo({QStringLiteral("Não é possível order pelo campo ") + column->Title()->Caption()});
        return;
    }
    pendingKeys_.append(OrderKeyOf(field));
    // While Shift is held the key only waits in pendingKeys_. The Shift release then orders by all
    // of them, as in Order By NOME,CIDADE.
    if (!shiftHeld_)
        ApplyOrder(pendingKeys_);
}

void TKvDBGrid::ApplyOrder(const QStringList &orderKeys, const QString &direction)
{
    TCustomSqlQuery *query = OrderableQuery(DataSet());
    if (!query)
        return;
    // The statement's own text is cut, not its upper-case copy, so that literals keep their
    // case; the copy only finds the places (when upper-casing keeps the length).
    const QString original = query->SQLText();
    const QString upper = original.toUpper();
    // When upper-casing changes the length, positions in the upper copy would not fit the
    // original, so the upper copy itself is cut.
    const QString &text = upper.size() == original.size() ? original : upper;
    // An empty statement or no keys leaves the query and the pending keys unchanged.
    if (upper.isEmpty() || orderKeys.isEmpty())
        return;
    QStringList keys;
    for (const QString &key : orderKeys)
        keys.append(key.toUpper());
    // The statement, the parameter values and the active state are saved before anything changes,
    // for the restore in the catch below.
    const QStringList savedSql = query->SQL();
    QList<Variant> savedValues;
    for (const TParam &param : query->Params())
        savedValues.append(param.Value());
    const bool wasActive = query->Active();
    // Only names reach the statement's text.
    QList<SqlName> names;
    for (const QString &key : keys) {
        // A key that SqlName::Checked rejects stops the whole order before the statement is
        // touched, and drops the collected keys.
        std::optional<SqlName> name = SqlName::Checked(key);
        if (!name) {
            pendingKeys_.clear();
            MsgError({QStringLiteral("Não é possível ordenar por \"%1\": não é um nome de campo").arg(key)});
            return;
        }
        names.append(*std::move(name));
    }
    try {
        QStringList selectList;
        // A select star gives no list to search, so each key becomes its own list entry and orders
        // by itself.
        if (upper.contains(QLatin1String("*FROM")) || upper.contains(QLatin1String("* FROM"))) {
            selectList = keys;
        } else {
            // The select list is the upper text before the first FROM, without SELECT and a
            // leading DISTINCT, split at commas.
            QString head = Before(upper, upper.indexOf(QLatin1String("FROM")));
            head.remove(QLatin1String("SELECT"));
            static const QRegularExpression distinct(QStringLiteral("^\\s*DISTINCT\\s"));
            head.remove(distinct);
            for (const QString &entry : head.split(u','))
                selectList.append(entry.trimmed());
        }
        // Everything from the last ORDER on is dropped, so "SELECT * FROM CLI ORDER BY NOME" keeps
        // only "SELECT * FROM CLI " before the new clause.
        QString base = Before(text, upper.lastIndexOf(QLatin1String("ORDER")));
        // The class library's SQL text ends with a line break; ours does not.
        if (!base.isEmpty() && !base.back().isSpace())
            base += u'\n';
        QStringList terms;
        for (const SqlName &name : names) {
            // A name the statement does not select orders by itself.
            QString term = QString() + name;
            for (const QString &entry : selectList) {
                if (const std::optional<QString> found = OrderTermFor(entry, name.Text())) {
                    term = *found;
                    break;
                }
            }
            terms.append(term);
        }
        const QString orderText = QStringLiteral("Order By ") + terms.join(u',');
        // The order remembered for the next click changes only when the new statement runs.
        QString suffix;
        QString nextLastOrder = lastOrder_;
        // An explicit ASC or DESC is used as given and leaves lastOrder_ alone; any other
        // direction alternates.
        if (direction.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0) {
            suffix = QStringLiteral(" ASC");
        } else if (direction.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0) {
            suffix = QStringLiteral(" DESC ");
        } else if (orderText == lastOrder_) {
            suffix = QStringLiteral(" DESC ");
            nextLastOrder.clear();
        } else {
            suffix = QStringLiteral(" ASC");
            nextLastOrder = orderText;
        }
        query->setSQLText(base + orderText + suffix);
        // Saved parameter values are written back by position, up to the smaller of the saved
        // count and the new count.
        for (int i = 0; i < savedValues.size() && i < query->ParamCount(); ++i)
            query->Params()[i].setValue(savedValues[i]);
        query->Open();
        // lastOrder_ changes only after Open succeeds, so a failed statement does not affect the
        // next click's direction.
        lastOrder_ = nextLastOrder;
        // The arrows show the order the statement has now, and only that one.
        orderDirection_ = suffix.trimmed() == QLatin1String("ASC") ? 0 : 1;
        orderedColumns_.clear();
        // orderedColumns_ holds column index plus one, which DrawCell matches with col + 1.
        // Several columns can match one key.
        for (const QString &key : keys)
            for (int i = 0; i < Columns().Count(); ++i)
                if (const TField *field = Columns()[i]->Field(); field && OrderKeyOf(field) == key)
                    orderedColumns_.append(i + 1);
        pendingKeys_.clear();
        viewport()->update();
    } catch (const EAbort &) {
        pendingKeys_.clear();
        throw;
    } catch (const std::exception &) {
        pendingKeys_.clear();
        // The dataset goes back to the statement it had.
        query->Close();
        query->setSQL(savedSql);
        for (int i = 0; i < savedValues.size() && i < query->ParamCount(); ++i)
            query->Params()[i].setValue(savedValues[i]);
        if (wasActive)
            runGuarded([query] { query->Open(); });
        MsgError({QStringLiteral("Erro executando ordenacao não é possível ordenar pelos campos "),
                  QStringLiteral("\n") + keys.join(QStringLiteral(", "))});
    }
}

// ---- Columns from settings files ------------------------------------------------------------

void TKvDBGrid::setIniFile(const QString &fileName)
{
    iniFile_ = fileName;
    // The section is named after the owning form, or the top window when there is none, and the
    // grid: a form Cad with grid Grade reads section Cad_Grade.
    const QWidget *form = TForm::ownerOf(this);
    if (!form)
        form = window();
    const QString section = form->objectName() + u'_' + objectName();
    const kv::IniFile ini(fileName);
    // Without the section the existing columns are kept as they are.
    if (!ini.sectionExists(section))
        return;
    Columns().Clear();
    const QString readOnlySection = section + QStringLiteral("_ReadOnly");
    for (const auto &entry : ini.readSectionValues(section)) {
        TColumn *column = Columns().Add();
        column->setFieldName(entry.first);
        // Each entry's key is the field name and its value the title; a missing value shows as
        // NULL.
        column->Title()->setCaption(ini.readString(section, entry.first, QStringLiteral("NULL")));
        // A column titled JUROS/DESC, in any case, gets an ellipsis button.
        if (column->Title()->Caption().compare(QLatin1String("JUROS/DESC"), Qt::CaseInsensitive) == 0)
            column->setButtonStyle(TColumn::cbsEllipsis);
        // Read-only flags come from a second section with _ReadOnly appended, false when absent.
        column->setReadOnly(ini.readBool(readOnlySection, entry.first, false));
    }
}

void TKvDBGrid::ReFormatGrid(const QString &iniFile, const QString &section, bool hide, QStringList &values)
{
    // The call is remembered before any check, so the no-argument ReFormatGrid can replay even a
    // call that failed.
    lastReFormat_ = ReFormatCall{iniFile, section, hide, values};
    const kv::IniFile ini(iniFile);
    // A named file that exists but lacks the section is reported and leaves the columns unchanged.
    if (!iniFile.isEmpty() && QFile::exists(iniFile) && !ini.sectionExists(section)) {
        MsgError({QStringLiteral("Não foi encontrada a seção ") + section + QStringLiteral(" no arquivo ") +
                  iniFile + u'\n' + QStringLiteral("Não sera possível a formatação do GRID")});
        return;
    }
    const auto entries = ini.readSectionValues(section);
    // An empty values list is filled with the section's upper-cased values other than NULL, both
    // for the caller and for the replay.
    if (values.isEmpty() && !iniFile.isEmpty()) {
        for (const auto &entry : entries)
            if (entry.second.toUpper() != QLatin1String("NULL"))
                values.append(entry.second.toUpper());
        lastReFormat_->values = values;
    }
    if (!iniFile.isEmpty()) {
        for (const auto &[key, value] : entries) {
            const QString name = key.toUpper();
            // Hide removes every listed column; otherwise only entries whose value is NULL remove
            // theirs, and the rest rename the column.
            const bool remove = hide || value.toUpper() == QLatin1String("NULL");
            // The walk runs from the last column down, so deleting one does not shift the columns
            // still to visit.
            for (int i = Columns().Count() - 1; i >= 0; --i) {
                TColumn *column = Columns()[i];
                const QString field = column->FieldName().toUpper();
                // A key also matches its SUM column: key VALOR affects both VALOR and SUMVALOR.
                if (field != name && field != QStringLiteral("SUM") + name)
                    continue;
                if (remove) {
                    Columns().Delete(i);
                } else {
                    column->Title()->setCaption(value);
                    column->setImeName(QStringLiteral("GRADE"));
                }
            }
        }
        return;
    }
    // With no file, columns named T or E followed by 0 to 30 are deleted, in any case: T12 and e30
    // go, T31 stays.
    static const QRegularExpression sizeColumn(QStringLiteral("^[TE]([0-9]|[12][0-9]|30)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    for (int i = Columns().Count() - 1; i >= 0; --i)
        if (sizeColumn.match(Columns()[i]->FieldName()).hasMatch())
            Columns().Delete(i);
}

void TKvDBGrid::ReFormatGrid()
{
    if (!lastReFormat_) {
        MsgError({QStringLiteral("Não é possivel executar a funçao ReFormatGrid Corretamente")});
        return;
    }
    // The remembered call is copied first, since the call rewrites lastReFormat_ and takes values
    // by reference.
    ReFormatCall call = *lastReFormat_;
    ReFormatGrid(call.iniFile, call.section, call.hide, call.values);
}

void RegisterKvDbGrid()
{
    // The platform's data-aware controls are registered before the grid that builds on them.
    RegisterDataAwareControls();
    RegisterControlClass<TKvDBGrid>("TKvDBGrid");
}

} // namespace kv
