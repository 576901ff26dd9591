// The MediaTek spare layouts and page builders on their own, against the
// codes' worked examples: erased sectors code as 00 00 00 00 (first
// version) and 7F F7 FF (second), a sector 01 00 00 ... as FF 0F 00 00 and
// 00 07 FF, eight erased spare bytes as 7F 7F.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "schemes/mtk/MtkPages.h"

namespace {

struct SpareCase {
    const char* name;
    int version;
    bool region;
    UL main_bytes, spare_bytes;
    bool one_at_zero;  // main byte 0 = 0x01, the rest 0; else all 0xFF
    std::vector<std::pair<size_t, std::vector<uint8_t>>> want;  // spare bytes at offsets; the rest stay 0xFF
};

class MtkSpare : public ::testing::TestWithParam<SpareCase> {};

TEST_P(MtkSpare, Layout) {
    const SpareCase& c = GetParam();
    std::vector<uint8_t> page(c.main_bytes + c.spare_bytes, 0xFF);
    if (c.one_at_zero) {
        std::fill(page.begin(), page.begin() + c.main_bytes, 0);
        page[0] = 0x01;
    }
    const MtkPageGeometry g{c.main_bytes, c.spare_bytes, 1};
    if (c.version == 1)
        MtkSpareV1(g, page.data(), page.data() + c.main_bytes, c.region, 0x11223344);
    else
        MtkSpareV2(g, page.data(), page.data() + c.main_bytes, c.region);
    std::vector<uint8_t> want(c.spare_bytes, 0xFF);
    for (const auto& w : c.want) std::memcpy(&want[w.first], w.second.data(), w.second.size());
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + c.main_bytes, page.end()), want);
}

using B = std::vector<uint8_t>;
const B kZero4 = {0, 0, 0, 0};
const B kOne4 = {0xFF, 0x0F, 0, 0};
const B kErased2 = {0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Mtk, MtkSpare,
    ::testing::Values(
        // Sum of the words 0 to 30: 22 x FFFF + 0FFF + 0 x 7 + FFFF = 0FE8.
        SpareCase{"V1LargeNormal", 1, false, 2048, 64, true,
                  {{44, kOne4}, {48, kZero4}, {52, kZero4}, {56, kZero4}, {62, {0xE8, 0x0F}}}},
        // Erased sectors: 00 x 16 at 44; 22 x FFFF + 30 x 0... = 23 x FFFF = FFE9.
        SpareCase{"V1LargeNormalErased", 1, false, 2048, 64, false,
                  {{44, B(16, 0)}, {62, {0xE9, 0xFF}}}},
        SpareCase{"V1LargeRegion", 1, true, 2048, 64, true,
                  {{4, {0x44, 0x33, 0x22, 0x11}}, {8, kOne4}, {24, kZero4}}},
        // Small page: sector 0 at 8; words 0 to 6: 4 x FFFF + 0FFF + 0 + FFFF = 0FFA at 14.
        SpareCase{"V1SmallNormal", 1, false, 512, 16, true, {{8, kOne4}, {14, {0xFA, 0x0F}}}},
        SpareCase{"V1SmallRegion", 1, true, 512, 16, true, {{0, kOne4}, {12, {0x44, 0x33, 0x22, 0x11}}}},
        SpareCase{"V2LargeNormalErased", 2, false, 2048, 64, false,
                  {{8, kErased2}, {24, kErased2}, {40, kErased2}, {56, kErased2}}},
        SpareCase{"V2LargeRegion", 2, true, 2048, 64, true,
                  {{8, {0x00, 0x07, 0xFF, 0x7F, 0xF7, 0xFF, 0x7F, 0x7F}},
                   {24, {0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF, 0x7F, 0x7F}}}},
        SpareCase{"V2SmallRegion", 2, true, 512, 16, true, {{8, {0x00, 0x07, 0xFF, 0x7F, 0xF7, 0xFF, 0x7F, 0x7F}}}}),
    [](const ::testing::TestParamInfo<SpareCase>& i) { return std::string(i.param.name); });

TEST(MtkPages, PartitionInfoPageFieldsAndSum) {
    std::vector<uint8_t> page(2112, 0xA5);
    MtkInfoRecord rec[14] = {};
    rec[0] = {true, 10, 19, 29};
    rec[13] = {true, 0x01020304, 0x05060708, 0x090A0B0C};
    uint8_t slot[16];
    std::memset(slot, 0xFF, 16);
    MtkPartitionInfoPage(page.data(), 3, rec, slot);
    auto le = [&](size_t at) {
        return uint32_t(page[at]) | uint32_t(page[at + 1]) << 8 | uint32_t(page[at + 2]) << 16 | uint32_t(page[at + 3]) << 24;
    };
    EXPECT_EQ(le(0), 0xA5A5A5A5u);  // the page's own bytes, counted in the sum
    EXPECT_EQ(le(4), 3u);
    EXPECT_EQ(le(8), 10u);
    EXPECT_EQ(le(12), 19u);
    EXPECT_EQ(le(16), 29u);
    for (size_t k = 20; k < 128; ++k) EXPECT_EQ(page[k], 0) << k;
    for (size_t k = 128; k < 144; ++k) EXPECT_EQ(page[k], 0xFF) << k;
    EXPECT_EQ(le(180), 0x01020304u);
    EXPECT_EQ(le(184), 0x05060708u);
    EXPECT_EQ(le(188), 0x090A0B0Cu);
    for (size_t k = 192; k < 268; ++k) EXPECT_EQ(page[k], 0) << k;
    // 0xA5A5A5A5 + 3 + 10 + 19 + 29 + four 0xFFFFFFFF + the last record.
    const uint32_t sum = 0xA5A5A5A5u + 3 + 10 + 19 + 29 + 4 * 0xFFFFFFFFu + 0x01020304u + 0x05060708u + 0x090A0B0Cu;
    EXPECT_EQ(le(268), sum);
    EXPECT_EQ(page[272], 0xA5);
}

TEST(MtkPages, PartitionTableMarksAndCount) {
    std::vector<uint8_t> page(2112, 0xA5);
    MtkTableEntry e[10] = {};
    e[0] = {7, MtkMark::kEnfb};
    e[1] = {9, MtkMark::kResb};
    e[2] = {0, MtkMark::kNone};
    MtkPartitionTable(page.data(), e, 5, 2);
    EXPECT_EQ(0, std::memcmp(page.data() + 8, "\x07\0\0\0ENFB\x09\0\0\0RESB\0\0\0\0\xA5\xA5\xA5\xA5", 24));
    EXPECT_EQ(page[88], 5);
    EXPECT_EQ(page[89], 0);
    EXPECT_EQ(page[90], 0xA5);  // a 16-bit count
    MtkPartitionTable(page.data(), e, 5, 4);
    EXPECT_EQ(page[90], 0);
    EXPECT_EQ(page[92], 0xA5);
}

}  // namespace
