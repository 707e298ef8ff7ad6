// The key list of a recordset: places not read stay unread through growth, cuts, deletions
// and copies, across the pages the list keeps; a key is found at its last place whatever
// changed since the list was last searched.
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
    // Every key read is found at its last place, and nowhere past it.
    std::map<int64_t, int64_t> last;
    for (size_t p = 0; p < model.size(); ++p)
        if (model[p] != TKeyList::Unread)
            last[model[p]] = static_cast<int64_t>(p);
    for (const auto& [key, p] : last) {
        ASSERT_EQ(keys.lastIndexOf(key, 0), p) << step << " key " << key;
        ASSERT_EQ(keys.lastIndexOf(key, p + 1), -1) << step << " key " << key;
    }
    EXPECT_EQ(keys.lastIndexOf(-12345, 0), -1) << step;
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
    expectSame(copy, [&] {
        std::vector<int64_t> copied = model;
        copied[2990] = 7;
        copied[1500] = 8;
        return copied;
    }(), "copy");
    keys.clear();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(copy.size(), 4000);
}

// Rows added one by one are found as they come; a key written over, or written again further on
// (a row keyed anew), is found where it now stands last.
TEST(KeyList, KeysAreFoundAtTheirLastPlaceThroughAppendsAndOverwrites) {
    TKeyList keys;
    std::vector<int64_t> model;
    for (int64_t p = 0; p < 3000; ++p) {
        keys.push_back(p + 1);
        model.push_back(p + 1);
        ASSERT_EQ(keys.lastIndexOf(p + 1, 0), p) << "the row just added";
    }
    expectSame(keys, model, "appended");
    keys.set(2500, 7);  // 7 stands at 6 as well
    model[2500] = 7;
    expectSame(keys, model, "a second place");
    keys.set(2500, 2501);
    model[2500] = 2501;
    expectSame(keys, model, "written back");
    keys.push_back(5);
    model.push_back(5);
    keys.set(4, -1);
    model[4] = -1;
    expectSame(keys, model, "moved to the end");
}

}  // namespace
