// "Drelvik Mode4 style" (0x35) and "Drelvik Mode5 style" (0x48): image
// blocks on the skip position of block + offset + 1, the bad-block table on
// the first good block; the table page byte for byte.
#include "LayoutTestUtil.h"
#include "rig/SchemeTable.h"

namespace {

using layouttest::Good;
using layouttest::Range;
using rigtest::SchemeCase;

const uint32_t kMode4 = 0x35;
const uint32_t kMode5 = 0x48;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;

// `images` image blocks: k on the (k + o + 1)-th good block of the device;
// with a table block, job block `table` on the first good block.
rig::Model DrelvikModel(uint32_t images, uint32_t o, bool table, uint32_t table_block) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        const std::vector<uint32_t> good = Good(bad, 0, D);
        for (uint32_t k = 0; k < blocks && k < images; ++k)
            if (k + o + 1 < good.size()) out[k] = good[k + o + 1];
        if (table && table_block < blocks) out[table_block] = good[0];
        return out;
    };
}

rig::SchemeGeometry Image(uint32_t blocks) {
    rig::SchemeGeometry g;
    g.img_blocks = blocks;
    return g;
}

// Four sockets: bad blocks 0 and 5 (the layout serves block 0); none;
// several; a run at the device's top.
const std::array<std::vector<uint32_t>, 4> kFour = {{{0, 5}, {}, {7, 300, 1000}, {1010, 1011, 1012, 1013}}};

const SchemeCase kRows[] = {
    // Table after a 100-block image; block 0 bad is no failure.
    SchemeCase("Mode4ShortImage", kMode4)
        .Geometry(Image(100))
        .Bad(kFour)
        .Blocks(101)
        .Model(DrelvikModel(100, 0, true, 100))
        .ProgBlocks(101)
        .ReadBlocks(100),
    // The table takes the short image's last block, which joins the job.
    SchemeCase("Mode5ShortImage", kMode5)
        .Geometry(Image(100))
        .Bad(kFour)
        .Blocks(100)
        .Model(DrelvikModel(99, 0, true, 99))
        .ProgBlocks(100)
        .ReadBlocks(100)
        .Flag(1, 99, true)
        .Flag(0, 99, true),
    SchemeCase("Mode5FullImage", kMode5)
        .Bad(kFour)
        .Blocks(D - M + 1)
        .Model(DrelvikModel(D - M, 0, true, D - M))
        .ProgBlocks(D - M + 1)
        .ReadBlocks(D - M),
    SchemeCase("Mode4FullImage", kMode4)
        .Bad(kFour)
        .Blocks(D - M + 1)
        .Model(DrelvikModel(D - M, 0, true, D - M))
        .ProgBlocks(D - M + 1),
    // An offset: no table block.
    SchemeCase("Mode4Offset3", kMode4)
        .Set("device blocks offset", 3)
        .Bad(kFour)
        .Blocks(D - 3 - M)
        .Model(DrelvikModel(D - 3 - M, 3, false, 0))
        .ProgBlocks(D - 3 - M)
        .ReadBlocks(D - 3 - M),
    SchemeCase("Mode5Offset3", kMode5)
        .Set("device blocks offset", 3)
        .Geometry(Image(50))
        .Bad(kFour)
        .Blocks(50)
        .Model(DrelvikModel(50, 3, false, 0))
        .ProgBlocks(50),
    // M bad blocks above block 0: the last image block has no device
    // block; the socket fails at power-up, the others are served.
    SchemeCase("Mode4NoRoomForTheLastBlock", kMode4)
        .Bad({{{}, Range(600, M), {9}, {}}})
        .Blocks(D - M + 1)
        .Model(DrelvikModel(D - M, 0, true, D - M))
        .Log("Not enough good blocks for the image on Skt3")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("Mode5NoRoomHostStops", kMode5)
        .Bad({{Range(1, M), {}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("Not enough good blocks for the image on Skt4")
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("OffsetBeyondTheDevice", kMode4)
        .Set("device blocks offset", D - M)
        .Fails("device blocks offset 1004 leaves no room on a device of 1024 blocks"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Drelvik, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// The table page from its format.
std::vector<uint8_t> TablePage(bool mode5, const std::vector<uint32_t>& bad) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    const char* text = mode5 ? "NAND002GMODE5" : "NAND128MMODE4";
    for (int i = 0; i < 13; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(text[i]);
    p[13] = 0;
    const uint32_t count = static_cast<uint32_t>(bad.size()) + 1;
    p[16] = static_cast<uint8_t>(count);
    p[17] = mode5 ? static_cast<uint8_t>(count >> 8) : 0;
    p[18] = 0;
    size_t at = 19;
    if (mode5) {
        p[19] = 0;
        at = 20;
    }
    for (uint32_t b : bad) {
        p[at++] = static_cast<uint8_t>(b);
        p[at++] = static_cast<uint8_t>(b >> 8);
    }
    return p;
}

struct TableCase {
    uint32_t scheme;
    uint32_t images;
    uint32_t table_block;
    uint8_t image_fill;  // the image's bytes at the table block
};

class DrelvikTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(DrelvikTable, EveryPageOfTheTableBlockIsTheSocketsTable) {
    const TableCase& c = GetParam();
    const bool mode5 = c.scheme == kMode5;
    SchemeCase row("t", c.scheme);
    row.Geometry(Image(c.images)).Bad(kFour);
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    for (uint32_t page : {0u, 1u, rig::kPages - 1}) {
        layouttest::OnePageWindow win(c.table_block, page, c.image_fill);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(c.table_block, page, mode, data, win.w); }))
            << b.rig->Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " page " << page);
            ASSERT_NE(nullptr, data[d]);
            EXPECT_EQ("", layouttest::FirstDifference(data[d], TablePage(mode5, kFour[static_cast<size_t>(d)])));
        }
    }
    // Outside the program range: refused, with the line the host shows the
    // scheme's range error with.
    layouttest::OnePageWindow win(c.table_block + 1, 0, 0xFF);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_FALSE(b.rig->Run([&] { b.scheme->PageDataGet(c.table_block + 1, 0, mode, data, win.w); }));
    EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), b.rig->LastErrorCode());
    EXPECT_EQ(mode5 ? 189 : 132, b.rig->host().errors.back().line);
}

INSTANTIATE_TEST_SUITE_P(Drelvik, DrelvikTable,
                         ::testing::Values(TableCase{kMode4, 100, 100, 0xFF}, TableCase{kMode5, 100, 99, 0xFF},
                                           // A full image: its block at the table's
                                           // place is beyond the room anyway.
                                           TableCase{kMode5, D, D - M, 0x5A}, TableCase{kMode4, D, D - M, 0x5A}));

// The table example: "NAND128MMODE4", 00, FF FF, 03 00 00, 00 00 05 00.
TEST(Drelvik, Mode4TableOfBadBlocksZeroAndFive) {
    const std::vector<uint8_t> want = TablePage(false, {0, 5});
    const uint8_t head[] = {'N', 'A', 'N', 'D', '1', '2', '8', 'M', 'M', 'O', 'D', 'E', '4',
                            0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0xFF};
    for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(head[i], want[i]) << i;
}

// A short Mode5 image whose last block holds data: the table would take its
// place, so the job is refused instead of dropping it.
TEST(Drelvik, Mode5TableOverImageDataIsRefused) {
    SchemeCase row("t", kMode5);
    row.Geometry(Image(100)).Bad(kFour);
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    layouttest::OnePageWindow win(99, 3, 0x5A);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_FALSE(b.rig->Run([&] { b.scheme->PageDataGet(99, 3, mode, data, win.w); }));
    EXPECT_EQ(unsigned(EXC_GENERAL), b.rig->LastErrorCode());
    EXPECT_EQ("Image block 99 holds data; the bad block table takes its place", b.rig->LastError());
}

}  // namespace
