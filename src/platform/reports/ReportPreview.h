#pragma once

#include "platform/reports/ReportLayout.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPagedPaintDevice;
class QScrollArea;

namespace kv {

// The report's preview: the laid-out pages one at a time, zoomed, with buttons to go through
// them, print them and export them to a PDF file.
class TppPreview : public QDialog {
    Q_OBJECT
public:
    // `print` prints the pages (the report's own print path); it throws kv::Exception on failure.
    TppPreview(const TppLaidOutReport &report, std::function<void()> print, QWidget *parent = nullptr);

    int PageIndex() const { return page_; }
    void ShowPage(int index);
    // Percent of the page's size on a 96 dpi screen.
    int Zoom() const { return zoom_; }
    void setZoom(int percent);
    // The page as shown.
    QImage PageImage() const { return shown_; }
    // The screen's resolution the pages are drawn at, before zoom.
    static constexpr int ScreenDpi = 96;

    // Writes the pages to a PDF file chosen in a file dialog.
    void ExportPdf();

private:
    void refresh();

    const TppLaidOutReport &report_;
    std::function<void()> print_;
    QScrollArea *scroll_;
    QLabel *pageView_;
    QLabel *pageNumber_;
    QImage shown_;
    int page_ = 0;
    int zoom_ = 100;
};

// Paints every page on a printer or PDF writer, the device's page set to the report's paper.
// Throws kv::Exception when the device cannot be painted on.
void PrintPages(const TppLaidOutReport &report, QPagedPaintDevice &device);
// Writes every page to a PDF file, whole or not at all. Throws kv::Exception.
void WritePdfFile(const TppLaidOutReport &report, const QString &fileName);

} // namespace kv
