#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QTabWidget;

namespace kv {

// A palette button: a flat speed button that carries the class it places (empty for the
// pointer, which places nothing).
class TPaletteButton : public QToolButton {
    Q_OBJECT
public:
    explicit TPaletteButton(QWidget *parent, const QString &componentClass);
    const QString &ComponentClass() const { return componentClass_; }

private:
    QString componentClass_;
};

using TPaletteClick = std::function<void(TPaletteButton *sender)>;

// The picture stored under a name (a class name, "TCOMPONENT", "EDITMODE"), compared without
// regard to case; null when there is none of that name.
QPixmap GlyphResource(const QString &name);

// A new button on `sheet` at (left, top), 28 x 28. A class button shows the class's glyph (the
// "TCOMPONENT" one when it has none) and the class name without its first letter as hint; the
// pointer button shows "EDITMODE" and starts pressed.
TPaletteButton *CreatePaletteButton(QWidget *sheet, const QString &componentClass, int left, const TPaletteClick &onClick,
                                    int top = 0);
// A new page with the pointer and one button per class; classes the program does not know are
// left out.
QWidget *CreatePalettePage(QTabWidget *page, const QString &caption, const QStringList &classes,
                           const TPaletteClick &onClick);
// Every page's pointer button pressed.
void ResetPalette(QTabWidget *page);

} // namespace kv
