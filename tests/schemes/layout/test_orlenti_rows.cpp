// "Orlenti Bad Block Management" (0x76): three partitions skipping their own
// bad blocks, the QLTFS system block in pages 0-7 of block 0 with each
// drive's bad blocks, field by field and with its unit codes.
#include "ByteOrder.h"
#include "Codecs.h"
#include "LayoutTestUtil.h"
#include "rig/SchemeTable.h"

namespace {

using layouttest::Good;
using layouttest::IsIn;
using layouttest::Range;
using rigtest::SchemeCase;

const uint32_t kOrlenti = 0x76;
const uint32_t D = 2048;
const uint32_t M = rig::kSkipReserve;
const uint32_t kNone = rig::kNoBlock;

rig::SchemeGeometry Geo(uint32_t max_bad = M, uint32_t blocks = D) {
    rig::SchemeGeometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.blk_bad_max = max_bad;
    return g;
}

struct Sizes {
    uint32_t boot, data1, data2;
};

SchemeCase Row(const std::string& name, const Sizes& z) {
    return SchemeCase(name, kOrlenti)
        .Geometry(Geo())
        .Set("Orlenti_Skip: Boot and DMSS Size (in blocks)", z.boot)
        .Set("Orlenti_Skip: Data 1 Size (in blocks)", z.data1)
        .Set("Orlenti_Skip: Data 2 Size (in blocks)", z.data2);
}

// Logical block -> device block per partition; kNone for padding.
std::vector<uint32_t> OrlentiMap(const Sizes& z, const std::vector<uint32_t>& bad, uint32_t n) {
    std::vector<uint32_t> out(n, kNone);
    const uint32_t first[3] = {0, 384, 1024};
    const uint32_t count[3] = {z.boot, z.data1, n > 1024 ? n - 1024 : 0};
    const uint32_t end[3] = {384, 1024, D};
    for (int p = 0; p < 3; ++p) {
        const std::vector<uint32_t> good = Good(bad, first[p], end[p]);
        for (uint32_t k = 0; k < count[p] && first[p] + k < n; ++k) out[first[p] + k] = good[k];
    }
    return out;
}

rig::Model Partition1(const Sizes& z) {
    return [z](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m = OrlentiMap(z, bad, D - M);
        m.resize(blocks);
        return m;
    };
}

const Sizes kZ = {100, 600, 1000};
// Bad in partition 1 and its unused part; at 384 and in partition 2; none;
// partition 1's last block and partition 2's top.
const std::array<std::vector<uint32_t>, 4> kFour = {{{5, 200}, {384, 385, 700}, {}, {99, 383, 1000, 1023}}};

const SchemeCase kRows[] = {
    Row("FourSockets", kZ)
        .Bad(kFour)
        .Blocks(100)
        .Model(Partition1(kZ))
        .ProgBlocks(D - M)
        .Flag(1, 0, true)
        .Flag(1, 99, true)
        .Flag(1, 100, false)
        .Flag(1, 383, false)
        .Flag(1, 384, true)
        .Flag(1, 983, true)
        .Flag(1, 984, false)
        .Flag(1, 1023, false)
        .Flag(1, 2024, false)
        .Flag(1, 2046, false),
    // Partition 1 exactly full passes; one bad block more does not fit.
    Row("Partition1ExactlyFull", {384, 0, 0}).Blocks(384).Model(Partition1({384, 0, 0})),
    Row("Partition1Overflows", {384, 0, 0})
        .Bad({{{}, {10}, {}, {}}})
        .Fails("Device Block in block map exceeds device FS start."),
    Row("Partition2Overflows", {10, 640, 0})
        .Bad({{{}, {}, {}, {500}}})
        .Fails("Device Block in block map exceeds device FS start."),
    Row("BootTooLarge", {385, 0, 0}).Fails("Too many bytes in Boot and DMSS Code"),
    Row("Data1TooLarge", {1, 641, 0}).Fails("Data 1 Size too large"),
    Row("Data2TooLarge", {1, 0, 1024}).Fails("Data 2 Size too large"),
    Row("BootEmpty", {0, 10, 10}).Fails("Boot and DMSS Size must be at least 1 block"),
    SchemeCase("SizesRequired", kOrlenti).Fails("Missing parameter: Orlenti_Skip: Boot and DMSS Size (in blocks)"),
    // A device of 1024 blocks: partition 3 is empty, the flags stay inside.
    SchemeCase("SmallDevice", kOrlenti)
        .Set("Orlenti_Skip: Boot and DMSS Size (in blocks)", 50)
        .Set("Orlenti_Skip: Data 1 Size (in blocks)", 10)
        .Set("Orlenti_Skip: Data 2 Size (in blocks)", 0)
        .Bad({{{3}, {}, {}, {}}})
        .Blocks(50)
        .Model(Partition1({50, 10, 0}))
        .Flag(1, 394, false),
    // More bad blocks than a drive's list holds: that socket fails.
    SchemeCase("DriveListFull", kOrlenti)
        .Geometry(Geo(600))
        .Set("Orlenti_Skip: Boot and DMSS Size (in blocks)", 10)
        .Set("Orlenti_Skip: Data 1 Size (in blocks)", 100)
        .Set("Orlenti_Skip: Data 2 Size (in blocks)", 0)
        .Bad({{{}, {}, Range(384, 508), {}}})
        .Log("Too many bad blocks for the drive list on Skt2")
        .Report(AlgorithmTypes::READ, 0x4),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Orlenti, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// Every logical block of the job: its partition's good block, or a
// padding block refused.
TEST(Orlenti, EveryBlockOfTheThreePartitions) {
    SchemeCase row = Row("t", kZ).Bad(kFour);
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    std::array<std::vector<uint32_t>, 4> want;
    for (int d = 0; d < 4; ++d) want[static_cast<size_t>(d)] = OrlentiMap(kZ, kFour[static_cast<size_t>(d)], D - M);
    for (uint32_t l = 0; l < D - M; ++l) {
        UL phys[4] = {};
        const bool ok = b.rig->Run([&] { b.scheme->BlockNumTranslate(l, phys); });
        if (want[0][l] == kNone) {
            EXPECT_FALSE(ok) << l;
            EXPECT_EQ("A bad block (unused) padding sector is being translated.", b.rig->LastError());
            continue;
        }
        ASSERT_TRUE(ok) << l << b.rig->Errors();
        for (int d = 0; d < 4; ++d) EXPECT_EQ(want[static_cast<size_t>(d)][l], phys[d]) << "block " << l << " DUT " << d;
    }
    // Bad block 384 moves partition 2 to 385 (386 with 385 bad too).
    UL phys[4] = {};
    ASSERT_TRUE(b.rig->Run([&] { b.scheme->BlockNumTranslate(384, phys); }));
    EXPECT_EQ(386u, phys[1]);
    EXPECT_EQ(384u, phys[0]);
}

// The system block of a DUT's drives, from the format.
std::vector<uint8_t> SystemBlock(const std::array<std::vector<uint32_t>, 3>& drives) {
    std::vector<uint8_t> b(16384, 0xFF);
    const char sig[] = "QLTFS_SYS_FAT_100S";
    std::copy(sig, sig + sizeof sig, b.begin());
    std::copy(sig, sig + sizeof sig, b.begin() + 15872);
    const uint32_t words[][2] = {{512, 3},          {516, 13},   {520, 11},    {528, 0x00010001},
                                 {532, 16},         {536, 6128}, {692, 0x00010001}, {696, 6144},
                                 {700, 10240},      {856, 0x00010001}, {860, 0x4000}, {864, 0x4000}};
    for (const auto& w : words) bo::PutLE32(&b[w[0]], w[1]);
    for (size_t d = 0; d < 3; ++d) {
        std::copy_n("QLTFS1S0", 8, b.begin() + 2560 + 2048 * d);
        std::copy_n("QLTFS1S0", 8, b.begin() + 4600 + 2048 * d);
        bo::PutLE32(&b[2568 + 2048 * d], static_cast<uint32_t>(drives[d].size()));
        for (size_t k = 0; k < drives[d].size(); ++k) bo::PutLE32(&b[2572 + 2048 * d + 4 * k], drives[d][k] * 16);
    }
    return b;
}

std::vector<uint8_t> PageImage(const std::vector<uint8_t>& sys, uint32_t i) {
    std::vector<uint8_t> page;
    for (uint32_t u = 0; u < 4; ++u) {
        std::vector<uint8_t> unit(528, 0xFF);
        std::copy_n(sys.begin() + 2048 * i + 512 * u, 512, unit.begin());
        if (i < 2 && u == 0) std::copy_n(sys.begin() + 2048 * i + 2000, 4, unit.begin() + 512);
        if (i < 2 && u == 3) std::fill_n(unit.begin() + 464, 4, 0xFF);
        std::vector<uint8_t> w(528, 0);
        for (size_t k = 0; k < 520; ++k) w[k] = unit[(k / 4) * 4 + 3 - k % 4];
        shm_gen_ecc520(w.data(), w.data() + 520);
        page.insert(page.end(), w.begin(), w.end());
    }
    return page;
}

TEST(Orlenti, SystemBlockPagesPerSocket) {
    SchemeCase row = Row("t", kZ).Bad(kFour);
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    // Only the bad blocks the walks pass: 200 (unused part) and 1000, 1023
    // (beyond partition 2's 600 blocks) are not listed.
    const std::array<std::array<std::vector<uint32_t>, 3>, 4> drives = {{
        {{{5}, {}, {}}},
        {{{}, {384, 385, 700}, {}}},
        {{{}, {}, {}}},
        {{{99}, {}, {}}},
    }};
    for (uint32_t page = 0; page < 9; ++page) {
        layouttest::OnePageWindow win(0, page, 0x33);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(0, page, mode, data, win.w); })) << b.rig->Errors();
        if (page == 8) {
            EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
            EXPECT_EQ(win.bytes.data(), data[0]);
            continue;
        }
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " page " << page);
            const std::vector<uint8_t> sys = SystemBlock(drives[static_cast<size_t>(d)]);
            EXPECT_EQ("", layouttest::FirstDifference(data[d], PageImage(sys, page)));
        }
    }
    // Unit 0 of page 0 begins with the signature, each four bytes reversed.
    layouttest::OnePageWindow win(0, 0, 0x33);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(0, 0, mode, data, win.w); }));
    const uint8_t head[8] = {'F', 'T', 'L', 'Q', 'Y', 'S', '_', 'S'};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(head[k], data[2][k]);
}

TEST(Orlenti, HostMemoryReturned) {
    rig::Rig r;
    const size_t before = r.host().LiveAllocations();
    {
        SchemeCase row = Row("t", kZ);
        rigtest::BuiltScheme b = rigtest::BuildRow(row);
        ASSERT_TRUE(b.scheme);
    }
    EXPECT_EQ(before, r.host().LiveAllocations());
}

}  // namespace
