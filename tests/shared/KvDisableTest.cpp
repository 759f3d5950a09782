/*
 * Checks KvDisable and KvDisableControls on the form controls. Every listed kind is disabled and
 * then enabled again. Only the kinds marked coloured take the menu colour when disabled and the
 * window colour when enabled, while the rest keep the colour they had. A control of a kind the
 * routine does not know stays enabled and is reported once as an error with a system beep.
 */
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/db/DbControls.h"
#include "shared/KvEntryControls.h"
#include "shared/KvRoutines.h"
#include "support/RecordingSink.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// One control and whether switching it changes its colour.
struct SwitchCase {
    QWidget *control;
    bool coloured;
};

TEST(KvDisable, DisablesEveryKindAndGreysOnlyThoseThatTakeAColour)
{
    QWidget form;
    auto *edit = new TEdit(&form);
    auto *spin = new TRxSpinEdit(&form);
    auto *group = new TGroupBox(&form);
    auto *memo = new TMemo(&form);
    auto *money = new TCurrencyEdit(&form);
    auto *file = new TFilenameEdit(&form);
    auto *label = new TLabel(&form);
    auto *speed = new TSpeedButton(&form);
    auto *combo = new TComboBox(&form);
    auto *check = new TCheckBox(&form);
    auto *button = new TBitBtn(&form);
    auto *sheet = new TTabSheet(&form);
    // The data-aware kinds: only the edit takes a colour.
    auto *dbEdit = new TDBEdit(&form);
    auto *dbMemo = new TDBMemo(&form);
    auto *dbDate = new TDBDateEdit(&form);
    auto *dbText = new TDBText(&form);
    auto *dbCombo = new TRxDBComboBox(&form);
    auto *dbCheck = new TDBCheckBox(&form);
    auto *dbRadio = new TDBRadioGroup(&form);
    auto *navigator = new TDBNavigator(&form);
    // Colour-taking kinds: the edit, the spin edit, the group box and the data-aware edit; all
    // others keep their colour.
    const SwitchCase cases[] = {{edit, true},     {spin, true},     {group, true},    {memo, false},
                                {money, false},   {file, false},    {label, false},   {speed, false},
                                {combo, false},   {check, false},   {button, false},  {sheet, false},
                                {dbEdit, true},   {dbMemo, false},  {dbDate, false},  {dbText, false},
                                {dbCombo, false}, {dbCheck, false}, {dbRadio, false}, {navigator, false}};
    // all is filled from cases in the same order, so all[i] and cases[i] always describe the same
    // control.
    QList<QWidget *> all;
    for (const SwitchCase &c : cases)
        all.append(c.control);
    // A group box's colour is read from the Window role of its palette, every other kind through
    // controlColor.
    auto colourOf = [](QWidget *w) {
        return qobject_cast<TGroupBox *>(w) ? w->palette().color(QPalette::Window) : controlColor(w);
    };
    QList<QColor> before;
    for (QWidget *w : all)
        before.append(colourOf(w));

    // The sink catches messages and beeps; the last check expects none, since every kind here is
    // known.
    ScopedRecordingSink sink;
    KvDisable(all, false);
    for (int i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(classNameOf(all[i]).toStdString());
        EXPECT_FALSE(all[i]->isEnabled());
        // Disabled: coloured kinds show menuColour, the others the colour recorded before.
        EXPECT_EQ(colourOf(all[i]), cases[i].coloured ? menuColour() : before[i]);
    }
    KvDisable(all, true);
    for (int i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(classNameOf(all[i]).toStdString());
        EXPECT_TRUE(all[i]->isEnabled());
        // Enabled again, coloured kinds show windowColour rather than their earlier colour; the
        // others are still untouched.
        EXPECT_EQ(colourOf(all[i]), cases[i].coloured ? windowColour() : before[i]);
    }
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST(KvDisable, UnknownKindIsReportedAndLeftAsItIs)
{
    QWidget plain;
    ScopedRecordingSink sink;
    // A plain QWidget is none of the known kinds.
    KvDisableControls({&plain});
    EXPECT_TRUE(plain.isEnabled());
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    // The text is compared exactly, including its leading space and doubled spaces.
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Classe  QWidget Não encontrada Funcao KvDisable"));
    EXPECT_EQ(sink->beeps, QList<BeepKind>{BeepKind::SystemBeep});
}

} // namespace
