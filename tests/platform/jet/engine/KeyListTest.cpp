// The key list of a recordset: places not read stay unread through growth, cuts, deletions
// and copies, across the pages the list keeps.
#include "platform/jet/engine/KeyList.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

using plat::jet::TKeyList;

namespace {

// The list's places against a plain model of the same changes.
void expectSame(const TKeyList& keys, const std::vector<int64_t>& model, const char* step) {
    ASSERT_EQ(keys.size(), static_cast<int64_t>(model.size())) << step;
    // The count of unread places is what tells a recordset that no gap is left to read.
    EXPECT_EQ(keys.unread(), std::count(model.begin(), model.end(), TKeyList::Unread)) << step;
    for (size_t p = 0; p < model.size(); ++p)
        ASSERT_EQ(keys[static_cast<int64_t>(p)], model[p]) << step << " at " << p;
}

TEST(KeyList, UnreadPlacesStayUnreadThroughGrowthCutsDeletionsAndCopies) {
    const int64_t Unread = TKeyList::Unread;
    TKeyList keys;
    std::vector<int64_t> model;
    for (int64_t k = 1; k <= 5; ++k) {
        keys.push_back(k * 10);
        model.push_back(k * 10);
    }
    // A far jump: places up to 5000 unread, a window of keys around 3000.
    keys.resize(5000);
    model.resize(5000, Unread);
    for (int64_t p = 2990; p < 3010; ++p) {
        keys.set(p, p * 10);
        model[size_t(p)] = p * 10;
    }
    expectSame(keys, model, "jump");
    EXPECT_EQ(keys.lastIndexOf(29950, 0), 2995);
    EXPECT_EQ(keys.lastIndexOf(29950, 2996), -1) << "only from `from` on";
    EXPECT_EQ(keys.lastIndexOf(30, 0), 2);
    EXPECT_EQ(keys.lastIndexOf(Unread + 1, 0), -1);

    // Deletions across page edges and within unread pages.
    for (const int64_t at : {int64_t(3000), int64_t(2047), int64_t(1023), int64_t(0), int64_t(4995)}) {
        keys.erase(at);
        model.erase(model.begin() + at);
        expectSame(keys, model, "erase");
    }

    // A cut in the middle of a page, then growth: the places after the cut read as unread.
    keys.resize(2995);
    model.resize(2995);
    keys.resize(4000);
    model.resize(4000, Unread);
    expectSame(keys, model, "cut and grow");
    EXPECT_EQ(keys.back(), Unread);

    // Pages forgotten read as unread again; every gap filled leaves none.
    keys.forget(2048);
    std::fill(model.begin(), model.begin() + 2048, Unread);
    expectSame(keys, model, "forget");
    for (size_t p = 0; p < model.size(); ++p)
        if (model[p] == Unread) {
            keys.set(static_cast<int64_t>(p), static_cast<int64_t>(p) + 1);
            model[p] = static_cast<int64_t>(p) + 1;
        }
    expectSame(keys, model, "gaps filled");
    keys.set(1500, Unread);
    model[1500] = Unread;
    expectSame(keys, model, "a place unread again");

    TKeyList copy = keys;
    copy.set(2990, 7);
    copy.set(1500, 8);
    EXPECT_NE(keys[2990], 7) << "a copy is a list of its own";
    EXPECT_EQ(keys.unread(), 1);
    EXPECT_EQ(copy.unread(), 0);
    keys.clear();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(copy.size(), 4000);
}

}  // namespace
