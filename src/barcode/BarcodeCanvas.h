#pragma once

// What the barcode painter needs of a canvas. Plain C++, so that the engine paints on a label
// bitmap, a printer or an SVG through small adapters.

#include <cstdint>
#include <string>

namespace kv::bc {

struct CanvasPoint {
    int x;
    int y;
};

// Colours as 0xRRGGBB.
using CanvasColor = uint32_t;

class BarcodeCanvas {
public:
    virtual ~BarcodeCanvas() = default;

    // Saves and restores the font, pen and brush.
    virtual void saveState() = 0;
    virtual void restoreState() = 0;

    virtual void setPenColor(CanvasColor colour) = 0;
    virtual void setBrushColor(CanvasColor colour) = 0;
    virtual void setPenWidth(int width) = 0;
    // Face and size in points; texts are single-byte (Windows-1252) strings.
    virtual void setFont(const std::string &face, int pointSize) = 0;

    // Fills the polygon with the brush and outlines it with the pen.
    virtual void polygon(const CanvasPoint (&corners)[4]) = 0;
    // Fills the pixels from (left, top) to (right, bottom), both included, in `colour`; pen and
    // brush stay as they are. The pixels are those of a polygon on the four corners outlined with
    // a pen of width 1.
    virtual void fillRect(int left, int top, int right, int bottom, CanvasColor colour) = 0;
    // Fills the same pixels in stripes one pixel wide: with `alongRows` the column left + i takes
    // colours[i], else the row top + i does.
    virtual void fillStripes(int left, int top, int right, int bottom, bool alongRows,
                             const CanvasColor *colours) = 0;
    // Writes `text` in the font's colour (black) with its top-left corner at (x, y), on an opaque
    // box in the brush colour; the pen does not colour text.
    virtual void textOut(int x, int y, const std::string &text) = 0;
    virtual int textWidth(const std::string &text) = 0;
};

} // namespace kv::bc
