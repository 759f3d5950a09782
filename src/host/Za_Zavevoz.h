#pragma once

#include <za_zavevoz.h>

namespace kv {

// Creates the process's QApplication on the first call when the host has none (a Qt host's
// own is used as it is) and registers the standard classes once.
void EnsureApplication();

// The export's work: creates the label dialog, restores its settings, writes the twelve slots
// into it and shows it modally. A slot that does not convert throws before the dialog is shown.
void ShowLabelDialog(const KvVariant *params);

} // namespace kv
