#include "platform/core/Messages.h"

#include "platform/core/Exceptions.h"
#include "platform/core/TextCodec.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace kv {

namespace {

std::shared_ptr<MessageSink> defaultSinkForEnvironment()
{
    if (qEnvironmentVariable("KV_MESSAGES").compare(QLatin1String("stderr"), Qt::CaseInsensitive) == 0)
        return std::make_shared<StderrMessageSink>();
    return std::make_shared<DialogMessageSink>();
}

std::shared_ptr<MessageSink> &currentSink()
{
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
    auto previous = currentSink();
    currentSink() = sink ? std::move(sink) : defaultSinkForEnvironment();
    return previous;
}

bool DialogMessageSink::show(MessageKind kind, const QString &text)
{
    // Without a widget application (no display for one) a box cannot be shown.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return StderrMessageSink().show(kind, text);
    QWidget *parent =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    case MessageKind::Information:
        QMessageBox::information(parent, title, text);
        return false;
    case MessageKind::Error:
        QMessageBox::critical(parent, title, text);
        return false;
    case MessageKind::Warning:
        QMessageBox::warning(parent, title, text);
        return false;
    case MessageKind::Confirmation:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    return false;
}

Answer DialogMessageSink::ask(const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return MessageSink::ask(text);
    QWidget *parent =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    switch (QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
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
    static const char *const prefixes[] = {"info", "error", "confirm", "warning"};
    // One line per message: line breaks inside the text become " | ", other control characters
    // escapes.
    QString line = text;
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
