// QMP v2.1 ("Qualcomm Multiple Partition v2.1" and its second registration
// "QMP v2.1 Enhance") on the rig's table of cases: a partition count,
// partition settings numbered from 0, a data offset of whole blocks in front
// of device block 0; placement against a small model of the layout, the job
// flags, shortages, refused settings, the mark table, and a job end to end.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BBMarkTable.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const UL UNUSED = 0xFFFFFFFFu;
const UL D = rig::kBlocks;
const UL kIds[] = {0x73, 0x10a};

struct Part {
    UL start, end, length;
};

SchemeCase& WithPartitions(SchemeCase& c, const std::vector<Part>& parts, UL offset_blocks) {
    c.Set("QMP Max Partitions", static_cast<UL>(parts.size()));
    c.Set("QMP Data Offset", offset_blocks * rig::kBlockBytes);
    for (UL n = 0; n < parts.size(); ++n) {
        const std::string base = "QMP Partition " + std::to_string(n);
        c.Set(base + " Start", parts[n].start).Set(base + " End", parts[n].end).Set(base + " Length", parts[n].length);
    }
    return c;
}

// The layout from its definition: image block I holds device block I - d;
// data block i of a partition (image block Start + d + i) goes to the
// (i+1)-th block at or above Start the DUT does not list bad.  With
// `data_only` just the Length data blocks, else every image block of the
// window Start .. End (those below Start + d on the blocks in front of Start,
// one to one).
rig::Model V21Model(std::vector<Part> parts, UL d, bool data_only) {
    return [parts, d, data_only](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (const Part& p : parts) {
            if (p.start == UNUSED) continue;
            UL b = p.start;
            for (UL i = 0; i < p.length || (!data_only && p.start + d + i <= p.end); ++i, ++b) {
                while (std::binary_search(bad.begin(), bad.end(), b)) ++b;
                const UL image = p.start + d + i;
                if (image < blocks) out[image] = b < D ? b : rig::kNoBlock;
            }
            if (!data_only)
                for (UL k = 0; k < d && p.start + k <= p.end; ++k)
                    if (p.start + k >= d) out[p.start + k] = p.start + k - d;
        }
        return out;
    };
}

struct Layout {
    const char* name;
    std::vector<Part> parts;
    UL d;
    std::array<std::vector<uint32_t>, 4> bad;
};

const Layout kLayouts[] = {
    // One partition over the device; blocks 1000 to 1023 sit out.
    {"OneWindow", {{0, 1023, 1000}}, 0, {{{3}, {}, {1, 2, 4}, {500, 1023}}}},
    // Two blocks in front of the device: image blocks 0 and 1 sit out, image
    // block 2 is device block 0 (or the next good one); a bad block in front
    // of the second window (block 199) does not move its data.
    {"DataOffset", {{0, 99, 90}, {200, 299, 50}}, 2, {{{3}, {199}, {1, 200}, {98, 99, 250}}}},
    // An unused partition between used ones, with a Length of its own that
    // takes no block into the job.
    {"UnusedBetween", {{0, 49, 40}, {UNUSED, UNUSED, 7}, {100, 149, 10}}, 1, {{{}, {5}, {100}, {}}}},
    // Eleven bad blocks in a reserve of ten: the shortage is told and the
    // window still mapped (past its end).
    {"Short", {{0, 99, 90}, {100, 1023, 900}}, 0, {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {99}, {}}}},
};

SchemeCase LayoutRow(UL id, const Layout& l) {
    SchemeCase c(std::string(id == 0x73 ? "V21_" : "Enhance_") + l.name, id);
    WithPartitions(c, l.parts, l.d).Bad(l.bad).Blocks(D).Model(V21Model(l.parts, l.d, false)).ProgBlocks(D).ReadBlocks(D);
    std::vector<bool> data(D, false);
    for (const Part& p : l.parts)
        if (p.start != UNUSED)
            for (UL k = 0; k < p.length; ++k) data[p.start + l.d + k] = true;
    for (UL b = 0; b < D; ++b) c.Flag(1, b, data[b]);
    for (int dut = 0; dut < 4; ++dut)
        for (size_t i = 0; i < l.parts.size(); ++i) {
            const Part& p = l.parts[i];
            if (p.start == UNUSED) continue;
            UL n = 0;
            for (uint32_t b : l.bad[static_cast<size_t>(dut)]) n += p.start <= b && b <= p.end;
            if (n > p.end - p.start + 1 - p.length) {
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                              rig::SocketOfDut(dut));
                c.Log(line).Report(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut));
            }
        }
    return c;
}

struct BadSetting {
    const char* name;
    std::vector<Part> parts;
    UL offset_bytes;
    const char* message;
};

const BadSetting kBadSettings[] = {
    {"NoPartitions", {}, 0, "Image Error: Number of Partitions set to 0."},
    {"OffsetNotABlock", {{0, 99, 90}}, rig::kBlockBytes + 1,
     "This algorithm only supports data beginning at a block offset."},
    {"EndPastDevice", {{0, D + 1, 10}}, 0, "Partition End Address exceeds device size."},
    {"LengthAboveSize", {{0, 9, 11}}, 0, "Partition length exceeds partition size."},
    {"Overlap", {{0, 19, 10}, {15, 30, 10}}, 0, "Partition overlap."},
    // The data moved up by the offset would run past the window's End.
    {"DataPastEndWithOffset", {{0, 99, 99}}, 2 * rig::kBlockBytes,
     "Partition data moved by the data offset runs past the partition end."},
    {"OffsetBeyondDevice", {{0, 99, 10}}, D * rig::kBlockBytes, "The data offset lies beyond the device."},
};

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (UL id : kIds)
        for (const Layout& l : kLayouts) rows.push_back(LayoutRow(id, l));
    for (const BadSetting& b : kBadSettings) {
        SchemeCase c(std::string("V21_Refuses") + b.name, 0x73);
        WithPartitions(c, b.parts, 0);
        c.settings[1].second = b.offset_bytes;
        rows.push_back(c.Fails(b.message));
    }
    {
        // With two blocks in front of the device, image blocks 0 and 1 are
        // not the device's: their data is not judged.  Partition 0 {0, 9, 6}
        // holds image blocks 2 to 7; image block 9 (device block 7) is its
        // reserve, image block 12 lies between it and partition 1.
        const std::vector<Part> parts = {{0, 9, 6}, {20, 29, 5}};
        // The image is made when the row runs.
        auto image = [](std::vector<uint32_t> data) {
            return [data] {
                std::vector<uint8_t> bytes(40 * rig::kBlockBytes, 0xFF);
                for (uint32_t b : data) bytes[rig::Rig::Offset(b, 7) + 9] = 0x00;
                return bytes;
            };
        };
        SchemeCase front("V21_DataInFrontOfTheDeviceIsNotJudged", 0x73);
        WithPartitions(front, parts, 2).HostImage(image({0, 1, 2, 7, 22, 26})).Flag(1, 1, false).Flag(1, 7, true);
        rows.push_back(front);
        SchemeCase reserve("V21_RefusesDataInAReserve", 0x73);
        rows.push_back(WithPartitions(reserve, parts, 2)
                           .HostImage(image({0, 9}))
                           .Fails("Image block 9 lies in the reserve of partition 0 and holds data"));
        SchemeCase between("V21_RefusesDataBetweenPartitions", 0x10a);
        rows.push_back(WithPartitions(between, parts, 2)
                           .HostImage(image({12}))
                           .Fails("Image block 12 lies outside the partitions' data and holds data"));
    }
    {
        // The settings are numbered from 0: partition number 1 alone does
        // not define partition 0.
        SchemeCase c("V21_NumberedFromZero", 0x73);
        c.Set("QMP Max Partitions", 1).Set("QMP Data Offset", 0);
        c.Set("QMP Partition 1 Start", 0).Set("QMP Partition 1 End", 99).Set("QMP Partition 1 Length", 90);
        rows.push_back(c.Fails("Missing parameter: QMP Partition 0 Start"));
    }
    {
        // An unbounded count would size the partition arrays past any
        // layout: refused before anything is read.
        SchemeCase c("V21_CountTooLarge", 0x73);
        c.Set("QMP Max Partitions", 0x40000001u).Set("QMP Data Offset", 0);
        rows.push_back(c.Fails("QMP Max Partitions 1073741825 is above the 64 partitions supported."));
    }
    {
        SchemeCase c("V21_MissingOffset", 0x73);
        c.Set("QMP Max Partitions", 1);
        rows.push_back(c.Fails("Missing parameter: QMP Data Offset"));
    }
    return rows;
}

std::vector<SchemeCase> Jobs() {
    const std::vector<Part> parts = {{0, 12, 9}, {13, 30, 14}, {31, 39, 6}};
    SchemeCase plain("V21_Job", 0x73);
    WithPartitions(plain, parts, 0)
        .Bad({{{3, 14}, {1, 2}, {}, {20, 21, 22, 35}}})
        .Model(V21Model(parts, 0, true))
        .EndToEnd(40)
        .JobDataOnlyIn(parts);
    // One block in front of the device: every image block lands one device
    // block lower.  Image block 0 (in front of the device) keeps its data:
    // it is not the device's.
    SchemeCase offset("Enhance_JobWithOffset", 0x10a);
    WithPartitions(offset, parts, 1)
        .Bad({{{}, {13, 31}, {5}, {12}}})
        .Model(V21Model(parts, 1, true))
        .EndToEnd(40)
        .JobDataOnlyIn(parts, 1);
    offset.job_erased.erase(offset.job_erased.begin());
    return {plain, offset};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(QmpV21, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(QmpV21, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

struct MarkCase {
    const char* name;
    UL position;  // "BB Mark position", UNUSED = absent
    uint8_t width;
    UL page_size;  // main words
    UL spare_size;
    std::vector<std::pair<UL, uint16_t>> codes;  // entries 0 .. 62 not named: 0; 63 the end code
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class QmpV21MarkTable : public ::testing::TestWithParam<MarkCase> {};

// 64 entries whatever the page; the default position is word 5 on 8-bit
// 512-byte pages, else word 0; on 16-bit devices the setting counts bytes.
TEST_P(QmpV21MarkTable, Codes) {
    const MarkCase& c = GetParam();
    rig::Rig r;
    SchemeCase s;
    WithPartitions(s, {{0, 99, 90}}, 0);
    for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
    if (c.position != UNUSED) r.Set("BB Mark position", c.position);
    rig::SchemeGeometry g;
    g.width = c.width;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    BBMgrPtr m = r.BuildScheme(0x73, g);
    ASSERT_TRUE(m);
    ASSERT_TRUE(r.Run([&] { m->Initialize(); })) << r.Errors();
    EXPECT_NE(m->HasSpecialBBmark(), 0);
    const unsigned short* t = m->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (UL i = 0; i < 63; ++i) {
        uint16_t want = 0;
        for (const auto& code : c.codes)
            if (code.first == i) want = code.second;
        EXPECT_EQ(t[i], want) << "entry " << i;
    }
    EXPECT_EQ(t[63], 15);
}

INSTANTIATE_TEST_SUITE_P(Cases, QmpV21MarkTable,
                         ::testing::Values(MarkCase{"Absent2048", UNUSED, 8, 2048, 64, {{0, 3}}},
                                           MarkCase{"At5", 5, 8, 2048, 64, {{0, 3}, {5, 3}}},
                                           MarkCase{"Absent512", UNUSED, 8, 512, 16, {{5, 3}}},
                                           MarkCase{"At0On512", 0, 8, 512, 16, {{0, 3}, {5, 3}}},
                                           MarkCase{"Wide10Bytes", 10, 16, 1024, 32, {{0, 1}, {5, 1}}},
                                           MarkCase{"WideAbsent", UNUSED, 16, 256, 8, {{0, 1}}}),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Both registrations build the same scheme: its trace, its host memory.
TEST(QmpV21, BothRegistrationsAreTheSameScheme) {
    const std::pair<UL, const char*> regs[] = {{0x73, "Qualcomm Multiple Partition v2.1"},
                                               {0x10a, "QMP v2.1 Enhance"}};
    for (const auto& reg : regs) {
        rig::Rig r;
        SchemeCase s;
        WithPartitions(s, {{0, 99, 90}}, 0);
        for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
        const size_t live = r.host().LiveAllocations();
        BBMgrPtr m = r.BuildScheme(reg.first);
        ASSERT_TRUE(m) << reg.second;
        EXPECT_TRUE(r.Logged(std::string("Bad blocking scheme = ") + reg.second));
        ASSERT_TRUE(r.Run([&] { m->Initialize(); }));
        ASSERT_TRUE(r.Run([&] { m->Initialize(); }));
        EXPECT_EQ(r.host().LiveAllocations(), live + 5);  // four maps and the table
        EXPECT_EQ(r.host().flags_commits, 2u);            // one per Initialize
        const size_t before = r.DebugText().size();
        m.reset();
        EXPECT_EQ(r.DebugText().find("BBMgr_QualcommMPF_21: dtor\nBBMgr_Qualcomm: dtor\n", before), before);
        EXPECT_EQ(r.host().LiveAllocations(), live);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// "Zentriq K540 0.4": partition 0 one to one, block 7 reported per partition.

namespace {

// Partition 0 one to one (a bad block: none), the others as QMP v2.1.
rig::Model ZqModel(std::vector<Part> parts) {
    return [parts](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = V21Model({parts.begin() + 1, parts.end()}, 0, false)(dut, bad, blocks);
        for (UL L = parts[0].start; L <= parts[0].end && L < blocks; ++L)
            out[L] = std::binary_search(bad.begin(), bad.end(), L) ? rig::kNoBlock : L;
        return out;
    };
}

std::vector<SchemeCase> ZqRows() {
    std::vector<SchemeCase> rows;
    const std::vector<Part> parts = {{0, 8, 8}, {9, 99, 80}, {100, 199, 90}};
    {
        // Block 3 under partition 0's data on DUT 0: nothing is skipped, so
        // that socket is failed.
        SchemeCase c("Zq_BadBlockUnderPartition0", 0xb6);
        WithPartitions(c, parts, 0);
        rows.push_back(c.Bad({{{3}, {50}, {}, {150, 151}}})
                           .Blocks(200)
                           .Model(ZqModel(parts))
                           .Log("Block#3 of partition 0 is bad on DUT4 \n")
                           .Report(AlgorithmTypes::READ, 0x1));
    }
    {
        // Block 7 bad (in partition 0's window, past its data) with two
        // further partitions: two lines and two reports.
        const std::vector<Part> p7 = {{0, 8, 5}, {9, 99, 80}, {100, 199, 90}};
        SchemeCase c("Zq_Block7Bad", 0xb6);
        WithPartitions(c, p7, 0);
        rows.push_back(c.Bad({{{}, {7}, {}, {}}})
                           .Blocks(200)
                           .Model(ZqModel(p7))
                           .Log("Block#7 is bad on DUT3 \n")
                           .Report(AlgorithmTypes::READ, 0x2)
                           .Report(AlgorithmTypes::READ, 0x2));
    }
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(ZqK540, SchemeRows, ::testing::ValuesIn(ZqRows()), rigtest::RowName);

namespace {

TEST(ZqK540, WideDevicesMarkTheWordTheSettingNames) {
    rig::Rig r;
    SchemeCase s;
    WithPartitions(s, {{0, 99, 90}}, 0);
    for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
    r.Set("BB Mark position", 10);
    rig::SchemeGeometry g;
    g.width = 16;
    g.page_size = 1024;
    g.spare_size = 32;
    BBMgrPtr m = r.BuildScheme(0xb6, g);
    ASSERT_TRUE(m);
    ASSERT_TRUE(r.Run([&] { m->Initialize(); })) << r.Errors();
    const unsigned short* t = m->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[10], 1);
    EXPECT_EQ(t[5], 0);
    const size_t before = r.DebugText().size();
    m.reset();
    EXPECT_EQ(r.DebugText().find("BBMgr_ZQ_K540_04: dtor\n", before), before);
}

}  // namespace
