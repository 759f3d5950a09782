/*
 * Shows a DPL job before it prints. The constructor parses the job, renders every form side by
 * side into one image, and keeps that image and the problem report for the accessors. A scroll
 * area holds the picture, a line below sums up forms, resolution and quantity, and a read-only
 * list names what was not drawn.
 */
#include "host/DplPreview.h"

#include "host/DplJob.h"

#include <QLabel>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

DplPreview::DplPreview(const QByteArray &job, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DplPreview"));
    setWindowTitle(QStringLiteral("Visualizar etiqueta"));
    // Parses at the default resolution, so a DplJobError leaves the constructor before any widget
    // is built.
    const DplJob parsed = ParseDplJob(job);
    picture_ = RenderDplJob(parsed);
    problems_ = parsed.problemReport();

    auto *layout = new QVBoxLayout(this);
    auto *image = new QLabel;
    image->setObjectName(QStringLiteral("Picture"));
    image->setPixmap(QPixmap::fromImage(picture_));
    image->setFrameShape(QFrame::Box);
    auto *scroll = new QScrollArea;
    scroll->setWidget(image);
    scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(scroll, 1);

    // ParseDplJob throws for a job without a form, so first() always has one; only the first
    // form's quantity is shown.
    const int copies = parsed.forms.first().quantity;
    auto *summary = new QLabel(QStringLiteral("%1 formulário(s) a %2 dpi; quantidade %3")
                                   .arg(parsed.forms.size())
                                   .arg(parsed.dpi)
                                   .arg(copies));
    layout->addWidget(summary);
    if (!problems_.isEmpty()) {
        auto *list = new QPlainTextEdit(QStringLiteral("Não desenhado:\n") + problems_);
        list->setObjectName(QStringLiteral("Problems"));
        list->setReadOnly(true);
        list->setMaximumHeight(90);
        layout->addWidget(list);
    }
    // Small: the picture scrolls when the form is larger.
    resize(std::min(picture_.width() + 40, 900), std::min(picture_.height() + 160, 600));
}

} // namespace kv
