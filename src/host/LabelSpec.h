#pragma once

#include "barcode/Barcode.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kv {

// The symbology the label dialog offers, by its item in the list; None for any other text.
enum class LabelStandard { None, Ean13, Ean8, Code128 };

// What one of the dialog's standards means to each path that prints a label.
struct LabelStandardRow {
    LabelStandard standard;
    QLatin1StringView text;         // the item of the dialog's list
    TBarcode::TBarcodeType symbology; // the composed label's code
    // With a size: the code completed with its EAN check digit to this length; 0: the size
    // (and the colour code) follow the code instead.
    int eanLength;
    // A tag job that prints the code without its check digit cuts a dialog code of exactly this
    // many characters by its last one; 0: never.
    int tagCutLength;
    char thermalSymbology; // the code records' symbology letter in the thermal job
};

// The thermal job's code records have always named this symbology, whatever the standard.
inline constexpr char ThermalCodeSymbology = 'G';

// The dialog's standards, in the order of its list.
inline constexpr std::array<LabelStandardRow, 3> LabelStandards = {{
    {LabelStandard::Ean13, QLatin1StringView("EAN 13"), TBarcode::bcCodeEAN13, 13, 13, ThermalCodeSymbology},
    {LabelStandard::Ean8, QLatin1StringView("EAN 8"), TBarcode::bcCodeEAN8, 8, 0, ThermalCodeSymbology},
    {LabelStandard::Code128, QLatin1StringView("CODE 128"), TBarcode::bcCode128A, 0, 0, ThermalCodeSymbology},
}};

// The standard of a list text, compared exactly; None for any other text.
LabelStandard LabelStandardOf(QStringView text);
// The row of a standard; null for None.
const LabelStandardRow *StandardRow(LabelStandard standard);

// Everything one label is made of, as the operator entered it: measures may be 0 or less, or
// huge, and the composer and the jobs cope.
struct LabelSpec {
    // Measures, in label units unless said otherwise.
    int width = 0;
    int height = 0;
    int barHeight = 0; // the code's height
    int module = 0;    // the narrowest bar, in pixels
    int fontSize = 0;  // every label text, in points
    QString fontName;

    bool printDescription = false;
    bool printCode = false;
    bool printAdditional = false;
    bool printPrice = false;

    QString description;
    LabelStandard standard = LabelStandard::None;
    QString productCode;
    QString size;
    QString colourCode;
    int sizeWidth = 0;       // the size's width in a Code 128 code
    int colourCodeWidth = 0; // the colour code's width in a Code 128 code; 0 leaves it out
    QStringList additional;  // one line each
    // The composed label prints the price as its field shows it; the label printers' jobs print
    // its value. They differ while the operator types.
    QString priceText;
    double price = 0;
    int copies = 0;

    // What only the tag templates print.
    QString reference;
    QString colourDescription;
    QString group;
    QString supplier;

    bool operator==(const LabelSpec &) const = default;
};

// The code text that every printing path encodes or prints: the product code as typed without a
// size; with one, an EAN code with its check digit, or a Code 128 code followed by the size and
// the colour code; empty with a size and no standard. An EAN code with a non-digit ends the
// operation with a message (MsgAbort).
QString BarcodeText(const LabelSpec &label);

} // namespace kv
