#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kv {

class TMainBarcode;

// What a sheet of labels is made of: the composed label and the layout and print settings of the
// label dialog, as entered (measures may be 0 or less, or huge).
struct SheetValues {
    QImage label;           // the preview's picture
    int previewWidth = 0;   // pixels: a column starts this and columnGap after the last
    int labelWidth = 0;     // label units (the label's cell across)
    int labelHeight = 0;    // label units (the bars' height, the cell's height)
    int columnGap = 0;      // pixels between columns
    int rowGap = 0;         // label units between rows
    int topMargin = 0;      // pixels above the first row
    int bottomMargin = 0;   // label units, counted twice in a cell's height
    int columns = 0;
    int rows = 0;
    int copies = 1;
    QString title;          // the print job's title
};

// The sheet the label dialog's fields describe now; the label is the preview as it stands.
SheetValues SheetValuesOf(const TMainBarcode &dialog);

// The size of a sheet in pixels: columns of label cells across, rows of cells down. Either side
// may be 0 or less: such a sheet is empty.
QSize SheetSize(const SheetValues &values);

// The sheet: the label repeated in its columns and rows on white, the first row topMargin
// pixels down. A null image for an empty sheet. Throws kv::Exception for a sheet too large to
// hold in memory.
QImage BuildSheetImage(const SheetValues &values);

} // namespace kv
