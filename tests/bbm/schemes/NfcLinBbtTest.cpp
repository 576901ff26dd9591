// "Multi-Partition w NFC an BBT" (0xa0): the generic partition layout with a
// Linux-style table page per socket in page 0 of every programmed block of
// the last used partition, its first sector Reed-Solomon coded.  Rows on
// the rig's table, the table page byte for byte, and a job through the
// whole algorithm.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Codecs.h"
#include "geometry.h"
#include "image_file.h"
#include "bbm/schemes/PartitionRows.h"
#include "rig/SchemeTable.h"

namespace {

using partrows::Part;
using partrows::PartitionModel;
using partrows::PartitionOptions;
using partrows::WithPartitions;
using rigtest::SchemeCase;

const uint32_t kId = 0xa0;
const uint32_t D = rig::kBlocks;

// The table page of a socket from its definition (8-bit device).
std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    std::memcpy(&p[512], "Bbt0", 4);
    p[516] = 0x01;
    EccGenRs9(p.data(), &p[519]);
    return p;
}

const std::vector<Part> kParts = {{0, 99, 90}, {100, 199, 80}, {300, 1000, 600}};

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    SchemeCase c("LinBbt_ThreePartitions", kId);
    WithPartitions(c, kParts).Bad({{{3, 500}, {7}, {}, {9, 99, 1000}}}).Blocks(D).Model(PartitionModel(kParts, false));
    std::vector<bool> in(D, false);
    for (const Part& p : kParts)
        for (UL k = 0; k < p.length; ++k) in[p.start + k] = true;
    for (UL b = 0; b < D; ++b) c.Flag(1, b, in[b]);
    rows.push_back(c);
    {
        // An unused partition between used ones.
        const std::vector<Part> holes = {{0, 49, 45}, {partrows::UNUSED, partrows::UNUSED, 0}, {120, 199, 70}};
        SchemeCase h("LinBbt_HoleBetween", kId);
        WithPartitions(h, holes).Bad({{{3}, {}, {130, 131}, {49, 120}}}).Blocks(D).Model(PartitionModel(holes, false));
        std::vector<bool> data(D, false);
        for (const Part& p : holes)
            for (UL k = 0; p.start != partrows::UNUSED && k < p.length; ++k) data[p.start + k] = true;
        for (UL b = 0; b < D; ++b) h.Flag(1, b, data[b]);
        rows.push_back(h);
        SchemeCase start("LinBbt_StartBeyondDevice", kId);
        rows.push_back(WithPartitions(start, {{0, 9, 9}, {2000, 1019, 5}}).Fails("Partition Start Address is invalid value."));
        SchemeCase length("LinBbt_DataPastDevice", kId);
        rows.push_back(WithPartitions(length, {{1000, 1023, 25}}).Fails("Partition Length is invalid value."));
    }
    rig::SchemeGeometry big;
    big.dev_blocks = 4096;
    big.img_blocks = 4096;
    SchemeCase large("LinBbt_MoreBlocksThanTheTable", kId);
    rows.push_back(WithPartitions(large, kParts)
                       .Geometry(big)
                       .Fails("Multi-Partition w NFC an BBT describes at most 2048 blocks in its table."));
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(NfcLinBbt, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);

namespace {

struct PageOut {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(rig::kPageBytes, 0x5A);
};

bool Get(rig::Rig& r, BadBlockMgr& s, uint32_t block, uint32_t page, PageOut& out) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = out.bytes.data();
    w.end_data_p = out.bytes.data() + out.bytes.size() - 1;
    w.ImageOffsetSet(rig::Rig::Offset(block, page));
    w.stream_pos = IPI_STREAM_POS_NONE;
    return r.Run([&] { s.PageDataGet(block, page, out.mode, out.data, w); });
}

TEST(NfcLinBbt, TablePagesOnTheLastPartition) {
    rig::Options o;
    const std::array<std::vector<uint32_t>, 4> bad = {{{5, 6, 7}, {}, {1023}, {2, 300}}};
    o.bad = bad;
    rig::Rig r(o);
    SchemeCase c;
    WithPartitions(c, kParts);
    for (const auto& s : c.settings) r.Set(s.first, s.second);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    PageOut t;
    ASSERT_TRUE(Get(r, *s, 300, 0, t)) << r.Errors();
    ASSERT_EQ(t.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        ASSERT_NE(t.data[d], nullptr);
        const std::vector<uint8_t> want = TablePage(bad[static_cast<size_t>(d)]);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), t.data[d])) << "DUT " << d;
    }
    EXPECT_EQ(t.data[0][1], 0x03);  // blocks 5, 6 and 7 cleared
    EXPECT_TRUE(r.DebugHas("\n Location of BBT is Block# 300; page 0\n"));
    // Below the last partition, and pages other than 0, are the image's.
    for (const auto& bp : {std::make_pair(99u, 0u), std::make_pair(300u, 1u)}) {
        PageOut p;
        ASSERT_TRUE(Get(r, *s, bp.first, bp.second, p));
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(p.data[0], p.bytes.data());
    }
    // A page past the block is refused.
    PageOut p;
    EXPECT_FALSE(Get(r, *s, 300, rig::kPages, p));
    EXPECT_EQ(r.LastErrorCode(), static_cast<unsigned>(EXC_OUT_OF_RANGE));
}

TEST(NfcLinBbt, OnlyPartitionOneWritesNoTable) {
    rig::Rig r;
    SchemeCase c;
    WithPartitions(c, {{0, 99, 90}});
    for (const auto& s : c.settings) r.Set(s.first, s.second);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    for (uint32_t b : {0u, 50u, 89u}) {
        PageOut p;
        ASSERT_TRUE(Get(r, *s, b, 0, p));
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON) << b;
    }
    EXPECT_NE(s->FillBadBlocksWithZeros(), 0);
    EXPECT_NE(s->HasSpecialBBmark(), 0);
}

// With unused partitions before and between them: the last used partition
// carries the table unless it is the only used one.
TEST(NfcLinBbt, TablePartitionAmongHoles) {
    const UL U = partrows::UNUSED;
    const struct {
        const char* name;
        std::vector<Part> parts;
        uint32_t block;  // page 0 of this block
        bool table;
    } cases[] = {
        {"HoleBetween", {{0, 99, 90}, {U, U, 0}, {300, 399, 50}}, 300, true},
        {"OnlyPartitionThree", {{U, U, 0}, {U, U, 0}, {300, 399, 50}}, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Rig r;
        SchemeCase sc;
        WithPartitions(sc, c.parts);
        for (const auto& kv : sc.settings) r.Set(kv.first, kv.second);
        BBMgrPtr s = r.SchemeUp(kId);
        ASSERT_TRUE(s) << r.Errors();
        PageOut p;
        ASSERT_TRUE(Get(r, *s, c.block, 0, p)) << r.Errors();
        EXPECT_EQ(p.mode, c.table ? BadBlockMgr::DATA_MODE_PER_SOCKET : BadBlockMgr::DATA_MODE_COMMON);
        if (c.table) {
            const std::vector<uint8_t> want = TablePage({});
            EXPECT_TRUE(std::equal(want.begin(), want.end(), p.data[0]));
        } else {
            EXPECT_EQ(p.data[0], p.bytes.data());
        }
    }
}

// Through the whole algorithm: page 0 of each data block of the last
// partition holds the socket's table, the rest the image; bad blocks filled
// with zeros.
TEST(NfcLinBbt, JobWritesTheTablePages) {
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}};
    rig::Options o = PartitionOptions(kId, parts);
    const std::array<std::vector<uint32_t>, 4> bad = {{{3, 14}, {1, 2}, {}, {20, 21, 22}}};
    o.bad = bad;
    rig::Rig r(o);
    r.MakeImage(31, 5);
    std::vector<uint8_t> image = r.image;
    for (size_t page = 0; page < image.size() / rig::kPageBytes; ++page)
        image[page * rig::kPageBytes + rig::kMainBytes + 53] = 0xFF;
    r.SetImage(image);
    rigtest::KeepDataOnlyIn(r, parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, 31))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, 31))) << r.Errors();
    const rig::Placement want = rig::Expected(PartitionModel(parts, true), bad, 31);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const std::vector<uint8_t> table = TablePage(bad[static_cast<size_t>(d)]);
        for (uint32_t b = 0; b < 31; ++b) {
            const uint32_t dev = want[static_cast<size_t>(d)][b];
            if (dev == rig::kNoBlock) continue;
            for (uint32_t page = 0; page < rig::kPages; ++page) {
                const std::vector<uint8_t> got = r.dev(d).ReadPage(dev, page);
                const uint8_t* expect = (b >= 13 && page == 0) ? table.data() : r.ImagePage(b, page);
                ASSERT_TRUE(std::equal(got.begin(), got.end(), expect)) << "image block " << b << " page " << page;
            }
        }
    }
    std::vector<rig::Violation> fills;
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : bad[static_cast<size_t>(d)]) fills.push_back(rig::Fill(d, b));
    EXPECT_EQ("", r.UnexpectedViolations(fills));
    EXPECT_EQ("", r.WrittenOutside(want));
}

}  // namespace
