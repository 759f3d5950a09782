#pragma once

#include "platform/core/Messages.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Records every message and beep instead of showing it; confirmations take scripted answers
// (No once the script runs out). Installed for the lifetime of the object.
class RecordingSink : public kv::MessageSink {
public:
    struct Message {
        kv::MessageKind kind;
        QString text;
    };

    bool show(kv::MessageKind kind, const QString &text) override
    {
        messages.append({kind, text});
        if (kind == kv::MessageKind::Confirmation && whileAsking)
            whileAsking();
        if (kind != kv::MessageKind::Confirmation || answers.isEmpty())
            return false;
        return answers.takeFirst();
    }
    // Questions are recorded as confirmations and take the scripted choices (No once they run out).
    kv::Answer ask(const QString &text) override
    {
        messages.append({kv::MessageKind::Confirmation, text});
        if (whileAsking)
            whileAsking();
        return choices.isEmpty() ? kv::Answer::No : choices.takeFirst();
    }
    void beep(kv::BeepKind kind) override { beeps.append(kind); }

    QList<Message> messages;
    QList<kv::BeepKind> beeps;
    QList<bool> answers;
    QList<kv::Answer> choices;
    // What the user does while a question is open, before it takes its scripted answer.
    std::function<void()> whileAsking;
};

// Installs a RecordingSink for a scope and puts the previous sink back afterwards.
class ScopedRecordingSink {
public:
    ScopedRecordingSink() : sink_(std::make_shared<RecordingSink>()), previous_(kv::setMessageSink(sink_)) {}
    ~ScopedRecordingSink() { kv::setMessageSink(previous_); }
    RecordingSink *operator->() const { return sink_.get(); }
    RecordingSink &operator*() const { return *sink_; }

private:
    std::shared_ptr<RecordingSink> sink_;
    std::shared_ptr<kv::MessageSink> previous_;
};
