/*
 * Printing support for band reports: a process-wide chosen printer, optional PDF output into a
 * folder named by an environment variable, and three widgets. TQRBand fills itself with a colour,
 * and TQRImage draws a picture clipped to its bounds. TQuickRep stacks its visible bands top to
 * bottom, grows each band to hold its controls and the page to hold everything, then paints the
 * result scaled from report pixels to the printer's resolution. makePrinter sizes the page from
 * PrintedRect, printOn prints natively or into a freshly claimed numbered PDF file, and Preview
 * reroutes the preview dialog's print action to printOn.
 */
#include "platform/devices/Report.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// When this variable names a folder, every print becomes a PDF file inside it; unset or empty
// means real printers are used.
const char *const PdfFolderVariable = "KV_PRINT_TO_PDF";

// Kept by name: the list of installed printers may change under a running program.
QString &chosenPrinter()
{
    // Empty means the system default printer is used.
    static QString name;
    return name;
}

// A report title as a file name: no folder separators or characters other systems refuse.
QString fileNameOf(const QString &title)
{
    QString name;
    // Control characters (below 0x20, and DEL) and the listed reserved characters become '_'; for
    // example "Sales: 3/4" becomes "Sales_ 3_4". The result is then trimmed and cut to 120
    // characters.
    for (const QChar c : title)
        name += c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c)
                    ? QChar(u'_')
                    : c;
    name = name.trimmed().left(120);
    // A name of dots alone would name a folder.
    if (name.isEmpty() || name.count(u'.') == name.size())
        name = QStringLiteral("Report");
    return name;
}

int wholePixels(double pixels)
{
    // Rounds to the nearest pixel, capped at QWIDGETSIZE_MAX; 793.7 gives 794, while zero,
    // negative values and NaN give 0.
    return pixels > 0 ? static_cast<int>(std::min(pixels + 0.5, double(QWIDGETSIZE_MAX))) : 0;
}

} // namespace

Exception NoPrinterError(const QString &name)
{
    // An empty name means no printer exists at all, so the message points to the PDF variable
    // instead.
    if (!name.isEmpty())
        return Exception(QStringLiteral("The printer \"%1\" is not installed").arg(name));
    return Exception(QStringLiteral("No printer is installed; set %1 to print to PDF files")
                         .arg(QLatin1String(PdfFolderVariable)));
}

QString PrintToPdfFolder()
{
    return qEnvironmentVariable(PdfFolderVariable);
}

QString ClaimPdfFile(const QString &folder, const QString &title)
{
    // A folder that cannot be made shows up as the CannotCreate error below.
    QDir().mkpath(folder);
    for (;;) {
        const QString fileName = TQuickRep::NextPdfFileName(folder, title);
        QFile file(fileName);
        // NewOnly fails when another process took the name after NextPdfFileName checked it, and
        // the loop then tries the next number. On success the empty file reserves the name for the
        // printer.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fileName;
        // The open failed and no file exists under that name, so the failure is real, not a lost
        // race.
        if (!file.exists())
            throw EInOutError::CannotCreate(fileName, file.errorString());
    }
}

QString CurrentPrinterName()
{
    if (!chosenPrinter().isEmpty())
        return chosenPrinter();
    return QPrinterInfo::defaultPrinterName();
}

int CurrentPrinterIndex()
{
    const QString name = CurrentPrinterName();
    // Gives -1 when no printer is current or the name is not among the installed printers.
    return name.isEmpty() ? -1 : static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(name));
}

void setCurrentPrinter(const QString &name)
{
    chosenPrinter() = name;
}

void setCurrentPrinter(int index)
{
    // -1 clears the choice and returns to the system default; any other negative or too-large
    // index throws.
    if (index == -1) {
        chosenPrinter().clear();
        return;
    }
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    if (index < -1 || index >= installed.size())
        throw Exception(QStringLiteral("Printer index out of range"));
    chosenPrinter() = installed[index];
}

TQRImage::TQRImage(QWidget *parent) : QWidget(parent) {}

// Positions stay within the widget size limit, so a page grown to hold them stays countable.
void TQRImage::setLeft(int left)
{
    move(std::clamp(left, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), y());
}

void TQRImage::setTop(int top)
{
    move(x(), std::clamp(top, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TQRImage::setCenter(bool center)
{
    center_ = center;
    update();
}

void TQRImage::setPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void TQRImage::LoadPicture(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // An empty file clears the picture instead of failing.
    if (file.size() == 0) {
        setPicture(QImage());
        return;
    }
    QImageReader reader(&file);
    QImage picture = reader.read();
    if (picture.isNull())
        throw EInOutError(
            QStringLiteral("Cannot read picture \"%1\". %2").arg(fileName, reader.errorString()));
    setPicture(picture);
}

void TQRImage::PaintPicture(QPainter &painter, const QRect &bounds) const
{
    if (picture_.isNull() || bounds.isEmpty())
        return;
    QPoint at = bounds.topLeft();
    // Centring can give negative offsets: a 200-wide picture in 100-wide bounds starts 50 to the
    // left, and the clip then shows its middle part.
    if (center_)
        at += QPoint((bounds.width() - picture_.width()) / 2, (bounds.height() - picture_.height()) / 2);
    // Saving and restoring keeps this clip from affecting later drawing on the same painter.
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.drawImage(at, picture_);
    painter.restore();
}

void TQRImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintPicture(painter, rect());
}

TQRBand::TQRBand(QWidget *parent) : QWidget(parent) {}

void TQRBand::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void TQRBand::paintEvent(QPaintEvent *event)
{
    // Only the area that needs repainting is filled.
    QPainter(this).fillRect(event->rect(), color_);
}

TQuickRep::TQuickRep(QWidget *parent) : QWidget(parent)
{
    // Makes the widget's size match the page from construction on.
    followPageSize();
}

TQuickRep::~TQuickRep() = default;

void TQuickRep::setPageWidth(double pixels)
{
    pageWidth_ = pixels;
    followPageSize();
}

void TQuickRep::setPageLength(double pixels)
{
    pageLength_ = pixels;
    followPageSize();
}

void TQuickRep::followPageSize()
{
    resize(wholePixels(pageWidth_), wholePixels(pageLength_));
}

QList<TQuickRep::Placed> TQuickRep::placeBands() const
{
    QList<Placed> placed;
    int top = 0;
    // Bands are laid out in child order; hidden bands take no room.
    for (TQRBand *band : findChildren<TQRBand *>(Qt::FindDirectChildrenOnly)) {
        if (band->isHidden())
            continue;
        // A band stretches down to hold its controls: a picture taller than its band is
        // printed whole, not cut at the band's edge.
        int height = band->height();
        for (const QWidget *control : band->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!control->isHidden())
                height = std::max(height, control->geometry().bottom() + 1);
        // Every band spans the full report width.
        placed.append({band, QRect(0, top, width(), height)});
        top += height;
    }
    return placed;
}

QRect TQuickRep::PrintedRect() const
{
    // Our choice where a control reaches past the page: the page grows rather than cut it.
    int left = 0, top = 0, right = width(), bottom = height();
    // With a 400×600 page and a control at x -5 that is 410 wide, left becomes -5 and right
    // becomes 405, so the printed rect is 410 wide.
    auto hold = [&](const QRect &r) {
        left = std::min(left, r.left());
        top = std::min(top, r.top());
        right = std::max(right, r.left() + r.width());
        bottom = std::max(bottom, r.top() + r.height());
    };
    for (const Placed &p : placeBands()) {
        hold(p.rect);
        for (const QWidget *control : p.band->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!control->isHidden())
                hold(control->geometry().translated(p.rect.topLeft()));
    }
    return QRect(left, top, right - left, bottom - top);
}

void TQuickRep::PaintPage(QPainter &painter) const
{
    // Labels are bars: scaled up to the printer's resolution they must keep hard edges, and a
    // PDF must hold them losslessly, not as JPEG.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    for (const Placed &p : placeBands()) {
        // Each band's colour is painted first, then only its TQRImage children; other controls
        // affect the size but are not drawn.
        painter.fillRect(p.rect, p.band->Color());
        for (const TQRImage *image : p.band->findChildren<TQRImage *>(Qt::FindDirectChildrenOnly))
            if (!image->isHidden())
                image->PaintPicture(painter, image->geometry().translated(p.rect.topLeft()));
    }
}

QString TQuickRep::NextPdfFileName(const QString &folder, const QString &title)
{
    // A title "Labels" in folder "out" gives "out/Labels-1.pdf", then "-2" if that name is taken,
    // and so on.
    const QString base = QDir(folder).filePath(fileNameOf(title));
    for (int n = 1;; ++n) {
        const QString fileName = base + QLatin1Char('-') + QString::number(n) + QLatin1String(".pdf");
        if (!QFileInfo::exists(fileName))
            return fileName;
    }
}

QString TQuickRep::PrinterName() const
{
    // The report's own printer index wins when it is valid; an out-of-range index falls back to
    // the current printer.
    if (printerIndex_ >= 0) {
        const QStringList installed = QPrinterInfo::availablePrinterNames();
        if (printerIndex_ < installed.size())
            return installed[printerIndex_];
    }
    return CurrentPrinterName();
}

std::unique_ptr<QPrinter> TQuickRep::makePrinter(bool forPreview) const
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // In PDF mode, printOn sets the output file name later.
    if (!PrintToPdfFolder().isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        const QString name = PrinterName();
        const QPrinterInfo installed = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
        if (!installed.isNull())
            printer->setPrinterName(installed.printerName());
        else if (forPreview)
            printer->setOutputFormat(QPrinter::PdfFormat); // shown only; its print reports the lack
        else
            throw NoPrinterError(name);
    }
    printer->setDocName(reportTitle_);
    printer->setCopyCount(copies_);
    printer->setFullPage(true);
    // One report pixel is 1/96 inch, 3/4 point; the page is rounded up to whole points so that
    // nothing at its edge is cut.
    const QRect printed = PrintedRect();
    // 400 pixels give 400 × 72 / 96 = 300 points, while 401 pixels give 300.75, rounded up to 301;
    // the minimum is 1 point.
    const QSizeF points(std::max(1.0, std::ceil(printed.width() * 72.0 / PixelsPerInch)),
                        std::max(1.0, std::ceil(printed.height() * 72.0 / PixelsPerInch)));
    // ExactMatch keeps the custom size instead of snapping it to a standard paper size.
    const QPageSize size(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
    printer->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    return printer;
}

void TQuickRep::paintScaled(QPainter &painter, const QPrinter &printer) const
{
    // A 600-dpi printer gives a scale of 600 / 96 = 6.25.
    const double scale = printer.resolution() / PixelsPerInch;
    painter.scale(scale, scale);
    const QRect printed = PrintedRect();
    // Shifts the drawing so that a PrintedRect starting at negative coordinates lands at the
    // page's top-left.
    painter.translate(-printed.left(), -printed.top());
    PaintPage(painter);
}

void TQuickRep::render(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("The print job \"%1\" could not be started").arg(reportTitle_));
    paintScaled(painter, printer);
    // For a printer, end() is what finishes the job, so its failure throws too.
    if (!painter.end())
        throw Exception(QStringLiteral("The print job \"%1\" could not be finished").arg(reportTitle_));
}

void TQuickRep::printOn(QPrinter &printer) const
{
    const QString folder = PrintToPdfFolder();
    if (folder.isEmpty()) {
        // A non-native format here means makePrinter(true) fell back to PDF because no printer was
        // found; printing reports that now.
        if (printer.outputFormat() != QPrinter::NativeFormat)
            throw NoPrinterError(PrinterName());
        render(printer);
        return;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString fileName = ClaimPdfFile(folder, reportTitle_);
    printer.setOutputFileName(fileName);
    try {
        render(printer);
    } catch (...) {
        // The claimed file is removed on any failure, so no half-written PDF stays behind; the
        // exception then propagates.
        QFile::remove(fileName);
        throw;
    }
}

void TQuickRep::Print()
{
    std::unique_ptr<QPrinter> printer = makePrinter(false);
    printOn(*printer);
}

bool TQuickRep::Preview()
{
    // Passing true lets the preview open even when no printer is installed.
    std::unique_ptr<QPrinter> printer = makePrinter(true);
    // Over the nearest window the operator sees; the report's own form is never shown.
    QWidget *over = window();
    // Climbs from each invisible window to its parent's window until one is visible; if none is,
    // the dialog has no parent.
    while (over && !over->isVisible())
        over = over->parentWidget() ? over->parentWidget()->window() : nullptr;
    QPrintPreviewDialog dialog(printer.get(), over);
    if (!reportTitle_.isEmpty())
        dialog.setWindowTitle(reportTitle_);
    // Preview pages are painted directly and claim no PDF file.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter *target) {
        QPainter painter(target);
        paintScaled(painter, *target);
    });
    // The preview's print button prints the report at once on its printer (or its next PDF
    // file), as a job of Print() does; Qt's own would first ask for a printer or a file name.
    for (QAction *action : dialog.findChildren<QAction *>()) {
        // The disconnect succeeds only for actions wired to the dialog's _q_print slot; all other
        // actions are left as they are.
        if (!QObject::disconnect(action, SIGNAL(triggered(bool)), &dialog, SLOT(_q_print())))
            continue;
        // Captures `printer` by reference, which holds because exec() returns before Preview ends;
        // the dialog closes as accepted only when runGuarded reports success.
        connect(action, &QAction::triggered, &dialog, [this, &dialog, &printer] {
            if (runGuarded([this, &printer] { printOn(*printer); }))
                dialog.accept();
        });
    }
    // True when the dialog ends accepted, which the rerouted print button does after a successful
    // print.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kv
