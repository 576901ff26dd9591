// The QMP partition schemes built by id: placement per socket against a
// small model of the layout, the job flags, shortages, refused settings and
// the mark tables.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "bbm/BBTestSupport.h"
#include "ReplacementWalk.h"
#include "qmp/QmpEngine.h"

namespace bbtest {
namespace {

const UL UNUSED = 0xFFFFFFFFu;
const UL D = 1024;

struct Part {
    UL start, end, length;
};

// The six registrations: id, setting prefix, shortage text, commits.
struct SchemeRow {
    UL id;
    const char* prefix;  // "QMP" or "IMP"
    const char* short_fmt;
    UL commits;
};

const SchemeRow kSchemes[] = {
    {0x1a, "QMP", "Not enough blocks in partition %d on SKT %d \n", 16},
    {0xd9, "QMP", "Not enough blocks in partition %d on SKT %d \n", 16},
    {0xbe, "QMP", "Not enough blocks in partition %d on DUT%d \n", 16},
    {0x88, "IMP", "Not enough blocks in partition %d on DUT%d \n", 16},
    {0x69, "QMP", "Not enough blocks in partition %d on DUT%d \n", 0},
    {0xe7, "QMP", "Not enough blocks in partition %d on SKT %d \n", 16},
};

void PrintTo(const SchemeRow& r, std::ostream* os) { *os << "0x" << std::hex << r.id; }

void SetPartitions(sim::SimHost& host, const char* prefix, const std::vector<Part>& parts) {
    for (UL n = 1; n <= 16; ++n) {
        Part p = n <= parts.size() ? parts[n - 1] : Part{UNUSED, UNUSED, 0};
        char name[64];
        std::snprintf(name, sizeof name, "%s Partition %u Start", prefix, static_cast<unsigned>(n));
        host.SetSetting(name, p.start);
        std::snprintf(name, sizeof name, "%s Partition %u End", prefix, static_cast<unsigned>(n));
        host.SetSetting(name, p.end);
        std::snprintf(name, sizeof name, "%s Partition %u Length", prefix, static_cast<unsigned>(n));
        host.SetSetting(name, p.length);
    }
}

// The layout, written from its definition: image block Start + i of a
// partition goes to the (i+1)-th block at or above Start that the socket
// does not list bad; blocks outside every window are unmapped.
std::vector<UL> ModelMap(const std::vector<Part>& parts, const std::set<UL>& bad) {
    std::vector<UL> map(D, 0xFFFFFFFFu);
    for (const Part& p : parts) {
        std::vector<UL> good;
        for (UL b = p.start; good.size() < p.end - p.start + 1; ++b)
            if (!bad.count(b)) good.push_back(b);
        for (UL L = p.start; L <= p.end; ++L) map[L] = good[L - p.start];
    }
    return map;
}

// Blocks that take part: the data of the used partitions.
std::vector<bool> ModelFlags(const std::vector<Part>& parts) {
    std::vector<bool> in(D, false);
    for (const Part& p : parts)
        for (UL k = 0; k < p.length; ++k) in[p.start + k] = true;
    return in;
}

struct LayoutCase {
    const char* name;
    std::vector<Part> parts;
    std::vector<UL> bad[4];  // per DUT, ascending
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class QmpLayout : public SchemeTest,
                  public ::testing::WithParamInterface<std::tuple<SchemeRow, LayoutCase>> {};

TEST_P(QmpLayout, PlacementFlagsAndShortagesFollowTheModel) {
    const SchemeRow& scheme = std::get<0>(GetParam());
    const LayoutCase& c = std::get<1>(GetParam());
    SetPartitions(host, scheme.prefix, c.parts);
    host.SetFailPolicy(sim::SimHost::FailPolicy::kGoOn);
    BBMgrPtr s = BuildById(scheme.id);
    ASSERT_TRUE(s);
    host.evtlog.clear();
    std::vector<std::pair<uint16_t, UL>> reports;
    {
        std::set<UL> all;
        for (const auto& list : c.bad) all.insert(list.begin(), list.end());
        for (UL b : all) {
            uint16_t mask = 0;
            for (int d = 0; d < 4; ++d)
                if (std::count(c.bad[d].begin(), c.bad[d].end(), b)) mask = static_cast<uint16_t>(mask | (1u << d));
            reports.push_back({mask, b});
        }
    }
    InitAndReport(*s, reports);
    EXPECT_EQ(host.flags_commits, scheme.commits);

    // Flags: set by Initialize from the settings alone.
    const std::vector<bool> flags = ModelFlags(c.parts);
    for (UL b = 0; b < D; ++b) ASSERT_EQ(host.Flag(1, b), flags[b]) << "list 1, block " << b;

    int stop = -1;
    NoRaise([&] { stop = s->BadBlocksReadNotify(); });
    EXPECT_EQ(stop, 0);

    std::vector<std::string> want_log;
    std::vector<uint8_t> want_fail;
    for (int d = 0; d < 4; ++d) {
        const std::set<UL> bad(c.bad[d].begin(), c.bad[d].end());
        const std::vector<UL> model = ModelMap(c.parts, bad);
        for (UL b = 0; b < D; ++b) {
            UL phys[4] = {};
            s->BlockNumTranslate(b, phys);
            ASSERT_EQ(phys[d], model[b]) << "DUT " << d << ", block " << b;
        }
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const Part& p = c.parts[i];
            UL n = 0;
            for (UL b : bad) n += p.start <= b && b <= p.end;
            if (n > p.end - p.start + 1 - p.length) {
                char line[96];
                std::snprintf(line, sizeof line, scheme.short_fmt, static_cast<int>(i), 4 - d);
                want_log.push_back(line);
                want_fail.push_back(static_cast<uint8_t>(1u << d));
            }
        }
    }
    EXPECT_EQ(host.evtlog, want_log);
    ASSERT_EQ(host.fail_reports.size(), want_fail.size());
    for (size_t k = 0; k < want_fail.size(); ++k) {
        EXPECT_EQ(host.fail_reports[k].op, AlgorithmTypes::READ);
        EXPECT_EQ(host.fail_reports[k].mask, want_fail[k]);
        EXPECT_EQ(host.fail_reports[k].address, 0u);
        EXPECT_EQ(host.fail_reports[k].data, 1u);
    }
}

const LayoutCase kLayouts[] = {
    {"NoPartition", {}, {{5}, {}, {}, {}}},
    // One partition {0, 99, 90}: block 3 bad moves image block 3 to 4 and
    // 89 to 90; eleven bad blocks in the window are one too many.
    {"OnePartition",
     {{0, 99, 90}},
     {{3}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {99, 500}}},
    // Two partitions, the second without reserve.
    {"SecondWithoutReserve", {{0, 9, 8}, {10, 49, 40}}, {{}, {12}, {9, 10}, {8, 9, 10, 11}}},
    // A bad block at Start, a run of bad blocks, a hole before partition 2,
    // a partition of length 0 and one ending at the last block.
    {"FourSocketsFourPatterns",
     {{1, 30, 20}, {40, 69, 25}, {70, 79, 0}, {900, 1023, 100}},
     {{1, 2, 3}, {40, 41, 42, 43, 44, 45}, {1020, 1021, 1022, 1023}, {29, 30, 31, 69, 70, 900}}},
    // All sixteen partitions used, the last one short on DUT 1.
    {"SixteenPartitions",
     {{0, 9, 9}, {10, 69, 50}, {70, 99, 29}, {100, 149, 40}, {150, 199, 45}, {200, 299, 90}, {300, 399, 95},
      {400, 449, 40}, {450, 499, 50}, {500, 599, 80}, {600, 699, 99}, {700, 799, 100}, {800, 849, 49},
      {850, 899, 40}, {900, 999, 90}, {1000, 1023, 20}},
     {{0 + 9}, {1000, 1001, 1002, 1003, 1004}, {}, {600}}},
};

INSTANTIATE_TEST_SUITE_P(Schemes, QmpLayout, ::testing::Combine(::testing::ValuesIn(kSchemes), ::testing::ValuesIn(kLayouts)),
                         [](const ::testing::TestParamInfo<std::tuple<SchemeRow, LayoutCase>>& info) {
                             char id[16];
                             std::snprintf(id, sizeof id, "0x%x_", static_cast<unsigned>(std::get<0>(info.param).id));
                             return std::string(id) + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------
// The host's answer to a shortage report decides, as for the base checks.

TEST_F(SchemeTest, ShortageAnsweredWithStopFailsThePowerUp) {
    SetPartitions(host, "QMP", {{0, 9, 9}, {10, 1023, 1000}});
    host.SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    BBMgrPtr s = BuildById(0x1a);
    ASSERT_TRUE(s);
    InitAndReport(*s, {{0x1, 3}, {0x1, 4}});
    int stop = -1;
    NoRaise([&] { stop = s->BadBlocksReadNotify(); });
    EXPECT_EQ(stop, 1);
    ASSERT_EQ(host.fail_reports.size(), 1u);
    EXPECT_EQ(host.fail_reports[0].mask, 0x1);
}

// ---------------------------------------------------------------------------
// Settings that would be walked as counts or indexes are refused.

struct BadSettingCase {
    const char* name;
    std::vector<Part> parts;
    const char* message;
};

void PrintTo(const BadSettingCase& c, std::ostream* os) { *os << c.name; }

class QmpBadSettings : public SchemeTest, public ::testing::WithParamInterface<std::tuple<SchemeRow, BadSettingCase>> {};

TEST_P(QmpBadSettings, InitializeRefusesThem) {
    const SchemeRow& scheme = std::get<0>(GetParam());
    const BadSettingCase& c = std::get<1>(GetParam());
    SetPartitions(host, scheme.prefix, c.parts);
    BBMgrPtr s = BuildById(scheme.id);
    ASSERT_TRUE(s);
    sim::HostException e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(e.message, c.message);
    // Nothing was taken out of the job.
    for (UL b = 0; b < D; ++b) ASSERT_TRUE(host.Flag(1, b)) << b;
}

const BadSettingCase kBadSettings[] = {
    {"EndPastDevice", {{0, D + 1, 10}}, "Partition End Address exceeds device size."},
    {"EndEqualsDeviceBlocks", {{0, D, 10}}, "Partition End Address exceeds device size."},
    {"UsedWithEndUnset", {{0, UNUSED, 10}}, "Partition End Address exceeds device size."},
    {"StartAboveEnd", {{0, 9, 9}, {20, 15, 0}}, "Partition Start address exceeds end address."},
    {"LengthAboveSize", {{0, 9, 11}}, "Partition length exceeds partition size."},
    {"Overlap", {{0, 19, 10}, {15, 30, 10}}, "Partition overlap."},
    {"OverlapInTheReserve", {{0, 19, 10}, {19, 30, 10}}, "Partition overlap."},
    {"OutOfOrder", {{500, 599, 10}, {0, 99, 10}}, "Partition overlap."},
    {"HoleBeforeAUsedPartition",
     {{0, 9, 9}, {UNUSED, UNUSED, 0}, {20, 29, 5}},
     "Partition 3 is used after the unused partition 2."},
    {"FirstUnused", {{UNUSED, UNUSED, 0}, {20, 29, 5}}, "Partition 2 is used after the unused partition 1."},
};

INSTANTIATE_TEST_SUITE_P(Schemes, QmpBadSettings,
                         ::testing::Combine(::testing::Values(kSchemes[0], kSchemes[3], kSchemes[4]),
                                            ::testing::ValuesIn(kBadSettings)),
                         [](const ::testing::TestParamInfo<std::tuple<SchemeRow, BadSettingCase>>& info) {
                             char id[16];
                             std::snprintf(id, sizeof id, "0x%x_", static_cast<unsigned>(std::get<0>(info.param).id));
                             return std::string(id) + std::get<1>(info.param).name;
                         });

TEST_F(SchemeTest, MissingPartitionSettingIsNamed) {
    SetPartitions(host, "QMP", {{0, 9, 9}});
    host.ClearSetting("QMP Partition 7 End");
    BBMgrPtr s = BuildById(0x1a);
    ASSERT_TRUE(s);
    sim::HostException e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(e.message, "Missing parameter: QMP Partition 7 End");
}

// ---------------------------------------------------------------------------
// Mark tables.

struct MarkCase {
    const char* name;
    UL id;
    UL special, offset, masks;  // settings; special UNUSED = absent
    uint8_t width;
    UL page_size;               // main words
    UL spare_size;              // spare words
    bool device_mark;           // the algorithm told the scheme its mark (word 0, low byte)
    UL length;                  // entries up to and with the end code
    std::vector<std::pair<UL, uint16_t>> codes;  // every other entry before the end: 0
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class QmpMarkTable : public SchemeTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(QmpMarkTable, Codes) {
    const MarkCase& c = GetParam();
    SetPartitions(host, c.id == 0x88 ? "IMP" : "QMP", {{0, 99, 90}});
    if (c.special != UNUSED) {
        host.SetSetting("Special BB Mark Valid", c.special);
        host.SetSetting("Bad Block Marker Offset", c.offset);
        host.SetSetting("Bad Block Mark Masks", c.masks);
    }
    Geometry g;
    g.width = c.width;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    BBMgrPtr s = BuildById(c.id, g);
    ASSERT_TRUE(s);
    if (c.device_mark) s->DeviceMarkSet(0, c.width == 8 ? bbmark::LOW_BAD : bbmark::WORD_BAD);
    NoRaise([&] { s->Initialize(); });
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

TEST_F(SchemeTest, MarkOffsetPastTheTableIsRefused) {
    SetPartitions(host, "QMP", {{0, 99, 90}});
    host.SetSetting("Special BB Mark Valid", 1);
    host.SetSetting("Bad Block Marker Offset", 63);  // the end code's slot
    BBMgrPtr s = BuildById(0x1a);
    ASSERT_TRUE(s);
    sim::HostException e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(e.message, "The bad block mark position 63 lies outside the mark table of 63 words");
}

TEST_F(SchemeTest, InfinionHasNoMarkTableOnSmallPages) {
    SetPartitions(host, "IMP", {{0, 99, 90}});
    Geometry g;
    g.page_size = 512;
    g.spare_size = 16;
    BBMgrPtr small = BuildById(0x88, g);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->HasSpecialBBmark(), 0);
    BBMgrPtr large = BuildById(0x88);
    ASSERT_TRUE(large);
    EXPECT_NE(large->HasSpecialBBmark(), 0);
}

// ---------------------------------------------------------------------------
// Construction, traces and host memory.

struct TraceCase {
    UL id;
    const char* name;
    const char* trace;  // the destructor's lines, in order
};

TEST_F(SchemeTest, DestructorsTraceTheirClassAndReturnHostMemory) {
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
        SetPartitions(host, c.id == 0x88 ? "IMP" : "QMP", {{0, 99, 90}});
        host.evtlog.clear();
        const size_t live = host.LiveAllocations();
        BBMgrPtr s = BuildById(c.id);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(host.evtlog, std::vector<std::string>{std::string("Bad blocking scheme = ") + c.name});
        NoRaise([&] { s->Initialize(); });
        NoRaise([&] { s->Initialize(); });  // a second Initialize reuses the memory
        EXPECT_EQ(host.LiveAllocations(), live + 5) << c.name;  // four maps and the table
        EXPECT_EQ(s->NumBlocksProgGet(), D);
        EXPECT_EQ(s->NumBlocksReadGet(), D);
        debug.clear();
        s.reset();
        EXPECT_EQ(debug.find(c.trace), 0u) << c.name << ": " << debug;
        EXPECT_EQ(host.LiveAllocations(), live) << c.name;
    }
}

// The walk reads a scheme's own bad-block lists.
TEST_F(SchemeTest, ReplacementWalkOverASocketsList) {
    SetPartitions(host, "QMP", {{0, 99, 90}});
    BBMgrPtr s = BuildById(0x1a);
    ASSERT_TRUE(s);
    InitAndReport(*s, {{0x2, 1023}, {0x3, 1022}, {0x2, 1020}});
    ReplacementWalk dut1(*s, 1, 1018, 5000);  // the area stops at the device end
    UL b = 0;
    std::vector<UL> got;
    while (dut1.Down(&b)) got.push_back(b);
    EXPECT_EQ(got, (std::vector<UL>{1021, 1019, 1018}));
    EXPECT_EQ(dut1.BadSkipped(), 3u);
    ReplacementWalk dut2(*s, 2, 1018, 1023);
    ASSERT_TRUE(dut2.Down(&b));
    EXPECT_EQ(b, 1023u);
}

}  // namespace
}  // namespace bbtest
