/*
 * Tests the component layer. A form owns the components it creates and keeps them in creation
 * order, and it finds them by name without regard to case. Loaded() reaches owned components in
 * that same order. Class names are reported without their namespace, and the registry builds
 * controls from a class name in any case. Each test builds its own form or control. The registry
 * must be filled by RegisterStandardControls before CreateComponent is asked for a class.
 */
#include "platform/ClassRegistry.h"
#include "platform/Component.h"
#include "platform/Controls.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Records the order in which Loaded() reaches the components.
class Probe : public TComponent {
public:
    // The log is borrowed, not owned, so the test's list must outlive the probe.
    Probe(QObject *owner, QStringList *log) : TComponent(owner), log_(log) {}
    // The name that create gave the probe is what goes into the log, so the log shows the order by
    // name.
    void Loaded() override { log_->append(objectName()); }

private:
    QStringList *log_;
};

TEST(Component, FormKeepsOwnedComponentsInCreationOrderAndFindsThemWithoutCase)
{
    TForm form;
    auto *box = form.create<TGroupBox>(QStringLiteral("GroupBox1"));
    // The edit's visual parent is the group box, but its owner is the form, so ownership and
    // widget parentage are checked apart.
    auto *inner = form.create<TEdit>(QStringLiteral("EInner"), box);
    auto *outer = form.create<TEdit>(QStringLiteral("EOuter"));

    // The nested edit sits between its siblings in creation order, not after the box's other
    // contents.
    EXPECT_EQ(form.Components(), (QList<QObject *>{box, inner, outer}));
    EXPECT_EQ(inner->parentWidget(), box); // visual parent differs from the owner
    EXPECT_EQ(TForm::ownerOf(inner), &form);
    EXPECT_EQ(form.FindComponent(QStringLiteral("einner")), inner);
    EXPECT_EQ(form.FindComponent(QStringLiteral("GROUPBOX1")), box);
    EXPECT_EQ(form.FindComponent(QStringLiteral("missing")), nullptr);
    // An empty name matches nothing.
    EXPECT_EQ(form.FindComponent(QString()), nullptr);

    // Deleting a component drops it from the list without any call to RemoveComponent.
    delete inner;
    EXPECT_EQ(form.Components(), (QList<QObject *>{box, outer}));
    // RemoveComponent clears the owner but keeps the object alive, so it can still be asked for
    // its owner, and only the box is left.
    form.RemoveComponent(outer);
    EXPECT_EQ(TForm::ownerOf(outer), nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(Component, LoadedRunsInOwnershipOrder)
{
    QStringList log;
    TForm form;
    form.create<Probe>(QStringLiteral("B"), nullptr, &log);
    // The edit is not a Probe, so it logs nothing. The log therefore holds B then A, which is
    // creation order, not name order.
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

TEST(ClassRegistry, CreatesRegisteredClassesByNameWithoutCase)
{
    RegisterStandardControls();
    TForm form;
    // The lowercase class name still resolves. With the form as both owner and parent, the new
    // edit lands last in Components and is parented to the form.
    QObject *c = CreateComponent(QStringLiteral("tedit"), &form, &form);
    ASSERT_NE(qobject_cast<TEdit *>(c), nullptr);
    EXPECT_EQ(form.Components().last(), c);
    EXPECT_EQ(static_cast<QWidget *>(c)->parentWidget(), &form);
    EXPECT_TRUE(IsClassRegistered(QStringLiteral("TLABEL")));
    // An unknown class gives null.
    EXPECT_EQ(CreateComponent(QStringLiteral("TNoSuchClass"), &form, &form), nullptr);
}

TEST(Controls, ChangeSignalsFollowProgrammaticChangesOnlyWhenTheValueDiffers)
{
    TRxSpinEdit spin;
    int spinChanges = 0;
    QObject::connect(&spin, &TRxSpinEdit::valueChanged, [&] { ++spinChanges; });
    spin.setProperty("Value", 3.0);
    // Setting the same value again emits nothing, so the count stays at 1.
    spin.setProperty("Value", 3.0);
    EXPECT_EQ(spinChanges, 1);

    TComboBox combo;
    combo.setItems({QStringLiteral("EAN 13"), QStringLiteral("EAN 8")});
    combo.setText(QString());
    int comboChanges = 0;
    QObject::connect(&combo, &TComboBox::editTextChanged, [&] { ++comboChanges; });
    // Text equal to an item selects that item, here index 1.
    combo.setProperty("Text", QStringLiteral("EAN 8"));
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setProperty("Text", QStringLiteral("Typed by hand"));
    EXPECT_EQ(combo.Text(), QStringLiteral("Typed by hand"));
    combo.setProperty("Text", QStringLiteral("Typed by hand"));
    // Two changes are counted: "EAN 8" and the first "Typed by hand". Repeating the hand-typed
    // text is silent.
    EXPECT_EQ(comboChanges, 2);
}

TEST(Controls, SpinEditsHaveTheWholeIntegerRangeAndReadAsWholeNumbers)
{
    TRxSpinEdit spin;
    spin.setValueType(TRxSpinEdit::vtFloat);
    // The float range reaches down to the smallest 32-bit int.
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

TEST(Controls, MemoTextSplitsAtEveryKindOfLineBreak)
{
    TMemo memo;
    memo.setText(QStringLiteral("A\r\nB\nC\rD\r\n"));
    EXPECT_EQ(memo.Lines(), (QStringList{"A", "B", "C", "D"}));
    // Text rejoins the four lines with CRLF and ends with a break.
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
        // Setting X first makes the next setLines a real change rather than a repeat of the text
        // just set.
        memo.setLines({QStringLiteral("X")});
        memo.setLines(c.lines);
        EXPECT_EQ(memo.Lines(), c.lines);
        // Text always ends in CRLF once there are lines, so "A" reads back as "A\r\n".
        EXPECT_EQ(memo.Text(), c.lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
    }
}

TEST(Controls, FontComboKeepsANameThatIsNotInstalled)
{
    TFontComboBox fonts;
    int changes = 0;
    QObject::connect(&fonts, &TFontComboBox::fontNameChanged, [&] { ++changes; });
    // The name is reported as set even when no such font is installed, and each set counts as one
    // change.
    fonts.setFontName(QStringLiteral("Abadi MT Condensed Light"));
    EXPECT_EQ(fonts.FontName(), QStringLiteral("Abadi MT Condensed Light"));
    fonts.setFontName(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fonts.FontName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fonts.currentFont().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(changes, 2);
}

} // namespace
