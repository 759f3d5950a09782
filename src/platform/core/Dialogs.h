#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace kv {

// What an open-file dialog is asked: the folder it starts in, the class library's filter text
// ("Kv Report|*.rtm|Todos os Arquivos|*.*") and the extension given to a name typed without one.
struct OpenFileRequest {
    QString title;
    QString directory;
    QString filter;
    QString defaultExt;
};

// Where input boxes and file dialogs go. The default answerer shows Qt dialogs (and answers
// nothing when no operator can see them); tests install one with scripted answers, so that no
// test ever blocks on a dialog.
class DialogAnswerer {
public:
    virtual ~DialogAnswerer() = default;
    // The text entered, or nothing when the box was cancelled.
    virtual std::optional<QString> inputQuery(const QString &caption, const QString &prompt, const QString &value) = 0;
    // The file chosen, or an empty text when the dialog was cancelled.
    virtual QString openFileName(const OpenFileRequest &request) = 0;
};

DialogAnswerer &dialogAnswerer();
// Installs an answerer (null: the default one); returns the previous one.
std::shared_ptr<DialogAnswerer> setDialogAnswerer(std::shared_ptr<DialogAnswerer> answerer);

// The class library's input box: the text entered, or `value` when cancelled.
QString InputBox(const QString &caption, const QString &prompt, const QString &value);
// The open dialog: the file chosen, or empty when cancelled.
QString OpenFileDialog(const OpenFileRequest &request);

} // namespace kv
