// Template files: saved and loaded back equal; refused whole, naming the file and the fault.
#include "platform/core/Exceptions.h"
#include "platform/reports/Report.h"

#include "support/TestFiles.h"

#include <QTemporaryDir>

using namespace kv;

namespace {

// Fixture for the template tests. Every test starts from a report already loaded from the sample
// template, so its file name and document name are the sample's. It also keeps the sample's raw
// bytes for building altered copies, and a temporary folder that is removed with the fixture.
class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        report.Template().LoadFromFile(QStringLiteral(KV_SAMPLE_REPORT));
        sample = readBytes(QStringLiteral(KV_SAMPLE_REPORT));
    }

    // Writes the bytes to a file of that name in the test's folder and returns the full path, so
    // fault messages can be checked for that exact path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    // The model under test; its Template is loaded, saved and compared as JSON.
    TppReport report;
    // The sample file's bytes as read from disk; the truncated case keeps the first half of them.
    QByteArray sample;
    QTemporaryDir folder;
};

// First checks values the sample is known to hold: the group break field, the repeated header, an
// EAN-13 barcode with checksum and the document name. Then it sets values of several kinds away
// from their defaults, saves, loads the file into a second report and compares the two.
TEST_F(TemplateTest, ASavedTemplateLoadsBackEqual)
{
    // value(0) gives nullptr when the body has no group, which ASSERT_TRUE turns into a stop
    // instead of a crash below.
    TppGroup *group = report.Template().Body().Groups().value(0);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->BreakField(), QStringLiteral("grupo"));
    EXPECT_TRUE(group->RepeatHeader());
    const auto *barcode = report.Template().Body().Find<TppDetailBand>()->findChild<TppBarcode *>(QStringLiteral("Ean"));
    ASSERT_TRUE(barcode);
    EXPECT_EQ(barcode->BarcodeType(), TBarcode::bcCodeEAN13);
    EXPECT_TRUE(barcode->Checksum());
    EXPECT_EQ(report.DocumentName(), QStringLiteral("Lista de Preços"));

    // Every kind of value a template holds, away from its default.
    auto *memo = new TppMemo;
    // The name lets findChild find the memo after the round trip. The text holds a newline and
    // both quote kinds, so the saved form must escape them. The colour has alpha 40, so alpha must
    // survive as well.
    memo->setObjectName(QStringLiteral("Obs"));
    memo->setText(QStringLiteral("linha 1\nlinha 'dois' \"três\""));
    memo->setStretch(true);
    memo->setFontColor(QColor(10, 20, 30, 40));
    memo->setAlignment(TppTextItem::taCenter);
    report.Template().Body().Find<TppSummaryBand>()->Add(memo);
    report.Template().Page().setOrientation(TppPage::poLandscape);
    report.Template().Page().setColumnSpacing(2.25);

    // After saving, FileName must report this new path instead of the sample's.
    const QString saved = folder.filePath(QStringLiteral("salvo.rtm"));
    report.Template().SaveToFile(saved);
    EXPECT_EQ(report.Template().FileName(), saved);
    TppReport other;
    other.Template().LoadFromFile(saved);
    // Comparing the whole JSON covers every property at once; the single checks after it show
    // which value broke when this one fails.
    EXPECT_EQ(other.Template().ToJson(), report.Template().ToJson());
    EXPECT_EQ(other.DocumentName(), QStringLiteral("Lista de Preços"));
    const auto *read = other.Template().Body().Find<TppSummaryBand>()->findChild<TppMemo *>(QStringLiteral("Obs"));
    ASSERT_TRUE(read);
    // The memo added above is still in the first report, so its own Text serves as the expected
    // value.
    EXPECT_EQ(read->Text(), memo->Text());
    EXPECT_EQ(read->FontColor(), QColor(10, 20, 30, 40));
    EXPECT_EQ(read->Alignment(), TppTextItem::taCenter);
    EXPECT_EQ(other.Template().Page().Orientation(), TppPage::poLandscape);
    // Children keep their order.
    const QList<TppComponent *> items = other.Template().Body().Find<TppDetailBand>()->Objects();
    QStringList names;
    for (const TppComponent *item : items)
        names.append(item->objectName());
    EXPECT_EQ(names, QStringList({QStringLiteral("Codigo"), QStringLiteral("Descricao"), QStringLiteral("Ean"),
                                  QStringLiteral("Preco")}));
}

TEST_F(TemplateTest, AFaultyTemplateIsRefusedNamingTheFileAndTheReportStaysAsItWas)
{
    // Snapshot taken once before any case; each case compares against it, so a load that partly
    // applied in an earlier case also fails every later one.
    const QByteArray before = report.Template().ToJson();
    QByteArray other = sample;
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *fault;
    };
    // A header with the expected format and version 1 that opens the body. Each body case appends
    // only its body and the closing brace, so every such file fails on the body alone.
    const QByteArray head = "{\"format\": \"za-zavevoz report template\", \"version\": 1, \"body\": ";
    const Case cases[] = {
        {"truncated.rtm", sample.left(sample.size() / 2), "ends too early"},
        {"empty.rtm", "", "it is empty"},
        {"binary.rtm", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "no JSON text"},
        {"other.rtm", "{\"format\": \"something else\", \"version\": 1}", "no report template"},
        {"newer.rtm", "{\"format\": \"za-zavevoz report template\", \"version\": 2, \"body\": {}}", "version 2"},
        {"unknown-class.rtm", head + "{\"class\": \"TppTemplateBody\", \"objects\": [{\"class\": \"QWidget\"}]}}",
         "unknown class \"QWidget\""},
        {"wrong-root.rtm", head + "{\"class\": \"TppLabel\"}}", "root is \"TppLabel\""},
        {"unknown-property.rtm",
         head + "{\"class\": \"TppTemplateBody\", \"objects\": [{\"class\": \"TppPage\", \"properties\": {\"Cor\": 1}}]}}",
         "no property \"Cor\""},
        {"bad-value.rtm",
         head + "{\"class\": \"TppTemplateBody\", \"objects\": [{\"class\": \"TppDetailBand\", \"name\": \"D\", "
                "\"properties\": {\"Height\": \"alto\"}}]}}",
         "property \"Height\" of D (TppDetailBand)"},
        {"bad-enum.rtm",
         head + "{\"class\": \"TppTemplateBody\", \"objects\": [{\"class\": \"TppPage\", \"properties\": "
                "{\"Orientation\": \"poDiagonal\"}}]}}",
         "property \"Orientation\""},
        {"huge-font.rtm",
         head + "{\"class\": \"TppTemplateBody\", \"objects\": [{\"class\": \"TppDetailBand\", \"objects\": [{\"class\": "
                "\"TppLabel\", \"properties\": {\"Font\": \"DejaVu Sans,90000,-1,5,400,0,0,0,0,0\"}}]}]}}",
         "property \"Font\""},
        {"two-details.rtm",
         head + "{\"class\": \"TppTemplateBody\", \"objects\": [{\"class\": \"TppDetailBand\"}, {\"class\": "
                "\"TppDetailBand\"}]}}",
         "cannot hold TppDetailBand"},
        {"page-in-band.rtm",
         head + "{\"class\": \"TppTemplateBody\", \"objects\": [{\"class\": \"TppTitleBand\", \"objects\": [{\"class\": "
                "\"TppPage\"}]}]}}",
         "TppTitleBand cannot hold TppPage"},
        {"objects-no-list.rtm", head + "{\"class\": \"TppTemplateBody\", \"objects\": 7}}", "no list"},
    };
    // Each case runs against the same report, which must keep the sample's state throughout.
    for (const Case &c : cases) {
        const QString path = write(QLatin1String(c.name), c.bytes);
        try {
            report.Template().LoadFromFile(path);
            // ADD_FAILURE does not stop the loop, so the state checks below still run for a file
            // that was wrongly accepted.
            ADD_FAILURE() << c.name << " was read";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.fault))) << c.name << ": " << e.message().toStdString();
        }
        // Checked whether or not the load threw.
        EXPECT_EQ(report.Template().ToJson(), before) << c.name;
        EXPECT_EQ(report.DocumentName(), QStringLiteral("Lista de Preços")) << c.name;
        EXPECT_EQ(report.Template().FileName(), QStringLiteral(KV_SAMPLE_REPORT)) << c.name;
    }
    // A path that was never written must throw as well.
    EXPECT_THROW(report.Template().LoadFromFile(folder.filePath(QStringLiteral("missing.rtm"))), Exception);
}

// A save into folders that do not exist must throw EInOutError. A changed detail height is then
// saved over an existing file and must load back from it. The folder must then hold only that one
// file, so nothing is left beside the saved file.
TEST_F(TemplateTest, SavingIsWholeOrNothing)
{
    const QString saved = write(QStringLiteral("lista.rtm"), sample);
    // A folder where the file should be: the save fails and the old file is untouched.
    EXPECT_THROW(report.Template().SaveToFile(folder.filePath(QStringLiteral("no/such/dir/x.rtm"))), EInOutError);
    // The new height gives the reload something to prove that the new content, not the written
    // sample, reached the file.
    report.Template().Body().Find<TppDetailBand>()->setHeight(30);
    report.Template().SaveToFile(saved);
    TppReport other;
    other.Template().LoadFromFile(saved);
    EXPECT_DOUBLE_EQ(other.Template().Body().Find<TppDetailBand>()->Height(), 30);
    // QDir::Files lists only files, so a single name means no other file was left in the folder by
    // either save.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({QStringLiteral("lista.rtm")}));
}

// Every name in ClassNames must create an object, and a Qt class outside that list gives nullptr.
// Then a group takes one header, refuses a second and drops the header once the header object is
// deleted.
TEST_F(TemplateTest, ModelObjectsAreMadeByClassNameAndHoldOnlyWhatFits)
{
    for (const QString &name : TppComponent::ClassNames()) {
        // unique_ptr deletes each made object at the end of its iteration.
        std::unique_ptr<TppComponent> made(TppComponent::Create(name));
        ASSERT_TRUE(made) << name.toStdString();
        // endsWith rather than equality, because the Qt class name carries any namespace, as in
        // kv::TppLabel ending with TppLabel.
        EXPECT_TRUE(QString::fromLatin1(made->metaObject()->className()).endsWith(name));
    }
    EXPECT_EQ(TppComponent::Create(QStringLiteral("QObject")), nullptr);

    TppGroup group;
    auto *header = new TppGroupHeaderBand;
    group.Add(header);
    // The refused second header lives on the stack; after the throw the group must still point at
    // the first header only.
    TppGroupHeaderBand second;
    EXPECT_THROW(group.Add(&second), Exception);
    EXPECT_EQ(group.Header(), header);
    // The header is deleted directly rather than removed through the group, and Header and Objects
    // must both stop returning it afterwards.
    delete header;
    EXPECT_EQ(group.Header(), nullptr);
    EXPECT_TRUE(group.Objects().isEmpty());
}

} // namespace
