/*
 * Checks the Portuguese captions on DialogMessageSink's message boxes and the answer each button
 * returns. ask and show block in the box's own event loop, so a BoxAnswer is armed first. Its
 * zero-delay timer fires inside that loop, finds the active modal QMessageBox, records every
 * caption and clicks the one wanted.
 */
#include "platform/core/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The box on screen: the texts of its buttons, then a click on the one captioned `press`.
struct BoxAnswer {
    QString press;
    QStringList seen;
    void arm()
    {
        // An ASSERT failure here only leaves the lambda; it does not end the test.
        QTimer::singleShot(0, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QAbstractButton *pressed = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                seen.append(button->text());
                if (button->text() == press)
                    pressed = button;
            }
            ASSERT_NE(pressed, nullptr) << press.toStdString();
            pressed->click();
        });
    }
};

TEST(Messages, TheBoxesButtonsSpeakPortugueseAndGiveTheAnswerPressed)
{
    DialogMessageSink sink;
    struct Case {
        const char *press;
        Answer answer;
    };
    for (const Case &c : {Case{"Sim", Answer::Yes}, Case{"Não", Answer::No}, Case{"Cancelar", Answer::Cancel}}) {
        BoxAnswer box{QString::fromUtf8(c.press), {}};
        box.arm();
        EXPECT_EQ(sink.ask(QStringLiteral("Deseja gravar as alterações ???")), c.answer) << c.press;
        // Sorting makes the check independent of the order in which the box lays out its buttons.
        box.seen.sort();
        EXPECT_EQ(box.seen, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("Não"), QStringLiteral("Sim")}));
    }
    for (const bool yes : {true, false}) {
        BoxAnswer box{yes ? QStringLiteral("Sim") : QStringLiteral("Não"), {}};
        box.arm();
        EXPECT_EQ(sink.show(MessageKind::Confirmation, QStringLiteral("Confirma?")), yes);
        box.seen.sort();
        EXPECT_EQ(box.seen, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
    }
    for (const MessageKind kind : {MessageKind::Information, MessageKind::Error, MessageKind::Warning}) {
        BoxAnswer box{QStringLiteral("OK"), {}};
        box.arm();
        // Information, Error and Warning boxes carry only OK, and show gives false for them.
        EXPECT_FALSE(sink.show(kind, QStringLiteral("Aviso")));
        EXPECT_EQ(box.seen, QStringList{QStringLiteral("OK")});
    }
}

} // namespace
