#pragma once

// A report laid out: pages of drawing primitives in millimetres, made once by the layout and
// painted unchanged on any paint device (preview, printer, PDF, image).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace kv {

class TppReport;

struct TppPrimitive {
    enum Kind { Text, Line, Rectangle, Image, Bars };
    Kind kind = Text;
    QRectF rect;               // mm on the page; a line runs from its top left to its bottom right
    QString text;              // Text: one line, never wrapped at paint time
    QFont font;                // Text
    int alignment = 0;         // Text: Qt::Alignment flags within rect
    QColor pen;                // Text, Line, Rectangle outline; invalid or transparent: none
    QColor brush;              // Rectangle fill; transparent: none
    double lineWidth = 0;      // Line, Rectangle: mm
    QImage image;              // Image: drawn into rect
    std::vector<QRectF> bars;  // Bars: the bars in mm on the page, painted in pen
};

struct TppLaidOutPage {
    QSizeF sizeMm;
    std::vector<TppPrimitive> primitives;
};

class TppLaidOutReport {
public:
    std::vector<TppLaidOutPage> pages;
    QString documentName;

    int PageCount() const { return static_cast<int>(pages.size()); }
    // Paints page `index` over the whole of the painter's device, which shows the page's size.
    void PaintPage(QPainter &painter, int index) const;
    // The page as an image of `dotsPerInch`, white paper.
    QImage PageImage(int index, int dotsPerInch) const;
};

} // namespace kv
