#pragma once

#include "ProductValues.h"

#include "platform/core/Exceptions.h"

#include <QString>
#include <QStringList>

namespace kv {

// A bad command line: the program reports it in one line and exits with status 2.
class HostOptionError : public Exception {
    using Exception::Exception;
};

// What the command line asks for. Product values are applied in command-line order, so a later
// option, --product file or --demo overrides what came before it.
struct HostOptions {
    bool help = false;
    bool productGiven = false; // any product option, --product or --demo
    bool demo = false;
    // The demo window of the data-aware family instead of the label dialog.
    bool demoForms = false;
    // With demoForms: the demo's merchandise table is filled up to this many rows first.
    int demoRows = 0;
    // A first argument that is no option names a subcommand; the rest belongs to it.
    QString command;
    QStringList commandArguments;
    ProductValues product;
    // Batch use: write the composed preview (PNG) and/or print, without an operator.
    QString savePreview;
    bool print = false;
    // Batch use: write the label-printer job of the configured type to a file instead of sending it.
    QString saveJob;
    // Batch use: list the components of the dialog as its customisation leaves them.
    bool dumpComponents = false;
    // Batch use: write the dialog's customisation file again through the writer.
    bool saveComponents = false;
    bool batch() const
    {
        return print || !savePreview.isEmpty() || !saveJob.isEmpty() || dumpComponents || saveComponents;
    }
};

// Parses the arguments after the program name. Throws HostOptionError.
HostOptions parseHostOptions(const QStringList &arguments);

// Reads section "Produto" of an INI file into `product`: keys named like the options, and
// "Adicionais1", "Adicionais2", ... for the lines. Keys the file lacks keep their value.
// Throws HostOptionError when the file cannot be read or a value is bad.
void readProductFile(const QString &fileName, ProductValues &product);

// A price with a decimal point or a decimal comma, no thousands separators.
double parseDecimalValue(const QString &text);
// A whole decimal number that fits 32 bits.
int32_t parseWholeValue(const QString &text);

// The --help text.
QString hostUsage();

} // namespace kv
