#pragma once

namespace kv {

// The first demo on a machine finds label measures to show: when the dialog's settings file
// does not exist yet, a sample one is written. An existing file is never touched.
void ensureDemoSettings();

} // namespace kv
