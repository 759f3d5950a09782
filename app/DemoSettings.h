#pragma once

namespace kv {

// The first demo on a machine finds a company and label measures to show: when the family's
// configuration file, the dialog's settings file or the colour database does not exist yet, a
// sample one is written.
// Existing files are never touched.
void ensureDemoSettings();

} // namespace kv
