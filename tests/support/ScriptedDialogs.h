#pragma once

#include "platform/core/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Answers input boxes and file dialogs from scripts instead of showing them, and records what
// they were asked. Once a script runs out, boxes and dialogs are cancelled.
class ScriptedDialogs : public kv::DialogAnswerer {
public:
    struct Input {
        QString caption;
        QString prompt;
        QString value;
    };

    std::optional<QString> inputQuery(const QString &caption, const QString &prompt, const QString &value) override
    {
        inputsAsked.append({caption, prompt, value});
        return inputs.isEmpty() ? std::nullopt : inputs.takeFirst();
    }
    QString openFileName(const kv::OpenFileRequest &request) override
    {
        filesAsked.append(request);
        return files.isEmpty() ? QString() : files.takeFirst();
    }

    QList<std::optional<QString>> inputs;
    QStringList files;
    QList<Input> inputsAsked;
    QList<kv::OpenFileRequest> filesAsked;
};

// Installs ScriptedDialogs for a scope and puts the previous answerer back afterwards.
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs()
        : dialogs_(std::make_shared<ScriptedDialogs>()), previous_(kv::setDialogAnswerer(dialogs_))
    {
    }
    ~ScopedScriptedDialogs() { kv::setDialogAnswerer(previous_); }
    ScriptedDialogs *operator->() const { return dialogs_.get(); }

private:
    std::shared_ptr<ScriptedDialogs> dialogs_;
    std::shared_ptr<kv::DialogAnswerer> previous_;
};
