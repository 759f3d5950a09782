#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace kv {

// The eight grab handles around a control's bounds, clockwise from the top-left corner: squares
// centred on the corners and on the middles of the edges.
QList<QRect> grabHandles(const QRect &bounds);

// Covers the designed form above its controls and paints the designer's marks; the mouse goes
// through it to the controls beneath.
class DesignerOverlay : public QWidget {
public:
    DesignerOverlay(QWidget *form, std::function<void(QPainter &)> paint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(QPainter &)> paint_;
};

// Stands for a non-visual component on the designed form while designing: a small framed square
// with an abbreviation of the class, and the component's name as tool tip.
class DesignerPlaceholder : public QFrame {
public:
    static constexpr int Size = 28;

    DesignerPlaceholder(QObject *component, QWidget *form);
    QObject *Component() const { return component_; }
    const QString &Abbreviation() const { return abbreviation_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QObject> component_;
    QString abbreviation_;
};

} // namespace kv
