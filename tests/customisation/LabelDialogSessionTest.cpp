#include "customisation/FDCmpPal.h"
#include "customisation/FerramentasForm.h"
#include "host/Main.h"
#include "platform/core/Controls.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// What an operator does in a session on the label dialog: Shift+F6, a label placed from the
// palette, moved, copied and pasted, two controls aligned, and the alignment undone.
TEST(LabelDialogSessionTest, AnOperatorPlacesCopiesAlignsAndUndoes)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget *focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
    QTest::keyClick(focus, Qt::Key_F6, Qt::ShiftModifier);
    QTRY_VERIFY(dialog.KvFormDesigner1->Active());
    QPointer<TfrmFerramentasForm> tools = frmFerramentasForm;
    ASSERT_TRUE(tools);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    TKvFormDesigner *designer = dialog.KvFormDesigner1;
    designer->setSnapToGrid(false);

    TPaletteButton *labelButton = nullptr;
    for (TPaletteButton *b : tools->Page->widget(0)->findChildren<TPaletteButton *>())
        if (b->ComponentClass() == QStringLiteral("TLabel"))
            labelButton = b;
    ASSERT_TRUE(labelButton);
    QTest::mouseClick(labelButton, Qt::LeftButton);
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(200, 528));
    auto *placed = qobject_cast<TLabel *>(dialog.FindComponent(QStringLiteral("Label1")));
    ASSERT_TRUE(placed);
    placed->setText(QStringLiteral("Novo rótulo"));
    placed->adjustSize();
    EXPECT_EQ(placed->pos(), QPoint(200, 528));

    // Moved with the keyboard, then copied and pasted with it.
    QTest::keyClick(placed, Qt::Key_Right);
    EXPECT_EQ(placed->pos(), QPoint(201, 528));
    QTest::keyClick(placed, Qt::Key_Insert, Qt::ControlModifier);
    QTest::keyClick(placed, Qt::Key_Insert, Qt::ShiftModifier);
    auto *copy = qobject_cast<TLabel *>(dialog.FindComponent(QStringLiteral("Label2")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), QStringLiteral("Novo rótulo"));

    // The two labels aligned on their left sides, then the alignment undone.
    const QPoint copyAt = copy->pos();
    designer->SelectComponent(placed);
    designer->ToggleSelection(copy);
    designer->AlignSelection(TRFDesigner::THorzAlign::Lefts, TRFDesigner::TVertAlign::None);
    EXPECT_EQ(copy->x(), placed->x());
    QTest::keyClick(copy, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(copy->pos(), copyAt);

    QDir().mkpath(QStringLiteral("/tmp/tools-shots"));
    dialog.grab().save(QStringLiteral("/tmp/tools-shots/label-dialog-session.png"));
    tools->grab().save(QStringLiteral("/tmp/tools-shots/label-dialog-strip.png"));

    // The changes were never saved: closing asks, and No lets them go.
    sink->choices = {Answer::No};
    tools->close();
    EXPECT_FALSE(designer->Active());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tools);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages.first().kind, MessageKind::Confirmation);
}

} // namespace
