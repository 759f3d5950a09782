/*
 * Shows a laid-out report page by page in a dialog, prints it through a function the caller
 * supplies, and exports it to PDF. PrintPages paints every page onto any paged device, setting the
 * device's layout to each page's own millimetre size before painting it. WritePdfFile runs
 * PrintPages against a QPdfWriter inside an atomic file write. TppPreview keeps the current page
 * index and zoom percent, clamps each change in ShowPage or setZoom, and re-renders the shown
 * image in refresh after every change. The dialog holds the report by reference, so the report
 * must outlive it.
 */
#include "platform/reports/ReportPreview.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

namespace {

// Zoom limits in percent, and the step the "-" and "+" buttons use. From 100, "-" gives 75, 50,
// 25, then 0 is clamped up to 10, and further presses stay at 10.
constexpr int SmallestZoom = 10;
constexpr int LargestZoom = 400;
constexpr int ZoomStep = 25;

} // namespace

void PrintPages(const TppLaidOutReport &report, QPagedPaintDevice &device)
{
    // An empty report returns before a painter is begun, so no blank job is started.
    if (report.pages.empty())
        return;
    const auto layoutOf = [](const TppLaidOutPage &page) {
        // Zero margins and each page's own paper size, so paint coordinates cover the whole sheet.
        return QPageLayout(QPageSize(page.sizeMm, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(),
                           QPageLayout::Millimeter);
    };
    // Full-page mode puts the printer's origin at the paper corner, matching the zero-margin
    // layout the PDF writer gets.
    if (auto *printer = dynamic_cast<QPrinter *>(&device))
        printer->setFullPage(true);
    // The first page's layout must be set before begin(), because the painter starts on the first
    // page.
    device.setPageLayout(layoutOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&device))
        throw Exception(QStringLiteral("The print job \"%1\" could not be started").arg(report.documentName));
    for (int i = 0; i < report.PageCount(); ++i) {
        if (i > 0) {
            // Setting the layout before newPage() lets pages differ in size: in an A4, A5 report,
            // the second page starts as A5.
            device.setPageLayout(layoutOf(report.pages[static_cast<size_t>(i)]));
            if (!device.newPage())
                throw Exception(QStringLiteral("The print job \"%1\" could not go on to page %2")
                                    .arg(report.documentName)
                                    .arg(i + 1));
        }
        report.PaintPage(painter, i);
    }
    if (!painter.end())
        throw Exception(QStringLiteral("The print job \"%1\" could not be finished").arg(report.documentName));
}

void WritePdfFile(const TppLaidOutReport &report, const QString &fileName)
{
    // The writer paints into the device WriteFileAtomically hands over; any exception from
    // PrintPages propagates out of this lambda.
    WriteFileAtomically(fileName, [&report](QIODevice &file) {
        QPdfWriter writer(&file);
        writer.setTitle(report.documentName);
        writer.setCreator(QStringLiteral("Za Zavevoz"));
        PrintPages(report, writer);
        return true;
    });
}

TppPreview::TppPreview(const TppLaidOutReport &report, std::function<void()> print, QWidget *parent)
    : QDialog(parent), report_(report), print_(std::move(print)), scroll_(new QScrollArea(this)),
      pageView_(new QLabel), pageNumber_(new QLabel(this))
{
    setWindowTitle(report.documentName);
    auto *buttons = new QHBoxLayout;
    // Auto-default is off so Enter does not press a button. Buttons join the row in creation
    // order, with the page label placed between "<" and ">".
    const auto button = [this, buttons](const QString &caption, auto action) {
        auto *b = new QPushButton(caption, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("|<"), [this] { ShowPage(0); })->setObjectName(QStringLiteral("BPrimeira"));
    // ShowPage clamps, so "<" on the first page just shows page 0 again.
    button(QStringLiteral("<"), [this] { ShowPage(page_ - 1); })->setObjectName(QStringLiteral("BAnterior"));
    buttons->addWidget(pageNumber_);
    button(QStringLiteral(">"), [this] { ShowPage(page_ + 1); })->setObjectName(QStringLiteral("BProxima"));
    button(QStringLiteral(">|"), [this] { ShowPage(report_.PageCount() - 1); })->setObjectName(QStringLiteral("BUltima"));
    button(QStringLiteral("-"), [this] { setZoom(zoom_ - ZoomStep); })->setObjectName(QStringLiteral("BZoomMenos"));
    button(QStringLiteral("+"), [this] { setZoom(zoom_ + ZoomStep); })->setObjectName(QStringLiteral("BZoomMais"));
    button(QStringLiteral("Imprimir"), [this] {
        // The dialog closes only when runGuarded returns true for the print call; otherwise the
        // preview stays open.
        if (runGuarded(print_))
            accept();
    })->setObjectName(QStringLiteral("BImprimir"));
    // The export result is ignored; the dialog stays open either way.
    button(QStringLiteral("Exportar PDF"), [this] { runGuarded([this] { ExportPdf(); }); })
        ->setObjectName(QStringLiteral("BExportarPdf"));
    button(QStringLiteral("Fechar"), [this] { reject(); })->setObjectName(QStringLiteral("BFechar"));
    buttons->addStretch();
    pageView_->setObjectName(QStringLiteral("PageView"));
    scroll_->setWidget(pageView_);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(scroll_);
    resize(900, 700);
    // Renders page 0 at 100% before the dialog is first shown.
    refresh();
}

void TppPreview::ShowPage(int index)
{
    // The upper bound max(0, count - 1) keeps clamp's low bound at or below its high bound. With 0
    // pages it gives page 0 instead of a high bound of -1.
    page_ = std::clamp(index, 0, std::max(0, report_.PageCount() - 1));
    refresh();
}

void TppPreview::setZoom(int percent)
{
    zoom_ = std::clamp(percent, SmallestZoom, LargestZoom);
    refresh();
}

void TppPreview::refresh()
{
    if (report_.pages.empty()) {
        pageNumber_->setText(QStringLiteral("Nenhuma página"));
        return;
    }
    // Resolution is ScreenDpi scaled in integer arithmetic: at 150%, 96 * 150 / 100 = 144 dpi; at
    // 10%, 9.6 truncates to 9.
    shown_ = report_.PageImage(page_, ScreenDpi * zoom_ / 100);
    pageView_->setPixmap(QPixmap::fromImage(shown_));
    // Sizing the label to the image lets the scroll area scroll over the whole page.
    pageView_->resize(shown_.size());
    pageNumber_->setText(QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(report_.PageCount()));
}

void TppPreview::ExportPdf()
{
    const QString fileName =
        QFileDialog::getSaveFileName(this, QStringLiteral("Exportar PDF"), report_.documentName + QStringLiteral(".pdf"),
                                     QStringLiteral("PDF (*.pdf)"));
    // An empty name means the dialog was cancelled, so nothing is written.
    if (fileName.isEmpty())
        return;
    WritePdfFile(report_, fileName);
}

} // namespace kv
