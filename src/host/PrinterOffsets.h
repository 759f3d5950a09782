#pragma once

#include <QString>

namespace kv {

// How far a label printer's job moves everything it prints, in the job's own position units
// (hundredths of an inch in the printer's default mode): rows up, columns to the right. Each
// configured port keeps its own, so that two printers of one shop can each be nudged.
struct PrinterOffsets {
    int row = 0;
    int column = 0;

    bool isZero() const { return row == 0 && column == 0; }
    bool operator==(const PrinterOffsets &) const = default;
};

// Offsets beyond this either way would move a label off any printer's head.
constexpr int MaxPrinterOffset = 999;

// The section of Za_Zavevoz.ini that keeps them: keys "PORT.Linha" and "PORT.Coluna".
inline const QString PrinterOffsetsSection = QStringLiteral("Deslocamentos");

// Whether a port text can name its offsets in the settings file: not empty, and without the
// characters that would end or break a key there. Other ports always print without offsets.
bool HasStorableOffsets(const QString &port);

// The offsets of a port in the settings file `iniFile`: 0 when absent, unreadable or for a port
// without storable offsets; values beyond MaxPrinterOffset are brought back to it.
PrinterOffsets ReadPrinterOffsets(const QString &iniFile, const QString &port);

// Stores the offsets of a port (removing its keys when both are 0); nothing for a port without
// storable offsets. Throws EInOutError when the file cannot be written.
void WritePrinterOffsets(const QString &iniFile, const QString &port, PrinterOffsets offsets);

// A format record (15 characters of head, then its data) with its row and column moved by the
// offsets; unchanged with no offsets. A position that would leave 0..9999 ends the operation
// with a message (MsgAbortText) rather than sending a record the printer misreads.
QString OffsetRecord(const QString &record, PrinterOffsets offsets);

} // namespace kv
