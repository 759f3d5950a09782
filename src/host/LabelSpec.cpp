/*
 * Maps the dialog's standard list text to its row of LabelStandards and builds the code text that
 * each printing path uses. Both lookups scan the table's three rows in order, and BarcodeText
 * picks among three results: the typed code, an EAN code with its check digit, or a padded Code
 * 128 code.
 */
#include "host/LabelSpec.h"

#include "shared/KvRoutines.h"

namespace kv {

// Compares the whole text exactly, so "EAN13" without its space gives None.
LabelStandard LabelStandardOf(QStringView text)
{
    for (const LabelStandardRow &row : LabelStandards)
        if (text == row.text)
            return row.standard;
    return LabelStandard::None;
}

const LabelStandardRow *StandardRow(LabelStandard standard)
{
    for (const LabelStandardRow &row : LabelStandards)
        if (row.standard == standard)
            return &row;
    return nullptr;
}

QString BarcodeText(const LabelSpec &label)
{
    // With no size, the typed code is returned whatever the standard, even None.
    if (label.size.isEmpty())
        return label.productCode;
    const LabelStandardRow *row = StandardRow(label.standard);
    // A size with standard None gives an empty code.
    if (!row)
        return QString();
    // The size is not part of an EAN code.
    if (row->eanLength > 0)
        return AddEanCheckDigit(label.productCode, row->eanLength);
    // Code 128 with a size: the size is brought to sizeWidth by PadLeft with spaces and appended
    // to the product code.
    QString code = label.productCode + PadLeft(label.size, QStringLiteral(" "), label.sizeWidth);
    // With a colourCodeWidth of 0, the colour code is left out even when one is typed.
    if (label.colourCodeWidth != 0)
        code += PadLeft(label.colourCode, QStringLiteral(" "), label.colourCodeWidth);
    return code;
}

} // namespace kv
