// "Samsung PocketMory Filesystem" (0x6f) on 2048 blocks of 128 pages of
// 4096 + 128 bytes: the partition map (TOC, pairs, VFL replacements, context
// block) against a model of the layout, the VFL context and flag pages with
// their spare codes, the all-FF skip, the refusals and the socket failures.
#include "LayoutTestUtil.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"

using bo::GetLE16;
using bo::GetLE32;
using bo::PutLE16;
using bo::PutLE32;

namespace {

using layouttest::IsIn;
using rigtest::SchemeCase;

const uint32_t kPm = 0x6f;
const uint32_t D = 2048;

// Partitions 1 to 7: boot, TOC, pairs, data, VFL context, VFS reserve, data.
struct Part {
    uint32_t s, e, l;
};
const Part kP[7] = {{0, 9, 2},       {10, 19, 1},     {20, 39, 8},       {40, 999, 900},
                    {1000, 1003, 4}, {1004, 1099, 96}, {1100, 2047, 900}};

rig::SchemeGeometry Geo(uint32_t pages = 128) {
    rig::SchemeGeometry g;
    g.dev_blocks = D;
    g.img_blocks = D;
    g.pages_per_block = pages;
    g.page_size = 4096;
    g.spare_size = 128;
    return g;
}

SchemeCase Row(const std::string& name, uint32_t option = 0) {
    SchemeCase c(name, kPm);
    c.Geometry(Geo());
    for (int k = 0; k < 7; ++k) {
        const std::string n = "PocketMory " + std::to_string(k + 1) + " ";
        c.Set(n + "Start", kP[k].s).Set(n + "End", kP[k].e).Set(n + "Length", kP[k].l);
        c.Set(n + "Option", k == 0 ? option : 0);
    }
    return c;
}

SchemeCase Without(SchemeCase c, const std::string& name) {
    for (size_t i = 0; i < c.settings.size(); ++i)
        if (c.settings[i].first == name) c.settings.erase(c.settings.begin() + static_cast<long>(i));
    return c;
}

// The bad data blocks of partitions 4 and 7 (40-999, 1100-2047) in order:
// the j-th is replaced by reserve block 1004 + j.
std::vector<uint32_t> BadData(const std::vector<uint32_t>& bad) {
    std::vector<uint32_t> v;
    for (uint32_t b : bad)
        if ((b >= 40 && b < 1000) || b >= 1100) v.push_back(b);
    return v;
}

// One bank: identity; TOC on its first good block; pairs of good blocks from
// 20 upward; bad data blocks of partitions 4 and 7 to the reserve; context
// block 1000 + A, A the first pair index whose odd block is good.
rig::Model PmModel() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks);
        for (uint32_t b = 0; b < blocks; ++b) out[b] = b;
        uint32_t toc = 10;
        while (IsIn(bad, toc)) ++toc;
        out[10] = toc;
        uint32_t l = 20;
        for (uint32_t m = 20; m <= 28; m += 2)
            if (!IsIn(bad, m) && !IsIn(bad, m + 1)) {
                out[l] = m;
                out[l + 1] = m + 1;
                l += 2;
            }
        const std::vector<uint32_t> repl = BadData(bad);
        for (uint32_t x = 40; x < 940; ++x)
            if (IsIn(bad, x)) out[x] = 1004 + static_cast<uint32_t>(std::find(repl.begin(), repl.end(), x) - repl.begin());
        for (uint32_t x = 1100; x < 2000; ++x)
            if (IsIn(bad, x)) out[x] = 1004 + static_cast<uint32_t>(std::find(repl.begin(), repl.end(), x) - repl.begin());
        out[1000] = IsIn(bad, 1001) ? 1001 : 1000;  // the rows' served sockets have 1000 good
        return out;
    };
}

// DUT 0 clean; DUT 1 TOC and pair and data blocks bad; DUT 2 two bad pairs
// and a bad reserve block; DUT 3 a run in partition 4 and a pair in 7.
const std::array<std::vector<uint32_t>, 4> kFour = {
    {{}, {10, 21, 45, 1010, 1500}, {11, 12, 24, 25, 1002, 1005, 1999}, {41, 42, 43, 1500, 1501}}};

const SchemeCase kRows[] = {
    Row("OneBank")
        .Bad(kFour)
        .Blocks(D)
        .Model(PmModel())
        .ProgBlocks(D)
        .ReadBlocks(D)
        // Pads between partitions take no part; the context block and block
        // 0 always do; partition 7's trailing pad is cut from E6 down.
        .Flag(1, 0, true)
        .Flag(1, 1, true)
        .Flag(1, 2, false)
        .Flag(1, 9, false)
        .Flag(1, 10, true)
        .Flag(1, 11, false)
        .Flag(1, 28, false)
        .Flag(1, 939, true)
        .Flag(1, 940, false)
        .Flag(1, 999, false)
        .Flag(1, 1000, true)
        .Flag(1, 1999, false)
        .Flag(1, 1998, true)
        .Flag(1, 2046, false)
        .Flag(1, 2047, true),
    // The first block of the bank is the system block.
    // The first block of the bank is the system block (the base check
    // reports block 0 as well).
    Row("SystemBlockBad")
        .Bad({{{}, {0}, {}, {}}})
        .Log("Block 0 is bad on Skt3")
        .Log("System block is bad, 0 bad block in socket 3 \n")
        .Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x2),
    // TOC shortage: reported, the socket stays unless the host says stop.
    Row("TocShortageHostStops")
        .Bad({{{}, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("Not enough blocks in TOC on DUT2 \n")
        .Report(AlgorithmTypes::READ, 0x4),
    // Two bad pairs leave the pair partition short: two of its blocks would
    // share a device block.
    Row("PairPartitionShort")
        .Bad({{{20, 23, 26}, {}, {}, {}}})
        .Log("Not enough good block pairs in the pair partition on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    // A bad data block whose replacement is a bad reserve block.
    Row("ReplacementBad")
        .Bad({{{}, {}, {}, {45, 1004}}})
        .Log("No replacement block in VFS reserved area on DUT1 \n")
        .Report(AlgorithmTypes::READ, 0x8),
    // The context page would land on a bad block.
    Row("ContextBlockBad")
        .Bad({{{}, {1000}, {}, {}}})
        .Log("No good VFL context block on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    Row("EndBeyondDevice").Set("PocketMory 4 End", D + 1).Fails("Partition End Address exceeds device size."),
    Row("ReserveEndNotGiven").Set("PocketMory 6 End", 0xFFFFFFFF).Fails("PocketMory 6 End must be given"),
    Row("OverlappingPartitions").Set("PocketMory 4 Length", 961).Fails("PocketMory 5 Start overlaps the previous partition"),
    Row("ContextPartitionTooLong").Set("PocketMory 6 Start", 1009).Set("PocketMory 6 Length", 90)
        .Fails("PocketMory 5 Start context partition exceeds 8 blocks"),
    // Two banks of 1024 blocks cannot hold a partition 7 ending at 2047.
    Row("TwoBanksTooLarge", 0x01000000).Fails("PocketMory 7 End exceeds the bank size"),
    Without(Row("MissingSetting"), "PocketMory 3 Option").Fails("Missing parameter: PocketMory 3 Option"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PocketMory, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

const uint32_t kPageBytes = 4096 + 128;

// The context of a DUT of the one-bank layout, built from the format.
std::vector<uint8_t> Context(const std::vector<uint32_t>& bad) {
    std::vector<uint8_t> c(2012, 0xFF);
    PutLE32(&c[0], 0);
    for (int k = 0; k < 10; ++k) PutLE16(&c[4 + 2 * k], static_cast<uint16_t>(1100 + k));
    PutLE16(&c[134], 0);
    PutLE32(&c[136], 0xFFFFFFFF);
    const bool pair0_bad = IsIn(bad, 1001);  // the odd block's status is the pair's
    const bool pair1_bad = IsIn(bad, 1003);
    PutLE32(&c[140], pair0_bad ? 0 : 3);
    // Partitions 4 to 7 are contiguous from block 40.
    uint32_t count = 0;
    for (uint32_t b : bad)
        if (b >= 40) ++count;
    PutLE16(&c[144], static_cast<uint16_t>(count));
    PutLE16(&c[146], 0);
    PutLE16(&c[148], 0);
    PutLE16(&c[150], static_cast<uint16_t>(count));
    for (int k = 0; k < 800; ++k) PutLE16(&c[152 + 2 * k], 0);
    for (uint32_t k = 0; k < 96; ++k) PutLE16(&c[152 + 2 * k], IsIn(bad, 1004 + k) ? 0xFFFF : 0);
    const std::vector<uint32_t> data = BadData(bad);
    for (size_t j = 0; j < data.size(); ++j) {
        PutLE16(&c[152 + 2 * j], static_cast<uint16_t>(data[j]));
        c[1752 + (data[j] >> 6)] &= static_cast<uint8_t>(~(1u << (7 - ((data[j] >> 3) & 7))));
    }
    c[2008] = pair0_bad ? 1 : 0;
    c[2009] = pair1_bad ? 1 : 0;
    return c;
}

// Spare of a generated 4096-byte page: FF 00 FF FF, the 20-byte info block
// (byte 4 = 00 for the context page), eight sector entries of code + 00, the
// code of those 84 bytes padded with FF to 512, 00, and that 8-byte group
// again.
std::vector<uint8_t> Spare(const uint8_t* main, bool context) {
    std::vector<uint8_t> sp(128, 0xFF);
    sp[1] = 0x00;
    sp[8] = context ? 0x00 : 0xFF;
    for (int i = 0; i < 8; ++i) {
        enc_reg(512, main + 512 * i, &sp[24 + 8 * i]);
        sp[24 + 8 * i + 7] = 0x00;
    }
    std::vector<uint8_t> block(512, 0xFF);
    std::copy(sp.begin() + 4, sp.begin() + 88, block.begin());
    enc_reg(512, block.data(), &sp[88]);
    sp[95] = 0x00;
    std::copy(sp.begin() + 88, sp.begin() + 96, sp.begin() + 96);
    return sp;
}

TEST(PocketMory, ContextAndFlagPagesOfEverySocket) {
    SchemeCase row = Row("t");
    row.Bad(kFour);
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    struct Want {
        uint32_t block, page;
        bool context;
    };
    for (const Want& w : {Want{1000, 0, true}, Want{0, 126, false}}) {
        layouttest::OnePageWindow win(w.block, w.page, 0x5A, kPageBytes, 128);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(w.block, w.page, mode, data, win.w); }))
            << b.rig->Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << w.block);
            const std::vector<uint8_t> cxt = Context(kFour[static_cast<size_t>(d)]);
            std::vector<uint8_t> want(kPageBytes, 0xFF);
            if (w.context) {
                std::fill(want.begin(), want.begin() + 4096, 0x00);
                std::copy(cxt.begin(), cxt.end(), want.begin());
            } else {
                std::copy(cxt.begin() + 2008, cxt.end(), want.begin());
            }
            const std::vector<uint8_t> sp = Spare(want.data(), w.context);
            std::copy(sp.begin(), sp.end(), want.begin() + 4096);
            ASSERT_NE(nullptr, data[d]);
            EXPECT_EQ("", layouttest::FirstDifference(data[d], want));
        }
    }
}

// An all-FF image page is not written; one non-FF byte is.
TEST(PocketMory, AllErasedImagePagesAreSkipped) {
    SchemeCase row = Row("t");
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    for (int fill : {0xFF, 0xFE}) {
        layouttest::OnePageWindow win(500, 3, 0xFF, kPageBytes, 128);
        win.bytes[kPageBytes - 1] = static_cast<uint8_t>(fill);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(500, 3, mode, data, win.w); })) << b.rig->Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        if (fill == 0xFF) EXPECT_EQ(nullptr, data[0]);
        else EXPECT_EQ(win.bytes.data(), data[0]);
    }
}

// The served device's 64 pages per block cannot hold the flag page.
TEST(PocketMory, ServedDeviceIsRefused) {
    SchemeCase row = Row("t");
    row.Geometry(rig::SchemeGeometry());
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    EXPECT_EQ("PocketMory needs at least 127 pages per block", b.rig->LastError());
}

}  // namespace
