// The MediaTek schemes on the rig's table of scheme cases: "MTK File Trans
// format" (0x63) and "MTK NAND FDM 4.5" (0x9d) with the file system as
// partition 1, "MTK_MTD_MP" (0xd5), "MTK Android Nand Writer 6516" (0xee),
// "MTK RUV/PA4/NO7 Style" (0xb2) with FDM 5 block tables and file-system
// counts; and the 6516 table block's pages.
#include <cstring>

#include "MtkStyleTestSupport.h"
#include "MtkTestSupport.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;
using namespace mtktest;

SchemeCase WithSettings(SchemeCase c, const Settings& settings) {
    for (const auto& kv : settings) c.Set(kv.first, kv.second);
    return c;
}

// FDM 4.x / 4.5 with the file system as partition 1: file system from
// image block 10 (one region, five logical blocks 10-14, region block 15,
// the logical block table in image block 16).  Image blocks 0-9 are the
// code area: no partition ends before the file system, so all of them stay
// in the job, placed by the linear skip from block 0.
const uint32_t kFsFirst = 10, kFsFirstM = 5;
std::vector<uint32_t> FsFirstValues() { return {0, 1, 2, 3, 4}; }
std::vector<Part> FsFirstParts(bool v45) {
    Part fs{kFsFirst, 256, 0, v45 ? 0u : kFsFirstM, v45 ? kFsFirstM : 0u};
    return {fs};
}
SchemeCase FsFirst(const std::string& name, uint32_t id) {
    const bool v45 = id == 0x9d;
    Settings set = PartSettings(FsFirstParts(v45), v45);
    if (v45) set.insert(set.end(), {{"Version", 1}, {"Feature set", 0}});
    return WithSettings(SchemeCase(name, id), set)
        .HostImage([] { return FdmImage(17, rig::kPages, 16, FsFirstValues()); });
}
rig::Model FsFirstModel() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(std::max<uint32_t>(blocks, 17), rig::kBlocks - 1);  // unmapped: the last block
        for (uint32_t L = 0; L < kFsFirst; ++L) out[L] = NthGood(bad, 0, L);
        FsModel(bad, kFsFirst, kFsFirstM, 1, FsFirstValues(), out);
        out.resize(blocks);
        return out;
    };
}
// Region interior, the region's first two blocks, outside the region.
const Bad4 kFsFirstBad = {{{}, {12}, {10, 11}, {300}}};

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

// Partitions out of physical order: partition 0 at block 100 (3 blocks),
// partition 1 at block 10 (4 blocks), partition 2 at 50 (2 blocks).
SchemeCase MtdOutOfOrder(const std::string& name) {
    return SchemeCase(name, 0xd5)
        .Set("Partition 0 Physical Start", 100 * kBlockMain)
        .Set("Partition 0 Data Size", 3 * kBlockMain)
        .Set("Partition 1 Physical Start", 10 * kBlockMain)
        .Set("Partition 1 Data Size", 4 * kBlockMain)
        .Set("Partition 2 Physical Start", 50 * kBlockMain)
        .Set("Partition 2 Data Size", 2 * kBlockMain);
}
rig::Model MtdOutOfOrderModel() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (uint32_t b = 0; b < blocks; ++b) {
            int64_t k = -1;
            if (b < 3) k = 100 + b;
            else if (b < 7) k = 10 + (b - 3);
            else if (b < 9) k = 50 + (b - 7);
            if (k >= 0) out[b] = NthGood(bad, 0, static_cast<uint32_t>(k));
        }
        return out;
    };
}

// Twenty bad blocks below the last block (as many as the maximum allows).
std::vector<uint32_t> Bads(uint32_t from, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < count; ++k) v.push_back(from + 3 * k);
    return v;
}
std::vector<uint32_t> Twenty(uint32_t from) { return Bads(from, 20); }
const Bad4 kTwentyBad = {{{7}, Twenty(100), {}, {5, 6, 900}}};

// "MTK RUV/PA4/NO7 Style", FDM 5 with format code 1, on a 128-block device
// of 4-page blocks: partitions 0-4 of code through the block table (device
// block n at position n), the file system partition 5 of two regions at 40
// and 52, whose first data block (image block 42) the image puts on device
// block 0, partition 0's first block (image block 2).
rig::SchemeGeometry SmallGeo() {
    rig::SchemeGeometry g;
    g.dev_blocks = 128;
    g.img_blocks = 128;
    g.pages_per_block = 4;
    g.blk_bad_max = 10;
    return g;
}
std::vector<uint8_t> StyleTableImage() {
    const size_t block = 4 * 2112;
    std::vector<uint8_t> img(128 * block, 0xA5);
    std::fill(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(block), 0xFF);
    mtkstyle::PutLE32(img, 0, 100);
    for (uint32_t n = 0; n < 100; ++n) {
        const size_t o = 4 + 4 * n;
        for (int k = 0; k < 4; ++k) img[(o + k) + ((o + k) / 2048) * 64] = static_cast<uint8_t>(n >> (8 * k));
    }
    const uint32_t starts[2] = {40, 52};
    for (int r = 0; r < 2; ++r) {
        const size_t at = starts[r] * block;
        const uint32_t hd[8] = {1, 2, 14, 10, 0, 10, 0, 64};
        for (int k = 0; k < 8; ++k) mtkstyle::PutLE32(img, at + 4 * k, hd[k]);
        for (uint32_t k = 0; k < 14; ++k) mtkstyle::PutLE32(img, at + 48 + 4 * k, ((70 + 20 * r + k) << 8) | (k % 2));
    }
    mtkstyle::PutLE32(img, 40 * block + 48, 0);  // region 0, data block 0: device block 0, group 0
    return img;
}
SchemeCase StyleTable(const std::string& name) {
    Settings set = {{"FMD Version", 0x500}, {"ECC Version", 1},  {"Feature set", 1},
                    {"Map Table Offset", 0}, {"Ex-Header Block", 3}, {"Ex-Header Addr", 1000}};
    mtkstyle::AddParts(set, {{2, 3, 0, 0}, {5, 4, 0, 0}, {9, 1, 0, 0}, {10, 3, 0, 0}, {13, 6, 0x01, 8}, {40, 24, 0x04, 0}});
    return WithSettings(SchemeCase(name, 0xb2), set).Geometry(SmallGeo()).HostImage(StyleTableImage);
}

// "MTK RUV/PA4/NO7 Style", FDM 5 with format code 3 on 4-page blocks:
// partitions 0 (image blocks 2-4) and 1 (5-8), the file system from image
// block 20: N = 240 blocks (the block table's count), one region with a lead
// block, its mapping-table block 21 and 238 data blocks on device blocks
// 300 on, reserves 538-543; one 256-block physical region from device block
// 300.  The file system's bad blocks may number 244 - 240 = 4.
rig::SchemeGeometry StyleGeo() {
    rig::SchemeGeometry g;
    g.dev_blocks = 2048;
    g.img_blocks = 2048;
    g.pages_per_block = 4;
    return g;
}
std::vector<uint8_t> StyleFsImage() {
    const size_t block = 4 * 2112;
    std::vector<uint8_t> img = mtkstyle::Pattern(261, 4);
    std::fill(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(block), 0xFF);
    auto main32 = [&](size_t o, uint32_t v) {
        for (int k = 0; k < 4; ++k) img[(o + k) + ((o + k) / 2048) * 64] = static_cast<uint8_t>(v >> (8 * k));
    };
    main32(0, 240);
    for (uint32_t n = 0; n < 240; ++n) main32(4 + 4 * n, n);
    const size_t at = 20 * block;
    const uint32_t hd[8] = {1, 1, 244, 238, 0, 238, 0, 512};
    for (int k = 0; k < 8; ++k) mtkstyle::PutLE32(img, at + 4 * k, hd[k]);
    for (uint32_t k = 0; k < 244; ++k) mtkstyle::PutLE32(img, at + 48 + 4 * k, (300 + k) << 8);
    return img;
}
SchemeCase StyleFs(const std::string& name, uint32_t regions) {
    Settings set = {{"FMD Version", 0x500},
                    {"ECC Version", 1},
                    {"Feature set", 3},
                    {"Map Table Offset", 0},
                    {"FielSystem Start Block", 20},
                    {"FielSystem Start Physical Block", 300},
                    {"FileSystem Physical number of Blocks", regions << 8}};
    mtkstyle::AddParts(set, {{2, 3, 0, 0}, {5, 4, 0, 0}});
    return WithSettings(SchemeCase(name, 0xb2), set).Geometry(StyleGeo()).HostImage(StyleFsImage);
}

const SchemeCase kRows[] = {
    // The file system as partition 1: the code area in front of it takes
    // part in the job, placed by the linear skip.
    FsFirst("Fdm4FileSystemAsPartition1", 0x63).Bad(kFsFirstBad).Blocks(17).Model(FsFirstModel())
        .Flag(1, 0, true).Flag(1, 9, true).Flag(1, 15, true).Flag(1, 16, false).Flag(1, 1023, false),
    FsFirst("Fdm45FileSystemAsPartition1", 0x9d).Bad(kFsFirstBad).Blocks(17).Model(FsFirstModel())
        .Flag(1, 0, true).Flag(1, 9, true).Flag(1, 15, true).Flag(1, 16, false).Flag(1, 1023, false),
    // A bad block below the file system pushes image block 9 onto its first
    // block, the region block: that socket fails.
    FsFirst("Fdm4FileSystemAsPartition1CodeRunsIntoIt", 0x63).Bad({{{3}, {12}, {}, {}}})
        .Report(AlgorithmTypes::READ, 0x1).Log("Code partitions run into the file system area on DUT4"),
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
    MtdOutOfOrder("MtdPartitionsOutOfPhysicalOrder").Bad(kMtdBad).Blocks(12).Model(MtdOutOfOrderModel())
        .Flag(1, 8, true).Flag(1, 9, false)
        .Log("Partition #0: PhyStartBlock#100, DataStartBlock#0, DataBlocks#3\n")
        .Log("Partition #1: PhyStartBlock#10, DataStartBlock#3, DataBlocks#4\n"),
    MtdOutOfOrder("MtdOutOfOrderDataReachingTheNextPartitionIsRefused").Set("Partition 1 Data Size", 41 * kBlockMain)
        .Fails("Partition 1 data (41 blocks from block 10) reach partition 2 at block 50"),
    Mtd("MtdDataReachingTheNextPartitionIsRefused").Set("Partition 0 Data Size", 11 * kBlockMain)
        .Fails("Partition 0 data (11 blocks from block 0) reach partition 1 at block 10"),
    SchemeCase("RemarkFullImage", 0xee).Bad(kRemarkBad).Blocks(1005).Model(RemarkModel(1004)).ProgBlocks(1005)
        .Flag(1, 1004, true),
    SchemeCase("RemarkShortImage", 0xee).Geometry(Img(40)).Bad(kRemarkBad).Blocks(41).Model(RemarkModel(40))
        .ProgBlocks(41).Flag(1, 40, true),
    // Twenty bad blocks below the last block take the last image block
    // (1003) onto it, where the table block goes: that socket fails before
    // anything is programmed; 19 leave it on 1022.
    SchemeCase("RemarkImageReachingTheTableBlockFailsTheSocket", 0xee).Bad(kTwentyBad)
        .Report(AlgorithmTypes::READ, 0x2).Log("Image block 1003 reaches the re-mark block 1023 on Skt3"),
    SchemeCase("RemarkNineteenBadBlocksBelowTheTableBlock", 0xee)
        .Bad({{{7}, Bads(100, 19), {}, {}}})
        .Blocks(1005).Model(RemarkModel(1004)).ProgBlocks(1005),
    // A short image: the job's last block stays far below the table block.
    SchemeCase("RemarkShortImageWithTwentyBadBlocks", 0xee).Geometry(Img(40)).Bad(kTwentyBad).Blocks(41)
        .Model(RemarkModel(40)).ProgBlocks(41),
    SchemeCase("RemarkLastBlockBadFailsTheSocket", 0xee).Geometry(Img(40)).Bad({{{}, {1023}, {}, {}}})
        .Report(AlgorithmTypes::READ, 0x2)
        .Log("Last block 1023 is bad on Skt3: the re-mark block cannot be written"),
    SchemeCase("RemarkMarkPositionOutsideThePage", 0xee).Set("BB: mark position", 40)
        .Fails("'BB: mark position' 40 puts the mark at byte 2128, outside the page"),
    // A region entry of the image that puts a job block on a device block
    // another job block holds fails the socket, every socket's map being
    // checked whether its socket is active or not (the fuzz input
    // AAAAAAAAAQAAAAA= of fuzz_mtk_imfile ran with no socket active).  The
    // host ends the power-up when the last active socket fails.
    StyleTable("StyleFdm5ImageEntryOnATakenBlockFailsEverySocket")
        .Report(AlgorithmTypes::READ, 0x1).Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x4).Report(AlgorithmTypes::READ, 0x8).ScanStops()
        .Log("Image blocks 2 and 42 both fall on device block 0 on DUT4 \n")
        .Log("Image blocks 2 and 42 both fall on device block 0 on DUT1 \n"),
    StyleTable("StyleFdm5ImageEntryOnATakenBlockFailsInactiveSocketsToo").Active(0x1).Answers({1, 1, 1, 1})
        .Report(AlgorithmTypes::READ, 0x1).Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x4).Report(AlgorithmTypes::READ, 0x8)
        .Log("Image blocks 2 and 42 both fall on device block 0 on DUT3 \n"),
    // Format code 3: five bad blocks in the file system's physical region
    // exceed the four it may hold; four pass.
    StyleFs("StyleFdm5Format3FileSystemBadBlockCount", 1)
        .Bad({{{301, 302, 303, 304, 305}, {301, 302, 303, 304}, {10}, {}}})
        .Report(AlgorithmTypes::READ, 0x1)
        .Log("Found too many bad blocks in FS area: 5, on DUT4, max allowed is 4 \n"),
    StyleFs("StyleFdm5Format2FileSystemBadBlockCount", 1).Set("Feature set", 2)
        .Bad({{{}, {}, {555, 400, 401, 402, 403}, {}}})
        .Report(AlgorithmTypes::READ, 0x4)
        .Log("Found too many bad blocks in FS area: 5, on DUT2, max allowed is 4 \n"),
    StyleFs("StyleFdm5FileSystemLargerThanItsRegionsIsRefused", 0)
        .Fails("Image Error: 240 file system blocks exceed the data blocks of 0 regions."),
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
