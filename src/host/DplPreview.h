#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

namespace kv {

// A small window with the picture of a DPL job, one form beside the other, and below it the
// records the picture leaves out, by line. Parsing errors of the job propagate (DplJobError).
class DplPreview : public QDialog {
    Q_OBJECT
public:
    DplPreview(const QByteArray &job, QWidget *parent = nullptr);

    // What the window shows, for whoever checks it.
    const QImage &picture() const { return picture_; }
    const QString &problems() const { return problems_; }

private:
    QImage picture_;
    QString problems_;
};

} // namespace kv
