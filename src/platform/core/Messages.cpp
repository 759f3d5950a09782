/*
 * Keeps one process-wide message sink, which is chosen on first use from KV_MESSAGES and can be
 * replaced with setMessageSink. The file also implements the two built-in sinks. DialogMessageSink
 * shows QMessageBox boxes on the top window, and falls back to standard-error lines when no
 * QApplication exists. StderrMessageSink prints one escaped line per message. runGuarded runs a
 * user action and reports Exception and std::exception errors through the current sink.
 */
#include "platform/core/Messages.h"

#include "platform/core/Exceptions.h"
#include "platform/core/TextCodec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace kv {

namespace {

std::shared_ptr<MessageSink> defaultSinkForEnvironment()
{
    // Only the value stderr, in any letter case, selects the standard-error sink; an unset
    // variable or any other value gives dialogs.
    if (qEnvironmentVariable("KV_MESSAGES").compare(QLatin1String("stderr"), Qt::CaseInsensitive) == 0)
        return std::make_shared<StderrMessageSink>();
    return std::make_shared<DialogMessageSink>();
}

std::shared_ptr<MessageSink> &currentSink()
{
    // A function-local static, so the sink is built on first use and not during static
    // initialisation.
    static std::shared_ptr<MessageSink> sink = defaultSinkForEnvironment();
    return sink;
}

} // namespace

MessageSink &messageSink()
{
    return *currentSink();
}

std::shared_ptr<MessageSink> setMessageSink(std::shared_ptr<MessageSink> sink)
{
    // The previous sink comes back as a shared_ptr, so a caller that restores it later keeps it
    // alive meanwhile.
    auto previous = currentSink();
    currentSink() = sink ? std::move(sink) : defaultSinkForEnvironment();
    return previous;
}

namespace {

// The window a box belongs to: the modal window on top, else the active one.
QWidget *boxParent()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

// Shows a box whose buttons speak the program's language, whatever translations of Qt are
// installed; returns the button pressed.
QMessageBox::StandardButton execBox(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, boxParent());
    static const struct {
        QMessageBox::StandardButton button;
        const char *text;
    } captions[] = {{QMessageBox::Yes, "Sim"}, {QMessageBox::No, "Não"}, {QMessageBox::Cancel, "Cancelar"},
                    {QMessageBox::Ok, "OK"}};
    // Only the buttons the box has are renamed, because box.button gives null for the others.
    for (const auto &caption : captions)
        if (QAbstractButton *button = box.button(caption.button))
            button->setText(QString::fromUtf8(caption.text));
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
}

} // namespace

bool DialogMessageSink::show(MessageKind kind, const QString &text)
{
    // Without a widget application (no display for one) a box cannot be shown.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return StderrMessageSink().show(kind, text);
    switch (kind) {
    case MessageKind::Information:
        execBox(QMessageBox::Information, text, QMessageBox::Ok);
        return false;
    case MessageKind::Error:
        execBox(QMessageBox::Critical, text, QMessageBox::Ok);
        return false;
    case MessageKind::Warning:
        execBox(QMessageBox::Warning, text, QMessageBox::Ok);
        return false;
    case MessageKind::Confirmation:
        // Only a Yes press returns true; No or any other way of closing gives false.
        return execBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    return false;
}

Answer DialogMessageSink::ask(const QString &text)
{
    // The base ask calls show, which finds no widget application either and so prints a line and
    // answers No.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return MessageSink::ask(text);
    switch (execBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // NoButton and any other result also become Cancel.
    default:
        return Answer::Cancel;
    }
}

void DialogMessageSink::beep(BeepKind)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

bool StderrMessageSink::show(MessageKind kind, const QString &text)
{
    // Indexed by the enum's value, so the order must follow MessageKind: Information, Error,
    // Confirmation, Warning.
    static const char *const prefixes[] = {"info", "error", "confirm", "warning"};
    // One line per message: line breaks inside the text become " | ", other control characters
    // escapes.
    QString line = text;
    // CRLF is replaced first, so a Windows line break becomes one separator and not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    line.replace(QLatin1Char('\r'), QLatin1String(" | "));
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    std::fprintf(stderr, "%s: %s\n", prefixes[static_cast<int>(kind)],
                 escapeControlCharacters(line).toUtf8().constData());
    std::fflush(stderr);
    return false; // no operator: every confirmation answers No
}

void StderrMessageSink::beep(BeepKind) {}

bool runGuarded(const std::function<void()> &action)
{
    // Exceptions of any other type are not caught and leave runGuarded.
    try {
        action();
        return true;
    } catch (const EAbort &) {
        return false;
    } catch (const Exception &e) {
        messageSink().show(MessageKind::Error, e.message());
    } catch (const std::exception &e) {
        messageSink().show(MessageKind::Error, QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace kv
