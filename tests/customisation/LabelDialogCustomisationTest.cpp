#include "data/KvDbEdit.h"
#include "host/Conf.h"
#include "host/Main.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The file of a dialog on which a user added a panel, a data source on Cores and a data-aware
// edit inside the panel, and saved all three.
const char *const ExampleFile =
    "[Panel1]\r\nTop=8\r\nLeft=8\r\nParent=MainBarcode\r\nVisible=1\r\nEnabled=1\r\nClassName=TPanel\r\n"
    "TabStop=0\r\nTabOrder=30\r\nWidth=185\r\nHeight=41\r\nAlign=0\r\nCaption=Panel1\r\n\r\n"
    "[DataSource1]\r\nDataSet=Cores\r\nName=DataSource1\r\nClassName=TDataSource\r\n\r\n"
    "[KvDbEdit1]\r\nTop=10\r\nLeft=16\r\nParent=Panel1\r\nVisible=1\r\nEnabled=1\r\nClassName=TKvDbEdit\r\n"
    "TabStop=1\r\nTabOrder=0\r\nWidth=121\r\nHeight=21\r\nAlign=0\r\nDataSource=DataSource1\r\nDataField=Nome\r\n"
    "FontName=MS Sans Serif\r\nFontSize=8\r\nCharCase=0\r\n";

TEST(LabelDialogCustomisationTest, TheExampleFileCustomisesTheDialogEachTimeItIsShown)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    EXPECT_FALSE(dialog.KvFormDesigner1->ClearBeforeLoad());
    EXPECT_FALSE(dialog.KvFormDesigner1->ShowNonVisual());
    EXPECT_EQ(dialog.KvFormDesigner1->KvPathManager(), dialog.Dir);
    const QString file = dialog.KvFormDesigner1->FormFileName();
    EXPECT_EQ(file, dialog.Dir->FormsDir() + QStringLiteral("/TMainBarcode.form"));
    writeBytes(file, ExampleFile);

    const int before = dialog.ComponentCount();
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        dialog.show();
        auto *panel = qobject_cast<TPanel *>(dialog.FindComponent(QStringLiteral("Panel1")));
        auto *source = qobject_cast<TDataSource *>(dialog.FindComponent(QStringLiteral("DataSource1")));
        auto *edit = qobject_cast<TKvDbEdit *>(dialog.FindComponent(QStringLiteral("KvDbEdit1")));
        ASSERT_TRUE(panel && source && edit);
        EXPECT_EQ(panel->parentWidget(), &dialog);
        EXPECT_EQ(panel->geometry(), QRect(8, 8, 185, 41));
        EXPECT_EQ(panel->Caption(), QStringLiteral("Panel1"));
        EXPECT_FALSE(panel->focusPolicy() & Qt::TabFocus);
        EXPECT_EQ(source->DataSet(), dialog.Cores);
        EXPECT_EQ(edit->parentWidget(), panel);
        EXPECT_EQ(edit->geometry(), QRect(16, 10, 121, 21));
        EXPECT_EQ(edit->DataSource(), source);
        EXPECT_EQ(edit->DataField(), QStringLiteral("Nome"));
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(dialog.ComponentCount(), before + 3);
        // The dialog's own show handler ran after the restore.
        EXPECT_FALSE(Confs.isNull());
        EXPECT_TRUE(sink->messages.isEmpty());
        panel->move(100, 100);
        dialog.hide();
    }
}

} // namespace

namespace {

// Shift+F6 on the customised dialog starts a session in which the restored panel is selected,
// moved and sized with the mouse.
TEST(LabelDialogCustomisationTest, ShiftF6StartsASessionThatMovesAndSizesWithTheMouse)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    writeBytes(dialog.KvFormDesigner1->FormFileName(), ExampleFile);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *panel = qobject_cast<TPanel *>(dialog.FindComponent(QStringLiteral("Panel1")));
    ASSERT_TRUE(panel);

    QTest::keyClick(dialog.EDescricao, Qt::Key_F6, Qt::ShiftModifier);
    QTRY_VERIFY(dialog.KvFormDesigner1->Active());
    EXPECT_TRUE(dialog.KvFormDesigner1->ShowNonVisual());
    // Typing goes nowhere while the dialog is designed.
    const QString description = dialog.EDescricao->text();
    QTest::keyClicks(dialog.EDescricao, QStringLiteral("xyz"));
    EXPECT_EQ(dialog.EDescricao->text(), description);

    QWindow *window = dialog.windowHandle();
    dialog.KvFormDesigner1->setSnapToGrid(false);
    // Below the placeholders of the non-visual components and right of the edit.
    const QPoint grip = panel->mapTo(&dialog, QPoint(170, 36));
    // A click selects the panel; dragging a selected container moves it.
    QTest::mouseClick(window, Qt::LeftButton, {}, grip);
    EXPECT_EQ(dialog.KvFormDesigner1->Selected(0), panel);
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window, grip + QPoint(20, 15));
    QTest::mouseMove(window, grip + QPoint(40, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip + QPoint(40, 30));
    EXPECT_EQ(dialog.KvFormDesigner1->Selected(0), panel);
    EXPECT_EQ(panel->geometry(), QRect(48, 38, 185, 41));

    // The bottom-right handle sizes it.
    const QPoint corner = panel->mapTo(&dialog, QPoint(panel->width(), panel->height()));
    QTest::mousePress(window, Qt::LeftButton, {}, corner);
    QTest::mouseMove(window, corner + QPoint(10, 5));
    QTest::mouseMove(window, corner + QPoint(20, 10));
    QTest::mouseRelease(window, Qt::LeftButton, {}, corner + QPoint(20, 10));
    EXPECT_EQ(panel->geometry(), QRect(48, 38, 205, 51));
    EXPECT_TRUE(sink->messages.isEmpty());
    dialog.KvFormDesigner1->setActive(false);
    dialog.hide();
}

} // namespace
