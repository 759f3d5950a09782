#pragma once

#include "host/LabelSpec.h"

#include <QImage>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPaintDevice;

namespace kv {

class TBarcode;

// Label measures are whole units: pixels = units x 4.3478 in extended precision, rounded to
// double, cut toward zero.
int UnitsToPixels(int units);

// A bitmap of the label or the sheet (`what` names it in the message). One past maxSide pixels
// a side or maxPixels in all, or that memory refuses, throws the platform's out-of-resources
// error instead of leaving a blank image to print.
QImage NewBitmap(long long width, long long height, long long maxSide, long long maxPixels,
                 const QString &what);

// The description on one line when it fits `width`, else on two: the first cut back (to a
// blank where it ends inside a word), the second from the first line's last character on.
std::vector<std::string> DescriptionLines(const std::string &description, int width,
                                          const std::function<int(const std::string &)> &textWidth);

// Paints the label on `device`, from its top left corner, in the label's pixels: white, then the
// description, the code with its text, the additional lines and the price, stacked from the top
// and centred. `bar` draws the code: the label sets its symbology (a label without a standard
// keeps the one it has), module, place, text, height and font, and its own settings (ratio,
// colours, turn, text shown) stay. The code is placed twice, the second time centred by the
// width of the first painting; the first starts from the width that `bar` last painted.
// Errors of the code text and of its encoding propagate.
void ComposeLabel(const LabelSpec &label, QPaintDevice &device, TBarcode &bar);

// The label as a bitmap of its size; a null image for a label without width or height (whose
// code is still encoded, with the same errors). A label past what a label printer prints throws
// the out-of-resources error before `bar` is touched.
QImage ComposeLabelImage(const LabelSpec &label, TBarcode &bar);

// Whether two labels compose the same picture: they differ at most in what only the label
// printers' jobs read (the price's value, the copies, the tag templates' texts).
bool ComposesAlike(const LabelSpec &a, const LabelSpec &b);

} // namespace kv
