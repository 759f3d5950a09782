/*
 * Checks TRxDBLookupCombo, which lists the rows of a lookup dataset (the groups) by their display
 * fields and writes the chosen row's key into a field of another dataset (the article). SetUp
 * fills both datasets, then wires the lookup source, key field and display field before the data
 * source and data field, so the combo shows the article's group as soon as it is bound. The tests
 * cover showing the current key, writing a choice, a key with no row, a list row added later, and
 * the styles that join several display fields into one item.
 */
#include "platform/db/DbControls.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Groups (the list) and one article whose group code the combo edits.
class DbLookupComboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        groups.AddFieldDef({QStringLiteral("Code"), TField::ftString, 4});
        groups.AddFieldDef({QStringLiteral("Name"), TField::ftString, 12});
        groups.Open();
        // Appended in this order, so CAM is record 1 of the list and CAL record 2.
        for (const auto &[code, name] : {std::pair{"CAM", "Camisaria"}, {"CAL", "Calçados"}}) {
            groups.Append();
            groups.FieldByName(QStringLiteral("Code"))->setAsString(QString::fromUtf8(code));
            groups.FieldByName(QStringLiteral("Name"))->setAsString(QString::fromUtf8(name));
            groups.Post();
        }
        article.AddFieldDef({QStringLiteral("Group"), TField::ftString, 4});
        article.Open();
        article.Append();
        // The article starts on CAL, the second group.
        article.FieldByName(QStringLiteral("Group"))->setAsString(QStringLiteral("CAL"));
        article.Post();
        listSource.setDataSet(&groups);
        source.setDataSet(&article);
        combo.setLookupSource(&listSource);
        combo.setLookupField(QStringLiteral("Code"));
        combo.setLookupDisplay(QStringLiteral("Name"));
        combo.setDataSource(&source);
        combo.setDataField(QStringLiteral("Group"));
    }

    TDataSet groups, article;
    TDataSource listSource, source;
    TRxDBLookupCombo combo;
};

} // namespace

TEST_F(DbLookupComboTest, ShowsTheFieldsRowAndWritesTheChosenKey)
{
    // One item for each group row.
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.Value(), QStringLiteral("CAL"));
    EXPECT_EQ(combo.DisplayValue(), QStringLiteral("Calçados"));
    // Choosing an item edits the record and moves the list to the chosen row.
    combo.setValue(QStringLiteral("CAM"));
    EXPECT_EQ(article.State(), TDataSet::dsEdit);
    EXPECT_EQ(article.FieldByName(QStringLiteral("Group"))->AsString(), QStringLiteral("CAM"));
    EXPECT_EQ(groups.RecNo(), 1);
    // Cancelling brings back CAL, whose name the combo shows again.
    article.Cancel();
    EXPECT_EQ(combo.DisplayValue(), QStringLiteral("Calçados"));
    // A key with no row shows nothing; a new list row shows at once.
    article.Edit();
    article.FieldByName(QStringLiteral("Group"))->setAsString(QStringLiteral("ACE"));
    // No group has the key ACE yet, so no item is selected.
    EXPECT_EQ(combo.currentIndex(), -1);
    groups.Append();
    groups.FieldByName(QStringLiteral("Code"))->setAsString(QStringLiteral("ACE"));
    groups.FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Acessórios"));
    // Posting the new group updates the items, so the pending key now finds its row.
    groups.Post();
    EXPECT_EQ(combo.DisplayValue(), QStringLiteral("Acessórios"));
}

TEST_F(DbLookupComboTest, ListStylesJoinTheDisplayFields)
{
    // Two display fields, separated by a semicolon.
    combo.setLookupDisplay(QStringLiteral("Code;Name"));
    combo.setListStyle(TRxDBLookupCombo::lsDelimited);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("CAM | Camisaria"));
    combo.setListStyle(TRxDBLookupCombo::lsFixed);
    // In the fixed style, the fields are joined with spaces instead of a bar.
    EXPECT_EQ(combo.itemText(0), QStringLiteral("CAM  Camisaria"));
    combo.setLookupDisplay(QStringLiteral("Name"));
    // With DisplayAllFields set, every field of the list is shown in field order, though only Name
    // is named.
    combo.setDisplayAllFields(true);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("CAL  Calçados"));
}
