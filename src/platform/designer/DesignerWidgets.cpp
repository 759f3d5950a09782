/*
 * Supplies the visual pieces the form designer places on a form: the eight handle squares derived
 * from a rectangle, an overlay widget that lets the mouse through and hands all of its painting to
 * a callback, and a framed square that stands for a non-visual component. The overlay and the
 * placeholders are children of the form, and their owner keeps them stacked above the controls and
 * sized to the form.
 */
#include "platform/designer/DesignerWidgets.h"

#include <QPainter>

#include "platform/core/Component.h"

namespace kv {

namespace {

// Odd on purpose: HandleSize / 2 is 2, so a square starting 2 pixels before a centre point has
// that point as its middle pixel.
constexpr int HandleSize = 5;

// "TKvDataCenter" -> "KDC": the capitals after the class prefix, or the name's start.
QString abbreviationOf(const QObject *component)
{
    QString name = classNameOf(component);
    if (name.size() > 1 && name.at(0) == QLatin1Char('T') && name.at(1).isUpper())
        name.remove(0, 1);
    QString capitals;
    for (const QChar c : std::as_const(name))
        if (c.isUpper() && capitals.size() < 3)
            capitals.append(c);
    // At most three capitals are kept; a name without any capital, such as "timer", gives its
    // first three characters instead.
    return capitals.isEmpty() ? name.left(3) : capitals;
}

} // namespace

QList<QRect> grabHandles(const QRect &bounds)
{
    const int left = bounds.left(), right = bounds.right(), top = bounds.top(), bottom = bounds.bottom();
    // QRect::right() is left + width - 1, so for bounds at x 10 with width 11, right is 20 and
    // middleX is 10 + 5 = 15, the exact middle column.
    const int middleX = left + (bounds.width() - 1) / 2, middleY = top + (bounds.height() - 1) / 2;
    const QPoint centres[] = {{left, top},     {middleX, top},   {right, top}, {right, middleY},
                              {right, bottom}, {middleX, bottom}, {left, bottom}, {left, middleY}};
    QList<QRect> handles;
    for (const QPoint &c : centres)
        handles.append(QRect(c.x() - HandleSize / 2, c.y() - HandleSize / 2, HandleSize, HandleSize));
    return handles;
}

DesignerOverlay::DesignerOverlay(QWidget *form, std::function<void(QPainter &)> paint)
    : QWidget(form), paint_(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Matches the form only at construction; the designer's event filter resets the geometry on
    // each resize of the form.
    setGeometry(form->rect());
}

void DesignerOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint_(painter);
}

DesignerPlaceholder::DesignerPlaceholder(QObject *component, QWidget *form)
    : QFrame(form), component_(component), abbreviation_(abbreviationOf(component))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::NoFocus);
    resize(Size, Size);
    setToolTip(component->objectName());
    // The tool tip follows later renames of the component; component_ is a QPointer and reads null
    // once the component is destroyed.
    connect(component, &QObject::objectNameChanged, this, &QWidget::setToolTip);
}

void DesignerPlaceholder::paintEvent(QPaintEvent *event)
{
    // The raised frame is drawn first, then the text is centred inside the frame's contents
    // rectangle so that it does not cover the border.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(contentsRect(), Qt::AlignCenter, abbreviation_);
}

} // namespace kv
