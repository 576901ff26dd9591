// The "Skip with Partition style" schemes (0x42, 0x78, 0x95, 0xd7) on the
// rig's table of cases: partitions in pages, placement per DUT against a
// small model (skip inside each partition), the job flags of each relative,
// shortages, refused settings, the pair range of the V21 style, the mark
// table, the boot copies of 0x78, and jobs end to end.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BBMarkTable.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const UL D = rig::kBlocks;
const UL P = rig::kPages;

// A partition in pages, as the settings give it.
struct Part {
    UL start_page, end_page, length_pages;
    UL start() const { return start_page / P; }
    UL end() const { return end_page / P; }
    UL length() const { return (length_pages + P - 1) / P; }
};

// A partition of whole blocks.
Part Blocks(UL start, UL end, UL length) { return {start * P, end * P + P - 1, length * P}; }

SchemeCase& WithPartitions(SchemeCase& c, const std::vector<Part>& parts) {
    c.Set("SMP Partition Number", static_cast<UL>(parts.size()));
    for (UL n = 1; n <= parts.size(); ++n) {
        const std::string base = "SMP Partition " + std::to_string(n);
        c.Set(base + " Start", parts[n - 1].start_page)
            .Set(base + " End", parts[n - 1].end_page)
            .Set(base + " Length", parts[n - 1].length_pages);
    }
    return c;
}

// Image block start + i of a partition on the (i+1)-th block at or above
// start the DUT does not list bad, for the whole window; `data_only`: the
// length data blocks alone (and the first window whole when it keeps its
// reserve in the job).
rig::Model SmpModel(std::vector<Part> parts, bool data_only, bool first_whole = false) {
    return [parts, data_only, first_whole](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            const UL last = data_only && !(i == 0 && first_whole) ? p.start() + p.length() : p.end() + 1;
            UL b = p.start();
            for (UL L = p.start(); L < last; ++L, ++b) {
                while (std::binary_search(bad.begin(), bad.end(), b)) ++b;
                if (L < blocks) out[L] = b < D ? b : rig::kNoBlock;
            }
        }
        return out;
    };
}

struct SchemeRow {
    UL id;
    const char* tag;
    bool first_whole;  // the first partition's reserve stays in the job
};

const SchemeRow kSchemes[] = {{0x42, "Smp", false}, {0x95, "NoOmap", false}, {0xd7, "V21", false}};

struct Layout {
    const char* name;
    std::vector<Part> parts;
    std::array<std::vector<uint32_t>, 4> bad;
};

const Layout kLayouts[] = {
    // Blocks 0 to 3 with 3 data blocks, blocks 4 to 1023 with 938 (60000
    // pages rounded up): block 3 and blocks 942 to 1023 sit out.
    {"PagesRounded", {{0, 255, 192}, {256, 65535, 60000}}, {{{5, 6, 9}, {}, {2}, {3, 1000}}}},
    // A hole between partitions and blocks past the last one sit out; a
    // partition without reserve is short on DUT 1.
    {"Holes", {Blocks(2, 9, 6), Blocks(20, 29, 10), Blocks(100, 199, 90)}, {{{2, 3}, {25}, {}, {150, 151, 152}}}},
    {"NoPartition", {}, {{{5}, {}, {}, {}}}},
};

SchemeCase LayoutRow(const SchemeRow& s, const Layout& l) {
    SchemeCase c(std::string(s.tag) + "_" + l.name, s.id);
    WithPartitions(c, l.parts).Bad(l.bad).Blocks(D).Model(SmpModel(l.parts, false)).ProgBlocks(D).ReadBlocks(D);
    std::vector<bool> in(D, false);
    for (size_t i = 0; i < l.parts.size(); ++i) {
        const Part& p = l.parts[i];
        const UL n = (i == 0 && s.first_whole) ? p.end() - p.start() + 1 : p.length();
        for (UL k = 0; k < n; ++k) in[p.start() + k] = true;
    }
    for (UL b = 0; b < D; ++b) c.Flag(1, b, in[b]);
    for (int d = 0; d < 4; ++d)
        for (size_t i = 0; i < l.parts.size(); ++i) {
            const Part& p = l.parts[i];
            UL n = 0;
            for (uint32_t b : l.bad[static_cast<size_t>(d)]) n += p.start() <= b && b <= p.end();
            if (n > p.end() - p.start() + 1 - p.length()) {
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                              rig::SocketOfDut(d));
                c.Log(line).Report(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d));
            }
        }
    return c;
}

// The pair walk of the V21 style over a range inside partition 1 (blocks 0
// to 99, 80 data blocks): image block -> device block on DUT 0.
rig::Model PairModel(UL first, UL last) {
    return [first, last](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](UL b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        UL b = 0;
        for (UL L = 0; L < 100 && L < blocks;) {
            if (L == first) {
                for (; L + 1 <= last; L += 2, b += 2) {
                    while (is_bad(b) || is_bad(b + 1)) b += 2;
                    out[L] = b;
                    out[L + 1] = b + 1;
                }
                continue;
            }
            while (is_bad(b)) ++b;
            out[L++] = b++;
        }
        return out;
    };
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (const SchemeRow& s : kSchemes)
        for (const Layout& l : kLayouts) rows.push_back(LayoutRow(s, l));
    {
        // Bad blocks 5, 6 and 9 with a partition from block 4: image blocks
        // 4 to 7 on device blocks 4, 7, 8, 10.
        SchemeCase c("Smp_SkipInsidePartition", 0x42);
        WithPartitions(c, {Blocks(0, 3, 3), Blocks(4, 99, 50)});
        rows.push_back(c.Bad({{{5, 6, 9}, {}, {}, {}}}).Blocks(100).Model(SmpModel({Blocks(0, 3, 3), Blocks(4, 99, 50)}, false)));
    }
    // The worked pair examples: range 10 to 13, bad 11; bad 10, 11 and 20.
    const std::array<std::vector<uint32_t>, 4> pair_bad[] = {{{{11}, {}, {10, 11, 20}, {12, 13, 14}}}};
    for (const auto& bad : pair_bad) {
        SchemeCase c("V21_PairRange", 0xd7);
        WithPartitions(c, {Blocks(0, 99, 80)}).Set("SWP: Special Range Start Block", 10).Set("SWP: Special Range End Block", 13);
        rows.push_back(c.Bad(bad).Blocks(100).Model(PairModel(10, 13)));
    }
    {
        // The default range lies beyond the device: the plain walk.
        SchemeCase c("V21_DefaultRangeIsPlain", 0xd7);
        WithPartitions(c, {Blocks(0, 99, 80)});
        rows.push_back(c.Bad({{{11}, {509, 510}, {}, {}}}).Blocks(100).Model(SmpModel({Blocks(0, 99, 80)}, false)));
    }
    struct Refusal {
        const char* name;
        UL id;
        std::vector<Part> parts;
        const char* message;
    };
    const Refusal refusals[] = {
        {"Smp_EndPastDevice", 0x42, {{0, 1025 * P, 64}}, "Partition End Address exceeds device size."},
        // An end page in block 1024 is refused at once rather than at the
        // power-up's map build.
        {"Smp_EndInBlock1024", 0x42, {{0, 1024 * P, 64}}, "Partition End Address exceeds device size."},
        {"Smp_LengthAboveSize", 0x42, {{0, 4 * P - 1, 5 * P}}, "Partition length exceeds partition size."},
        {"NoOmap_Overlap", 0x95, {Blocks(0, 9, 5), Blocks(9, 19, 5)}, "Partition overlap."},
        {"V21_StartAboveEnd", 0xd7, {Blocks(0, 9, 5), Blocks(30, 20, 0)}, "Partition Start address exceeds end address."},
    };
    for (const Refusal& r : refusals) {
        SchemeCase c(r.name, r.id);
        rows.push_back(WithPartitions(c, r.parts).Fails(r.message));
    }
    {
        SchemeCase c("Smp_CountAbove28", 0x42);
        rows.push_back(c.Set("SMP Partition Number", 29).Fails("SMP Partition Number 29 is above the 28 partitions supported."));
        SchemeCase n("NoOmap_CountAbove16", 0x95);
        rows.push_back(n.Set("SMP Partition Number", 17).Fails("SMP Partition Number 17 is above the 16 partitions supported."));
        SchemeCase m("Smp_MissingCount", 0x42);
        rows.push_back(m.Fails("Missing parameter: SMP Partition Number"));
        SchemeCase o("V21_OddRange", 0xd7);
        WithPartitions(o, {Blocks(0, 99, 80)}).Set("SWP: Special Range Start Block", 10).Set("SWP: Special Range End Block", 12);
        rows.push_back(o.Fails("The special Range must have even number of blocks!"));
    }
    return rows;
}

std::vector<SchemeCase> Jobs() {
    const std::vector<Part> parts = {Blocks(1, 12, 9), Blocks(13, 30, 14), Blocks(31, 39, 6)};
    // The image holds data in the partitions' data blocks alone.
    struct Data {
        UL start, length;
    };
    std::vector<Data> data;
    for (const Part& p : parts) data.push_back({p.start(), p.length()});
    SchemeCase smp("Smp_Job", 0x42);
    WithPartitions(smp, parts)
        .Bad({{{3, 14}, {1, 2}, {}, {20, 21, 22, 35}}})
        .Model(SmpModel(parts, true))
        .EndToEnd(40)
        .JobDataOnlyIn(data);
    SchemeCase no_omap("NoOmap_Job", 0x95);
    WithPartitions(no_omap, parts).Bad({{{}, {13, 31}, {5}, {12}}}).Model(SmpModel(parts, true)).EndToEnd(40).JobDataOnlyIn(data);
    return {smp, no_omap};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(SkipMpf, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(SkipMpf, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

struct MarkCase {
    const char* name;
    UL id;
    UL special, offset, masks;
    uint8_t width;
    UL page_size, spare_size;
    std::vector<std::pair<UL, uint16_t>> codes;  // entries 0 .. 62; 63 the end code
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class SkipMpfMarkTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(SkipMpfMarkTable, Codes) {
    const MarkCase& c = GetParam();
    rig::Rig r;
    SchemeCase s;
    WithPartitions(s, {Blocks(0, 99, 90)});
    for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
    r.Set("Special BB Mark Valid", c.special);
    r.Set("Bad Block Marker Offset", c.offset);
    r.Set("Bad Block Mark Masks", c.masks);
    rig::SchemeGeometry g;
    g.width = c.width;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    BBMgrPtr m = r.BuildScheme(c.id, g);
    ASSERT_TRUE(m);
    ASSERT_TRUE(r.Run([&] { m->Initialize(); })) << r.Errors();
    ASSERT_NE(m->HasSpecialBBmark(), 0);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipMpfMarkTable,
    ::testing::Values(MarkCase{"Plain", 0x42, 0, 0, 0, 8, 2048, 64, {{0, 3}}},
                      MarkCase{"Special2", 0x42, 1, 2, 0, 8, 2048, 64, {{0, 3}, {2, 3}}},
                      MarkCase{"WideMasks2", 0x42, 1, 4, 2, 16, 256, 8, {{0, 5}, {4, 5}, {5, 5}}},
                      MarkCase{"V21Small", 0xd7, 0, 0, 0, 8, 512, 16, {{0, 3}, {5, 3}}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST(SkipMpf, OnlyTheTwentyEightPartitionStylesHaveAMarkTable) {
    for (UL id : {0x78u, 0x95u}) {
        rig::Rig r;
        SchemeCase s;
        WithPartitions(s, {Blocks(0, 99, 90)});
        for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
        BBMgrPtr m = r.BuildScheme(id);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->HasSpecialBBmark(), 0) << id;
    }
}

// ---------------------------------------------------------------------------
// 0x78: the boot area holds copies of the first image block.

struct BootCase {
    const char* name;
    std::array<std::vector<uint32_t>, 4> bad;
    uint8_t fails;  // DUTs short of good blocks in the boot area
};

void PrintTo(const BootCase& c, std::ostream* os) { *os << c.name; }

class SkipMpfOmapBoot : public ::testing::TestWithParam<BootCase> {};

TEST_P(SkipMpfOmapBoot, CopiesOfTheFirstBlock) {
    const BootCase& c = GetParam();
    rig::Options o;
    o.scheme = 0x78;
    SchemeCase s;
    const std::vector<Part> parts = {Blocks(0, 3, 1), Blocks(4, 29, 20)};
    WithPartitions(s, parts);
    o.settings = s.settings;
    o.bad = c.bad;
    rig::Rig r(o);
    r.host().SetWorkSpaceSize(rig::kBlockBytes);
    r.MakeImage(30, 0x0BAD);
    // The boot window's last block and the data partition's reserve take
    // no part in the job and hold no data.
    rigtest::EraseImageBlocks(r, 3, 3);
    rigtest::EraseImageBlocks(r, 24, 29);
    ASSERT_TRUE(r.Start()) << r.Errors();
    const int result = r.Program(r.Window(0, 30));
    // A socket short of good blocks was failed at power-up; the others pass.
    EXPECT_EQ(result, OP_PASS) << r.Errors();
    const rig::Placement rest = rig::Expected(SmpModel({Blocks(4, 29, 20)}, true), r, 30);
    for (int d = 0; d < 4; ++d) {
        if (c.fails & (1u << d)) {
            char line[96];
            std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", 0, rig::SocketOfDut(d));
            EXPECT_TRUE(r.Logged(line)) << line;
            continue;
        }
        // Blocks 0 to 3 less the bad ones: the first three good ones hold
        // image block 0, the fourth (if any) nothing.
        std::vector<uint32_t> good;
        for (uint32_t b = 0; b < 4; ++b)
            if (!r.IsBad(d, b)) good.push_back(b);
        for (size_t k = 0; k < good.size(); ++k)
            for (uint32_t page = 0; page < P; ++page) {
                const std::vector<uint8_t> got = r.dev(d).ReadPage(good[k], page);
                if (k < 3) {
                    ASSERT_TRUE(std::equal(got.begin(), got.end(), r.ImagePage(0, page)))
                        << "DUT " << d << " block " << good[k] << " page " << page;
                } else {
                    ASSERT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t v) { return v == 0xFF; }))
                        << "DUT " << d << " block " << good[k] << " page " << page;
                }
            }
        EXPECT_EQ(r.CompareDevices(4, 24, static_cast<uint8_t>(1u << d), &rest), "") << "DUT " << d;
    }
    EXPECT_EQ(r.UnexpectedViolations(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipMpfOmapBoot,
                         ::testing::Values(BootCase{"NoBadBlock", {{{}, {}, {}, {}}}, 0},
                                           BootCase{"OneBad", {{{1}, {}, {3}, {}}}, 0},
                                           BootCase{"TwoBad", {{{}, {1, 2}, {}, {}}}, 0x2}),
                         [](const ::testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

TEST(SkipMpf, OmapRefusesAShortWorkSpace) {
    rig::Rig r;
    SchemeCase s;
    WithPartitions(s, {Blocks(0, 3, 1)});
    for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
    r.host().SetWorkSpaceSize(rig::kBlockBytes - 1);
    r.MakeImage(4, 1);
    BBMgrPtr m = r.BuildScheme(0x78);
    ASSERT_TRUE(m);
    EXPECT_FALSE(r.Run([&] { m->Initialize(); }));
    EXPECT_EQ(r.LastErrorCode(), static_cast<unsigned>(EXC_WORKSPACE));
    EXPECT_EQ(r.LastError(), "Work Space not large enough, check Database !!!");
}

TEST(SkipMpf, TracesAndHostMemory) {
    const std::pair<UL, const char*> cases[] = {{0x42, "BBMgr_SkipMPF: dtor\n"},
                                                {0x95, "BBMgr_SkipMPF_No_OMAP: dtor\n"},
                                                {0xd7, "BBMgr_SkipMPF_V21: dtor\n"}};
    for (const auto& c : cases) {
        rig::Rig r;
        SchemeCase s;
        WithPartitions(s, {Blocks(0, 99, 90)});
        for (const auto& kv : s.settings) r.Set(kv.first, kv.second);
        const size_t live = r.host().LiveAllocations();
        BBMgrPtr m = r.BuildScheme(c.first);
        ASSERT_TRUE(m);
        ASSERT_TRUE(r.Run([&] { m->Initialize(); }));
        ASSERT_TRUE(r.Run([&] { m->Initialize(); }));
        EXPECT_EQ(r.host().flags_commits, 2u);
        const size_t before = r.DebugText().size();
        m.reset();
        EXPECT_EQ(r.DebugText().find(c.second, before), before);
        EXPECT_EQ(r.host().LiveAllocations(), live);
    }
}

}  // namespace
