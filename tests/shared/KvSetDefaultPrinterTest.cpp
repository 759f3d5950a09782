/*
 * Tests the printer chooser, a combo box of the installed printers, and PrinterKey, which reduces
 * a printer name to a key for matching stored names against installed ones. The chooser shares the
 * process-wide current printer with reports, so each test that changes it holds a
 * CurrentPrinterKept. Errors are checked in two places: as the Exception that Change throws and as
 * entries that the ScopedRecordingSink collects. The last test adds real queues to the private
 * CUPS scheduler and checks the default that lpstat and Qt report.
 */
#include "shared/KvSetDefaultPrinter.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"
#include "platform/devices/Report.h"
#include "support/CupsQueue.h"
#include "support/RecordingSink.h"

#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The program's current printer is process-wide: every test leaves it as it found it.
class CurrentPrinterKept {
public:
    // Index -1 is the value the tests also use to clear the current printer before a selection.
    ~CurrentPrinterKept() { setCurrentPrinter(-1); }
};

// From the cases below, the key drops every blank and cuts the name at the first "sessão", in any
// case, unless the name begins with it. Matching compares the two keys in upper case.
TEST(PrinterKey, MatchesAcrossBlanksCaseAndTheSessionNumber)
{
    struct KeyCase {
        const char *stored;
        const char *installed;
        const char *key; // of the stored name
        bool matches;
    };
    // "HP LaserJet 2" against "HP LaserJet 3" stays apart because a plain number is kept; only a
    // number after "sessão" is cut away with the word.
    const KeyCase cases[] = {
        {"HP LaserJet em sessão 2", "HP LaserJet em sessão 7", "HPLaserJetem", true},
        {"HP LaserJet (SESSÃO 12)", "HP LaserJet (sessão 3)", "HPLaserJet(", true},
        {"hp laserjet", "HP LaserJet", "hplaserjet", true},
        {"HP Laser Jet", "HPLaserJet", "HPLaserJet", true},
        {"HP LaserJet 2", "HP LaserJet 3", "HPLaserJet2", false},
        // A name that begins with the word is compared whole.
        {"Sessão 1 Zebra", "Sessão 2 Zebra", "Sessão1Zebra", false},
        {"sessão 1 zebra", "Sessão 1 Zebra", "sessão1zebra", true},
        {"Zebra sessão 1 sessão 2", "Zebra", "Zebra", true},
        {"  ", "Zebra", "", false},
    };
    for (const KeyCase &c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(PrinterKey(stored), QString::fromUtf8(c.key));
        // QString::toUpper also folds "ã" to "Ã", so "sessão" and "SESSÃO" give equal keys.
        EXPECT_EQ(PrinterKey(stored).toUpper() == PrinterKey(QString::fromUtf8(c.installed)).toUpper(),
                  c.matches);
    }
}

// Checks what a freshly built chooser looks like: filled, nothing selected, editable, with
// automatic setting of the default switched on.
TEST(KvSetDefaultPrinter, StartsAsAnEmptyDropDownOfTheInstalledPrinters)
{
    // Other test programs may add queues meanwhile: compare only with a list that held still.
    const QStringList before = QPrinterInfo::availablePrinterNames();
    TKvSetDefaultPrinter chooser;
    // The list is compared only when no queue appeared or vanished while the chooser was being
    // built.
    if (before == QPrinterInfo::availablePrinterNames()) {
        EXPECT_EQ(chooser.Items(), before);
    }
    EXPECT_EQ(chooser.currentIndex(), -1);
    EXPECT_TRUE(chooser.Text().isEmpty());
    EXPECT_TRUE(chooser.AutoSetPrinterPadrao());
    EXPECT_EQ(chooser.Style(), TKvComboBox::csDropDown);
    EXPECT_TRUE(chooser.isEditable());
    EXPECT_EQ(chooser.Cursor(), Qt::PointingHandCursor);
    // The class must be registered before CreateComponent can build it from its lower-case class
    // name.
    RegisterKvSetDefaultPrinter();
    std::unique_ptr<QObject> made(CreateComponent(QStringLiteral("tkvsetdefaultprinter"), nullptr, nullptr));
    EXPECT_NE(qobject_cast<TKvSetDefaultPrinter *>(made.get()), nullptr);
}

// With AutoSetPrinterPadrao off, Change only copies the selected item into the text: no current
// printer, no changed signal, no message.
TEST(KvSetDefaultPrinter, WithoutAutoSetAPickChangesOnlyTheSelection)
{
    CurrentPrinterKept kept;
    ScopedRecordingSink sink;
    setCurrentPrinter(QStringLiteral("Anterior"));
    TKvSetDefaultPrinter chooser;
    chooser.setItems({QStringLiteral("Primeira"), QStringLiteral("Segunda")});
    chooser.setAutoSetPrinterPadrao(false);
    QSignalSpy changes(&chooser, &TKvComboBox::changed);
    chooser.setCurrentIndex(1);
    chooser.Change();
    EXPECT_EQ(chooser.Text(), QStringLiteral("Segunda"));
    EXPECT_EQ(CurrentPrinterName(), QStringLiteral("Anterior"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(sink->messages.isEmpty());
}

// A name that no installed queue has still becomes the current printer. Change logs an error and
// then throws, and emits no changed signal.
TEST(KvSetDefaultPrinter, PrinterThatCannotBeOpenedIsReportedAndStaysCurrent)
{
    CurrentPrinterKept kept;
    ScopedRecordingSink sink;
    TKvSetDefaultPrinter chooser;
    chooser.setItems({QStringLiteral("kv_nenhuma_impressora")});
    QSignalSpy changes(&chooser, &TKvComboBox::changed);
    chooser.setCurrentIndex(0);
    try {
        chooser.Change();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Impressora não pode Ser Aberta"));
    }
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    // The logged text begins with a blank, as the chooser writes it.
    EXPECT_EQ(sink->messages[0].text,
              QStringLiteral(" Não é possível abrir a impressora kv_nenhuma_impressora"));
    EXPECT_EQ(CurrentPrinterName(), QStringLiteral("kv_nenhuma_impressora"));
    EXPECT_EQ(chooser.currentIndex(), 0);
    EXPECT_EQ(changes.count(), 0);

    // A report printed now names the printer it cannot reach.
    const QByteArray pdfFolder = qgetenv("KV_PRINT_TO_PDF");
    // Printing to PDF is switched off so that Print goes to the current printer. The variable is
    // put back afterwards only if it held a value.
    qunsetenv("KV_PRINT_TO_PDF");
    TQuickRep report;
    try {
        report.Print();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The printer \"kv_nenhuma_impressora\" is not installed"));
    }
    if (!pdfFolder.isEmpty())
        qputenv("KV_PRINT_TO_PDF", pdfFolder);

    // Picked by the user, the error goes through the guard to an error box.
    sink->messages.clear();
    // Current printer and selection are cleared so that the Down key really selects item 0 again.
    setCurrentPrinter(-1);
    chooser.setCurrentIndex(-1);
    QTest::keyClick(&chooser, Qt::Key_Down);
    // Two messages: the logged error, then the exception text that the guard shows in a box.
    ASSERT_EQ(sink->messages.size(), 2);
    EXPECT_EQ(sink->messages[1].text, QStringLiteral("Impressora não pode Ser Aberta"));
}

// When the text matches no item, SelectPrinter leaves the text, the report's printer index (-1),
// the current printer and the log untouched.
TEST(KvSetDefaultPrinter, SelectPrinterWithoutAMatchChangesNothing)
{
    CurrentPrinterKept kept;
    ScopedRecordingSink sink;
    setCurrentPrinter(QStringLiteral("Anterior"));
    TKvSetDefaultPrinter chooser;
    chooser.setItems({QStringLiteral("Zebra ZT230"), QStringLiteral("HP LaserJet")});
    chooser.setText(QStringLiteral("Epson"));
    TQuickRep report;
    chooser.SelectPrinter(&report);
    EXPECT_EQ(chooser.Text(), QStringLiteral("Epson"));
    EXPECT_EQ(report.PrinterIndex(), -1);
    EXPECT_EQ(CurrentPrinterName(), QStringLiteral("Anterior"));
    EXPECT_TRUE(sink->messages.isEmpty());
}

// Against real queues: the choice becomes the program's printer and the user's default, as
// lpstat and Qt see it. One test, so that no other test of this program moves the default
// meanwhile.
TEST(KvSetDefaultPrinter, ChoiceBecomesCurrentAndTheDefaultOfTheScheduler)
{
    // Skips, or fails under KV_TEST_REQUIRE_SERVERS, when no private scheduler is running.
    KV_NEED_CUPS_SCHEDULER();
    CurrentPrinterKept kept;
    ScopedRecordingSink sink;
    CupsQueue first(QStringLiteral("a_escolha"));
    CupsQueue second(QStringLiteral("b_escolha"));
    ASSERT_TRUE(first.isValid()) << first.error().toStdString();
    ASSERT_TRUE(second.isValid()) << second.error().toStdString();

    TKvSetDefaultPrinter chooser;
    const int a = chooser.findText(first.name());
    const int b = chooser.findText(second.name());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The chooser's items follow Qt's list of printer names, so an item index is also a printer
    // index.
    EXPECT_EQ(a, QPrinterInfo::availablePrinterNames().indexOf(first.name()));
    QSignalSpy changes(&chooser, &TKvComboBox::changed);

    struct Pick {
        int index;
        // Refers to the string that the queue keeps, which outlives the loop.
        const QString &printer;
    };
    for (const Pick &pick : {Pick{a, first.name()}, Pick{b, second.name()}}) {
        SCOPED_TRACE(pick.printer.toStdString());
        chooser.setCurrentIndex(pick.index);
        chooser.Change();
        EXPECT_EQ(CurrentPrinterName(), pick.printer);
        EXPECT_EQ(CurrentPrinterIndex(), pick.index);
        // The pick is checked both as the program's current printer and as the user's default in
        // the scheduler.
        EXPECT_EQ(lpstatDefault(), pick.printer);
        EXPECT_EQ(QPrinterInfo::defaultPrinterName(), pick.printer);
    }
    // One changed signal for each pick that actually moved the current printer.
    EXPECT_EQ(changes.count(), 2);

    // Picking the current printer again does nothing, not even make it the default again.
    ASSERT_EQ(runCupsClient(QStringLiteral("lpoptions"), {QStringLiteral("-d"), first.name()}).exitCode, 0);
    chooser.setCurrentIndex(b);
    chooser.Change();
    EXPECT_EQ(lpstatDefault(), first.name());
    EXPECT_EQ(changes.count(), 2);

    // A stored name in other case and blanks selects the printer and gives its index to the report.
    QString stored = second.name().toUpper();
    // For example, "kv_b_escolha_42" becomes "KV_  B_ESCOLHA_42". PrinterKey drops the blanks and
    // compares in upper case, so it still matches.
    stored.insert(3, QStringLiteral("  "));
    chooser.setCurrentIndex(-1);
    chooser.setText(stored);
    // With no current printer, SelectPrinter itself has to make the match current and the default.
    setCurrentPrinter(-1);
    TQuickRep report;
    chooser.SelectPrinter(&report);
    EXPECT_EQ(chooser.Text(), second.name());
    EXPECT_EQ(CurrentPrinterName(), second.name());
    EXPECT_EQ(lpstatDefault(), second.name());
    EXPECT_EQ(report.PrinterIndex(), b);
    EXPECT_EQ(report.PrinterName(), second.name());

    // A printer gone from the scheduler is reported; the default stays where it was.
    first.remove();
    chooser.setCurrentIndex(a);
    // The name still becomes current, as with a queue that was never installed, but the
    // scheduler's default is not touched.
    EXPECT_THROW(chooser.Change(), Exception);
    EXPECT_EQ(CurrentPrinterName(), first.name());
    EXPECT_EQ(lpstatDefault(), second.name());
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Não é possível abrir a impressora ") + first.name());
}

} // namespace
