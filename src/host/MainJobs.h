#pragma once

#include <QImage>
#include <QSize>

namespace kv {

class TMainBarcode;

// The size of a sheet in pixels, from the dialog's measures: columns of label cells across, rows
// of cells down. Either side may be 0 or less: such a sheet is empty.
QSize SheetSize(const TMainBarcode &dialog);

// The sheet: the preview's picture repeated in the dialog's columns and rows on white, the first
// row EMargemSuperior pixels down. A null image for an empty sheet. Recomposes nothing.
// Throws kv::Exception for a sheet too large to hold in memory.
QImage BuildSheetImage(const TMainBarcode &dialog);

} // namespace kv
