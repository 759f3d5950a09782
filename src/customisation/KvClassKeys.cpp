#include "customisation/KvClassKeys.h"

#include "customisation/KvFormDesigner.h"
#include "customisation/KvReferences.h"
#include "data/KvCallDll.h"
#include "data/KvDbEdit.h"
#include "data/KvDbGrid.h"
#include "data/KvDbLookupCombo.h"
#include "data/KvLookupData.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/db/Bde.h"
#include "platform/db/DbControls.h"
#include "platform/db/Fields.h"
#include "shared/KvEntryControls.h"
#include "shared/KvRoutines.h"

#include <QMetaEnum>

#include <iterator>

namespace kv {

namespace {

const QString DataSourceKey = QStringLiteral("DataSource");
const QString DataFieldKey = QStringLiteral("DataField");
const QString CaptionKey = QStringLiteral("Caption");

void setFontColour(QWidget *control, int value)
{
    QPalette p = control->palette();
    p.setColor(QPalette::WindowText, ColorFromTColor(value));
    p.setColor(QPalette::ButtonText, ColorFromTColor(value));
    p.setColor(QPalette::Text, ColorFromTColor(value));
    control->setPalette(p);
}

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
    font.setPointSize(qMax(1, d.ReadInteger(section, QStringLiteral("FontSize"), 10)));
    label->setFont(font);
    setFontColour(label, d.ReadInteger(section, QStringLiteral("FontColor"), 0));
    label->adjustSize();
    return label;
}

QObject *restoreDataSource(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *source = as<TDataSource>(component);
    source->setObjectName(section);
    QObject *dataSet = d.FindDataSet(d.ReadString(section, QStringLiteral("DataSet")));
    source->setDataSet(dataSet ? as<TDataSet>(dataSet) : nullptr);
    return source;
}

QObject *restoreTable(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *table = as<TTable>(component);
    table->setTableName(d.ReadString(section, QStringLiteral("TableName")));
    table->setDatabaseName(d.ReadString(section, QStringLiteral("DatabaseName")));
    table->setObjectName(d.ReadString(section, QStringLiteral("Name")));
    table->setMasterSource(d.FindDataSource(table->MasterSource(), d.ReadString(section, QStringLiteral("MasterSource"))));
    table->setMasterFields(d.ReadString(section, QStringLiteral("MasterField")));
    table->setIndexFieldNames(d.ReadString(section, QStringLiteral("IndexFieldName")));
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
    query->SetActive(d.ReadBool(section, QStringLiteral("Active"), false));
    query->setRequestLive(d.ReadBool(section, QStringLiteral("RequestLive"), true));
    return query;
}

QObject *restoreDataAwareEdit(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *edit = as<TKvDbEdit>(component);
    restoreDataLink(d, edit, section);
    d.RestoreControl(edit, section);
    const int charCase = d.ReadInteger(section, QStringLiteral("CharCase"), 0);
    if (charCase >= TDBEdit::ecNormal && charCase <= TDBEdit::ecLowerCase)
        edit->setCharCase(static_cast<TDBEdit::TEditCharCase>(charCase));
    return edit;
}

// The keys that every lookup combo shares after its list: how the drop-down shows the rows.
void restoreLookupList(TKvFormDesigner &d, TRxDBLookupCombo *combo, const QString &section)
{
    combo->setDisplayAllFields(d.ReadBool(section, QStringLiteral("DisplayAllFiles"), false));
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
    TDataSource *source = d.FindDataSource(combo->LookupSource(), d.ReadString(section, QStringLiteral("LookupSource")));
    if (!source)
        source = d.FindDataSource(nullptr, d.ReadString(section, QStringLiteral("ListSource")));
    QString field = d.ReadString(section, QStringLiteral("LookupField"));
    if (field.isEmpty())
        field = d.ReadString(section, QStringLiteral("KeyField"));
    QString display = d.ReadString(section, QStringLiteral("LookupDisplay"));
    if (display.isEmpty())
        display = d.ReadString(section, QStringLiteral("ListField"));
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
    const bool wasOpen = dataSet && dataSet->Active();
    if (wasOpen)
        dataSet->Close();
    field->setFieldName(d.ReadString(section, QStringLiteral("FieldName")));
    field->setSize(d.ReadInteger(section, QStringLiteral("FieldSize"), 0));
    field->setReadOnly(d.ReadBool(section, QStringLiteral("ReadOnly"), false));
    field->setDisplayLabel(d.ReadString(section, QStringLiteral("DisplayLabel")));
    field->setRequired(d.ReadBool(section, QStringLiteral("Required"), false));
    field->setEditMask(d.ReadString(section, QStringLiteral("EditMask")));
    if (auto *number = qobject_cast<TFloatField *>(field))
        number->setDisplayFormat(d.ReadString(section, QStringLiteral("DisplayFormat")));
    else if (auto *moment = qobject_cast<TDateTimeField *>(field))
        moment->setDisplayFormat(d.ReadString(section, QStringLiteral("DisplayFormat"), moment->DisplayFormat()));
    if (wasOpen)
        dataSet->Open();
    return field;
}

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
    box->setText(d.ReadString(section, CaptionKey, box->objectName()));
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
    button->resize(d.ReadSize(section, QStringLiteral("Width"), 0), button->height());
    button->resize(button->width(), d.ReadSize(section, QStringLiteral("Height"), 0));
    button->setAutoRaise(d.ReadBool(section, QStringLiteral("Flat"), false));
    return button;
}

QObject *restoreTabSheet(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *sheet = as<TTabSheet>(component);
    d.RestoreControl(sheet, section);
    sheet->setTabVisible(d.ReadBool(section, QStringLiteral("TabVisible"), true));
    return sheet;
}

QObject *restoreKvCallDll(TKvFormDesigner &d, QObject *component, const QString &section)
{
    return RestoreKvCallDll(d, as<TKvCallDll>(component), section);
}

// Grid columns: "Colum_" + index + "_" + key.
QString columnKey(int index, const char *key)
{
    return QStringLiteral("Colum_") + QString::number(index) + u'_' + QLatin1String(key);
}

constexpr int MaxPickListLines = 21;
constexpr int SizeColumns = 23;
const QString GradeMarker = QStringLiteral("GRADE");

QObject *restoreGrid(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *grid = as<TKvDBGrid>(component);
    d.RestoreControl(grid, section);
    grid->setDataSource(d.FindDataSource(grid->DataSource(), d.ReadString(grid->objectName(), DataSourceKey)));
    TDBGridColumns &columns = grid->Columns();
    int marker = -1;
    for (int i = 0; i < columns.Count() && marker < 0; ++i)
        if (columns[i]->ImeName() == GradeMarker)
            marker = i;
    columns.Clear();
    for (int i = 0; d.ValueExists(section, columnKey(i, "FieldName")); ++i) {
        TColumn *column = columns.Add();
        column->setFieldName(d.ReadString(section, columnKey(i, "FieldName")));
        column->setVisible(d.ReadBool(section, columnKey(i, "Visible"), true));
        column->Title()->setCaption(d.ReadString(section, columnKey(i, "TitleCaption")));
        QFont font = column->Font();
        font.setFamily(d.ReadString(section, columnKey(i, "FontName")));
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
        for (int j = 0; j < MaxPickListLines; ++j) {
            const QString line = d.ReadString(section, columnKey(i, "PickList_") + QString::number(j));
            if (line.isEmpty())
                break;
            pickList.append(line);
        }
        column->setPickList(pickList);
    }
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
        grid->ReFormatGrid();
    }
    return grid;
}

QObject *restoreLookupData(TKvFormDesigner &d, QObject *component, const QString &section)
{
    auto *lookup = as<TKvLookupData>(component);
    lookup->setObjectName(section);
    QObject *destination = d.FindDataSet(d.ReadString(section, QStringLiteral("DataSetDestino")));
    lookup->setDataSetDestino(destination ? as<TDataSet>(destination) : nullptr);
    QObject *query = d.FindDataSet(d.ReadString(section, QStringLiteral("AuxQuery")));
    lookup->setAuxQuery(query ? as<TDataSet>(query) : nullptr);
    const auto key = [](const char *name, int n) { return QLatin1String(name) + QString::number(n); };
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

// Rows are tested in this order; the class names are those the registry holds.
const TKeySetRow KeySets[] = {
    {"TEdit", restoreEdit, "TEdit"},
    {"TKvEdit", restoreEdit, "TEdit"},
    {"TPanel", restorePanel, "TPanel"},
    {"TLabel", restoreLabel, "TLabel"},
    {"TDataSource", restoreDataSource, "TDataSource"},
    {"TTable", restoreTable, "TTable"},
    {"TQuery", restoreQuery, "TQuery"},
    {"TKvDbEdit", restoreDataAwareEdit, "TKvDbEdit"},
    {"TRxDBLookupCombo", restoreLookupCombo, "TRxDBLookupCombo"},
    {"TKvDbLookupCombo", restoreKvLookupCombo, "TKvDbLookupCombo"},
    {"TKvDBRadioGroup", restoreRadioGroup, "TKvDBRadioGroup"},
    {"TDBText", restoreDataText, "TDBText"},
    {"TKvDbDateEdit", restoreDateEdit, "TKvDbDateEdit"},
    {"TKvDBGrid", restoreGrid, "TKvDBGrid"},
    {"TField", restoreField, nullptr},
    {"TStringField", restoreField, nullptr},
    {"TDateTimeField", restoreField, nullptr},
    {"TFloatField", restoreField, nullptr},
    {"TNumericField", restoreField, nullptr},
    {"TDBNavigator", restoreGeneral<TDBNavigator>, "TDBNavigator"},
    {"TKvDbNavigator", restoreGeneral<TKvDbNavigator>, "TKvDbNavigator"},
    {"TKvDBCheckBox", restoreCheckBox, "TKvDBCheckBox"},
    {"TGroupBox", restoreGroupBox, "TGroupBox"},
    {"TKvDBMemo", restoreMemo, "TKvDBMemo"},
    {"TKvDBComboBox", restoreComboBox, "TKvDBComboBox"},
    {"TRadioButton", restoreRadioButton, "TRadioButton"},
    {"TKvPageControl", restorePageControl, "TKvPageControl"},
    {"TKvLookupData", restoreLookupData, "TKvLookupData"},
    {"TKvCallDll", restoreKvCallDll, "TKvCallDll"},
    {"TKvSpeedButton", restoreSpeedButton, "TKvSpeedButton"},
    {"TTabSheet", restoreTabSheet, "TTabSheet"},
    {"TRxSpinEdit", restoreGeneral<TRxSpinEdit>, "TRxSpinEdit"},
};

} // namespace

const TKeySetRow *FindKeySet(const QString &className)
{
    for (const TKeySetRow &row : KeySets)
        if (className == QLatin1String(row.className))
            return &row;
    return nullptr;
}

TKvPathManager *ResolvePathManager(TKvFormDesigner &d, const QString &reference)
{
    if (reference.isEmpty())
        return nullptr;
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
    const QMetaEnum events = QMetaEnum::fromType<TKvCallDll::TEventoAtivacao>();
    if (events.valueToKey(event))
        action->setEventoAtivacao(static_cast<TKvCallDll::TEventoAtivacao>(event));
    else
        MsgError({QStringLiteral("Não é possivel definir o evento de ativacao em RestoreKvCallDll no componente ") +
                      d.objectName(),
                  QStringLiteral("\r"), QStringLiteral("Entre em contato com a Kavera para informações")});
    action->setKvPathManager(ResolvePathManager(d, d.ReadString(section, QStringLiteral("KvPathManager"))));
    action->setComponenteAcao(FindComponentByReference(d.ReadString(section, QStringLiteral("ComponenteAcao")), d.Form()));
    action->setAbortarIfFalse(d.ReadBool(section, QStringLiteral("AbortIfFalse"), false));
    action->setCaminhoMenu(d.ReadString(section, QStringLiteral("CaminhoMenu")));
    return action;
}

void RestoreFont(TKvFormDesigner &d, const QString &section, QWidget *control)
{
    QFont font = control->font();
    const QString name = d.ReadString(section, QStringLiteral("FontName"));
    if (!name.isEmpty())
        font.setFamily(name);
    const int size = d.ReadInteger(section, QStringLiteral("FontSize"), 0);
    if (size > 0)
        font.setPointSize(size);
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
    if (colour > 0)
        setFontColour(control, colour);
}

} // namespace kv
