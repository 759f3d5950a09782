/*
 * Checks TEditMask, which reads an edit mask in the class library's notation: the mask, then after
 * ';' whether literals are saved, then after ';' the blank character. From it, TEditMask derives a
 * Qt input mask, the text a field stores from what is displayed, and the position where typing
 * goes on. The tests type through QTest into a real QLineEdit, so Qt's own mask handling shapes
 * the text that Stored and TypingEnd then read. A last test uses a TDBEdit bound to a field to
 * check where a click into the blanks puts the cursor.
 */
#include "platform/db/EditMask.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbControls.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

// What a user types into an edit under a mask in the class library's notation, and what the
// field stores of it.
TEST(EditMask, TypedTextIsShapedAndStoredAsTheMaskSays)
{
    struct Case {
        const char *mask;
        const char *typed;
        const char *stored;
    };
    // Extra typing is cut at the mask's length ("camisa polo" into nine places keeps "CAMISA PO");
    // a '0' place rejects a letter ("12a3" gives "123"); flag 0 stores no literals, flag 1 keeps
    // them ("12/34"); blanks alone store nothing; a mask with no ';' parts keeps its literals; an
    // empty mask stores the text as typed.
    const Case cases[] = {
        {">ccccccccc;0; ", "camisa", "CAMISA"},
        {">ccccccccc;0; ", "camisa polo", "CAMISA PO"},
        {"<LLL;0;_", "ABC", "abc"},
        {">L<lll;0;_", "jOAO", "Joao"},
        {"0000;1;_", "12a3", "123"},
        {"00/00;0;_", "1234", "1234"},
        {"00/00;1;_", "1234", "12/34"},
        {"!(00) 0000-0000;1;_", "1134567890", "(11) 3456-7890"},
        {"00/00/0000;1;_", "", ""},
        {"\\D-000;0;_", "123", "123"},
        {"\\D-000;1;_", "123", "D-123"},
        {">ccc", "abcd", "ABC"},
        {"", "livre", "livre"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        const TEditMask mask{QString::fromUtf8(c.mask)};
        // Typed into an empty edit, and over a selected earlier value.
        for (const bool over : {false, true}) {
            QLineEdit edit;
            edit.setInputMask(mask.InputMask());
            // Typing over a selection replaces it, so none of the earlier value may reach the
            // stored text.
            if (over) {
                edit.setText(QStringLiteral("Antes"));
                edit.selectAll();
            } else {
                edit.setCursorPosition(0);
            }
            QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
            // Stored gets the text as displayed, blanks and literals included.
            EXPECT_EQ(mask.Stored(edit.displayText()), QString::fromUtf8(c.stored)) << over;
        }
    }
}

TEST(EditMask, BecomesQtsInputMaskNotation)
{
    // 'c' becomes Qt's 'x', the blank character follows ';', and the save-literals flag has no
    // place in Qt's notation.
    EXPECT_EQ(TEditMask(QStringLiteral(">ccc;0;_")).InputMask(), QStringLiteral(">xxx;_"));
    // Letter by letter: L to A, l to a, A to N, a to n, C to X, c to x, 0 to 9 and 9 to 0, while #
    // stays; with no ';' parts, '_' is the blank.
    EXPECT_EQ(TEditMask(QStringLiteral("LlAaCc09#")).InputMask(), QStringLiteral("AaNnXx90#;_"));
    // '<>' becomes Qt's '!', and 'h', a mask letter in Qt's notation, is escaped with a backslash
    // to stay literal.
    EXPECT_EQ(TEditMask(QStringLiteral("<>00 h;1;_")).InputMask(), QStringLiteral("!99 \\h;_"));
    // A space as blank becomes the character 0x2007 in the Qt mask.
    EXPECT_EQ(TEditMask(QStringLiteral(">cc;0; ")).InputMask(), QStringLiteral(">xx;") + QChar(0x2007));
    EXPECT_FALSE(TEditMask(QStringLiteral("00;0;_")).SaveLiterals());
    EXPECT_TRUE(TEditMask(QStringLiteral("00;1;_")).SaveLiterals());
    // With no ';' parts, literals are saved.
    EXPECT_TRUE(TEditMask(QStringLiteral("00")).SaveLiterals());
    // An empty mask gives an empty Qt mask, so the edit takes free text.
    EXPECT_TRUE(TEditMask(QString()).InputMask().isEmpty());
}

TEST(EditMask, TypingGoesOnAfterTheTypedTextAndTheLiteralsThatFollowIt)
{
    struct Case {
        const char *mask;
        const char *typed;
        int end;
    };
    // The position skips the literals that follow the typed text: after "12" in a date mask the
    // '/' is skipped, giving 3; "(11" is followed by ')' and a space, giving 5; an empty
    // parenthesised mask starts at 1, after '('.
    const Case cases[] = {
        {">cccccc;0; ", "", 0},
        {">cccccc;0; ", "ab", 2},
        {"00/00/0000;1;_", "", 0},
        {"00/00/0000;1;_", "12", 3},
        {"00/00/0000;1;_", "123", 4},
        {"!(00) 0000;1;_", "", 1},
        {"!(00) 0000;1;_", "11", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.typed);
        const TEditMask mask{QString::fromUtf8(c.mask)};
        QLineEdit edit;
        edit.setInputMask(mask.InputMask());
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(mask.TypingEnd(edit.displayText()), c.end);
    }
}

// A clerk clicks into the blanks of a masked edit and types: the text starts where typing goes on,
// never after blanks that the field would store.
TEST(EditMask, AClickIntoTheBlanksOfAMaskedEditLeavesNoLeadingBlanks)
{
    TDataSet ds;
    ds.AddFieldDef({QStringLiteral("Descricao"), TField::ftString, 12});
    ds.CreateDefaultFields();
    // Twelve places whose blank is a space, so spaces left in front of the text would be stored.
    ds.FieldByName(QStringLiteral("Descricao"))->setEditMask(QStringLiteral(">cccccccccccc;0; "));
    ds.Open();
    ds.Append();
    TDataSource source;
    source.setDataSet(&ds);
    TDBEdit edit;
    edit.setDataSource(&source);
    edit.setDataField(QStringLiteral("Descricao"));
    edit.resize(240, 24);
    edit.show();
    QApplication::setActiveWindow(&edit);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    const QPoint middle(edit.width() / 2, edit.height() / 2);
    // A click in the middle of an empty edit lands at position 0, where typing goes on.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, middle);
    EXPECT_EQ(edit.cursorPosition(), 0);
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    // A second click past the typed text: typing goes on after it.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 8, middle.y()));
    EXPECT_EQ(edit.cursorPosition(), 3);
    QTest::keyClicks(&edit, QStringLiteral("de"));
    // A click inside the typed text stays where it was clicked.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(3 + edit.fontMetrics().horizontalAdvance(QStringLiteral("AB")), middle.y()));
    EXPECT_GT(edit.cursorPosition(), 0);
    EXPECT_LT(edit.cursorPosition(), 5);
    ds.Post();
    // '>' makes the letters upper case, and flag 0 with space blanks stores just the typed
    // letters.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Descricao"))->AsString(), QStringLiteral("ABCDE"));
}
