// The generic multiple-partition schemes ("Generic Multiple Partition",
// "X-Loader Skip", "NFC MPF") on the rig's table of cases: placement per DUT
// against a small model of the layout, the job flags (only the partitions'
// data blocks take part, whatever the host had), shortages, refused
// settings, the mark tables, the zero fill, and jobs end to end.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BBMarkTable.h"
#include "geometry.h"
#include "image_file.h"
#include "bbm/schemes/PartitionRows.h"
#include "rig/SchemeTable.h"

namespace {

using partrows::Part;
using partrows::PartitionModel;
using partrows::UNUSED;
using partrows::WithPartitions;
using rigtest::SchemeCase;

const UL D = rig::kBlocks;

struct SchemeRow {
    UL id;
    const char* tag;
    const char* name;
};

const SchemeRow kSchemes[] = {
    {0x74, "Generic", "Generic Multiple Partition"},
    {0x72, "XLoader", "X-Loader Skip"},
    {0x81, "Nfc", "NFC MPF"},
};

struct Layout {
    const char* name;
    std::vector<Part> parts;
    std::array<std::vector<uint32_t>, 4> bad;
};

const Layout kLayouts[] = {
    {"NoPartition", {}, {{{5}, {}, {}, {}}}},
    {"OnePartition", {{0, 99, 90}}, {{{3}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {99, 500}}}},
    // A partition without reserve, a hole, one ending at the last block.
    {"ThreePartitions", {{1, 30, 20}, {40, 69, 30}, {900, 1023, 100}}, {{{1, 2, 3}, {41}, {1020, 1023}, {29, 30, 69}}}},
    // Unused partitions between and before used ones: each used partition's
    // data blocks take part, nothing of the holes.
    {"HoleBetween", {{0, 49, 45}, {UNUSED, UNUSED, 0}, {120, 199, 70}}, {{{3}, {}, {130, 131}, {49, 120}}}},
    {"HoleFirst", {{UNUSED, UNUSED, 0}, {UNUSED, UNUSED, 0}, {10, 19, 8}, {UNUSED, UNUSED, 0}, {30, 39, 10}},
     {{{12}, {}, {}, {30}}}},
    // Data up to the last block: Start + Length equal to the device blocks.
    {"DataToTheLastBlock", {{1000, 1023, 24}}, {{{}, {}, {}, {}}}},
};

SchemeCase LayoutRow(const SchemeRow& s, const Layout& l) {
    SchemeCase c(std::string(s.tag) + "_" + l.name, s.id);
    WithPartitions(c, l.parts).Bad(l.bad).Blocks(D).Model(PartitionModel(l.parts, false)).ProgBlocks(D).ReadBlocks(D);
    std::vector<bool> data(D, false);
    for (const Part& p : l.parts)
        for (UL k = 0; k < p.length; ++k) data[p.start + k] = true;
    for (UL b = 0; b < D; ++b) c.Flag(1, b, data[b]);
    for (int d = 0; d < 4; ++d)
        for (size_t i = 0; i < l.parts.size(); ++i) {
            const Part& p = l.parts[i];
            UL n = 0;
            for (uint32_t b : l.bad[static_cast<size_t>(d)]) n += p.start <= b && b <= p.end;
            if (n > p.end - p.start + 1 - p.length) {
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                              rig::SocketOfDut(d));
                c.Log(line).Report(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d));
            }
        }
    return c;
}

struct BadSetting {
    const char* name;
    std::vector<Part> parts;
    const char* message;
};

const BadSetting kBadSettings[] = {
    {"EndPastDevice", {{0, D + 1, 10}}, "Partition End Address exceeds device size."},
    {"EndEqualsDeviceBlocks", {{0, D, 10}}, "Partition End Address exceeds device size."},
    {"StartAboveEnd", {{0, 9, 9}, {20, 15, 0}}, "Partition Start address exceeds end address."},
    {"LengthAboveSize", {{0, 9, 11}}, "Partition length exceeds partition size."},
    {"Overlap", {{0, 19, 10}, {15, 30, 10}}, "Partition overlap."},
    {"OverlapAcrossAHole", {{0, 19, 10}, {UNUSED, UNUSED, 0}, {15, 30, 10}}, "Partition overlap."},
    // The range texts: a Start beyond the device, data past its end (Start
    // + Length one more than the device blocks); the End of every partition
    // is checked first.
    {"StartBeyondDevice", {{0, 9, 9}, {2000, 1019, 5}}, "Partition Start Address is invalid value."},
    {"DataPastDevice", {{1000, 1023, 25}}, "Partition Length is invalid value."},
    {"EndBeforeStartAndLength", {{2000, 1019, 5}, {0, D + 1, 10}}, "Partition End Address exceeds device size."},
};

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (const SchemeRow& s : kSchemes)
        for (const Layout& l : kLayouts) rows.push_back(LayoutRow(s, l));
    for (const SchemeRow& s : kSchemes)
        for (const BadSetting& b : kBadSettings) {
            SchemeCase c(std::string(s.tag) + "_Refuses" + b.name, s.id);
            rows.push_back(WithPartitions(c, b.parts).Fails(b.message));
        }
    {
        // An unused partition is neither checked, flagged nor mapped.
        SchemeCase c("Generic_UnusedIgnoresItsValues", 0x74);
        WithPartitions(c, {{0, 9, 9}});
        for (auto& kv : c.settings)
            if (kv.first == "QMP Partition 2 Length") kv.second = 5000;
        rows.push_back(c.Flag(1, 8, true).Flag(1, 9, false).Flag(1, 500, false));
    }
    {
        SchemeCase c("Nfc_MissingSetting", 0x81);
        WithPartitions(c, {{0, 9, 9}});
        c.settings.erase(std::find_if(c.settings.begin(), c.settings.end(),
                                      [](const auto& s) { return s.first == "QMP Partition 16 Length"; }));
        rows.push_back(c.Fails("Missing parameter: QMP Partition 16 Length"));
    }
    return rows;
}

std::vector<SchemeCase> Jobs() {
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}, {31, 39, 6}};
    SchemeCase generic("Generic_Job", 0x74);
    WithPartitions(generic, parts)
        .Bad({{{3, 14}, {1, 2}, {}, {20, 21, 22, 35}}})
        .Model(PartitionModel(parts, true))
        .EndToEnd(40)
        .JobDataOnlyIn(parts);
    // The devices' bad blocks are filled with zeros.
    const std::array<std::vector<uint32_t>, 4> bad = {{{3}, {}, {13, 31}, {5, 6}}};
    // Its table codes spare byte 53 as well: an image erased there passes
    // the image check.
    auto image = [] {
        std::vector<uint8_t> bytes = nandjob::SampleImage(nandjob::ServedGeometry(), 40).bytes;
        for (size_t page = 0; page < bytes.size() / rig::kPageBytes; ++page)
            bytes[page * rig::kPageBytes + rig::kMainBytes + 53] = 0xFF;
        return bytes;
    };
    SchemeCase nfc("Nfc_JobFillsBadBlocks", 0x81);
    WithPartitions(nfc, parts)
        .Bad(bad)
        .Model(PartitionModel(parts, true))
        .JobImage(image, 40)
        .EndToEnd(40)
        .JobDataOnlyIn(parts);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : bad[static_cast<size_t>(d)]) nfc.Allow(rig::Fill(d, b));
    // Unused partitions before and between the used ones.
    const std::vector<Part> holes = {{UNUSED, UNUSED, 0}, {1, 12, 9}, {UNUSED, UNUSED, 0}, {20, 39, 10}};
    SchemeCase hole("Generic_JobWithHoles", 0x74);
    WithPartitions(hole, holes)
        .Bad({{{3, 22}, {1, 2}, {}, {20, 21, 35}}})
        .Model(PartitionModel(holes, true))
        .EndToEnd(40)
        .JobDataOnlyIn(holes);
    return {generic, nfc, hole};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(GenericMpf, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(GenericMpf, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

struct MarkCase {
    const char* name;
    UL id;
    uint8_t width;
    UL page_size, spare_size;
    bool handed_out;  // HasSpecialBBmark
    UL length;        // entries up to and with the end code
    std::vector<std::pair<UL, uint16_t>> codes;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class GenericMpfMarkTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(GenericMpfMarkTable, Codes) {
    const MarkCase& c = GetParam();
    rig::Rig r;
    SchemeCase s;
    WithPartitions(s, {{0, 99, 90}});
    for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
    rig::SchemeGeometry g;
    g.width = c.width;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    BBMgrPtr m = r.BuildScheme(c.id, g);
    ASSERT_TRUE(m);
    ASSERT_TRUE(r.Run([&] { m->Initialize(); })) << r.Errors();
    EXPECT_EQ(m->HasSpecialBBmark() != 0, c.handed_out);
    EXPECT_EQ(m->FillBadBlocksWithZeros() != 0, c.id == 0x81);
    const unsigned short* t = m->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (UL i = 0; i + 1 < c.length; ++i) {
        uint16_t want = 0;
        for (const auto& code : c.codes)
            if (code.first == i) want = code.second;
        EXPECT_EQ(t[i], want) << "entry " << i;
    }
    EXPECT_EQ(t[c.length - 1], 15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenericMpfMarkTable,
    ::testing::Values(MarkCase{"Generic8Large", 0x74, 8, 2048, 64, false, 7, {{0, 3}, {5, 3}}},
                      MarkCase{"Generic8Small", 0x74, 8, 512, 16, true, 7, {{0, 3}, {5, 3}}},
                      MarkCase{"Generic16Small", 0x74, 16, 256, 8, true, 7, {{0, 1}, {5, 1}}},
                      MarkCase{"XLoaderSmall", 0x72, 8, 512, 16, true, 7, {{0, 3}, {5, 3}}},
                      MarkCase{"Nfc8Large", 0x81, 8, 2048, 64, true, 55, {{0, 3}, {53, 3}}},
                      MarkCase{"Nfc16", 0x81, 16, 1024, 32, true, 7, {{0, 1}, {5, 1}}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST(GenericMpf, TracesAndHostMemory) {
    for (const SchemeRow& s : kSchemes) {
        rig::Rig r;
        SchemeCase c;
        WithPartitions(c, {{0, 99, 90}});
        for (const auto& kv : c.settings) r.Set(kv.first, kv.second);
        const size_t live = r.host().LiveAllocations();
        BBMgrPtr m = r.BuildScheme(s.id);
        ASSERT_TRUE(m) << s.name;
        EXPECT_TRUE(r.Logged(std::string("Bad blocking scheme = ") + s.name));
        ASSERT_TRUE(r.Run([&] { m->Initialize(); }));
        ASSERT_TRUE(r.Run([&] { m->Initialize(); }));  // keeps the maps and the table
        EXPECT_EQ(r.host().LiveAllocations(), live + 5) << s.name;
        EXPECT_EQ(r.host().flags_commits, 0u) << s.name;
        const size_t before = r.DebugText().size();
        m.reset();
        EXPECT_EQ(r.DebugText().find("BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\n", before), before) << s.name;
        EXPECT_EQ(r.host().LiveAllocations(), live) << s.name;
    }
}

}  // namespace
