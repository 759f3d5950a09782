// The demo's first run on a machine: sample settings and a colour database that the label
// dialog finds through its alias.
#include "DemoSettings.h"
#include "FamilyConfiguration.h"
#include "ParamBlockBuilder.h"

#include "host/Conf.h"
#include "host/LabelRun.h"
#include "host/Main.h"
#include "platform/core/FormStorage.h"
#include "platform/core/IniFile.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DemoSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        qputenv("KV_WINDIR", windows.path().toUtf8());
        kv::EnsureApplication();
    }
    void TearDown() override
    {
        delete kv::Confs.data();
        qunsetenv("KV_WINDIR");
    }

    std::unique_ptr<kv::TMainBarcode> dialogFor(const kv::ProductValues &product)
    {
        const kv::ParamBlockBuilder block = kv::ParamBlockBuilder::forProduct(product);
        return kv::CreateLabelDialog(block.elements());
    }

    QTemporaryDir windows;
    ScopedRecordingSink sink;
};

} // namespace

TEST_F(DemoSettingsTest, TheSampleProductFindsItsColourInTheDemoDatabase)
{
    kv::ensureFamilyConfiguration();
    kv::ensureDemoSettings();
    kv::ProductValues product = kv::ProductValues::sample();
    product.descricaoCor = QStringLiteral("as the host knows it");
    auto dialog = dialogFor(product);
    EXPECT_EQ(dialog->eDescricaoCor->text(), QStringLiteral("Azul Marinho"));

    // A colour the demo offers for another reference only is not available for this one.
    product.cor = QStringLiteral("52");
    dialog = dialogFor(product);
    EXPECT_EQ(dialog->eDescricaoCor->text(), QString());
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(DemoSettingsTest, AnExistingDatabaseIsNeverTouched)
{
    const QString database = windows.path() + QStringLiteral("/system32/Tovo.db");
    writeBytes(database, "the user's own");
    kv::ensureDemoSettings();
    EXPECT_EQ(readBytes(database), QByteArray("the user's own"));
}

TEST_F(DemoSettingsTest, TheSeededSectionStandsInTheOrderTheDialogSavesIt)
{
    kv::ensureFamilyConfiguration();
    kv::ensureDemoSettings();
    const QString settings = windows.path() + QStringLiteral("/system32/Za_Zavevoz.ini");
    QStringList expected = {QStringLiteral("FormVersion")};
    for (const QString &entry : kv::MainBarcodeStoredProps())
        expected.append(kv::TFormStorage::StoredKey(entry));
    EXPECT_EQ(kv::IniFile(settings).keys(QStringLiteral("TMainBarcode")), expected);

    // The dialog's save changes values in place and adds no key out of order.
    auto dialog = dialogFor(kv::ProductValues::sample());
    dialog->FormClose();
    EXPECT_EQ(kv::IniFile(settings).keys(QStringLiteral("TMainBarcode")), expected);
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(DemoSettingsTest, TheSampleLabelFitsThePreviewArea)
{
    kv::ensureFamilyConfiguration();
    kv::ensureDemoSettings();
    auto dialog = dialogFor(kv::ProductValues::sample());
    dialog->BMakeBarCodeClick();
    // Right of the measures, below the description, above the additional data, inside the form.
    const QRect area(QPoint(dialog->Im->x(), dialog->EDescricao->geometry().bottom() + 1),
                     QPoint(dialog->EDescricao->geometry().right(), dialog->GroupBox1->y() - 1));
    EXPECT_GT(dialog->Im->width(), 200);
    EXPECT_TRUE(area.contains(dialog->Im->geometry()))
        << dialog->Im->width() << " x " << dialog->Im->height();
    EXPECT_TRUE(sink->messages.isEmpty());
}
