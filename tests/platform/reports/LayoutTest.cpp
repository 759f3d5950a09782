// Laying out: bands across pages, groups, calculated values, memos, columns and barcodes, over a
// real SQLite table.
#include "platform/core/Exceptions.h"
#include "platform/reports/Report.h"
#include "platform/reports/ReportLayout.h"

#include "support/TestDatabases.h"

#include <QImage>

using namespace kv;

namespace {

// Lays out a report over a six-row table: SetUp chains the open query through the data source and
// pipeline into the report and sets a 100 x 60 mm page, and the helpers add bands and items to the
// template in mm. Members are destroyed in reverse order, so the report goes before the pipeline,
// source and query it reads, and the connection outlives the query.
class LayoutTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // When the base skipped this engine or failed, the database is unusable and the rest of
        // the setup must not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral("create table itens (id integer primary key, grupo varchar(10), valor numeric(10,2), "
                               "obs varchar(400))"));
        // Groups A (1..3), B (4..5), C (6); values 1..6.
        const char *const groups[] = {"A", "A", "A", "B", "B", "C"};
        for (int id = 1; id <= 6; ++id)
            db.exec(QStringLiteral("insert into itens values (?, ?, ?, ?)"),
                    {id, QLatin1String(groups[id - 1]), id, QStringLiteral("obs %1").arg(id)});
        connection = connect();
        query.setConnection(connection.get());
        query.setSQLText(QStringLiteral("select * from itens order by id"));
        query.Open();
        source.setDataSet(&query);
        pipeline.setDataSource(&source);
        report.setDataPipeline(&pipeline);
        report.setDocumentName(QStringLiteral("Teste"));
        // A small page: 100 x 60 mm, no margins, so that bands of 10 mm fill it quickly.
        TppPage &page = report.Template().Page();
        page.setPaperName(QStringLiteral("Custom"));
        page.setPaperWidth(100);
        page.setPaperHeight(60);
        // Each margin setter is called through a member pointer with 0, so all four margins are
        // zero.
        for (auto set : {&TppPage::setMarginLeft, &TppPage::setMarginTop, &TppPage::setMarginRight,
                         &TppPage::setMarginBottom})
            (page.*set)(0);
    }

    // Adds a band of the given height to the template body, or to the group passed as into, and
    // returns it for further setup.
    template <class Band> Band *band(double height, TppComponent *into = nullptr)
    {
        auto *b = new Band;
        b->setHeight(height);
        (into ? into : &report.Template().Body())->Add(b);
        return b;
    }

    // The default width of 30 mm matches one column of the three-column test.
    template <class Item> Item *item(TppBand *band, double left = 0, double width = 30)
    {
        auto *i = new Item;
        i->setLeft(left);
        i->setWidth(width);
        band->Add(i);
        return i;
    }

    TppLabel *label(TppBand *band, const QString &caption, double left = 0)
    {
        auto *l = item<TppLabel>(band, left);
        l->setCaption(caption);
        return l;
    }

    TppDBText *field(TppBand *band, const QString &name, double left = 0)
    {
        auto *f = item<TppDBText>(band, left);
        f->setDataField(name);
        return f;
    }

    // Every calc reads valor with format 0.##, so whole results print bare and halves with one
    // decimal, as 6 and 4,5 in the expected texts.
    TppDBCalc *calc(TppBand *band, TppDBCalc::TppCalcType type, double left = 0)
    {
        auto *c = item<TppDBCalc>(band, left);
        c->setDataField(QStringLiteral("valor"));
        c->setCalcType(type);
        c->setDisplayFormat(QStringLiteral("0.##"));
        return c;
    }

    // The texts of each page, top to bottom; "@y" after a text when `withTop`.
    static QList<QStringList> texts(const TppLaidOutReport &laid, bool withTop = false)
    {
        QList<QStringList> pages;
        for (const TppLaidOutPage &page : laid.pages) {
            QStringList lines;
            for (const TppPrimitive &p : page.primitives)
                if (p.kind == TppPrimitive::Text)
                    lines.append(withTop ? QStringLiteral("%1@%2").arg(p.text).arg(p.rect.top()) : p.text);
            pages.append(lines);
        }
        return pages;
    }

    std::unique_ptr<TDbConnection> connection;
    TSqlQuery query;
    TDataSource source;
    TppDBPipeline pipeline;
    TppReport report;
};

// The title prints only on the first page and the summary only on the last, while header and
// footer print on both.
TEST_P(LayoutTest, BandsThatDoNotFitGoToTheNextPageBetweenFooterAndHeader)
{
    label(band<TppHeaderBand>(10), QStringLiteral("H"));
    label(band<TppTitleBand>(10), QStringLiteral("T"));
    field(band<TppDetailBand>(10), QStringLiteral("id"));
    label(band<TppSummaryBand>(10), QStringLiteral("S"));
    auto *pageNo = item<TppSystemVariable>(band<TppFooterBand>(10));
    // The expected text carries the total page count, so this value depends on every page being
    // laid out.
    pageNo->setVarType(TppSystemVariable::vtPageNoDesc);

    // 60 mm: header and footer leave 40 mm, four bands a page.
    const QList<QStringList> pages = texts(report.Layout());
    EXPECT_EQ(pages, QList<QStringList>({{"H", "T", "1", "2", "3", "Página 1 de 2"},
                                         {"H", "4", "5", "6", "S", "Página 2 de 2"}}));
    // The footer sits at the page's foot on every page.
    for (const QStringList &page : texts(report.Layout(), true))
        EXPECT_TRUE(page.last().endsWith(QStringLiteral("@50"))) << page.join(u' ').toStdString();
}

// Five aggregates sit side by side in each group footer and in the summary: A holds 1, 2, 3,
// giving sum 6, count 3, average 2, min 1, max 3; B holds 4, 5, giving 9, 2, 4,5, 4, 5; the report
// gives 21, 6, 3,5, 1, 6.
TEST_P(LayoutTest, GroupsBreakNestAndSumOverTheirOwnRecords)
{
    // A 1000 mm page keeps every band on one page, so only grouping and sums decide the texts.
    report.Template().Page().setPaperHeight(1000);
    auto *group = new TppGroup;
    group->setBreakField(QStringLiteral("grupo"));
    report.Template().Body().Add(group);
    field(band<TppGroupHeaderBand>(5, group), QStringLiteral("grupo"));
    TppBand *footer = band<TppGroupFooterBand>(5, group);
    field(footer, QStringLiteral("grupo"));
    const TppDBCalc::TppCalcType kinds[] = {TppDBCalc::ctSum, TppDBCalc::ctCount, TppDBCalc::ctAverage, TppDBCalc::ctMin,
                                            TppDBCalc::ctMax};
    for (int i = 0; i < 5; ++i)
        calc(footer, kinds[i], 10 + i * 10);
    TppBand *summary = band<TppSummaryBand>(5);
    for (int i = 0; i < 5; ++i)
        calc(summary, kinds[i], i * 10);
    // The detail band has no items, so records add no text of their own.
    band<TppDetailBand>(5);

    const QList<QStringList> pages = texts(report.Layout());
    ASSERT_EQ(pages.size(), 1);
    // The footer shows its group's last record, not the record that broke it.
    EXPECT_EQ(pages[0], QStringList({"A", "A", "6", "3", "2", "1", "3",      // group A: 1 2 3
                                     "B", "B", "9", "2", "4,5", "4", "5",    // group B: 4 5
                                     "C", "C", "6", "1", "6", "6", "6",      // group C: 6
                                     "21", "6", "3,5", "1", "6"}));          // the report
}

TEST_P(LayoutTest, GroupHeadersRepeatOnANewPageOnlyWhenAsked)
{
    auto *group = new TppGroup;
    group->setBreakField(QStringLiteral("grupo"));
    report.Template().Body().Add(group);
    TppBand *header = band<TppGroupHeaderBand>(10, group);
    field(header, QStringLiteral("grupo"));
    // Six 10 mm bands fill the 60 mm page: header A, records 1 to 3, header B and record 4.
    field(band<TppDetailBand>(10), QStringLiteral("id"));
    // Page of 60 mm: group A's header and records 1..5, then the page breaks inside group B.
    EXPECT_EQ(texts(report.Layout()),
              QList<QStringList>({{"A", "1", "2", "3", "B", "4"}, {"5", "C", "6"}}));
    // With RepeatHeader the group still open at the break, B, shows its header again above record
    // 5.
    group->setRepeatHeader(true);
    EXPECT_EQ(texts(report.Layout()),
              QList<QStringList>({{"A", "1", "2", "3", "B", "4"}, {"B", "5", "C", "6"}}));
    // NewPage starts each group on a page of its own, so pages break before headers B and C rather
    // than by height.
    group->setNewPage(true);
    EXPECT_EQ(texts(report.Layout()),
              QList<QStringList>({{"A", "1", "2", "3"}, {"B", "4", "5"}, {"C", "6"}}));
}

TEST_P(LayoutTest, AStretchingMemoGrowsItsBandAndSplitsOnlyWhenNotKeptTogether)
{
    TppBand *detail = band<TppDetailBand>(10);
    field(detail, QStringLiteral("id"));
    // The memo sits 10 mm in and 60 mm wide, beside the id field at 0.
    auto *memo = item<TppMemo>(detail, 10, 60);
    memo->setText(QStringLiteral("um dois três quatro cinco seis sete oito nove dez onze doze treze quatorze "
                                 "quinze dezesseis dezessete dezoito dezenove vinte"));
    // A 5 mm box holds one line of the memo's text.
    memo->setHeight(5);
    // Without Stretch the memo is cut to its box: six records of an id and one line, on one page.
    EXPECT_EQ(texts(report.Layout())[0].size(), 12);

    memo->setStretch(true);
    // A frame is set so that its rectangle shows how far the stretched memo reaches.
    memo->setFrameWidth(0.3);
    TppLaidOutReport laid = report.Layout();
    const QList<QStringList> pages = texts(laid, true);
    ASSERT_GT(pages.size(), 1);
    // The second record stands one stretched band below the first.
    ASSERT_EQ(pages[0][0], QStringLiteral("1@0"));
    const auto second = std::find_if(pages[0].begin(), pages[0].end(),
                                     [](const QString &t) { return t.startsWith(QStringLiteral("2@")); });
    ASSERT_NE(second, pages[0].end());
    EXPECT_GT(second->mid(2).toDouble(), 10);
    // No primitive may pass the 60 mm page bottom, even on pages holding stretched bands.
    for (const TppLaidOutPage &page : laid.pages)
        for (const TppPrimitive &p : page.primitives)
            EXPECT_LE(p.rect.bottom(), 60 + 1e-6);
    // The frame wraps the lines; the band keeps its room below the memo's box.
    const auto frame = std::find_if(laid.pages[0].primitives.begin(), laid.pages[0].primitives.end(),
                                    [](const TppPrimitive &p) { return p.kind == TppPrimitive::Rectangle; });
    ASSERT_NE(frame, laid.pages[0].primitives.end());
    // The 10 mm band less the 5 mm memo box leaves 5 mm, which the stretched band keeps below the
    // frame.
    EXPECT_NEAR(frame->rect.bottom() + 5, second->mid(2).toDouble(), 1e-3);

    // A band too tall for what is left of a page moves whole; split when it need not stay together.
    memo->setText(memo->Text() + u' ' + memo->Text());
    const QList<QStringList> kept = texts(report.Layout(), true);
    ASSERT_EQ(kept.size(), 6);
    EXPECT_EQ(kept[1][0], QStringLiteral("2@0"));
    // Once not kept together, a band can begin in the room left on a page and go on to the next,
    // which saves pages.
    detail->setKeepTogether(false);
    const QList<QStringList> split = texts(report.Layout(), true);
    EXPECT_LT(split.size(), kept.size());
    // Page 2 goes on with the second record's memo.
    EXPECT_TRUE(split[1][0].endsWith(QStringLiteral("@0"))) << split[1][0].toStdString();
    EXPECT_FALSE(split[1][0].startsWith(QStringLiteral("2@")));
    // ...which began on page 1.
    EXPECT_TRUE(std::any_of(split[0].begin(), split[0].end(),
                            [](const QString &t) { return t.startsWith(QStringLiteral("2@")); }));
}

TEST_P(LayoutTest, DetailBandsFillTheColumnsAcrossThePage)
{
    // With two 5 mm gaps on the 100 mm page, columns start at 0, 35 and 70 mm; records fill a row
    // across before the next row 10 mm down.
    report.Template().Page().setColumns(3);
    report.Template().Page().setColumnSpacing(5);
    TppBand *detail = band<TppDetailBand>(10);
    field(detail, QStringLiteral("id"));
    // The summary is not a detail band: it spans from the left edge below the last row, at 20 mm.
    label(band<TppSummaryBand>(10), QStringLiteral("S"));
    const TppLaidOutReport laid = report.Layout();
    ASSERT_EQ(laid.PageCount(), 1);
    QStringList placed;
    for (const TppPrimitive &p : laid.pages[0].primitives)
        placed.append(QStringLiteral("%1@%2,%3").arg(p.text).arg(p.rect.left()).arg(p.rect.top()));
    // Columns of (100 - 2 * 5) / 3 = 30 mm.
    EXPECT_EQ(placed, QStringList({"1@0,0", "2@35,0", "3@70,0", "4@0,10", "5@35,10", "6@70,10", "S@0,20"}));
}

TEST_P(LayoutTest, WithoutAPipelineEveryBandPrintsOnce)
{
    // Without a pipeline no record is read, so the group opens and closes once around one detail
    // band.
    report.setDataPipeline(nullptr);
    auto *group = new TppGroup;
    group->setBreakField(QStringLiteral("grupo"));
    report.Template().Body().Add(group);
    label(band<TppGroupHeaderBand>(5, group), QStringLiteral("GH"));
    label(band<TppGroupFooterBand>(5, group), QStringLiteral("GF"));
    TppBand *detail = band<TppDetailBand>(5);
    label(detail, QStringLiteral("D"));
    // A data field with no pipeline yields an empty text, which still appears in the list.
    field(detail, QStringLiteral("id"), 40);
    label(band<TppSummaryBand>(5), QStringLiteral("S"));
    EXPECT_EQ(texts(report.Layout()), QList<QStringList>({{"GH", "D", "", "GF", "S"}}));
}

// Each step keeps the earlier changes and expects Layout to throw.
TEST_P(LayoutTest, ATemplateThatCannotRunSaysWhy)
{
    TppBand *detail = band<TppDetailBand>(10);
    // preco_venda is not a column of itens, so the error message must name it.
    field(detail, QStringLiteral("preco_venda"));
    try {
        report.Layout();
        ADD_FAILURE() << "laid out";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("preco_venda"))) << e.message().toStdString();
    }
    qDeleteAll(detail->Objects());
    auto *barcode = item<TppBarcode>(detail);
    // EAN-13 encodes digits only, so ABC cannot be encoded.
    barcode->setBarcodeType(TBarcode::bcCodeEAN13);
    barcode->setText(QStringLiteral("ABC"));
    EXPECT_THROW(report.Layout(), Exception);
    // 40 + 30 mm of margins exceed the 60 mm paper height.
    report.Template().Page().setMarginTop(40);
    report.Template().Page().setMarginBottom(30);
    EXPECT_THROW(report.Layout(), Exception);
    // An unknown paper name must also fail.
    report.Template().Page().setPaperName(QStringLiteral("Papiro"));
    EXPECT_THROW(report.Layout(), Exception);
}

TEST_P(LayoutTest, BarcodesOfEverySymbologyFillTheirBoxWithTheEnginesBars)
{
    report.setDataPipeline(nullptr);
    TppBand *detail = band<TppDetailBand>(20);
    struct Case {
        TBarcode::TBarcodeType type;
        const char *text;
    };
    const Case cases[] = {
        {TBarcode::bcCode_2_5_interleaved, "123456"}, {TBarcode::bcCode_2_5_industrial, "123456"},
        {TBarcode::bcCode_2_5_matrix, "123456"},      {TBarcode::bcCode39, "ABC-12"},
        {TBarcode::bcCode39Extended, "Abc-12"},       {TBarcode::bcCode128A, "ABC12"},
        {TBarcode::bcCode128B, "Abc12"},              {TBarcode::bcCode128C, "123456"},
        {TBarcode::bcCode93, "ABC12"},                {TBarcode::bcCode93Extended, "Abc12"},
        {TBarcode::bcCodeMSI, "123456"},              {TBarcode::bcCodePostNet, "12345"},
        {TBarcode::bcCodeCodabar, "A123B"},           {TBarcode::bcCodeEAN8, "1234567"},
        {TBarcode::bcCodeEAN13, "789123456789"},      {TBarcode::bcCodeUPC_A, "01234567890"},
        {TBarcode::bcCodeUPC_E0, "0123456"},          {TBarcode::bcCodeUPC_E1, "1123456"},
        {TBarcode::bcCodeUPC_Supp2, "12"},            {TBarcode::bcCodeUPC_Supp5, "12345"},
        {TBarcode::bcCodeEAN128A, "ABC12"},           {TBarcode::bcCodeEAN128B, "Abc12"},
        {TBarcode::bcCodeEAN128C, "123456"},
    };
    // One barcode box, from 10 to 70 mm across and 15 mm high, is reused for every case.
    auto *barcode = item<TppBarcode>(detail, 10, 60);
    barcode->setHeight(15);
    for (const Case &c : cases) {
        barcode->setBarcodeType(c.type);
        barcode->setText(QLatin1String(c.text));
        // A separate engine with the same type and text gives the module pattern the laid-out bars
        // are checked against.
        TBarcode engine;
        engine.setTyp(c.type);
        engine.setText(QLatin1String(c.text));
        const std::string modules = bc::ModulesOf(engine.BuildCodes(), engine.ElementWidths());
        const TppLaidOutReport laid = report.Layout();
        const auto bars = std::find_if(laid.pages[0].primitives.begin(), laid.pages[0].primitives.end(),
                                       [](const TppPrimitive &p) { return p.kind == TppPrimitive::Bars; });
        ASSERT_NE(bars, laid.pages[0].primitives.end()) << c.text;
        double left = 1e9, right = -1e9;
        for (const QRectF &bar : bars->bars) {
            left = std::min(left, bar.left());
            right = std::max(right, bar.right());
            EXPECT_GE(bar.top(), 0 - 1e-9);
            EXPECT_LE(bar.bottom(), 15 + 1e-9);
        }
        // The engine's first and last modules are bars: they touch the box's sides.
        EXPECT_NEAR(left, 10, 1e-6) << c.text;
        // The right edge is checked only when the pattern ends in a bar module.
        if (modules.back() == '1')
            EXPECT_NEAR(right, 70, 1e-6) << c.text;
        // As many bars as the engine's runs of bar modules (or more, where a run is of two kinds).
        int runs = 0;
        // A run starts at each non-'0' module that opens the pattern or follows a '0': for
        // "1101001" that is at 0, 3 and 6, three runs.
        for (size_t i = 0; i < modules.size(); ++i)
            runs += modules[i] != '0' && (i == 0 || modules[i - 1] == '0');
        EXPECT_GE(static_cast<int>(bars->bars.size()), runs) << c.text;
    }
}

TEST_P(LayoutTest, PagesPaintTheSameOnImagesOfAnyResolution)
{
    TppBand *detail = band<TppDetailBand>(10);
    // An 80 mm rectangle from 10 to 90 mm, 8 mm high, with a red fill and an outline of width 1.
    auto *rectangle = item<TppRectangle>(detail, 10, 80);
    rectangle->setHeight(8);
    rectangle->setLineWidth(1);
    rectangle->setColor(QColor(Qt::red));
    report.setDataPipeline(nullptr);
    const TppLaidOutReport laid = report.Layout();
    for (int dpi : {72, 150, 300}) {
        const QImage image = laid.PageImage(0, dpi);
        // The page is 100 mm wide, so at 72 dpi 283.46 rounds to 283 pixels, at 150 dpi to 591 and
        // at 300 dpi to 1181.
        EXPECT_EQ(image.width(), qRound(100 / 25.4 * dpi));
        const double dotsPerMm = dpi / 25.4;
        // The fill inside the outline, paper outside it.
        EXPECT_EQ(image.pixelColor(qRound(50 * dotsPerMm), qRound(4 * dotsPerMm)), QColor(Qt::red)) << dpi;
        EXPECT_EQ(image.pixelColor(qRound(5 * dotsPerMm), qRound(4 * dotsPerMm)), QColor(Qt::white)) << dpi;
        // At x = 10 mm the probe lands on the rectangle's left outline, which must be black.
        EXPECT_EQ(image.pixelColor(qRound(10 * dotsPerMm), qRound(4 * dotsPerMm)), QColor(Qt::black)) << dpi;
    }
}

// Only the SQLite engine is instantiated, so each test here runs once.
INSTANTIATE_TEST_SUITE_P(Engines, LayoutTest, ::testing::Values(TestEngine::SQLite), testEngineName);

} // namespace
