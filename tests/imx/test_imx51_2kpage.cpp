// "Skip_iMX51_2Kpage" (0xc5): the linear skip over the whole device, the
// partitions (main-area bytes) choosing the blocks that take part, and the
// socket's MTD-style table with its mirror in the two highest good blocks,
// each page with an 8-byte BCH code.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kId = 0xc5;
const uint32_t D = rig::kBlocks;
const uint32_t B = 64 * 2048;  // partition bytes per block

struct Part {
    uint32_t start, end, length;  // bytes of the main area
};

SchemeCase WithParts(SchemeCase c, const std::vector<Part>& parts) {
    c.Set("SMP Partition Number", static_cast<uint32_t>(parts.size()));
    for (size_t j = 0; j < parts.size(); ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", parts[j].start).Set(n + " End", parts[j].end).Set(n + " Length", parts[j].length);
    }
    return c;
}

// Image blocks below D - 20 on the n-th good block; D - 1 on the highest
// good block, D - 2 on the next one below; nothing in between.
rig::Model Model() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out = rig::SkipModel()(0, bad, blocks);
        for (uint32_t b = D - rig::kSkipReserve; b < blocks; ++b) out[b] = rig::kNoBlock;
        uint32_t c = D - 1;
        while (is_bad(c)) --c;
        out[D - 1] = c--;
        while (is_bad(c)) --c;
        out[D - 2] = c;
        return out;
    };
}

const std::vector<Part> kOne = {{0, 0x3FFFFF, 0x100000}};
const std::vector<Part> kTwo = {{0, 0x3FFFFF, 0x100000}, {0x400000, 0x7FFFFF, 0x200000}};

rig::SchemeGeometry Geometry(uint32_t blocks, uint32_t main) {
    rig::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = blocks;
    g.page_size = main;
    g.spare_size = main / 32;
    return g;
}

// Blocks 0-15 of which 0-7 hold data.
const std::vector<Part> kSixteen = {{0, 16 * B - 1, 8 * B}};

// A 64-block image, erased but for a byte in page 5 of each block of `data`
// (page 0 of blocks 62 and 63 the scheme replaces with its table pages),
// on a device of 64 blocks; `message` the refusal ("" passes).
SchemeCase DropRow(const char* name, const std::vector<Part>& parts, std::vector<uint32_t> data, const char* message) {
    SchemeCase c = WithParts(SchemeCase(name, kId), parts);
    c.Geometry(Geometry(64, 2048)).HostImage([data] {
        std::vector<uint8_t> image(64 * rig::kBlockBytes, 0xFF);
        for (uint32_t b : data) image[rig::Rig::Offset(b, 5) + 100] = 0x5A;
        return image;
    });
    if (*message) c.Fails(message);
    return c;
}

const SchemeCase kRows[] = {
    WithParts(SchemeCase("Imx51TwoKOnePartition", kId), kOne)
        .Bad({{{4, 5, 6}, {1023}, {}, {3, 1021, 1022}}})
        .Blocks(D)
        .Model(Model())
        .ProgBlocks(D)
        .Flag(1, 0, true)
        .Flag(1, 7, true)
        .Flag(1, 8, false)
        .Flag(1, 31, false)
        .Flag(1, 32, false)
        .Flag(1, 1021, false)
        .Flag(1, 1022, true)
        .Flag(1, 1023, true),
    // A bad block in partition 1 moves partition 2 by one: one linear skip.
    WithParts(SchemeCase("Imx51TwoKTwoPartitions", kId), kTwo)
        .Bad({{{2}, {}, {40}, {}}})
        .Blocks(D)
        .Model(Model())
        .Flag(1, 32, true)
        .Flag(1, 47, true)
        .Flag(1, 48, false)
        .Flag(1, 63, false)
        .Flag(1, 64, false),
    // Data up to the last block the skip places: a socket with as many bad
    // blocks as allowed has no block left above it for the tables.
    WithParts(SchemeCase("Imx51TwoKNoBlockForTheTable", kId), {{0, (D - 20) * B - 1, (D - 20) * B}})
        .Bad({{{}, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, {}}})
        .Log("No good block left for the bad-block table on Skt2")
        .Report(AlgorithmTypes::READ, 0x4),
    WithParts(SchemeCase("Imx51TwoKNoBlockForTheTableStops", kId), {{0, (D - 20) * B - 1, (D - 20) * B}})
        .Bad({{{}, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, {}}})
        .Answers({0})
        .ScanStops()
        .Report(AlgorithmTypes::READ, 0x4),
    // No partition: the host's flags stand below the skip's room; the
    // blocks without a device block are out, the table blocks in.
    WithParts(SchemeCase("Imx51TwoKNoPartition", kId), {})
        .Bad({{{7}, {}, {}, {1023}}})
        .Blocks(D)
        .Model(Model())
        .Flag(1, 500, true)
        .Flag(1, 1003, true)
        .Flag(1, 1004, false)
        .Flag(1, 1021, false)
        .Flag(1, 1022, true)
        .Flag(1, 1023, true),
    WithParts(SchemeCase("Imx51TwoKDataInTheSkipRoom", kId), {{0, D * B - 1, (D - 19) * B}})
        .Fails("SMP Partition 1 data reach block 1004: the skip places blocks 0 to 1003 only."),
    WithParts(SchemeCase("Imx51TwoKSeventeenPartitions", kId), kOne)
        .Set("SMP Partition Number", 17)
        .Fails("SMP Partition Number 17 is above the 16 partitions supported."),
    WithParts(SchemeCase("Imx51TwoKLengthAboveSize", kId), {{0, 0x3FFFFF, 0x400001}})
        .Fails("SMP Partition 1 Length exceeds the partition size."),
    WithParts(SchemeCase("Imx51TwoKEndBeyondDevice", kId), {{0, (D + 1) * B - 1, 0x100000}})
        .Fails("Partition End Address exceeds device size."),
    SchemeCase("Imx51TwoKMissingSetting", kId)
        .Set("SMP Partition Number", 1)
        .Set("SMP Partition 1 Start", 0)
        .Fails("Missing parameter: SMP Partition 1 End"),
    WithParts(SchemeCase("Imx51TwoKOtherPageSize", kId), kOne)
        .Geometry(Geometry(D, 4096))
        .Fails("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size."),
    WithParts(SchemeCase("Imx51TwoKMoreBlocksThanTheTable", kId), kOne)
        .Geometry(Geometry(4096, 2048))
        .Fails("Skip_iMX51_2Kpage: the bad-block table describes at most 2048 blocks."),
    // Image data in a block the job leaves out is refused: on a device of 64
    // blocks (the skip places blocks 0-43, the tables in 62 and 63) one
    // partition of blocks 0-15 with data in 0-7.
    DropRow("Imx51TwoKRefusesDataInTheReserve", kSixteen, {0, 9},
            "Image block 9 lies in the reserve of partition 1 and holds data"),
    DropRow("Imx51TwoKRefusesDataAfterTheLastPartition", kSixteen, {3, 20},
            "Image block 20 lies outside the partitions' data and holds data"),
    DropRow("Imx51TwoKRefusesDataWithoutADeviceBlock", {}, {1, 50},
            "Image block 50 lies outside the partitions' data and holds data"),
    DropRow("Imx51TwoKPassesWithDataOnlyInTheData", kSixteen, {0, 7, 62, 63}, "")
        .Flag(1, 7, true)
        .Flag(1, 8, false)
        .Flag(1, 16, false)
        .Flag(1, 61, false)
        .Flag(1, 62, true),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Imx51TwoK, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes_) : bytes(bytes_) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad, bool mirror) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4] = static_cast<uint8_t>(p[b / 4] & ~(3u << (2 * (b % 4))));
    std::memcpy(&p[512], mirror ? "1tbB" : "Bbt0", 4);
    p[516] = 0x01;
    ECC_Skip_iMX51_8BYTE(p.data(), &p[520]);
    return p;
}

void Pages(rig::Rig& r, BadBlockMgr& s, uint8_t* mirror[4], uint8_t* table[4]) {
    std::vector<uint8_t> image(rig::kPageBytes, 0x11);
    BadBlockMgr::DATA_MODE_E mode;
    OnePageWindow w(D - 2, 0, image);
    ASSERT_TRUE(r.Run([&] { s.PageDataGet(D - 2, 0, mode, mirror, w.w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    OnePageWindow w1(D - 1, 0, image);
    ASSERT_TRUE(r.Run([&] { s.PageDataGet(D - 1, 0, mode, table, w1.w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    uint8_t* other[4] = {};
    OnePageWindow w2(D - 1, 1, image);
    ASSERT_TRUE(r.Run([&] { s.PageDataGet(D - 1, 1, mode, other, w2.w); }));
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    EXPECT_EQ(0, std::memcmp(image.data(), other[0], image.size()));
}

TEST(Imx51TwoK, TablePagesPerSocket) {
    rig::Options o;
    o.bad = {{{4, 5, 6}, {1023}, {}, {0x155, 0x3FE}}};
    rig::Rig r(o);
    for (const auto& s : WithParts(SchemeCase("x", kId), kOne).settings) r.Set(s.first, s.second);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    uint8_t* mirror[4] = {};
    uint8_t* table[4] = {};
    Pages(r, *s, mirror, table);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(0, std::memcmp(TablePage(r.Bad(d), true).data(), mirror[d], rig::kPageBytes)) << "DUT " << d;
        EXPECT_EQ(0, std::memcmp(TablePage(r.Bad(d), false).data(), table[d], rig::kPageBytes)) << "DUT " << d;
    }
    EXPECT_EQ(0xC0, mirror[0][1]);
    EXPECT_EQ(0xC0, table[0][1]);
    EXPECT_EQ(0x3F, table[1][255]);
    // All blocks good: the code still covers pattern and version.
    const std::vector<uint8_t> empty = TablePage({}, false);
    EXPECT_EQ(0, std::memcmp(empty.data(), table[2], rig::kPageBytes));
    EXPECT_FALSE(std::all_of(&table[2][520], &table[2][528], [](uint8_t v) { return v == 0xFF; }));

    // The next devices: the pages hold their bad blocks only.
    ASSERT_TRUE(r.Run([&] {
        s->NewDevicesNotify();
        s->ReportBadBlock(0x2, 9);
        s->BadBlocksReadNotify();
    })) << r.Errors();
    Pages(r, *s, mirror, table);
    EXPECT_EQ(0, std::memcmp(TablePage({}, false).data(), table[0], rig::kPageBytes));
    EXPECT_EQ(0, std::memcmp(TablePage({9}, true).data(), mirror[1], rig::kPageBytes));
}

// A whole job over a device-sized image: the data blocks as the skip
// places them, the table pages on the two highest good blocks of each
// socket, nothing else written.
TEST(Imx51TwoK, JobWritesTheTablesOnGoodBlocks) {
    rig::Options o;
    o.scheme = kId;
    o.bad = {{{4, 1023}, {}, {1022, 1021}, {0x3FF - 5}}};
    o.settings = WithParts(SchemeCase("x", kId), kOne).settings;
    rig::Rig r(o);
    // Data in the partition's data blocks and the table blocks only: the job
    // leaves the others out (and refuses data there).
    r.MakeImage(D, 5, 16);
    rigtest::EraseImageBlocks(r, 8, D - 3);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, D))) << r.Errors();
    rig::Placement want = rig::Expected(Model(), r, D);
    std::vector<std::pair<int, uint32_t>> own;
    for (int d = 0; d < 4; ++d) {
        auto& w = want[static_cast<size_t>(d)];
        const uint32_t table = w[D - 1], mirror = w[D - 2];
        for (uint32_t b = 8; b < D; ++b) w[b] = rig::kNoBlock;
        own.emplace_back(d, table);
        own.emplace_back(d, mirror);
        ASSERT_NE(nullptr, r.dev(d).PageData(table, 0));
        ASSERT_NE(nullptr, r.dev(d).PageData(mirror, 0));
        EXPECT_EQ(0, std::memcmp(TablePage(r.Bad(d), false).data(), r.dev(d).PageData(table, 0), rig::kPageBytes));
        EXPECT_EQ(0, std::memcmp(TablePage(r.Bad(d), true).data(), r.dev(d).PageData(mirror, 0), rig::kPageBytes));
    }
    EXPECT_EQ("", r.CompareDevices(0, 8, 0xF, &want));
    EXPECT_EQ("", r.WrittenOutside(want, 0xF, own));
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
