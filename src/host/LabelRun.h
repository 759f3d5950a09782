#pragma once

#include "platform/core/Exceptions.h"

#include <za_zavevoz.h>

#include <QString>

#include <memory>

namespace kv {

class TMainBarcode;

// No display for the label dialog: Qt's platform cannot start.
class ENoDisplay : public Exception {
    using Exception::Exception;
};

// Creates the process's QApplication on the first call when the host has none (a Qt host's
// own is used as it is) and registers the standard classes once. Throws ENoDisplay when there
// is no display for one.
void EnsureApplication();

// Creates the label dialog, restores its settings and writes the twelve slots into it. A slot
// that does not convert throws; the dialog is then released unshown.
std::unique_ptr<TMainBarcode> CreateLabelDialog(const KvVariant *params);

// How a shown label dialog ended.
enum class LabelDialogEnd {
    Closed,    // closed without a print
    Printed,   // closed after "Imprimir" sent at least one job
    Terminated // the application was ended while the dialog was made (the version gate)
};

// The export's work: the dialog created and filled, shown modally, then released with the
// configuration dialog it created.
LabelDialogEnd ShowLabelDialog(const KvVariant *params);

// What a script asks of the label dialog when no operator is there.
struct LabelBatch {
    QString previewFile; // write the composed label as PNG, without showing the dialog
    bool print = false;  // show the filled dialog, run "Imprimir", close it
    QString jobFile;     // build the configured label-printer job and write it here, unsent
    // show the dialog (restoring its customisation), list its components on standard output,
    // and close it without saving anything
    bool dumpComponents = false;
    // show the dialog (restoring its customisation) and write its customisation file anew with
    // the components the file holds, as "Salvar" of the component list would; the path written
    // goes to standard output
    bool saveComponents = false;
};

// The lines of the component listing: "# form file: PATH", then per owned component, in
// ownership order, tab-separated: name, class, parent (empty for non-visual components), left,
// top, width, height (empty for non-visual components), and for data-aware controls the data
// source and the field.
QStringList ComponentListing(const TMainBarcode &dialog);

// Runs the label dialog as the export does, but unattended: every message goes to standard
// error, and the settings file is left as a normal close leaves it. Returns False when the
// operation reported an error.
bool RunLabelBatch(const KvVariant *params, const LabelBatch &batch);

} // namespace kv
