#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

// Counts the Return keys that reach the form (a key that the control passes on goes up to it).
class KeyWatch : public QObject {
public:
    int returns = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return)
            ++returns;
        return false;
    }
};
