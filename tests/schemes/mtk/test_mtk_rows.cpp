// "MTK_MTD_MP" (0xd5) and "MTK Android Nand Writer 6516" (0xee) on the rig's
// table of scheme cases, and the 6516 table block's pages.
#include <cstring>

#include "MtkTestSupport.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;
using namespace mtktest;

constexpr uint32_t kBlockMain = 2048 * 64;  // main bytes of a block

// MTD partitions: 0 at 0 (4 blocks), 1 at 10 (6 blocks and a partial one),
// 2 without a start (3 blocks of room in the image), 3 at 100 (5 blocks).
SchemeCase Mtd(const std::string& name) {
    return SchemeCase(name, 0xd5)
        .Set("Partition 0 Physical Start", 0)
        .Set("Partition 0 Data Size", 4 * kBlockMain)
        .Set("Partition 1 Physical Start", 10 * kBlockMain)
        .Set("Partition 1 Data Size", 6 * kBlockMain + 1000)
        .Set("Partition 2 Data Size", 3 * kBlockMain)
        .Set("Partition 3 Physical Start", 100 * kBlockMain + 5)
        .Set("Partition 3 Data Size", 5 * kBlockMain);
}
// Image block -> good-block number (global, from block 0) -> device block.
rig::Model MtdModel() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (uint32_t b = 0; b < blocks; ++b) {
            int64_t k = -1;
            if (b < 4) k = b;
            else if (b < 10) k = 10 + (b - 4);
            else if (b >= 13 && b < 18) k = 100 + (b - 13);
            if (k >= 0) out[b] = NthGood(bad, 0, static_cast<uint32_t>(k));
        }
        return out;
    };
}
// Bad blocks below partition 1 (moves it), inside partition 1, below
// partition 3, none.
const Bad4 kMtdBad = {{{3}, {12, 13}, {50, 60, 101}, {}}};

// 6516: the skip for the image blocks, the table block on the last block.
rig::Model RemarkModel(uint32_t image_blocks) {
    return [image_blocks](int d, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = rig::SkipModel()(d, bad, blocks);
        if (image_blocks < blocks) out[image_blocks] = rig::kBlocks - 1;
        return out;
    };
}
rig::SchemeGeometry Img(uint32_t blocks) {
    rig::SchemeGeometry g;
    g.img_blocks = blocks;
    return g;
}
const Bad4 kRemarkBad = {{{7}, {1000, 1010}, {}, {5, 6, 900}}};

const SchemeCase kRows[] = {
    Mtd("MtdPartitionsMovedByBadBlocksBelowTheirStart").Bad(kMtdBad).Blocks(20).Model(MtdModel()).ProgBlocks(1024)
        .Flag(1, 3, true).Flag(1, 9, true).Flag(1, 10, false).Flag(1, 12, false).Flag(1, 13, true)
        .Flag(1, 18, false).Flag(1, 1023, false)
        .Log("Partition #1: PhyStartBlock#10, DataStartBlock#4, DataBlocks#6\n")
        .Log("Partition #3: PhyStartBlock#100, DataStartBlock#13, DataBlocks#5\n")
        .Log("Please note data blocks should be continuously allocated, NO padding data!!!!\n")
        .Log("Please note FW >= 5.35.00 required!!!!\n"),
    SchemeCase("MtdWithoutPartitionsLeavesEveryBlockOut", 0xd5).Bad(kMtdBad).Blocks(4)
        .Model([](int, const std::vector<uint32_t>&, uint32_t n) { return std::vector<uint32_t>(n, rig::kNoBlock); })
        .Flag(1, 0, false).Flag(1, 1023, false),
    Mtd("MtdDataReachingTheNextPartitionIsRefused").Set("Partition 0 Data Size", 11 * kBlockMain)
        .Fails("Partition 0 data (11 blocks from block 0) reach partition 1 at block 10"),
    SchemeCase("RemarkFullImage", 0xee).Bad(kRemarkBad).Blocks(1005).Model(RemarkModel(1004)).ProgBlocks(1005)
        .Flag(1, 1004, true),
    SchemeCase("RemarkShortImage", 0xee).Geometry(Img(40)).Bad(kRemarkBad).Blocks(41).Model(RemarkModel(40))
        .ProgBlocks(41).Flag(1, 40, true),
    SchemeCase("RemarkLastBlockBadFailsTheSocket", 0xee).Geometry(Img(40)).Bad({{{}, {1023}, {}, {}}})
        .Report(AlgorithmTypes::READ, 0x2)
        .Log("Last block 1023 is bad on Skt3: the re-mark block cannot be written"),
    SchemeCase("RemarkMarkPositionOutsideThePage", 0xee).Set("BB: mark position", 40)
        .Fails("'BB: mark position' 40 puts the mark at byte 2128, outside the page"),
};

INSTANTIATE_TEST_SUITE_P(Mtk, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

// The table block's pages: the re-mark text with its zero byte, erased
// pages, and each socket's list, for a short and a full image; built in the
// scheme's own buffers, the host's image untouched.
struct RemarkCase {
    const char* name;
    uint32_t image_blocks;
    std::vector<std::pair<std::string, uint32_t>> settings;
    uint32_t zero_at;
};

class RemarkPages : public ::testing::TestWithParam<RemarkCase> {};

TEST_P(RemarkPages, TableBlock) {
    const RemarkCase& c = GetParam();
    rig::Options o;
    o.bad = kRemarkBad;
    o.settings = c.settings;
    rig::Rig r(o);
    rig::SchemeGeometry g;
    g.img_blocks = c.image_blocks;
    BBMgrPtr s = r.SchemeUp(0xee, g);
    ASSERT_TRUE(s) << r.Errors();
    const uint32_t table = std::min<uint32_t>(c.image_blocks, 1004);
    std::vector<uint8_t> image(static_cast<size_t>(std::min<uint32_t>(c.image_blocks, table + 1)) * rig::kBlockBytes,
                               0x5A);
    const std::vector<uint8_t> before = image;
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    static const char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    for (uint32_t p = 0; p < rig::kPages; ++p) {
        SCOPED_TRACE(p);
        uint8_t* data[4] = {};
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(table, p, mode, data, w); })) << r.Errors();
        std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
        if (p == 0 || p == 1 || p == 60 || p == 62) {
            std::memcpy(want.data(), kMark, 41);
            want[c.zero_at] = 0;
        }
        if (p == 63) {
            ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (int d = 0; d < 4; ++d) {
                std::vector<uint8_t> list(rig::kPageBytes, 0);
                std::vector<uint32_t> bad = kRemarkBad[static_cast<size_t>(d)];
                for (size_t k = 0; k < bad.size(); ++k)
                    for (int i = 0; i < 4; ++i) list[4 * k + static_cast<size_t>(i)] = static_cast<uint8_t>(bad[k] >> (24 - 8 * i));
                EXPECT_EQ(0, std::memcmp(data[d], list.data(), rig::kPageBytes)) << "DUT " << d;
            }
            continue;
        }
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(0, std::memcmp(data[0], want.data(), rig::kPageBytes));
    }
    EXPECT_EQ(image, before);
}

INSTANTIATE_TEST_SUITE_P(
    Mtk, RemarkPages,
    ::testing::Values(RemarkCase{"ShortImageMarkAt24", 40, {{"BB: mark position", 24}}, 2048 + 48},
                      RemarkCase{"FullImageMarkAt0", 1024, {{"BB: mark position", 0}}, 2048},
                      RemarkCase{"DefaultPositionStandsFor24", 40, {{"BB: mark position", 0x0FFFFFFF}}, 2048 + 48},
                      RemarkCase{"AbsentIsTheDeviceMarkPosition", 40, {}, 2048}),
    [](const ::testing::TestParamInfo<RemarkCase>& i) { return std::string(i.param.name); });

// On a 16-bit device the re-mark text goes out swapped in 16-bit units
// (bytes 0 to 41); the list page is not swapped.
TEST(RemarkPages16, TextSwappedPerWord) {
    rig::Options o;
    o.settings = {{"BB: mark position", 24}};
    o.bad = {{{0x0102}, {}, {}, {}}};
    rig::Rig r(o);
    rig::SchemeGeometry g;
    g.img_blocks = 40;
    g.page_size = 1024;
    g.spare_size = 32;
    g.width = 16;
    BBMgrPtr s = r.SchemeUp(0xee, g);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> image(2112, 0x5A);
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    static const char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    uint8_t* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(40, 1, mode, data, w); })) << r.Errors();
    std::vector<uint8_t> want(2112, 0xFF);
    std::memcpy(want.data(), kMark, 41);
    for (size_t k = 0; k < 42; k += 2) std::swap(want[k], want[k + 1]);
    want[2048 + 48] = 0;
    EXPECT_EQ(std::vector<uint8_t>(data[0], data[0] + 2112), want);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(40, 63, mode, data, w); })) << r.Errors();
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(data[0][2], 0x01);
    EXPECT_EQ(data[0][3], 0x02);
}

}  // namespace
