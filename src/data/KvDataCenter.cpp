/*
 * Implements the data hub. It keeps a branch field name shared by the whole process, accepts only
 * read-only queries for its two scratch properties, passes its connection to the metadata dataset,
 * reads the branch code from the configuration dataset, and registers the family's classes.
 */
#include "data/KvDataCenter.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "shared/KvRoutines.h"

namespace kv {

namespace {
QString &branchFieldName()
{
    // A function-local static shared by every hub; it is empty until a hub is constructed or a
    // name is set.
    static QString name;
    return name;
}
} // namespace

TKvDataCenter::TKvDataCenter(QObject *owner) : TComponent(owner)
{
    // Each new hub resets the shared name, overriding any earlier Desc_CodFilial.
    setBranchFieldName(QStringLiteral("CodFilial"));
}

TKvDataCenter::~TKvDataCenter() = default;

QString TKvDataCenter::BranchFieldName()
{
    return branchFieldName();
}

void TKvDataCenter::setBranchFieldName(const QString &name)
{
    branchFieldName() = name;
}

void TKvDataCenter::setDesc_CodFilial(const QString &name)
{
    descCodFilial_ = name;
    setBranchFieldName(name);
}

bool TKvDataCenter::AcceptScratchQuery(TDataSet *query)
{
    // Null is accepted and clears the property.
    if (!query || qobject_cast<TKvReadOnlyQuery *>(query))
        return true;
    MsgError(
        {QStringLiteral("Não é possível definir um componente que não seje derivado do KvReadOnlyQuery")});
    return false;
}

void TKvDataCenter::setReadOnlyQuery(TDataSet *query)
{
    readOnlyQuery_ = query;
    // The query is assigned first and cleared when refused, so a refused dataset never stays set.
    if (!AcceptScratchQuery(query))
        readOnlyQuery_ = nullptr;
}

void TKvDataCenter::setReadOnlyQuery2(TDataSet *query)
{
    readOnlyQuery2_ = query;
    if (!AcceptScratchQuery(query))
        readOnlyQuery2_ = nullptr;
}

void TKvDataCenter::setKvMetaData(TKvMetadata *metadata)
{
    kvMetaData_ = metadata;
    // Only an empty connection is filled, and only when the hub's Connection was set beforehand.
    if (metadata && connection_ && !metadata->Connection())
        metadata->setConnection(connection_);
}

void TKvDataCenter::ReadBranchCode()
{
    // There is no design time in a running program, so the dataset is always opened.
    if (!conf_ || !conf_->DataSet())
        return;
    TDataSet *dataSet = conf_->DataSet();
    dataSet->Open();
    // Read from the current row right after opening.
    branchCode_ = dataSet->FieldByName(BranchFieldName())->AsInteger();
}

void RegisterKvDataCenter()
{
    RegisterComponentClass<TKvDataCenter>("TKvDataCenter");
    RegisterComponentClass<TKvConnection>("TKvConnection");
    RegisterComponentClass<TKvMetadata>("TKvMetadata");
    RegisterComponentClass<TKvQuery>("TKvQuery");
    RegisterComponentClass<TKvReadOnlyQuery>("TKvReadOnlyQuery");
}

} // namespace kv
