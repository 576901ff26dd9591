// Mark position tables laid out from a small description.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "BBMarkTable.h"

namespace {

using bbmark::Entry;

struct TableCase {
    const char* name;
    UL length;
    std::vector<Entry> entries;
    UL dev_word;
    uint16_t dev_code;
    bool end_fill;
    std::map<UL, uint16_t> expected;  // every other slot before the end: 0
    UL end_from;                      // first slot holding the end code
    bbmark::Combine combine = bbmark::Combine::kAny;
};

class BBMarkTableCases : public ::testing::TestWithParam<TableCase> {};

TEST_P(BBMarkTableCases, LaysOutTheCodes) {
    const TableCase& c = GetParam();
    std::vector<uint16_t> t(c.length, 0xABCD);
    bbmark::BuildResult r = bbmark::Build(t.data(), c.length, c.entries.data(), c.entries.size(), c.dev_word,
                                          c.dev_code, c.end_fill, c.combine);
    ASSERT_TRUE(r.ok);
    for (UL i = 0; i < c.length; ++i) {
        uint16_t want = i >= c.end_from ? 15 : (c.expected.count(i) ? c.expected.at(i) : 0);
        EXPECT_EQ(t[i], want) << "slot " << i;
    }
}

const UL NONE = BadBlockMgr::NO_DEVICE_MARK;

INSTANTIATE_TEST_SUITE_P(
    Tables, BBMarkTableCases,
    ::testing::Values(
        // Without the device's position the description stands as given.
        TableCase{"as_given", 32, {{0, 3}, {5, 3}, {2, 3}}, NONE, 0, false, {{0, 3}, {2, 3}, {5, 3}}, 31},
        // The device's mark at byte 0 joins byte 5: any of them marked is bad.
        TableCase{"device_joins", 64, {{5, 3}}, 0, 4, false, {{0, 4}, {5, 4}}, 63},
        // Already "must be erased" codes keep their form; the device adds one.
        TableCase{"even_kept", 64, {{5, 4}, {21, 4}, {37, 4}, {53, 4}}, 0, 4, false,
                  {{0, 4}, {5, 4}, {21, 4}, {37, 4}, {53, 4}}, 63},
        // Low and high byte on one word make the whole word.
        TableCase{"bytes_join", 32, {{7, 5}}, 7, 4, false, {{7, 2}}, 31},
        // End codes right after the last coded word.
        TableCase{"end_fill", 65, {{5, 3}}, 2, 4, true, {{2, 4}, {5, 4}}, 6},
        TableCase{"end_fill_nothing", 65, {}, NONE, 0, true, {}, 0},
        // A scheme's codes that mark a block bad only when all differ,
        // with the device's own mark: without it the codes stand as given.
        TableCase{"all_own_as_given", 7, {{0, 3}, {1, 3}, {5, 3}}, NONE, 0, false, {{0, 3}, {1, 3}, {5, 3}}, 6,
                  bbmark::Combine::kAllOwn},
        // The device's mark on a coded word, in the same byte: every coded
        // word differing implies it differs, so it alone decides.
        TableCase{"all_own_device_decides", 7, {{0, 3}, {1, 3}, {5, 3}}, 0, 4, false, {{0, 4}}, 6,
                  bbmark::Combine::kAllOwn},
        // The same on the word the scheme codes in its low byte, the device
        // comparing the whole word.
        TableCase{"all_own_device_wider", 64, {{0, 3}, {5, 3}}, 5, 2, false, {{5, 2}}, 63, bbmark::Combine::kAllOwn},
        // The scheme's one code compares more than the device's mark: it
        // differs whenever the device's mark does, so it decides.
        TableCase{"all_own_single_wider", 64, {{0, 1}}, 0, 4, false, {{0, 2}}, 63, bbmark::Combine::kAllOwn},
        // No one code can say "the device's mark, or all of these": every
        // code must be erased, as with kAny.
        TableCase{"all_own_device_elsewhere", 7, {{0, 3}, {1, 3}, {5, 3}}, 2, 4, false,
                  {{0, 4}, {1, 4}, {2, 4}, {5, 4}}, 6, bbmark::Combine::kAllOwn},
        TableCase{"all_own_wider_with_others", 64, {{0, 1}, {5, 1}}, 0, 4, false, {{0, 2}, {5, 2}}, 63,
                  bbmark::Combine::kAllOwn}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

TEST(BBMarkTable, WordsAtOrPastTheEndSlotDoNotFit) {
    std::vector<uint16_t> t(32);
    Entry e{31, 3};
    bbmark::BuildResult r = bbmark::Build(t.data(), 32, &e, 1, NONE, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.word, 31u);
    EXPECT_FALSE(r.device);
    Entry ok{30, 3};
    r = bbmark::Build(t.data(), 32, &ok, 1, 40, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.word, 40u);
    EXPECT_TRUE(r.device);
}

TEST(BBMarkTable, DeviceMarkCodeFollowsTheCompareMask) {
    EXPECT_EQ(bbmark::DeviceMarkCode(0xFF00), 4);
    EXPECT_EQ(bbmark::DeviceMarkCode(0x00FF), 6);
    EXPECT_EQ(bbmark::DeviceMarkCode(0x0000), 2);
    EXPECT_EQ(bbmark::DeviceMarkCode(0x0F0F), 2);
}

}  // namespace
