#pragma once

// A picture of a DPL printer job (the command language of Datamax label printers) in
// label-formatting mode: what the thermal job and the tag templates send, read back and drawn in
// the printer's dot grid, so that an operator sees a label before it prints.

#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>

class QPainter;

namespace kv {

// A job that cannot be read at all: binary data, or a form that never ends.
class DplJobError : public Exception {
    using Exception::Exception;
};

// Print head resolutions the renderer knows the resident fonts of.
constexpr int DplDefaultDpi = 203;
bool IsDplResolution(int dpi);

// A record or command the renderer does not draw, by its line in the job (from 1).
struct DplProblem {
    int line = 0;
    QString message;
};

// One thing printed on a form, in dots. Positions count from the label's lower left corner,
// rows upwards, as the printer counts them.
struct DplElement {
    enum Kind { Text, Barcode, Line, Box };
    Kind kind = Text;
    int line = 0;      // of its record in the job
    int rotation = 1;  // 1 none, 2 90°, 3 180°, 4 270°, counter-clockwise about the origin
    QPoint origin;     // column, row
    QSize size;        // across and up before rotation
    // Text: the characters and their cell (width, height and gap in dots, multipliers applied).
    QString text;
    int cellWidth = 0;
    int cellHeight = 0;
    int cellGap = 0;
    // Barcode: one character per dot across, '1' bar, '0' space, '2' a short bar (Postnet);
    // the bars' height; the human-readable text under them, empty without.
    std::string modules;
    int barHeight = 0;
    QString humanReadable;
    // Box: the thickness of its top and bottom edges and of its sides.
    int edgeThickness = 0;
    int sideThickness = 0;

    // The area it covers, rotation applied, in the printer's upward coordinates.
    QRect footprint() const;
};

// One label form, from STX "L" to "E".
struct DplForm {
    int line = 0;       // of its STX "L"
    int quantity = 1;   // "Q": how many labels of it the printer prints
    QList<DplElement> elements;
};

struct DplJob {
    int dpi = DplDefaultDpi;
    QList<DplForm> forms;
    QList<DplProblem> problems; // in line order

    // The problems as text, one "linha N: ..." a line.
    QString problemReport() const;
};

// Reads a job as the printer would: lines ending in CR or CR LF, label formats between STX "L"
// and "E". Records and commands it does not know, and records whose data the printer would
// refuse, become problems. Throws DplJobError for bytes that are no text, a job without a form,
// and a form cut off before its "E". `dpi` is one of IsDplResolution.
DplJob ParseDplJob(const QByteArray &job, int dpi = DplDefaultDpi);

// The size of a picture of the form in dots: from the label's corner to the farthest element.
QSize DplFormSize(const DplForm &form);

// Draws the form in dots with its lower left corner at the lower left of `area`, black on what
// the painter has; elements beyond the area are clipped by it.
void PaintDplForm(QPainter &painter, const DplForm &form, const QRect &area);

// The form as a white image of DplFormSize, one pixel a dot.
QImage RenderDplForm(const DplForm &form);

// All forms of the job side by side, `gap` dots apart, on white; a null image for no form.
QImage RenderDplJob(const DplJob &job, int gap = 16);

} // namespace kv
