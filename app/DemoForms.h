#pragma once

#include "platform/core/Component.h"
#include "platform/db/DataSet.h"

#include <QList>

#include <functional>
#include <memory>

namespace kv {

// The demo of the data-aware family (za-zavevoz --demo-forms): a window on the demo database,
// alias "Tovo" (the SQLite file of --demo, or the database its Aliases.ini section names), with
// the merchandise list in a TKvDBGrid (check-box and money columns, ordering by titles, in-place
// editing) and a TKvLookupData that writes a group's name when its code is typed. The grid's
// columns come from section "FrmDemoDados_GradeMerc" of "DemoForms.ini" in the system folder when
// that file has it. The merchandise and group tables are added to the database when missing.
// `merchandiseRows`: the merchandise table is first filled up to that many rows.
std::unique_ptr<TForm> CreateDemoFormsWindow(int merchandiseRows = 0);

// The order window of the demo, a child of the demo window: orders numbered by a TKvCodControl
// whose items are copied into this session's work table under the grid and written back to
// "itenspedido" when the order is saved ("Gravar", or Yes to the question asked before the
// window closes or another order is chosen), and a TKvUser that checks the user chosen on the
// demo window before any data is read: a refused user sees none. The users', orders' and items'
// tables are added with the others.
std::unique_ptr<TForm> CreateDemoOrderWindow(TForm &demoWindow);

// Escape closes a demo window as its close box does. Before a window with unsaved changes
// closes, the usual question "Deseja gravar as alterações ???": Yes saves, No discards, Cancel
// keeps the window open.
void CloseWithEscape(TForm &form, std::function<bool()> modified, std::function<void()> save,
                     std::function<void()> discard);
// The same for a window whose only changes are the records being edited in `dataSets`.
void CloseWithEscape(TForm &form, const QList<TDataSet *> &dataSets);

// Shows the demo window modally; returns the program's exit status.
int RunDemoForms(int merchandiseRows = 0);

} // namespace kv
