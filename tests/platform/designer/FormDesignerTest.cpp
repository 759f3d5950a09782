/*
 * Tests a form designer session on a small form: the fixture builds a form with nested controls, a
 * non-visual component and an active designer. Helpers drive the mouse through the form's window
 * in form coordinates, so events take the same routing a user's would. Each test then checks what
 * the designer did through its selection, the controls' geometry, its signals and callbacks, the
 * overlay's pixels and the placeholders it shows for non-visual components. Expected numbers come
 * straight from the bounds set in SetUp, so changing a bound means recomputing the tables.
 */
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/designer/FormDesigner.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A small form during a design session. Mouse events go through the form's window, so Qt finds
// the widget under the point, sees through the overlay and keeps its implicit grab, as it does
// for a user.
class FormDesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The form starts 420 x 320; the placeholder test expects it to grow from this height to
        // show the strip below the controls.
        form.resize(420, 320);
        panel = form.create<TPanel>(QStringLiteral("Panel1"));
        // Bounds are in parent coordinates, so the inner edit at (8, 30) in the panel lies at form
        // (24, 78) to (103, 97).
        setBounds(panel, 16, 48, 160, 90);
        inner = form.create<TEdit>(QStringLiteral("EInner"), panel);
        setBounds(inner, 8, 30, 80, 20);
        edit = form.create<TEdit>(QStringLiteral("EDescricao"));
        // Many rows depend on this rectangle: its last pixel is (319, 67), which is where the
        // bottom-right handle is grabbed.
        setBounds(edit, 200, 48, 120, 20);
        label = form.create<TLabel>(QStringLiteral("Label1"));
        setBounds(label, 200, 80, 80, 16);
        label->setText(QStringLiteral("Label"));
        box = form.create<TGroupBox>(QStringLiteral("GroupBox1"));
        setBounds(box, 16, 160, 200, 120);
        spin = form.create<TRxSpinEdit>(QStringLiteral("ESpin"));
        setBounds(spin, 240, 160, 80, 22);
        button = form.create<TBitBtn>(QStringLiteral("BOk"));
        setBounds(button, 240, 200, 75, 25);
        data = form.create<TComponent>(QStringLiteral("Dados"));
        designer = form.create<TRFDesigner>(QStringLiteral("Designer1"));
        // Snapping is off so drag results are exact pixel deltas; tests that need the grid turn it
        // on per row.
        designer->setSnapToGrid(false);
        // Records every control the designer reports; a non-visual component or an empty selection
        // is reported as nullptr.
        designer->OnSelectControl = [this](QObject *, QWidget *control) { reported.append(control); };
        form.show();
        // The window must be exposed before the session starts, or the first synthetic events
        // could reach an unmapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        designer->setActive(true);
    }

    // QTest on the window handle takes form coordinates, so each local point is mapped through the
    // widget's parents.
    QPoint onForm(QWidget *w, QPoint local) const { return w->mapTo(&form, local); }
    void press(QWidget *w, QPoint local, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(form.windowHandle(), b, mods, onForm(w, local));
    }
    void release(QWidget *w, QPoint local, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(form.windowHandle(), b, {}, onForm(w, local));
    }
    void click(QWidget *w, QPoint local, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(form.windowHandle(), Qt::LeftButton, mods, onForm(w, local)); }
    // A drag in form coordinates, through a point on the way.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        // The midpoint move gives the designer one motion event before the final point, e.g. (190,
        // 40) to (330, 110) passes (260, 75).
        QTest::mousePress(form.windowHandle(), Qt::LeftButton, mods, from);
        QTest::mouseMove(form.windowHandle(), (from + to) / 2);
        QTest::mouseMove(form.windowHandle(), to);
        QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, mods, to);
    }
    QList<QObject *> selection() const
    {
        // Keeps the designer's order, so comparisons also check the order in which controls were
        // selected.
        QList<QObject *> s;
        for (int i = 0; i < designer->SelectedCount(); ++i)
            s.append(designer->Selected(i));
        return s;
    }

    TForm form;
    TPanel *panel = nullptr;
    TEdit *inner = nullptr;
    TEdit *edit = nullptr;
    TLabel *label = nullptr;
    TGroupBox *box = nullptr;
    TRxSpinEdit *spin = nullptr;
    TBitBtn *button = nullptr;
    TComponent *data = nullptr;
    TRFDesigner *designer = nullptr;
    QList<QWidget *> reported;
};

TEST_F(FormDesignerTest, AClickSelectsTheComponentThatOwnsTheWidgetUnderIt)
{
    auto *spinLine = spin->findChild<QLineEdit *>();
    ASSERT_NE(spinLine, nullptr);
    // The placeholder exists as soon as the session starts, before any test touches the non-visual
    // component.
    ASSERT_NE(designer->Placeholder(data), nullptr);
    const struct {
        QWidget *clicked;
        QPoint at;
        QObject *selected;
        QWidget *reported;
    } rows[] = {
        {edit, {10, 10}, edit, edit},
        {spinLine, {5, 5}, spin, spin}, // the spin edit's inner line edit
        {inner, {5, 5}, inner, inner},
        {label, {5, 5}, label, label},
        {panel, {150, 10}, panel, panel}, // free space of a container selects it
        {designer->Placeholder(data), {14, 14}, data, nullptr},
    };
    for (const auto &row : rows) {
        click(row.clicked, row.at);
        // The object name identifies the failing row.
        EXPECT_EQ(selection(), QList<QObject *>{row.selected}) << row.selected->objectName().toStdString();
        // Asserted so that reported.last() is never called on an empty list.
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_EQ(reported.last(), row.reported);
    }
}

TEST_F(FormDesignerTest, ShiftOrCtrlClickTogglesAndAClickOnFreeSpaceEmptiesTheSelection)
{
    QSignalSpy changes(designer, &TRFDesigner::selectionChanged);
    click(edit, {5, 5});
    click(label, {5, 5}, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (QList<QObject *>{edit, label}));
    click(edit, {5, 5}, Qt::ShiftModifier);
    EXPECT_EQ(selection(), QList<QObject *>{label});
    click(spin, {5, 5}, Qt::ControlModifier);
    EXPECT_EQ(selection(), (QList<QObject *>{label, spin}));
    click(label, {5, 5}); // a plain click on a selected control keeps the selection
    EXPECT_EQ(selection(), (QList<QObject *>{label, spin}));
    // (390, 300) lies past every control: the group box ends at (215, 279) and the button at (314,
    // 224).
    click(&form, {390, 300});
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(reported.last(), nullptr);
    // Five changes: the clicks on edit, shift-label, shift-edit, ctrl-spin and free space; the
    // plain click on the selected label changes nothing.
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(FormDesignerTest, RubberBandSelectsTheControlsOfItsContainerThatItTouches)
{
    const struct {
        QPoint from, to; // form coordinates
        Qt::KeyboardModifiers mods;
        QList<QObject *> selected;
    } rows[] = {
        {{190, 40}, {330, 110}, {}, {edit, label}},
        {{40, 340}, {20, 330}, {}, {data}},                        // a placeholder in its strip
        {{116, 58}, {66, 88}, {}, {inner}},                        // free space of the panel
        {{190, 40}, {230, 50}, Qt::ShiftModifier, {inner, edit}},  // added to the selection
        {{390, 300}, {360, 290}, {}, {}},
    };
    for (const auto &row : rows) {
        drag(row.from, row.to, row.mods);
        EXPECT_EQ(selection(), row.selected) << row.from.x() << "," << row.from.y();
    }
    // A press on the panel's free space must start a band, not move the panel.
    EXPECT_EQ(panel->geometry(), QRect(16, 48, 160, 90)); // the band did not move the panel
}

TEST_F(FormDesignerTest, DraggingMovesTheSelectionSnappingThePressedControl)
{
    const struct {
        bool snap;
        QPoint editAt, labelAt;
    } rows[] = {
        {false, {213, 55}, {213, 87}},
        {true, {216, 56}, {216, 88}}, // the edit lands on the grid, the label keeps its distance
    };
    for (const auto &row : rows) {
        // Both controls are reset because the previous row moved them.
        edit->move(200, 48);
        label->move(200, 80);
        designer->setSnapToGrid(row.snap);
        designer->ClearSelection();
        click(edit, {5, 5});
        click(label, {5, 5}, Qt::ShiftModifier);
        QSignalSpy changed(designer, &TRFDesigner::componentChanged);
        // The pointer moves by (13, 7). Unsnapped, both controls shift by it; snapped, the edit's
        // 213, 55 rounds to 216, 56 and the label takes the same applied offset of (16, 8),
        // landing at 216, 88.
        drag(onForm(edit, {10, 10}), onForm(edit, {23, 17}));
        EXPECT_EQ(edit->pos(), row.editAt);
        EXPECT_EQ(label->pos(), row.labelAt);
        EXPECT_EQ(edit->parentWidget(), &form);
        // One componentChanged per moved control.
        EXPECT_EQ(changed.count(), 2);
    }
}

TEST_F(FormDesignerTest, ADropIntoAnotherContainerReparentsKeepingTheScreenPlace)
{
    // The button lies above the group box: the drop looks through it.
    designer->setSnapToGrid(true);
    click(button, {5, 5});
    // Pressed by hand so that the moves can be placed inside the group box rather than at a
    // midpoint.
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, onForm(button, {5, 5}));
    QTest::mouseMove(form.windowHandle(), QPoint(60, 200));
    QTest::mouseMove(form.windowHandle(), QPoint(80, 220)); // inside the group box
    // The screen position is taken just before the drop; reparenting must not move the button on
    // screen.
    const QPoint onScreen = button->mapToGlobal(QPoint());
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, QPoint(80, 220));
    EXPECT_EQ(button->parentWidget(), box);
    EXPECT_EQ(button->mapToGlobal(QPoint()), onScreen);
    EXPECT_TRUE(button->isVisible());
    // The parent widget changes but the owning form stays the same.
    EXPECT_EQ(TForm::ownerOf(button), &form);

    // Out of the panel onto the form.
    click(inner, {5, 5});
    // (360, 120) is free form space outside the panel, so the inner edit leaves it.
    drag(onForm(inner, {5, 5}), QPoint(360, 120));
    EXPECT_EQ(inner->parentWidget(), &form);
    EXPECT_TRUE(inner->isVisible());
}

TEST_F(FormDesignerTest, AHandleSizesTheControlNeverBelowOnePixel)
{
    // The edit is at (200, 48), 120 x 20; handles clockwise from the top-left corner.
    const struct {
        QPoint handle, by;
        bool snap;
        QRect result;
    } rows[] = {
        {{319, 67}, {20, 10}, false, {200, 48, 140, 30}},  // bottom-right
        {{200, 48}, {6, 6}, true, {208, 56, 112, 12}},     // top-left, edges on the grid
        {{200, 57}, {200, 0}, false, {319, 48, 1, 20}},    // left edge past the right one
        {{259, 48}, {0, 100}, false, {200, 67, 120, 1}},   // top edge past the bottom one
    };
    for (const auto &row : rows) {
        setBounds(edit, 200, 48, 120, 20);
        designer->setSnapToGrid(row.snap);
        // Clicking the middle of the edit, away from every handle, selects it without sizing.
        click(edit, {60, 10});
        QSignalSpy changed(designer, &TRFDesigner::componentChanged);
        drag(row.handle, row.handle + row.by);
        EXPECT_EQ(edit->geometry(), row.result) << row.handle.x() << "," << row.handle.y();
        // A whole handle drag counts as a single change.
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(FormDesignerTest, ArrowKeysMoveAndSizeTheSelection)
{
    designer->setGridStep(8);
    // A plain arrow moves by 1, Shift sizes by 1, Ctrl moves by the grid step and Ctrl+Shift sizes
    // by it.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QRect result;
    } rows[] = {
        {Qt::Key_Left, {}, {199, 48, 120, 20}},
        {Qt::Key_Right, {}, {201, 48, 120, 20}},
        {Qt::Key_Up, {}, {200, 47, 120, 20}},
        {Qt::Key_Down, {}, {200, 49, 120, 20}},
        {Qt::Key_Right, Qt::ShiftModifier, {200, 48, 121, 20}},
        {Qt::Key_Left, Qt::ShiftModifier, {200, 48, 119, 20}},
        {Qt::Key_Down, Qt::ShiftModifier, {200, 48, 120, 21}},
        {Qt::Key_Left, Qt::ControlModifier, {192, 48, 120, 20}},
        {Qt::Key_Down, Qt::ControlModifier, {200, 56, 120, 20}},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, {200, 48, 128, 20}},
        {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, {200, 48, 120, 12}},
    };
    // Selected once; each row resets the bounds, and keys go to the edit widget while the designer
    // acts on the selection.
    designer->SelectComponent(edit);
    for (const auto &row : rows) {
        setBounds(edit, 200, 48, 120, 20);
        QSignalSpy changed(designer, &TRFDesigner::componentChanged);
        QTest::keyClick(edit, row.key, row.mods);
        EXPECT_EQ(edit->geometry(), row.result) << row.key << " " << row.mods.toInt();
        EXPECT_EQ(changed.count(), 1);
    }
    // A non-visual component moves with its placeholder.
    designer->SelectComponent(data);
    const QPoint before = designer->NonVisualPosition(data);
    // The key goes to the edit, yet the placeholder moves, because the arrows act on the selection
    // and not on the focused widget.
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(designer->NonVisualPosition(data), before + QPoint(1, 0));
    EXPECT_EQ(designer->Placeholder(data)->pos(), before + QPoint(1, 0));
}

TEST_F(FormDesignerTest, LockedControlsStayPut)
{
    // The name is given in lower case, and the edit named EDescricao is still locked.
    designer->setLockedControls({QStringLiteral("edescricao")});
    // Off the grid, so that the AlignToGrid call after unlocking has something to change.
    setBounds(edit, 201, 49, 120, 20);
    click(edit, {60, 10});
    QSignalSpy changed(designer, &TRFDesigner::componentChanged);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    drag(onForm(edit, {60, 10}), onForm(edit, {90, 40}));
    // With bounds at (201, 49) the last pixel is (320, 68), so this press lands on the
    // bottom-right handle.
    drag(QPoint(320, 68), QPoint(350, 90)); // its bottom-right corner
    designer->AlignToGrid(edit);
    EXPECT_EQ(edit->geometry(), QRect(201, 49, 120, 20));
    EXPECT_EQ(changed.count(), 0);

    designer->setLockedControls({});
    designer->AlignToGrid(edit);
    // Once unlocked, (201, 49) rounds to the nearest grid point, (200, 48).
    EXPECT_EQ(edit->pos(), QPoint(200, 48));
}

TEST_F(FormDesignerTest, TheOverlayPaintsHandlesAtTheSelectedControlsCorners)
{
    designer->SelectComponent(edit);
    QWidget *overlay = designer->Overlay();
    ASSERT_NE(overlay, nullptr);
    // The overlay is the designer's own widget and is not listed among the form's components.
    EXPECT_FALSE(form.Components().contains(overlay));
    // Mouse transparency lets Qt find the control beneath the overlay.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    QImage marks = overlay->grab().toImage();
    // Handles sit at the corners and mid-edges: top-left (200, 48), bottom-right (319, 67) and
    // top-middle (259, 48).
    EXPECT_EQ(marks.pixelColor(200, 48), QColor(Qt::black));
    EXPECT_EQ(marks.pixelColor(319, 67), QColor(Qt::black));
    EXPECT_EQ(marks.pixelColor(259, 48), QColor(Qt::black));
    EXPECT_EQ(marks.pixelColor(259, 58).alpha(), 0); // inside the control: nothing

    designer->setLockedControls({QStringLiteral("EDescricao")});
    marks = overlay->grab().toImage();
    // A locked control's handles are filled gray, while the black border at (198, 46) shows the
    // handle reaching 2 pixels outside the control.
    EXPECT_EQ(marks.pixelColor(200, 48), QColor(Qt::gray));
    EXPECT_EQ(marks.pixelColor(198, 46), QColor(Qt::black)); // the border
}

TEST_F(FormDesignerTest, InsertionModeHandsEveryMouseEventToOnMessage)
{
    QList<TMessage> messages;
    designer->OnMessage = [&](QObject *, TMessage &m) {
        // Mouse moves are skipped so that the count of messages is exact.
        if (m.Msg != WM_MOUSEMOVE)
            messages.append(m);
    };
    QSignalSpy clicked(button, &QToolButton::clicked);
    designer->BeginInsertion();
    press(box, {30, 40}, Qt::ShiftModifier);
    release(box, {30, 40});
    press(inner, {7, 3}, {}, Qt::RightButton);
    release(inner, {7, 3}, Qt::RightButton);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, onForm(button, {5, 5}));
    // Six messages: press and release on the box, on the inner edit and on the button.
    ASSERT_EQ(messages.size(), 6);
    EXPECT_EQ(messages[0].Window, box);
    EXPECT_EQ(messages[0].Msg, WM_LBUTTONDOWN);
    // The press carries the button and the Shift flag; the release carries 0 because no button is
    // held and it has no modifiers.
    EXPECT_EQ(messages[0].WParam, quint32(MK_LBUTTON | MK_SHIFT));
    // LParam packs y into the high 16 bits and x into the low ones, in the target widget's own
    // coordinates: (30, 40) gives 40 << 16 | 30.
    EXPECT_EQ(messages[0].LParam, (40u << 16) | 30u);
    EXPECT_EQ(messages[1].Msg, WM_LBUTTONUP);
    EXPECT_EQ(messages[1].WParam, 0u);
    EXPECT_EQ(messages[2].Window, inner);
    EXPECT_EQ(messages[2].Msg, WM_RBUTTONDOWN);
    EXPECT_EQ(messages[2].WParam, quint32(MK_RBUTTON));
    EXPECT_EQ(messages[2].LParam, (3u << 16) | 7u);
    EXPECT_EQ(messages[3].Msg, WM_RBUTTONUP);
    EXPECT_EQ(messages[4].Window, button);
    // The button never saw the click, since insertion mode consumed it.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(selection().isEmpty()); // the designer did nothing of its own

    // A double click: its second press comes as the double-click message alone.
    messages.clear();
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, onForm(&form, {390, 300}));
    QList<unsigned> numbers;
    for (const TMessage &m : messages)
        numbers.append(m.Msg);
    EXPECT_EQ(numbers, (QList<unsigned>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(FormDesignerTest, EndingInsertionInsideThePressLeavesTheReleaseHarmless)
{
    // Insertion is counted: two begins need two ends, and the extra end leaves the count at zero,
    // as the single begin after it shows.
    designer->BeginInsertion();
    designer->BeginInsertion();
    designer->EndInsertion();
    designer->EndInsertion();
    designer->EndInsertion();
    EXPECT_FALSE(designer->Inserting());
    designer->BeginInsertion();
    EXPECT_TRUE(designer->Inserting()); // the count did not go below zero

    designer->OnMessage = [this](QObject *, TMessage &m) {
        if (m.Msg == WM_LBUTTONDOWN) {
            // The handler grabs the mouse and ends insertion while the press is still being
            // handled; the release that follows must neither end a rubber band nor keep the grab.
            m.Window->grabMouse();
            designer->EndInsertion();
            designer->SelectComponent(edit);
        }
    };
    press(&form, {390, 300});
    QTest::mouseMove(form.windowHandle(), QPoint(300, 250));
    release(&form, {300, 250}); // would end a rubber band that empties the selection
    EXPECT_FALSE(designer->Inserting());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(selection(), QList<QObject *>{edit});
    EXPECT_EQ(edit->pos(), QPoint(200, 48));
    // After the session returns to normal, a plain click selects as usual.
    click(label, {5, 5});
    EXPECT_EQ(selection(), QList<QObject *>{label});
}

TEST_F(FormDesignerTest, PlaceholdersShowNonVisualComponentsWhileDesigning)
{
    QWidget *first = designer->Placeholder(data);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), &form);
    EXPECT_FALSE(form.Components().contains(first));
    EXPECT_EQ(first->toolTip(), QStringLiteral("Dados"));
    EXPECT_EQ(first->size(), QSize(28, 28));
    EXPECT_EQ(designer->Placeholder(edit), nullptr);
    EXPECT_EQ(designer->Placeholder(designer), nullptr);
    // In a strip below the form's controls, which the form grows to show.
    EXPECT_EQ(first->pos(), QPoint(4, 324));
    EXPECT_EQ(form.height(), 356);

    // A component created during the session gets a place of its own; the marks stay on top.
    auto *later = form.create<TComponent>(QStringLiteral("Mais"));
    // Shown after the overlay exists, yet the overlay must stay above it.
    form.create<TEdit>(QStringLiteral("ENova"))->show();
    QWidget *second = designer->Placeholder(later);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->geometry().intersects(first->geometry()));
    QWidget *top = nullptr;
    // The last widget in children() is the top of the stacking order.
    for (QObject *child : form.children())
        if (child->isWidgetType())
            top = static_cast<QWidget *>(child);
    EXPECT_EQ(top, designer->Overlay());

    // Moved by (40, -30): (4, 324) becomes (44, 294), stored as the component's position.
    drag(first->geometry().center(), first->geometry().center() + QPoint(40, -30));
    EXPECT_EQ(selection(), QList<QObject *>{data});
    EXPECT_EQ(designer->NonVisualPosition(data), QPoint(44, 294));
    EXPECT_EQ(first->pos(), QPoint(44, 294));

    // Hiding the placeholders shrinks the form back to 320 but keeps the stored position.
    designer->setShowNonVisual(false);
    EXPECT_EQ(designer->Placeholder(data), nullptr);
    EXPECT_EQ(form.height(), 320);
    EXPECT_EQ(designer->NonVisualPosition(data), QPoint(44, 294));
    designer->setShowNonVisual(true);
    ASSERT_NE(designer->Placeholder(data), nullptr);
    EXPECT_EQ(designer->Placeholder(data)->pos(), QPoint(44, 294));

    designer->SelectComponent(later);
    // Deleting a selected component drops it from the selection.
    delete later;
    EXPECT_TRUE(selection().isEmpty());
    designer->setActive(false);
    EXPECT_EQ(designer->Placeholder(data), nullptr);
}

TEST_F(FormDesignerTest, ControlsAreInertWhileDesigningAndWorkAgainAfterwards)
{
    // The shortcut fires only in the active window.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    int shortcuts = 0;
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+S")), &form);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    QSignalSpy clicked(button, &QToolButton::clicked);
    edit->setFocus();
    const auto wheel = [this] {
        const QPointF at(spin->rect().center());
        // One notch up, with an angle delta of 120, sent straight to the spin edit.
        QWheelEvent up(at, spin->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &up);
    };

    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    click(button, {5, 5});
    wheel();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(spin->value(), 0);

    designer->BeginInsertion();
    designer->SelectComponent(label);
    // Ending the session while inserting, with a selection, clears both and removes the overlay.
    designer->setActive(false);
    EXPECT_EQ(designer->Overlay(), nullptr);
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_FALSE(designer->Inserting());
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    click(button, {5, 5});
    wheel();
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(spin->value(), 1);
}

TEST_F(FormDesignerTest, OnKeyDownSeesKeysFirstAndMayConsumeThem)
{
    QList<int> seen;
    // The key arrives by reference; setting it to 0 consumes it before the designer acts.
    designer->OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) {
        seen.append(key);
        if (key == Qt::Key_Right)
            key = 0;
    };
    designer->SelectComponent(edit);
    QTest::keyClick(edit, Qt::Key_Right);
    // Right was consumed, so the edit stays put.
    EXPECT_EQ(edit->pos(), QPoint(200, 48));
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->pos(), QPoint(199, 48));
    EXPECT_EQ(seen, (QList<int>{Qt::Key_Right, Qt::Key_Left}));
}

TEST_F(FormDesignerTest, ARightClickSelectsAndShowsThePopupMenu)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Apagar"));
    designer->setPopupMenu(&menu);
    designer->SelectComponent(edit);
    // A right press on an unselected control replaces the selection and opens the menu.
    press(label, {5, 5}, {}, Qt::RightButton);
    EXPECT_EQ(selection(), QList<QObject *>{label});
    EXPECT_TRUE(menu.isVisible());
    // The menu is closed first so that the popup does not take the release.
    menu.close();
    release(label, {5, 5}, Qt::RightButton);
    click(edit, {5, 5}, Qt::ShiftModifier);
    press(label, {5, 5}, {}, Qt::RightButton); // already selected: the selection stays
    EXPECT_EQ(selection(), (QList<QObject *>{label, edit}));
    EXPECT_TRUE(menu.isVisible());
    menu.close();
    release(label, {5, 5}, Qt::RightButton);
}

TEST(FormDesigner, DestructionDuringASessionIsClean)
{
    // The designer first: the form works normally again.
    TForm form;
    auto *edit = form.create<TEdit>(QStringLiteral("E1"));
    auto *designer = form.create<TRFDesigner>(QStringLiteral("D1"));
    form.create<TComponent>(QStringLiteral("C1"));
    form.show();
    designer->setActive(true);
    designer->SelectComponent(edit);
    // The designer is deleted mid-session, with a selection and a placeholder showing.
    delete designer;
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    // Only the edit is left as a direct child: no overlay and no placeholder remain.
    EXPECT_EQ(form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly), QList<QWidget *>{edit}); // no marks left

    // The form first, its designer among its components.
    auto *other = new TForm;
    auto *d2 = other->create<TRFDesigner>(QStringLiteral("D2"));
    other->create<TComponent>(QStringLiteral("C2"));
    other->show();
    d2->setActive(true);
    // The edit is created during the session and selected at once.
    d2->SelectComponent(other->create<TEdit>(QStringLiteral("E2")));
    // Deleting the form also destroys the designer among its components.
    delete other;
    QTest::keyClicks(edit, QStringLiteral("y")); // no filter of the dead designer is left
    EXPECT_EQ(edit->text(), QStringLiteral("xy"));
}

} // namespace
