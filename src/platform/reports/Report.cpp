/*
 * Runs report components to their outputs. The pipeline hands the report its dataset through a
 * data source, and Layout lays the template out once into pages. The pages then go to a preview, a
 * printer queue, a PDF file or PNG files. Every output path lays the report out first, so layout
 * errors come up before any file, dialog or print job is made. Printing without a dialog goes
 * through printOnQueue, which either writes a claimed PDF file in KV_PRINT_TO_PDF's folder or
 * checks that the chosen queue is installed.
 */
#include "platform/reports/Report.h"

#include "platform/core/Exceptions.h"
#include "platform/db/DataSet.h"
#include "platform/core/AtomicFile.h"
#include "platform/devices/Report.h"
#include "platform/reports/ReportLayout.h"
#include "platform/reports/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kv {

TppDBPipeline::TppDBPipeline(QObject *owner) : TComponent(owner) {}

TDataSource *TppDBPipeline::DataSource() const
{
    return dataSource_;
}

void TppDBPipeline::setDataSource(QObject *source)
{
    // qobject_cast gives null for an object of another type, so a non-null source that casts to
    // null is refused, while a null source clears the link.
    auto *dataSource = qobject_cast<TDataSource *>(source);
    if (source && !dataSource)
        throw EInvalidCast(QStringLiteral("%1.DataSource").arg(objectName()));
    dataSource_ = dataSource;
}

TDataSet *TppDBPipeline::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

TppReport::TppReport(QObject *owner) : TComponent(owner), template_(*this) {}

TppReport::~TppReport() = default;

void TppReport::setDataPipeline(QObject *pipeline)
{
    auto *p = qobject_cast<TppDBPipeline *>(pipeline);
    if (pipeline && !p)
        throw EInvalidCast(QStringLiteral("%1.DataPipeline").arg(objectName()));
    pipeline_ = p;
}

namespace {

// Prints laid-out pages on the named queue (empty: the program's current printer), or as a new
// PDF file in KV_PRINT_TO_PDF's folder when that is set.
void printOnQueue(const TppLaidOutReport &pages, const QString &queue)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(pages.documentName);
    // A PDF folder overrides every queue, the named one included.
    const QString folder = PrintToPdfFolder();
    if (!folder.isEmpty()) {
        // The claimed file already exists empty; if printing fails it is removed, so a failed job
        // leaves no empty PDF behind.
        const QString fileName = ClaimPdfFile(folder, pages.documentName);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fileName);
        try {
            PrintPages(pages, printer);
        } catch (...) {
            QFile::remove(fileName);
            throw;
        }
        return;
    }
    // An empty queue falls back to the program's current printer; if that is empty too, there is
    // no printer at all.
    const QString name = queue.isEmpty() ? CurrentPrinterName() : queue;
    if (name.isEmpty())
        throw NoPrinterError(QString());
    // printerInfo gives a null entry for a name that is not installed, which is reported under
    // that name.
    const QPrinterInfo installed = QPrinterInfo::printerInfo(name);
    if (installed.isNull())
        throw NoPrinterError(name);
    printer.setPrinterName(installed.printerName());
    PrintPages(pages, printer);
}

} // namespace

void TppReport::WritePdf(const QString &fileName) const
{
    WritePdfFile(Layout(), fileName);
}

QStringList TppReport::WritePngPages(const QString &folder, int dotsPerInch) const
{
    // The resolution is checked before the report is laid out, so a bad value costs no layout.
    if (dotsPerInch < 10 || dotsPerInch > 2400)
        throw Exception(QStringLiteral("%1 dots per inch is no resolution for report pages").arg(dotsPerInch));
    const TppLaidOutReport pages = Layout();
    if (!QDir().mkpath(folder))
        throw EInOutError::CannotCreate(folder, QStringLiteral("The folder cannot be made."));
    QStringList written;
    for (int i = 0; i < pages.PageCount(); ++i) {
        // Page numbers are zero-padded to three digits from 1, for example page-001.png,
        // page-012.png.
        const QString fileName = QDir(folder).filePath(QStringLiteral("page-%1.png").arg(i + 1, 3, 10, QLatin1Char('0')));
        const QImage image = pages.PageImage(i, dotsPerInch);
        // Each page is written atomically, so an interrupted write leaves no half-written PNG
        // under the final name.
        WriteFileAtomically(fileName, [&image](QIODevice &file) { return image.save(&file, "PNG"); });
        written.append(fileName);
    }
    return written;
}

void TppReport::PrintTo(const QString &printerName) const
{
    printOnQueue(Layout(), printerName);
}

bool TppReport::Print()
{
    const TppLaidOutReport pages = Layout();
    // In the preview the pages are already laid out; its print button reuses them on the current
    // printer, so the job matches what was shown.
    if (deviceType_ == dtScreen) {
        // Over the window the operator sees.
        QWidget *over = QApplication::activeWindow();
        TppPreview preview(pages, [&pages] { printOnQueue(pages, QString()); }, over);
        preview.setWindowState(previewState_);
        preview.exec();
        return true;
    }
    // Unattended PDF output asks nothing.
    if (!showPrintDialog_ || !PrintToPdfFolder().isEmpty()) {
        printOnQueue(pages, QString());
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(pages.documentName);
    // The dialog opens on the program's current printer when there is one, otherwise on Qt's
    // choice.
    if (const QString current = CurrentPrinterName(); !current.isEmpty())
        printer.setPrinterName(current);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // A cancelled dialog prints nothing and returns false.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PrintPages(pages, printer);
    return true;
}

} // namespace kv
