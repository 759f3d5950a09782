#include "host/LabelRun.h"
#include "host/Main.h"
#include "platform/devices/Report.h"
#include "support/CompanyChain.h"
#include "support/CupsQueue.h"
#include "support/ExternalTools.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// The sheet printed on the program's current printer reaches the print system's device as a
// document whose page, rendered as a printer would, still decodes to the product's code.
TEST(SheetThroughCups, ArrivesAtThePrinterAsAPageThatDecodesToTheCode)
{
    KV_NEED_CUPS_SCHEDULER();
    KV_REQUIRE_TOOL("pdftoppm");
    KV_REQUIRE_TOOL("zbarimg");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("KV_WINDIR", dir.path().toUtf8());
    const QByteArray pdfFolder = qgetenv("KV_PRINT_TO_PDF");
    qunsetenv("KV_PRINT_TO_PDF");
    writeCompanyChain(dir.path());
    EnsureApplication();
    ScopedRecordingSink sink;

    // Named to sort after the queues whose indexes other tests rely on.
    CupsQueue queue(QStringLiteral("z_folha"));
    ASSERT_TRUE(queue.isValid()) << queue.error().toStdString();
    setCurrentPrinter(queue.name());

    auto d = std::make_unique<TMainBarcode>();
    const QString sheetFolder = d->Dir->ApDir() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(sheetFolder));
    d->CbFont->setFontName(QStringLiteral("DejaVu Sans"));
    d->EFontSize->setValue(8);
    d->ELargura->setValue(80);
    d->EAltura->setValue(40);
    d->EBarHeight->setValue(25);
    d->EModulo->setValue(2);
    d->CPadrao->setText(QStringLiteral("EAN 13"));
    d->eBarCode->setText(QStringLiteral("789123456789"));
    d->eGrade->setText(QStringLiteral("M"));
    d->ChImpCodigo->setChecked(true);
    d->EColunas->setValue(1);
    d->ELinhas->setValue(1);
    d->EBarWidth->setValue(80);
    d->EEntreLinhas->setValue(15);
    d->EQtdCopias->setValue(1);
    d->SkipPreview = true;
    d->BMakeBarCodeClick();
    d->PrintSheet();

    const QByteArray document = queue.nextDocument();
    d.reset();
    QDir(sheetFolder).removeRecursively();
    setCurrentPrinter(-1);
    qunsetenv("KV_WINDIR");
    if (!pdfFolder.isEmpty())
        qputenv("KV_PRINT_TO_PDF", pdfFolder);

    EXPECT_TRUE(sink->messages.isEmpty());
    // A raw queue passes the job on as Qt wrote it: a PDF document of one page.
    ASSERT_TRUE(document.startsWith("%PDF-")) << document.left(64).toStdString();
    const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
    writeBytes(pdf, document);
    toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), pdf,
                                     dir.filePath(QStringLiteral("page"))});
    const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files);
    ASSERT_EQ(pages.size(), 1) << pages.join(u' ').toStdString();
    EXPECT_EQ(zbarDecode(dir.filePath(pages.first())),
              QStringLiteral("EAN-13:7891234567895"));
}

} // namespace
