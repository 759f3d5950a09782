/*
 * Tests drive TRFDesigner editing on a form being designed, which holds three labels, an edit and
 * a data source that points at a table. They cover copy, cut and paste through the clipboard,
 * alignment and sizing of the selection, undo and redo of each user action, loading form files in
 * text and binary form and from profiles, and the alignment palette and dialogs. The fixture
 * registers the standard and data classes before creating components by class name, then shows the
 * form and activates the designer before any test selects or drags. A standalone test checks that
 * the form text and binary readers throw on malformed input.
 */
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DataComponents.h"
#include "platform/designer/DesignerDialogs.h"
#include "platform/designer/FormDesigner.h"
#include "platform/designer/PropertyStreaming.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Three labels and an edit on a form being designed, a table and its data source.
class DesignerEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateComponent looks classes up by name, so TTable and TDataSource must be registered
        // before the calls below.
        RegisterStandardControls();
        RegisterDataComponents();
        form.resize(400, 300);
        a = form.create<TLabel>(QStringLiteral("LabelA"));
        setBounds(a, 10, 10, 50, 20);
        b = form.create<TLabel>(QStringLiteral("LabelB"));
        setBounds(b, 40, 60, 80, 30);
        c = form.create<TLabel>(QStringLiteral("LabelC"));
        setBounds(c, 100, 130, 30, 10);
        edit = form.create<TEdit>(QStringLiteral("Edit1"));
        setBounds(edit, 200, 40, 120, 22);
        // An apostrophe and a line break make the streamed text of Edit1 need quoting.
        edit->setText(QStringLiteral("it's\nhere"));
        table = CreateComponent(QStringLiteral("TTable"), &form, nullptr);
        table->setObjectName(QStringLiteral("Table1"));
        source = CreateComponent(QStringLiteral("TDataSource"), &form, nullptr);
        source->setObjectName(QStringLiteral("DataSource1"));
        designer = form.create<TRFDesigner>(QStringLiteral("Designer1"));
        // With snapping off, a drag moves by the exact mouse offset: 30 pixels in each direction
        // in the undo test.
        designer->setSnapToGrid(false);
        // No placeholders over the labels.
        designer->setShowNonVisual(false);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        designer->setActive(true);
        // The reference as the metaobject types it.
        const QMetaProperty p = source->metaObject()->property(source->metaObject()->indexOfProperty("DataSet"));
        QObject *target = table;
        ASSERT_TRUE(p.write(source, QVariant(p.metaType(), &target)));
    }

    // The labels back where SetUp put them, selected A first.
    void selectThreeLabelsAtTheirStart()
    {
        // Resets the bounds and selection so that each case of a loop starts from the same layout,
        // with A first as the alignment reference.
        setBounds(a, 10, 10, 50, 20);
        setBounds(b, 40, 60, 80, 30);
        setBounds(c, 100, 130, 30, 10);
        designer->SelectComponent(a);
        designer->ToggleSelection(b);
        designer->ToggleSelection(c);
    }

    // Reads the DataSet reference back as a QObject *, to compare with the table or a pasted copy.
    QObject *dataSetOf(QObject *dataSource) const { return dataSource->property("DataSet").value<QObject *>(); }

    TForm form;
    TLabel *a = nullptr, *b = nullptr, *c = nullptr;
    TEdit *edit = nullptr;
    QObject *table = nullptr, *source = nullptr;
    TRFDesigner *designer = nullptr;
};

TEST_F(DesignerEditingTest, CopyAndPasteKeepPropertiesAndReferencesWithFreeNamesOneGridStepAway)
{
    // A grid step of 8 is the paste offset: Edit1 moves by (8, 8) and the table's placeholder goes
    // from (20, 200) to (28, 208).
    designer->setGridStep(8);
    designer->SelectComponent(edit);
    designer->ToggleSelection(table);
    designer->ToggleSelection(source);
    designer->setNonVisualPosition(table, QPoint(20, 200));
    designer->CopySelection();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // The clipboard carries the designer's own MIME type, and its text is form text that starts
    // with "object Edit1: TEdit".
    ASSERT_TRUE(mime->hasFormat(QLatin1String(TRFDesigner::ClipboardMimeType)));
    EXPECT_TRUE(mime->text().contains(QStringLiteral("object Edit1: TEdit")));

    designer->ClearSelection();
    const QList<QObject *> pasted = designer->PasteClipboard();
    ASSERT_EQ(pasted.size(), 3);
    auto *edit2 = qobject_cast<TEdit *>(pasted.at(0));
    ASSERT_TRUE(edit2);
    // Pasted names take the next free number of their base: Edit2, Table2 and DataSource2.
    EXPECT_EQ(edit2->objectName(), QStringLiteral("Edit2"));
    EXPECT_EQ(edit2->text(), edit->text());
    EXPECT_EQ(edit2->geometry(), edit->geometry().translated(8, 8));
    EXPECT_EQ(pasted.at(1)->objectName(), QStringLiteral("Table2"));
    EXPECT_EQ(designer->NonVisualPosition(pasted.at(1)), QPoint(28, 208));
    EXPECT_EQ(pasted.at(2)->objectName(), QStringLiteral("DataSource2"));
    // The pasted data source points to the pasted table, not to the original.
    EXPECT_EQ(dataSetOf(pasted.at(2)), pasted.at(1));
    EXPECT_EQ(dataSetOf(source), table);
    EXPECT_EQ(designer->SelectedCount(), 3);

    // Pasting the data source alone points it at the table of the form.
    designer->SelectComponent(source);
    designer->CopySelection();
    designer->ClearSelection();
    const QList<QObject *> alone = designer->PasteClipboard();
    ASSERT_EQ(alone.size(), 1);
    // A data source pasted without its table keeps pointing at Table1 on the form.
    EXPECT_EQ(dataSetOf(alone.first()), table);
}

TEST_F(DesignerEditingTest, CutRemovesTheSelectionAndUndoBringsItBack)
{
    designer->SelectComponent(b);
    designer->CutSelection();
    // The cut removes LabelB from the form, so FindComponent cannot find it until the undo.
    EXPECT_FALSE(form.FindComponent(QStringLiteral("LabelB")));
    designer->Undo();
    auto *back = qobject_cast<TLabel *>(form.FindComponent(QStringLiteral("LabelB")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->geometry(), QRect(40, 60, 80, 30));
    EXPECT_TRUE(back->isVisible());
    designer->Redo();
    EXPECT_FALSE(form.FindComponent(QStringLiteral("LabelB")));
    // The cut label is still on the clipboard: paste takes its name back.
    const QList<QObject *> pasted = designer->PasteClipboard();
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(pasted.first()->objectName(), QStringLiteral("LabelB"));
}

TEST_F(DesignerEditingTest, AlignmentOnThreeControlsFollowsTheFirstSelected)
{
    using H = TRFDesigner::THorzAlign;
    using V = TRFDesigner::TVertAlign;
    // Worked from a (10, 10, 50, 20), b (40, 60, 80, 30) and c (100, 130, 30, 10). For Rights, a's
    // right edge is at 60, so b goes to 60 - 80 = -20 and c to 60 - 30 = 30. For Centers, a's
    // centre is at 35, so b goes to 35 - 40 = -5 and c to 35 - 15 = 20. For Bottoms, a's bottom is
    // at 30, so b goes to 0 and c to 20. For CenterInWindow, the group is 120 x 130, moved to
    // ((400 - 120)/2, (300 - 130)/2) = (140, 85), which is a shift of (130, 75).
    const struct {
        H h;
        V v;
        QPoint a, b, c; // top-left corners after the alignment
    } cases[] = {
        {H::Lefts, V::None, {10, 10}, {10, 60}, {10, 130}},
        {H::Rights, V::None, {10, 10}, {-20, 60}, {30, 130}},
        {H::Centers, V::None, {10, 10}, {-5, 60}, {20, 130}},
        {H::None, V::Tops, {10, 10}, {40, 10}, {100, 10}},
        {H::None, V::Bottoms, {10, 10}, {40, 0}, {100, 20}},
        // 10..130 holds 160 of width: the gaps are (120 - 160)/2 = -20; 10..140 holds 60 of
        // height: (130 - 60)/2 = 35.
        {H::SpaceEqually, V::SpaceEqually, {10, 10}, {40, 65}, {100, 130}},
        // The group (10,10)-(130,140) centred in the 400 x 300 form.
        {H::CenterInWindow, V::CenterInWindow, {140, 85}, {170, 135}, {230, 205}},
    };
    for (const auto &t : cases) {
        selectThreeLabelsAtTheirStart();
        designer->AlignSelection(t.h, t.v);
        EXPECT_EQ(a->pos(), t.a) << int(t.h) << ' ' << int(t.v);
        EXPECT_EQ(b->pos(), t.b) << int(t.h) << ' ' << int(t.v);
        EXPECT_EQ(c->pos(), t.c) << int(t.h) << ' ' << int(t.v);
    }
}

// c is selected first, yet the outer controls keep their places. 0..100 holds 30 of width, so the
// gap is (100 - 30)/2 = 35 and b goes to 10 + 35 = 45.
TEST_F(DesignerEditingTest, SpaceEquallyEvensTheGaps)
{
    setBounds(a, 0, 0, 10, 10);
    setBounds(b, 15, 0, 10, 10);
    setBounds(c, 90, 0, 10, 10);
    designer->SelectComponent(c);
    designer->ToggleSelection(a);
    designer->ToggleSelection(b);
    designer->AlignSelection(TRFDesigner::THorzAlign::SpaceEqually, TRFDesigner::TVertAlign::None);
    EXPECT_EQ(a->x(), 0);
    EXPECT_EQ(b->x(), 45);
    EXPECT_EQ(c->x(), 90);
}

TEST_F(DesignerEditingTest, SizeShrinksGrowsOrSetsAndLeavesLockedControls)
{
    using S = TRFDesigner::TSizeMode;
    const struct {
        S w;
        int width;
        S h;
        int height;
        QSize a, b;
    } cases[] = {
        // The locked label is neither sized nor measured.
        {S::ShrinkToSmallest, 0, S::None, 0, {50, 20}, {50, 30}},
        {S::GrowToLargest, 0, S::GrowToLargest, 0, {80, 30}, {80, 30}},
        {S::Absolute, 64, S::Absolute, 12, {64, 12}, {64, 12}},
    };
    // "labelc" matches LabelC regardless of case, so C is locked.
    designer->setLockedControls({QStringLiteral("labelc")});
    for (const auto &t : cases) {
        selectThreeLabelsAtTheirStart();
        designer->SizeSelection(t.w, t.width, t.h, t.height);
        EXPECT_EQ(a->size(), t.a);
        EXPECT_EQ(b->size(), t.b);
        // With C locked, shrinking takes 50 from A and B and not 30 from C, and growing takes 80 x
        // 30 from B. C keeps 30 x 10 in every case.
        EXPECT_EQ(c->size(), QSize(30, 10));
    }
}

TEST_F(DesignerEditingTest, UndoRestoresGeometryOneUserActionAtATime)
{
    designer->SelectComponent(a);
    designer->ToggleSelection(b);
    // The press at (20, 15) falls inside A, so A and B are both dragged by (30, 30), which puts A
    // at (40, 40) and B at (70, 90).
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, QPoint(20, 15));
    QTest::mouseMove(form.windowHandle(), QPoint(30, 25));
    QTest::mouseMove(form.windowHandle(), QPoint(50, 45));
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, QPoint(50, 45));
    ASSERT_EQ(a->pos(), QPoint(40, 40));
    // Shift+Right grows the width by one pixel, from 50 to 51.
    QTest::keyClick(a, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(a->width(), 51);
    // Lefts moves B to A's left, x = 40. Undoing it returns B to (70, 90).
    designer->AlignSelection(TRFDesigner::THorzAlign::Lefts, TRFDesigner::TVertAlign::None);

    QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier); // the alignment
    EXPECT_EQ(b->pos(), QPoint(70, 90));
    QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier); // the size
    EXPECT_EQ(a->width(), 50);
    QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier); // the drag, both labels at once
    EXPECT_EQ(a->geometry(), QRect(10, 10, 50, 20));
    EXPECT_EQ(b->geometry(), QRect(40, 60, 80, 30));
    EXPECT_FALSE(designer->CanUndo());
    QTest::keyClick(a, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(a->pos(), QPoint(40, 40));
    EXPECT_EQ(b->pos(), QPoint(70, 90));
    // A new step drops what could be redone.
    designer->RecordPropertyChange(edit, "Text", edit->text(), QStringLiteral("x"));
    EXPECT_FALSE(designer->CanRedo());
}

TEST_F(DesignerEditingTest, PropertyEditsAndCreationsAreUndone)
{
    const QString before = edit->text();
    edit->setText(QStringLiteral("novo"));
    // The property was already set before the call. The record only stores the before and after
    // values for undo.
    designer->RecordPropertyChange(edit, "Text", before, edit->text());
    auto *made = qobject_cast<TLabel *>(CreateComponent(QStringLiteral("TLabel"), &form, nullptr));
    made->setObjectName(QStringLiteral("Label9"));
    made->setText(QStringLiteral("feito"));
    designer->RecordCreation({made});

    designer->Undo();
    EXPECT_FALSE(form.FindComponent(QStringLiteral("Label9")));
    designer->Undo();
    EXPECT_EQ(edit->text(), before);
    designer->Redo();
    EXPECT_EQ(edit->text(), QStringLiteral("novo"));
    designer->Redo();
    // Redo recreates the label under its name, with the text it had when it was recorded.
    auto *again = qobject_cast<TLabel *>(form.FindComponent(QStringLiteral("Label9")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), QStringLiteral("feito"));
}

TEST_F(DesignerEditingTest, FormFilesInTextAndBinaryFormAndProfilesReplaceTheControls)
{
    QTemporaryDir dir;
    // The form text nests an edit in a panel and quotes its text as 'a''b'#10'c', which reads as
    // a'b, a line break, then c. DataSource1 names the form's existing data source and table.
    const QString text = QStringLiteral("object Other: TOther\n"
                                        "  object Panel1: TPanel\n"
                                        "    Left = 8\n    Top = 16\n    Width = 200\n    Height = 100\n"
                                        "    Caption = 'Painel'\n"
                                        "    object Edit7: TEdit\n      Left = 4\n      Top = 5\n      Text = 'a''b'#10'c'\n    end\n"
                                        "  end\n"
                                        "  object DataSource1: TDataSource\n    DataSet = Table1\n    AutoEdit = False\n  end\n"
                                        "end\n");
    const QList<TStreamedComponent> trees = ReadTextForm(text);
    const struct {
        QString file;
        QByteArray bytes;
        bool binary;
    } files[] = {
        {dir.filePath(QStringLiteral("text.dfm")), text.toUtf8(), false},
        {dir.filePath(QStringLiteral("binary.dfm")), WriteBinaryForm(trees), true},
    };
    for (const auto &f : files) {
        QFile out(f.file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        out.close();
        designer->LoadFromFormFile(f.file, f.binary);
        // Loading replaces the form's controls, so LabelA is gone.
        EXPECT_FALSE(form.FindComponent(QStringLiteral("LabelA")));
        auto *panel = qobject_cast<TPanel *>(form.FindComponent(QStringLiteral("Panel1")));
        auto *inner = qobject_cast<TEdit *>(form.FindComponent(QStringLiteral("Edit7")));
        ASSERT_TRUE(panel && inner);
        EXPECT_EQ(panel->geometry(), QRect(8, 16, 200, 100));
        EXPECT_EQ(panel->Caption(), QStringLiteral("Painel"));
        EXPECT_EQ(inner->parentWidget(), panel);
        EXPECT_EQ(inner->pos(), QPoint(4, 5));
        EXPECT_EQ(inner->text(), QStringLiteral("a'b\nc"));
        EXPECT_TRUE(inner->isVisible());
        // The form's own data source takes the file's keys.
        EXPECT_EQ(form.FindComponent(QStringLiteral("DataSource1")), source);
        EXPECT_FALSE(source->property("AutoEdit").toBool());
        EXPECT_EQ(dataSetOf(source), table);
    }

    const QString profile = dir.filePath(QStringLiteral("layout.form"));
    QFile out(profile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // EditP is listed before BoxP yet must end up inside it, so parents are resolved by name and
    // not by file order.
    out.write("[EditP]\nClass=TEdit\nLeft=3\nTop=4\nWidth=50\nHeight=21\nParent=BoxP\n"
              "[BoxP]\nClass=TGroupBox\nLeft=30\nTop=40\nWidth=150\nHeight=90\nParent=Other\n");
    out.close();
    designer->LoadFromProfile(profile);
    EXPECT_FALSE(form.FindComponent(QStringLiteral("Panel1")));
    auto *box = qobject_cast<TGroupBox *>(form.FindComponent(QStringLiteral("BoxP")));
    auto *editP = qobject_cast<TEdit *>(form.FindComponent(QStringLiteral("EditP")));
    ASSERT_TRUE(box && editP);
    EXPECT_EQ(box->geometry(), QRect(30, 40, 150, 90));
    EXPECT_EQ(editP->parentWidget(), box);
    EXPECT_EQ(editP->geometry(), QRect(3, 4, 50, 21));
}

TEST_F(DesignerEditingTest, TheAlignmentPaletteAlignsAtOnceAndLeavesWithTheSession)
{
    selectThreeLabelsAtTheirStart();
    designer->ShowAlignPalette();
    auto *palette = form.findChild<TAlignPalette *>();
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->isVisible());
    // btnTops aligns at once to A's top at 10.
    QTest::mouseClick(palette->findChild<QToolButton *>(QStringLiteral("btnTops")), Qt::LeftButton);
    EXPECT_EQ(b->y(), 10);
    EXPECT_EQ(c->y(), 10);
    designer->setActive(false);
    // Deactivating the designer removes the palette from the form.
    EXPECT_FALSE(form.findChild<TAlignPalette *>());
}

TEST(PropertyStreamingTest, TextThatIsNoFormTextIsRefused)
{
    // A header without a class, a lone end, a missing end, a property outside any object and a
    // line that is neither a property nor an object are each refused with Exception.
    for (const char *bad : {"object X\nend\n", "end\n", "object A: TEdit\n", "Left = 3\n", "object A: TEdit\n  nonsense\nend\n"})
        EXPECT_THROW(ReadTextForm(QString::fromLatin1(bad)), Exception) << bad;
    EXPECT_THROW(ReadBinaryForm(QByteArray("object A: TEdit")), Exception);
    QByteArray cut = WriteBinaryForm({TStreamedComponent{QStringLiteral("A"), QStringLiteral("TEdit"), {{QStringLiteral("Left"), QStringLiteral("1")}}, {}}});
    // Dropping the last three bytes leaves a binary stream that ends too early.
    cut.chop(3);
    EXPECT_THROW(ReadBinaryForm(cut), Exception);
}

TEST_F(DesignerEditingTest, TheDialogsApplyWhatIsChosenWhenConfirmed)
{
    designer->SelectComponent(a);
    designer->ToggleSelection(b);
    // Each dialog is answered once it is up.
    const auto answer = [](auto setUp) {
        QTimer::singleShot(0, [setUp] {
            QWidget *modal = QApplication::activeModalWidget();
            ASSERT_TRUE(modal);
            setUp(modal);
        });
    };
    answer([](QWidget *w) {
        auto *dialog = qobject_cast<TAlignDialog *>(w);
        ASSERT_TRUE(dialog);
        // Button 1 of the vertical group aligns tops, which moves B to A's y of 10.
        dialog->VerticalGroup()->button(1)->setChecked(true);
        dialog->accept();
    });
    EXPECT_TRUE(designer->ExecuteAlignDialog());
    EXPECT_EQ(b->pos(), QPoint(40, 10));

    answer([](QWidget *w) {
        auto *dialog = qobject_cast<TSizeDialog *>(w);
        ASSERT_TRUE(dialog);
        dialog->WidthGroup()->button(3)->setChecked(true);
        dialog->WidthEdit()->setValue(33);
        // Rejecting the dialog makes ExecuteSizeDialog return false and leaves B's width at 80.
        dialog->reject();
    });
    EXPECT_FALSE(designer->ExecuteSizeDialog());
    EXPECT_EQ(b->width(), 80);

    // Tab order: the windowed controls of the selected control's parent (the labels are not).
    form.create<TEdit>(QStringLiteral("Edit2"))->show();
    designer->SelectComponent(edit);
    answer([this](QWidget *w) {
        auto *dialog = qobject_cast<TTabOrderDialog *>(w);
        ASSERT_TRUE(dialog);
        ASSERT_EQ(dialog->List()->count(), 2);
        EXPECT_EQ(dialog->List()->item(0)->text(), QStringLiteral("Edit1"));
        dialog->List()->setCurrentRow(1);
        // MoveCurrent(-1) moves Edit2 above Edit1, so Order lists Edit2 first.
        dialog->MoveCurrent(-1);
        EXPECT_EQ(dialog->Order(), (QList<QWidget *>{form.findChild<TEdit *>(QStringLiteral("Edit2")), form.findChild<TEdit *>(QStringLiteral("Edit1"))}));
        dialog->accept();
    });
    EXPECT_TRUE(designer->ExecuteTabOrderDialog());
}

} // namespace
