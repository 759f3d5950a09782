// The sample price list over a real database: PDF, PNG and preview are the same layout.
#include "platform/core/NumberFormat.h"
#include "platform/reports/Report.h"
#include "platform/reports/ReportPreview.h"

#include "support/ExternalTools.h"
#include "support/PdfFiles.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

using namespace kv;

namespace {

// An article's group is Groups[code % 4], so codes 4, 8, ... fall in Acessórios and code 1 in
// Calçados.
const QStringList Groups = {QStringLiteral("Acessórios"), QStringLiteral("Calçados"), QStringLiteral("Camisaria"),
                            QStringLiteral("Infantil")};

QString description(int code)
{
    // Codes are zero-padded to four digits, 7 giving "Artigo 0007", which the four-digit pattern
    // in the PDF test relies on.
    return QStringLiteral("Artigo %1").arg(code, 4, 10, QLatin1Char('0'));
}

class PriceListTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral("create table mercadorias (codigo integer primary key, descricao varchar(40), "
                               "grupo varchar(30), preco numeric(12,2))"));
        connection = connect();
        report.Template().LoadFromFile(QStringLiteral(KV_SAMPLE_REPORT));
        query.setConnection(connection.get());
        // The query runs the SQL stored in the sample template's body, so the template decides
        // which rows and columns reach the report.
        query.setSQLText(report.Template().Body().SQL());
        source.setDataSet(&query);
        pipeline.setDataSource(&source);
        pipeline.setUserName(QStringLiteral("Mercadorias"));
        report.setDataPipeline(&pipeline);
    }

    // Rows 1..count in four groups, priced (code % 97) + 0.5.
    void fill(int count)
    {
        for (int code = 1; code <= count; ++code)
            db.exec(QStringLiteral("insert into mercadorias values (?, ?, ?, ?)"),
                    {code, description(code), Groups[code % Groups.size()], (code % 97) + 0.5});
        // The query opens only after all rows are inserted, so it reads every one of them; prices
        // repeat every 97 codes, code 97 costing 0.5 and code 100 costing 3.5.
        query.Open();
    }

    static QString pageText(const QString &pdf, int page)
    {
        // Extracts one page, with first and last both set to it, keeping the layout, and writes to
        // standard output through "-".
        return toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                        QString::number(page), QStringLiteral("-layout"), pdf,
                                                        QStringLiteral("-")});
    }

    std::unique_ptr<TDbConnection> connection;
    TSqlQuery query;
    TDataSource source;
    TppDBPipeline pipeline;
    TppReport report;
    QTemporaryDir folder;
};

TEST_P(PriceListTest, AThousandRowsPrintToPdfWithSumsOnTheirPagesAndBarcodesThatDecode)
{
    KV_REQUIRE_TOOL("pdftotext");
    KV_REQUIRE_TOOL("pdftoppm");
    KV_REQUIRE_TOOL("zbarimg");
    fill(1000);
    const QString pdf = folder.filePath(QStringLiteral("lista.pdf"));
    report.WritePdf(pdf);

    const int pages = mediaBoxes(pdf).size();
    ASSERT_GT(pages, 10);
    QStringList texts;
    for (int page = 1; page <= pages; ++page)
        texts.append(pageText(pdf, page));
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(texts[page - 1].contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages))) << page;

    // The page each article is printed on.
    std::map<int, int> pageOf;
    // pageOf keeps, for each code, the last page its description is seen on; 1000 entries mean
    // every article was printed.
    for (int page = 1; page <= pages; ++page)
        for (const QRegularExpressionMatch &m :
             QRegularExpression(QStringLiteral("Artigo (\\d{4})")).globalMatch(texts[page - 1]))
            pageOf[m.captured(1).toInt()] = page;
    ASSERT_EQ(pageOf.size(), 1000u);

    // Each group's sum follows its last article, on its page or (footer moved on) the next.
    double total = 0;
    for (int g = 0; g < Groups.size(); ++g) {
        double sum = 0;
        int first = 0;
        int last = 0;
        // For g = 1 the codes are 1, 5, 9, ... 997; first ends as the lowest, last as the highest,
        // and sum adds their prices.
        for (int code = 1; code <= 1000; ++code)
            if (code % Groups.size() == g) {
                sum += (code % 97) + 0.5;
                first = first ? first : code;
                last = code;
            }
        total += sum;
        const QString sumText = formatFloat(QStringLiteral("#,##0.00"), sum);
        const int lastPage = pageOf[last];
        const bool here = texts[lastPage - 1].contains(sumText);
        // A footer moved on by itself lands on a page whose text holds no article at all.
        const bool next = lastPage < pages && texts[lastPage].contains(sumText) &&
                          !texts[lastPage].contains(QStringLiteral("Artigo"));
        EXPECT_TRUE(here || next) << Groups[g].toStdString() << " " << sumText.toStdString();
        // The group's header repeats at the top of every page the group goes on over.
        for (int page = pageOf[first]; page <= lastPage; ++page)
            EXPECT_TRUE(texts[page - 1].contains(Groups[g])) << page;
    }
    const QString totalText = formatFloat(QStringLiteral("#,##0.00"), total);
    EXPECT_TRUE(texts.last().contains(QStringLiteral("Total geral")));
    EXPECT_TRUE(texts.last().contains(totalText)) << totalText.toStdString();
    // The grand total must print once, on the last page only.
    for (int page = 1; page < pages; ++page)
        EXPECT_FALSE(texts[page - 1].contains(QStringLiteral("Total geral"))) << page;

    // pdftoppm renders the first page; zbarimg reads the EAN-13 of every article on it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                                 QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdf,
                                 folder.filePath(QStringLiteral("p"))}),
              0);
    // The file name pdftoppm writes is found by pattern, since only its p prefix is given here.
    const QStringList rendered = QDir(folder.path()).entryList({QStringLiteral("p*.png")});
    ASSERT_EQ(rendered.size(), 1);
    QStringList decoded = zbarDecode(folder.filePath(rendered.first())).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected;
    for (const auto &[code, page] : pageOf)
        if (page == 1) {
            // Each expected EAN-13 is 789 plus the nine-digit code and a check digit weighted 1,
            // 3, 1, ...: for code 1, 7 + 24 + 9 + 3 = 43, so the check digit is 7 and the text is
            // 7890000000017.
            const QString twelve = QStringLiteral("789%1").arg(code, 9, 10, QLatin1Char('0'));
            int weighted = 0;
            for (int i = 0; i < 12; ++i)
                weighted += twelve[i].digitValue() * (i % 2 ? 3 : 1);
            expected.append(QStringLiteral("EAN-13:") + twelve + QString::number((10 - weighted % 10) % 10));
        }
    // Both lists are sorted so that the order zbarimg reports codes in does not matter.
    decoded.sort();
    expected.sort();
    EXPECT_GT(expected.size(), 5);
    EXPECT_EQ(decoded, expected);
}

TEST_P(PriceListTest, PngPagesEqualThePreviewsPagesPixelForPixel)
{
    fill(120);
    // The two runs may fall in different seconds: the print time must not tell them apart.
    for (auto *printed : report.Template().Body().findChildren<TppSystemVariable *>())
        if (printed->VarType() == TppSystemVariable::vtPrintDateTime)
            printed->setVisible(false);
    // Writes one PNG per page at the preview's screen resolution, numbered from page-001.png.
    const QStringList files = report.WritePngPages(folder.filePath(QStringLiteral("png")), TppPreview::ScreenDpi);
    ASSERT_GT(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(QStringLiteral("page-001.png")));

    report.setDeviceType(TppReport::dtScreen);
    report.setPreviewWindowState(Qt::WindowMaximized);
    int compared = 0;
    QString title;
    bool maximised = false;
    // The zero-delay timer fires once Print's modal preview runs its event loop; it compares each
    // preview page with its PNG and rejects the dialog so that Print returns.
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<TppPreview *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        title = preview->windowTitle();
        maximised = preview->windowState().testFlag(Qt::WindowMaximized);
        auto *view = preview->findChild<QLabel *>(QStringLiteral("PageView"));
        // When the preview has no label named PageView, view is null, nothing is compared and the
        // count check below fails.
        for (int i = 0; i < files.size() && view; ++i) {
            preview->ShowPage(i);
            const QImage shown = view->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage written = QImage(files[i]).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(shown.size(), written.size()) << i;
            EXPECT_TRUE(shown == written) << "page " << i + 1;
            ++compared;
        }
        preview->reject();
    });
    EXPECT_TRUE(report.Print());
    // Every PNG must have been compared, which also shows the timer ran while Print was showing
    // the preview.
    EXPECT_EQ(compared, files.size());
    EXPECT_EQ(title, QStringLiteral("Lista de Preços"));
    EXPECT_TRUE(maximised);
}

TEST_P(PriceListTest, PrinterOutputGoesToPdfUnderKvPrintToPdfWithTheDocumentName)
{
    fill(30);
    // Record 5 is selected before printing so the last check can see the dataset put back.
    query.setRecNo(5);
    qputenv("KV_PRINT_TO_PDF", folder.filePath(QStringLiteral("jobs")).toUtf8());
    report.setDeviceType(TppReport::dtPrinter);
    report.setShowPrintDialog(false);
    // Under KV_PRINT_TO_PDF both Print and PrintTo write a numbered PDF named after the document,
    // giving -1 and -2.
    const bool printed = report.Print();
    report.PrintTo();
    qunsetenv("KV_PRINT_TO_PDF");
    EXPECT_TRUE(printed);
    EXPECT_EQ(pdfFiles(folder.filePath(QStringLiteral("jobs"))),
              QStringList({QStringLiteral("Lista de Preços-1.pdf"), QStringLiteral("Lista de Preços-2.pdf")}));
    const QString text = toolOutput(QStringLiteral("pdfinfo"), {folder.filePath(QStringLiteral("jobs/Lista de Preços-1.pdf"))});
    EXPECT_TRUE(text.contains(QStringLiteral("Lista de Preços"))) << text.toStdString();
    // The dataset is back where it stood.
    EXPECT_EQ(query.RecNo(), 5);
}

KV_ON_EVERY_ENGINE(PriceListTest);

} // namespace
