#include "host/MainJobs.h"

#include "host/Conf.h"
#include "host/ImpBarCode.h"
#include "host/LabelComposition.h"
#include "host/Main.h"
#include "host/PortDelivery.h"
#include "host/TagTemplate.h"
#include "host/ThermalJob.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "shared/KvRoutines.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <memory>

namespace kv {

namespace {

// Spin edits hold any whole number. Sums and products of them are taken wide and kept within
// what UnitsToPixels converts, so that extreme entries give a sheet too large, not an overflow.
constexpr long long MaxUnits = 400'000'000;
// Sheets beyond these are refused rather than allocated.
constexpr long long MaxSheetSide = 32767;
constexpr long long MaxSheetPixels = 1LL << 26;

long long clampUnits(long long units)
{
    return std::clamp(units, -MaxUnits, MaxUnits);
}

long long pixelsOf(long long units)
{
    return UnitsToPixels(static_cast<int>(clampUnits(units)));
}

long long sheetWidth(const SheetValues &v)
{
    const long long cell = static_cast<long long>(v.labelWidth) + v.columnGap;
    return pixelsOf(clampUnits(cell) * v.columns);
}

// The bottom margin enters twice and the top margin not at all; rows multiply the converted cell.
long long sheetHeight(const SheetValues &v)
{
    const long long bottom = v.bottomMargin;
    const long long cell = v.labelHeight + bottom + bottom + v.rowGap;
    return pixelsOf(cell) * v.rows;
}

// Whether a label at `position` (the index-th of a run advancing by `step`) and the labels after
// it can no longer land on a sheet `extent` long.
bool runIsOver(long long position, long long step, long long size, long long extent, long long index)
{
    if (step > 0)
        return position >= extent;
    if (step < 0)
        return position + size <= 0;
    return index > 0; // every further label lands on the first
}

// The sheet file: a Windows bitmap; an empty sheet leaves an empty file, as an empty bitmap saves.
void saveSheet(const QImage &sheet, const QString &fileName)
{
    WriteFileAtomically(fileName,
                        [&sheet](QIODevice &device) { return sheet.isNull() || sheet.save(&device, "BMP"); });
}

} // namespace

SheetValues SheetValuesOf(const TMainBarcode &dialog)
{
    SheetValues v;
    v.label = dialog.Im->Picture();
    v.previewWidth = dialog.Im->width();
    v.labelWidth = dialog.EBarWidth->AsInteger();
    v.labelHeight = dialog.EBarHeight->AsInteger();
    v.columnGap = dialog.EEntreColunas->AsInteger();
    v.rowGap = dialog.EEntreLinhas->AsInteger();
    v.topMargin = dialog.EMargemSuperior->AsInteger();
    v.bottomMargin = dialog.EMargemInferior->AsInteger();
    v.columns = dialog.EColunas->AsInteger();
    v.rows = dialog.ELinhas->AsInteger();
    v.copies = dialog.EQtdCopias->AsInteger();
    v.title = QStringLiteral("Etiqueta Ref ") + dialog.eBarCode->text();
    return v;
}

QSize SheetSize(const SheetValues &values)
{
    auto side = [](long long pixels) {
        return static_cast<int>(
            std::clamp<long long>(pixels, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return QSize(side(sheetWidth(values)), side(sheetHeight(values)));
}

QImage BuildSheetImage(const SheetValues &values)
{
    const long long width = sheetWidth(values);
    const long long height = sheetHeight(values);
    if (width <= 0 || height <= 0)
        return QImage();
    QImage sheet = NewBitmap(width, height, MaxSheetSide, MaxSheetPixels, QStringLiteral("a sheet"));
    sheet.fill(Qt::white);

    const QImage &label = values.label;
    // Gaps between columns are pixels here, between rows label units; the top margin is pixels.
    const long long columnStep = static_cast<long long>(values.columnGap) + values.previewWidth;
    const long long rowPitch = pixelsOf(static_cast<long long>(values.labelHeight) + values.rowGap);
    const long long rows = values.rows;
    const long long columns = values.columns;
    QPainter painter(&sheet);
    long long y = values.topMargin;
    for (long long row = 0; row < rows && !runIsOver(y, rowPitch, label.height(), height, row);
         ++row, y += rowPitch) {
        long long x = 0;
        for (long long column = 0;
             column < columns && !runIsOver(x, columnStep, label.width(), width, column);
             ++column, x += columnStep)
            if (x < width && x + label.width() > 0 && y < height && y + label.height() > 0)
                painter.drawImage(QPoint(static_cast<int>(x), static_cast<int>(y)), label);
    }
    return sheet;
}

bool TMainBarcode::PrintSheet()
{
    // The sheet repeats the preview: one still at its first size, or showing fields changed since
    // (a new code after "Gerar"), is composed from the fields first.
    if (SheetValuesOf(*this).previewWidth < 50 || LabelOutdated())
        BMakeBarCodeClick();

    const SheetValues values = SheetValuesOf(*this);
    const QSize size = SheetSize(values);
    const QImage sheet = BuildSheetImage(values);
    const QString fileName = Dir->ApDir() + QLatin1String("/tmp/barcode.bmp");
    saveSheet(sheet, fileName);

    const std::unique_ptr<TImpBarCodes> report(create<TImpBarCodes>(QStringLiteral("ImpBarCodes")));
    ImpBarCodes = report.get();
    TQuickRep *rep = report->QuickRep1;
    rep->setPageWidth(std::max(size.width(), 0));
    rep->setPageLength(std::max(size.height(), 0));
    rep->setReportTitle(values.title);
    // The image stays 8 pixels in from its band's edge while it is as large as the page; the
    // report grows the printed page by that offset and by the top margin, so the whole sheet
    // reaches the paper.
    report->ImBarCode->setTop(values.topMargin);
    report->ImBarCode->setWidth(rep->width());
    report->ImBarCode->setHeight(rep->height());
    // What prints is the sheet as read back from its file.
    report->ImBarCode->LoadPicture(fileName);

    if (values.copies == 1 && !SkipPreview)
        return rep->Preview();
    for (int copy = 0; copy < values.copies; ++copy)
        rep->Print();
    return values.copies > 0;
}

QByteArray TMainBarcode::ThermalJob() const
{
    ThermalJobValues values = ThermalJobValuesOf(LabelSpecOf(*this));
    values.offsets = PrinterConfigurationOf(Confs).offsets;
    return BuildThermalJob(values);
}

void TMainBarcode::PrintThermalJob()
{
    const QByteArray job = ThermalJob();
    // Whatever port the configuration names: the port component has a name only for COM1 and
    // COM2, and the write fails for any other.
    if (JobSink)
        JobSink(job);
    else
        Com->WriteStr(job);
}

QString TMainBarcode::AdditionalDataRecords(const QString &Column, int Base) const
{
    return kv::AdditionalDataRecords(LabelSpecOf(*this).additional, Column, Base);
}

TMainBarcode::TagTemplateJob TMainBarcode::BuildTagTemplateJob() const
{
    const LabelSpec label = LabelSpecOf(*this);
    const PrinterConfiguration configuration = PrinterConfigurationOf(Confs);
    const QString &path = configuration.templateFile;
    if (!QFileInfo(path).isFile())
        MsgAbortText(QStringLiteral("Não é possível encontrar o arquivo ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    TagTemplateJob job;
    job.lines = TemplateLines(file.readAll());
    job.port = configuration.port;
    const TagLimits limits = TakeTagLimits(job.lines);
    const bool withoutCheckDigit = ReplaceTagTokens(job.lines, TagValuesOf(label), limits);
    const LabelStandardRow *standard = StandardRow(label.standard);
    if (withoutCheckDigit && standard && standard->tagCutLength > 0 &&
        label.productCode.size() == standard->tagCutLength)
        job.shortenedCode = label.productCode.left(standard->tagCutLength - 1);
    return job;
}

void TMainBarcode::PrintTagTemplate()
{
    const TagTemplateJob job = BuildTagTemplateJob();
    // The code without its check digit also shortens a full code of the standard in the dialog,
    // which the next print and the settings file then see.
    if (job.shortenedCode)
        eBarCode->setText(*job.shortenedCode);
    SendTagJob(job.lines, job.port);
}

void TMainBarcode::SendTagJob(const QStringList &Lines, const QString &Port)
{
    if (JobSink)
        JobSink(TagJobBytes(Lines));
    else
        DeliverTagJob(Lines, Port, *Com, Dir->SystemDir(),
                      WaitForDelivery ? CopyMode::Waited : CopyMode::Detached);
}

} // namespace kv
