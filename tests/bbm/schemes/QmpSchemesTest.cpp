// The QMP partition schemes on the rig's table of cases: placement per DUT
// against a small model of the layout, the job flags, partitions short of
// good blocks, refused settings, and plain QMP end to end; then the mark
// tables, traces and host memory of each registration.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "BBMarkTable.h"
#include "ReplacementWalk.h"
#include "geometry.h"
#include "image_file.h"
#include "qmp/QmpEngine.h"
#include "bbm/schemes/PartitionRows.h"
#include "rig/SchemeTable.h"

namespace {

using partrows::Part;
using partrows::UNUSED;
using rigtest::SchemeCase;

const UL D = rig::kBlocks;

// The six registrations: id, setting prefix, shortage text, commits.
struct SchemeRow {
    UL id;
    const char* tag;
    const char* prefix;  // "QMP" or "IMP"
    const char* short_fmt;
    UL commits;
};

const SchemeRow kSchemes[] = {
    {0x1a, "Qmp", "QMP", "Not enough blocks in partition %d on SKT %d \n", 16},
    {0xd9, "Omap", "QMP", "Not enough blocks in partition %d on SKT %d \n", 16},
    {0xbe, "Quillet", "QMP", "Not enough blocks in partition %d on DUT%d \n", 16},
    {0x88, "Infinion", "IMP", "Not enough blocks in partition %d on DUT%d \n", 16},
    {0x69, "Marvell", "QMP", "Not enough blocks in partition %d on DUT%d \n", 0},
    {0xe7, "Brcm", "QMP", "Not enough blocks in partition %d on SKT %d \n", 16},
};

SchemeCase& WithPartitions(SchemeCase& c, const char* prefix, const std::vector<Part>& parts) {
    return partrows::WithPartitions(c, parts, prefix);
}

const auto QmpModel = partrows::PartitionModel;

// A row of a scheme: placement, every block's flag, the shortage lines and
// reports a partition short of good blocks gives on each DUT.
SchemeCase LayoutRow(const SchemeRow& s, const std::string& name, const std::vector<Part>& parts,
                     const std::array<std::vector<uint32_t>, 4>& bad) {
    SchemeCase c(std::string(s.tag) + "_" + name, s.id);
    WithPartitions(c, s.prefix, parts).Bad(bad).Blocks(D).Model(QmpModel(parts, false)).ProgBlocks(D).ReadBlocks(D);
    std::vector<bool> data(D, false);
    for (const Part& p : parts)
        for (UL k = 0; k < p.length; ++k) data[p.start + k] = true;
    for (UL b = 0; b < D; ++b) c.Flag(1, b, data[b]);
    for (int d = 0; d < 4; ++d) {
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            UL n = 0;
            for (uint32_t b : bad[static_cast<size_t>(d)]) n += p.start <= b && b <= p.end;
            if (n > p.end - p.start + 1 - p.length) {
                char line[96];
                std::snprintf(line, sizeof line, s.short_fmt, static_cast<int>(i), rig::SocketOfDut(d));
                c.Log(line).Report(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d));
            }
        }
    }
    return c;
}

struct Layout {
    const char* name;
    std::vector<Part> parts;
    std::array<std::vector<uint32_t>, 4> bad;
};

const Layout kLayouts[] = {
    // No partition: no block takes part.
    {"NoPartition", {}, {{{5}, {}, {}, {}}}},
    // {0, 99, 90}: block 3 bad moves image block 3 to 4 and 89 to 90; eleven
    // bad blocks in the window are one more than its reserve.
    {"OnePartition", {{0, 99, 90}}, {{{3}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {99, 500}}}},
    // The second partition has no reserve.
    {"SecondWithoutReserve", {{0, 9, 8}, {10, 49, 40}}, {{{}, {12}, {9, 10}, {8, 9, 10, 11}}}},
    // A bad block at Start, a run, a hole before partition 2, a partition
    // of length 0 and one ending at the last block.
    {"FourPatterns",
     {{1, 30, 20}, {40, 69, 25}, {70, 79, 0}, {900, 1023, 100}},
     {{{1, 2, 3}, {40, 41, 42, 43, 44, 45}, {1020, 1021, 1022, 1023}, {29, 30, 31, 69, 70, 900}}}},
    // All sixteen partitions, the last one short on DUT 1.
    {"SixteenPartitions",
     {{0, 9, 9}, {10, 69, 50}, {70, 99, 29}, {100, 149, 40}, {150, 199, 45}, {200, 299, 90}, {300, 399, 95},
      {400, 449, 40}, {450, 499, 50}, {500, 599, 80}, {600, 699, 99}, {700, 799, 100}, {800, 849, 49},
      {850, 899, 40}, {900, 999, 90}, {1000, 1023, 20}},
     {{{9}, {1000, 1001, 1002, 1003, 1004}, {}, {600}}}},
};

struct BadSetting {
    const char* name;
    std::vector<Part> parts;
    const char* message;
};

const BadSetting kBadSettings[] = {
    {"EndPastDevice", {{0, D + 1, 10}}, "Partition End Address exceeds device size."},
    {"EndEqualsDeviceBlocks", {{0, D, 10}}, "Partition End Address exceeds device size."},
    {"UsedWithEndUnset", {{0, UNUSED, 10}}, "Partition End Address exceeds device size."},
    {"StartAboveEnd", {{0, 9, 9}, {20, 15, 0}}, "Partition Start address exceeds end address."},
    {"LengthAboveSize", {{0, 9, 11}}, "Partition length exceeds partition size."},
    {"Overlap", {{0, 19, 10}, {15, 30, 10}}, "Partition overlap."},
    {"OverlapInTheReserve", {{0, 19, 10}, {19, 30, 10}}, "Partition overlap."},
    {"OutOfOrder", {{500, 599, 10}, {0, 99, 10}}, "Partition overlap."},
    {"Hole", {{0, 9, 9}, {UNUSED, UNUSED, 0}, {20, 29, 5}}, "Partition 3 is used after the unused partition 2."},
    {"FirstUnused", {{UNUSED, UNUSED, 0}, {20, 29, 5}}, "Partition 2 is used after the unused partition 1."},
};

// An image of `blocks` erased blocks, with one byte of data in page `page`
// of each of blocks `data` (a spare byte past the mark with `spare`).
std::vector<uint8_t> ImageWithData(uint32_t blocks, const std::vector<uint32_t>& data, uint32_t page = 0,
                                   bool spare = false) {
    std::vector<uint8_t> image(static_cast<size_t>(blocks) * rig::kBlockBytes, 0xFF);
    for (uint32_t b : data) image[rig::Rig::Offset(b, page) + (spare ? rig::kMainBytes + 20 : 100)] = 0x5A;
    return image;
}

// Image data the job would drop: partitions {0, 9, 8} (reserve 8 and 9) and
// {20, 49, 25} (reserve 45 to 49), a hole 10 to 19 between them and the
// blocks after 49 out of the job; an image holding data in any of them is
// refused, one erased there passes.
struct DropCase {
    const char* name;
    std::vector<uint32_t> data;
    uint32_t page;
    const char* message;  // "" passes
};

const std::vector<Part> kDropParts = {{0, 9, 8}, {20, 49, 25}};
const DropCase kDrops[] = {
    {"RefusesDataInAReserve", {0, 9}, 63, "Image block 9 lies in the reserve of partition 1 and holds data"},
    {"RefusesDataInTheLastReserve", {46}, 0, "Image block 46 lies in the reserve of partition 2 and holds data"},
    {"RefusesDataBetweenPartitions", {3, 15, 30}, 1, "Image block 15 lies outside the partitions' data and holds data"},
    {"RefusesDataAfterTheLastPartition", {60}, 0, "Image block 60 lies outside the partitions' data and holds data"},
    {"PassesWithDataOnlyInTheData", {0, 7, 20, 44}, 63, ""},
};

// All sixteen partitions used: fifteen of four blocks with three of data,
// and partition 16 {60, 69, 5}, its reserve 65 to 69 and the blocks from 70
// after it out of the job.
std::vector<Part> SixteenDropParts() {
    std::vector<Part> parts;
    for (UL n = 0; n < 15; ++n) parts.push_back({4 * n, 4 * n + 3, 3});
    parts.push_back({60, 69, 5});
    return parts;
}

const DropCase kTailDrops[] = {
    {"RefusesDataInTheReserveOfPartition16", {6, 66}, 0,
     "Image block 66 lies in the reserve of partition 16 and holds data"},
    {"RefusesDataAfterPartition16", {70}, 63, "Image block 70 lies outside the partitions' data and holds data"},
    {"PassesWithDataOnlyInSixteenPartitionsData", {0, 6, 58, 60, 64}, 0, ""},
};

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (const SchemeRow& s : kSchemes)
        for (const DropCase& d : kDrops) {
            SchemeCase c(std::string(s.tag) + "_" + d.name, s.id);
            WithPartitions(c, s.prefix, kDropParts).HostImage([d] { return ImageWithData(64, d.data, d.page); });
            if (*d.message)
                c.Fails(d.message);
            else
                c.Flag(1, 7, true).Flag(1, 8, false).Flag(1, 15, false).Flag(1, 44, true).Flag(1, 45, false);
            rows.push_back(c);
        }
    for (const SchemeRow& s : kSchemes)
        for (const DropCase& d : kTailDrops) {
            SchemeCase c(std::string(s.tag) + "_" + d.name, s.id);
            WithPartitions(c, s.prefix, SixteenDropParts()).HostImage([d] {
                return ImageWithData(72, d.data, d.page);
            });
            if (*d.message)
                c.Fails(d.message);
            else
                c.Flag(1, 64, true).Flag(1, 65, false).Flag(1, 69, false).Flag(1, 70, false).Flag(1, 1023, false);
            rows.push_back(c);
        }
    {
        // Below the first partition; a spare byte counts (the job programs
        // the spare area).
        SchemeCase below("Qmp_RefusesDataBelowTheFirstPartition", 0x1a);
        rows.push_back(WithPartitions(below, "QMP", {{2, 9, 6}})
                           .HostImage([] { return ImageWithData(30, {1, 2}); })
                           .Fails("Image block 1 lies outside the partitions' data and holds data"));
        SchemeCase spare("Qmp_RefusesSpareDataInAReserve", 0x1a);
        rows.push_back(WithPartitions(spare, "QMP", kDropParts)
                           .HostImage([] { return ImageWithData(64, {8}, 5, true); })
                           .Fails("Image block 8 lies in the reserve of partition 1 and holds data"));
    }
    for (const SchemeRow& s : kSchemes)
        for (const Layout& l : kLayouts) rows.push_back(LayoutRow(s, l.name, l.parts, l.bad));
    for (const SchemeRow& s : {kSchemes[0], kSchemes[3], kSchemes[4]})
        for (const BadSetting& b : kBadSettings) {
            SchemeCase c(std::string(s.tag) + "_Refuses" + b.name, s.id);
            rows.push_back(WithPartitions(c, s.prefix, b.parts).Fails(b.message));
        }
    {
        SchemeCase c("Qmp_MissingSetting", 0x1a);
        WithPartitions(c, "QMP", {{0, 9, 9}});
        c.settings.erase(std::find_if(c.settings.begin(), c.settings.end(),
                                      [](const auto& s) { return s.first == "QMP Partition 7 End"; }));
        rows.push_back(c.Fails("Missing parameter: QMP Partition 7 End"));
    }
    {
        // The host's answer to a shortage report decides, as for the base
        // checks: 0 fails the power-up.
        SchemeCase c("Qmp_ShortageAnsweredStop", 0x1a);
        WithPartitions(c, "QMP", {{1, 9, 9}, {10, 1023, 1000}});
        rows.push_back(c.Bad({{{3}, {}, {}, {}}})
                           .Answers({0})
                           .ScanStops()
                           .Log("Not enough blocks in partition 0 on SKT 4 \n")
                           .Report(AlgorithmTypes::READ, 0x1));
    }
    return rows;
}

// Plain QMP through a whole job: the programmed blocks are the data blocks
// (the image holds data in them alone).
std::vector<SchemeCase> Jobs() {
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}, {31, 39, 6}};
    SchemeCase c("Qmp_Job", 0x1a);
    WithPartitions(c, "QMP", parts)
        .Bad({{{3, 14}, {1, 2}, {}, {20, 21, 22, 35}}})
        .Model(QmpModel(parts, true))
        .EndToEnd(40)
        .JobDataOnlyIn(parts);
    SchemeCase brcm("Brcm_Job", 0xe7);
    WithPartitions(brcm, "QMP", parts)
        .Bad({{{}, {13, 31}, {5}, {}}})
        .Model(QmpModel(parts, true))
        .EndToEnd(40)
        .JobDataOnlyIn(parts);
    // A partition short of good blocks on DUT 2 fails that socket alone;
    // the others are programmed, and nothing reaches a block past the
    // window on the failed one.
    SchemeCase short_one("Qmp_JobShortOnOneSocket", 0x1a);
    WithPartitions(short_one, "QMP", parts)
        .Bad({{{3}, {}, {13, 14, 15, 16, 17}, {33}}})
        .Model(QmpModel(parts, true))
        .EndToEnd(40)
        .JobDataOnlyIn(parts)
        .JobFails(0x4);
    // Marvell's table codes spare bytes 0 and 5: an image erased there
    // passes the image check, and no flag commit is needed for the job.
    auto image = [] {
        std::vector<uint8_t> bytes = nandjob::SampleImage(nandjob::ServedGeometry(), 40).bytes;
        for (size_t page = 0; page < bytes.size() / rig::kPageBytes; ++page)
            bytes[page * rig::kPageBytes + rig::kMainBytes + 5] = 0xFF;
        return bytes;
    };
    SchemeCase marvell("Marvell_Job", 0x69);
    WithPartitions(marvell, "QMP", parts)
        .Bad({{{2}, {}, {31, 32}, {12}}})
        .Model(QmpModel(parts, true))
        .JobImage(image, 40)
        .EndToEnd(40)
        .JobDataOnlyIn(parts);
    return {c, brcm, short_one, marvell};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Qmp, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Qmp, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

void SetPartitions(rig::Rig& r, const char* prefix, const std::vector<Part>& parts) {
    SchemeCase c;
    WithPartitions(c, prefix, parts);
    for (const auto& s : c.settings) r.Set(s.first, s.second);
}

// The flags are committed after each partition's step, except by Marvell.
TEST(QmpSchemes, FlagCommits) {
    for (const SchemeRow& s : kSchemes) {
        rig::Rig r;
        SetPartitions(r, s.prefix, {{0, 99, 90}});
        BBMgrPtr m = r.BuildScheme(s.id);
        ASSERT_TRUE(m);
        ASSERT_TRUE(r.Run([&] { m->Initialize(); }));
        EXPECT_EQ(r.host().flags_commits, s.commits) << s.tag;
    }
}

// ---------------------------------------------------------------------------
// Mark tables.

struct MarkCase {
    const char* name;
    UL id;
    UL special, offset, masks;  // settings; special UNUSED = absent
    uint8_t width;
    UL page_size;      // main words
    UL spare_size;     // spare words
    bool device_mark;  // the algorithm told the scheme its mark (word 0)
    UL length;         // entries up to and with the end code
    std::vector<std::pair<UL, uint16_t>> codes;  // every other entry before the end: 0
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class QmpMarkTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(QmpMarkTable, Codes) {
    const MarkCase& c = GetParam();
    rig::Rig r;
    SetPartitions(r, c.id == 0x88 ? "IMP" : "QMP", {{0, 99, 90}});
    if (c.special != UNUSED) {
        r.Set("Special BB Mark Valid", c.special);
        r.Set("Bad Block Marker Offset", c.offset);
        r.Set("Bad Block Mark Masks", c.masks);
    }
    rig::SchemeGeometry g;
    g.width = c.width;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    BBMgrPtr s = r.BuildScheme(c.id, g);
    ASSERT_TRUE(s);
    if (c.device_mark) s->DeviceMarkSet(0, c.width == 8 ? bbmark::LOW_BAD : bbmark::WORD_BAD);
    ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
    EXPECT_NE(s->HasSpecialBBmark(), 0);
    const unsigned short* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (UL i = 0; i + 1 < c.length; ++i) {
        uint16_t want = 0;
        for (const auto& code : c.codes)
            if (code.first == i) want = code.second;
        EXPECT_EQ(t[i], want) << "entry " << i;
    }
    EXPECT_EQ(t[c.length - 1], 15) << "end code";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmpMarkTable,
    ::testing::Values(
        MarkCase{"Qmp2048", 0x1a, UNUSED, 0, 0, 8, 2048, 64, false, 64, {{0, 3}}},
        MarkCase{"QmpSpecialOffset5", 0x1a, 1, 5, 0, 8, 2048, 64, false, 64, {{0, 3}, {5, 3}}},
        // The device's own mark counts: every coded word must be erased.
        MarkCase{"QmpSpecialWithDeviceMark", 0x1a, 1, 5, 0, 8, 2048, 64, true, 64, {{0, 4}, {5, 4}}},
        MarkCase{"Qmp512", 0x1a, UNUSED, 0, 0, 8, 512, 16, false, 16, {{0, 3}, {5, 3}}},
        MarkCase{"Qmp16BitMasks2", 0x1a, 1, 4, 2, 16, 256, 8, false, 16, {{0, 5}, {4, 5}, {5, 5}}},
        MarkCase{"Qmp16BitMasks1", 0x1a, 1, 3, 1, 16, 1024, 32, false, 64, {{0, 3}, {3, 3}}},
        MarkCase{"Omap2048", 0xd9, UNUSED, 0, 0, 8, 2048, 64, false, 64, {{0, 3}}},
        MarkCase{"Omap512", 0xd9, UNUSED, 0, 0, 8, 512, 16, false, 16, {{0, 3}, {5, 3}}},
        MarkCase{"Quillet512", 0xbe, UNUSED, 0, 0, 8, 512, 16, false, 64, {{0, 3}, {5, 3}}},
        MarkCase{"Infinion8", 0x88, UNUSED, 0, 0, 8, 2048, 64, false, 55, {{0, 3}, {52, 3}, {53, 3}}},
        MarkCase{"Infinion16", 0x88, UNUSED, 0, 0, 16, 2048, 64, false, 29, {{0, 1}, {26, 1}, {27, 1}}},
        MarkCase{"InfinionWithDeviceMark", 0x88, UNUSED, 0, 0, 8, 2048, 64, true, 55, {{0, 4}, {52, 4}, {53, 4}}},
        MarkCase{"Marvell8", 0x69, UNUSED, 0, 0, 8, 2048, 64, false, 7, {{0, 3}, {5, 3}}},
        MarkCase{"Marvell16", 0x69, UNUSED, 0, 0, 16, 2048, 64, false, 7, {{0, 1}, {5, 1}}},
        MarkCase{"MarvellWithDeviceMark", 0x69, UNUSED, 0, 0, 8, 512, 16, true, 7, {{0, 4}, {5, 4}}},
        MarkCase{"BrcmSpecial", 0xe7, 1, 7, 0, 8, 2048, 64, false, 64, {{0, 3}, {7, 3}}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST(QmpSchemes, MarkOffsetPastTheTableIsRefused) {
    rig::Rig r;
    SetPartitions(r, "QMP", {{0, 99, 90}});
    r.Set("Special BB Mark Valid", 1);
    r.Set("Bad Block Marker Offset", 63);  // the end code's slot
    BBMgrPtr s = r.BuildScheme(0x1a);
    ASSERT_TRUE(s);
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    EXPECT_EQ(r.LastErrorCode(), static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(r.LastError(), "The bad block mark position 63 lies outside the mark table of 63 words");
}

TEST(QmpSchemes, InfinionHasNoMarkTableOnSmallPages) {
    rig::Rig r;
    SetPartitions(r, "IMP", {{0, 99, 90}});
    rig::SchemeGeometry small;
    small.page_size = 512;
    small.spare_size = 16;
    BBMgrPtr s = r.BuildScheme(0x88, small);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    BBMgrPtr large = r.BuildScheme(0x88);
    ASSERT_TRUE(large);
    EXPECT_NE(large->HasSpecialBBmark(), 0);
}

// ---------------------------------------------------------------------------
// Construction, traces and host memory.

struct TraceCase {
    UL id;
    const char* name;
    const char* trace;  // the destructor's first lines
};

TEST(QmpSchemes, DestructorsTraceTheirClassAndReturnHostMemory) {
    const TraceCase cases[] = {
        {0x1a, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0xd9, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0xbe, "Quillet Multiple Partition style", "BBMgr_QuilletMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x88, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x69, "Marvell File System", "BBMgr_Marvell: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0xe7, "QMP with BRCM ECC",
         "BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
    };
    for (const TraceCase& c : cases) {
        rig::Rig r;
        SetPartitions(r, c.id == 0x88 ? "IMP" : "QMP", {{0, 99, 90}});
        const size_t live = r.host().LiveAllocations();
        BBMgrPtr s = r.BuildScheme(c.id);
        ASSERT_TRUE(s) << c.name;
        EXPECT_TRUE(r.Logged(std::string("Bad blocking scheme = ") + c.name)) << c.name;
        ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
        ASSERT_TRUE(r.Run([&] { s->Initialize(); }));  // a second Initialize reuses the memory
        EXPECT_EQ(r.host().LiveAllocations(), live + 5) << c.name;  // four maps and the table
        const size_t before = r.DebugText().size();
        s.reset();
        EXPECT_EQ(r.DebugText().find(c.trace, before), before) << c.name << ": " << r.DebugText().substr(before);
        EXPECT_EQ(r.host().LiveAllocations(), live) << c.name;
    }
}

TEST(QmpSchemes, BrcmTracesItsConstructionAndInitialize) {
    rig::Rig r;
    SetPartitions(r, "QMP", {{0, 99, 90}});
    BBMgrPtr s = r.BuildScheme(0xe7);
    ASSERT_TRUE(s);
    EXPECT_TRUE(r.DebugHas("BBMgr_QMP_BRCM_ECC construct\n"));
    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    EXPECT_TRUE(r.DebugHas("BBMgr_QMP_BRCM_ECC Initialize()\n"));
}

// The replacement walk reads a scheme's own bad-block lists.
TEST(ReplacementWalk, OverASocketsList) {
    rig::Options o;
    o.bad = {{{}, {1020, 1022, 1023}, {}, {}}};
    rig::Rig r(o);
    SetPartitions(r, "QMP", {{0, 99, 90}});
    BBMgrPtr s = r.SchemeUp(0x1a);
    ASSERT_TRUE(s) << r.Errors();
    ReplacementWalk dut1(*s, 1, 1018, 5000);  // the area stops at the device end
    UL b = 0;
    std::vector<UL> got;
    while (dut1.Down(&b)) got.push_back(b);
    EXPECT_EQ(got, (std::vector<UL>{1021, 1019, 1018}));
    EXPECT_EQ(dut1.BadSkipped(), 3u);
    ReplacementWalk dut0(*s, 0, 1018, 1023);
    ASSERT_TRUE(dut0.Down(&b));
    EXPECT_EQ(b, 1023u);
}

}  // namespace

namespace {

// Through the whole algorithm: with "Special BB Mark Valid" the table codes
// the device's own mark word and the special one; a block its maker marked
// at the device's own word only is still found bad by the power-up scan.
TEST(QmpSchemes, SpecialMarkStillSeesTheDevicesOwnMark) {
    rig::Options o;
    o.scheme = 0x1a;
    SchemeCase c;
    WithPartitions(c, "QMP", {{0, 99, 90}, {100, 1023, 900}});
    o.settings = c.settings;
    o.settings.push_back({"Special BB Mark Valid", 1});
    o.settings.push_back({"Bad Block Marker Offset", 5});
    o.bad = {{{5, 200}, {}, {99}, {1000, 1001}}};
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    const unsigned short* t = LM_Phapi::m_BBMgr_p->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], bbmark::LOW_BAD);
    EXPECT_EQ(t[5], bbmark::LOW_BAD);
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 5, 200,")) << r.Errors();
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 1> 99,"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 2> 1000, 1001,"));
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 0>"));
}

}  // namespace
