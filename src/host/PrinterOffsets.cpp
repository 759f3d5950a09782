/*
 * Reads, stores and applies per-port printer offsets, kept in one ini section under keys built
 * from the port text. HasStorableOffsets gates both reading and writing, so a port text that would
 * break a key is never looked up or written. Values are clamped to ±MaxPrinterOffset both when
 * read and when written. OffsetRecord then rewrites the row and column fields of each format
 * record.
 */
#include "host/PrinterOffsets.h"

#include "platform/core/IniFile.h"
#include "shared/KvRoutines.h"

#include <algorithm>

namespace kv {

namespace {

QString rowKey(const QString &port)
{
    return port + QLatin1String(".Linha");
}

QString columnKey(const QString &port)
{
    return port + QLatin1String(".Coluna");
}

int bounded(int offset)
{
    return std::clamp(offset, -MaxPrinterOffset, MaxPrinterOffset);
}

// A position field of a record moved by `offset`, in its four digits.
QString movedPosition(const QString &record, int from, int offset, const QString &what)
{
    // Characters 8–11 hold the row and 12–15 the column; for "111100000760010" that is "0076" and
    // "0010", and a row offset of 5 gives "0081".
    const QString field = record.mid(from, 4);
    bool ok = false;
    const int position = field.toInt(&ok);
    const int moved = position + offset;
    // A record too short to hold the field, a field that is not a number, or a result outside four
    // digits all abort.
    if (!ok || field.size() != 4 || moved < 0 || moved > 9999)
        MsgAbortText(QStringLiteral("O deslocamento de %1 %2 leva o registro \"%3\" para fora da etiqueta")
                         .arg(offset)
                         .arg(what, record.left(15)));
    return QStringLiteral("%1").arg(moved, 4, 10, QLatin1Char('0'));
}

} // namespace

bool HasStorableOffsets(const QString &port)
{
    // A port with leading or trailing blanks, or none at all, keeps no offsets.
    if (port.isEmpty() || port != port.trimmed())
        return false;
    return std::none_of(port.begin(), port.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == u'=' || c == u'[' || c == u']' || c == u';';
    });
}

PrinterOffsets ReadPrinterOffsets(const QString &iniFile, const QString &port)
{
    if (!HasStorableOffsets(port))
        return {};
    const IniFile ini(iniFile);
    return {bounded(ini.readInteger(PrinterOffsetsSection, rowKey(port), 0)),
            bounded(ini.readInteger(PrinterOffsetsSection, columnKey(port), 0))};
}

void WritePrinterOffsets(const QString &iniFile, const QString &port, PrinterOffsets offsets)
{
    if (!HasStorableOffsets(port))
        return;
    IniFile ini(iniFile);
    // Zero offsets with no keys present return before save(), so the file is not rewritten.
    if (offsets.isZero()) {
        if (!ini.valueExists(PrinterOffsetsSection, rowKey(port)) &&
            !ini.valueExists(PrinterOffsetsSection, columnKey(port)))
            return;
        ini.deleteKey(PrinterOffsetsSection, rowKey(port));
        ini.deleteKey(PrinterOffsetsSection, columnKey(port));
    } else {
        // Clamped again, so a caller's 1500 is stored as 999.
        ini.writeInteger(PrinterOffsetsSection, rowKey(port), bounded(offsets.row));
        ini.writeInteger(PrinterOffsetsSection, columnKey(port), bounded(offsets.column));
    }
    ini.save();
}

QString OffsetRecord(const QString &record, PrinterOffsets offsets)
{
    if (offsets.isZero())
        return record;
    // The head's first seven characters and everything after character 15 pass through unchanged.
    return record.left(7) + movedPosition(record, 7, offsets.row, QStringLiteral("linhas")) +
           movedPosition(record, 11, offsets.column, QStringLiteral("colunas")) + record.mid(15);
}

} // namespace kv
