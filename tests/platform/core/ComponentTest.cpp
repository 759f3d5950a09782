/*
 * Tests the platform core's component layer. Forms own components in creation order and find them
 * by name without case, through renames, removals and re-insertions. The tests also cover Loaded()
 * order, key preview, and close queries that refuse, throw, or meet the window system's close box
 * while they run. Further tests cover the class registry and the controls' change signals, ranges,
 * separators, rounding, memo lines and font names. Tab order is tested both set one step at a time
 * and inside a TabOrderBatch. Tests that need focus or window events show the form and wait for
 * the window system before acting.
 */
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "support/RecordingSink.h"
#include "support/ScopedFormatSettings.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWindow>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Records the order in which Loaded() reaches the components.
class Probe : public TComponent {
public:
    // The log is borrowed, so the list must outlive the probe.
    Probe(QObject *owner, QStringList *log) : TComponent(owner), log_(log) {}
    void Loaded() override { log_->append(objectName()); }

private:
    QStringList *log_;
};

TEST(Component, FormKeepsOwnedComponentsInCreationOrderAndFindsThemWithoutCase)
{
    TForm form;
    auto *box = form.create<TGroupBox>(QStringLiteral("GroupBox1"));
    // The edit is owned by the form but has the box as its visual parent.
    auto *inner = form.create<TEdit>(QStringLiteral("EInner"), box);
    auto *outer = form.create<TEdit>(QStringLiteral("EOuter"));

    EXPECT_EQ(form.Components(), (QList<QObject *>{box, inner, outer}));
    EXPECT_EQ(inner->parentWidget(), box); // visual parent differs from the owner
    EXPECT_EQ(TForm::ownerOf(inner), &form);
    EXPECT_EQ(form.FindComponent(QStringLiteral("einner")), inner);
    EXPECT_EQ(form.FindComponent(QStringLiteral("GROUPBOX1")), box);
    EXPECT_EQ(form.FindComponent(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(form.FindComponent(QString()), nullptr);

    // Deleting a component removes it from the list without any RemoveComponent call.
    delete inner;
    EXPECT_EQ(form.Components(), (QList<QObject *>{box, outer}));
    // RemoveComponent drops ownership without deleting, leaving only the box.
    form.RemoveComponent(outer);
    EXPECT_EQ(TForm::ownerOf(outer), nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(Component, FindComponentFollowsRenamesOwnershipAndNamesakes)
{
    TForm form;
    auto *first = form.create<TEdit>(QStringLiteral("Edit1"));
    auto *second = form.create<TEdit>(QStringLiteral("Other"));
    first->setObjectName(QStringLiteral("Renamed"));
    // Lookup follows renames: the old name finds nothing and the new name, in any case, finds the
    // edit.
    EXPECT_EQ(form.FindComponent(QStringLiteral("edit1")), nullptr);
    EXPECT_EQ(form.FindComponent(QStringLiteral("RENAMED")), first);

    // Namesakes: the first in ownership order is found, whichever took the name first.
    second->setObjectName(QStringLiteral("renamed"));
    first->setObjectName(QStringLiteral("Away"));
    first->setObjectName(QStringLiteral("Renamed"));
    EXPECT_EQ(form.FindComponent(QStringLiteral("Renamed")), first);
    form.RemoveComponent(first);
    // Once first leaves the form, its namesake second is found.
    EXPECT_EQ(form.FindComponent(QStringLiteral("Renamed")), second);

    // A component no longer owned is not followed; owned again, it is found under its new name.
    first->setObjectName(QStringLiteral("Other"));
    EXPECT_EQ(form.FindComponent(QStringLiteral("Other")), nullptr);
    TForm other;
    // Inserted into another form, it is found there under its new name in any case.
    other.InsertComponent(first);
    EXPECT_EQ(other.FindComponent(QStringLiteral("OTHER")), first);
    // Inserting it back into the first form takes it out of the other, so only the first form
    // finds it.
    form.InsertComponent(first);
    EXPECT_EQ(other.FindComponent(QStringLiteral("Other")), nullptr);
    EXPECT_EQ(form.FindComponent(QStringLiteral("other")), first);

    // With second deleted, "renamed" matches nothing, because first is now called "Other".
    delete second;
    EXPECT_EQ(form.FindComponent(QStringLiteral("renamed")), nullptr);
}

TEST(Component, LoadedRunsInOwnershipOrder)
{
    QStringList log;
    TForm form;
    form.create<Probe>(QStringLiteral("B"), nullptr, &log);
    // The edit between the probes logs nothing, so the log shows the probes in creation order: B,
    // then A.
    form.create<TEdit>(QStringLiteral("NotLoadable"));
    form.create<Probe>(QStringLiteral("A"), nullptr, &log);
    form.LoadedAll();
    EXPECT_EQ(log, (QStringList{"B", "A"}));
}

TEST(Component, ClassNameHasNoNamespace)
{
    TForm form;
    EXPECT_EQ(form.ClassName(), QStringLiteral("TForm"));
    TEdit edit;
    EXPECT_EQ(classNameOf(&edit), QStringLiteral("TEdit"));
}

TEST(Component, KeyPreviewSeesEveryKeyTypedIntoAControlOnce)
{
    TForm form;
    // With key preview on, OnKeyDown sees each key before the focused control does.
    form.setKeyPreview(true);
    auto *edit = form.create<TEdit>(QStringLiteral("ETexto"));
    QList<int> keys;
    // Setting the key to 0 in the handler swallows it.
    form.OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) {
        keys.append(key);
        if (key == Qt::Key_X)
            key = 0; // swallowed: the edit does not see it
    };
    // Keys only reach the edit once the form is shown and active.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    // Each key press of QTest lies in the same memory as the one before.
    QTest::keyClicks(edit, QStringLiteral("axb"));
    EXPECT_EQ(keys, (QList<int>{Qt::Key_A, Qt::Key_X, Qt::Key_B}));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    // With no control focused the next key lands on the form itself, in the same memory as the
    // one before, which the form's edit had: it is a new key all the same.
    edit->clearFocus();
    QTest::keyClick(&form, Qt::Key_C);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_A, Qt::Key_X, Qt::Key_B, Qt::Key_C}));
}

TEST(Component, TheCloseQueryMayRefuseAndAnErrorRefusesTooActivationRunsWhileShown)
{
    TForm form;
    int activations = 0;
    // Activation calls OnActivate with the form as sender, once for the show and activate below.
    form.OnActivate = [&](QObject *sender) {
        EXPECT_EQ(sender, &form);
        ++activations;
    };
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(activations, 1);
    // A query that sets canClose false keeps the form visible.
    form.OnCloseQuery = [&](QObject *, bool &canClose) { canClose = false; };
    form.close();
    EXPECT_TRUE(form.isVisible());
    // An exception from the query is reported as a single message carrying its text, and the close
    // is refused.
    form.OnCloseQuery = [&](QObject *, bool &) { throw kv::Exception(QStringLiteral("x")); };
    {
        ScopedRecordingSink sink;
        form.close();
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].text, QStringLiteral("x"));
    }
    EXPECT_TRUE(form.isVisible());
    // A query that leaves canClose alone lets the form close.
    form.OnCloseQuery = [&](QObject *, bool &) {};
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST(Component, TheCloseBoxUnderTheCloseQuestionWaitsForItsAnswer)
{
    for (const bool answerCloses : {false, true}) {
        SCOPED_TRACE(answerCloses ? "the answer closes" : "the answer keeps the form");
        TForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        int queries = 0;
        // While the question is running, the close box's event is neither accepted nor re-asked,
        // and the form and its window stay visible.
        form.OnCloseQuery = [&](QObject *, bool &canClose) {
            ++queries;
            // The window system's close, as the close box sends it while the question is open.
            QCloseEvent closeBox;
            QCoreApplication::sendEvent(form.windowHandle(), &closeBox);
            EXPECT_FALSE(closeBox.isAccepted());
            EXPECT_TRUE(form.isVisible());
            EXPECT_TRUE(form.windowHandle()->isVisible());
            canClose = answerCloses;
        };
        form.close();
        EXPECT_EQ(queries, 1);
        EXPECT_EQ(form.isVisible(), !answerCloses);
        // The window handle may be gone after closing, so it is checked before asking whether it
        // is visible.
        EXPECT_EQ(form.windowHandle() && form.windowHandle()->isVisible(), !answerCloses);
        // Without a question running, the close box asks as always.
        if (!answerCloses) {
            // Once no question is running, the close box asks again (the second query) and the
            // form closes.
            form.OnCloseQuery = [&](QObject *, bool &) { ++queries; };
            QCloseEvent closeBox;
            QCoreApplication::sendEvent(form.windowHandle(), &closeBox);
            EXPECT_EQ(queries, 2);
            EXPECT_FALSE(form.isVisible());
        }
    }
}

TEST(ClassRegistry, CreatesRegisteredClassesByNameWithoutCase)
{
    RegisterStandardControls();
    TForm form;
    // The lowercase class name resolves. The form is both owner and parent, so the new edit comes
    // last among its components and is parented to it.
    QObject *c = CreateComponent(QStringLiteral("tedit"), &form, &form);
    ASSERT_NE(qobject_cast<TEdit *>(c), nullptr);
    EXPECT_EQ(form.Components().last(), c);
    EXPECT_EQ(static_cast<QWidget *>(c)->parentWidget(), &form);
    EXPECT_TRUE(IsClassRegistered(QStringLiteral("TLABEL")));
    EXPECT_EQ(CreateComponent(QStringLiteral("TNoSuchClass"), &form, &form), nullptr);
}

TEST(Controls, ChangeSignalsFollowProgrammaticChangesOnlyWhenTheValueDiffers)
{
    TRxSpinEdit spin;
    int spinChanges = 0;
    QObject::connect(&spin, &TRxSpinEdit::valueChanged, [&] { ++spinChanges; });
    spin.setProperty("Value", 3.0);
    // An equal value emits nothing the second time.
    spin.setProperty("Value", 3.0);
    EXPECT_EQ(spinChanges, 1);

    TComboBox combo;
    combo.setItems({QStringLiteral("EAN 13"), QStringLiteral("EAN 8")});
    combo.setText(QString());
    int comboChanges = 0;
    QObject::connect(&combo, &TComboBox::editTextChanged, [&] { ++comboChanges; });
    combo.setProperty("Text", QStringLiteral("EAN 8"));
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setProperty("Text", QStringLiteral("Typed by hand"));
    EXPECT_EQ(combo.Text(), QStringLiteral("Typed by hand"));
    combo.setProperty("Text", QStringLiteral("Typed by hand"));
    // Only "EAN 8" and the first hand-typed text count as changes.
    EXPECT_EQ(comboChanges, 2);
}

TEST(Controls, SpinEditsHaveTheWholeIntegerRangeAndReadAsWholeNumbers)
{
    TRxSpinEdit spin;
    spin.setValueType(TRxSpinEdit::vtFloat);
    spin.setValue(-2147483648.0);
    EXPECT_EQ(spin.value(), -2147483648.0);
    spin.setValue(2.75);
    // AsInteger cuts toward zero: 2.75 gives 2 and -2.75 gives -2.
    EXPECT_EQ(spin.AsInteger(), 2);
    spin.setValue(-2.75);
    EXPECT_EQ(spin.AsInteger(), -2);

    TRxSpinEdit whole;
    // A whole-number edit rounds halves to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    for (const auto &[stored, shown] : {std::pair{2.5, 2.0}, {3.5, 4.0}, {-2.5, -2.0}, {2.4, 2.0}}) {
        whole.setProperty("Value", stored);
        EXPECT_EQ(whole.value(), shown) << stored;
    }
}

TEST(Controls, SpinEditsReadAndShowTheProgramsSeparators)
{
    using V = TRxSpinEdit::ValueTypeKind;
    // Each row gives the typed text, the value type, the decimal mark in force, and the value and
    // text expected after Return.
    const struct {
        const char *typed;
        V type;
        char16_t decimal;
        double value;
        const char *shown;
    } rows[] = {
        {"12,5", V::vtFloat, u',', 12.5, "12,50"},
        {"12.5", V::vtFloat, u',', 12.5, "12,50"}, // either mark is the decimal separator
        {"-3,25", V::vtFloat, u',', -3.25, "-3,25"},
        {",5", V::vtFloat, u',', 0.5, "0,50"},
        {"50", V::vtFloat, u',', 50, "50,00"},
        {"12.5", V::vtFloat, u'.', 12.5, "12.50"},
        {"12,5", V::vtFloat, u'.', 12.5, "12.50"},
        {"1,257", V::vtFloat, u',', 1.25, "1,25"}, // a third decimal is not taken
        {"125", V::vtInteger, u',', 125, "125"},
        {"12,5", V::vtInteger, u',', 125, "125"}, // a whole number takes no separator
        {"1x2", V::vtInteger, u',', 12, "12"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed);
        FormatSettings fs;
        fs.decimalSeparator = QChar(row.decimal);
        // The thousand separator is the other mark, so a comma decimal pairs with a dot thousand
        // separator.
        fs.thousandSeparator = row.decimal == u',' ? u'.' : u',';
        ScopedFormatSettings separators{fs};
        TRxSpinEdit spin;
        spin.setValueType(row.type);
        // Ctrl+A selects the preset 7 so the typed text replaces it. Return then commits the text.
        spin.setValue(7);
        QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&spin, QString::fromLatin1(row.typed));
        QTest::keyClick(&spin, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(spin.value(), row.value);
        EXPECT_EQ(spin.text(), QString::fromLatin1(row.shown));
    }
    // Values set by code show the same way.
    ScopedFormatSettings brazil{FormatSettings{}};
    TRxSpinEdit measure;
    measure.setValueType(TRxSpinEdit::vtFloat);
    measure.setValue(50);
    EXPECT_EQ(measure.text(), QStringLiteral("50,00"));
    measure.setValue(-2147483648.0);
    // The smallest 32-bit int shows with no thousand separators.
    EXPECT_EQ(measure.text(), QStringLiteral("-2147483648,00"));
}

TEST(Controls, CurrencyEditRoundsTheTypedDecimal)
{
    ScopedFormatSettings brazil{FormatSettings{}};
    for (const auto &[typed, shown] :
         {std::pair{"2,675", "2,68"}, {"1,005", "1,01"}, {"1.234,5", "1.234,50"}}) {
        TCurrencyEdit money;
        money.setText(QString::fromLatin1(typed));
        // The signal is emitted by hand to run the rounding the edit does when editing ends. For
        // example, "2,675" becomes "2,68".
        emit money.editingFinished();
        EXPECT_EQ(money.text(), QString::fromLatin1(shown)) << typed;
    }
}

TEST(Controls, MemoTextSplitsAtEveryKindOfLineBreak)
{
    TMemo memo;
    memo.setText(QStringLiteral("A\r\nB\nC\rD\r\n"));
    EXPECT_EQ(memo.Lines(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(memo.Text(), QStringLiteral("A\r\nB\r\nC\r\nD\r\n"));
    memo.setText(QString());
    EXPECT_TRUE(memo.Lines().isEmpty());
    EXPECT_EQ(memo.Text(), QString());
    // As the platform's memo counts lines: a final break adds none, a lone break is one empty line.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {{"\r\n", {""}}, {"A\r\n\r\n", {"A", ""}}, {"\n\n", {"", ""}}, {"A", {"A"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        memo.setText(c.text);
        EXPECT_EQ(memo.Lines(), c.lines);
        memo.setLines({QStringLiteral("X")});
        memo.setLines(c.lines);
        EXPECT_EQ(memo.Lines(), c.lines);
        EXPECT_EQ(memo.Text(), c.lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
    }
}

TEST(Controls, FontComboKeepsANameThatIsNotInstalled)
{
    TFontComboBox fonts;
    int changes = 0;
    QObject::connect(&fonts, &TFontComboBox::fontNameChanged, [&] { ++changes; });
    fonts.setFontName(QStringLiteral("Abadi MT Condensed Light"));
    EXPECT_EQ(fonts.FontName(), QStringLiteral("Abadi MT Condensed Light"));
    fonts.setFontName(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fonts.FontName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fonts.currentFont().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(changes, 2);
}

} // namespace

namespace {

TEST(Controls, TabOrderPlacesAControlAmongItsParentsControls)
{
    TForm form;
    auto *a = form.create<TEdit>(QStringLiteral("A"));
    auto *b = form.create<TRxSpinEdit>(QStringLiteral("B"));
    auto *c = form.create<TEdit>(QStringLiteral("C"));
    // Each control is created in turn, so the first reading is 0, 1 and 2.
    const auto order = [&] {
        return QList<int>{controlTabOrder(a), controlTabOrder(b), controlTabOrder(c)};
    };
    ASSERT_EQ(order(), (QList<int>{0, 1, 2}));
    struct Move {
        QWidget *control;
        int to;
        QList<int> expected; // places of A, B and C afterwards
    };
    // Moving to an existing place shifts the others: C to 0 gives A=1, B=2, C=0. B already at 0
    // stays put. B to 9, past the end, goes last: A=0, C=1, B=2.
    for (const Move &m : {Move{c, 0, {1, 2, 0}}, Move{c, 2, {0, 1, 2}}, Move{a, 2, {2, 0, 1}}, Move{b, 0, {2, 0, 1}},
                          Move{a, 0, {0, 1, 2}}, Move{b, 9, {0, 2, 1}}}) {
        SCOPED_TRACE(m.control->objectName().toStdString() + " to " + std::to_string(m.to));
        setControlTabOrder(m.control, m.to);
        EXPECT_EQ(order(), m.expected);
    }
    // Tab follows the order: from A to C, whose next stop is the spin edit.
    EXPECT_EQ(a->nextInFocusChain(), c);
    EXPECT_EQ(c->nextInFocusChain(), b);
}

TEST(Controls, APanelHidesWhatLiesBehindIt)
{
    TForm form;
    form.resize(200, 100);
    auto *behind = form.create<TPanel>(QStringLiteral("Behind"));
    behind->setColor(Qt::red);
    // The red panel covers the whole form, and the front panel lies over its middle.
    behind->setGeometry(0, 0, 200, 100);
    auto *front = form.create<TPanel>(QStringLiteral("Front"));
    front->setGeometry(50, 25, 100, 50);
    const QImage image = form.grab().toImage();
    // Inside the front panel the grab shows the front panel's colour, and outside it shows red.
    EXPECT_EQ(image.pixelColor(100, 50), front->Color());
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
}

// The owned controls that Tab stops at, in the order it visits them from the form on.
QStringList tabChain(TForm &form)
{
    QStringList names;
    // The walk starts after the form and stops when it comes back to the form. The guard ends it
    // after 1000 steps if the chain never returns.
    QWidget *w = form.nextInFocusChain();
    for (int guard = 0; w && w != &form && guard < 1000; ++guard, w = w->nextInFocusChain())
        if (TForm::ownerOf(w) == &form && w->focusPolicy() != Qt::NoFocus)
            names.append(w->objectName());
    return names;
}

struct TabOrderOutcome {
    // There is one string per read, each holding name=order pairs for the controls still alive.
    QStringList readings; // controlTabOrder of each control, read along the way
    QStringList chain;
    bool operator==(const TabOrderOutcome &) const = default;
};

// Orders kept aside in a batch have the outcome of orders set one by one: existing controls in
// an order of their own, controls made, moved into a panel, freed or taken out of the focus chain
// meanwhile, orders out of range.
TabOrderOutcome runTabOrderSteps(bool batched)
{
    TabOrderOutcome outcome;
    TForm form;
    auto *a = form.create<TEdit>(QStringLiteral("A"));
    auto *b = form.create<TEdit>(QStringLiteral("B"));
    auto *panel = form.create<TPanel>(QStringLiteral("P"));
    auto *c = form.create<TEdit>(QStringLiteral("C"));
    auto *g = form.create<TEdit>(QStringLiteral("G"));
    auto *p1 = form.create<TEdit>(QStringLiteral("P1"), panel);
    auto *p2 = form.create<TEdit>(QStringLiteral("P2"), panel);
    // C and P2 are moved to the front of their parents before any batch starts.
    setControlTabOrder(c, 0);
    setControlTabOrder(p2, 0);
    // QPointer lets the readings skip A once it is deleted.
    QList<QPointer<QWidget>> controls{a, b, panel, c, g, p1, p2};
    const auto read = [&] {
        QStringList line;
        for (const QPointer<QWidget> &w : std::as_const(controls))
            if (w)
                line.append(w->objectName() + u'=' + QString::number(controlTabOrder(w)));
        outcome.readings.append(line.join(u' '));
    };

    // The batch is held in an optional so that reset below can end it partway through. Without a
    // batch, the reset does nothing.
    std::optional<TabOrderBatch> batch;
    if (batched)
        batch.emplace();
    auto *d = form.create<TEdit>(QStringLiteral("D"));
    controls.append(d);
    setControlTabOrder(d, 1);
    // Inside a batch, D is not yet linked into the focus chain, though its order is already
    // readable.
    if (batched)
        EXPECT_EQ(d->nextInFocusChain(), &form) << "the chain is linked when the batch ends";
    // B is moved into the panel after D's order is set and before E is created there.
    b->setParent(panel); // before and after the panel's order is first looked at
    auto *e = form.create<TEdit>(QStringLiteral("E"), panel);
    controls.append(e);
    setControlTabOrder(e, 1);
    read();
    // G joins the panel and goes to its front. The panel goes to the front of the form, C stops
    // taking focus and A is freed.
    g->setParent(panel);
    setControlTabOrder(g, 0);
    setControlTabOrder(panel, 0);
    c->setFocusPolicy(Qt::NoFocus);
    delete a;
    // D is sent past the end with order 9. F is made and put first, and P1 is moved to the panel's
    // third place.
    setControlTabOrder(d, 9);
    auto *f = form.create<TEdit>(QStringLiteral("F"));
    controls.append(f);
    setControlTabOrder(f, 0);
    setControlTabOrder(p1, 2);
    read();
    // Ending the batch applies the kept orders. The last reading and the chain are then taken with
    // every order applied.
    batch.reset();
    read();
    outcome.chain = tabChain(form);
    return outcome;
}

TEST(Controls, TabOrdersSetInABatchEndAsWhenSetOneByOne)
{
    const TabOrderOutcome oneByOne = runTabOrderSteps(false);
    const TabOrderOutcome batched = runTabOrderSteps(true);
    // Both runs must agree on every reading, including those taken while the batch was still open.
    EXPECT_EQ(batched.readings, oneByOne.readings);
    EXPECT_EQ(batched.chain, oneByOne.chain);
    // The steps are not idle: the form's F then D, then the panel's G, P2, P1, E, B.
    EXPECT_EQ(oneByOne.chain, (QStringList{"F", "D", "G", "P2", "P1", "E", "B"}));
}

} // namespace
