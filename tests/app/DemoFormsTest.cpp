// The demo window of the data-aware family on the demo database.
#include "DemoForms.h"
#include "HostOptions.h"
#include "DemoMerchandise.h"

#include "data/KvCadCadastro.h"
#include "data/KvDbGrid.h"
#include "data/KvCodControl.h"
#include "data/KvDbLookupCombo.h"
#include "data/KvMenuLoadFile.h"
#include "data/KvQuery.h"
#include "data/KvUser.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/db/Bde.h"
#include "platform/reports/ReportPreview.h"
#include "shared/KvRoutines.h"
#include "support/ExternalTools.h"
#include "support/PdfFiles.h"
#include "support/RecordingSink.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kv;

namespace {

class DemoFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT ends the test if the temporary folder could not be created, so KV_WINDIR is never
        // exported with the path of a folder that does not exist.
        ASSERT_TRUE(windows.isValid());
        // KV_WINDIR is set before any window is created. That way every CreateDemoFormsWindow call
        // in the test reads its ini files from this empty folder, as the DemoForms.ini test below
        // relies on.
        qputenv("KV_WINDIR", windows.path().toUtf8());
    }
    // Unsetting the variable keeps this test's folder out of the next test, since the
    // QTemporaryDir is removed along with the fixture.
    void TearDown() override { qunsetenv("KV_WINDIR"); }

    // Owned by the fixture, so the folder and every file the windows write into it are removed
    // when the test ends.
    QTemporaryDir windows;
    // Each test reads its messages and sets its answers and choices through this sink.
    ScopedRecordingSink sink;
};

} // namespace

// Checks the merchandise grid as first shown: ten rows, two check-box columns, and the price with
// a comma decimal. It then checks that the group lookup still fills "grupo" after a title click
// has reordered the query.
TEST_F(DemoFormsTest, ShowsTheMerchandiseWithCheckBoxesMoneyOrderingAndTheGroupLookup)
{
    std::unique_ptr<TForm> form = CreateDemoFormsWindow();
    // qobject_cast yields null for a missing or differently typed component, and the ASSERT below
    // stops the test before either pointer is used.
    auto *grid = qobject_cast<TKvDBGrid *>(form->FindComponent(QStringLiteral("GradeMerc")));
    auto *merc = qobject_cast<TKvQuery *>(form->FindComponent(QStringLiteral("QMercadorias")));
    ASSERT_TRUE(grid && merc);
    // The demo database holds ten merchandise rows; the engine tests count the same ten in
    // mercadorias.
    EXPECT_EQ(grid->RowCount(), 10);
    // Counts the columns the grid treats as check columns.
    int checks = 0;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        checks += grid->IsCheckColumn(grid->Columns()[i]) ? 1 : 0;
    EXPECT_EQ(checks, 2);
    // DisplayText shows the first row's price with a comma and two decimals.
    EXPECT_EQ(merc->FieldByName(QStringLiteral("preco"))->DisplayText(), QStringLiteral("89,90"));

    // Typing a group code writes the group's name.
    merc->Edit();
    // Only the code is set. The name in "grupo" is derived from it, so "CAL" must give "Calçados".
    merc->FieldByName(QStringLiteral("codgrupo"))->setAsString(QStringLiteral("CAL"));
    EXPECT_EQ(merc->FieldByName(QStringLiteral("grupo"))->AsString(), QStringLiteral("Calçados"));
    merc->Cancel();

    // Ordering by a title reopens the query; money and the lookup survive it.
    grid->resize(900, 300);
    // Index of the column showing descricao, searched by field name rather than position.
    int descricao = -1;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->FieldName() == QLatin1String("descricao"))
            descricao = i;
    // Clicking the title reopens the query ordered by description. The current row then becomes
    // the alphabetically first product, "Boné verde musgo", priced 39,90.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(descricao, 0).center());
    EXPECT_EQ(merc->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Boné verde musgo"));
    EXPECT_EQ(merc->FieldByName(QStringLiteral("preco"))->DisplayText(), QStringLiteral("39,90"));
    merc->Edit();
    // The lookup is checked again on the reopened query with another code, "CAM" giving
    // "Camisaria".
    merc->FieldByName(QStringLiteral("codgrupo"))->setAsString(QStringLiteral("CAM"));
    EXPECT_EQ(merc->FieldByName(QStringLiteral("grupo"))->AsString(), QStringLiteral("Camisaria"));
    merc->Cancel();
    // The whole sequence must raise no message, neither an error nor a question.
    EXPECT_TRUE(sink->messages.isEmpty());
}

// Drives the report menu under BRelatorios: it previews the price list, prints it to a PDF, and
// then attaches and deletes a template through the manager dialog. After each change it checks the
// menu captions, and after the deletion the settings file too.
TEST_F(DemoFormsTest, TheReportMenuRunsThePriceListAndAttachesAndRemovesATemplate)
{
    // Scripted dialogs supply the file names and text inputs that the manager's file and input
    // dialogs would otherwise ask for.
    ScopedScriptedDialogs dialogs;
    std::unique_ptr<TForm> form = CreateDemoFormsWindow();
    auto *menu = qobject_cast<TKvMenuLoadFile *>(form->FindComponent(QStringLiteral("KvMenuLoadFile1")));
    auto *button = qobject_cast<QToolButton *>(form->FindComponent(QStringLiteral("BRelatorios")));
    ASSERT_TRUE(menu && button);
    // The menu component is the button's own drop-down menu, so triggering its items stands in for
    // choosing them under the button.
    EXPECT_EQ(button->menu(), menu);
    // Reads the captions in menu order, "-" being the separator. It is called again after each
    // change, so it always reflects the current items.
    const auto captions = [menu] {
        QStringList list;
        for (const TMenuItem *item : menu->Items())
            list.append(item->text());
        return list;
    };
    // One report, a separator, then the manager entry. The manager stays last, which the later
    // triggers of Items().last() rely on.
    ASSERT_EQ(captions(), (QStringList{"Lista de preços", "-", "Gerenciador Relatorios"}));

    // To the preview, then to the printer (a PDF file here) without the print dialog.
    int pages = 0;
    // The preview is modal, so trigger() below blocks in its loop. This zero-delay timer fires
    // inside that loop, records whether a page image was rendered, and rejects the preview so
    // trigger() returns.
    QTimer::singleShot(0, [&] {
        if (auto *preview = qobject_cast<TppPreview *>(QApplication::activeModalWidget())) {
            pages = preview->PageImage().isNull() ? 0 : 1;
            preview->reject();
        }
    });
    menu->Items().first()->trigger();
    EXPECT_EQ(pages, 1);
    QTemporaryDir pdfs;
    // The item prints into this folder without the print dialog. The variable is cleared right
    // after the print.
    qputenv("KV_PRINT_TO_PDF", pdfs.path().toUtf8());
    // setAcao switches the same menu item from preview to print.
    menu->setAcao(TKvMenuLoadFile::TKvPrint);
    menu->Items().first()->trigger();
    qunsetenv("KV_PRINT_TO_PDF");
    const QStringList written = pdfFiles(pdfs.path());
    // Exactly one PDF must come from the single trigger.
    ASSERT_EQ(written.size(), 1);
    KV_REQUIRE_TOOL("pdftotext");
    // pdftotext writes the PDF's text to standard output ("-"), where a product name of the price
    // list is searched.
    const QString text = toolOutput(QStringLiteral("pdftotext"), {pdfs.filePath(written.first()), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Camisa polo azul marinho"))) << text.toStdString();

    // "Gerenciador Relatorios": a second template attached, then removed again.
    const QString copy = menu->KvPathManager()->DataDir() + QStringLiteral("/Relatorios/Promocao.rtm");
    ASSERT_TRUE(QFile::copy(menu->KvPathManager()->DataDir() + QStringLiteral("/Relatorios/ListaDePrecos.rtm"), copy));
    // BAbrir takes this file from the scripted file dialog and the caption "Promoção" from the
    // scripted input.
    dialogs->files = {copy};
    dialogs->inputs = {QStringLiteral("Promoção")};
    QStringList listed;
    // Same modal pattern as the preview. Inside the manager's loop the timer clicks BAbrir, copies
    // the listed report names and rejects the dialog; if no TEditReports is active it does
    // nothing.
    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<TEditReports *>(QApplication::activeModalWidget());
        if (!list)
            return;
        list->BAbrir->click();
        for (int i = 0; i < list->Relatorios->count(); ++i)
            listed.append(list->Relatorios->item(i)->text());
        list->reject();
    });
    menu->Items().last()->trigger();
    EXPECT_EQ(listed, (QStringList{"Lista de preços", "Promoção"}));
    // The attached report is inserted before the separator, keeping the manager entry last.
    EXPECT_EQ(captions(), (QStringList{"Lista de preços", "Promoção", "-", "Gerenciador Relatorios"}));

    // Deleting asks a yes/no question; this single true answer confirms it.
    sink->answers = {true};
    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<TEditReports *>(QApplication::activeModalWidget());
        if (!list)
            return;
        // Row 1 is "Promoção", the second report listed above.
        list->Relatorios->setCurrentRow(1);
        list->BApagar->click();
        list->reject();
    });
    menu->Items().last()->trigger();
    EXPECT_EQ(captions(), (QStringList{"Lista de preços", "-", "Gerenciador Relatorios"}));
    // The reports are kept as keys of the section FrmDemoDados in the settings file; after the
    // deletion only the price list remains.
    EXPECT_EQ(IniFile(menu->SettingsFile()).keys(QStringLiteral("FrmDemoDados")), QStringList{"Lista de preços"});
    // Preview, print and attach raise no message, so the one recorded is the deletion's question.
    EXPECT_EQ(sink->messages.size(), 1); // the question
}

// A DemoForms.ini written into the KV_WINDIR system32 folder chooses and titles the merchandise
// grid's columns in the next window. The database that the first window set up is kept as it is.
TEST_F(DemoFormsTest, TakesTheGridsColumnsFromDemoFormsIniAndKeepsTheDatabase)
{
    // This first window is discarded at once. It sets up the demo database, so the second window
    // finds its tables already there.
    CreateDemoFormsWindow();
    // The section is named after the form and the grid. Each key is a field and its value the
    // column's title.
    writeBytes(windows.path() + QStringLiteral("/system32/DemoForms.ini"),
               QByteArrayLiteral("[FrmDemoDados_GradeMerc]\ndescricao=Descrição\npreco=Preço\n"));
    std::unique_ptr<TForm> form = CreateDemoFormsWindow();
    auto *grid = qobject_cast<TKvDBGrid *>(form->FindComponent(QStringLiteral("GradeMerc")));
    // Only the two listed fields become columns, in the ini's order, so index 1 is preco with the
    // title "Preço".
    ASSERT_EQ(grid->Columns().Count(), 2);
    EXPECT_EQ(grid->Columns()[1]->Title()->Caption(), QStringLiteral("Preço"));
    // The second window found the tables and added no rows.
    EXPECT_EQ(grid->RowCount(), 10);
}

// Opening the order window as "vendedor" goes through an administrator authorisation dialog. The
// test replaces how that dialog is run: it types the admin user and a chosen password itself. A
// wrong password must abort the opening with EAbort, while the right one lets it through.
TEST_F(DemoFormsTest, AnOrdinaryUserIsRefusedTheOrderWindowUnlessAnAdministratorAuthorisesIt)
{
    std::unique_ptr<TForm> demo = CreateDemoFormsWindow();
    auto *chooser = qobject_cast<TKvComboBox *>(demo->FindComponent(QStringLiteral("CbUsuario")));
    ASSERT_TRUE(chooser);
    // Both demo users are listed. Index 0, admin, is the one selected at first, since the first
    // open asks nothing.
    EXPECT_EQ(chooser->Items(), (QStringList{QStringLiteral("admin"), QStringLiteral("vendedor")}));
    // ExecAdministratorWindow returns a reference to the function that runs the dialog. The
    // current one is saved so it can be put back at the end.
    const auto previous = TKvUser::ExecAdministratorWindow();
    QString password;
    int asked = 0;
    // In place of a modal exec, the replacement fills user and password and clicks BCheckAdm. If
    // that did not accept the dialog, it clicks RxSpeedButton2, then reports whether the dialog
    // was accepted.
    TKvUser::ExecAdministratorWindow() = [&](QDialog &dialog) {
        auto &window = static_cast<TKvUserForms &>(dialog);
        ++asked;
        // Behind the refusal the order window has read nothing.
        auto *orders = qobject_cast<TForm *>(window.parentWidget());
        // The dialog's parent is the order window, whose two tables must still be closed:
        // authorisation happens before any data is read.
        EXPECT_FALSE(qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbPedidos")))->Active());
        EXPECT_FALSE(qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbItens")))->Active());
        window.eUsuario->setText(QStringLiteral("admin"));
        window.ESenha->setText(password);
        window.BCheckAdm->click();
        if (window.result() != QDialog::Accepted)
            window.RxSpeedButton2->click();
        return window.result() == QDialog::Accepted;
    };
    // Each call builds a fresh order window and runs KvUser1's FormActivate, where the rights are
    // checked. The window is destroyed when the lambda ends, even when it throws.
    auto open = [&] {
        std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
        auto *user = qobject_cast<TKvUser *>(orders->FindComponent(QStringLiteral("KvUser1")));
        user->FormActivate(orders.get());
    };
    // The administrator needs no one.
    open();
    EXPECT_EQ(asked, 0);
    // With vendedor chosen, every later open asks for an administrator.
    chooser->setCurrentIndex(1);
    password = QStringLiteral("venda1");
    // With "venda1" the check is not accepted, so FormActivate aborts with EAbort and the dialog
    // was asked once.
    EXPECT_THROW(open(), EAbort);
    EXPECT_EQ(asked, 1);
    // With "admin10" the dialog is accepted, and the last message is the permission notice.
    password = QStringLiteral("admin10");
    EXPECT_NO_THROW(open());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(sink->messages.last().text, QStringLiteral(" Acesso Permitido"));
    // Puts back the dialog runner saved at the start, so later tests do not run this test's
    // replacement.
    TKvUser::ExecAdministratorWindow() = previous;
}

// Checks the order number control ECodPedido. Entering it proposes the number after the last
// order, confirming a new order leaves it with no items, and entering an existing number loads
// that order's items.
TEST_F(DemoFormsTest, NewOrdersGetTheNextNumberAndExistingOnesTheirItemsInTheWorkTable)
{
    std::unique_ptr<TForm> demo = CreateDemoFormsWindow();
    std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
    auto *number = qobject_cast<TKvCodControl *>(orders->FindComponent(QStringLiteral("ECodPedido")));
    auto *items = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbItens")));
    ASSERT_TRUE(number && items);
    // The window opens on the last order: the number proposed follows it.
    number->DoEnter();
    // Orders 1 and 2 exist and the window opens on 2, so the number proposed is 3.
    EXPECT_EQ(number->AsInteger(), 3);
    // Leaving the proposed number asks whether to insert a new order. True accepts it, giving
    // order 3 in TbPedidos (three records) with no items.
    sink->answers = {true};
    number->DoExit();
    EXPECT_EQ(items->RecordCount(), 0);
    auto *table = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbPedidos")));
    EXPECT_EQ(table->RecordCount(), 3);
    // Typing 1 and leaving loads order 1 and its two items, the first being the polo shirt.
    number->setRoundedValue(1);
    number->DoExit();
    EXPECT_EQ(items->RecordCount(), 2);
    EXPECT_EQ(items->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Camisa polo azul marinho"));
    // The new-order question is the only message.
    EXPECT_EQ(sink->messages.size(), 1);
}

// Presses Escape on the order window in four cases: nothing edited, or the customer changed and
// the save question answered Cancel, No or Yes. Each case checks visibility, the one question, and
// the customer that order 2 holds in the database.
TEST_F(DemoFormsTest, EscapeClosesTheWindowsAfterTheQuestionAboutUnsavedChanges)
{
    std::unique_ptr<TForm> demo = CreateDemoFormsWindow();
    // edit: whether the customer is changed. choices: scripted answers to the question. staysOpen:
    // visibility expected after Escape. stored: the customer order 2 must then hold.
    struct Case {
        bool edit;
        QList<Answer> choices;
        bool staysOpen;
        const char *stored;
    };
    // Cancel keeps the window and saves nothing, No closes without saving, and Yes saves the new
    // name and closes.
    const Case cases[] = {
        {false, {}, false, "Bruno Lima"},
        {true, {Answer::Cancel}, true, "Bruno Lima"},
        {true, {Answer::No}, false, "Bruno Lima"},
        {true, {Answer::Yes}, false, "Bruno Lima Jr."},
    };
    for (const Case &c : cases) {
        // The trace joins the stored name and the number of choices, so a failure names its case.
        SCOPED_TRACE(c.stored + std::to_string(c.choices.size()));
        // The sink lives for the whole test, so its messages and choices are reset for each case.
        sink->messages.clear();
        sink->choices = c.choices;
        std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
        auto *table = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbPedidos")));
        orders->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(orders.get()));
        if (c.edit) {
            table->Edit();
            table->FieldByName(QStringLiteral("cliente"))->setAsString(QStringLiteral("Bruno Lima Jr."));
        }
        QTest::keyClick(orders.get(), Qt::Key_Escape);
        EXPECT_EQ(orders->isVisible(), c.staysOpen);
        EXPECT_EQ(sink->messages.size(), c.edit ? 1 : 0);
        if (c.edit)
            EXPECT_EQ(sink->messages[0].text, QStringLiteral("Deseja gravar as alterações ???"));
        // A separate table on alias Tovo reads what is stored, apart from the window's dataset and
        // its pending edit.
        TTable check;
        check.setDatabaseName(QStringLiteral("Tovo"));
        check.setTableName(QStringLiteral("pedidos"));
        check.Open();
        // Positions on order 2, the order the window shows and edits.
        ASSERT_TRUE(LocateKey(&check, QStringLiteral("codpedido"), {Variant::integer(2)}));
        EXPECT_EQ(check.FieldByName(QStringLiteral("cliente"))->AsString(), QString::fromUtf8(c.stored));
        // When Cancel kept the window open, the edit is cancelled so the window is destroyed with
        // nothing in edit.
        if (c.staysOpen)
            table->Cancel();
    }
    // The demo window itself, with nothing being edited.
    demo->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(demo.get()));
    // Nothing is in edit here, so Escape closes the demo window without asking.
    QTest::keyClick(demo.get(), Qt::Key_Escape);
    EXPECT_FALSE(demo->isVisible());
}

// The item grid shows every column whole, the price with two decimals.
TEST_F(DemoFormsTest, TheItemGridShowsEveryColumnAndPricesWithTwoDecimals)
{
    // The order window opens on order 2, whose first item's price shows as "319,50".
    std::unique_ptr<TForm> demo = CreateDemoFormsWindow();
    std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
    auto *grid = qobject_cast<TKvDBGrid *>(orders->FindComponent(QStringLiteral("GradeItens")));
    auto *items = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbItens")));
    ASSERT_TRUE(grid && items);
    orders->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(orders.get()));
    EXPECT_EQ(items->FieldByName(QStringLiteral("preco"))->DisplayText(), QStringLiteral("319,50"));
    const int last = grid->Columns().Count() - 1;
    ASSERT_EQ(grid->Columns()[last]->FieldName(), QStringLiteral("preco"));
    // The last column must end inside the viewport and have a non-empty cell, so the price is
    // drawn without horizontal scrolling.
    EXPECT_LE(grid->CellRect(last, 0).right(), grid->viewport()->width());
    EXPECT_FALSE(grid->CellRect(last, 0).isEmpty());
}

// The grid and the customer's edit take Escape only to take back what they edit; otherwise it
// closes the window.
TEST_F(DemoFormsTest, EscapeClosesTheOrderWindowFromTheItemGridAndTheCustomersEdit)
{
    std::unique_ptr<TForm> demo = CreateDemoFormsWindow();
    // Each window is shown and activated, and the test waits until it is active, since key presses
    // go to the focused widget of the active window.
    auto open = [&] {
        std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
        orders->show();
        orders->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(orders.get()));
        return orders;
    };
    auto texts = [this] {
        QStringList out;
        for (const RecordingSink::Message &m : sink->messages)
            out.append(m.text);
        return out;
    };
    // The window opens in the order's number: leaving it asks whether to start a new order (No).
    auto focusOn = [this](QWidget *control) {
        control->setFocus();
        sink->messages.clear();
    };
    // The key goes to whatever has focus, so it reaches the grid, its cell editor or the edit
    // rather than the form.
    auto escape = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
    // With nothing edited, Escape from either control closes the window without a message.
    for (const char *focused : {"GradeItens", "ECliente"}) {
        SCOPED_TRACE(focused);
        std::unique_ptr<TForm> orders = open();
        focusOn(qobject_cast<QWidget *>(orders->FindComponent(QLatin1String(focused))));
        escape();
        EXPECT_FALSE(orders->isVisible());
    }
    // texts() joins the recorded messages with "|", so a failure shows what was asked.
    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();

    // A cell being edited: the first Escape takes the cell back, the second closes.
    {
        std::unique_ptr<TForm> orders = open();
        auto *grid = qobject_cast<TKvDBGrid *>(orders->FindComponent(QStringLiteral("GradeItens")));
        auto *items = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbItens")));
        // Selecting the descricao column makes the typed text edit that cell.
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->FieldName() == QLatin1String("descricao"))
                grid->setSelectedIndex(i);
        focusOn(grid);
        // Typing puts the grid in editor mode on the first item, whose description is "Tênis de
        // corrida".
        QTest::keyClicks(grid, QStringLiteral("Bota"));
        ASSERT_TRUE(grid->EditorMode());
        // The first Escape only restores the cell: the window stays open and the items return to
        // browse.
        escape();
        EXPECT_TRUE(orders->isVisible());
        EXPECT_EQ(items->State(), TDataSet::dsBrowse);
        EXPECT_EQ(items->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Tênis de corrida"));
        escape();
        EXPECT_FALSE(orders->isVisible());
        EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();
    }

    // A customer's name being typed: the first Escape takes the text back, the second asks about
    // the order still being edited.
    {
        std::unique_ptr<TForm> orders = open();
        auto *customer = qobject_cast<QLineEdit *>(orders->FindComponent(QStringLiteral("ECliente")));
        focusOn(customer);
        // end(false) moves the cursor to the end without selecting, so " Jr." is appended to
        // "Bruno Lima".
        customer->end(false);
        QTest::keyClicks(customer, QStringLiteral(" Jr."));
        // The first Escape restores the edit's text and asks nothing.
        escape();
        EXPECT_TRUE(orders->isVisible());
        EXPECT_EQ(customer->text(), QStringLiteral("Bruno Lima"));
        EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();
        // The order is still in edit, so the second Escape asks to save; No closes the window
        // without saving.
        sink->choices = {Answer::No};
        escape();
        EXPECT_FALSE(orders->isVisible());
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].text, QStringLiteral("Deseja gravar as alterações ???"));
    }
}

// What the clerk types into the merchandise list takes the dictionary's masks, as in the
// maintenance window.
TEST_F(DemoFormsTest, TheMerchandiseGridShapesWhatIsTypedWithTheDictionarysMasks)
{
    // Types into merchandise grid cells and commits each with Return. descricao is stored
    // upper-cased; codgrupo is upper-cased and cut to four characters. Each case is cancelled
    // before the next.
    std::unique_ptr<TForm> form = CreateDemoFormsWindow();
    auto *grid = qobject_cast<TKvDBGrid *>(form->FindComponent(QStringLiteral("GradeMerc")));
    auto *merc = qobject_cast<TKvQuery *>(form->FindComponent(QStringLiteral("QMercadorias")));
    ASSERT_TRUE(grid && merc);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    struct Case {
        const char *field;
        const char *typed;
        const char *stored;
    };
    // "acess" has five letters; codgrupo keeps four, giving "ACES".
    const Case cases[] = {
        {"descricao", "camisa xadrez", "CAMISA XADREZ"},
        {"codgrupo", "cal", "CAL"},
        {"codgrupo", "acess", "ACES"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->FieldName() == QLatin1String(c.field))
                grid->setSelectedIndex(i);
        // Focus goes to the grid after the column is chosen, so the typed keys edit that column's
        // cell.
        grid->setFocus();
        QTest::keyClicks(grid, QString::fromUtf8(c.typed));
        // Return is sent to whatever has focus after typing, committing the cell to the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(merc->FieldByName(QLatin1String(c.field))->AsString(), QString::fromUtf8(c.stored));
        // Cancel drops the edit so each case starts from the same stored row.
        merc->Cancel();
    }
}

// Order 2's items are changed, then focus moves to the order number. That asks once whether to
// save, and Yes writes the new item to itenspedido. Leaving the number again asks about a new
// order and reads order 2's saved items back; entering the number once more asks nothing.
TEST_F(DemoFormsTest, ChoosingAnotherOrderAsksFirstToSaveTheItemsChanged)
{
    std::unique_ptr<TForm> demo = CreateDemoFormsWindow();
    std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
    auto *number = qobject_cast<TKvCodControl *>(orders->FindComponent(QStringLiteral("ECodPedido")));
    auto *customer = qobject_cast<QWidget *>(orders->FindComponent(QStringLiteral("ECliente")));
    auto *items = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbItens")));
    ASSERT_TRUE(number && customer && items);
    orders->show();
    orders->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(orders.get()));
    // Focus starts in ECliente, so moving it to the number is a real focus change that runs the
    // number's checks.
    customer->setFocus(Qt::TabFocusReason);
    // A second item for order 2 is posted, leaving the items changed but not saved.
    items->Append();
    items->FieldByName(QStringLiteral("codpedido"))->setAsInteger(2);
    items->FieldByName(QStringLiteral("item"))->setAsInteger(2);
    items->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("Carteira"));
    items->Post();
    // Drops any messages raised while the window opened and the item was added.
    sink->messages.clear();
    // True answers the save question raised when focus enters the number.
    sink->answers = {true};
    number->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Deseja gravar as alterações ???"));
    // An independent query on the alias confirms the item reached itenspedido in the database.
    TQuery stored;
    stored.setDatabaseName(QStringLiteral("Tovo"));
    stored.setSQLText(QStringLiteral("select descricao from itenspedido where codpedido = 2 order by item"));
    stored.Open();
    // Ordered by item, the last row is item 2, "Carteira".
    stored.Last();
    EXPECT_EQ(stored.RecordCount(), 2);
    EXPECT_EQ(stored.FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Carteira"));
    // Leaving the proposed new number declined goes back to order 2, its saved items read again;
    // entering the number then asks nothing.
    customer->setFocus(Qt::TabFocusReason);
    // Two messages so far: the save question and the new-record question. The items are order 2's
    // two saved ones.
    ASSERT_EQ(sink->messages.size(), 2);
    EXPECT_EQ(sink->messages[1].text, QStringLiteral(" Deseja Inserir um novo registro ????"));
    EXPECT_EQ(items->RecordCount(), 2);
    // With nothing changed, entering the number raises no further message.
    number->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(sink->messages.size(), 2);
}

// --demo-forms is a bare flag: "--demo" does not set it, and a value after "=" throws
// HostOptionError. The usage text must name it.
TEST(DemoFormsOption, IsAFlagWithoutValue)
{
    EXPECT_TRUE(parseHostOptions({QStringLiteral("--demo-forms")}).demoForms);
    EXPECT_FALSE(parseHostOptions({QStringLiteral("--demo")}).demoForms);
    EXPECT_THROW(parseHostOptions({QStringLiteral("--demo-forms=x")}), HostOptionError);
    EXPECT_TRUE(hostUsage().contains(QLatin1String("--demo-forms")));
}

// --demo-rows takes a number as the next argument or after "=" and is 0 when absent. A negative,
// non-numeric or missing value throws, and usage shows it as "--demo-rows N".
TEST(DemoFormsOption, DemoRowsTakesANumberOfRows)
{
    EXPECT_EQ(parseHostOptions({QStringLiteral("--demo-forms"), QStringLiteral("--demo-rows"), QStringLiteral("1000")})
                  .demoRows,
              1000);
    EXPECT_EQ(parseHostOptions({QStringLiteral("--demo-rows=20")}).demoRows, 20);
    EXPECT_EQ(parseHostOptions({QStringLiteral("--demo-forms")}).demoRows, 0);
    for (const char *bad : {"--demo-rows=-1", "--demo-rows=many", "--demo-rows"})
        EXPECT_THROW(parseHostOptions({QLatin1String(bad)}), HostOptionError) << bad;
    EXPECT_TRUE(hostUsage().contains(QLatin1String("--demo-rows N")));
}

namespace {

// The demo on the database that the alias "Tovo" names in Aliases.ini, on each engine.
class DemoFormsEngineTest : public DatabaseTest {
protected:
    // KV_WINDIR is set in openDemo rather than in a SetUp, and unset here after each test.
    void TearDown() override { qunsetenv("KV_WINDIR"); }

    // The demo window on this test's database, named as alias "Tovo".
    std::unique_ptr<TForm> openDemo(int merchandiseRows = 0)
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(windows.isValid());
        qputenv("KV_WINDIR", windows.path().toUtf8());
        // The SQLite section names the test's own file (the usual one is relative to the alias folder).
        const QString section = db.postgres()
                                    ? db.aliasSection(QStringLiteral("Tovo"))
                                    : QStringLiteral("[Tovo]\ndriver=sqlite\ndatabase=%1\n").arg(db.sqliteFile());
        // Aliases.ini under system32 holds the single section for alias Tovo, through which the
        // demo window reaches the test's database.
        writeBytes(windows.path() + QStringLiteral("/system32/Aliases.ini"), section.toUtf8());
        // 0 leaves the ten demo rows as they are; a larger count fills the table up to that many
        // rows.
        return CreateDemoFormsWindow(merchandiseRows);
    }

    // Folder exported as KV_WINDIR by openDemo, holding Aliases.ini and anything the windows
    // write.
    QTemporaryDir windows;
    ScopedRecordingSink sink;
};

} // namespace

// On each engine the demo reads the alias database. Ordering by price descending puts "Tênis de
// corrida" first; posting the group code "ACE" for it stores "Acessórios" as the group of codigo
// 5.
TEST_P(DemoFormsEngineTest, BrowsesOrdersAndEditsTheMerchandiseOfTheAliasDatabase)
{
    std::unique_ptr<TForm> form = openDemo();
    auto *grid = qobject_cast<TKvDBGrid *>(form->FindComponent(QStringLiteral("GradeMerc")));
    auto *merc = qobject_cast<TKvQuery *>(form->FindComponent(QStringLiteral("QMercadorias")));
    ASSERT_TRUE(grid && merc);
    // db.rows returns each row as its fields joined by "|"; here one row holding the count.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from mercadorias")), QStringList{QStringLiteral("10")});
    // ApplyOrder reorders the grid's query the way a title click does, here by preco descending.
    grid->ApplyOrder({QStringLiteral("preco")}, QStringLiteral("DESC"));
    EXPECT_EQ(merc->FieldByName(QStringLiteral("descricao"))->AsString(), QStringLiteral("Tênis de corrida"));
    merc->Edit();
    merc->FieldByName(QStringLiteral("codgrupo"))->setAsString(QStringLiteral("ACE"));
    merc->Post();
    // The derived name is stored in grupo together with the code.
    EXPECT_EQ(db.rows(QStringLiteral("select grupo from mercadorias where codigo = 5")),
              QStringList{QStringLiteral("Acessórios")});
    EXPECT_TRUE(sink->messages.isEmpty());
}

// Opens the merchandise maintenance window over the demo's connection. It checks the labels, the
// hidden grupo field and the three groups in the combo. A new record takes codigo 11 and active
// set, F3 finds a group by name, and a price of 0 is refused before 199.9 is posted.
TEST_P(DemoFormsEngineTest, TheMaintenanceWindowAddsNumbersLooksUpAndValidatesMerchandise)
{
    std::unique_ptr<TForm> demo = openDemo();
    auto *connection = qobject_cast<TKvConnection *>(demo->FindComponent(QStringLiteral("KvConnection1")));
    ASSERT_NE(connection, nullptr);
    std::unique_ptr<TForm> form = CreateMerchandiseMaintenanceWindow(connection, demo.get());
    auto *cad = qobject_cast<TKvCadCadastro *>(form->FindComponent(QStringLiteral("CadMercadorias")));
    auto *group = qobject_cast<TKvDbLookupCombo *>(form->FindComponent(QStringLiteral("CbGrupo")));
    ASSERT_TRUE(cad && group);
    EXPECT_EQ(cad->FieldByName(QStringLiteral("descricao"))->DisplayLabel(), QStringLiteral("Descrição"));
    EXPECT_FALSE(cad->FieldByName(QStringLiteral("grupo"))->Visible());
    EXPECT_EQ(group->count(), 3);

    cad->Append();
    // Ten rows exist, so Append proposes codigo 11.
    EXPECT_EQ(cad->FieldByName(QStringLiteral("codigo"))->AsInteger(), 11);
    EXPECT_TRUE(cad->FieldByName(QStringLiteral("ativo"))->AsBoolean());
    cad->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("Jaqueta"));
    // F3 in the group's combo: the search by name gives the key back.
    QTimer::singleShot(0, [] {
        auto *w = qobject_cast<TfKvProcRegistroAvancado *>(QApplication::activeModalWidget());
        if (!w)
            return;
        w->LProcPor->setCurrentIndex(w->LProcPor->findText(QStringLiteral("Nome do grupo")));
        w->EValorBusca->setText(QStringLiteral("Cal"));
        w->Choose();
    });
    QTest::keyClick(group, Qt::Key_F3);
    EXPECT_EQ(cad->FieldByName(QStringLiteral("codgrupo"))->AsString(), QStringLiteral("CAL"));
    // The calculated and the lookup field both show the name of the chosen code.
    EXPECT_EQ(cad->FieldByName(QStringLiteral("Calccodgrupo_nome"))->AsString(), QStringLiteral("Calçados"));
    EXPECT_EQ(cad->FieldByName(QStringLiteral("Lkcodgrupo"))->AsString(), QStringLiteral("Calçados"));
    // Below the price's minimum: refused, the record stays in insert.
    cad->FieldByName(QStringLiteral("preco"))->setAsFloat(0);
    // The Post fails on the price, leaving the record in insert, and the refusal is the one
    // message containing "menor que".
    EXPECT_FALSE(runGuarded([&] { cad->Post(); }));
    EXPECT_EQ(cad->State(), TDataSet::dsInsert);
    cad->FieldByName(QStringLiteral("preco"))->setAsFloat(199.9);
    cad->Post();
    // The group's name goes with its code.
    EXPECT_EQ(db.rows(QStringLiteral("select codigo, descricao, codgrupo, grupo, promocao from mercadorias where codigo = 11")),
              QStringList{QString::fromUtf8("11|Jaqueta|CAL|Calçados|0")});
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_TRUE(sink->messages[0].text.contains(QLatin1String("menor que")));
}

// The items shown are the window's own work table. A temporary table of the same name created in
// the test's connection does not change them. Posting an item leaves itenspedido as it was until
// BGravar writes order 1's items back; order 2 keeps its single stored item.
TEST_P(DemoFormsEngineTest, AnOrdersItemsStayTheClerksOwnAndGoBackToTheOrderWhenSaved)
{
    std::unique_ptr<TForm> demo = openDemo();
    std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
    auto *number = qobject_cast<TKvCodControl *>(orders->FindComponent(QStringLiteral("ECodPedido")));
    auto *items = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbItens")));
    auto *save = qobject_cast<QAbstractButton *>(orders->FindComponent(QStringLiteral("BGravar")));
    ASSERT_TRUE(number && items && save);
    // The window opens on the last order with its items.
    EXPECT_EQ(items->RecordCount(), 1);
    number->setRoundedValue(1);
    number->DoExit();
    EXPECT_EQ(items->RecordCount(), 2);
    // Another clerk's session loads order 2 into its work table meanwhile, as its window does.
    db.exec(QStringLiteral(
        "create temporary table tmpitenspedido (codpedido integer, item integer, codigo integer, "
        "descricao varchar(40), quantidade integer, preco numeric(12,2))"));
    db.exec(QStringLiteral("delete from tmpitenspedido"));
    db.exec(QStringLiteral("insert into tmpitenspedido select * from itenspedido where codpedido = 2"));
    items->Refresh();
    EXPECT_EQ(items->RecordCount(), 2);

    items->Append();
    items->FieldByName(QStringLiteral("codpedido"))->setAsInteger(1);
    items->FieldByName(QStringLiteral("item"))->setAsInteger(3);
    items->FieldByName(QStringLiteral("codigo"))->setAsInteger(4);
    items->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("Sapato social preto"));
    items->FieldByName(QStringLiteral("quantidade"))->setAsInteger(1);
    // Post writes only to the work table, so itenspedido still holds two items for order 1.
    items->Post();
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from itenspedido where codpedido = 1")),
              QStringList{QStringLiteral("2")});
    // BGravar writes the work table's three items back to itenspedido for order 1.
    save->click();
    EXPECT_EQ(
        db.rows(QStringLiteral("select item, descricao from itenspedido where codpedido = 1 order by item")),
        (QStringList{QStringLiteral("1|Camisa polo azul marinho"), QStringLiteral("2|Cinto de couro"),
                     QStringLiteral("3|Sapato social preto")}));
    // Order 2 keeps its single item, untouched by the other session's copy.
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from itenspedido where codpedido = 2")),
              QStringList{QStringLiteral("1")});
    EXPECT_TRUE(sink->messages.isEmpty());
}

// The demo fills its merchandise table up to the rows asked for, once, and the grid opens on
// the first rows without reading them all.
TEST_P(DemoFormsEngineTest, FillsTheMerchandiseUpToTheRowsAskedFor)
{
    // Asking for 1500 rows fills mercadorias with codes 1 to 1500.
    std::unique_ptr<TForm> form = openDemo(1500);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*), max(codigo) from mercadorias")),
              QStringList{QStringLiteral("1500|1500")});
    auto *merc = qobject_cast<TKvQuery *>(form->FindComponent(QStringLiteral("QMercadorias")));
    ASSERT_TRUE(merc && merc->Active());
    // RowsRead counts the rows fetched so far. Fewer than 1500 shows the grid fetched lazily,
    // while RecordCount still reports all 1500.
    EXPECT_LT(merc->RowsRead(), 1500);
    EXPECT_EQ(merc->RecordCount(), 1500);
    // The first window is destroyed before the second is created.
    form.reset();
    // Opening again with the same count must add no rows.
    form = openDemo(1500);
    EXPECT_EQ(db.rows(QStringLiteral("select count(*) from mercadorias")), QStringList{QStringLiteral("1500")});
    EXPECT_TRUE(sink->messages.isEmpty());
}

// The window system's close (the close box) that comes while the question about unsaved items is
// open waits for its answer: the window and its items stay until the answer says otherwise.
TEST_P(DemoFormsEngineTest, TheCloseBoxUnderTheSaveQuestionWaitsForTheAnswerAndKeepsTheItems)
{
    std::unique_ptr<TForm> demo = openDemo();
    // Cancel must keep the window and its items; Yes saves the items and closes.
    for (const Answer answer : {Answer::Cancel, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "yes" : "cancel");
        std::unique_ptr<TForm> orders = CreateDemoOrderWindow(*demo);
        auto *items = qobject_cast<TDataSet *>(orders->FindComponent(QStringLiteral("TbItens")));
        orders->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(orders.get()));
        // A second item for order 2 leaves unsaved items, so closing asks the save question.
        items->Append();
        items->FieldByName(QStringLiteral("codpedido"))->setAsInteger(2);
        items->FieldByName(QStringLiteral("item"))->setAsInteger(2);
        items->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("Carteira"));
        items->Post();
        sink->messages.clear();
        sink->choices = {answer};
        int closeBoxes = 0;
        // Runs while the question is showing. A second close event sent then must be refused, with
        // the window still visible and both items kept.
        sink->whileAsking = [&] {
            ++closeBoxes;
            QCloseEvent again;
            QCoreApplication::sendEvent(orders->windowHandle(), &again);
            EXPECT_FALSE(again.isAccepted());
            EXPECT_TRUE(orders->isVisible());
            EXPECT_EQ(items->RecordCount(), 2);
        };
        // The first close event raises the question; sendEvent returns once it has been answered.
        QCloseEvent closeBox;
        QCoreApplication::sendEvent(orders->windowHandle(), &closeBox);
        sink->whileAsking = nullptr;
        // The hook ran once, so only the first close event asked.
        EXPECT_EQ(closeBoxes, 1);
        EXPECT_EQ(sink->messages.size(), 1);
        const bool saved = answer == Answer::Yes;
        EXPECT_EQ(orders->isVisible(), !saved);
        // After Yes the native window must be hidden as well, not only the widget.
        EXPECT_EQ(orders->windowHandle() && orders->windowHandle()->isVisible(), !saved);
        if (!saved)
            EXPECT_EQ(items->RecordCount(), 2);
        // Yes writes the second item (two rows for order 2); Cancel leaves only the one stored
        // item.
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from itenspedido where codpedido = 2")),
                  QStringList{saved ? QStringLiteral("2") : QStringLiteral("1")});
    }
}

// Instantiates every TEST_P of DemoFormsEngineTest once per engine the macro provides.
KV_ON_EVERY_ENGINE(DemoFormsEngineTest);
