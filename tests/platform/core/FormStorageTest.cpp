/*
 * Exercises kv::TFormStorage on a small dialog whose controls expose Text, Value and Checked
 * properties. The tests check the exact bytes the storage writes to an INI file and the values it
 * puts back into the controls. Each test builds a TStorageDialog on a file in a fresh temporary
 * folder. The storage starts inactive, so it saves and restores only through explicit calls until
 * a test activates it. Once active, showing the form restores, and hiding it or destroying it
 * after a restore saves. A failed save reaches the caller as kv::EInOutError when called
 * explicitly, and at destruction it arrives as a single error message on the active sink.
 */
#include "platform/core/FormStorage.h"

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "support/RecordingSink.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Controls with the property names that the stored entries use.
class StoredEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    using QLineEdit::QLineEdit;
};

class StoredSpin : public QDoubleSpinBox {
    Q_OBJECT
    Q_PROPERTY(double Value READ value WRITE setValue)
public:
    explicit StoredSpin(QWidget *parent) : QDoubleSpinBox(parent)
    {
        // A QDoubleSpinBox defaults to a range of 0 to 99.99 with two decimals, which would clamp
        // -0.125 to 0. The wide range and four decimals let every value these tests use, such as
        // -0.125 and 12.75, pass through unchanged.
        setRange(-1e9, 1e9);
        setDecimals(4);
    }
};

class StoredCheck : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    using QCheckBox::QCheckBox;
};

// The expected files show this form's entries saved under [TStorageDialog]. Each control is
// created under the name that its stored entries refer to.
class TStorageDialog : public kv::TForm {
    Q_OBJECT
public:
    explicit TStorageDialog(const QString &iniFile)
    {
        EDescricao = create<StoredEdit>(QStringLiteral("EDescricao"));
        EBarHeight = create<StoredSpin>(QStringLiteral("EBarHeight"));
        EFontSize = create<StoredSpin>(QStringLiteral("EFontSize"));
        ChTravMed = create<StoredCheck>(QStringLiteral("ChTravMed"));
        ChImpValor = create<StoredCheck>(QStringLiteral("ChImpValor"));
        Conf = create<kv::TFormStorage>(QStringLiteral("Conf"));
        // Inactive from the start, so show and hide neither restore nor save until a test calls
        // setActive(true).
        Conf->setActive(false);
        Conf->setIniFileName(iniFile);
        // Nada.Text names no control and EDescricao.Nope names no property. The first test shows
        // that both are left out of the saved section, while the other five entries are written in
        // this order.
        Conf->setStoredProps({"EDescricao.Text", "EBarHeight.Value", "Nada.Text", "EFontSize.Value",
                              "EDescricao.Nope", "ChTravMed.Checked", "ChImpValor.Checked"});
        LoadedAll();
    }

    StoredEdit *EDescricao;
    StoredSpin *EBarHeight;
    StoredSpin *EFontSize;
    StoredCheck *ChTravMed;
    StoredCheck *ChImpValor;
    kv::TFormStorage *Conf;
};

// Each test gets its own temporary folder, which goes away with the fixture, so no file carries
// over from one test to the next.
class FormStorageTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir.filePath(QStringLiteral("Za_Zavevoz.ini")); }
    QTemporaryDir dir;
};

TEST_F(FormStorageTest, SavesTheSectionByteForByte)
{
    // Another dialog's section stays as it is.
    writeBytes(iniPath(), "[TConfs]\nCbPorta_Text=COM2\n");
    TStorageDialog form(iniPath());
    // Saved as X: the leading blanks and the trailing blank and tab are trimmed before writing.
    form.EDescricao->setText(QStringLiteral("  X \t"));
    form.EBarHeight->setValue(3.0);
    form.EFontSize->setValue(2.5);
    form.ChTravMed->setChecked(true);
    // The new section follows the old one after a blank line and starts with FormVersion, the
    // storage's version (0 unless set). It then lists the stored entries as Control_Property in
    // list order, with the two unresolved entries skipped. 3.0 is written as 3, and the untouched
    // ChImpValor still appears as False.
    form.Conf->SaveFormPlacement();

    EXPECT_EQ(readBytes(iniPath()), QByteArray("[TConfs]\n"
                                               "CbPorta_Text=COM2\n"
                                               "\n"
                                               "[TStorageDialog]\n"
                                               "FormVersion=0\n"
                                               "EDescricao_Text=X\n"
                                               "EBarHeight_Value=3\n"
                                               "EFontSize_Value=2.5\n"
                                               "ChTravMed_Checked=True\n"
                                               "ChImpValor_Checked=False\n"));

    // Saving again replaces the values in place; IniSection names another section.
    form.EFontSize->setValue(-0.125);
    // Only the EFontSize line changes; the section's other lines keep their text and order.
    form.Conf->SaveFormPlacement();
    // A new section name and a shorter entry list take effect on the next save. [Outra] gets
    // FormVersion=3 and its single entry, while [TStorageDialog] stays as the earlier save left
    // it.
    form.Conf->setIniSection(QStringLiteral("Outra"));
    form.Conf->setStoredProps({"ChTravMed.Checked"});
    form.Conf->setVersion(3);
    form.Conf->SaveFormPlacement();
    EXPECT_EQ(readBytes(iniPath()), QByteArray("[TConfs]\n"
                                               "CbPorta_Text=COM2\n"
                                               "\n"
                                               "[TStorageDialog]\n"
                                               "FormVersion=0\n"
                                               "EDescricao_Text=X\n"
                                               "EBarHeight_Value=3\n"
                                               "EFontSize_Value=-0.125\n"
                                               "ChTravMed_Checked=True\n"
                                               "ChImpValor_Checked=False\n"
                                               "\n"
                                               "[Outra]\n"
                                               "FormVersion=3\n"
                                               "ChTravMed_Checked=True\n"));
}

TEST_F(FormStorageTest, RestoreSkipsValuesThatDoNotConvert)
{
    // Section and key names differ in case from what the storage asks for, and FormVersion is
    // absent, which with the default version 0 still allows the restore.
    writeBytes(iniPath(), "[tstoragedialog]\n"
                          "chimpvalor_checked=true\n"
                          "EFontSize_Value=abc\n"
                          "EBarHeight_Value= 12.75 \n"
                          "EDescricao_Text=\"  Caf\xC3\xA9  \"\n"
                          "ChTravMed_Checked=1\n");
    TStorageDialog form(iniPath());
    // Values set before the restore show which entries are skipped: a value survives only when its
    // stored text does not convert.
    form.EFontSize->setValue(7);
    form.ChTravMed->setChecked(true);
    form.Conf->RestoreFormPlacement();

    EXPECT_EQ(form.EDescricao->text(), QStringLiteral("Café")); // quotes gone, then trimmed
    // The blanks around 12.75 are trimmed before the number is read.
    EXPECT_DOUBLE_EQ(form.EBarHeight->value(), 12.75);
    EXPECT_DOUBLE_EQ(form.EFontSize->value(), 7); // "abc" is skipped
    EXPECT_TRUE(form.ChTravMed->isChecked());     // "1" is no Boolean name
    EXPECT_TRUE(form.ChImpValor->isChecked());    // names in any case
}

TEST_F(FormStorageTest, DecimalsAreWrittenAsTypedAndReadInEitherForm)
{
    TStorageDialog form(iniPath());
    // Both values come out as typed, 2.57 and 0.1, without the extra digits of their binary
    // approximations.
    form.EBarHeight->setValue(2.57);
    form.EFontSize->setValue(0.1);
    form.Conf->SaveFormPlacement();
    const QByteArray saved = readBytes(iniPath());
    EXPECT_TRUE(saved.contains("EBarHeight_Value=2.57\nEFontSize_Value=0.1\n")) << saved.toStdString();

    // The locale's own separator is read as well: "." becomes it before the number is read.
    writeBytes(iniPath(), "[TStorageDialog]\nEBarHeight_Value=2,5\nEFontSize_Value=1.25\n");
    // The form was built before the file was rewritten, so each restore reads the file anew rather
    // than reusing what an earlier read found.
    form.Conf->RestoreFormPlacement();
    EXPECT_DOUBLE_EQ(form.EBarHeight->value(), 2.5);
    EXPECT_DOUBLE_EQ(form.EFontSize->value(), 1.25);
}

TEST_F(FormStorageTest, RestoreNeedsTheFileVersionToBeAtLeastTheStoragesVersion)
{
    // version goes to setVersion; restored is whether EDescricao should end up with the file's
    // text.
    struct Case {
        const char *formVersion; // null: no key
        int version;
        bool restored;
    };
    // A missing FormVersion passes only against version 0. An older file version (1 against 2) or
    // an unreadable one ("x" against 1) blocks the whole restore, so EDescricao keeps the empty
    // text a new QLineEdit has.
    const Case cases[] = {{nullptr, 0, true}, {"0", 0, true},      {"2", 2, true}, {"3", 2, true},
                          {"1", 2, false},    {nullptr, 1, false}, {"x", 1, false}};
    for (const Case &c : cases) {
        QByteArray file = "[TStorageDialog]\n";
        if (c.formVersion)
            file += QByteArray("FormVersion=") + c.formVersion + "\n";
        file += "EDescricao_Text=restored\n";
        writeBytes(iniPath(), file);
        // Each case gets a fresh file and a fresh form, so one case's restore cannot leak into the
        // next.
        TStorageDialog form(iniPath());
        // Set after construction and before the restore, which is where the version is compared.
        form.Conf->setVersion(c.version);
        form.Conf->RestoreFormPlacement();
        EXPECT_EQ(form.EDescricao->text() == QStringLiteral("restored"), c.restored)
            << (c.formVersion ? c.formVersion : "(none)") << " / " << c.version;
    }
}

TEST_F(FormStorageTest, RestoringFiresChangeSignalsOnlyForDifferentValues)
{
    writeBytes(iniPath(), "[TStorageDialog]\n"
                          "EDescricao_Text=same\n"
                          "EBarHeight_Value=4\n"
                          "EFontSize_Value=9.5\n"
                          "ChTravMed_Checked=False\n"
                          "ChImpValor_Checked=True\n");
    TStorageDialog form(iniPath());
    // Set before the spies are attached, so only the restore's own signals are counted.
    form.EDescricao->setText(QStringLiteral("same"));
    form.EBarHeight->setValue(4);
    QSignalSpy text(form.EDescricao, &QLineEdit::textChanged);
    QSignalSpy height(form.EBarHeight, &QDoubleSpinBox::valueChanged);
    QSignalSpy size(form.EFontSize, &QDoubleSpinBox::valueChanged);
    QSignalSpy lock(form.ChTravMed, &QCheckBox::toggled);
    QSignalSpy price(form.ChImpValor, &QCheckBox::toggled);

    // EDescricao and EBarHeight already hold their stored values and ChTravMed is already
    // unchecked, so all three stay silent. EFontSize goes from 0 to 9.5 and ChImpValor from
    // unchecked to checked, one signal each, carrying the new value.
    form.Conf->RestoreFormPlacement();
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(height.count(), 0);
    EXPECT_EQ(lock.count(), 0);
    ASSERT_EQ(size.count(), 1);
    EXPECT_DOUBLE_EQ(size.at(0).at(0).toDouble(), 9.5);
    ASSERT_EQ(price.count(), 1);
    EXPECT_TRUE(price.at(0).at(0).toBool());

    // A missing key leaves the current value (its written form is the default).
    writeBytes(iniPath(), "[TStorageDialog]\n");
    form.Conf->RestoreFormPlacement();
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(price.count(), 1);
    EXPECT_DOUBLE_EQ(form.EFontSize->value(), 9.5);
}

TEST_F(FormStorageTest, ActiveStorageRestoresOnShowAndSavesOnHide)
{
    writeBytes(iniPath(), "[TStorageDialog]\nFormVersion=0\nEDescricao_Text=from file\n");
    TStorageDialog form(iniPath());
    // Activated after construction; the show that follows is what restores.
    form.Conf->setActive(true);

    form.show();
    EXPECT_EQ(form.EDescricao->text(), QStringLiteral("from file"));
    // Typing alone writes nothing: the file keeps the restored text until the form hides.
    form.EDescricao->setText(QStringLiteral("typed"));
    EXPECT_TRUE(readBytes(iniPath()).contains("EDescricao_Text=from file"));
    EXPECT_TRUE(form.close()); // an accepted close hides the form
    EXPECT_TRUE(readBytes(iniPath()).contains("EDescricao_Text=typed\n"));

    // Inactive: neither showing nor hiding touches the file or the controls.
    form.Conf->setActive(false);
    form.EDescricao->setText(QStringLiteral("not saved"));
    form.show();
    form.hide();
    EXPECT_EQ(form.EDescricao->text(), QStringLiteral("not saved"));
    EXPECT_TRUE(readBytes(iniPath()).contains("EDescricao_Text=typed\n"));
}

TEST_F(FormStorageTest, DestroyedAfterARestoreWithoutASaveItSaves)
{
    {
        // Active but never restored: deleting the storage finds no save due, so no file is
        // created.
        TStorageDialog form(iniPath());
        form.Conf->setActive(true);
        form.EDescricao->setText(QStringLiteral("never restored"));
        // The storage is deleted directly while the form and its controls are still alive.
        delete form.Conf;
    }
    EXPECT_EQ(readBytes(iniPath()), QByteArray("<missing>")); // nothing was due

    {
        TStorageDialog form(iniPath());
        // The restore from a missing file changes no control, but it is what makes a save due when
        // the storage goes away.
        form.Conf->RestoreFormPlacement();
        form.Conf->setActive(true);
        form.EDescricao->setText(QStringLiteral("kept at the end"));
        form.EBarHeight->setValue(8);
        delete form.Conf;
    }
    // Every entry is written, including the untouched EFontSize as 0 and both checkboxes as False.
    EXPECT_EQ(readBytes(iniPath()), QByteArray("[TStorageDialog]\n"
                                               "FormVersion=0\n"
                                               "EDescricao_Text=kept at the end\n"
                                               "EBarHeight_Value=8\n"
                                               "EFontSize_Value=0\n"
                                               "ChTravMed_Checked=False\n"
                                               "ChImpValor_Checked=False\n"));

    // A visible form deleted outright is hidden on the way and saves then, all controls alive.
    writeBytes(iniPath(), "");
    {
        TStorageDialog form(iniPath());
        form.Conf->setActive(true);
        // Showing while active restores from the empty file, which makes the later save due.
        form.show();
        form.ChImpValor->setChecked(true);
        form.EFontSize->setValue(6.5);
    }
    EXPECT_TRUE(readBytes(iniPath()).contains("EFontSize_Value=6.5\nChTravMed_Checked=False\n"
                                              "ChImpValor_Checked=True\n"));

    // A hidden form freed with its storage saves while its controls are still alive.
    writeBytes(iniPath(), "[TStorageDialog]\nEDescricao_Text=old\n");
    {
        TStorageDialog form(iniPath());
        form.Conf->RestoreFormPlacement();
        form.Conf->setActive(true);
        form.EDescricao->setText(QStringLiteral("changed"));
    }
    // The existing EDescricao line is updated in place at the top. The entries the section lacked,
    // FormVersion first, are appended after it in stored order.
    EXPECT_EQ(readBytes(iniPath()), QByteArray("[TStorageDialog]\n"
                                               "EDescricao_Text=changed\n"
                                               "FormVersion=0\n"
                                               "EBarHeight_Value=0\n"
                                               "EFontSize_Value=0\n"
                                               "ChTravMed_Checked=False\n"
                                               "ChImpValor_Checked=False\n"));
}

TEST_F(FormStorageTest, FailedSaveAtDestructionIsReportedNotThrown)
{
    ScopedRecordingSink sink;
    // plain is a regular file, so the ini path beneath it can never be created and every save
    // fails.
    writeBytes(dir.filePath(QStringLiteral("plain")), "x");
    const QString bad = dir.filePath(QStringLiteral("plain/Za_Zavevoz.ini"));
    {
        TStorageDialog form(bad);
        // The restore and activation make a save due at destruction, as in the previous test.
        form.Conf->RestoreFormPlacement();
        form.Conf->setActive(true);
        // An explicit save lets the exception out to its caller.
        EXPECT_THROW(form.Conf->SaveFormPlacement(), kv::EInOutError);
    }
    // Exactly one message: the destructor reports its failed save to the sink instead of throwing,
    // and the explicit save above adds none.
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, kv::MessageKind::Error);
    EXPECT_TRUE(sink->messages[0].text.startsWith(QStringLiteral("Cannot create file \"%1\".").arg(bad)));
}

} // namespace

#include "FormStorageTest.moc"
