/*
 * Sends input boxes and open-file dialogs to one process-wide answerer held in a shared pointer.
 * It starts as a Qt-backed answerer and can be swapped with setDialogAnswerer. The Qt answerer
 * shows real dialogs only under a widget application whose message sink is attended; otherwise it
 * answers as if cancelled.
 */
#include "platform/core/Dialogs.h"

#include "platform/core/Messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QStringList>

namespace kv {

namespace {

// A filter text of the class library as Qt's name filters ("Kv Report (*.rtm);;...").
QString QtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // The library separates patterns with semicolons, while Qt's name filters separate them
        // with spaces.
        patterns.replace(u';', u' ');
        // "*.*" means every file, with or without an extension.
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        filters.append(parts[i] + QLatin1String(" (") + patterns + u')');
    }
    return filters.join(QLatin1String(";;"));
}

QWidget *dialogParent()
{
    // A dialog sits over an open modal dialog if there is one, else over the active window.
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

// Shows Qt's dialogs while an operator can answer them; otherwise every dialog is cancelled.
class QtDialogAnswerer : public DialogAnswerer {
public:
    std::optional<QString> inputQuery(const QString &caption, const QString &prompt, const QString &value) override
    {
        if (!canShow())
            return std::nullopt;
        bool ok = false;
        const QString text = QInputDialog::getText(dialogParent(), caption, prompt, QLineEdit::Normal, value, &ok);
        // A cancel yields nothing, so InputBox falls back to the value it was given.
        return ok ? std::optional<QString>(text) : std::nullopt;
    }

    QString openFileName(const OpenFileRequest &request) override
    {
        if (!canShow())
            return {};
        QFileDialog dialog(dialogParent(), request.title, request.directory, QtNameFilters(request.filter));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt takes the default suffix without its leading dot, so ".rtm" becomes "rtm".
        QString suffix = request.defaultExt;
        if (suffix.startsWith(u'.'))
            suffix.remove(0, 1);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }

private:
    static bool canShow()
    {
        // Without a QApplication no widget can be shown, and an unattended sink means no operator
        // would answer.
        return qobject_cast<QApplication *>(QCoreApplication::instance()) && messageSink().attended();
    }
};

std::shared_ptr<DialogAnswerer> &currentAnswerer()
{
    static std::shared_ptr<DialogAnswerer> answerer = std::make_shared<QtDialogAnswerer>();
    return answerer;
}

} // namespace

DialogAnswerer &dialogAnswerer()
{
    return *currentAnswerer();
}

std::shared_ptr<DialogAnswerer> setDialogAnswerer(std::shared_ptr<DialogAnswerer> answerer)
{
    auto previous = currentAnswerer();
    // A null argument installs a fresh Qt answerer, so dialogAnswerer never dereferences null; the
    // previous answerer is returned so a caller can put it back.
    currentAnswerer() = answerer ? std::move(answerer) : std::make_shared<QtDialogAnswerer>();
    return previous;
}

QString InputBox(const QString &caption, const QString &prompt, const QString &value)
{
    return dialogAnswerer().inputQuery(caption, prompt, value).value_or(value);
}

QString OpenFileDialog(const OpenFileRequest &request)
{
    return dialogAnswerer().openFileName(request);
}

} // namespace kv
