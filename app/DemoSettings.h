#pragma once

namespace kv {

// The first demo on a machine finds label measures and colours to show: when the dialog's
// settings file or the colour database does not exist yet, a sample one is written. Existing
// files are never touched. (The family's configuration is ensureFamilyConfiguration's.)
void ensureDemoSettings();

} // namespace kv
