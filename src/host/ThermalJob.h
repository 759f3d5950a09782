#pragma once

#include "host/LabelSpec.h"
#include "host/PrinterOffsets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv {

// What the thermal printer's form prints: six labels in two bands of three.
struct ThermalJobValues {
    QString description;
    QString code;           // the code text, drawn by the printer as a barcode
    QStringList additional; // the additional-data lines; none: no data and no price
    QString price;          // the price text of the labels with additional data
    int copies = 1;         // MinJobCopies..MaxJobCopies
    char symbology = ThermalCodeSymbology; // the printer's letter for the code's symbology
    PrinterOffsets offsets; // of the printer's port, added to every record's position
};

// What the thermal printer prints of a label: its description, code text, copies, and the
// additional lines with the price when there are lines. An error of the code text propagates.
ThermalJobValues ThermalJobValuesOf(const LabelSpec &label);

// The records of the additional-data lines of one label column, in line order: line c at row
// (base - 100 c) / 10, each ending in CR. A line whose row would fall below the label is left
// out: the printer would place it at a position that does not exist.
QString AdditionalDataRecords(const QStringList &lines, const QString &column, int base);

// The whole DPL stream of one form in label-formatting mode, in Windows-1252: set-up, the six
// descriptions and codes, the additional data and prices when there are lines, the quantity
// and the end. Every record's position moves by the offsets (a record they would move off the
// label ends the operation with a message). Copies outside MinJobCopies..MaxJobCopies end the operation with a message
// (CheckJobCopies) before anything is built.
QByteArray BuildThermalJob(const ThermalJobValues &values);

} // namespace kv
