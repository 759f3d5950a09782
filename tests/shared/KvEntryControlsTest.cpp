/*
 * Tests the entry controls built on TKvEntryControl. On focus they take FocusColour and give back
 * their own colour on leaving, with OnEnter and OnExit called around those changes. Enter moves
 * the focus to the next control, either before or after the control's own handling, depending on
 * the member's options. Further tests check which key presses count as Enter, the combo box rule
 * that each change of the user leaves an item as the text, the page control's NewPage sheets, and
 * creating these controls by class name.
 */
#include "shared/KvEntryControls.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

#include "support/KeyWatch.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

// Colours by name in failure messages.
static void PrintTo(const QColor &colour, std::ostream *os)
{
    *os << colour.name(QColor::HexArgb).toStdString();
}

namespace {

// A member with the options the controls of this unit do not use: aqua before the enter step,
// and an Enter that moves on and is cleared before the memo sees it.
class ClearingMemo : public TKvEntryControl<TMemo> {
public:
    // With these options the Return never reaches the memo, so no line is inserted and textChanged
    // does not fire; the case table expects exactly that.
    explicit ClearingMemo(QWidget *parent)
        : TKvEntryControl(
              {.colourBeforeEnterStep = true, .enterMove = EnterMove::BeforeKey, .clearEnterKey = true},
              parent)
    {
    }
};

// What the control's handlers and its own key handling saw.
struct Probe {
    // The control's colour as OnEnter and OnExit saw it.
    QColor atEnter, atExit;
    bool ownHandlingRan = false;
    QWidget *focusAtOwnHandling = nullptr;
    // Records where the focus was when the control's own Enter handling ran, which tells whether
    // the move came before it.
    void ownHandling()
    {
        ownHandlingRan = true;
        focusAtOwnHandling = QApplication::focusWidget();
    }
};

// Reads the control's colour inside its handlers, so a case can tell whether the colour changed
// before or after each handler ran.
template <class T> void hook(T *control, Probe &probe)
{
    control->OnEnter = [control, &probe](QObject *) { probe.atEnter = controlColor(control); };
    control->OnExit = [control, &probe](QObject *) { probe.atExit = controlColor(control); };
}

// One member of the family: make builds it into the form and wires the probe, and the flags give
// what one Enter press must do.
struct EntryCase {
    const char *name;
    std::function<QWidget *(TForm &, Probe &)> make;
    // Whether OnEnter already sees FocusColour; when false it sees the red set just before the
    // focus arrives.
    bool aquaAtEnterHandler;
    bool moves;
    bool ownHandlingFirst; // the control handles the key before the focus moves
    bool ownHandlingRuns;
    bool keyReachesForm;
};

TEST(KvEntryControls, FocusColourAndEnterKeyPerMember)
{
    // The flag columns are, in order: aqua at the enter handler, moves, own handling first, own
    // handling runs, key reaches form. The plain TKvEdit, for example, gives false, true, false,
    // true, true: it moves first, its returnPressed still runs with the focus already on next, and
    // the form sees the key.
    const EntryCase cases[] = {
        {"TKvEdit moves before the edit sees the key, which goes on",
         [](TForm &form, Probe &probe) -> QWidget * {
             auto *edit = new TKvEdit(&form);
             hook(edit, probe);
             // returnPressed is the line edit's own Enter handling.
             QObject::connect(edit, &QLineEdit::returnPressed, [&probe] { probe.ownHandling(); });
             return edit;
         },
         false, true, false, true, true},
        {"TKvEdit without UsarEnter keeps the focus",
         [](TForm &form, Probe &probe) -> QWidget * {
             auto *edit = new TKvEdit(&form);
             // With UsarEnter off, Enter stays with the edit and only its own handling runs.
             edit->setUsarEnter(false);
             hook(edit, probe);
             QObject::connect(edit, &QLineEdit::returnPressed, [&probe] { probe.ownHandling(); });
             return edit;
         },
         false, false, true, true, true},
        {"TKvComboBox moves after the combo box saw the key, which stops there",
         [](TForm &form, Probe &probe) -> QWidget * {
             auto *combo = new TKvComboBox(&form);
             combo->setItems({QStringLiteral("A"), QStringLiteral("B")});
             hook(combo, probe);
             // The combo box's own handling is watched on its line edit.
             QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed,
                              [&probe] { probe.ownHandling(); });
             return combo;
         },
         false, true, true, true, false},
        {"a member coloured before its enter step, its Enter cleared before it",
         [](TForm &form, Probe &probe) -> QWidget * {
             auto *memo = new ClearingMemo(&form);
             hook(memo, probe);
             // textChanged would only fire if the Return reached the memo and inserted a line.
             QObject::connect(memo, &QPlainTextEdit::textChanged, [&probe] { probe.ownHandling(); });
             return memo;
         },
         true, true, false, false, false},
    };
    // Red is set while the focus is still on the preceding edit, so red is the colour the control
    // must give back when it is left.
    const QColor red(Qt::red);
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        TForm form;
        Probe probe;
        // Plain edits on either side; the tab order before, control, next decides where Enter
        // moves.
        auto *before = new TEdit(&form);
        QWidget *control = c.make(form, probe);
        auto *next = new TEdit(&form);
        QWidget::setTabOrder(before, control);
        QWidget::setTabOrder(control, next);
        // KeyWatch on the form counts the Return presses that reach the form.
        KeyWatch watch;
        form.installEventFilter(&watch);
        form.show();
        form.activateWindow();
        // Focus events only reach widgets of an active window, so the test waits for activation
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Putting the focus on the preceding edit first makes the control's setFocus a real entry.
        before->setFocus(Qt::OtherFocusReason);
        setControlColor(control, red);

        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_EQ(probe.atEnter, c.aquaAtEnterHandler ? FocusColour : red);
        EXPECT_EQ(controlColor(control), FocusColour);
        // Code recolours the control while it has the focus; leaving still brings back red.
        setControlColor(control, Qt::green);

        // keyClick sends a press and a release of Return to the control.
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), c.moves ? next : control);
        EXPECT_EQ(probe.ownHandlingRan, c.ownHandlingRuns);
        if (c.ownHandlingRuns) {
            // Own handling first means the focus was still on the control when it ran; otherwise
            // the focus had already moved to next.
            EXPECT_EQ(probe.focusAtOwnHandling, c.ownHandlingFirst ? control : next);
        }
        EXPECT_EQ(watch.returns, c.keyReachesForm ? 1 : 0);

        // Moving the focus by tab is a real leave: the green set meanwhile is dropped and the
        // colour recorded on entry comes back.
        next->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(controlColor(control), red);
        EXPECT_EQ(probe.atExit, red); // the exit handler runs once the colour is back
    }
}

// A focus-out and focus-in with the popup reason, as when the combo box opens its list, count
// neither as leaving nor as entering. The colour stays FocusColour, OnEnter stays at its single
// call and OnExit at none. A real move to the next edit then counts one exit.
TEST(KvEntryControls, FocusThatLeavesForAPopupOrAnotherWindowIsNoVisit)
{
    TForm form;
    auto *combo = new TKvComboBox(&form);
    combo->setItems({QStringLiteral("A"), QStringLiteral("B")});
    auto *next = new TEdit(&form);
    int enters = 0, exits = 0;
    combo->OnEnter = [&](QObject *) { ++enters; };
    combo->OnExit = [&](QObject *) { ++exits; };
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    combo->setFocus(Qt::TabFocusReason);

    // The events are sent straight to the combo box, so the application's focus widget does not
    // change.
    QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(combo, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
    QApplication::sendEvent(combo, &in);
    EXPECT_EQ(controlColor(combo), FocusColour);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);

    next->setFocus(Qt::TabFocusReason);
    EXPECT_NE(controlColor(combo), FocusColour);
    EXPECT_EQ(exits, 1);
}

// Focus moved by code while another window has it (a message box, the search window) never
// reaches the control as a focus-out: the control still gives its colour back, once.
TEST(KvEntryControls, OnlyTheFocusedControlIsAquaWhenFocusMovedWhileAnotherWindowHadIt)
{
    TForm form;
    auto *first = new TKvEdit(&form);
    auto *second = new TKvEdit(&form);
    auto *plain = new QLineEdit(&form);
    second->move(0, 30);
    plain->move(0, 60);
    // The edit's colour before it ever had the focus, which it must return to.
    const QColor own = controlColor(first);
    int exits = 0;
    first->OnExit = [&](QObject *) { ++exits; };
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    struct Case {
        const char *name;
        QWidget *target;
    };
    // One target is a family edit that takes FocusColour itself, the other a plain QLineEdit that
    // does not.
    for (const Case &c : {Case{"another family edit", second}, Case{"a plain edit", plain}}) {
        SCOPED_TRACE(c.name);
        exits = 0;
        first->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(controlColor(first), FocusColour);
        TForm box;
        // The second window takes the activation, so the setFocus below happens while the form is
        // inactive.
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        // The focus moves inside the inactive form.
        c.target->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(controlColor(first), FocusColour); // its window has not moved on yet
        box.close();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // After the form is active again the focus is on the target, first has its own colour
        // back, and OnExit ran exactly once.
        EXPECT_EQ(QApplication::focusWidget(), c.target);
        EXPECT_EQ(controlColor(first), own);
        EXPECT_EQ(exits, 1);
        // Second is aqua only when it is the target; the plain edit never changes its colour.
        EXPECT_EQ(controlColor(second), c.target == second ? FocusColour : own);
    }
}

// Return and keypad Enter count as Enter, also with Shift; Return with Ctrl or Alt, Tab and Ctrl+M
// do not.
TEST(KvEntryControls, OnlyTheCarriageReturnIsEnter)
{
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enter;
    };
    const KeyCase cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::ShiftModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, false}, // a line feed
        {Qt::Key_Return, Qt::AltModifier, false},
        {Qt::Key_Tab, Qt::NoModifier, false},
        {Qt::Key_M, Qt::ControlModifier, false},
    };
    for (const KeyCase &c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // The modifiers are printed as an integer in failure messages.
        EXPECT_EQ(IsEnterKey(&event), c.enter) << c.key << " " << c.modifiers.toInt();
    }
}

// After each change of the user, a text that is no item, compared with case, becomes the first
// item; with no items the text stays. The changed handler runs after the rule is applied, so the
// last text it saw is the final one.
TEST(KvComboBox, EachChangeOfTheUserLeavesAnItemAsTheText)
{
    struct RuleCase {
        const char *name;
        QStringList items;
        QString typed;
        QString text; // after the change
    };
    const RuleCase cases[] = {
        {"a text that is no item becomes the first", {"A", "B"}, "C", "A"},
        {"an item's text in other case is no item", {"Aa", "Bb"}, "BB", "Aa"},
        {"an emptied text becomes the first", {"A", "B"}, "", "A"},
        {"without items the text stays and the handler still runs", {}, "C", "C"},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        TKvComboBox combo;
        combo.setItems(c.items);
        // "X", set by code, is no item and starts no change; selecting all makes the typing
        // replace it.
        combo.setText(QStringLiteral("X"));
        QStringList seen; // the text each run of the user's handler saw
        QObject::connect(&combo, &TKvComboBox::changed, [&] { seen.append(combo.Text()); });
        combo.lineEdit()->selectAll();
        // An empty typed text means Backspace over the selection, which empties the text.
        if (c.typed.isEmpty())
            QTest::keyClick(&combo, Qt::Key_Backspace);
        else
            QTest::keyClicks(&combo, c.typed);
        EXPECT_EQ(combo.Text(), c.text);
        ASSERT_FALSE(seen.isEmpty());
        // Only the last run is checked, since typing "BB" gives two changes.
        EXPECT_EQ(seen.last(), c.text);
    }

    // Picking an item is a change; a text set by code is none.
    TKvComboBox combo;
    combo.setItems({QStringLiteral("A"), QStringLiteral("B")});
    QSignalSpy changes(&combo, &TKvComboBox::changed);
    // Text set by code stays even when it is no item, and no changed signal fires.
    combo.setText(QStringLiteral("Z"));
    EXPECT_EQ(combo.Text(), QStringLiteral("Z"));
    EXPECT_EQ(changes.count(), 0);
    combo.setCurrentIndex(0);
    // Down from index 0 picks "B", one change.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.Text(), QStringLiteral("B"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(combo.cursor().shape(), Qt::PointingHandCursor);
}

// Switching to a drop-down list makes the combo box not editable; switching back makes it editable
// again. Typing "Q" then still falls back to "A" with one changed signal, so the rule holds after
// the style changes.
TEST(KvComboBox, ListStyleKeepsWatchingTheUserAfterAnEditableOne)
{
    TKvComboBox combo;
    combo.setItems({QStringLiteral("A"), QStringLiteral("B")});
    QSignalSpy changes(&combo, &TKvComboBox::changed);
    combo.setComboStyle(TKvComboBox::csDropDownList);
    EXPECT_FALSE(combo.isEditable());
    combo.setComboStyle(TKvComboBox::csDropDown);
    ASSERT_TRUE(combo.isEditable());
    combo.lineEdit()->selectAll();
    QTest::keyClicks(&combo, QStringLiteral("Q"));
    EXPECT_EQ(combo.Text(), QStringLiteral("A"));
    EXPECT_EQ(changes.count(), 1);
}

// setNewPage adds a sheet only for captions not yet there, compared without case. "Dados" matches
// the existing "DADOS", so only "Obs" is added, as the third page.
TEST(KvPageControl, NewPageAddsASheetForEachCaptionNotThereYet)
{
    TForm form;
    auto *pages = form.create<TKvPageControl>(QStringLiteral("Pc"));
    auto *data = new TTabSheet(pages);
    data->setCaption(QStringLiteral("DADOS"));
    auto *more = new TTabSheet(pages);
    more->setCaption(QStringLiteral("Mais"));
    // Page 1 is made active so that the switch back to page 0 by LoadedAll can be seen.
    pages->setCurrentIndex(1);

    pages->setNewPage({QStringLiteral("Dados"), QStringLiteral("Obs")});
    EXPECT_EQ(pages->NewPage(), (QStringList{"Dados", "Obs"}));
    ASSERT_EQ(pages->PageCount(), 3);
    TTabSheet *added = pages->Page(2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->objectName(), QStringLiteral("Pc_Pagina1")); // named by the line's index
    EXPECT_EQ(added->Caption(), QStringLiteral("Obs"));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Obs"));
    EXPECT_EQ(added->PageControl(), pages);
    // The lower-case name still finds the sheet, so the form's lookup ignores case.
    EXPECT_EQ(form.FindComponent(QStringLiteral("pc_pagina1")), added);

    // Once loaded from a form, the first page is the active one.
    form.LoadedAll();
    EXPECT_EQ(pages->currentIndex(), 0);

    // A new line at index 1 takes the name the form already gives to the sheet "Obs".
    EXPECT_THROW(pages->setNewPage({QStringLiteral("Dados"), QStringLiteral("Notas")}), Exception);
    // The refused call leaves the page count unchanged.
    EXPECT_EQ(pages->PageCount(), 3);
}

// RegisterKvEntryControls must run before CreateComponent. Names given in lower case still create
// the registered class, and the form given as owner is its owner.
TEST(KvEntryControls, CustomisationFilesCreateThemByClassName)
{
    RegisterKvEntryControls();
    TForm form;
    const char *const names[] = {"TKvEdit", "TKvComboBox", "TKvSpeedButton", "TKvPageControl", "TTabSheet"};
    for (const char *name : names) {
        QObject *made = CreateComponent(QString::fromLatin1(name).toLower(), &form, &form);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(classNameOf(made), QString::fromLatin1(name));
        EXPECT_EQ(TForm::ownerOf(made), &form);
    }
    // A sheet made inside a page control is its page.
    auto *pages = qobject_cast<TKvPageControl *>(form.Components()[3]);
    ASSERT_NE(pages, nullptr);
    // With the page control as parent, the new sheet becomes one of its pages.
    auto *sheet = qobject_cast<TTabSheet *>(CreateComponent(QStringLiteral("TTabSheet"), &form, pages));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->PageControl(), pages);
}

} // namespace
