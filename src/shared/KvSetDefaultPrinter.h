#pragma once

#include "shared/KvEntryControls.h"

#include <QString>

namespace kv {

class TQuickRep;

// A printer name as stored names are matched against installed ones: without blanks, and cut
// before the word "sessão" (any case) unless the name begins with it, so that the number a
// redirected printer carries after that word does not count. Compare keys in upper case.
QString PrinterKey(const QString &name);

// Makes the installed printer `name` ("queue" or "queue/instance") the user's default printer,
// as `lpoptions -d` does. Returns False when the printer cannot be opened (it is not installed,
// or the print system cannot be reached); the default is then left as it was.
bool SetUserDefaultPrinter(const QString &name);

// Drop-down list of the installed printers, in the order of QPrinterInfo::availablePrinterNames(),
// so that an item's index is the printer's index for the reports. Picking one makes it the
// program's current printer (platform/Report.h) and the user's default printer.
class TKvSetDefaultPrinter : public TKvComboBox {
    Q_OBJECT
    Q_PROPERTY(bool AutoSetPrinterPadrao READ AutoSetPrinterPadrao WRITE setAutoSetPrinterPadrao)
public:
    explicit TKvSetDefaultPrinter(QWidget *parent = nullptr);

    bool AutoSetPrinterPadrao() const { return autoSet_; }
    void setAutoSetPrinterPadrao(bool v) { autoSet_ = v; }

    // Nothing happens for the printer that is already current (compared by name), nor while
    // AutoSetPrinterPadrao is False. Otherwise the chosen printer becomes current and the default; one that
    // cannot be opened is reported and throws kv::Exception, and stays current. Then the combo box's own
    // change handling runs, ending with the user's change handler.
    void Change() override;

    // Selects the first item whose PrinterKey matches the text's, runs the change handling and
    // gives the item's index to `report` when there is one. Nothing changes when none matches.
    void SelectPrinter(TQuickRep *report);

private:
    bool autoSet_ = true;
};

// Registers TKvSetDefaultPrinter under its class name.
void RegisterKvSetDefaultPrinter();

} // namespace kv
