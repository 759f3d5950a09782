#pragma once

#include "host/Main.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs `call`, which opens the label dialog modally; `whileOpen` runs on the open dialog, which is
// then closed with "Sair", as the operator closes it. Returns whether the dialog was shown at all.
inline bool whileDialogOpen(const std::function<void()> &call,
                            const std::function<void(kv::TMainBarcode &)> &whileOpen = {})
{
    bool shown = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<kv::TMainBarcode *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer.stop();
        shown = true;
        if (whileOpen)
            whileOpen(*dialog);
        dialog->SpeedButton2->click();
    });
    timer.start();
    call();
    return shown;
}
