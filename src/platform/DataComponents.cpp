/*
 * Registers the data-access component classes with the process-wide class registry so that stored
 * files can name them. Until this runs, CreateComponent returns null for these names. Each factory
 * builds its class with the form as owner and ignores the parent widget.
 */
#include "platform/DataComponents.h"

#include "platform/Bde.h"
#include "platform/ClassRegistry.h"
#include "platform/Component.h"

namespace kv {

namespace {
template <class T> void registerComponent(const char *name)
{
    // The parent is dropped: these components are constructed with an owner only.
    RegisterClass(QLatin1String(name), [](TForm *owner, QWidget *) -> QObject * { return new T(owner); });
}
} // namespace

void RegisterDataComponents()
{
    registerComponent<TStringField>("TStringField");
    registerComponent<TIntegerField>("TIntegerField");
    registerComponent<TSmallintField>("TSmallintField");
    registerComponent<TLargeintField>("TLargeintField");
    registerComponent<TFloatField>("TFloatField");
    registerComponent<TCurrencyField>("TCurrencyField");
    registerComponent<TBooleanField>("TBooleanField");
    registerComponent<TDateTimeField>("TDateTimeField");
    registerComponent<TDateField>("TDateField");
    registerComponent<TMemoField>("TMemoField");
    registerComponent<TBlobField>("TBlobField");
    registerComponent<TDataSet>("TDataSet");
    registerComponent<TDataSource>("TDataSource");
    registerComponent<TDbConnection>("TDbConnection");
    registerComponent<TSqlQuery>("TSqlQuery");
    registerComponent<TReadOnlyQuery>("TReadOnlyQuery");
    registerComponent<TMetadata>("TMetadata");
    registerComponent<TDatabase>("TDatabase");
    registerComponent<TTable>("TTable");
    registerComponent<TQuery>("TQuery");
    registerComponent<TBatchMove>("TBatchMove");
}

} // namespace kv
