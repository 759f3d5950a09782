#include "shared/KvSetDefaultPrinter.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/devices/Report.h"
#include "shared/KvRoutines.h"

#include <QPrinterInfo>

#include <cups/cups.h>

namespace kv {

QString PrinterKey(const QString &name)
{
    QString key = name;
    key.remove(u' ');
    const qsizetype at = key.indexOf(QStringLiteral("sessão"), 0, Qt::CaseInsensitive);
    return at > 0 ? key.left(at) : key;
}

bool SetUserDefaultPrinter(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Qt names an instance "queue/instance", as lpoptions does.
    const qsizetype slash = name.indexOf(u'/');
    const QByteArray queue = (slash < 0 ? name : name.left(slash)).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : name.mid(slash + 1).toUtf8();
    const char *instanceName = instance.isEmpty() ? nullptr : instance.constData();

    cups_dest_t *opened = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), instanceName);
    if (!opened)
        return false;
    cupsFreeDests(1, opened);

    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (cups_dest_t *chosen = cupsGetDest(queue.constData(), instanceName, count, dests)) {
        for (int i = 0; i < count; ++i)
            dests[i].is_default = 0;
        chosen->is_default = 1;
        // As with the original's printer information, a write that fails goes unnoticed.
        cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests);
    }
    cupsFreeDests(count, dests);
    return true;
}

TKvSetDefaultPrinter::TKvSetDefaultPrinter(QWidget *parent) : TKvComboBox(parent)
{
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    if (!installed.isEmpty()) {
        setItems(installed);
        // No printer is chosen until the text is matched or the user picks one.
        const QSignalBlocker block(this);
        setCurrentIndex(-1);
    }
}

void TKvSetDefaultPrinter::Change()
{
    // Items and the current printer are matched by name rather than by index: the list the items
    // were filled from may have changed since (a printer removed moves the others up).
    const int index = currentIndex();
    const QString chosen = index >= 0 ? itemText(index) : QString();
    const bool alreadyCurrent = index >= 0 ? chosen == CurrentPrinterName() : CurrentPrinterIndex() < 0;
    if (alreadyCurrent || !autoSet_)
        return;
    setCurrentPrinter(chosen);
    if (!SetUserDefaultPrinter(CurrentPrinterName())) {
        MsgError({QStringLiteral("Não é possível abrir a impressora"), Text()});
        throw Exception(QStringLiteral("Impressora não pode Ser Aberta"));
    }
    TKvComboBox::Change();
}

void TKvSetDefaultPrinter::SelectPrinter(TQuickRep *report)
{
    const QString key = PrinterKey(Text()).toUpper();
    for (int i = 0; i < count(); ++i) {
        if (PrinterKey(itemText(i)).toUpper() != key)
            continue;
        setCurrentIndex(i);
        Change();
        if (report)
            report->setPrinterIndex(i);
        return;
    }
}

void RegisterKvSetDefaultPrinter()
{
    RegisterControlClass<TKvSetDefaultPrinter>("TKvSetDefaultPrinter");
}

} // namespace kv
