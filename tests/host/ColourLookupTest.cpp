#include "host/Conf.h"
#include "host/LabelRun.h"
#include "host/Main.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"
#include "support/param_block_builder.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace kv;

namespace {

// The product of a call: slot 7 carries the colour's name as the host knows it, slot 10 the
// colour code, slot 11 the code's width.
std::unique_ptr<TMainBarcode> exportCall(const char *refa, const char *colour)
{
    KvTestBlock *block = kvtest_block_new(12, 1);
    auto text = [block](int slot, const char *value) {
        kvtest_set_string(block, slot, value, int32_t(strlen(value)), -1);
    };
    for (int slot : {0, 1, 2, 5, 6, 8})
        text(slot, "");
    kvtest_set_double(block, 3, 0);
    kvtest_set_integer(block, 4, 0);
    text(7, "AZUL");
    text(9, refa);
    text(10, colour);
    kvtest_set_integer(block, 11, 2);
    std::unique_ptr<TMainBarcode> dialog = CreateLabelDialog(kvtest_block_elements(block));
    kvtest_block_free(block);
    return dialog;
}

// A Windows directory of its own whose alias "Tovo" leads to this test's database, holding the
// colours available for reference 100 and the colour names.
class ColourLookupTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(windows.isValid());
        qputenv("KV_WINDIR", windows.path().toUtf8());
        writeCompanyChain(windows.path());
        const QString section =
            db.postgres() ? db.aliasSection(QStringLiteral("Tovo"))
                          : QStringLiteral("[Tovo]\ndriver=sqlite\ndatabase=%1\n").arg(db.sqliteFile());
        writeBytes(windows.path() + QStringLiteral("/system32/Aliases.ini"), section.toUtf8());
        db.exec(
            QStringLiteral("create table MercCores (RefA varchar(20), CodCor varchar(6), primary key (RefA, "
                           "CodCor))"));
        db.exec(QStringLiteral("create table Cores (codcor varchar(6) primary key, cor varchar(40))"));
        for (const auto &[refa, code] :
             {std::pair{"100", "05"}, std::pair{"100", "09"}, std::pair{"200", "07"}})
            db.exec(QStringLiteral("insert into MercCores values (?, ?)"), {refa, code});
        for (const auto &[code, name] : {std::pair{"05", "BLUE"}, std::pair{"07", "RED"}})
            db.exec(QStringLiteral("insert into Cores values (?, ?)"), {code, name});
        EnsureApplication();
    }
    void TearDown() override
    {
        delete Confs.data();
        qunsetenv("KV_WINDIR");
    }

    QTemporaryDir windows;
    ScopedRecordingSink sink;
};

} // namespace

TEST_P(ColourLookupTest, ExportReplacesTheHostsColourNameByTheTablesOne)
{
    struct Case {
        const char *colour;
        const char *description;
    };
    const Case cases[] = {
        {"", "AZUL"},   // no code: no lookup, the host's name stays
        {"05", "BLUE"}, // available for the reference, named in Cores
        {"07", ""},     // a colour of another reference
        {"5", ""},      // codes are compared as texts
        {"09", ""},     // available, but Cores has no name for it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour);
        std::unique_ptr<TMainBarcode> d = exportCall("100", c.colour);
        EXPECT_EQ(d->eDescricaoCor->text(), QLatin1String(c.description));
        EXPECT_EQ(d->MercCores->Active(), *c.colour != 0);
        EXPECT_EQ(d->FCodCorWidth, 2);
    }
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_P(ColourLookupTest, TypingLooksUpEachChangeAndLeavingReportsAMissingColour)
{
    TMainBarcode d;
    d.eRefA->setText(QStringLiteral("100"));
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.eCodCor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(d.eCodCor->hasFocus());

    d.eDescricaoCor->setText(QStringLiteral("AZUL"));
    QTest::keyClick(d.eCodCor, Qt::Key_0);
    EXPECT_EQ(d.eDescricaoCor->text(), QString());
    QTest::keyClick(d.eCodCor, Qt::Key_5);
    EXPECT_EQ(d.eDescricaoCor->text(), QStringLiteral("BLUE"));
    EXPECT_TRUE(sink->messages.isEmpty());

    // Leaving a colour that is available says nothing.
    QTest::keyClick(d.eCodCor, Qt::Key_Tab);
    EXPECT_FALSE(d.eCodCor->hasFocus());
    EXPECT_TRUE(sink->messages.isEmpty());

    d.eCodCor->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(d.eCodCor, Qt::Key_Backspace);
    EXPECT_EQ(d.eDescricaoCor->text(), QString());
    d.EValor->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Information);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Cor não disponivel para ref 100"));
    EXPECT_EQ(d.eDescricaoCor->text(), QString());

    // Towards a button: a click gives it the focus, so the field is left and says so. The
    // buttons' own work is not wanted here.
    for (QToolButton *button : {static_cast<QToolButton *>(d.BMakeBarCode),
                                static_cast<QToolButton *>(d.BImp), static_cast<QToolButton *>(d.BConfig)}) {
        SCOPED_TRACE(button->text().toStdString());
        sink->messages.clear();
        d.eCodCor->setFocus(Qt::MouseFocusReason);
        const QSignalBlocker quiet(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->hasFocus());
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Cor não disponivel para ref 100"));
    }
    sink->messages.clear();

    // Another window taking the focus is no exit.
    d.eCodCor->setFocus(Qt::MouseFocusReason);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(sink->messages.isEmpty());
    d.close();
}

KV_ON_EVERY_ENGINE(ColourLookupTest);

// Without the database the lookup's error is shown, the host's name stays and the call goes on
// with the next slot.
TEST(ColourLookupWithoutDatabaseTest, ErrorIsShownAndTheExportGoesOn)
{
    QTemporaryDir windows;
    ASSERT_TRUE(windows.isValid());
    qputenv("KV_WINDIR", windows.path().toUtf8());
    writeCompanyChain(windows.path());
    EnsureApplication();
    ScopedRecordingSink sink;
    std::unique_ptr<TMainBarcode> d = exportCall("100", "05");
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->messages[0].text.contains(QStringLiteral("Tovo")))
        << sink->messages[0].text.toStdString();
    EXPECT_EQ(d->eDescricaoCor->text(), QStringLiteral("AZUL"));
    EXPECT_EQ(d->FCodCorWidth, 2);
    d.reset();
    qunsetenv("KV_WINDIR");
}
