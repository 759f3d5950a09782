#pragma once

#include "platform/core/Exceptions.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QPainter;
class QPrinter;

namespace kv {

// The report pack's image control: a picture placed on a band, drawn at its top left or centred
// and cut to the control's bounds.
class TQRImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int Height READ Height WRITE setHeight)
    Q_PROPERTY(bool Center READ Center WRITE setCenter)
    Q_PROPERTY(QImage Picture READ Picture WRITE setPicture)
public:
    explicit TQRImage(QWidget *parent = nullptr);

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width) { resize(width, height()); }
    void setHeight(int height) { resize(width(), height); }

    bool Center() const { return center_; }
    void setCenter(bool center);
    const QImage &Picture() const { return picture_; }
    void setPicture(const QImage &picture);

    // Reads the picture from an image file; an empty file is an empty picture, as an empty
    // bitmap saves to one. Throws EInOutError when the file cannot be read or decoded.
    void LoadPicture(const QString &fileName);

    // Draws the picture into `bounds` (report pixels on the painter).
    void PaintPicture(QPainter &painter, const QRect &bounds) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
    bool center_ = false;
};

// A detail band: a plain container of report controls, printed once across the page.
class TQRBand : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TQRBand(QWidget *parent = nullptr);
    QColor Color() const { return color_; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_ = Qt::white;
};

// The folder KV_PRINT_TO_PDF names, where print jobs go as PDF files instead of to a printer;
// empty when printing goes to printers.
QString PrintToPdfFolder();
// The error of a job without a printer: none installed (empty name), or the named one is gone.
Exception NoPrinterError(const QString &name);
// Takes a new PDF file name in `folder` for a job titled `title` (see TQuickRep::NextPdfFileName),
// creating the folder when missing. The empty file claims the name, so that no other job can
// take it before this one is written. Throws EInOutError when it cannot be created.
QString ClaimPdfFile(const QString &folder, const QString &title);

// The program's current printer, shared by every report of the process as the class library's
// printer object is. Until one is chosen it is the system's default printer. Indexes count in
// the order of QPrinterInfo::availablePrinterNames().
//
// The printer chosen, else the system's default; empty when there is neither.
QString CurrentPrinterName();
// The index of CurrentPrinterName() among the installed printers; -1 when it is not installed.
int CurrentPrinterIndex();
// Chooses a printer by name, installed or not; an empty name goes back to the system's default.
void setCurrentPrinter(const QString &name);
// Chooses the printer at `index`; -1 goes back to the system's default. Throws kv::Exception for
// an index that names no installed printer.
void setCurrentPrinter(int index);

// The report: one page holding its bands top to bottom, shown in a print preview or printed.
// Report units are screen pixels at 96 per inch, so a page keeps its size on paper; margins
// are 0. The control's size follows the page size (zoom 100).
//
// The printer is the one at PrinterIndex, or the program's current printer while PrinterIndex is
// -1. When KV_PRINT_TO_PDF names a folder, every job is written there instead as a new PDF file
// named after the report title and a running number.
class TQuickRep : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double PageWidth READ PageWidth WRITE setPageWidth)
    Q_PROPERTY(double PageLength READ PageLength WRITE setPageLength)
    Q_PROPERTY(QString ReportTitle READ ReportTitle WRITE setReportTitle)
    Q_PROPERTY(int Copies READ Copies WRITE setCopies)
    Q_PROPERTY(int PrinterIndex READ PrinterIndex WRITE setPrinterIndex)
public:
    static constexpr double PixelsPerInch = 96.0;
    // Report pixels of a length given in tenths of a millimetre.
    static constexpr double PixelsFromTenthsOfMm(double tenths) { return tenths / 254.0 * PixelsPerInch; }

    explicit TQuickRep(QWidget *parent = nullptr);
    ~TQuickRep() override;

    double PageWidth() const { return pageWidth_; }
    double PageLength() const { return pageLength_; }
    void setPageWidth(double pixels);
    void setPageLength(double pixels);
    const QString &ReportTitle() const { return reportTitle_; }
    void setReportTitle(const QString &title) { reportTitle_ = title; }
    int Copies() const { return copies_; }
    void setCopies(int copies) { copies_ = copies; }
    int PrinterIndex() const { return printerIndex_; }
    void setPrinterIndex(int index) { printerIndex_ = index; }
    // The printer this report prints on: the installed printer at PrinterIndex, else the
    // program's current printer.
    QString PrinterName() const;

    // Shows the page in a modal print preview; returns when the preview is closed, telling
    // whether its print button printed (on the report's printer, at once).
    bool Preview();
    // Prints the page without preview: one print job per call. Throws kv::Exception when there
    // is neither a printer nor KV_PRINT_TO_PDF, or when the job cannot start.
    void Print();

    // The printed page in report pixels: the page grown to hold every band and control, so that
    // nothing placed beyond the page's edge is cut. Its top left may be negative.
    QRect PrintedRect() const;
    // Paints the page onto a painter whose coordinates are report pixels.
    void PaintPage(QPainter &painter) const;

    // The next free PDF file name in `folder` for a report title: the title made safe for a
    // file name, "-", a running number from 1 and ".pdf".
    static QString NextPdfFileName(const QString &folder, const QString &title);

private:
    struct Placed {
        TQRBand *band;
        QRect rect; // report pixels on the page, grown to hold the band's controls
    };
    QList<Placed> placeBands() const;
    std::unique_ptr<QPrinter> makePrinter(bool forPreview) const;
    void printOn(QPrinter &printer) const;
    void paintScaled(QPainter &painter, const QPrinter &printer) const;
    void render(QPrinter &printer) const;
    void followPageSize();

    double pageWidth_ = 0;
    double pageLength_ = 0;
    QString reportTitle_;
    int copies_ = 1;
    int printerIndex_ = -1;
};

} // namespace kv
