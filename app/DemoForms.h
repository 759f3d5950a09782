#pragma once

#include "platform/core/Component.h"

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
// whose items are copied into the work table under the grid, and a TKvUser that checks the user
// chosen on the demo window. The users', orders' and items' tables are added with the others.
std::unique_ptr<TForm> CreateDemoOrderWindow(TForm &demoWindow);

// Shows the demo window modally; returns the program's exit status.
int RunDemoForms(int merchandiseRows = 0);

} // namespace kv
