// The host program writes the label dialog's customisation file again through the writer.
#include "HostOptions.h"

#include "platform/core/IniFile.h"
#include "support/CompanyChain.h"
#include "support/HeadlessHost.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives a section's entries as key=value strings in the order readSectionValues returns them, so
// tests can compare key order as well as values.
QStringList sectionLines(const QString &file, const QString &section)
{
    QStringList lines;
    for (const auto &[key, value] : kv::IniFile(file).readSectionValues(section))
        lines.append(key + u'=' + value);
    return lines;
}

// The input has CRLF line ends, keys out of order and keys missing. After --save-components every
// key is present in the writer's order, and a second run leaves the bytes unchanged.
TEST(SaveComponentsTest, AnOlderFileIsWrittenAgainWithTheComponentsItHolds)
{
    QTemporaryDir windows;
    ASSERT_TRUE(windows.isValid());
    writeCompanyChain(windows.path());
    writeBytes(windows.filePath(QStringLiteral("produto.ini")),
               "[Produto]\ndescricao=CAMISA\ncodigo=789123456789\n");
    const QString formFile = windows.filePath(QStringLiteral("Dados/Forms/TMainBarcode.form"));
    // Keys in another order than the writer's, some missing, and one of the dialog's own edits.
    writeBytes(formFile,
               "[Panel1]\r\nClassName=TPanel\r\nParent=MainBarcode\r\nLeft=8\r\nTop=8\r\nWidth=185\r\n"
               "Height=41\r\nTabStop=0\r\nTabOrder=30\r\nCaption=Panel1\r\n"
               "[DataSource1]\r\nClassName=TDataSource\r\nDataSet=Cores\r\n"
               "[KvDbEdit1]\r\nClassName=TKvDbEdit\r\nParent=Panel1\r\nLeft=16\r\nTop=10\r\nWidth=121\r\n"
               "Height=21\r\nDataSource=DataSource1\r\nDataField=Nome\r\n"
               "[EDescricao]\r\nParent=MainBarcode\r\nLeft=300\r\n");
    // The run prints the absolute path of the file it wrote on standard output.
    const HeadlessRun r = runHeadlessHost(windows.path(), {QStringLiteral("--save-components")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QFileInfo(formFile).absoluteFilePath());

    // The dialog's own edit first: sections follow the order in which the dialog owns them.
    const kv::IniFile file(formFile);
    // EDescricao is last in the input but comes first in the output.
    EXPECT_EQ(file.sections(), (QStringList{"EDescricao", "Panel1", "DataSource1", "KvDbEdit1"}));
    // A panel is out of the focus chain: its tab order follows every focusable control's.
    QStringList panel = sectionLines(formFile, QStringLiteral("Panel1"));
    // The 9 keys given plus Visible, Enabled and Align make 12. TabOrder sits at index 7 and is
    // taken out before the list is compared.
    ASSERT_EQ(panel.size(), 12);
    // Only a lower bound of the original 30 is checked, so the writer may choose any order value
    // after the focusable controls.
    EXPECT_GE(panel.takeAt(7).section(u'=', 1).toInt(), 30);
    EXPECT_EQ(panel, (QStringList{"Top=8", "Left=8", "Parent=MainBarcode", "Visible=1", "Enabled=1",
                                  "ClassName=TPanel", "TabStop=0", "Width=185", "Height=41", "Align=0",
                                  "Caption=Panel1"}));
    // The data source gains Name and gets no geometry keys.
    EXPECT_EQ(sectionLines(formFile, QStringLiteral("DataSource1")),
              (QStringList{"DataSet=Cores", "Name=DataSource1", "ClassName=TDataSource"}));
    const QStringList edit = sectionLines(formFile, QStringLiteral("KvDbEdit1"));
    // Of the edit's 16 keys, the first 13 are compared in order. Of the last three, only the final
    // CharCase=0 is checked.
    ASSERT_EQ(edit.size(), 16);
    EXPECT_EQ(edit.mid(0, 13),
              (QStringList{"Top=10", "Left=16", "Parent=Panel1", "Visible=1", "Enabled=1",
                           "ClassName=TKvDbEdit", "TabStop=1", "TabOrder=0", "Width=121", "Height=21",
                           "Align=0", "DataSource=DataSource1", "DataField=Nome"}));
    EXPECT_EQ(edit.last(), QStringLiteral("CharCase=0"));
    // The dialog's own edit keeps the Left=300 the file gave it.
    EXPECT_TRUE(sectionLines(formFile, QStringLiteral("EDescricao")).contains(QStringLiteral("Left=300")));

    // Written again, the file stays as it is.
    const QByteArray once = readBytes(formFile);
    // The second run adds --demo and must still produce byte-identical output.
    ASSERT_EQ(runHeadlessHost(windows.path(), {QStringLiteral("--demo"), QStringLiteral("--save-components")})
                  .status,
              0);
    EXPECT_EQ(readBytes(formFile), once);
}

// Without a customisation file there is nothing to write again: the run says so and makes none.
TEST(SaveComponentsTest, WithoutACustomisationFileNothingIsWritten)
{
    QTemporaryDir windows;
    ASSERT_TRUE(windows.isValid());
    writeCompanyChain(windows.path());
    writeBytes(windows.filePath(QStringLiteral("produto.ini")), "[Produto]\ndescricao=CAMISA\n");
    const QString formFile = windows.filePath(QStringLiteral("Dados/Forms/TMainBarcode.form"));
    // This run must fail without creating the form file.
    const HeadlessRun r = runHeadlessHost(windows.path(), {QStringLiteral("--save-components")});
    // Any nonzero status is accepted.
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("There is no customisation file to write again"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(formFile));
}

// Only parses options and starts no program. The flag is set and makes the run a batch one. A
// value after = is refused, and so is pairing the flag with --print, --save-job or --save-preview.
TEST(SaveComponentsTest, TheOptionTakesNoValueAndRunsAlone)
{
    EXPECT_TRUE(
        kv::parseHostOptions({QStringLiteral("--demo"), QStringLiteral("--save-components")}).saveComponents);
    EXPECT_TRUE(
        kv::parseHostOptions({QStringLiteral("--demo"), QStringLiteral("--save-components")}).batch());
    EXPECT_THROW(kv::parseHostOptions({QStringLiteral("--save-components=x")}), kv::HostOptionError);
    for (const QStringList &other :
         {QStringList{"--print"}, QStringList{"--save-job", "j"}, QStringList{"--save-preview", "p.png"}})
        EXPECT_THROW(kv::parseHostOptions(QStringList{"--demo", "--save-components"} + other),
                     kv::HostOptionError)
            << other.join(u' ').toStdString();
}

} // namespace
