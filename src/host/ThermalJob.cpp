/*
 * Builds the thermal printer's six-label form as one DPL byte stream. ThermalJobValuesOf gathers
 * the values from a label. The price is only filled in when there are additional lines.
 * BuildThermalJob checks copies first, then emits set-up commands, description and code records,
 * and, only with additional lines, data and price records per band. Every positional record passes
 * through OffsetRecord, so the port's offsets move each one or abort the job.
 */
#include "host/ThermalJob.h"

#include "host/JobCopies.h"
#include "platform/core/TextCodec.h"
#include "shared/KvRoutines.h"

namespace kv {

namespace {

constexpr QLatin1Char CR('\r');

// Record heads (rotation, font or symbology, multipliers, height, row, column) in the order
// they are sent: band 2 before band 1 for descriptions and codes.
const char *const DescriptionHeads[] = {"111100000760010", "111100000760137", "111100000760267",
                                        "111100001860010", "111100001860137", "111100001860267"};
// A code record's head without its first two characters, the rotation and the symbology letter.
const char *const CodeHeadTails[] = {"1202000390035", "1202000390168", "1202000390290",
                                     "1202001490035", "1202001490168", "1202001490290"};
const char *const PriceHeadsBand1[] = {"121202001150290", "121202001150168", "121202001150035"};
const char *const PriceHeadsBand2[] = {"121202000050290", "121202000050168", "121202000050035"};
const char *const DataColumns[] = {"020", "148", "278"};
constexpr int Band1Base = 1370;
constexpr int Band2Base = 270;

} // namespace

ThermalJobValues ThermalJobValuesOf(const LabelSpec &label)
{
    ThermalJobValues values;
    values.copies = label.copies;
    values.description = label.description;
    values.code = BarcodeText(label);
    if (!label.additional.isEmpty()) {
        values.additional = label.additional;
        values.price = FormatMoney(label.price, 1);
    }
    if (const LabelStandardRow *row = StandardRow(label.standard))
        values.symbology = row->thermalSymbology;
    return values;
}

QString AdditionalDataRecords(const QStringList &lines, const QString &column, int base)
{
    QString records;
    for (qsizetype c = 0; c < lines.size(); ++c) {
        // Rows fall by 100 per line: band 1 (1370) fits fourteen lines (1370 down to 70), band 2
        // (270) only three (270, 170, 70) before the break.
        const long long row = base - 100LL * c;
        if (row < 0)
            break; // every later line lies lower still
        // "12110000" plus the four row digits plus the three column digits make the 15-character
        // head. OffsetRecord reads that head's row field as base/10 and its column as the column.
        // For example, 1370 and "020" give "121100001370020", whose row reads 0137 and column
        // 0020.
        records += QLatin1String("12110000") + PadLeft(QString::number(row), QStringLiteral("0"), 4) +
                   column + lines[c] + CR;
    }
    return records;
}

QByteArray BuildThermalJob(const ThermalJobValues &v)
{
    CheckJobCopies(v.copies, QStringLiteral("a impressora térmica"));

    // The opening and set-up lines carry no position and are sent without offsets.
    QString s = QStringLiteral("\x02L\r");
    for (const char *setup : {"C0001", "R0001", "H15", "D11", "SC", "PC", "z"})
        s += QLatin1String(setup) + CR;
    const auto record = [&s, &v](const QString &text) { s += OffsetRecord(text, v.offsets) + CR; };
    for (const char *head : DescriptionHeads)
        record(QLatin1String(head) + v.description);
    for (const char *tail : CodeHeadTails)
        record(QLatin1String("1") + QLatin1Char(v.symbology) + QLatin1String(tail) + v.code);
    if (!v.additional.isEmpty()) {
        for (int band = 0; band < 2; ++band) {
            for (const char *column : DataColumns) {
                const QString records =
                    AdditionalDataRecords(v.additional, QLatin1String(column), band == 0 ? Band1Base : Band2Base);
                // Split so each data record is offset on its own; SkipEmptyParts drops the empty
                // piece after the final CR.
                for (const QStringView line : QStringView(records).split(CR, Qt::SkipEmptyParts))
                    record(line.toString());
            }
            for (const char *head : band == 0 ? PriceHeadsBand1 : PriceHeadsBand2)
                record(QLatin1String(head) + v.price);
        }
    }
    // Copies were checked above, so four digits hold them: 12 becomes "Q0012".
    s += QLatin1Char('Q') + PadLeft(QString::number(v.copies), QStringLiteral("0"), 4) + CR;
    s += QLatin1Char('E');
    return encodeWindows1252(s);
}

} // namespace kv
