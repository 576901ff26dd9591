// "Multi bad block scheme multi partition style" with BCH-4 tables (0xf9):
// U-Boot groups at fixed places, QMP skip above, the MTD table and mirror on
// the two highest good blocks from "BB-Table location" down, read back at
// the next power-up.  Rows for placement, flags, shortages and refusals; the
// table pages byte for byte against a model of the layout; the read-back on
// pages as the read port delivers them; jobs on four devices.
#include <cstring>

#include "Codecs.h"
#include "MbbsModel.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using mbbsmodel::Layout;
using mbbsmodel::Part;
using mbbsmodel::WithParts;
using rigtest::SchemeCase;

const uint32_t kId = 0xf9;
const uint32_t D = rig::kBlocks;

// U-Boot in groups of 3 at 1-6, skip 10-69 (50 of data) and 100-999 (800).
const Layout kLayout = {{{0, 1, 6, 6}, {1, 10, 50, 60}, {2, 100, 800, 900}}, 0, 1, 3, false};
const std::array<std::vector<uint32_t>, 4> kFour = {{{2, 15, 1023}, {}, {1, 2, 120}, {5, 1021, 1022}}};

// The table on the first good block from L down among N, the mirror on the
// second (none: the image block keeps its own number and is not written).
rig::Model Bch4Model(const Layout& l, uint32_t L = D - 1, uint32_t N = 4) {
    return [l, L, N](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = mbbsmodel::MapDut(l, bad, blocks).block;
        std::vector<uint32_t> good;
        for (uint32_t k = 0; k < N && good.size() < 2; ++k)
            if (!mbbsmodel::IsBad(bad, L - k)) good.push_back(L - k);
        if (blocks == D) {
            out[D - 1] = good.size() > 0 ? good[0] : D - 1;
            out[D - 2] = good.size() > 1 ? good[1] : D - 2;
        }
        return out;
    };
}

SchemeCase Row(const std::string& name, const Layout& l, const std::array<std::vector<uint32_t>, 4>& bad) {
    SchemeCase c(name, kId);
    WithParts(c, l.parts).Bad(bad).Blocks(D).Model(Bch4Model(l)).ProgBlocks(D);
    if (l.bbs0 != 0) c.Set("ALG_MBBS: BBS 0 partition", l.bbs0);
    if (l.group != 3) c.Set("MBBS BCH4: Blocks Group for U-Boot", l.group);
    mbbsmodel::ExpectShortages(c, l, D);
    return c;
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    {
        SchemeCase c = Row("Bch4_FourSockets", kLayout, kFour);
        std::vector<bool> in(D, false);
        for (const Part& p : kLayout.parts)
            for (uint32_t k = 0; k < p.length; ++k) in[p.start + k] = true;
        in[D - 1] = in[D - 2] = true;
        for (uint32_t b = 0; b < D; ++b) c.Flag(1, b, in[b]);
        rows.push_back(c);
    }
    rows.push_back(Row("Bch4_GroupWithoutGoodBlock", kLayout, {{{}, {1, 2, 3}, {}, {}}}));
    {
        Layout l = kLayout;
        l.group = 2;
        rows.push_back(Row("Bch4_GroupsOfTwo", l, {{{}, {3, 4}, {1}, {}}}));
    }
    {
        // A size that is not a whole number of groups: the last group ends
        // at the partition's end (block 7 alone).
        const Layout l = {{{0, 1, 6, 7}, {1, 10, 50, 60}}, 0, 1, 3, false};
        rows.push_back(Row("Bch4_LastGroupCutAtTheEnd", l, {{{}, {7}, {3}, {}}}));
    }
    rows.push_back(Row("Bch4_SkipShortOfReserve", kLayout, {{{}, {}, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}}));
    {
        SchemeCase c = Row("Bch4_HostStopsOnShortage", kLayout, {{{}, {1, 2, 3}, {}, {}}});
        rows.push_back(c.Answers({0}).ScanStops());
    }
    {
        SchemeCase c = Row("Bch4_NoTableBlock", kLayout, {{{}, {}, {1022, 1023}, {}}});
        c.Set("BB-Table reserved block number", 2).Model(Bch4Model(kLayout, D - 1, 2));
        rows.push_back(c.Log("Not enough blocks to store BBTable on SKT 2 \n").Report(AlgorithmTypes::READ, 0x4));
    }
    {
        SchemeCase c = Row("Bch4_OneTableBlockNoMirror", kLayout, {{{1023}, {}, {}, {}}});
        c.Set("BB-Table reserved block number", 2).Model(Bch4Model(kLayout, D - 1, 2));
        rows.push_back(c.Log("Only one block to store BBTable on SKT 4: no mirror \n"));
    }
    {
        SchemeCase c = Row("Bch4_TableLocation", kLayout, {{{}, {1010}, {1009}, {}}});
        c.Set("BB-Table location", 1010).Set("BB-Table reserved block number", 3).Model(Bch4Model(kLayout, 1010, 3));
        rows.push_back(c);
    }
    {
        // Partition data in image blocks D - 1 and D - 2, the table blocks
        // lower down: the tables take those image blocks, with the warning.
        const Layout l = {{{0, 1, 6, 6}, {1, 900, 124, 124}}, 0, 1, 3, false};
        SchemeCase c = Row("Bch4_DataInTheTableBlocks", l, {{{}, {}, {}, {}}});
        c.Set("BB-Table location", 899).Model(Bch4Model(l, 899, 4));
        rows.push_back(c.Log("Warning: BBT reserved block 1023 may be replaced with BBT information!\n")
                           .Log("Warning: BBT reserved block 1022 may be replaced with BBT information!\n")
                           .Flag(1, 1023, true));
    }
    // A table block never shares a device block with partition data: a
    // window reaching the reserved table blocks is refused, whatever the
    // partition's method.
    {
        const Layout l = {{{0, 1, 6, 6}, {1, 100, 800, 924}}, 0, 1, 3, false};
        SchemeCase c("Bch4_SkipPartitionOnTheTableBlocks", kId);
        rows.push_back(WithParts(c, l.parts)
                           .Bad({{{}, {}, {}, {100, 200, 1022, 1023}}})
                           .Fails("Partition 1 (blocks 100 to 1023) reaches the BB-Table reserved blocks 1020 to 1023."));
        SchemeCase low("Bch4_PartitionOnAMovedTableArea", kId);
        rows.push_back(WithParts(low, kLayout.parts)
                           .Set("BB-Table location", 1000)
                           .Set("BB-Table reserved block number", 3)
                           .Fails("Partition 2 (blocks 100 to 999) reaches the BB-Table reserved blocks 998 to 1000."));
        const Layout boot = {{{0, 1, 6, 6}, {1, 100, 800, 900}}, 0, 1, 3, false};
        SchemeCase fixed("Bch4_UbootPartitionOnTheTableBlocks", kId);
        rows.push_back(WithParts(fixed, boot.parts)
                           .Set("BB-Table location", 5)
                           .Set("BB-Table reserved block number", 2)
                           .Fails("Partition 0 (blocks 1 to 6) reaches the BB-Table reserved blocks 4 to 5."));
    }
    auto refused = [&](const std::string& name, const std::string& error) {
        SchemeCase c(name, kId);
        WithParts(c, kLayout.parts);
        rows.push_back(c.Fails(error));
        return &rows.back();
    };
    refused("Bch4_GroupZero", "MBBS BCH4: Blocks Group for U-Boot must be 1 or more.")
        ->Set("MBBS BCH4: Blocks Group for U-Boot", 0);
    refused("Bch4_UbootNotWholeGroups", "U-Boot Size must be multiple of Blocks Group.")
        ->Set("MBBS BCH4: Blocks Group for U-Boot", 4);
    refused("Bch4_LocationPastDevice", "BB-Table location or reserved block number error.")
        ->Set("BB-Table location", D);
    refused("Bch4_OneReservedBlock", "BB-Table location or reserved block number error.")
        ->Set("BB-Table reserved block number", 1);
    refused("Bch4_ReservedBelowBlock0", "BB-Table location or reserved block number error.")
        ->Set("BB-Table location", 2);
    refused("Bch4_Bbs0Beyond15", "ALG_MBBS: BBS 0 partition 16 is above the last partition, 15.")
        ->Set("ALG_MBBS: BBS 0 partition", 16);
    {
        SchemeCase c("Bch4_Partition1OverlapsPartition0", kId);
        rows.push_back(WithParts(c, {{0, 1, 6, 6}, {1, 6, 4, 4}}).Fails("Partition overlap."));
    }
    {
        rig::SchemeGeometry g;
        g.page_size = 512;
        g.spare_size = 16;
        SchemeCase c("Bch4_SmallPages", kId);
        rows.push_back(WithParts(c, kLayout.parts).Geometry(g).Fails("This BBM only support large page device."));
        rig::SchemeGeometry h;
        h.dev_blocks = 8193;
        h.img_blocks = 8193;
        SchemeCase t("Bch4_TableDoesNotFit", kId);
        rows.push_back(WithParts(t, kLayout.parts).Geometry(h).Fails("BBTable format is wrong."));
    }
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(MbbsBch4, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);

namespace {

// ---- The table page, from its layout ----

// Logical page: table bytes, the code of each sector in spare 8i .. 8i + 7,
// pattern at spare 56, version at spare 60.
std::vector<uint8_t> LogicalPage(const std::vector<uint32_t>& bad, bool mirror, uint8_t version) {
    std::vector<uint8_t> t(rig::kPageBytes, 0xFF);
    for (uint32_t b : bad) t[b / 4] = static_cast<uint8_t>(t[b / 4] & ~(3u << (2 * (b % 4))));
    for (int i = 0; i < 4; ++i) BCH_4bits_m13(&t[512 * i], &t[2048 + 8 * i], 512, 8);
    std::memcpy(&t[2048 + 56], mirror ? "1tbB" : "Bbt0", 4);
    t[2048 + 60] = version;
    return t;
}

// As programmed: each sector followed by its code, then spare 32 to 63.
std::vector<uint8_t> StoredPage(const std::vector<uint8_t>& t) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&p[520 * i], &t[512 * i], 512);
        std::memcpy(&p[520 * i + 512], &t[2048 + 8 * i], 8);
    }
    std::memcpy(&p[2080], &t[2048 + 32], 32);
    return p;
}

std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad, bool mirror, uint8_t version = 0) {
    return StoredPage(LogicalPage(bad, mirror, version));
}

using testsupport::FirstDifference;

TEST(MbbsBch4, ErasedSectorCodeAndTheFreshPage) {
    // The code of an all-0xFF sector, and the page of a fresh device
    // without bad blocks: FF entries, that code after each sector, "Bbt0"
    // at 2104 and version 0 at 2108.
    const std::vector<uint8_t> page = TablePage({}, false);
    const uint8_t ff_code[8] = {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(&page[520 * i + 512], ff_code, 8)) << i;
    EXPECT_EQ(0, std::memcmp(&page[2104], "Bbt0", 4));
    EXPECT_EQ(0x00, page[2108]);
    EXPECT_EQ(0xFF, page[2109]);
}

struct PageWindow {
    PageWindow(uint32_t block, uint32_t page) : bytes(rig::kPageBytes, 0x3C) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

void SetParts(rig::Rig& r, const Layout& l = kLayout) {
    SchemeCase c;
    WithParts(c, l.parts);
    for (const auto& s : c.settings) r.Set(s.first, s.second);
}

// Page 0 of each table block per socket; the other pages of those blocks
// stay erased everywhere.
void ExpectTables(rig::Rig& r, BadBlockMgr& s, const std::array<std::vector<uint32_t>, 4>& bad,
                  const std::array<uint8_t, 4>& version, uint8_t no_mirror = 0) {
    for (uint32_t block : {D - 1, D - 2}) {
        PageWindow win(block, 0);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s.PageDataGet(block, 0, mode, data, win.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block);
            if (block == D - 2 && (no_mirror >> d) & 1u) {
                EXPECT_EQ(nullptr, data[d]);
                continue;
            }
            EXPECT_EQ("", FirstDifference(data[d], TablePage(bad[static_cast<size_t>(d)], block == D - 2,
                                                             version[static_cast<size_t>(d)])));
        }
        PageWindow w1(block, 1);
        ASSERT_TRUE(r.Run([&] { s.PageDataGet(block, 1, mode, data, w1.w); }));
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(nullptr, data[0]);
    }
}

TEST(MbbsBch4, FreshTablePagesByteForByte) {
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(BBMARK_TABLE, s->BB_QueryStyle());
    EXPECT_EQ(0, s->HasSpecialBBmark());
    ExpectTables(r, *s, kFour, {0, 0, 0, 0});
}

TEST(MbbsBch4, ForcedVersion) {
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    SetParts(r);
    r.Set("MBBS BCH4: BB-Table Init Version", 5);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    ExpectTables(r, *s, kFour, {5, 5, 5, 5});
    // A second power-up keeps the forced version.
    ASSERT_TRUE(r.ScanReport(*s)) << r.Errors();
    ExpectTables(r, *s, kFour, {5, 5, 5, 5});
}

TEST(MbbsBch4, SixteenBitDeviceSwapsEveryWord) {
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    SetParts(r);
    rig::SchemeGeometry g;
    g.page_size = 1024;
    g.spare_size = 32;
    g.width = 16;
    BBMgrPtr s = r.SchemeUp(kId, g);
    ASSERT_TRUE(s) << r.Errors();
    PageWindow win(D - 1, 0);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 1, 0, mode, data, win.w); })) << r.Errors();
    std::vector<uint8_t> want = TablePage(kFour[1], false);
    for (size_t k = 0; k < want.size(); k += 2) std::swap(want[k], want[k + 1]);
    EXPECT_EQ("", FirstDifference(data[1], want));
}

// ---- The read-back, on pages as the read port delivers them ----

std::vector<uint16_t> AsRead(const std::vector<uint8_t>& page) {
    std::vector<uint16_t> w(page.size());
    for (size_t k = 0; k < page.size(); ++k) w[k] = page[k];
    return w;
}

// The tables the devices carry (the factory marks say kFour).
const std::array<std::vector<uint32_t>, 4> kTableBad = {{{2, 15, 77, 1023}, {400}, {1, 2, 120}, {5, 1021, 1022, 3000}}};

// 'T' table (version 7), 'M' mirror (version 9), 'E' erased, 'C' table
// with one bit of sector 2 flipped, 'X' table whose code bytes are wrong,
// 'P' the pattern on a page of other data.
std::vector<uint8_t> ScanPage(char kind, int d) {
    const std::vector<uint32_t>& bad = kTableBad[static_cast<size_t>(d)];
    std::vector<uint8_t> p = TablePage(bad, kind == 'M', kind == 'M' ? 9 : 7);
    if (kind == 'E') std::fill(p.begin(), p.end(), 0xFF);
    if (kind == 'C') p[2 * 520 + 100] ^= 0x08;
    if (kind == 'X') p[520 + 512] ^= 0x01;
    if (kind == 'P') {
        for (size_t k = 0; k < 2080; ++k) p[k] = static_cast<uint8_t>(k * 7);
    }
    return p;
}

struct ScanCase {
    const char* name;
    const char* pages[4];  // per DUT, the page at indexes 0 to 3 (blocks 1023 down)
    uint8_t found;         // DUTs whose table is taken
    uint8_t version[4];    // written at this power-up
};

const ScanCase kScans[] = {
    {"AllCarryTables", {"TEEE", "TEEE", "ETEE", "MEEE"}, 0xF, {8, 8, 8, 10}},
    {"NoneCarries", {"EEEE", "EEEE", "EEEE", "EEEE"}, 0x0, {0, 0, 0, 0}},
    {"FlippedBitIsNotATable", {"CEEE", "TEEE", "TEEE", "TEEE"}, 0xE, {0, 8, 8, 8}},
    {"WrongCodeIsNotATable", {"XEEE", "TEEE", "TEEE", "TEEE"}, 0xE, {0, 8, 8, 8}},
    {"PatternAloneIsNotATable", {"PEEE", "TEEE", "TEEE", "TEEE"}, 0xE, {0, 8, 8, 8}},
    {"DamagedTableThenMirror", {"CMEE", "ETEE", "EEXT", "EEEM"}, 0xF, {10, 8, 8, 10}},
};

class MbbsBch4Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(MbbsBch4Scan, ReadsEachSocketsTable) {
    const ScanCase& c = GetParam();
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> info(D, 0);
    int answer = -1;
    ASSERT_TRUE(r.Run([&] {
        s->BB_InitialHandleBBMark();
        ASSERT_EQ(4, s->BB_TableGetNumPages());
        for (int i = 0; i < 4; ++i) {
            int block = 0, page = 7;
            ASSERT_EQ(1, s->BB_TableQueryPage(i, block, page));
            EXPECT_EQ(static_cast<int>(D) - 1 - i, block);
            EXPECT_EQ(0, page);
            std::vector<std::vector<uint16_t>> words;
            uint16_t* bufs[4];
            for (int d = 0; d < 4; ++d) words.push_back(AsRead(ScanPage(c.pages[d][i], d)));
            for (int d = 0; d < 4; ++d) bufs[d] = words[static_cast<size_t>(d)].data();
            s->BB_TableAnalyzeResult(i, bufs);
        }
        answer = s->BB_GetBadBlockInfo(info.data());
    })) << r.Errors();
    EXPECT_EQ(c.found == 0xF ? 1 : 0, answer);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(((c.found >> d) & 1u) != 0,
                  r.DebugHas("BB_TableAnalyzeResult dut " + std::to_string(d) + " BB-Table found"))
            << d;
    for (uint32_t b = 0; b < D; ++b) {
        uint8_t want = 0;
        if (c.found == 0xF)
            for (int d = 0; d < 4; ++d)
                if (mbbsmodel::IsBad(kTableBad[static_cast<size_t>(d)], b)) want = static_cast<uint8_t>(want | (1u << d));
        ASSERT_EQ(want, info[b]) << "block " << b;
    }
    // The rest of the power-up (here the factory marks, kFour): a table read
    // back keeps its entries at the next version, a fresh socket gets one of
    // its listed bad blocks at version 0.
    ASSERT_TRUE(r.ScanReport(*s)) << r.Errors();
    std::array<std::vector<uint32_t>, 4> entries;
    std::array<uint8_t, 4> version;
    for (int d = 0; d < 4; ++d) {
        const bool found = (c.found >> d) & 1u;
        entries[static_cast<size_t>(d)] = found ? kTableBad[static_cast<size_t>(d)] : kFour[static_cast<size_t>(d)];
        version[static_cast<size_t>(d)] = c.version[d];
    }
    ExpectTables(r, *s, entries, version);
}

INSTANTIATE_TEST_SUITE_P(MbbsBch4, MbbsBch4Scan, ::testing::ValuesIn(kScans),
                         [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

TEST(MbbsBch4, InactiveSocketNeedsNoTable) {
    rig::Options o;
    o.bad = kFour;
    o.active = 0x7;
    rig::Rig r(o);
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> info(D, 0);
    int answer = -1;
    ASSERT_TRUE(r.Run([&] {
        s->BB_InitialHandleBBMark();
        int more = 1;
        for (int i = 0; i < 4 && more; ++i) {
            std::vector<std::vector<uint16_t>> words;
            uint16_t* bufs[4];
            for (int d = 0; d < 4; ++d) words.push_back(AsRead(ScanPage(i == 1 ? 'T' : 'E', d)));
            for (int d = 0; d < 4; ++d) bufs[d] = words[static_cast<size_t>(d)].data();
            more = s->BB_TableAnalyzeResult(i, bufs);
        }
        EXPECT_EQ(0, more);  // every socket served: no further page is read
        answer = s->BB_GetBadBlockInfo(info.data());
    })) << r.Errors();
    EXPECT_EQ(1, answer);
    EXPECT_EQ(0, info[400] & 0x8);
    EXPECT_EQ(0x2, info[400]);
}

// ---- On the devices ----

const Layout kJobLayout = {{{0, 1, 3, 3}, {1, 4, 10, 14}}, 0, 1, 3, false};
const std::array<std::vector<uint32_t>, 4> kDevBad = {{{2, 9}, {}, {5, 1023}, {1, 2, 1020, 1022}}};

rig::Options DeviceOptions() {
    rig::Options o;
    o.scheme = kId;
    o.bad = kDevBad;
    SchemeCase c;
    WithParts(c, kJobLayout.parts);
    o.settings = c.settings;
    o.settings.emplace_back("bad block detection", 2);
    return o;
}

std::pair<uint32_t, uint32_t> TableBlocks(const std::vector<uint32_t>& bad) {
    std::vector<uint32_t> good;
    for (uint32_t b = D - 1; good.size() < 2; --b)
        if (!mbbsmodel::IsBad(bad, b)) good.push_back(b);
    return {good[0], good[1]};
}

void ProgramJob(rig::Rig& r) {
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, 18))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(D - 2, 2))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(D - 2, 2))) << r.Errors();
}

void ExpectDeviceTables(rig::Rig& r, const std::array<std::vector<uint32_t>, 4>& bad, uint8_t version) {
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const auto t = TableBlocks(kDevBad[static_cast<size_t>(d)]);
        EXPECT_EQ("", FirstDifference(r.dev(d).PageData(t.first, 0), TablePage(bad[static_cast<size_t>(d)], false, version)));
        EXPECT_EQ("", FirstDifference(r.dev(d).PageData(t.second, 0), TablePage(bad[static_cast<size_t>(d)], true, version)));
        for (uint32_t p = 1; p < rig::kPages; ++p) {
            EXPECT_TRUE(r.dev(d).IsPageErased(t.first, p));
            EXPECT_TRUE(r.dev(d).IsPageErased(t.second, p));
        }
    }
}

TEST(MbbsBch4, FreshDevicesGetTablesAndAreRecognisedWhenReprogrammed) {
    rig::Rig r(DeviceOptions());
    r.MakeImage(D, 3, 18);
    rigtest::KeepDataOnlyIn(r, kJobLayout.parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    // No socket carries a table: the factory marks name the bad blocks.
    EXPECT_TRUE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    ProgramJob(r);
    ExpectDeviceTables(r, kDevBad, 0);
    const rig::Placement want = rig::Expected(mbbsmodel::PlacementModel(kJobLayout), kDevBad, 18);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 18; ++b) {
            if (!r.host().Flag(1, b) || mbbsmodel::IsBad(kDevBad[static_cast<size_t>(d)], b)) continue;
            const uint32_t db = want[static_cast<size_t>(d)][b];
            ASSERT_EQ(0, std::memcmp(r.dev(d).PageData(db, 3), r.ImagePage(b, 3), rig::kPageBytes)) << d << " " << b;
        }
    EXPECT_EQ("", r.UnexpectedViolations());

    // The next power-up takes every socket's bad blocks from its table; a
    // new job writes the tables at version 1.
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(r.DebugHas("BB_TableAnalyzeResult dut " + std::to_string(d) + " BB-Table found"));
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 2, 9,"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 4> 1, 2, 1020, 1022,"));
    ASSERT_EQ(OP_PASS, r.Erase()) << r.Errors();
    ProgramJob(r);
    ExpectDeviceTables(r, kDevBad, 1);
}

// A device whose table names a block that went bad after the factory (7):
// that block never receives data on that socket, and the table written
// lists it again.  With a table on every socket the tables name the bad
// blocks; a job that mixes reprogrammed and fresh (or damaged-table)
// devices reads the factory marks on every socket and adds each found
// table's blocks to its socket's bad blocks.  The power-down re-scan (the
// tables this job wrote) then finds what the power-up found, and the next
// power-up takes every socket's bad blocks from its table.
struct ReprogramCase {
    const char* name;
    uint8_t tables;   // DUTs whose device carries a table from an earlier job
    uint8_t damaged;  // ... of which the table is damaged (taken for fresh)
};

const ReprogramCase kReprograms[] = {
    {"EverySocketHasATable", 0xF, 0x0},
    {"OneDamagedTable", 0xF, 0x2},
    {"OneReprogrammedThreeFresh", 0x1, 0x0},
};

class MbbsBch4Reprogram : public ::testing::TestWithParam<ReprogramCase> {};

TEST_P(MbbsBch4Reprogram, TablesNameTheBadBlocksOnTheirSockets) {
    const ReprogramCase& c = GetParam();
    const bool mixed = (c.tables & ~c.damaged & 0xF) != 0xF;
    rig::Rig r(DeviceOptions());
    std::array<std::vector<uint32_t>, 4> grown = kDevBad;
    for (auto& g : grown) {
        g.push_back(7);
        std::sort(g.begin(), g.end());
    }
    std::array<std::vector<uint32_t>, 4> source;
    for (int d = 0; d < 4; ++d) {
        const bool has = (c.tables >> d) & 1u;
        const bool found = has && !((c.damaged >> d) & 1u);
        source[static_cast<size_t>(d)] = found ? grown[static_cast<size_t>(d)] : kDevBad[static_cast<size_t>(d)];
        if (!has) continue;
        std::vector<uint8_t> page = TablePage(grown[static_cast<size_t>(d)], false, 3);
        if ((c.damaged >> d) & 1u) page[100] ^= 0x40;
        r.dev(d).WritePage(TableBlocks(kDevBad[static_cast<size_t>(d)]).first, 0, page);
    }
    r.MakeImage(D, 3, 18);
    rigtest::KeepDataOnlyIn(r, kJobLayout.parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_EQ(mixed, r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    // Socket 4 (DUT 0): factory blocks 2 and 9, and 7 where its table says so.
    EXPECT_TRUE(r.Logged(source[0].size() == 3 ? "Skt4 bad blocks= < 3> 2, 7, 9," : "Skt4 bad blocks= < 2> 2, 9,"));
    ASSERT_EQ(OP_PASS, r.Erase()) << r.Errors();
    ProgramJob(r);
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, 18))) << r.Errors();
    const rig::Placement want = rig::Expected(mbbsmodel::PlacementModel(kJobLayout), source, 18);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        for (uint32_t b = 0; b < 18; ++b) {
            if (!r.host().Flag(1, b) || mbbsmodel::IsBad(source[static_cast<size_t>(d)], b)) continue;
            const uint32_t db = want[static_cast<size_t>(d)][b];
            for (uint32_t page : {0u, 3u, rig::kPages - 1})
                ASSERT_EQ("", FirstDifference(r.dev(d).PageData(db, page), std::vector<uint8_t>(
                                                                             r.ImagePage(b, page),
                                                                             r.ImagePage(b, page) + rig::kPageBytes)))
                    << "image block " << b << " page " << page;
        }
        // The block the socket's table names bad receives nothing.
        if (mbbsmodel::IsBad(source[static_cast<size_t>(d)], 7)) {
            for (uint32_t page = 0; page < rig::kPages; ++page) EXPECT_TRUE(r.dev(d).IsPageErased(7, page)) << page;
        }
        // A table read back keeps its entries at the next version; a fresh
        // socket gets its factory list at version 0.
        const bool found = source[static_cast<size_t>(d)].size() != kDevBad[static_cast<size_t>(d)].size();
        const auto t = TableBlocks(kDevBad[static_cast<size_t>(d)]);
        EXPECT_EQ("", FirstDifference(r.dev(d).PageData(t.first, 0),
                                      TablePage(source[static_cast<size_t>(d)], false, found ? 4 : 0)));
        EXPECT_EQ("", FirstDifference(r.dev(d).PageData(t.second, 0),
                                      TablePage(source[static_cast<size_t>(d)], true, found ? 4 : 0)));
    }
    EXPECT_EQ("", r.UnexpectedViolations());

    // Power-down re-scans (the tables just written) and finds the same.
    r.host().fail_reports.clear();
    ASSERT_TRUE(r.PowerDown()) << r.Errors();
    EXPECT_TRUE(r.LogLines("Inconsistent Bad Block Info").empty());
    EXPECT_TRUE(r.host().fail_reports.empty());
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(r.DebugHas("BB_TableAnalyzeResult dut " + std::to_string(d) + " BB-Table found"));
        std::string line = "Skt" + std::to_string(rig::SocketOfDut(d)) + " bad blocks= < " +
                           std::to_string(source[static_cast<size_t>(d)].size()) + ">";
        for (uint32_t b : source[static_cast<size_t>(d)]) line += " " + std::to_string(b) + ",";
        EXPECT_TRUE(r.Logged(line)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(MbbsBch4, MbbsBch4Reprogram, ::testing::ValuesIn(kReprograms),
                         [](const ::testing::TestParamInfo<ReprogramCase>& i) { return std::string(i.param.name); });

}  // namespace
