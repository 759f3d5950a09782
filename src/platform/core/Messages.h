#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace kv {

enum class MessageKind { Information, Error, Confirmation, Warning };
enum class BeepKind { SystemBeep, ErrorSound };
// The answers to a question that may also be cancelled.
enum class Answer { Yes, No, Cancel };

// Where every message to the user goes. The default sink shows message boxes (lines on
// standard error while the process has no widget application to show them); with
// KV_MESSAGES=stderr in the environment each message is one line on standard error and every
// confirmation answers No, so that nothing ever waits for an operator. Tests install a
// recording sink.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Returns True for Yes on a confirmation; other kinds return False.
    virtual bool show(MessageKind kind, const QString &text) = 0;
    // A question answered Yes, No or Cancel; a sink without a Cancel asks a confirmation.
    virtual Answer ask(const QString &text)
    {
        return show(MessageKind::Confirmation, text) ? Answer::Yes : Answer::No;
    }
    virtual void beep(BeepKind kind) = 0;
    // False when no operator is there to answer, so nothing may wait for one.
    virtual bool attended() const { return true; }
};

MessageSink &messageSink();
// Installs a sink (null: the default one for this environment); returns the previous one.
std::shared_ptr<MessageSink> setMessageSink(std::shared_ptr<MessageSink> sink);

class DialogMessageSink : public MessageSink {
public:
    bool show(MessageKind kind, const QString &text) override;
    Answer ask(const QString &text) override;
    void beep(BeepKind kind) override;
};

class StderrMessageSink : public MessageSink {
public:
    bool show(MessageKind kind, const QString &text) override;
    void beep(BeepKind kind) override;
    bool attended() const override { return false; }
};

// Runs one user action the way the application object's default handler does: the silent
// abort ends it quietly, any other exception is shown in an error box. Returns False when the
// action ended with an exception.
bool runGuarded(const std::function<void()> &action);

} // namespace kv
