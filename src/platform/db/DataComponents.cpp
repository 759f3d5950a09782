/*
 * Registers each class of the data layer and of the desktop layer under its class name through
 * RegisterComponentClass, so that a stored file naming a class, such as "TTable", can be turned
 * into an object of it. Each string must equal the name stored files use for that class.
 */
#include "platform/db/DataComponents.h"

#include "platform/db/Bde.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"

namespace kv {

void RegisterDataComponents()
{
    RegisterComponentClass<TStringField>("TStringField");
    RegisterComponentClass<TIntegerField>("TIntegerField");
    RegisterComponentClass<TSmallintField>("TSmallintField");
    RegisterComponentClass<TLargeintField>("TLargeintField");
    RegisterComponentClass<TFloatField>("TFloatField");
    RegisterComponentClass<TCurrencyField>("TCurrencyField");
    RegisterComponentClass<TBooleanField>("TBooleanField");
    RegisterComponentClass<TDateTimeField>("TDateTimeField");
    RegisterComponentClass<TDateField>("TDateField");
    RegisterComponentClass<TMemoField>("TMemoField");
    RegisterComponentClass<TBlobField>("TBlobField");
    // The base dataset is registered as well as its descendants, so a stored file can name it
    // directly.
    RegisterComponentClass<TDataSet>("TDataSet");
    RegisterComponentClass<TDataSource>("TDataSource");
    RegisterComponentClass<TDbConnection>("TDbConnection");
    RegisterComponentClass<TSqlQuery>("TSqlQuery");
    RegisterComponentClass<TReadOnlyQuery>("TReadOnlyQuery");
    RegisterComponentClass<TMetadata>("TMetadata");
    RegisterComponentClass<TDatabase>("TDatabase");
    RegisterComponentClass<TTable>("TTable");
    RegisterComponentClass<TQuery>("TQuery");
    RegisterComponentClass<TBatchMove>("TBatchMove");
}

} // namespace kv
