/*
 * Builds the component palette pages. Each tab page gets a pointer button and one checkable button
 * per registered class, all sharing one exclusive button group per page. Glyphs come from a fixed
 * table of painting routines keyed by upper-case name; GlyphResource paints each one on first
 * request into a cached 24 x 24 transparent pixmap. Clicks go to the caller's TPaletteClick with
 * the pressed button. ResetPalette presses every page's pointer, and the group then releases that
 * page's class button.
 */
#include "customisation/FDCmpPal.h"

#include "platform/core/ClassRegistry.h"

#include <QButtonGroup>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>

namespace kv {

namespace {

// Buttons are 28 x 28 around a 24 x 24 glyph. CreatePalettePage spaces class buttons by the
// pointer's width, so this size also sets their pitch.
constexpr int ButtonSize = 28;
constexpr int GlyphSize = 24;
// The gap between the pointer and the first class button.
constexpr int PointerGap = 4;

using Drawing = void (*)(QPainter &);

// Bold text centred in the glyph square. The font is set on the painter itself, so anything drawn
// later with the same painter keeps it.
void drawText(QPainter &p, const QString &text, int pixelSize)
{
    QFont font = p.font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, GlyphSize, GlyphSize), Qt::AlignCenter, text);
}

// Our own small pictures, drawn once on first use.
const QHash<QString, Drawing> &drawings()
{
    // Keys must be upper case because GlyphResource upper-cases the name before looking it up; a
    // mixed-case key here would never be found. Each routine paints with a pen already set to
    // black.
    static const QHash<QString, Drawing> table{
        {QStringLiteral("EDITMODE"),
         [](QPainter &p) {
             QPainterPath arrow;
             arrow.moveTo(7, 3);
             arrow.lineTo(7, 20);
             arrow.lineTo(11, 16);
             arrow.lineTo(14, 22);
             arrow.lineTo(16, 21);
             arrow.lineTo(13, 15);
             arrow.lineTo(18, 15);
             arrow.closeSubpath();
             p.setBrush(Qt::white);
             p.drawPath(arrow);
         }},
        {QStringLiteral("TCOMPONENT"),
         [](QPainter &p) {
             p.setBrush(QColor(0x70, 0x90, 0xC0));
             p.drawRect(5, 8, 12, 12);
             p.setBrush(QColor(0xB0, 0xC8, 0xE8));
             p.drawPolygon(QPolygon({{5, 8}, {9, 4}, {21, 4}, {17, 8}}));
             p.setBrush(QColor(0x50, 0x70, 0xA0));
             p.drawPolygon(QPolygon({{17, 8}, {21, 4}, {21, 16}, {17, 20}}));
         }},
        {QStringLiteral("TLABEL"), [](QPainter &p) { drawText(p, QStringLiteral("A"), 18); }},
        {QStringLiteral("TEDIT"),
         [](QPainter &p) {
             p.setBrush(Qt::white);
             p.drawRect(2, 7, 19, 10);
             p.drawLine(6, 9, 6, 15);
         }},
        {QStringLiteral("TPANEL"),
         [](QPainter &p) {
             p.setBrush(QColor(0xD4, 0xD0, 0xC8));
             p.drawRect(3, 5, 17, 13);
             p.setPen(Qt::white);
             p.drawLine(4, 6, 19, 6);
             p.drawLine(4, 6, 4, 17);
         }},
        {QStringLiteral("TGROUPBOX"),
         [](QPainter &p) {
             p.drawRect(3, 7, 17, 13);
             p.fillRect(6, 5, 8, 4, Qt::white);
             p.drawLine(7, 7, 12, 7);
         }},
        {QStringLiteral("TDATASOURCE"),
         [](QPainter &p) {
             p.setBrush(QColor(0xE0, 0xC0, 0x60));
             p.drawRect(6, 6, 12, 13);
             p.drawEllipse(6, 3, 12, 6);
             p.drawEllipse(6, 16, 12, 6);
         }},
        {QStringLiteral("TKVDBGRID"),
         [](QPainter &p) {
             // A white frame split by row lines at y 9 and 14 and one column line at x 9.
             p.setBrush(Qt::white);
             p.drawRect(3, 4, 17, 15);
             for (int y = 9; y < 19; y += 5)
                 p.drawLine(3, y, 20, y);
             p.drawLine(9, 4, 9, 19);
         }},
    };
    return table;
}

} // namespace

TPaletteButton::TPaletteButton(QWidget *parent, const QString &componentClass)
    : QToolButton(parent), componentClass_(componentClass)
{
}

QPixmap GlyphResource(const QString &name)
{
    // Holds only glyphs that were found. A name with no drawing is looked up again on every call
    // and yields a null pixmap each time.
    static QHash<QString, QPixmap> drawn;
    const QString key = name.toUpper();
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    const Drawing drawing = drawings().value(key);
    if (!drawing)
        return {};
    QPixmap pixmap(GlyphSize, GlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    drawing(painter);
    painter.end();
    drawn.insert(key, pixmap);
    return pixmap;
}

TPaletteButton *CreatePaletteButton(QWidget *sheet, const QString &componentClass, int left, const TPaletteClick &onClick,
                                    int top)
{
    auto *button = new TPaletteButton(sheet, componentClass);
    QPixmap glyph;
    // For a class button, a class without its own glyph falls back to TCOMPONENT, and the hint
    // drops the first letter, so "TLABEL" shows "LABEL".
    if (!componentClass.isEmpty()) {
        glyph = GlyphResource(componentClass);
        if (glyph.isNull())
            glyph = GlyphResource(QStringLiteral("TCOMPONENT"));
        button->setToolTip(componentClass.mid(1));
    } else {
        glyph = GlyphResource(QStringLiteral("EDITMODE"));
    }
    button->setIcon(glyph);
    button->setIconSize(glyph.size());
    button->setCheckable(true);
    button->setChecked(componentClass.isEmpty());
    button->setGeometry(left, top, ButtonSize, ButtonSize);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // One button of a page pressed at a time.
    auto *group = sheet->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
    // The first button of a sheet creates the group, and later buttons find it as a direct child
    // of the sheet. All buttons of a sheet thus share one group, and QButtonGroup is exclusive by
    // default.
    if (!group)
        group = new QButtonGroup(sheet);
    group->addButton(button);
    // The button is the context object, so the connection ends with the button. An empty onClick
    // is ignored.
    QObject::connect(button, &QToolButton::clicked, button, [button, onClick] {
        if (onClick)
            onClick(button);
    });
    button->show();
    return button;
}

QWidget *CreatePalettePage(QTabWidget *page, const QString &caption, const QStringList &classes, const TPaletteClick &onClick)
{
    auto *sheet = new QWidget(page);
    // The pointer sits at left 0, and class button k goes to (k + 1) × 28 + 4: the first at 32,
    // the second at 60. k counts only placed buttons, so skipped classes leave no gap.
    const TPaletteButton *pointer = CreatePaletteButton(sheet, QString(), 0, onClick);
    int k = 0;
    for (const QString &componentClass : classes) {
        // A class that the program does not have yet has no button.
        if (!IsClassRegistered(componentClass))
            continue;
        CreatePaletteButton(sheet, componentClass, (k + 1) * pointer->width() + PointerGap, onClick);
        ++k;
    }
    page->addTab(sheet, caption);
    return sheet;
}

void ResetPalette(QTabWidget *page)
{
    // Pressing the pointer lets the page's exclusive group release any class button that was down.
    // No onClick runs, since setChecked does not emit clicked.
    for (int i = 0; i < page->count(); ++i)
        for (TPaletteButton *button : page->widget(i)->findChildren<TPaletteButton *>())
            if (button->ComponentClass().isEmpty())
                button->setChecked(true);
}

} // namespace kv
