#pragma once

#include "platform/core/Component.h"

#include <QHash>
#include <QString>

#include <memory>

namespace kv {

class TKvConnection;

// The demo's merchandise maintenance window (za-zavevoz --demo-forms, "Manutenção"): a
// TKvCadCadastro on table "mercadorias" shaped by the demo dictionary (captions, masks, the
// group's lookup and calculated description, defaults, numbering by the highest code), entry
// controls bound to it, a TKvDbLookupCombo for the group with the F3 search and a TKvLookupData
// that writes the group's name into "grupo" when its code changes. The dictionary's
// tables and rows are added to the database when missing.
std::unique_ptr<TForm> CreateMerchandiseMaintenanceWindow(TKvConnection *connection, QWidget *parent = nullptr);

// The edit masks that the demo dictionary gives the merchandise's fields, by field name in lower
// case, for the windows that edit them outside the maintenance window (the demo window's grid).
// The dictionary is added to the database when missing.
QHash<QString, QString> MerchandiseEditMasks(TKvConnection &connection);

} // namespace kv
