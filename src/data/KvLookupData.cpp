/*
 * Implements the lookup mappings. TKvLookupData owns a TKvLookupDataEditor, and the editor owns
 * the TKvLookupDataItem mappings, all through QObject parenting. Each item reaches the component's
 * AuxQuery and DataSetDestino through that parent chain. Setting an item's search-field name
 * installs a change handler on the destination dataset, and every later change runs Map. Map
 * queries the origin table through AuxQuery and writes the destination field. DataSetDestino must
 * therefore be set before CampoBuscaDestino, and AuxQuery before any change fires.
 */
#include "data/KvLookupData.h"

#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "platform/db/Bde.h"
#include "platform/db/SqlText.h"
#include "shared/KvRoutines.h"

namespace kv {

// ---- TKvLookupDataItem ----------------------------------------------------------------------

TKvLookupDataItem::TKvLookupDataItem(TKvLookupDataEditor *collection) : QObject(collection) {}

TKvLookupData *TKvLookupDataItem::Owner() const
{
    // Items are only constructed with an editor as parent, which is what the static_cast relies
    // on; a null parent gives a null owner.
    const auto *collection = static_cast<TKvLookupDataEditor *>(parent());
    return collection ? collection->Owner() : nullptr;
}

void TKvLookupDataItem::setCampoBuscaDestino(const QString &name)
{
    campoBuscaDestino_ = name;
    TDataSet *destination = Owner() ? Owner()->DataSetDestino() : nullptr;
    if (!destination) {
        MsgError({QStringLiteral("Não foi definido o dataset destino")});
        return;
    }
    // Names match ignoring case, so "codigo" hooks a field named "CODIGO".
    const QString wanted = name.toUpper();
    for (TField *field : destination->Fields()) {
        if (field->FieldName().toUpper() != wanted)
            continue;
        // Kept so that Map can pass the change on after writing its own result.
        previous_ = field->OnChange;
        // Captured through QPointer: once this item is destroyed the hook does nothing, and the
        // handler it replaced no longer runs either.
        field->OnChange = [item = QPointer<TKvLookupDataItem>(this)](TField *changed) {
            if (item)
                item->Map(changed);
        };
    }
}

void TKvLookupDataItem::Map(TField *searchField)
{
    TKvLookupData *owner = Owner();
    TDataSet *query = owner ? owner->AuxQuery() : nullptr;
    if (!query)
        MsgAbortText(QStringLiteral("Não foi definido o AuxQuery no ") +
                     (owner ? owner->objectName() : QString()));
    // The names go into the statement's text; the value is bound.
    KvSql(query,
          QStringLiteral("select ") + CheckedSqlName(owner, campoResultadoOrigem_) + QStringLiteral(" from ") +
              CheckedSqlName(owner, tabelaOrigem_) + QStringLiteral(" where ") +
              CheckedSqlName(owner, campoChaveOrigem_) + QStringLiteral(" = :d1"),
          {searchField->Value()});
    // With no matching row the value is empty, yet the destination still gets prefix and suffix:
    // prefix "(" and suffix ")" write "()".
    const QString value =
        query->IsEmpty() ? QString() : query->FieldByName(campoResultadoOrigem_)->AsString();
    TField *destination = owner->DataSetDestino()->FieldByName(campoDestino_);
    const QString mapped = prefixoDestino_ + value + sufixoDestino_;
    // A memo keeps its text and gains a space plus the new piece, so "abc" with "(x)" becomes "abc
    // (x)"; any other type is overwritten.
    if (destination->DataType() == TField::ftMemo)
        destination->setAsString(destination->AsString() + u' ' + mapped);
    else
        destination->setAsString(mapped);
    if (previous_)
        previous_(searchField);
}

// ---- TKvLookupDataEditor --------------------------------------------------------------------

TKvLookupDataEditor::TKvLookupDataEditor(TKvLookupData *owner) : QObject(owner) {}

TKvLookupData *TKvLookupDataEditor::Owner() const
{
    return qobject_cast<TKvLookupData *>(parent());
}

TKvLookupDataItem *TKvLookupDataEditor::Add()
{
    auto *item = new TKvLookupDataItem(this);
    items_.append(item);
    return item;
}

void TKvLookupDataEditor::Clear()
{
    // Items are deleted here rather than left to their QObject parent, which would free them only
    // together with the editor.
    qDeleteAll(items_);
    items_.clear();
}

// ---- TKvLookupData --------------------------------------------------------------------------

TKvLookupData::TKvLookupData(QObject *owner) : TComponent(owner), editor_(new TKvLookupDataEditor(this)) {}

void TKvLookupData::setLookupDataEditor(TKvLookupDataEditor *editor)
{
    // Null or the editor already in use is ignored, so the current editor is never deleted while
    // it is being reinstalled.
    if (!editor || editor == editor_)
        return;
    // Deleting the old editor also deletes every item it parents.
    delete editor_;
    editor_ = editor;
    editor->setParent(this);
}

void TKvLookupData::setAuxQuery(TDataSet *query)
{
    auxQuery_ = query;
    // Accepted when qobject_cast finds a TQuery or the registered class name is "TQuery" in any
    // letter case; on refusal auxQuery_ is emptied before the abort.
    if (query && !qobject_cast<TQuery *>(query) &&
        classNameOf(query).compare(QLatin1String("TQuery"), Qt::CaseInsensitive) != 0) {
        auxQuery_ = nullptr;
        MsgAbortText(QStringLiteral(
            "A propriedade AuxQuery deve conter um componente um TQuery ou uma classe derivada"));
    }
}

void RegisterKvLookupData()
{
    RegisterComponentClass<TKvLookupData>("TKvLookupData");
}

} // namespace kv
