#pragma once

namespace kv {

// Registers the classes of the data layer that stored files name: fields, datasets, data
// source, connection, queries, metadata, and the desktop layer's database, table, query and
// batch move. Safe to call more than once.
void RegisterDataComponents();

} // namespace kv
