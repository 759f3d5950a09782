#include "platform/db/RowStore.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kv;

namespace {

// Every row of the store against the list it should hold: row n holds n and "n".
void ExpectRows(const TRowStore &store, const std::vector<int> &expected)
{
    ASSERT_EQ(store.size(), static_cast<int>(expected.size()));
    for (int r = 0; r < store.size(); ++r) {
        const std::span<const QVariant> row = store[r];
        ASSERT_EQ(row.size(), 2u);
        ASSERT_EQ(row[0].toInt(), expected[r]) << "row " << r;
        ASSERT_EQ(row[1].toString(), QString::number(expected[r])) << "row " << r;
    }
}

TRecordValues RowOf(int n)
{
    return {n, QString::number(n)};
}

} // namespace

// Inserts and deletes anywhere among blocks that fill, split and empty keep every other row
// in its place.
TEST(RowStore, InsertsAndDeletesAnywhereKeepEveryOtherRow)
{
    TRowStore store;
    store.reset(2);
    std::vector<int> expected;
    for (int n = 0; n < 3 * TRowStore::BlockRows + 10; ++n) {
        store.push_back(RowOf(n));
        expected.push_back(n);
    }
    ExpectRows(store, expected);

    // At the edges of full blocks first, then anywhere.
    struct Step {
        bool insert;
        int row;
    };
    std::vector<Step> steps = {{true, 0},   {true, 256}, {true, 255}, {true, 512}, {false, 0},
                               {false, 256}, {true, 780}, {false, 779}};
    std::mt19937 random(28);
    for (int i = 0; i < 3000; ++i) {
        const bool insert = expected.size() < 50 || random() % 3 != 0;
        steps.push_back({insert, static_cast<int>(random() % (expected.size() + (insert ? 1 : 0)))});
    }
    int next = 100000;
    for (const Step &step : steps) {
        if (step.insert) {
            store.insert(step.row, RowOf(next));
            expected.insert(expected.begin() + step.row, next++);
        } else {
            store.erase(step.row);
            expected.erase(expected.begin() + step.row);
        }
    }
    ExpectRows(store, expected);

    // Emptied block by block and filled again.
    while (!expected.empty()) {
        store.erase(0);
        expected.erase(expected.begin());
    }
    ExpectRows(store, expected);
    store.push_back(RowOf(7));
    expected.push_back(7);
    ExpectRows(store, expected);
}

// A row's values stay where they are while rows are appended after it, and a row shorter or
// longer than the columns is cut or filled with nulls.
TEST(RowStore, RowsStayInPlaceAndTakeTheColumnsWidth)
{
    TRowStore store;
    store.reset(2);
    store.push_back({1});
    const QVariant *first = store[0].data();
    for (int n = 0; n < 2 * TRowStore::BlockRows; ++n)
        store.push_back(RowOf(n));
    EXPECT_EQ(store[0].data(), first);
    EXPECT_EQ(store[0][0].toInt(), 1);
    EXPECT_FALSE(store[0][1].isValid());

    store.assign(0, {5, QStringLiteral("cinco"), QStringLiteral("extra")});
    EXPECT_EQ(ValuesOf(store[0]), (TRecordValues{5, QStringLiteral("cinco")}));
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.columns(), 2);
}
