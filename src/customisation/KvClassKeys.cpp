/*
 * Ties each component class the designer handles to one row of a table: how to create it, where it
 * sits on the palette, a restorer that reads its keys from a section of a customisation file into
 * an existing object, and a writer that stores those keys again. FindKeySet picks the restore row
 * by a stored class name, while FindWriteRow picks the write row by walking the table in order and
 * testing each row's class, so row order decides which writer a subclass gets. RegisterClassRows
 * and PalettePages build the class registry and the palette pages from the same table.
 * SaveCustomisation writes the ticked components of the designed form into a fresh file through
 * TCustomisationWriter. Every string the writer stores goes through storedText, so that the
 * reader's trimming and unquoting give the value back unchanged.
 */
#include "customisation/KvClassKeys.h"

#include "customisation/KvFormDesigner.h"
#include "customisation/KvReferences.h"
#include "data/KvCallDll.h"
#include "data/KvCodControl.h"
#include "data/KvDbEdit.h"
#include "data/KvDbGrid.h"
#include "data/KvGridProcMerc.h"
#include "data/KvDbLookupCombo.h"
#include "data/KvLookupData.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/db/Bde.h"
#include "platform/db/DbControls.h"
#include "platform/db/Fields.h"
#include "platform/reports/Report.h"
#include "shared/KvEntryControls.h"
#include "shared/KvRoutines.h"

#include <QFontInfo>
#include <QMetaEnum>

#include <QSet>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// Key names used by several restorers and writers; a restorer and its writer must spell a key
// alike for the value to come back after a save.
const QString DataSourceKey = QStringLiteral("DataSource");
const QString DataFieldKey = QStringLiteral("DataField");
const QString CaptionKey = QStringLiteral("Caption");

// Sets the same colour on the window text, button text and text roles, so the colour shows
// whichever role the control's style paints its text with.
void setFontColour(QWidget *control, int value)
{
    QPalette p = control->palette();
    p.setColor(QPalette::WindowText, ColorFromTColor(value));
    p.setColor(QPalette::ButtonText, ColorFromTColor(value));
    p.setColor(QPalette::Text, ColorFromTColor(value));
    control->setPalette(p);
}

// A checked downcast that throws EInvalidCast instead of returning null, so each restorer and
// writer can use its result without testing it; a component of the wrong class stops that restore
// or write with the exception.
template <class T> T *as(QObject *component)
{
    auto *typed = qobject_cast<T *>(component);
    if (!typed)
        throw EInvalidCast();
    return typed;
}

// The data source and field of a data-aware control, the current data source kept.
template <class T> void restoreDataLink(TKvFormDesigner &d, T *control, const QString &section)
{
    control->setDataSource(d.FindDataSource(control->DataSource(), d.ReadString(section, DataSourceKey)));
    control->setDataField(d.ReadString(section, DataFieldKey));
}

// Each control restorer runs the designer's RestoreControl on the section first and then reads the
// class's own keys from the same section.
QObject *restoreEdit(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *edit = as<TEdit>(component);
    d.RestoreControl(edit, section);
    edit->setText(d.ReadString(section, QStringLiteral("Text")));
    return edit;
}

QObject *restorePanel(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *panel = as<TPanel>(component);
    d.RestoreControl(panel, section);
    panel->setCaption(d.ReadString(section, CaptionKey));
    // Height is applied before width, each resize keeping the other side as it is; either key
    // missing gives 100, so a section with only Height=40 yields a 100 by 40 panel.
    panel->resize(panel->width(), d.ReadSize(section, QStringLiteral("Height"), 100));
    panel->resize(d.ReadSize(section, QStringLiteral("Width"), 100), panel->height());
    return panel;
}

QObject *restoreLabel(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *label = as<TLabel>(component);
    d.RestoreControl(label, section);
    label->setText(d.ReadString(section, CaptionKey));
    QFont font = label->font();
    font.setFamily(d.ReadString(section, QStringLiteral("FontName")));
    // qMax keeps the size at one point or more, because QFont ignores a point size of zero or
    // less; a stored 0 becomes 1, and a missing key gives 10.
    font.setPointSize(qMax(1, d.ReadInteger(section, QStringLiteral("FontSize"), 10)));
    label->setFont(font);
    setFontColour(label, d.ReadInteger(section, QStringLiteral("FontColor"), 0));
    // Runs after the caption and font are set, so the label's size fits the restored text.
    label->adjustSize();
    return label;
}

// A data source's section is named after it; the dataset is looked up by its stored name, a name
// that finds nothing leaves the source unlinked, and a find that is not a TDataSet throws through
// as.
QObject *restoreDataSource(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *source = as<TDataSource>(component);
    source->setObjectName(section);
    QObject *dataSet = d.FindDataSet(d.ReadString(section, QStringLiteral("DataSet")));
    source->setDataSet(dataSet ? as<TDataSet>(dataSet) : nullptr);
    return source;
}

// Tables are not controls, so there is no RestoreControl; the object name comes from the "Name"
// key rather than the section name.
QObject *restoreTable(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *table = as<TTable>(component);
    table->setTableName(d.ReadString(section, QStringLiteral("TableName")));
    table->setDatabaseName(d.ReadString(section, QStringLiteral("DatabaseName")));
    table->setObjectName(d.ReadString(section, QStringLiteral("Name")));
    table->setMasterSource(d.FindDataSource(table->MasterSource(), d.ReadString(section, QStringLiteral("MasterSource"))));
    table->setMasterFields(d.ReadString(section, QStringLiteral("MasterField")));
    table->setIndexFieldNames(d.ReadString(section, QStringLiteral("IndexFieldName")));
    // Activation comes last, with true as its default, so the table opens only after its name,
    // database, master link and index are all set.
    table->SetActive(d.ReadBool(section, QStringLiteral("Active"), true));
    return table;
}

// A statement of several lines keeps its first line in "Sql" and each further line in "Sql1",
// "Sql2", ...: a one-line statement is stored unchanged.
QStringList readSqlLines(TKvFormDesigner &d, const QString &section)
{
    QStringList lines;
    if (!d.ValueExists(section, QStringLiteral("Sql")))
        return lines;
    lines.append(d.ReadString(section, QStringLiteral("Sql")));
    // Reading stops at the first missing number: a section holding Sql, Sql1 and Sql3 gives a
    // two-line statement, and Sql3 is never read.
    for (int n = 1; d.ValueExists(section, QStringLiteral("Sql") + QString::number(n)); ++n)
        lines.append(d.ReadString(section, QStringLiteral("Sql") + QString::number(n)));
    return lines;
}

QObject *restoreQuery(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *query = as<TQuery>(component);
    query->setObjectName(d.ReadString(section, QStringLiteral("Name")));
    query->setDatabaseName(d.ReadString(section, QStringLiteral("DataBaseName")));
    query->setSQL(readSqlLines(d, section));
    query->setDataSource(d.FindDataSource(query->DataSource(), d.ReadString(section, DataSourceKey)));
    // A query defaults to inactive, unlike a table; it is set after the statement and data source
    // so that opening it runs the restored SQL.
    query->SetActive(d.ReadBool(section, QStringLiteral("Active"), false));
    query->setRequestLive(d.ReadBool(section, QStringLiteral("RequestLive"), true));
    return query;
}

QObject *restoreDataAwareEdit(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *edit = as<TKvDbEdit>(component);
    restoreDataLink(d, edit, section);
    d.RestoreControl(edit, section);
    // A stored case outside ecNormal to ecLowerCase is ignored and the edit keeps its current
    // case; a missing key gives 0.
    const int charCase = d.ReadInteger(section, QStringLiteral("CharCase"), 0);
    if (charCase >= TDBEdit::ecNormal && charCase <= TDBEdit::ecLowerCase)
        edit->setCharCase(static_cast<TDBEdit::TEditCharCase>(charCase));
    return edit;
}

// The keys that every lookup combo shares after its list: how the drop-down shows the rows.
void restoreLookupList(TKvFormDesigner &d, TRxDBLookupCombo *combo, const QString &section)
{
    combo->setDisplayAllFields(d.ReadBool(section, QStringLiteral("DisplayAllFiles"), false));
    // Only a stored 0 gives the fixed style; any other number, such as 2, gives the delimited one.
    combo->setListStyle(d.ReadInteger(section, QStringLiteral("ListStyle"), 0) == 0 ? TRxDBLookupCombo::lsFixed
                                                                                  : TRxDBLookupCombo::lsDelimited);
}

QObject *restoreLookupCombo(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *combo = as<TRxDBLookupCombo>(component);
    restoreDataLink(d, combo, section);
    combo->setLookupSource(d.FindDataSource(combo->LookupSource(), d.ReadString(section, QStringLiteral("LookupSource"))));
    combo->setLookupField(d.ReadString(section, QStringLiteral("LookupField")));
    combo->setLookupDisplay(d.ReadString(section, QStringLiteral("LookupDisplay")));
    restoreLookupList(d, combo, section);
    d.RestoreControl(combo, section);
    return combo;
}

// The family's combo also reads the list keys of the older list combo ("ListSource",
// "KeyField", "ListField") where the lookup keys give nothing.
QObject *restoreKvLookupCombo(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *combo = as<TKvDbLookupCombo>(component);
    restoreDataLink(d, combo, section);
    // The lookup keys are tried first; the older "ListSource" key is looked up with no current
    // source to keep.
    TDataSource *source = d.FindDataSource(combo->LookupSource(), d.ReadString(section, QStringLiteral("LookupSource")));
    if (!source)
        source = d.FindDataSource(nullptr, d.ReadString(section, QStringLiteral("ListSource")));
    QString field = d.ReadString(section, QStringLiteral("LookupField"));
    if (field.isEmpty())
        field = d.ReadString(section, QStringLiteral("KeyField"));
    QString display = d.ReadString(section, QStringLiteral("LookupDisplay"));
    if (display.isEmpty())
        display = d.ReadString(section, QStringLiteral("ListField"));
    // The list keys that writeLookupCombo writes for this class ("ListStyle", "DisplayAllFiles")
    // are not read back here.
    combo->setLookupSource(source);
    combo->setLookupDisplay(display);
    combo->setLookupField(field);
    d.RestoreControl(combo, section);
    return combo;
}

QObject *restoreRadioGroup(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *group = as<TKvDBRadioGroup>(component);
    d.RestoreControl(group, section);
    restoreDataLink(d, group, section);
    group->setTitle(d.ReadString(section, CaptionKey));
    QStringList lines;
    // Items and values are stored by WriteStringList under their prefix followed by a 0-based
    // number, as in Itens0, Itens1.
    d.ReadStringList(QStringLiteral("Itens"), section, lines);
    group->setItems(lines);
    d.ReadStringList(QStringLiteral("Values"), section, lines);
    group->setValues(lines);
    return group;
}

QObject *restoreDataText(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *text = as<TDBText>(component);
    d.RestoreControl(text, section);
    restoreDataLink(d, text, section);
    return text;
}

QObject *restoreDateEdit(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *edit = as<TKvDbDateEdit>(component);
    d.RestoreControl(edit, section);
    restoreDataLink(d, edit, section);
    return edit;
}

QObject *restoreField(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *field = as<TField>(component);
    TDataSet *dataSet = field->DataSet();
    // A field's definition is changed only while its dataset is closed; an open dataset is closed
    // here and opened again at the end, and a field with no dataset or a closed one is changed as
    // it is.
    const bool wasOpen = dataSet && dataSet->Active();
    if (wasOpen)
        dataSet->Close();
    field->setFieldName(d.ReadString(section, QStringLiteral("FieldName")));
    field->setSize(d.ReadInteger(section, QStringLiteral("FieldSize"), 0));
    field->setReadOnly(d.ReadBool(section, QStringLiteral("ReadOnly"), false));
    field->setDisplayLabel(d.ReadString(section, QStringLiteral("DisplayLabel")));
    field->setRequired(d.ReadBool(section, QStringLiteral("Required"), false));
    field->setEditMask(d.ReadString(section, QStringLiteral("EditMask")));
    // A float field takes an empty format when the key is missing, while a date-time field keeps
    // its current format; fields of other classes read no DisplayFormat.
    if (auto *number = qobject_cast<TFloatField *>(field))
        number->setDisplayFormat(d.ReadString(section, QStringLiteral("DisplayFormat")));
    else if (auto *moment = qobject_cast<TDateTimeField *>(field))
        moment->setDisplayFormat(d.ReadString(section, QStringLiteral("DisplayFormat"), moment->DisplayFormat()));
    if (wasOpen)
        dataSet->Open();
    return field;
}

// For classes whose file keys are only the shared control keys; their rows pair it with
// writeGeneral.
template <class T> QObject *restoreGeneral(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *control = as<T>(component);
    d.RestoreControl(control, section);
    return control;
}

QObject *restoreCheckBox(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *box = as<TKvDBCheckBox>(component);
    d.RestoreControl(box, section);
    restoreDataLink(d, box, section);
    // A missing Caption gives the box its object name as its text.
    box->setText(d.ReadString(section, CaptionKey, box->objectName()));
    // RestoreFont changes only what the section sets, so the box keeps the rest of its current
    // font.
    RestoreFont(d, section, box);
    return box;
}

QObject *restoreGroupBox(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *box = as<TGroupBox>(component);
    d.RestoreControl(box, section);
    box->setTitle(d.ReadString(section, CaptionKey));
    return box;
}

QObject *restoreMemo(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *memo = as<TKvDBMemo>(component);
    d.RestoreControl(memo, section);
    // Unlike most restorers here, the memo takes its field before its data source.
    memo->setDataField(d.ReadString(section, DataFieldKey));
    memo->setDataSource(d.FindDataSource(memo->DataSource(), d.ReadString(section, QStringLiteral("dataSource"))));
    return memo;
}

QObject *restoreComboBox(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *combo = as<TKvDBComboBox>(component);
    d.RestoreControl(combo, section);
    combo->setDataField(d.ReadString(section, DataFieldKey));
    combo->setDataSource(d.FindDataSource(combo->DataSource(), d.ReadString(section, DataSourceKey)));
    QStringList lines;
    d.ReadStringList(QStringLiteral("Items"), section, lines);
    combo->setItems(lines);
    d.ReadStringList(QStringLiteral("Values"), section, lines);
    combo->setValues(lines);
    return combo;
}

QObject *restoreRadioButton(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *button = as<TRadioButton>(component);
    d.RestoreControl(button, section);
    button->setChecked(d.ReadBool(section, QStringLiteral("Checked"), false));
    return button;
}

QObject *restorePageControl(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *pages = as<TKvPageControl>(component);
    d.RestoreControl(pages, section);
    QStringList lines;
    d.ReadStringList(QStringLiteral("NewPages"), section, lines);
    pages->setNewPage(lines);
    return pages;
}

QObject *restoreSpeedButton(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *button = as<TKvSpeedButton>(component);
    d.RestoreControl(button, section);
    button->setText(d.ReadString(section, CaptionKey));
    // Width is applied before height; either key missing gives 0.
    button->resize(d.ReadSize(section, QStringLiteral("Width"), 0), button->height());
    button->resize(button->width(), d.ReadSize(section, QStringLiteral("Height"), 0));
    button->setAutoRaise(d.ReadBool(section, QStringLiteral("Flat"), false));
    return button;
}

QObject *restoreTabSheet(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *sheet = as<TTabSheet>(component);
    d.RestoreControl(sheet, section);
    // A page's parent in the file is its page control: the sheet goes back among its pages.
    if (auto *pages = qobject_cast<TKvPageControl *>(sheet->parentWidget()))
        sheet->setPageControl(pages);
    sheet->setTabVisible(d.ReadBool(section, QStringLiteral("TabVisible"), true));
    return sheet;
}

QObject *restorePipeline(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *pipeline = as<TppDBPipeline>(component);
    // The pipeline's object name comes from the "Name" key, not from the section name.
    pipeline->setObjectName(d.ReadString(section, QStringLiteral("Name")));
    pipeline->setDataSource(d.FindDataSource(pipeline->DataSource(), d.ReadString(section, DataSourceKey)));
    pipeline->setUserName(d.ReadString(section, QStringLiteral("UserName")));
    return pipeline;
}

QObject *restoreKvCallDll(TKvFormDesigner &d, QObject *component, const QString &section)
{
    // Shares RestoreKvCallDll, which the designer can also call directly.
    return RestoreKvCallDll(d, as<TKvCallDll>(component), section);
}

// Grid columns: "Colum_" + index + "_" + key.
QString columnKey(int index, const char *key)
{
    // For example, columnKey(3, "Visible") gives "Colum_3_Visible".
    return QStringLiteral("Colum_") + QString::number(index) + u'_' + QLatin1String(key);
}

// A restore reads at most 21 pick-list lines per column; a grid marked with GradeMarker gets 23
// size columns added.
constexpr int MaxPickListLines = 21;
constexpr int SizeColumns = 23;
// The ImeName value that marks the column where the size columns go.
const QString GradeMarker = QStringLiteral("GRADE");

QObject *restoreGrid(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *grid = as<TKvDBGrid>(component);
    d.RestoreControl(grid, section);
    // The data source key is read from the section named after the grid.
    grid->setDataSource(d.FindDataSource(grid->DataSource(), d.ReadString(grid->objectName(), DataSourceKey)));
    TDBGridColumns &columns = grid->Columns();
    int marker = -1;
    // Finds the first column that carried the marker before the restore; its position is kept
    // because the columns are cleared next.
    for (int i = 0; i < columns.Count() && marker < 0; ++i)
        if (columns[i]->ImeName() == GradeMarker)
            marker = i;
    // Every column is rebuilt from the file, stopping at the first index without a FieldName key,
    // so Colum_0 to Colum_4 followed by a gap give five columns.
    columns.Clear();
    for (int i = 0; d.ValueExists(section, columnKey(i, "FieldName")); ++i) {
        TColumn *column = columns.Add();
        column->setFieldName(d.ReadString(section, columnKey(i, "FieldName")));
        column->setVisible(d.ReadBool(section, columnKey(i, "Visible"), true));
        column->Title()->setCaption(d.ReadString(section, columnKey(i, "TitleCaption")));
        QFont font = column->Font();
        font.setFamily(d.ReadString(section, columnKey(i, "FontName")));
        // The same clamp as a label's size, with 8 points when the key is missing.
        font.setPointSize(qMax(1, d.ReadInteger(section, columnKey(i, "FontSize"), 8)));
        column->setFont(font);
        column->setColor(ColorFromTColor(d.ReadInteger(section, columnKey(i, "Color"), 0)));
        column->setReadOnly(d.ReadBool(section, columnKey(i, "ReadOnly"), false));
        column->setWidth(d.ReadInteger(section, columnKey(i, "Widht"), 100));
        // A style the grid does not know leaves the column's own.
        const int style = d.ReadInteger(section, columnKey(i, "ButtonStyle"), 0);
        if (style >= TColumn::cbsAuto && style <= TColumn::cbsNone)
            column->setButtonStyle(static_cast<TColumn::TColumnButtonStyle>(style));
        column->setImeName(d.ReadString(section, columnKey(i, "ImeName")));
        QStringList pickList;
        // Reading stops at an empty line or after 21 lines, so an empty entry in the middle drops
        // every line after it.
        for (int j = 0; j < MaxPickListLines; ++j) {
            const QString line = d.ReadString(section, columnKey(i, "PickList_") + QString::number(j));
            if (line.isEmpty())
                break;
            pickList.append(line);
        }
        column->setPickList(pickList);
    }
    // Runs only when the grid had a marker before the restore: any restored column that still
    // carries it is removed, then 23 columns named T0 to T22, each 40 wide, are inserted from
    // position 2 * marker on; with the marker at 1 they take positions 2 to 24.
    if (marker >= 0) {
        for (int i = columns.Count() - 1; i >= 0; --i)
            if (columns[i]->ImeName() == GradeMarker)
                columns.Delete(i);
        // Positions past the last column append the size columns.
        for (int k = 0; k < SizeColumns; ++k) {
            TColumn *size = columns.Insert(2 * marker + k);
            size->setFieldName(QStringLiteral("T") + QString::number(k));
            size->setWidth(40);
        }
        // Called only after the size columns are in place.
        grid->ReFormatGrid();
    }
    return grid;
}

QObject *restoreLookupData(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *lookup = as<TKvLookupData>(component);
    lookup->setObjectName(section);
    // Both datasets are looked up by stored name; a name that finds nothing leaves the link empty,
    // and a find that is not a TDataSet throws.
    QObject *destination = d.FindDataSet(d.ReadString(section, QStringLiteral("DataSetDestino")));
    lookup->setDataSetDestino(destination ? as<TDataSet>(destination) : nullptr);
    QObject *query = d.FindDataSet(d.ReadString(section, QStringLiteral("AuxQuery")));
    lookup->setAuxQuery(query ? as<TDataSet>(query) : nullptr);
    const auto key = [](const char *name, int n) { return QLatin1String(name) + QString::number(n); };
    // Items are added for n = 0, 1, ... while CampoDestino_n exists, appended to whatever items
    // the editor already holds.
    for (int n = 0; d.ValueExists(section, key("CampoDestino_", n)); ++n) {
        TKvLookupDataItem *item = lookup->LookupDataEditor()->Add();
        item->setCampoDestino(d.ReadString(section, key("CampoDestino_", n)));
        item->setCampoResultadoOrigem(d.ReadString(section, key("CampoResultadoOrigem_", n)));
        item->setCampoChaveOrigem(d.ReadString(section, key("CampoChaveOrigem_", n)));
        item->setCampoBuscaDestino(d.ReadString(section, key("CampoBuscaDestino_", n)));
        item->setTabelaOrigem(d.ReadString(section, key("TabelaOrigem_", n)));
        item->setPrefixoDestino(d.ReadString(section, key("PrefixoDestino_", n)));
        item->setSufixoDestino(d.ReadString(section, key("SufixoDestino_", n)));
    }
    return lookup;
}

// ---- the writer's key sets ----------------------------------------------------------------

// A colour as files store it: red in the low byte.
int storedColour(const QColor &colour)
{
    // For example, QColor(255, 128, 0) is stored as 255 + 128 * 256 = 33023, and black as 0.
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

int fontColour(const QWidget *control)
{
    return storedColour(control->palette().color(QPalette::WindowText));
}

// In points also for a font sized in pixels.
int pointSize(const QFont &font)
{
    // A font sized in pixels reports a point size of -1, so QFontInfo gives the point size the
    // font actually resolves to.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

void writeFontNameAndSize(TCustomisationWriter &w, const QString &section, const QWidget *control)
{
    w.WriteString(section, QStringLiteral("FontName"), control->font().family());
    w.WriteInteger(section, QStringLiteral("FontSize"), pointSize(control->font()));
}

template <class T> void writeDataLink(TCustomisationWriter &w, const QString &section, const T *control)
{
    // A control with no data source writes an empty "DataSource" value through WriteReference.
    w.WriteReference(section, DataSourceKey, control->DataSource());
    w.WriteString(section, DataFieldKey, control->DataField());
}

void writeGeneral(TCustomisationWriter &w, QObject *component)
{
    // Writes only the keys SaveControl writes; the restore side is restoreGeneral.
    w.SaveControl(as<QWidget>(component));
}

void writeEdit(TCustomisationWriter &w, QObject *component)
{
    auto *edit = as<TEdit>(component);
    w.SaveControl(edit);
    w.WriteString(edit->objectName(), QStringLiteral("Text"), edit->text());
}

void writePanel(TCustomisationWriter &w, QObject *component)
{
    auto *panel = as<TPanel>(component);
    w.SaveControl(panel);
    // Width and Height come from SaveControl when the panel is a windowed control; restorePanel
    // gives 100 to either one missing.
    w.WriteString(panel->objectName(), CaptionKey, panel->Caption());
}

void writeLabel(TCustomisationWriter &w, QObject *component)
{
    auto *label = as<TLabel>(component);
    const QString section = label->objectName();
    w.SaveControl(label);
    w.WriteString(section, CaptionKey, label->text());
    writeFontNameAndSize(w, section, label);
    w.WriteInteger(section, QStringLiteral("FontColor"), fontColour(label));
}

void writeDataSource(TCustomisationWriter &w, QObject *component)
{
    // Non-visual components have no SaveControl, so each writer of one writes its own "Name" and
    // "ClassName".
    auto *source = as<TDataSource>(component);
    const QString section = source->objectName();
    w.WriteReference(section, QStringLiteral("DataSet"), source->DataSet());
    w.WriteString(section, QStringLiteral("Name"), section);
    w.WriteString(section, QStringLiteral("ClassName"), classNameOf(source));
}

void writeTable(TCustomisationWriter &w, QObject *component)
{
    auto *table = as<TTable>(component);
    const QString section = table->objectName();
    w.WriteString(section, QStringLiteral("DataBaseName"), table->DatabaseName());
    w.WriteString(section, QStringLiteral("Name"), section);
    w.WriteString(section, QStringLiteral("TableName"), table->TableName());
    w.WriteReference(section, QStringLiteral("MasterSource"), table->MasterSource());
    w.WriteString(section, QStringLiteral("MasterField"), table->MasterFields());
    w.WriteString(section, QStringLiteral("IndexFieldName"), table->IndexFieldNames());
    w.WriteString(section, QStringLiteral("ClassName"), classNameOf(table));
    w.WriteBool(section, QStringLiteral("Active"), table->Active());
}

void writeQuery(TCustomisationWriter &w, QObject *component)
{
    auto *query = as<TQuery>(component);
    const QString section = query->objectName();
    w.WriteString(section, QStringLiteral("DatabaseName"), query->DatabaseName());
    // With no data source the key is not written at all.
    if (query->DataSource())
        w.WriteReference(section, DataSourceKey, query->DataSource());
    // Lines however the text breaks them; an empty statement still has its key.
    QString text = query->SQL().join(u'\n');
    // Turns every CR LF and lone CR into LF before splitting; "a\r\nb" is written as Sql=a and
    // Sql1=b, and an empty statement splits into one empty line, written as an empty Sql.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    w.WriteLines(section, QStringLiteral("Sql"), text.split(u'\n'));
    w.WriteString(section, QStringLiteral("Name"), section);
    w.WriteString(section, QStringLiteral("ClassName"), classNameOf(query));
    w.WriteBool(section, QStringLiteral("Active"), query->Active());
    w.WriteBool(section, QStringLiteral("RequestLive"), query->RequestLive());
}

void writeDataAwareEdit(TCustomisationWriter &w, QObject *component)
{
    // The cast to TDBEdit also serves the TKvDbEdit row, which shares this writer.
    auto *edit = as<TDBEdit>(component);
    const QString section = edit->objectName();
    w.SaveControl(edit);
    writeDataLink(w, section, edit);
    // Font name and size are written here, though restoreDataAwareEdit reads neither key.
    writeFontNameAndSize(w, section, edit);
    w.WriteInteger(section, QStringLiteral("CharCase"), edit->CharCase());
}

// The lookup keys, also for the family's combo: never the older list keys it can read.
void writeLookupCombo(TCustomisationWriter &w, QObject *component)
{
    auto *combo = as<TRxDBLookupCombo>(component);
    const QString section = combo->objectName();
    w.SaveControl(combo);
    writeDataLink(w, section, combo);
    w.WriteReference(section, QStringLiteral("LookupSource"), combo->LookupSource());
    w.WriteString(section, QStringLiteral("LookupField"), combo->LookupField());
    w.WriteString(section, QStringLiteral("LookupDisplay"), combo->LookupDisplay());
    writeFontNameAndSize(w, section, combo);
    w.WriteInteger(section, QStringLiteral("ListStyle"), combo->ListStyle());
    w.WriteBool(section, QStringLiteral("DisplayAllFiles"), combo->DisplayAllFields());
}

void writeRadioGroup(TCustomisationWriter &w, QObject *component)
{
    auto *group = as<TDBRadioGroup>(component);
    const QString section = group->objectName();
    w.SaveControl(group);
    writeDataLink(w, section, group);
    writeFontNameAndSize(w, section, group);
    w.WriteString(section, CaptionKey, group->title());
    w.WriteStringList(section, QStringLiteral("Itens"), group->Items());
    w.WriteStringList(section, QStringLiteral("Values"), group->Values());
}

void writeDataText(TCustomisationWriter &w, QObject *component)
{
    auto *text = as<TDBText>(component);
    const QString section = text->objectName();
    w.SaveControl(text);
    writeDataLink(w, section, text);
    writeFontNameAndSize(w, section, text);
}

void writeMemo(TCustomisationWriter &w, QObject *component)
{
    auto *memo = as<TKvDBMemo>(component);
    const QString section = memo->objectName();
    w.SaveControl(memo);
    writeDataLink(w, section, memo);
    writeFontNameAndSize(w, section, memo);
}

void writeDateEdit(TCustomisationWriter &w, QObject *component)
{
    auto *edit = as<TKvDbDateEdit>(component);
    w.SaveControl(edit);
    writeDataLink(w, edit->objectName(), edit);
}

void writeComboBox(TCustomisationWriter &w, QObject *component)
{
    auto *combo = as<TKvDBComboBox>(component);
    const QString section = combo->objectName();
    w.SaveControl(combo);
    writeDataLink(w, section, combo);
    writeFontNameAndSize(w, section, combo);
    w.WriteStringList(section, QStringLiteral("Items"), combo->Items());
    w.WriteStringList(section, QStringLiteral("Values"), combo->Values());
}

void writeGrid(TCustomisationWriter &w, QObject *component)
{
    // Written for every class the TDBGrid rows catch, although only the family's grid classes have
    // a restorer.
    auto *grid = as<TDBGrid>(component);
    const QString section = grid->objectName();
    w.SaveControl(grid);
    // MsgAbort stops the save at this grid; SaveCustomisation still saves the keys written before
    // it when the abort comes as EAbort.
    if (!grid->DataSource())
        MsgAbort({QStringLiteral("Não foi definido o datasource do ") + section});
    w.WriteReference(section, DataSourceKey, grid->DataSource());
    const TDBGridColumns &columns = grid->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        // The column index i becomes the key's index, so the columns come back in the same order.
        const TColumn *column = columns[i];
        w.WriteString(section, columnKey(i, "FieldName"), column->FieldName());
        w.WriteBool(section, columnKey(i, "Visible"), column->Visible());
        w.WriteString(section, columnKey(i, "TitleCaption"), column->Title()->Caption());
        w.WriteString(section, columnKey(i, "FontName"), column->Font().family());
        w.WriteInteger(section, columnKey(i, "FontSize"), pointSize(column->Font()));
        w.WriteInteger(section, columnKey(i, "Color"), storedColour(column->Color()));
        w.WriteBool(section, columnKey(i, "ReadOnly"), column->ReadOnly());
        w.WriteInteger(section, columnKey(i, "Widht"), column->Width());
        w.WriteInteger(section, columnKey(i, "ButtonStyle"), column->ButtonStyle());
        w.WriteString(section, columnKey(i, "ImeName"), column->ImeName());
        // Every line, although a restore reads the first 21 only.
        const QStringList &pickList = column->PickList();
        for (qsizetype j = 0; j < pickList.size(); ++j)
            w.WriteString(section, columnKey(i, "PickList_") + QString::number(j), pickList[j]);
    }
}

void writeField(TCustomisationWriter &w, QObject *component)
{
    // Fields are not controls, so no SaveControl; the section is the field's object name.
    auto *field = as<TField>(component);
    const QString section = field->objectName();
    w.WriteString(section, QStringLiteral("FieldName"), field->FieldName());
    w.WriteInteger(section, QStringLiteral("FieldSize"), field->Size());
    w.WriteBool(section, QStringLiteral("ReadOnly"), field->ReadOnly());
    w.WriteString(section, QStringLiteral("DisplayLabel"), field->DisplayLabel());
    w.WriteBool(section, QStringLiteral("Required"), field->Required());
    w.WriteString(section, QStringLiteral("EditMask"), field->EditMask());
    w.WriteString(section, QStringLiteral("ClassName"), classNameOf(field));
    // The format is written for numeric and date-time fields; of the numeric classes only the
    // float field reads it back.
    if (qobject_cast<TNumericField *>(field) || qobject_cast<TDateTimeField *>(field))
        w.WriteString(section, QStringLiteral("DisplayFormat"), field->DisplayFormat());
}

void writeGroupBox(TCustomisationWriter &w, QObject *component)
{
    auto *box = as<TGroupBox>(component);
    w.SaveControl(box);
    w.WriteString(box->objectName(), CaptionKey, box->title());
}

void writeCheckBox(TCustomisationWriter &w, QObject *component)
{
    auto *box = as<TKvDBCheckBox>(component);
    const QString section = box->objectName();
    w.SaveControl(box);
    writeDataLink(w, section, box);
    w.WriteString(section, QStringLiteral("caption"), box->text());
    w.SaveFont(section, box);
}

void writeRadioButton(TCustomisationWriter &w, QObject *component)
{
    auto *button = as<TRadioButton>(component);
    w.SaveControl(button);
    w.WriteBool(button->objectName(), QStringLiteral("Checked"), button->isChecked());
}

// The pages' keys tell what the control held; the restore makes pages from "NewPages" only.
void writePageControl(TCustomisationWriter &w, QObject *component)
{
    auto *pages = as<TKvPageControl>(component);
    const QString section = pages->objectName();
    w.SaveControl(pages);
    w.WriteStringList(section, QStringLiteral("NewPages"), pages->NewPage());
    // Page keys count from 1 for the widget at index k - 1: two pages give PageName_1 and
    // PageName_2.
    for (int k = 1; k <= pages->count(); ++k) {
        const QString n = QString::number(k);
        w.WriteString(section, QStringLiteral("PageName_") + n, pages->widget(k - 1)->objectName());
        w.WriteString(section, QStringLiteral("PageCaption_") + n, pages->tabText(k - 1));
        w.WriteBool(section, QStringLiteral("PageVisible_") + n, pages->isTabVisible(k - 1));
    }
}

// A pipeline without its data source stops the save, as a grid without one does.
void writePipeline(TCustomisationWriter &w, QObject *component)
{
    auto *pipeline = as<TppDBPipeline>(component);
    const QString section = pipeline->objectName();
    w.WriteString(section, QStringLiteral("Name"), section);
    w.WriteString(section, QStringLiteral("UserName"), pipeline->UserName());
    w.WriteString(section, QStringLiteral("ClassName"), classNameOf(pipeline));
    if (!pipeline->DataSource())
        MsgAbort({QStringLiteral("Não foi definido o datasource do ") + section});
    w.WriteReference(section, DataSourceKey, pipeline->DataSource());
}

void writeLookupData(TCustomisationWriter &w, QObject *component)
{
    auto *lookup = as<TKvLookupData>(component);
    const QString section = lookup->objectName();
    w.WriteString(section, QStringLiteral("ClassName"), classNameOf(lookup));
    w.WriteReference(section, QStringLiteral("DataSetDestino"), lookup->DataSetDestino());
    w.WriteReference(section, QStringLiteral("AuxQuery"), lookup->AuxQuery());
    const TKvLookupDataEditor *items = lookup->LookupDataEditor();
    // Item keys count from 0, as restoreLookupData reads them.
    for (int n = 0; n < items->Count(); ++n) {
        const TKvLookupDataItem *item = items->Items(n);
        const auto key = [n](const char *name) { return QLatin1String(name) + QString::number(n); };
        w.WriteString(section, key("CampoDestino_"), item->CampoDestino());
        w.WriteString(section, key("CampoResultadoOrigem_"), item->CampoResultadoOrigem());
        w.WriteString(section, key("CampoChaveOrigem_"), item->CampoChaveOrigem());
        w.WriteString(section, key("CampoBuscaDestino_"), item->CampoBuscaDestino());
        w.WriteString(section, key("TabelaOrigem_"), item->TabelaOrigem());
        w.WriteString(section, key("PrefixoDestino_"), item->PrefixoDestino());
        w.WriteString(section, key("SufixoDestino_"), item->SufixoDestino());
    }
}

void writeKvCallDll(TCustomisationWriter &w, QObject *component)
{
    auto *action = as<TKvCallDll>(component);
    const QString section = action->objectName();
    w.WriteString(section, QStringLiteral("ClassName"), classNameOf(action));
    w.WriteString(section, QStringLiteral("CallFunction"), action->CallFunction());
    w.WriteReference(section, QStringLiteral("ComponenteAcao"), action->ComponenteAcao());
    w.WriteString(section, QStringLiteral("DllName"), action->DllName());
    // Written as a number; RestoreKvCallDll accepts it back only if it is a value of the
    // TEventoAtivacao enumeration.
    w.WriteInteger(section, QStringLiteral("EventoAtivacao"), action->EventoAtivacao());
    w.WriteReference(section, QStringLiteral("KvPathManager"), action->KvPathManager());
    w.WriteBool(section, QStringLiteral("AbortIfFalse"), action->AbortarIfFalse());
    w.WriteString(section, QStringLiteral("CaminhoMenu"), action->CaminhoMenu());
    w.WriteStringList(section, QStringLiteral("Parametros"), action->Parametros());
}

void writeSpeedButton(TCustomisationWriter &w, QObject *component)
{
    auto *button = as<TKvSpeedButton>(component);
    const QString section = button->objectName();
    w.SaveControl(button);
    w.WriteString(section, CaptionKey, button->text());
    // Written explicitly besides SaveControl, which writes the size only for windowed controls.
    w.WriteInteger(section, QStringLiteral("Width"), button->width());
    w.WriteInteger(section, QStringLiteral("Height"), button->height());
    w.WriteBool(section, QStringLiteral("Flat"), button->autoRaise());
}

void writeTabSheet(TCustomisationWriter &w, QObject *component)
{
    auto *sheet = as<TTabSheet>(component);
    w.SaveControl(sheet);
    // Stored per sheet; restoreTabSheet gives true when the key is missing.
    w.WriteBool(sheet->objectName(), QStringLiteral("TabVisible"), sheet->TabVisible());
}

// ---- the rows -----------------------------------------------------------------------------

template <class T> QObject *createControl(TForm *owner, QWidget *parent)
{
    // A control gets its parent from ControlParent; the owner form and the suggested parent both
    // go in.
    return new T(ControlParent(owner, parent));
}

template <class T> QObject *createComponent(TForm *owner, QWidget *)
{
    // A non-visual component is owned by the form and ignores the suggested parent.
    return new T(owner);
}

// Where the handler of the event `Member` lives on a component of class T.
template <class T, auto Member> TNotifyEvent *eventOf(QObject *component)
{
    // Returns the address of the handler field, or null when the component is not a T, so a list
    // entry can be asked of any component.
    auto *typed = qobject_cast<T *>(component);
    return typed ? &(typed->*Member) : nullptr;
}

// The grid's events are listed on the TDBGrid row.
const TClassEvent GridEvents[] = {
    {"OnColEnter", eventOf<TDBGrid, &TDBGrid::OnColEnter>},
    {"OnColExit", eventOf<TDBGrid, &TDBGrid::OnColExit>},
    {"OnDblClick", eventOf<TDBGrid, &TDBGrid::OnDblClick>},
    {"OnEditButtonClick", eventOf<TDBGrid, &TDBGrid::OnEditButtonClick>},
    {"OnEnter", eventOf<TDBGrid, &TDBGrid::OnEnter>},
};

// The entry controls of the family run their handlers when the focus comes and goes.
template <class T>
const TClassEvent EntryEvents[] = {
    {"OnEnter", eventOf<T, &T::OnEnter>},
    {"OnExit", eventOf<T, &T::OnExit>},
};

const TClassEvent CodControlEvents[] = {
    {"OnCancelInsert", eventOf<TKvCodControl, &TKvCodControl::OnCancelInsert>},
    {"OnInsert", eventOf<TKvCodControl, &TKvCodControl::OnInsert>},
};

// Kind matches the row's class and every class derived from it; Exact matches the row's class
// only, as FindWriteRow tests them.
constexpr TWriteMatch Kind = TWriteMatch::Kind;
constexpr TWriteMatch Exact = TWriteMatch::Exact;

// In the writer's order: a row catches every class derived from its own that comes later, so a
// class stands after the rows of its ancestors only when it writes the same key set.
//  class, registered name, creator, palette page and place, restorer, class the restore creates,
//  writer and its match, events.
// clang-format off
const TClassRow Rows[] = {
    {&TEdit::staticMetaObject, "TEdit", createControl<TEdit>, "Standard", 1,
     restoreEdit, "TEdit", writeEdit, Kind, {}},
    // A stored TKvEdit comes back as a plain edit.
    {&TKvEdit::staticMetaObject, "TKvEdit", createControl<TKvEdit>, nullptr, 0,
     restoreEdit, "TEdit", writeEdit, Kind, EntryEvents<TKvEdit>},
    {&TPanel::staticMetaObject, "TPanel", createControl<TPanel>, "Standard", 2,
     restorePanel, "TPanel", writePanel, Kind, {}},
    {&TDataSource::staticMetaObject, "TDataSource", createComponent<TDataSource>, "DataAccess", 0,
     restoreDataSource, "TDataSource", writeDataSource, Kind, {}},
    {&TTable::staticMetaObject, "TTable", createComponent<TTable>, "BDE", 0,
     restoreTable, "TTable", writeTable, Kind, {}},
    {&TQuery::staticMetaObject, "TQuery", createComponent<TQuery>, "BDE", 1,
     restoreQuery, "TQuery", writeQuery, Kind, {}},
    {&TRxDBLookupCombo::staticMetaObject, "TRxDBLookupCombo", createControl<TRxDBLookupCombo>, nullptr, 0,
     restoreLookupCombo, "TRxDBLookupCombo", writeLookupCombo, Kind, {}},
    {&TKvDbLookupCombo::staticMetaObject, "TKvDbLookupCombo", createControl<TKvDbLookupCombo>, "DataControls", 8,
     restoreKvLookupCombo, "TKvDbLookupCombo", writeLookupCombo, Kind, {}},
    {&TDBEdit::staticMetaObject, "TDBEdit", createControl<TDBEdit>, nullptr, 0,
     nullptr, nullptr, writeDataAwareEdit, Kind, {}},
    {&TKvDbEdit::staticMetaObject, "TKvDbEdit", createControl<TKvDbEdit>, "DataControls", 3,
     restoreDataAwareEdit, "TKvDbEdit", writeDataAwareEdit, Kind, EntryEvents<TKvDbEdit>},
    {&TDBRadioGroup::staticMetaObject, "TDBRadioGroup", createControl<TDBRadioGroup>, nullptr, 0,
     nullptr, nullptr, writeRadioGroup, Kind, {}},
    {&TKvDBRadioGroup::staticMetaObject, "TKvDBRadioGroup", createControl<TKvDBRadioGroup>, "DataControls", 6,
     restoreRadioGroup, "TKvDBRadioGroup", writeRadioGroup, Kind, EntryEvents<TKvDBRadioGroup>},
    {&TDBText::staticMetaObject, "TDBText", createControl<TDBText>, nullptr, 0,
     restoreDataText, "TDBText", writeDataText, Kind, {}},
    {&TKvDBMemo::staticMetaObject, "TKvDBMemo", createControl<TKvDBMemo>, "DataControls", 7,
     restoreMemo, "TKvDBMemo", writeMemo, Kind, EntryEvents<TKvDBMemo>},
    {&TKvDbDateEdit::staticMetaObject, "TKvDbDateEdit", createControl<TKvDbDateEdit>, "DataControls", 1,
     restoreDateEdit, "TKvDbDateEdit", writeDateEdit, Kind, {}},
    {&TLabel::staticMetaObject, "TLabel", createControl<TLabel>, "Standard", 0,
     restoreLabel, "TLabel", writeLabel, Kind, {}},
    {&TKvDBComboBox::staticMetaObject, "TKvDBComboBox", createControl<TKvDBComboBox>, "DataControls", 0,
     restoreComboBox, "TKvDBComboBox", writeComboBox, Kind, EntryEvents<TKvDBComboBox>},
    // Every data grid is written; only the family's grid is restored.
    {&TDBGrid::staticMetaObject, "TDBGrid", createControl<TDBGrid>, nullptr, 0,
     nullptr, nullptr, writeGrid, Kind, GridEvents},
    {&TKvDBGrid::staticMetaObject, "TKvDBGrid", createControl<TKvDBGrid>, "DataControls", 2,
     restoreGrid, "TKvDBGrid", writeGrid, Kind, {}},
    {&TKvGridProcMerc::staticMetaObject, "TKvGridProcMerc", createControl<TKvGridProcMerc>, nullptr, 0,
     restoreGrid, nullptr, writeGrid, Kind, {}},
    // Fields live only inside their datasets: the restore changes them, never creates one.
    {&TField::staticMetaObject, "TField", nullptr, nullptr, 0,
     restoreField, nullptr, writeField, Kind, {}},
    {&TStringField::staticMetaObject, "TStringField", createComponent<TStringField>, nullptr, 0,
     restoreField, nullptr, writeField, Kind, {}},
    {&TNumericField::staticMetaObject, "TNumericField", nullptr, nullptr, 0,
     restoreField, nullptr, writeField, Kind, {}},
    {&TIntegerField::staticMetaObject, "TIntegerField", createComponent<TIntegerField>, nullptr, 0,
     nullptr, nullptr, writeField, Kind, {}},
    {&TFloatField::staticMetaObject, "TFloatField", createComponent<TFloatField>, nullptr, 0,
     restoreField, nullptr, writeField, Kind, {}},
    {&TDateTimeField::staticMetaObject, "TDateTimeField", createComponent<TDateTimeField>, nullptr, 0,
     restoreField, nullptr, writeField, Kind, {}},
    {&TMemoField::staticMetaObject, "TMemoField", createComponent<TMemoField>, nullptr, 0,
     nullptr, nullptr, writeField, Kind, {}},
    {&TBooleanField::staticMetaObject, "TBooleanField", createComponent<TBooleanField>, nullptr, 0,
     nullptr, nullptr, writeField, Kind, {}},
    {&TDBNavigator::staticMetaObject, "TDBNavigator", createControl<TDBNavigator>, nullptr, 0,
     restoreGeneral<TDBNavigator>, "TDBNavigator", writeGeneral, Exact, {}},
    {&TKvDbNavigator::staticMetaObject, "TKvDbNavigator", createControl<TKvDbNavigator>, "DataControls", 4,
     restoreGeneral<TKvDbNavigator>, "TKvDbNavigator", writeGeneral, Exact, {}},
    {&TGroupBox::staticMetaObject, "TGroupBox", createControl<TGroupBox>, "Standard", 3,
     restoreGroupBox, "TGroupBox", writeGroupBox, Kind, {}},
    {&TKvDBCheckBox::staticMetaObject, "TKvDBCheckBox", createControl<TKvDBCheckBox>, "DataControls", 5,
     restoreCheckBox, "TKvDBCheckBox", writeCheckBox, Kind, EntryEvents<TKvDBCheckBox>},
    {&TRadioButton::staticMetaObject, "TRadioButton", createControl<TRadioButton>, nullptr, 0,
     restoreRadioButton, "TRadioButton", writeRadioButton, Kind, {}},
    {&TKvPageControl::staticMetaObject, "TKvPageControl", createControl<TKvPageControl>, "Standard", 4,
     restorePageControl, "TKvPageControl", writePageControl, Kind, {}},
    {&TppDBPipeline::staticMetaObject, "TppDBPipeline", createComponent<TppDBPipeline>, "Relatorios", 0,
     restorePipeline, "TppDBPipeline", writePipeline, Kind, {}},
    {&TKvLookupData::staticMetaObject, "TKvLookupData", createComponent<TKvLookupData>, "Programacao", 0,
     restoreLookupData, "TKvLookupData", writeLookupData, Kind, {}},
    {&TKvCallDll::staticMetaObject, "TKvCallDll", createComponent<TKvCallDll>, "Programacao", 1,
     restoreKvCallDll, "TKvCallDll", writeKvCallDll, Kind, {}},
    {&TKvSpeedButton::staticMetaObject, "TKvSpeedButton", createControl<TKvSpeedButton>, "Standard", 5,
     restoreSpeedButton, "TKvSpeedButton", writeSpeedButton, Kind, {}},
    {&TTabSheet::staticMetaObject, "TTabSheet", createControl<TTabSheet>, nullptr, 0,
     restoreTabSheet, "TTabSheet", writeTabSheet, Kind, {}},
    {&TRxSpinEdit::staticMetaObject, "TRxSpinEdit", createControl<TRxSpinEdit>, nullptr, 0,
     restoreGeneral<TRxSpinEdit>, "TRxSpinEdit", writeGeneral, Kind, {}},
    {&TKvCodControl::staticMetaObject, "TKvCodControl", createControl<TKvCodControl>, nullptr, 0,
     nullptr, nullptr, writeGeneral, Kind, CodControlEvents},
};
// clang-format on

// The palette's pages, in order.
const char *const PaletteCaptions[] = {"Standard", "DataControls", "DataAccess", "BDE", "Programacao", "Relatorios"};

// The reader trims blanks and drops one pair of enclosing quotes: a value that would lose them
// is written inside a pair of its own.
QString storedText(const QString &value)
{
    if (value.isEmpty())
        return value;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const QChar first = value.front();
    // Quotes count as enclosing only when the value is at least two characters long and starts and
    // ends with the same kind of quote.
    const bool quoted = value.size() >= 2 && (first == u'"' || first == u'\'') && value.back() == first;
    return quoted || blank(first) || blank(value.back()) ? u'"' + value + u'"' : value;
}

// The control's parent as files name it: the nearest enclosing form or component, past the
// widgets a control keeps inside itself (the page stack of a page control).
const QObject *containerOf(const QWidget *control)
{
    // Walks the parent chain until it meets a form or a widget that a form owns; with none,
    // WriteReference gets null and writes an empty Parent.
    for (const QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const TForm *>(w) || TForm::ownerOf(w))
            return w;
    return nullptr;
}

} // namespace

std::span<const TClassRow> ClassRows()
{
    // The same table the lookups below walk, in writer order.
    return Rows;
}

const TClassRow *FindKeySet(const QString &className)
{
    // The comparison is case-sensitive, and rows without a restorer are skipped, so a stored class
    // such as TDBGrid or TIntegerField finds no key set.
    for (const TClassRow &row : Rows)
        if (row.restore && className == QLatin1String(row.name))
            return &row;
    return nullptr;
}

const TClassRow *FindWriteRow(const QObject *component)
{
    const QMetaObject *meta = component->metaObject();
    for (const TClassRow &row : Rows) {
        // The first row whose test holds decides: if that row had no writer the result is null,
        // and later rows are not tried.
        const bool matches =
            row.writeMatch == TWriteMatch::Exact ? meta == row.metaObject : meta->inherits(row.metaObject);
        if (matches)
            return row.write ? &row : nullptr;
    }
    return nullptr;
}

void RegisterClassRows()
{
    // Every row's name is registered; a row without a creator gets one that returns null, so its
    // name is known but makes nothing.
    for (const TClassRow &row : Rows) {
        if (row.create)
            RegisterClass(QLatin1String(row.name), row.create);
        else
            RegisterClass(QLatin1String(row.name), [](TForm *, QWidget *) -> QObject * { return nullptr; });
    }
}

// One page per caption, in PaletteCaptions order, even when no row names it; each page lists its
// classes by ascending slot, so "Programacao" lists TKvLookupData (slot 0) before TKvCallDll (slot
// 1).
QList<TPalettePage> PalettePages()
{
    QList<TPalettePage> pages;
    for (const char *caption : PaletteCaptions) {
        std::vector<const TClassRow *> rows;
        for (const TClassRow &row : Rows)
            if (row.palettePage && qstrcmp(row.palettePage, caption) == 0)
                rows.push_back(&row);
        // std::sort is not stable: two rows with the same slot on one page may come out in either
        // order.
        std::sort(rows.begin(), rows.end(),
                  [](const TClassRow *a, const TClassRow *b) { return a->paletteSlot < b->paletteSlot; });
        TPalettePage page{QLatin1String(caption), {}};
        for (const TClassRow *row : rows)
            page.classes.append(QLatin1String(row->name));
        pages.append(page);
    }
    return pages;
}

void TCustomisationWriter::SaveComponent(QObject *component)
{
    // A component with no writer gets an error message and no keys, and the save goes on with the
    // next one.
    if (const TClassRow *row = FindWriteRow(component))
        row->write(*this, component);
    else
        MsgError({QStringLiteral("Não foi possível salvar o objeto ") + component->objectName()});
}

void TCustomisationWriter::SaveControl(QWidget *control)
{
    const QString section = control->objectName();
    // Position is relative to the parent widget.
    WriteInteger(section, QStringLiteral("Top"), control->y());
    WriteInteger(section, QStringLiteral("Left"), control->x());
    WriteReference(section, QStringLiteral("Parent"), containerOf(control));
    // isHidden reports only an explicit hide, so a control on a hidden page still writes Visible
    // as true.
    WriteBool(section, QStringLiteral("Visible"), !control->isHidden());
    // Likewise Enabled reflects only an explicit disable, not one inherited from a disabled
    // parent.
    WriteBool(section, QStringLiteral("Enabled"), !control->testAttribute(Qt::WA_ForceDisabled));
    WriteString(section, QStringLiteral("ClassName"), classNameOf(control));
    // Tab keys and size are written only for windowed controls; other controls get position and
    // the remaining shared keys.
    if (IsWindowedControl(control)) {
        WriteBool(section, QStringLiteral("TabStop"), controlTabStop(control));
        WriteInteger(section, QStringLiteral("TabOrder"), controlTabOrder(control));
        WriteInteger(section, QStringLiteral("Width"), control->width());
        WriteInteger(section, QStringLiteral("Height"), control->height());
    }
    WriteInteger(section, QStringLiteral("Align"), static_cast<int>(controlAlign(control)));
}

void TCustomisationWriter::SaveFont(const QString &section, const QWidget *control)
{
    // The style flags below are written only when set, so a plain font writes none of the four
    // keys.
    const QFont font = control->font();
    writeFontNameAndSize(*this, section, control);
    WriteInteger(section, QStringLiteral("FontColor"), fontColour(control));
    if (font.bold())
        WriteBool(section, QStringLiteral("FontNegrito"), true);
    if (font.italic())
        WriteBool(section, QStringLiteral("FontItalico"), true);
    if (font.underline())
        WriteBool(section, QStringLiteral("FontSublinhado"), true);
    // The restore reads this key as strike-out.
    if (font.strikeOut())
        WriteBool(section, QStringLiteral("FontNegritoItalico"), true);
}

void TCustomisationWriter::WriteStringList(const QString &section, const QString &prefix,
                                           const QStringList &list)
{
    // Keys count from 0: the list {a, b} under "Values" gives Values0=a and Values1=b.
    for (qsizetype n = 0; n < list.size(); ++n)
        WriteString(section, prefix + QString::number(n), list[n]);
}

void TCustomisationWriter::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Every string written goes through storedText, so a value with blanks at either end survives
    // the reader's trimming.
    file_.writeString(section, key, storedText(value));
}

void TCustomisationWriter::WriteInteger(const QString &section, const QString &key, int value)
{
    file_.writeInteger(section, key, value);
}

void TCustomisationWriter::WriteBool(const QString &section, const QString &key, bool value)
{
    file_.writeBool(section, key, value);
}

void TCustomisationWriter::WriteReference(const QString &section, const QString &key,
                                          const QObject *component)
{
    // A null component is written as an empty string, so the key is still present.
    WriteString(section, key, component ? component->objectName() : QString());
}

void TCustomisationWriter::WriteLines(const QString &section, const QString &key, const QStringList &lines)
{
    // An empty list still writes the bare key with an empty value, so the restore finds a
    // statement.
    if (lines.isEmpty())
        WriteString(section, key, QString());
    // The first line goes under the bare key, the rest under the key plus their index: {x, y, z}
    // gives Sql, Sql1 and Sql2.
    for (qsizetype n = 0; n < lines.size(); ++n)
        WriteString(section, n == 0 ? key : key + QString::number(n), lines[n]);
}

void SaveCustomisation(TKvFormDesigner &designer, const QStringList &tickedNames, const QString &fileName)
{
    // Names are matched without regard to case; ticked names that belong to no component are
    // dropped silently.
    QSet<QString> ticked;
    for (const QString &name : tickedNames)
        ticked.insert(name.toCaseFolded());
    // Only what is ticked now is in the file: nothing of the old one is kept.
    IniFile file = IniFile::Empty(fileName);
    // Saving goes through this lambda on both the normal and the abort path, so a failed write
    // reports the file name on both.
    const auto save = [&file, &fileName] {
        try {
            file.save();
        } catch (const EInOutError &e) {
            // The class library's words first; the reason (a full disk, a refused folder) after.
            throw EInOutError(QStringLiteral("Unable to write to %1").arg(fileName) + u'\n' + e.message());
        }
    };
    TCustomisationWriter writer(file);
    // Each control's tab order is read from its window's focus chain walked once, not once a
    // control.
    const TabOrderBatch tabOrders;
    try {
        // Components are written in the form's component order; a component whose name is empty is
        // skipped.
        for (QObject *component : designer.Form()->Components()) {
            // A name held twice is written once, for its first holder.
            if (!component->objectName().isEmpty() && ticked.remove(component->objectName().toCaseFolded()))
                writer.SaveComponent(component);
        }
    } catch (const EAbort &) {
        save();
        throw;
    }
    save();
}

TKvPathManager *ResolvePathManager(TKvFormDesigner &d, const QString &reference)
{
    // An empty reference gives null without any message.
    if (reference.isEmpty())
        return nullptr;
    // A find that is not a TKvPathManager throws through as; a name that finds nothing shows an
    // error and gives null.
    if (QObject *found = FindComponentByReference(reference, d.Form()))
        return as<TKvPathManager>(found);
    MsgError({QStringLiteral("Não implementada funcao SetKvPathManagerOnLoad em KvFormDesigner entre em contato com o "
                             "suporte tecnico")});
    return nullptr;
}

QObject *RestoreKvCallDll(TKvFormDesigner &d, TKvCallDll *action, const QString &section)
{
    action->setObjectName(section);
    QStringList parameters;
    d.ReadStringList(QStringLiteral("Parametros"), section, parameters);
    action->setParametros(parameters);
    action->setCallFunction(d.ReadString(section, QStringLiteral("CallFunction")));
    action->setDllName(d.ReadString(section, QStringLiteral("DllName")));
    const int event = d.ReadInteger(section, QStringLiteral("EventoAtivacao"), 0);
    // Only a number that is a value of the enumeration is applied: a stored 99 that matches no
    // value leaves the current event and shows an error naming the designer.
    const QMetaEnum events = QMetaEnum::fromType<TKvCallDll::TEventoAtivacao>();
    if (events.valueToKey(event))
        action->setEventoAtivacao(static_cast<TKvCallDll::TEventoAtivacao>(event));
    else
        MsgError({QStringLiteral("Não é possivel definir o evento de ativacao em RestoreKvCallDll no componente ") +
                      d.objectName(),
                  QStringLiteral("\r"), QStringLiteral("Entre em contato com a Kavera para informações")});
    // References are resolved last, against the designer's form, after the plain values.
    action->setKvPathManager(ResolvePathManager(d, d.ReadString(section, QStringLiteral("KvPathManager"))));
    action->setComponenteAcao(FindComponentByReference(d.ReadString(section, QStringLiteral("ComponenteAcao")), d.Form()));
    action->setAbortarIfFalse(d.ReadBool(section, QStringLiteral("AbortIfFalse"), false));
    action->setCaminhoMenu(d.ReadString(section, QStringLiteral("CaminhoMenu")));
    return action;
}

void RestoreFont(TKvFormDesigner &d, const QString &section, QWidget *control)
{
    QFont font = control->font();
    // An empty name and a size of zero or less keep the control's current family and size.
    const QString name = d.ReadString(section, QStringLiteral("FontName"));
    if (!name.isEmpty())
        font.setFamily(name);
    const int size = d.ReadInteger(section, QStringLiteral("FontSize"), 0);
    if (size > 0)
        font.setPointSize(size);
    // The style flags can only turn a style on: a missing or false key leaves a bold font bold.
    if (d.ReadBool(section, QStringLiteral("FontNegrito"), false))
        font.setBold(true);
    if (d.ReadBool(section, QStringLiteral("FontItalico"), false))
        font.setItalic(true);
    if (d.ReadBool(section, QStringLiteral("FontSublinhado"), false))
        font.setUnderline(true);
    // The key says bold italic; what it has always given is a struck-out font.
    if (d.ReadBool(section, QStringLiteral("FontNegritoItalico"), false))
        font.setStrikeOut(true);
    control->setFont(font);
    const int colour = d.ReadInteger(section, QStringLiteral("FontColor"), 0);
    // Only a value above zero is applied, so a stored 0, which is black as storedColour writes it,
    // leaves the current colour.
    if (colour > 0)
        setFontColour(control, colour);
}

} // namespace kv
