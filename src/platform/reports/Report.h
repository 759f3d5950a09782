#pragma once

// The report component: a template (page, bands, items) read record by record from a data
// pipeline, laid out once into pages and shown in a preview, printed, or written as PDF or PNG.

#include "platform/core/Component.h"
#include "platform/db/DataSet.h"
#include "platform/reports/ReportModel.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace kv {

class TppReport;
class TppLaidOutReport;

// The report's data: the records of a data source's dataset, read from the first to the last.
class TppDBPipeline : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QObject *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString UserName READ UserName WRITE setUserName)
public:
    Q_INVOKABLE explicit TppDBPipeline(QObject *owner = nullptr);

    // A TDataSource; emptied when it is destroyed.
    TDataSource *DataSource() const;
    // Throws kv::Exception for an object that is no data source (null empties it).
    void setDataSource(QObject *source);
    // The name users know the pipeline by.
    QString UserName() const { return userName_; }
    void setUserName(const QString &v) { userName_ = v; }

    // The dataset of the data source; null without one.
    TDataSet *DataSet() const;

private:
    QPointer<TDataSource> dataSource_;
    QString userName_;
};

// The report's template: its page and bands, and the file they are kept in.
//
// Template files (".rtm") are JSON of our own, described in docs/report-templates.md.
class TppTemplate {
public:
    explicit TppTemplate(TppReport &report);
    ~TppTemplate();
    TppTemplate(const TppTemplate &) = delete;
    TppTemplate &operator=(const TppTemplate &) = delete;

    // The model's root: the page, the bands and the groups.
    TppTemplateBody &Body() const { return *body_; }
    // The page, made when missing.
    TppPage &Page();

    // Reads a template file. Throws kv::Exception naming the file and what is wrong with it; the
    // report stays as it was.
    void LoadFromFile(const QString &fileName);
    // Writes the template whole or not at all. Throws EInOutError when it cannot.
    void SaveToFile(const QString &fileName) const;
    // The file last loaded or saved.
    QString FileName() const { return fileName_; }

    // The template as the file holds it, and back; `source` names the text in errors.
    QByteArray ToJson() const;
    void LoadFromJson(const QByteArray &json, const QString &source);

    // Empties the template: a page of its defaults, no bands.
    void New();

private:
    TppReport &report_;
    std::unique_ptr<TppTemplateBody> body_;
    // Saving names the file too; the template itself is unchanged by it.
    mutable QString fileName_;
};

// The report: its template run over its pipeline.
class TppReport : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString DocumentName READ DocumentName WRITE setDocumentName)
    Q_PROPERTY(TppDeviceType DeviceType READ DeviceType WRITE setDeviceType)
    Q_PROPERTY(bool ShowPrintDialog READ ShowPrintDialog WRITE setShowPrintDialog)
    Q_PROPERTY(QObject *DataPipeline READ DataPipeline WRITE setDataPipeline)
public:
    enum TppDeviceType { dtScreen, dtPrinter };
    Q_ENUM(TppDeviceType)

    Q_INVOKABLE explicit TppReport(QObject *owner = nullptr);
    ~TppReport() override;

    // The report's title: the print job's name, the preview's caption, the caption of a fixed
    // report's menu item.
    QString DocumentName() const { return documentName_; }
    void setDocumentName(const QString &v) { documentName_ = v; }
    TppDeviceType DeviceType() const { return deviceType_; }
    void setDeviceType(TppDeviceType v) { deviceType_ = v; }
    bool ShowPrintDialog() const { return showPrintDialog_; }
    void setShowPrintDialog(bool v) { showPrintDialog_ = v; }
    // A TppDBPipeline; emptied when it is destroyed.
    TppDBPipeline *DataPipeline() const { return pipeline_; }
    // Throws kv::Exception for an object that is no pipeline (null empties it).
    void setDataPipeline(QObject *pipeline);

    TppTemplate &Template() { return template_; }
    const TppTemplate &Template() const { return template_; }

    // Runs the report to its device: the preview (modal; true once closed), or the printer, through
    // the print dialog when ShowPrintDialog is set (false when it is cancelled). Throws
    // kv::Exception when the report cannot run or the job cannot be printed.
    bool Print();
    // The preview window's state (maximised for fixed reports).
    void setPreviewWindowState(Qt::WindowStates state) { previewState_ = state; }
    Qt::WindowStates PreviewWindowState() const { return previewState_; }

    // Lays the report out over the pipeline's records. Throws kv::Exception naming what is wrong
    // (a field the pipeline lacks, a barcode text the symbology refuses, a paper that is no size).
    TppLaidOutReport Layout() const;

    // Runs the report and writes it: a PDF file (atomically), or one PNG file per page in `folder`
    // ("page-001.png", ...) at `dotsPerInch`, returning the files written. Throw kv::Exception.
    void WritePdf(const QString &fileName) const;
    QStringList WritePngPages(const QString &folder, int dotsPerInch = 150) const;
    // Runs the report and prints it on the named queue (empty: the program's current printer),
    // or as a new PDF file in KV_PRINT_TO_PDF's folder when that is set.
    void PrintTo(const QString &printerName = {}) const;

private:
    TppTemplate template_;
    QString documentName_;
    TppDeviceType deviceType_ = dtScreen;
    bool showPrintDialog_ = true;
    QPointer<TppDBPipeline> pipeline_;
    Qt::WindowStates previewState_ = Qt::WindowNoState;
};

} // namespace kv
