#include "platform/reports/Report.h"

#include "platform/core/Exceptions.h"
#include "platform/db/DataSet.h"
#include "platform/reports/ReportLayout.h"

namespace kv {

TppDBPipeline::TppDBPipeline(QObject *owner) : TComponent(owner) {}

TDataSource *TppDBPipeline::DataSource() const
{
    return dataSource_;
}

void TppDBPipeline::setDataSource(QObject *source)
{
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

} // namespace kv
