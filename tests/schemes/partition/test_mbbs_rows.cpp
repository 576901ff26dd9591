// "Multi bad block scheme multi partition style" (0xf3): fixed places, block
// pairs and QMP skip by partition index.  Placement, program flags,
// shortages and refusals on the rig's table; which pages reach which socket;
// the mark table; a job on four devices.
#include <cstring>

#include "MbbsModel.h"
#include "rig/SchemeTable.h"

namespace {

using mbbsmodel::Layout;
using mbbsmodel::Part;
using mbbsmodel::WithParts;
using rigtest::SchemeCase;

const uint32_t kId = 0xf3;
const uint32_t D = rig::kBlocks;

// Fixed places 0-9, pairs 10-13, skip 14-39 (20 of data) and 50-159 (100).
const Layout kLayout = {{{0, 0, 10, 10}, {1, 10, 4, 4}, {2, 14, 20, 26}, {3, 50, 100, 110}}, 0, 1, 0, true};
const std::array<std::vector<uint32_t>, 4> kFour = {{{3, 12, 20}, {}, {11, 55, 56}, {5, 14, 1023}}};

// Partition 1 (pairs, data 8-11) begins in the reserve (4-9) of the
// fixed-place partition 0 (data 0-3): on DUT 1 the pair 8-9 is broken, so
// block 8 is written there by neither partition.
const Layout kInReserve = {{{0, 0, 4, 10}, {1, 8, 4, 10}}, 0, 1, 0, true};
const std::array<std::vector<uint32_t>, 4> kInReserveBad = {{{}, {9}, {8}, {5}}};

Layout Bbs0Is2() {
    Layout l = {{{0, 0, 10, 10}, {1, 10, 4, 4}, {2, 14, 20, 26}, {3, 50, 100, 110}}, 2, 1, 0, true};
    return l;
}
const Layout kBbs0Is2 = Bbs0Is2();

SchemeCase Row(const std::string& name, const Layout& l, const std::array<std::vector<uint32_t>, 4>& bad) {
    SchemeCase c(name, kId);
    WithParts(c, l.parts).Bad(bad).Blocks(200).Model(mbbsmodel::PlacementModel(l)).ProgBlocks(D).ReadBlocks(D);
    if (l.bbs0 != 0) c.Set("ALG_MBBS: BBS 0 partition", l.bbs0);
    if (l.bbs1 != 1) c.Set("ALG_MBBS: BBS 1 partition", l.bbs1);
    mbbsmodel::ExpectShortages(c, l, 200);
    return c;
}

// Data blocks of the used partitions take part; every other block is out.
SchemeCase& Flags(SchemeCase& c, const Layout& l) {
    std::vector<bool> in(D, false);
    for (const Part& p : l.parts)
        for (uint32_t k = 0; k < p.length; ++k) in[p.start + k] = true;
    for (uint32_t b = 0; b < D; ++b) c.Flag(1, b, in[b]);
    return c;
}

Layout With(Layout l, std::vector<Part> parts) {
    l.parts = std::move(parts);
    return l;
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    {
        SchemeCase c = Row("Mbbs_FourSockets", kLayout, kFour);
        rows.push_back(Flags(c, kLayout));
    }
    // Partition 0 unused, and a hole between partitions 1 and 3.
    {
        const Layout l = With(kLayout, {{1, 10, 4, 4}, {3, 50, 100, 110}});
        SchemeCase c = Row("Mbbs_HolesInTheNumbering", l, kFour);
        rows.push_back(Flags(c, l));
    }
    // Two fixed-place partitions: one without a good block ends the method
    // on that socket, the next fixed-place partition stays unwritten there.
    {
        Layout l = With(kLayout, {{0, 1, 4, 4}, {1, 5, 5, 5}, {2, 10, 4, 4}, {3, 14, 20, 26}});
        l.bbs0 = 1;
        l.bbs1 = 2;
        rows.push_back(Row("Mbbs_FixedPartitionWithoutGoodBlock", l, {{{}, {1, 2, 3, 4}, {}, {}}}));
    }
    rows.push_back(Row("Mbbs_NoGoodPair", kLayout, {{{}, {}, {10, 13}, {}}}));
    {
        SchemeCase c = Row("Mbbs_PartitionInTheReserveBelow", kInReserve, kInReserveBad);
        rows.push_back(Flags(c, kInReserve));
    }
    {
        // "ALG_MBBS: BBS 0 partition" 2 with BBS 1 at its default 1: no
        // partition holds pairs, partitions 0 to 2 keep their places, the
        // rest skip.
        SchemeCase c = Row("Mbbs_Bbs1BelowBbs0", kBbs0Is2, kFour);
        rows.push_back(Flags(c, kBbs0Is2));
    }
    rows.push_back(Row("Mbbs_SkipShortOfReserve", kLayout, {{{}, {}, {}, {14, 15, 16, 17, 18, 19, 39}}}));
    // A partition of size 0 among the fixed places has no good block.
    // Every socket is then short: the host stops the power-up.
    rows.push_back(
        Row("Mbbs_FixedSizeZero", With(kLayout, {{0, 0, 0, 0}, {2, 14, 20, 26}}), {{{}, {}, {}, {}}}).ScanStops());
    {
        SchemeCase c = Row("Mbbs_HostStopsOnShortage", kLayout, {{{}, {}, {10, 13}, {}}});
        rows.push_back(c.Answers({0}).ScanStops());
    }
    // Start and Length without Size: the partition is not used.
    {
        SchemeCase c("Mbbs_NoSizeNoPartition", kId);
        WithParts(c, {{0, 0, 10, 10}});
        c.Set("ALG_MBBS: Partition 2 Start", 14).Set("ALG_MBBS: Partition 2 Length", 20);
        const Layout l = With(kLayout, {{0, 0, 10, 10}});
        c.Bad(kFour).Blocks(40).Model(mbbsmodel::PlacementModel(l));
        rows.push_back(Flags(c, l));
    }
    // Refusals.
    auto refused = [&](const std::string& name, const std::vector<Part>& parts, const std::string& error) {
        SchemeCase c(name, kId);
        rows.push_back(WithParts(c, parts).Fails(error));
        return &rows.back();
    };
    refused("Mbbs_SizeBelowLength", {{0, 0, 10, 9}}, "Partition size too small for data.");
    refused("Mbbs_Partition1OverlapsPartition0", {{0, 0, 10, 10}, {1, 9, 4, 4}}, "Partition overlap.");
    refused("Mbbs_OverlapAcrossAHole", {{0, 0, 10, 10}, {3, 5, 4, 4}}, "Partition overlap.");
    refused("Mbbs_FixedPastTheDevice", {{0, 1000, 10, 30}}, "Partition End Address exceeds device size.");
    refused("Mbbs_PairsPastTheDevice", {{0, 0, 1, 1}, {1, 1020, 4, 6}}, "Partition End Address exceeds device size.");
    refused("Mbbs_StartPastTheDevice", {{4, D, 0, 0}}, "Partition End Address exceeds device size.");
    refused("Mbbs_OddPairSize", {{0, 0, 10, 10}, {1, 10, 4, 5}}, "Partition 1 holds block pairs: its size 5 is odd.");
    refused("Mbbs_Bbs0Beyond15", {{0, 0, 10, 10}}, "ALG_MBBS: BBS 0 partition 16 is above the last partition, 15.")
        ->Set("ALG_MBBS: BBS 0 partition", 16);
    refused("Mbbs_Bbs1Beyond15", {{0, 0, 10, 10}}, "ALG_MBBS: BBS 1 partition 4294967295 is above the last partition, 15.")
        ->Set("ALG_MBBS: BBS 1 partition", 0xFFFFFFFFu);
    // A partition may begin in the reserve of a fixed-place (or pair)
    // partition, which never writes its reserve, but not in that of a skip
    // partition, whose data move into it.
    refused("Mbbs_PartitionInASkipReserve", {{2, 14, 4, 10}, {3, 20, 4, 10}}, "Partition overlap.");
    {
        rig::SchemeGeometry g;
        g.width = 32;
        SchemeCase c("Mbbs_Width32", kId);
        rows.push_back(WithParts(c, kLayout.parts).Geometry(g).Fails("device data width specified niether 16 nor 8!?"));
    }
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Mbbs, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);

namespace {

void SetParts(rig::Rig& r, const Layout& l) {
    SchemeCase c;
    WithParts(c, l.parts);
    for (const auto& s : c.settings) r.Set(s.first, s.second);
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

// A page reaches a socket exactly where the model writes the block there.
TEST(Mbbs, PagesReachOnlyTheSocketsThatWriteTheBlock) {
    const struct {
        const char* name;
        const Layout& layout;
        const std::array<std::vector<uint32_t>, 4>& bad;
    } cases[] = {
        {"FourSockets", kLayout, kFour},
        {"PartitionInTheReserveBelow", kInReserve, kInReserveBad},
        {"Bbs1BelowBbs0", kBbs0Is2, kFour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Options o;
        o.bad = c.bad;
        rig::Rig r(o);
        SetParts(r, c.layout);
        if (c.layout.bbs0 != 0) r.Set("ALG_MBBS: BBS 0 partition", c.layout.bbs0);
        BBMgrPtr s = r.SchemeUp(kId);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_EQ(1, s->BBMDisturbBlankCheck());
        for (uint32_t b = 0; b < 60; ++b) {
            PageWindow win(b, 5);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(b, 5, mode, data, win.w); })) << r.Errors();
            for (int d = 0; d < 4; ++d) {
                const bool written = mbbsmodel::MapDut(c.layout, c.bad[static_cast<size_t>(d)], 60).written[b];
                const uint8_t* got = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
                EXPECT_EQ(written ? win.bytes.data() : nullptr, got) << "block " << b << " DUT " << d;
            }
        }
    }
}

TEST(Mbbs, MarkTableOfOneEntryPerSpareByte) {
    rig::Rig r;
    SetParts(r, kLayout);
    r.Set("Special BB Mark Valid", 1);
    r.Set("Bad Block Marker Offset", 5);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    ASSERT_EQ(1, s->HasSpecialBBmark());
    const unsigned short* t = s->GetSpecialBBmark();
    ASSERT_NE(nullptr, t);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(k == 0 || k == 5 ? 3 : k == 63 ? 15 : 0, t[k]) << k;
}

TEST(Mbbs, MapsGoBackToTheHost) {
    rig::Rig r;
    SetParts(r, kLayout);
    const size_t before = r.host().LiveAllocations();
    {
        BBMgrPtr s = r.SchemeUp(kId);
        ASSERT_TRUE(s) << r.Errors();
    }
    EXPECT_EQ(before, r.host().LiveAllocations());
    EXPECT_TRUE(r.DebugHas("BBMgr_MBBS_MPF: dtor\n"));
}

// The whole job on four devices: each block where the model puts it, the
// blocks a socket leaves out erased (the good half of a broken pair) or
// untouched (bad blocks), nothing anywhere else.
// The same with a pair partition beginning in the reserve of the
// fixed-place partition below it, and with BBS 0 at 2 and BBS 1 left at 1
// (no pairs).
class MbbsJob : public ::testing::TestWithParam<int> {};

TEST_P(MbbsJob, OnFourDevices) {
    const Layout layouts[] = {
        {{{0, 0, 10, 10}, {1, 10, 4, 4}, {2, 14, 20, 26}}, 0, 1, 0, true},
        {{{0, 0, 4, 10}, {1, 8, 4, 10}, {2, 18, 10, 16}}, 0, 1, 0, true},
        {{{0, 0, 10, 10}, {1, 10, 4, 4}, {2, 14, 20, 26}}, 2, 1, 0, true},
    };
    const std::array<std::vector<uint32_t>, 4> bads[] = {
        {{{3, 12, 20}, {}, {11, 30}, {5, 14, 35}}},
        {{{3, 9}, {}, {8, 20}, {5, 11, 30}}},
        {{{3, 12, 20}, {}, {11, 30}, {5, 14, 35}}},
    };
    const Layout& l = layouts[GetParam()];
    const std::array<std::vector<uint32_t>, 4>& bad = bads[GetParam()];
    rig::Options o;
    o.scheme = kId;
    o.bad = bad;
    SchemeCase c;
    WithParts(c, l.parts);
    if (l.bbs0 != 0) c.Set("ALG_MBBS: BBS 0 partition", l.bbs0);
    o.settings = c.settings;
    rig::Rig r(o);
    r.MakeImage(40, 7);
    rigtest::KeepDataOnlyIn(r, l.parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Erase()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.BlankCheck()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, 40))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, 40))) << r.Errors();
    rig::Placement placement;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const mbbsmodel::DutMap m = mbbsmodel::MapDut(l, bad[static_cast<size_t>(d)], 40);
        placement[static_cast<size_t>(d)].assign(40, rig::kNoBlock);
        for (uint32_t b = 0; b < 34; ++b) {
            // Only the data blocks take part (a reserve is out of the job).
            if (!r.host().Flag(1, b)) continue;
            if (!m.written[b]) {
                // A bad block is not touched (no violation below); the good
                // half of a broken pair stays erased.
                if (mbbsmodel::IsBad(bad[static_cast<size_t>(d)], b)) continue;
                for (uint32_t p = 0; p < rig::kPages; ++p)
                    ASSERT_TRUE(r.dev(d).IsPageErased(b, p)) << "block " << b << " page " << p;
                continue;
            }
            placement[static_cast<size_t>(d)][b] = m.block[b];
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                const uint8_t* have = r.dev(d).PageData(m.block[b], p);
                ASSERT_NE(nullptr, have) << "block " << b;
                ASSERT_EQ(0, std::memcmp(have, r.ImagePage(b, p), rig::kPageBytes)) << "block " << b << " page " << p;
            }
        }
    }
    EXPECT_EQ("", r.WrittenOutside(placement));
    EXPECT_EQ("", r.UnexpectedViolations());
}

std::string JobName(const ::testing::TestParamInfo<int>& i) {
    static const char* const kNames[] = {"Layout", "PartitionInTheReserveBelow", "Bbs1BelowBbs0"};
    return kNames[i.param];
}

INSTANTIATE_TEST_SUITE_P(Mbbs, MbbsJob, ::testing::Values(0, 1, 2), JobName);

}  // namespace
