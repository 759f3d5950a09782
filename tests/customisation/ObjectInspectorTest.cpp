/*
 * Drives the object inspector window against forms held in memory and against a live designer
 * session. The fixture builds three forms whose data sources share one name. It points the grid
 * inspector at the whole application and the combo at the dialog's form, with the data-aware edit
 * selected, so reference properties can list and bind components across every open form. The tests
 * read values lists, type values through the grid or through the window's handlers, and switch the
 * Properties and Events tabs. They also check where the window is placed and how it sizes its
 * parts, and they follow a designer session through selection, multi-edit, undo and redo,
 * screenshots and teardown.
 */
#include "customisation/ObjectInspector.h"
#include "customisation/KvFormDesigner.h"
#include "host/Main.h"
#include "platform/core/Controls.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbControls.h"
#include "platform/db/DbGrid.h"
#include "platform/db/SqlConnection.h"
#include "platform/db/SqlDataSet.h"
#include "platform/designer/ComponentInspector.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// The label dialog's form MainBarcode with a data source and a data-aware edit, and two more
// open forms that each own a DataSource1.
class ObjectInspectorTest : public ::testing::Test {
protected:
    // The combo's instance is set last, and that hands the edit to the grid as well, so every test
    // starts with the edit's properties (DataSource, DataField) in the grid.
    void SetUp() override
    {
        form.setObjectName(QStringLiteral("MainBarcode"));
        source = form.create<TDataSource>(QStringLiteral("DataSource1"));
        edit = form.create<TDBEdit>(QStringLiteral("DBEdit1"));
        label = form.create<TLabel>(QStringLiteral("Label1"));
        second.setObjectName(QStringLiteral("Form2"));
        secondSource = second.create<TDataSource>(QStringLiteral("DataSource1"));
        third.setObjectName(QStringLiteral("Form3"));
        // The lower-case spelling is deliberate: the binding test shows that names are matched
        // without regard to case, so this source still answers to "DATASOURCE1".
        thirdSource = third.create<TDataSource>(QStringLiteral("dataSource1"));
        // A component that is not a data source, so the reference list must filter by the
        // property's type rather than list every component of Form3.
        third.create<TLabel>(QStringLiteral("Label9"));
        window = std::make_unique<TfrmObjectInspector>(&form);
        inspector = window->cmpObjectInspector;
        inspector->setRoot(qApp);
        window->cmbObjectInspector->setRoot(&form);
        window->cmbObjectInspector->setInstance(edit);
    }

    // Catches the messages that would be shown to the user, so a test can assert that an edit
    // reported nothing or read what it reported.
    ScopedRecordingSink sink;
    TForm form;
    TForm second;
    TForm third;
    TDataSource *source = nullptr;
    TDBEdit *edit = nullptr;
    TLabel *label = nullptr;
    TDataSource *secondSource = nullptr;
    TDataSource *thirdSource = nullptr;
    // Declared after the forms, so C++ destroys it before them and the window never outlives the
    // edit it inspects.
    std::unique_ptr<TfrmObjectInspector> window;
    // Borrowed from the window, which owns it; it is never deleted here.
    TRFCInspector *inspector = nullptr;
};

TEST_F(ObjectInspectorTest, AReferenceOffersFormQualifiedAndPlainNamesOfEveryOpenForm)
{
    const int dataSource = inspector->PropertyIndex(QStringLiteral("DataSource"));
    ASSERT_GE(dataSource, 0);
    ASSERT_EQ(inspector->PropertyTypeName(dataSource), QStringLiteral("TDataSource"));
    QStringList values;
    // Each open form contributes a pair, the owner-qualified name and then the plain name, here in
    // the order MainBarcode, Form2, Form3; the plain name repeats once per form.
    window->cmpObjectInspectorGetValuesList(dataSource, values);
    EXPECT_EQ(values, (QStringList{"MainBarcode.DataSource1", "DataSource1", "Form2.DataSource1", "DataSource1",
                                   "Form3.dataSource1", "dataSource1"}));
    // A text property and a property at no index get nothing.
    values.clear();
    window->cmpObjectInspectorGetValuesList(inspector->PropertyIndex(QStringLiteral("DataField")), values);
    // PropertyCount is one past the last valid index, so this asks for a property that does not
    // exist, and the list must stay empty rather than fail.
    window->cmpObjectInspectorGetValuesList(inspector->PropertyCount(), values);
    EXPECT_TRUE(values.isEmpty());
    // The grid's list holds both names of the dialog's data source.
    const QStringList offered = inspector->ValuesList(dataSource);
    EXPECT_TRUE(offered.contains(QStringLiteral("MainBarcode.DataSource1")));
    EXPECT_TRUE(offered.contains(QStringLiteral("DataSource1")));
}

TEST_F(ObjectInspectorTest, AReferenceBindsToTheLastOpenFormThatHasTheName)
{
    const int dataSource = inspector->PropertyIndex(QStringLiteral("DataSource"));
    const struct {
        const char *typed;
        TDataSource *bound;
    } rows[] = {
        {"Other.DataSource1", nullptr}, // the owner part is not used
        {"MainBarcode.DataSource1", nullptr},
        {"DATASOURCE1", nullptr},
    };
    for (const auto &row : rows) {
        // Cleared on every row so that a binding left by the previous row cannot make the check
        // pass.
        edit->setDataSource(nullptr);
        inspector->RefreshValues();
        sink->messages.clear();
        // The value is typed as a user would; a refused binding would show up as an escaped
        // exception or a message in the sink.
        EXPECT_TRUE(runGuarded([&] { inspector->SetValueText(dataSource, QLatin1String(row.typed)); })) << row.typed;
        // All three spellings land on Form3's source: the owner part is ignored, case is ignored,
        // and among the forms that have the name the last one wins.
        EXPECT_EQ(edit->DataSource(), thirdSource) << row.typed;
        EXPECT_TRUE(sink->messages.isEmpty()) << row.typed;
    }
    // The window's handler alone: a form whose component of that name does not fit is passed over.
    delete thirdSource;
    third.create<TLabel>(QStringLiteral("DataSource1"));
    edit->setDataSource(nullptr);
    // Form3's component is skipped because a label cannot be a data source, and the search falls
    // back to the previous form, Form2.
    window->cmpObjectInspectorSetValue(dataSource, QStringLiteral("X.DataSource1"));
    EXPECT_EQ(edit->DataSource(), secondSource);
    // Text properties are left to the control.
    window->cmpObjectInspectorSetValue(inspector->PropertyIndex(QStringLiteral("DataField")), QStringLiteral("DataSource1"));
    // DataField stays empty: the window's handler does not treat a text property as a reference,
    // even when the text names a component.
    EXPECT_EQ(edit->DataField(), QString());
}

TEST_F(ObjectInspectorTest, DataFieldOffersTheFieldsOfTheChosenDataSource)
{
    TestDatabase db;
    // An empty error text means the test database started.
    ASSERT_EQ(db.start(TestEngine::SQLite), QString());
    db.exec(QStringLiteral("create table merc (refa varchar(10), descricao varchar(40), preco numeric(10,2))"));
    TDbConnection connection;
    db.configure(connection);
    auto *query = form.create<TSqlQuery>(QStringLiteral("Query1"));
    query->setConnection(&connection);
    query->setSQLText(QStringLiteral("select refa, descricao, preco from merc"));

    const int dataField = inspector->PropertyIndex(QStringLiteral("DataField"));
    ASSERT_GE(dataField, 0);
    // No data source, or one without a dataset: nothing to offer.
    EXPECT_TRUE(inspector->ValuesList(dataField).isEmpty());
    edit->setDataSource(source);
    // A data source without a dataset has no fields, so the list is still empty.
    EXPECT_TRUE(inspector->ValuesList(dataField).isEmpty());
    source->setDataSet(query);
    query->Open();
    // Once the query is open, the names come in the select's column order.
    EXPECT_EQ(inspector->ValuesList(dataField), (QStringList{"refa", "descricao", "preco"}));

    // EditRow opens the row's editor; for DataField it must be a combo box holding the field
    // names.
    auto *box = qobject_cast<QComboBox *>(inspector->EditRow(inspector->RowOf(QStringLiteral("DataField"))));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable()); // a field the dataset does not have yet may be typed
    // Index 1 is where "descricao" sits in the list just checked.
    ASSERT_EQ(box->findText(QStringLiteral("descricao")), 1);
    box->setCurrentIndex(1);
    // Emitting textActivated stands in for the user picking the item; that signal is what writes
    // the value to the edit.
    emit box->textActivated(box->currentText());
    EXPECT_EQ(edit->DataField(), QStringLiteral("descricao"));
    EXPECT_TRUE(sink->messages.isEmpty());
    query->Close();
}

TEST_F(ObjectInspectorTest, ShowPlacesTheWindowAboveTheToolWindowAtTheRightAndResizeFillsIt)
{
    QWidget tool(nullptr, Qt::Tool);
    tool.resize(608, 58);
    tool.show();
    window->setToolWindow(&tool);
    window->show();
    // The frame geometry is only reliable once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect screen = window->screen()->geometry();
    const QRect outer = window->frameGeometry();
    // The window hugs the screen's right edge and stops just above the tool window's height at the
    // bottom, for example 58 plus its frame.
    EXPECT_EQ(outer.right(), screen.right());
    EXPECT_EQ(outer.bottom(), screen.bottom() - tool.frameGeometry().height());

    window->resize(300, 500);
    EXPECT_EQ(window->cmbObjectInspector->width(), 300);
    // The tab control starts at the window height less 475, here 25, and its height is what the
    // combo and a 4-pixel gap leave, all at the window's 300 width.
    EXPECT_EQ(window->tbcObjectInspector->geometry(), QRect(0, 500 - 475, 300, 500 - window->cmbObjectInspector->height() - 4));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Object Inspector"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ObjectInspectorTest, TheTabsSwitchBetweenPropertiesAndEvents)
{
    auto *grid = form.create<TDBGrid>(QStringLiteral("DBGrid1"));
    window->cmbObjectInspector->setInstance(grid);
    // Selecting a grid must still leave exactly the two tabs.
    ASSERT_EQ(window->tbcObjectInspectorTabs->count(), 2);
    EXPECT_EQ(window->tbcObjectInspectorTabs->tabText(0), QStringLiteral("Properties"));
    EXPECT_EQ(window->tbcObjectInspectorTabs->tabText(1), QStringLiteral("Events"));
    window->tbcObjectInspectorTabs->setCurrentIndex(1);
    // Changing the tab switches the grid's mode, and so the names it lists.
    EXPECT_EQ(inspector->Mode(), TRFCInspector::imEvents);
    QStringList events;
    for (int i = 0; i < inspector->PropertyCount(); ++i)
        events.append(inspector->PropertyName(i));
    // The grid's events, in alphabetical order.
    EXPECT_EQ(events, (QStringList{"OnColEnter", "OnColExit", "OnDblClick", "OnEditButtonClick", "OnEnter"}));
    int calls = 0;
    // The form's named handler is what the event value refers to; typing its name binds the grid's
    // OnDblClick to that callable.
    RegisterFormHandler(&form, QStringLiteral("GradeDuploClique"), [&](QObject *) { ++calls; });
    inspector->SetValueText(inspector->PropertyIndex(QStringLiteral("OnDblClick")), QStringLiteral("GradeDuploClique"));
    ASSERT_TRUE(static_cast<bool>(grid->OnDblClick));
    // Calling the bound event must reach the registered lambda once.
    grid->OnDblClick(grid);
    EXPECT_EQ(calls, 1);
    window->tbcObjectInspectorTabs->setCurrentIndex(0);
    EXPECT_EQ(inspector->Mode(), TRFCInspector::imProperties);
    // Back on Properties, the grid lists properties again.
    EXPECT_GE(inspector->PropertyIndex(QStringLiteral("DataSource")), 0);
}

// A session on the label dialog: the inspector window opens with the designer, follows its
// selection and edits the selected label.
TEST(ObjectInspectorSessionTest, ASessionOpensTheInspectorWindowOnTheDesignedForm)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    auto dialog = std::make_unique<TMainBarcode>();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    TKvFormDesigner *designer = dialog->KvFormDesigner1;
    designer->setActive(true);
    // Opening the design tools creates the global inspector window used below.
    designer->OpenDesignTools();

    // QPointer turns null when the window is deleted, which the last check relies on.
    QPointer<TfrmObjectInspector> window = frmObjectInspector;
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->DesignedForm(), dialog.get());
    EXPECT_EQ(window->Designer(), designer);
    EXPECT_EQ(window->cmpObjectInspector->Designer(), designer);
    // The grid looks at the whole application, while the combo lists only the designed dialog's
    // components.
    EXPECT_EQ(window->cmpObjectInspector->Root(), qApp);
    EXPECT_EQ(window->cmbObjectInspector->Root(), dialog.get());
    EXPECT_EQ(window->cmbObjectInspector->Instance(), dialog.get());
    EXPECT_EQ(window->cmpObjectInspector->Instance(), dialog.get());
    EXPECT_EQ(designer->Inspector(), window->cmpObjectInspector);

    TKvVersionLabel *label = dialog->KvVersionLabel1;
    // A designer selection moves both the grid and the combo to the label.
    designer->SelectComponent(label);
    EXPECT_EQ(window->cmpObjectInspector->Instance(), label);
    // The combo shows each component as "name: class".
    EXPECT_EQ(window->cmbObjectInspector->currentText(), QStringLiteral("KvVersionLabel1: TKvVersionLabel"));
    const int caption = window->cmpObjectInspector->PropertyIndex(QStringLiteral("Caption"));
    ASSERT_GE(caption, 0);
    auto *editor = qobject_cast<QLineEdit *>(window->cmpObjectInspector->EditRow(window->cmpObjectInspector->RowOf(QStringLiteral("Caption"))));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Teste de versao");
    // Return commits the typed caption to the label.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(label->text(), QStringLiteral("Teste de versao"));
    EXPECT_TRUE(sink->messages.isEmpty());

    // Several edits selected: one edit sets them all and undoes in one step.
    TRFCInspector *grid = window->cmpObjectInspector;
    designer->SelectComponent(dialog->EDescricao);
    // ToggleSelection adds the second edit, so both are selected.
    designer->ToggleSelection(dialog->EFornecedor);
    const int descricaoWidth = dialog->EDescricao->width();
    const int fornecedorWidth = dialog->EFornecedor->width();
    // A single value typed in the grid is applied to every selected component.
    grid->SetValueText(grid->PropertyIndex(QStringLiteral("Width")), QStringLiteral("150"));
    EXPECT_EQ(dialog->EDescricao->width(), 150);
    EXPECT_EQ(dialog->EFornecedor->width(), 150);
    // One undo restores both widths, since the change was recorded as one step.
    designer->Undo();
    EXPECT_EQ(dialog->EDescricao->width(), descricaoWidth);
    EXPECT_EQ(dialog->EFornecedor->width(), fornecedorWidth);
    // A rename undone renames back: the dialog finds its control by the old name again.
    designer->SelectComponent(dialog->EDescricao);
    grid->SetValueText(grid->PropertyIndex(QStringLiteral("Name")), QStringLiteral("EDescricaoProduto"));
    // After the rename, the old name finds nothing.
    EXPECT_EQ(dialog->FindComponent(QStringLiteral("EDescricao")), nullptr);
    designer->Undo();
    EXPECT_EQ(dialog->EDescricao->objectName(), QStringLiteral("EDescricao"));
    EXPECT_EQ(dialog->FindComponent(QStringLiteral("EDescricao")), dialog->EDescricao);
    // Redo applies the rename again, and the next undo restores the old name once more.
    designer->Redo();
    EXPECT_EQ(dialog->EDescricao->objectName(), QStringLiteral("EDescricaoProduto"));
    designer->Undo();
    // The window shows what undo gave back.
    EXPECT_EQ(grid->PropertyText(grid->PropertyIndex(QStringLiteral("Name"))), QStringLiteral("EDescricao"));
    EXPECT_EQ(window->cmbObjectInspector->currentText(), QStringLiteral("EDescricao: TEdit"));
    EXPECT_TRUE(sink->messages.isEmpty());

    // Looked at by eye (and shown in the README): an edit of the dialog selected, its font's
    // nested rows open, and the filter in use. KV_INSPECTOR_SHOTS names the folder.
    const QString shots = qEnvironmentVariableIsSet("KV_INSPECTOR_SHOTS") ? qEnvironmentVariable("KV_INSPECTOR_SHOTS")
                                                                          : QDir::temp().filePath(QStringLiteral("inspector-shots"));
    QDir().mkpath(shots);
    // Wide enough for the longest value, so that the pictures cut nothing.
    window->resize(300, 560);
    QCoreApplication::processEvents();
    window->resize(qMax(300, grid->Grid()->columnWidth(0) + grid->Grid()->columnWidth(1) + 40), 560);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/inspector-edit.png")));
    QTreeWidgetItem *font = grid->RowOf(QStringLiteral("font"));
    ASSERT_NE(font, nullptr);
    font->setExpanded(true);
    grid->Grid()->scrollToItem(font, QAbstractItemView::PositionAtTop);
    // The font's second nested row, its size, must open an editor.
    ASSERT_NE(grid->EditRow(font->child(1)), nullptr); // its size, being edited
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/inspector-nested.png")));
    // The filter text narrows the rows shown; it is cleared afterwards.
    grid->FilterBox()->setText(QStringLiteral("le"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/inspector-filter.png")));
    grid->FilterBox()->clear();

    // The window is freed with the designer.
    delete designer;
    // Deleting the designer also frees the window, and the QPointer sees it go.
    EXPECT_TRUE(window.isNull());
}

} // namespace
