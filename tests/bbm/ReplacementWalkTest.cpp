// The replacement walk: good blocks of an area handed out from either end,
// past bad and claimed blocks, never twice, failing when none is left.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ReplacementWalk.h"

namespace {

struct WalkCase {
    const char* name;
    UL lo, hi;
    std::vector<UL> bad;
    std::vector<UL> claimed;
    std::string steps;           // 'D' down, 'U' up
    std::vector<long> expected;  // block per step, -1 = exhausted
    UL bad_skipped;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class ReplacementWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ReplacementWalkTest, HandsOutTheExpectedBlocks) {
    const WalkCase& c = GetParam();
    ReplacementWalk walk(c.bad.data(), static_cast<UL>(c.bad.size()), c.lo, c.hi);
    for (UL b : c.claimed) walk.Claim(b);
    ASSERT_EQ(c.steps.size(), c.expected.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
        UL block = 0xDEADu;
        const bool ok = c.steps[i] == 'D' ? walk.Down(&block) : walk.Up(&block);
        if (c.expected[i] < 0) {
            EXPECT_FALSE(ok) << "step " << i;
            EXPECT_EQ(block, 0xDEADu) << "step " << i << ": a failed step writes nothing";
        } else {
            EXPECT_TRUE(ok) << "step " << i;
            EXPECT_EQ(block, static_cast<UL>(c.expected[i])) << "step " << i;
        }
    }
    EXPECT_EQ(walk.BadSkipped(), c.bad_skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacementWalkTest,
    ::testing::Values(
        // A reserved area at the top of a 1024-block device, taken downwards.
        WalkCase{"DownPastBadBlocks", 1000, 1023, {1023, 1021, 5}, {}, "DDD", {1022, 1020, 1019}, 2},
        WalkCase{"UpPastBadBlocks", 1000, 1023, {1000, 1001, 1003}, {}, "UU", {1002, 1004}, 3},
        // Table or header blocks of the scheme are never handed out.
        WalkCase{"SkipsClaimedBlocks", 10, 19, {18}, {19, 17}, "DD", {16, 15}, 1},
        // Both ends share the area: what one end took the other passes.
        WalkCase{"BothEndsMeet", 0, 4, {2}, {}, "DUDUD", {4, 0, 3, 1, -1}, 0},
        // Exhaustion is clean and stays so; the other end is exhausted too.
        WalkCase{"ExhaustedDown", 0, 2, {1}, {0}, "DDU", {2, -1, -1}, 0},
        WalkCase{"AllBad", 5, 7, {5, 6, 7}, {}, "DU", {-1, -1}, 0},
        WalkCase{"EmptyArea", 9, 8, {}, {}, "DU", {-1, -1}, 0},
        // Block 0 and the top of the 32-bit range do not wrap.
        WalkCase{"DownToBlockZero", 0, 1, {}, {}, "DDD", {1, 0, -1}, 0},
        WalkCase{"UpToTheLastNumber", 0xFFFFFFFEu, 0xFFFFFFFFu, {}, {}, "UUU", {0xFFFFFFFEl, 0xFFFFFFFFl, -1}, 0},
        // Bad blocks outside the area, in any order, do not count.
        WalkCase{"BadOutsideTheArea", 100, 103, {99, 104, 102, 3}, {}, "DDD", {103, 101, 100}, 1}));

TEST(ReplacementWalk, CursorsCanStartInsideTheArea) {
    const UL bad[] = {501, 502};
    ReplacementWalk walk(bad, 2, 0, 1023);
    walk.StartUpAt(500);
    UL b = 0;
    ASSERT_TRUE(walk.Up(&b));
    EXPECT_EQ(b, 500u);
    ASSERT_TRUE(walk.Up(&b));
    EXPECT_EQ(b, 503u);
    walk.StartDownAt(5000);  // clamped to the area's top
    ASSERT_TRUE(walk.Down(&b));
    EXPECT_EQ(b, 1023u);
    EXPECT_TRUE(walk.IsTaken(1023));
    EXPECT_TRUE(walk.IsBad(501));
    EXPECT_EQ(walk.Taken(), 3u);
}

}  // namespace
