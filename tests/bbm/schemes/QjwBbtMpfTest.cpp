// "Skip_QJW_BBT_MPF" (0xf4): the 16-partition layout (only the partitions'
// data blocks take part) with a two-copy QJW bad-block table in the two
// highest good blocks of every socket.  Placement, flags, shortages and
// refusals on the rig's table; the table pages byte for byte against a
// model of the format; a job that writes the tables onto four devices.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/QjwPages.h"
#include "bbm/schemes/PartitionRows.h"
#include "rig/SchemeTable.h"

namespace {

using partrows::Part;
using qjwpages::TableBlocks;
using rigtest::SchemeCase;

const uint32_t kId = 0xf4;
const uint32_t D = rig::kBlocks;

SchemeCase& WithAttributedPartitions(SchemeCase& c, const std::vector<Part>& parts) {
    partrows::WithPartitions(c, parts);
    for (UL n = 1; n <= 16; ++n) c.Set("QMP Partition " + std::to_string(n) + " Attribute", n);
    return c;
}

// Image block Start + i on the (i+1)-th good block at or above Start for
// the whole window (data only with `data_only`); D - 1 and D - 2 on the
// highest and the next good block.
rig::Model QjwMpfModel(std::vector<Part> parts, bool data_only) {
    return [parts, data_only](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = partrows::PartitionLayout(parts, data_only, bad, blocks);
        const auto t = TableBlocks(bad);
        if (blocks > D - 1) out[D - 1] = t.first;
        if (blocks > D - 2) out[D - 2] = t.second;
        return out;
    };
}

const std::array<std::vector<uint32_t>, 4> kFour = {{{3, 500}, {7, 1023}, {}, {9, 1021, 1022}}};
const std::vector<Part> kParts = {{0, 99, 90}, {100, 999, 800}};

SchemeCase LayoutRow(const std::string& name, const std::vector<Part>& parts,
                     const std::array<std::vector<uint32_t>, 4>& bad) {
    SchemeCase c(name, kId);
    WithAttributedPartitions(c, parts).Bad(bad).Blocks(D).Model(QjwMpfModel(parts, false)).ProgBlocks(D).ReadBlocks(D);
    std::vector<bool> in(D, false);
    for (const Part& p : parts)
        for (UL k = 0; k < p.length; ++k) in[p.start + k] = true;
    in[D - 1] = in[D - 2] = true;
    for (UL b = 0; b < D; ++b) c.Flag(1, b, in[b]);
    for (int d = 0; d < 4; ++d)
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            UL n = 0;
            for (uint32_t b : bad[static_cast<size_t>(d)]) n += p.start <= b && b <= p.end;
            if (n > p.end - p.start + 1 - p.length) {
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                              rig::SocketOfDut(d));
                c.Log(line).Report(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d));
            }
        }
    return c;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    rows.push_back(LayoutRow("QjwMpf_FourSockets", kParts, kFour));
    // No partition: only the two table blocks take part.
    rows.push_back(LayoutRow("QjwMpf_NoPartition", {}, kFour));
    // A window ending at the last block, its data clear of the tables; a
    // partition short of good blocks on DUT 1.
    rows.push_back(LayoutRow("QjwMpf_WindowToTheEnd", {{0, 9, 9}, {900, 1023, 100}}, {{{}, {5}, {1000}, {1021}}}));
    // An unused partition between used ones.
    rows.push_back(LayoutRow("QjwMpf_HoleBetween", {{0, 49, 45}, {partrows::UNUSED, partrows::UNUSED, 0}, {120, 199, 70}},
                             {{{3}, {}, {130, 131}, {49, 120}}}));
    {
        SchemeCase start("QjwMpf_StartBeyondDevice", kId);
        rows.push_back(WithAttributedPartitions(start, {{0, 9, 9}, {2000, 1019, 5}})
                           .Fails("Partition Start Address is invalid value."));
        SchemeCase length("QjwMpf_DataPastDevice", kId);
        rows.push_back(WithAttributedPartitions(length, {{1000, 1023, 25}}).Fails("Partition Length is invalid value."));
    }
    {
        // The highest 24 blocks bad: the tables go down onto the window's
        // data on that socket, which is failed.
        rig::SchemeGeometry g;
        g.blk_bad_max = 40;
        SchemeCase c("QjwMpf_TablesOnPartitionData", kId);
        WithAttributedPartitions(c, {{950, 1021, 50}});
        rows.push_back(c.Geometry(g)
                           .Bad({{{}, {}, Range(1000, 24), {}}})
                           .Log("No room for the bad block tables on Skt2")
                           .Report(AlgorithmTypes::READ, 0x4));
    }
    {
        SchemeCase c("QjwMpf_DataOnTheTableBlocks", kId);
        rows.push_back(WithAttributedPartitions(c, {{900, 1023, 123}})
                           .Fails("Partition data reach the last two blocks, which hold the bad block tables."));
        SchemeCase o("QjwMpf_Overlap", kId);
        rows.push_back(WithAttributedPartitions(o, {{0, 19, 10}, {15, 30, 10}}).Fails("Partition overlap."));
        SchemeCase m("QjwMpf_MissingAttribute", kId);
        WithAttributedPartitions(m, kParts);
        m.settings.erase(std::find_if(m.settings.begin(), m.settings.end(),
                                      [](const auto& s) { return s.first == "QMP Partition 5 Attribute"; }));
        rows.push_back(m.Fails("Missing parameter: QMP Partition 5 Attribute"));
        rig::SchemeGeometry g;
        g.page_size = 512;
        g.spare_size = 16;
        SchemeCase small("QjwMpf_OnlyLargePages", kId);
        rows.push_back(WithAttributedPartitions(small, kParts).Geometry(g).Fails("Not supported NAND GEOMETRY "));
    }
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(QjwMpf, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);

namespace {

using qjwpages::FirstDifference;
using qjwpages::HeaderPage;
using qjwpages::OnePageWindow;
using qjwpages::TablePage;

void SetPartitions(rig::Rig& r, const std::vector<Part>& parts) {
    SchemeCase c;
    WithAttributedPartitions(c, parts);
    for (const auto& s : c.settings) r.Set(s.first, s.second);
}

TEST(QjwMpf, TablePagesByteForByte) {
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    SetPartitions(r, kParts);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(48u, s->GetBadBlockMarkOffset());
    for (uint32_t block : {D - 1, D - 2}) {
        const uint32_t copy = block == D - 1 ? 0 : 1;
        for (uint32_t page : {0u, 1u}) {
            OnePageWindow win(block, page);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, page, mode, data, win.w); })) << r.Errors();
            ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block << " page " << page);
                const std::vector<uint32_t>& bad = kFour[static_cast<size_t>(d)];
                const std::vector<uint8_t> want =
                    page == 0 ? HeaderPage(copy, static_cast<uint32_t>(bad.size())) : TablePage(bad);
                ASSERT_NE(nullptr, data[d]);
                EXPECT_EQ("", FirstDifference(data[d], want));
            }
        }
        OnePageWindow win(block, 2);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 2, mode, data, win.w); })) << r.Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(win.bytes.data(), data[d]);
    }
}

TEST(QjwMpf, WorkSpaceTooSmall) {
    rig::Rig r;
    SetPartitions(r, kParts);
    r.host().SetWorkSpaceSize(0x8400 - 1);
    BBMgrPtr s = r.BuildScheme(kId);
    ASSERT_TRUE(s);
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    EXPECT_EQ(unsigned(EXC_WORKSPACE), r.LastErrorCode());
    EXPECT_EQ("Work Space not large enough, check Database !!!", r.LastError());
}

// The block maps go back to the host with the scheme.
TEST(QjwMpf, BlockMapsGoBackToTheHost) {
    rig::Rig r;
    SetPartitions(r, kParts);
    const size_t before = r.host().LiveAllocations();
    {
        BBMgrPtr s = r.SchemeUp(kId);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_EQ(before + 4, r.host().LiveAllocations());
    }
    EXPECT_EQ(before, r.host().LiveAllocations());
    EXPECT_TRUE(r.DebugHas("BBMgr_QJW_BBT_MPF: dtor\n"));
}

// Devices marked at spare byte 48, an image erased there; the job programs
// the partitions' data and the two table blocks.
TEST(QjwMpf, JobWritesThePartitionsAndTheTables) {
    rig::Options o;
    o.scheme = kId;
    o.bad = kFour;
    o.configure = [](int, sim::SimNandConfig& c) { c.bb_mark_offset = 48; };
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}};
    SchemeCase c;
    WithAttributedPartitions(c, parts);
    o.settings = c.settings;
    rig::Rig r(o);
    r.MakeImage(D, 11, 31);
    std::vector<uint8_t> image = r.image;
    for (uint32_t b = 0; b < 31; ++b)
        for (uint32_t p : {0u, 1u, rig::kPages - 1}) image[rig::Rig::Offset(b, p) + rig::kMainBytes + 48] = 0xFF;
    r.SetImage(std::move(image));
    rigtest::KeepDataOnlyIn(r, parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, D))) << r.Errors();
    rig::Placement want = rig::Expected(QjwMpfModel(parts, true), kFour, 31);
    EXPECT_EQ("", r.CompareDevices(0, 31, 0xF, &want));
    for (int d = 0; d < 4; ++d) {
        const std::vector<uint32_t>& bad = kFour[static_cast<size_t>(d)];
        EXPECT_EQ("", qjwpages::TablesOnDevice(r, d, bad, TableBlocks(bad))) << "DUT " << d;
    }
    std::vector<std::pair<int, uint32_t>> tables;
    for (int d = 0; d < 4; ++d) {
        const auto t = TableBlocks(kFour[static_cast<size_t>(d)]);
        tables.push_back({d, t.first});
        tables.push_back({d, t.second});
    }
    EXPECT_EQ("", r.WrittenOutside(want, 0xF, tables));
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
