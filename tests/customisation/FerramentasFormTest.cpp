/*
 * Tests the design-tools strip that a form designer opens over a running form: its buttons, popup
 * menu and component palette, and how their commands reach the form's controls through the
 * designer. The fixture builds a form, shows it, activates its designer and opens the tools, which
 * are then reached through frmFerramentasForm. Each test drives buttons, menu items, keys or mouse
 * clicks and checks the designer's selection, lock list and undo, or the form's components. A
 * recording sink collects the program's messages and is emptied after setup, so each test sees
 * only its own.
 */
#include "customisation/FDCmpPal.h"
#include "customisation/FerramentasForm.h"
#include "customisation/KvFormDesigner.h"
#include "platform/core/Controls.h"
#include "support/RecordingSink.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A form with a group box, a panel holding a label, and an edit, in a design session opened by
// its designer (no path manager).
class FerramentasFormTest : public ::testing::Test {
protected:
    // The form is shown and exposed before the designer is activated, and the tools window exists
    // only after OpenDesignTools. Any failed ASSERT here skips the test body.
    void SetUp() override
    {
        form.setObjectName(QStringLiteral("Form1"));
        form.resize(420, 300);
        box = form.create<TGroupBox>(QStringLiteral("GroupBox1"));
        setBounds(box, 16, 16, 200, 120);
        panel = form.create<TPanel>(QStringLiteral("Panel1"));
        setBounds(panel, 230, 16, 160, 100);
        label = form.create<TLabel>(QStringLiteral("Label1"), panel);
        setBounds(label, 8, 8, 60, 16);
        edit = form.create<TEdit>(QStringLiteral("Edit1"));
        setBounds(edit, 21, 163, 100, 22);
        designer = form.create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
        // With snapping off, placed and dragged controls stay at the exact points the tests give.
        designer->setSnapToGrid(false);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        designer->setActive(true);
        designer->OpenDesignTools();
        // OpenDesignTools leaves the strip in this global; the guarded copy is what the tests and
        // TearDown use.
        tools = frmFerramentasForm;
        ASSERT_TRUE(tools);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
        // Messages from building and opening the session are dropped, so the save test can expect
        // exactly one.
        sink->messages.clear();
    }

    // The QPointer is null when a test has already closed and freed the strip, and deleting null
    // does nothing.
    void TearDown() override { delete tools.data(); }

    // Returns null when no tool button has that object name; callers assert before use.
    QToolButton *button(const char *name) const { return tools->findChild<QToolButton *>(QLatin1String(name)); }
    QList<TPaletteButton *> paletteButtons(int page) const
    {
        // The page index must exist. The buttons come back in child order, which the position
        // checks rely on.
        return tools->Page->widget(page)->findChildren<TPaletteButton *>();
    }
    TPaletteButton *paletteButton(const QString &componentClass) const
    {
        // Searches every page and makes the matching page current, so a mouse click lands on a
        // visible button; null if no page holds the class.
        for (int i = 0; i < tools->Page->count(); ++i)
            for (TPaletteButton *b : paletteButtons(i))
                if (b->ComponentClass() == componentClass) {
                    tools->Page->setCurrentIndex(i);
                    return b;
                }
        return nullptr;
    }

    // Built before the form and destroyed after it, so the sink records everything the form and
    // designer report.
    ScopedRecordingSink sink;
    TForm form;
    TGroupBox *box = nullptr;
    TPanel *panel = nullptr;
    TLabel *label = nullptr;
    TEdit *edit = nullptr;
    TKvFormDesigner *designer = nullptr;
    // Becomes null once the strip is deleted, which the closing test checks.
    QPointer<TfrmFerramentasForm> tools;
};

TEST_F(FerramentasFormTest, TheStripHoldsSixteenButtonsAndTheMenuInOrder)
{
    EXPECT_EQ(tools->windowTitle(), QStringLiteral("Kv Form Designer"));
    EXPECT_TRUE(tools->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect screen = tools->screen()->geometry();
    // The strip spans the whole screen width.
    EXPECT_EQ(tools->frameGeometry().width(), screen.width());
    // Across the bottom: the window's frame, whatever the platform makes it, ends at the edge.
    EXPECT_EQ(tools->frameGeometry().bottom(), screen.bottom());
    EXPECT_EQ(designer->PopupMenu(), tools->pmnMain);

    // Two rows of eight 28-pixel buttons: left is 28 times the column, top is 0 or 28. The enabled
    // column is the state with nothing selected.
    const struct {
        const char *name;
        int left, top;
        const char *hint;
        bool enabled;
    } buttons[] = {
        {"sbtOpen", 0, 0, "Abrir Arquivo", true},
        {"sbtCut", 28, 0, "Recortar (Shift+Del)", false},
        {"sbtCopy", 56, 0, "Copiar (Ctrl+Ins)", false},
        {"sbtSelectAll", 84, 0, "Selecionar Tudo", true},
        {"sbtAlignToGrid", 112, 0, "1", false},
        {"sbtAlign", 140, 0, "Align", false},
        {"sbtTabOrder", 168, 0, "Ordem de Tabulação", true},
        {"sbtSource", 196, 0, "Editor de Macros", true},
        {"sbtSave", 0, 28, "Salvar Arquivo", true},
        {"sbtPaste", 28, 28, "Colar (Shift+Ins)", true},
        {"sbtDelete", 56, 28, "Apagar (Del)", false},
        {"sbtLock", 84, 28, "Travar destravar controles", false},
        {"sbtAlignPalette", 112, 28, "Exibir palheta de alinhamento", true},
        {"sbtSize", 140, 28, "Size", false},
        {"sbtSetup", 168, 28, "Configurar", true},
        {"sbtObjectInspector", 196, 28, "Object Inspector", true},
    };
    for (const auto &b : buttons) {
        QToolButton *sbt = button(b.name);
        ASSERT_TRUE(sbt) << b.name;
        EXPECT_EQ(sbt->geometry(), QRect(b.left, b.top, 28, 28)) << b.name;
        EXPECT_EQ(sbt->toolTip(), QString::fromUtf8(b.hint)) << b.name;
        EXPECT_EQ(sbt->isEnabled(), b.enabled) << b.name;
    }

    QStringList items;
    for (const QAction *a : tools->pmnMain->actions())
        items.append(a->isSeparator() ? QStringLiteral("-") : a->text() + u'|' + a->shortcut().toString());
    EXPECT_EQ(items, (QStringList{"Align to &Grid|", "Bring to &Front|", "Send to &Back|", "-", "Cu&t|Shift+Del",
                                  "&Copy|Ctrl+Ins", "&Paste|Shift+Ins", "&Delete|Del", "Select &All|", "-", "&Lock|"}));

    // A selection enables what needs one.
    designer->SelectComponent(edit);
    // Exactly the seven buttons that the table shows off become enabled.
    for (const char *name : {"sbtLock", "sbtAlignToGrid", "sbtAlign", "sbtSize", "sbtDelete", "sbtCopy", "sbtCut"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    EXPECT_TRUE(tools->mniCut->isEnabled());
}

TEST_F(FerramentasFormTest, ThePaletteHasItsPagesHintsGlyphsAndPositions)
{
    QStringList captions;
    for (int i = 0; i < tools->Page->count(); ++i)
        captions.append(tools->Page->tabText(i));
    // Tab captions come back in the order the pages were created.
    EXPECT_EQ(captions, (QStringList{"Standard", "DataControls", "DataAccess", "BDE", "Programacao", "Relatorios"}));
    QStringList standard;
    for (const TPaletteButton *b : paletteButtons(0))
        standard.append(b->toolTip());
    // The first, empty hint belongs to the pointer button that starts each page.
    EXPECT_EQ(standard, (QStringList{"", "Label", "Edit", "Panel", "GroupBox", "KvPageControl", "KvSpeedButton"}));
    QStringList reports;
    for (const TPaletteButton *b : paletteButtons(5))
        reports.append(b->toolTip());
    EXPECT_EQ(reports, (QStringList{"", "ppDBPipeline"}));

    TPaletteButton *dbEdit = paletteButton(QStringLiteral("TKvDbEdit"));
    ASSERT_TRUE(dbEdit);
    EXPECT_EQ(dbEdit->toolTip(), QStringLiteral("KvDbEdit"));
    // A class without a glyph of its own falls back to this one; an unknown resource name yields a
    // null pixmap.
    const QImage fallback = GlyphResource(QStringLiteral("TCOMPONENT")).toImage();
    EXPECT_EQ(dbEdit->icon().pixmap(24, 24).toImage(), fallback);
    EXPECT_NE(paletteButton(QStringLiteral("TLabel"))->icon().pixmap(24, 24).toImage(), fallback);
    EXPECT_TRUE(GlyphResource(QStringLiteral("NOSUCHCLASS")).isNull());

    QTabWidget page;
    QWidget *sheet = CreatePalettePage(&page, QStringLiteral("Three"),
                                       {QStringLiteral("TLabel"), QStringLiteral("TEdit"), QStringLiteral("TPanel")}, {});
    QList<int> lefts;
    for (const TPaletteButton *b : sheet->findChildren<TPaletteButton *>())
        lefts.append(b->x());
    // The pointer takes the first 32 pixels, and the class buttons follow 28 apart: 32, 60, 88.
    EXPECT_EQ(lefts, (QList<int>{0, 32, 60, 88}));
    // The pointer starts pressed.
    EXPECT_TRUE(sheet->findChildren<TPaletteButton *>().first()->isChecked());
    // A class the program does not have leaves the page with its pointer only.
    EXPECT_EQ(CreatePalettePage(&page, QStringLiteral("Nada"), {QStringLiteral("TNoSuchClass")}, {})
                  ->findChildren<TPaletteButton *>()
                  .size(),
              1);
}

TEST_F(FerramentasFormTest, APaletteClassIsPlacedWhereTheFormIsClickedAndUndoneWithCtrlZ)
{
    // Clicking a class button puts the designer into insertion mode for that class.
    QTest::mouseClick(paletteButton(QStringLiteral("TEdit")), Qt::LeftButton);
    EXPECT_EQ(tools->PaletteClass(), QStringLiteral("TEdit"));
    EXPECT_TRUE(designer->Inserting());
    // The point is given in the box's coordinates and mapped to the form, so the new edit should
    // land inside the box at (40, 50).
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, box->mapTo(&form, QPoint(40, 50)));
    // Edit1 exists already, so the new edit is named Edit2.
    auto *placed = qobject_cast<TEdit *>(form.FindComponent(QStringLiteral("Edit2")));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->parentWidget(), box);
    EXPECT_EQ(placed->pos(), QPoint(40, 50));
    EXPECT_FALSE(designer->Inserting());
    EXPECT_TRUE(paletteButtons(0).first()->isChecked());
    EXPECT_TRUE(designer->IsSelected(placed));

    // Ctrl+Z, sent to a control of the designed form, removes the inserted edit.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(form.FindComponent(QStringLiteral("Edit2")));

    // The pointer ends the insertion mode.
    QTest::mouseClick(paletteButton(QStringLiteral("TLabel")), Qt::LeftButton);
    // Pressing the pointer clears the chosen class.
    QTest::mouseClick(paletteButtons(0).first(), Qt::LeftButton);
    EXPECT_TRUE(tools->PaletteClass().isEmpty());
    EXPECT_FALSE(designer->Inserting());
}

TEST_F(FerramentasFormTest, LockButtonAndMenuItemToggleTheLockOfTheSelection)
{
    designer->SelectComponent(edit);
    // The lock list holds control names, not pointers.
    QTest::mouseClick(button("sbtLock"), Qt::LeftButton);
    EXPECT_EQ(designer->LockedControls(), QStringList{QStringLiteral("Edit1")});
    // The popup handler is called directly so the menu item's check mark matches the selection
    // before it is read.
    tools->pmnMainPopup();
    EXPECT_TRUE(tools->mniLock->isChecked());
    tools->mniLock->trigger();
    EXPECT_FALSE(button("sbtLock")->isChecked());
    EXPECT_TRUE(designer->LockedControls().isEmpty());
    // Selecting a locked control presses the button.
    designer->setLockedControls({QStringLiteral("label1")});
    designer->SelectComponent(label);
    EXPECT_TRUE(button("sbtLock")->isChecked());
}

TEST_F(FerramentasFormTest, AlignToGridLeavesLockedControlsWhereTheyAre)
{
    // With a step of 8 the edit at (21, 163) moves to the nearest multiples, (24, 160).
    designer->setGridStep(8);
    designer->SelectComponent(edit);
    designer->ToggleSelection(box);
    designer->setLockedControls({QStringLiteral("GroupBox1")});
    QTest::mouseClick(button("sbtAlignToGrid"), Qt::LeftButton);
    EXPECT_EQ(edit->pos(), QPoint(24, 160));
    // The locked box stays at (16, 16) although it is selected.
    EXPECT_EQ(box->pos(), QPoint(16, 16 + 0));
    setBounds(box, 17, 19, 200, 120);
    // The menu item also leaves the locked box off the grid at (17, 19).
    tools->mniAlignToGrid->trigger();
    EXPECT_EQ(box->pos(), QPoint(17, 19));
}

TEST_F(FerramentasFormTest, DeleteFreesTheSelectionAndPointsTheInspectorAtTheForm)
{
    QObject inspector;
    designer->setInspector(&inspector);
    QSignalSpy reset(tools.data(), &TfrmFerramentasForm::inspectorReset);
    // Nothing selected: nothing goes, the inspector shows the form.
    tools->eveDelete();
    // Five components: box, panel, label, edit and the designer itself.
    EXPECT_EQ(form.ComponentCount(), 5);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inspector.property("Instance").value<QObject *>(), &form);

    designer->SelectComponent(panel);
    // Deleting the panel also removes the label it holds.
    QTest::keyClick(panel, Qt::Key_Delete);
    EXPECT_FALSE(form.FindComponent(QStringLiteral("Panel1")));
    EXPECT_FALSE(form.FindComponent(QStringLiteral("Label1")));
    // Undo rebuilds the panel and puts the label back inside it.
    designer->Undo();
    auto *back = qobject_cast<TPanel *>(form.FindComponent(QStringLiteral("Panel1")));
    ASSERT_TRUE(back);
    EXPECT_EQ(qobject_cast<TLabel *>(form.FindComponent(QStringLiteral("Label1")))->parentWidget(), back);
}

TEST_F(FerramentasFormTest, KeysCopyAndPasteTheSelection)
{
    edit->setText(QStringLiteral("texto"));
    designer->SelectComponent(edit);
    // Ctrl+Ins copies and Shift+Ins pastes, matching the hints on the strip's buttons.
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    auto *copy = qobject_cast<TEdit *>(form.FindComponent(QStringLiteral("Edit2")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), QStringLiteral("texto"));
    // The pasted copy is offset by one grid step on each axis and keeps the edit's text.
    EXPECT_EQ(copy->pos(), edit->pos() + QPoint(designer->GridStep(), designer->GridStep()));
    EXPECT_TRUE(designer->IsSelected(copy));
}

TEST_F(FerramentasFormTest, BringToFrontAndSendToBackGoFromTheLastSelectedToTheFirst)
{
    designer->SelectComponent(box);
    designer->ToggleSelection(edit);
    // A later position among the form's children means stacked above; only the relative order of
    // these three is compared.
    const auto stackIndex = [this](QWidget *w) { return form.children().indexOf(w); };
    // Each selected control is sent back in turn from the last selected to the first, so the box
    // ends lowest, below the edit, and both end below the panel.
    tools->mniSendToBack->trigger();
    // The first selected goes to the back last: it is the bottom-most.
    EXPECT_LT(stackIndex(box), stackIndex(edit));
    EXPECT_LT(stackIndex(edit), stackIndex(panel));
    // The same order to the front leaves the box on top.
    tools->mniBringToFront->trigger();
    EXPECT_GT(stackIndex(box), stackIndex(edit));
    EXPECT_GT(stackIndex(edit), stackIndex(panel));
}

TEST_F(FerramentasFormTest, SaveWithoutAPathManagerOnlySaysSo)
{
    // The form has no path manager, so saving writes nothing and reports that once.
    QTest::mouseClick(button("sbtSave"), Qt::LeftButton);
    ASSERT_EQ(sink->messages.size(), 1);
    // The message routines join their values each after a space.
    EXPECT_EQ(sink->messages.first().text, QStringLiteral(" Não foi definido o Kv Path Manager"));
}

TEST_F(FerramentasFormTest, TheTextFormFilterLoadsATextFormFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("novo.dfm"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A text form file holding one label; loading it replaces the form's current controls.
    out.write("object Form1: TForm1\n  object Label5: TLabel\n    Left = 5\n    Top = 6\n    Caption = 'Novo'\n  end\nend\n");
    out.close();
    tools->OpenFormFile(file, 2);
    // The edit built in SetUp is gone after loading.
    EXPECT_FALSE(form.FindComponent(QStringLiteral("Edit1")));
    auto *loaded = qobject_cast<TLabel *>(form.FindComponent(QStringLiteral("Label5")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->text(), QStringLiteral("Novo"));
    // Left and Top from the file become the label's position.
    EXPECT_EQ(loaded->pos(), QPoint(5, 6));
}

TEST_F(FerramentasFormTest, ClosingTheStripEndsTheSessionAndClosesTheInspector)
{
    QWidget inspector;
    tools->setInspectorWindow(&inspector);
    // The inspector button shows the window that was handed to the strip.
    QTest::mouseClick(button("sbtObjectInspector"), Qt::LeftButton);
    EXPECT_TRUE(inspector.isVisible());

    // A picture of the session for the eye.
    designer->SelectComponent(edit);
    QDir().mkpath(QStringLiteral("/tmp/tools-shots"));
    // The shots only serve inspection by eye and are not checked.
    tools->grab().save(QStringLiteral("/tmp/tools-shots/strip.png"));
    form.grab().save(QStringLiteral("/tmp/tools-shots/form.png"));

    // Closing the strip deactivates the designer and hides the inspector.
    tools->close();
    EXPECT_FALSE(designer->Active());
    EXPECT_FALSE(inspector.isVisible());
    // The strip is freed by deferred deletion, so posted delete events must run before the guarded
    // pointer and the designer's link become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tools);
    EXPECT_FALSE(designer->DesignTools());
}

} // namespace
