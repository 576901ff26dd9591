// The table block of "Generic MPF NFC BBT ECC" (0xdc), "Generic MPF
// NFC_IMX_ECC & BBT" (0xad) and "Generic MPF IMX27 BBT" (0x10e) never lands
// on a block another job block of the table partition keeps (the mirror, or
// the partition's image data), and a kept block a socket lists bad gets no
// data there: on four sockets with job block D - 1 bad on some, each page
// goes to its own good block, the devices see no program of a bad block and
// no page programmed twice, and the next power-up reads each table back.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kImx35 = 0xdc;
const uint32_t kEcc = 0xad;
const uint32_t kImx27 = 0x10e;
const uint32_t D = rig::kBlocks;
const uint32_t UNUSED = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};

SchemeCase WithParts(SchemeCase c, const std::vector<Part>& parts) {
    for (size_t j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", p.start).Set(n + " End", p.end).Set(n + " Length", p.length);
    }
    return c;
}

// The job blocks of the table partition written besides the table block:
// with the "Bbt0"/"1tbB" pages the top Length blocks (the mirror is D - 2),
// with the image's own table page the Length data blocks from its Start.
bool KeptTop(uint32_t scheme) { return scheme == kImx35; }

std::vector<uint32_t> KeptBlocks(uint32_t scheme, const Part& t) {
    std::vector<uint32_t> kept;
    for (uint32_t k = 0; k < t.length && k <= t.end - t.start; ++k) {
        const uint32_t b = KeptTop(scheme) ? t.end - k : t.start + k;
        if (b != D - 1) kept.push_back(b);
    }
    return kept;
}

// Placement: blocks outside every partition stay; a data partition's blocks
// go to the next good blocks from its start; the table partition's blocks
// stay, except job block D - 1, which goes to the partition's highest block
// that is good and kept by no other job block (none: it stays).
rig::Model ApartModel(uint32_t scheme, const std::vector<Part>& parts) {
    return [scheme, parts](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out(blocks);
        for (uint32_t b = 0; b < blocks; ++b) out[b] = b;
        for (size_t j = 0; j + 1 < parts.size(); ++j) {
            uint32_t c = parts[j].start;
            for (uint32_t k = parts[j].start; k <= parts[j].end; ++k, ++c) {
                while (is_bad(c)) ++c;
                if (k < blocks) out[k] = c;
            }
        }
        const Part& t = parts.back();
        const std::vector<uint32_t> kept = KeptBlocks(scheme, t);
        for (uint32_t c = t.end + 1; c-- > t.start;) {
            if (is_bad(c) || std::find(kept.begin(), kept.end(), c) != kept.end()) continue;
            if (D - 1 < blocks) out[D - 1] = c;
            break;
        }
        return out;
    };
}

const std::vector<Part> kRsParts = {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 2}};
const std::vector<Part> kRsParts4 = {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 4}};
const std::vector<Part> kEccParts = {{0, 99, 90}, {100, 899, 780}, {1018, 1023, 3}};

// DUT 0: the table block bad; DUT 1: the mirror's block bad; DUT 3: the
// table block and the block below the mirror bad.
const std::array<std::vector<uint32_t>, 4> kRsBad = {{{1023}, {1022}, {}, {1021, 1023}}};
// DUT 1: a data block of the table partition bad; DUT 3: the table block and
// D - 2 bad, the walk stops above the partition's data blocks.
const std::array<std::vector<uint32_t>, 4> kEccBad = {{{1023}, {1019}, {}, {1022, 1023}}};

const SchemeCase kRows[] = {
    WithParts(SchemeCase("Imx35TableAndMirrorApart", kImx35), kRsParts)
        .Bad(kRsBad)
        .Blocks(D)
        .Model(ApartModel(kImx35, kRsParts))
        .Flag(1, 1021, false)
        .Flag(1, 1022, true)
        .Flag(1, 1023, true)
        .Log("Mapped socket: 4  BB/PP-table blocks to: 1021 ")
        .Log("Mapped socket: 1  BB/PP-table blocks to: 1020 "),
    // Four kept blocks: with D - 1 bad no block the power-up reads back is
    // free, and the socket is reported instead of sharing a block.
    WithParts(SchemeCase("Imx35NoFreeBlockInReach", kImx35), kRsParts4)
        .Bad({{{1023}, {}, {}, {}}})
        .Blocks(D)
        .Model(ApartModel(kImx35, kRsParts4))
        .Log("Mapped socket: 4  BB/PP-table blocks to: 1019 ")
        .Log("BB-table block 1019 on DUT4 lies below the blocks read back at power-up (from 1020)")
        .Report(AlgorithmTypes::READ, 0x1),
    WithParts(SchemeCase("EccTableOffTheDataBlocks", kEcc), kEccParts)
        .Set("Debug Messages in Eventlog", 1)
        .Bad(kEccBad)
        .Blocks(D)
        .Model(ApartModel(kEcc, kEccParts))
        .Flag(1, 1018, true)
        .Flag(1, 1020, true)
        .Flag(1, 1021, false)
        .Log("SKT:4, Blocks mapped 1023 --> 1022")
        .Log("SKT:1, Blocks mapped 1023 --> 1021"),
    WithParts(SchemeCase("Imx27TableOffTheDataBlocks", kImx27), kEccParts)
        .Bad(kEccBad)
        .Blocks(D)
        .Model(ApartModel(kImx27, kEccParts)),
    // The table block bad where the partition's data fill it: no block is
    // free, and the socket is reported instead of sharing one.
    WithParts(SchemeCase("EccTableBlockBadAmongDataBlocks", kEcc), {{0, 99, 90}, {1020, 1023, 4}})
        .Bad({{{1023}, {}, {}, {}}})
        .Blocks(D)
        .Model(ApartModel(kEcc, {{0, 99, 90}, {1020, 1023, 4}}))
        .Log("Not enough blocks in partition 1 on DUT4 \n")
        .Log("Too many bad (1) blocks in partition 1 on DUT4")
        .Report(AlgorithmTypes::READ, 0x1)
        .Report(AlgorithmTypes::READ, 0x1),
    // Only the partition's data blocks are left good: the socket is short.
    WithParts(SchemeCase("EccOnlyDataBlocksLeft", kEcc), kEccParts)
        .Bad({{{}, {}, {}, {1021, 1022, 1023}}})
        .Blocks(D)
        .Model(ApartModel(kEcc, kEccParts))
        .Log("Too many bad (3) blocks in partition 2 on DUT1")
        .Report(AlgorithmTypes::READ, 0x8),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(ImxTableApart, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page) : bytes(rig::kPageBytes, 0x5A) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
        std::memcpy(bytes.data(), "Bbt0\x01\xFF", 6);
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

void SetParts(rig::Rig& r, const std::vector<Part>& parts) {
    const SchemeCase c = WithParts(SchemeCase("x", 0), parts);
    for (const auto& s : c.settings) r.host().SetSetting(s.first, s.second);
}

const std::vector<Part> kJobRs = {{0, 7, 6}, {8, 15, 6}, {1000, 1023, 2}};
// The image's table page is written only as a data block of the partition:
// its Length runs up to D - 1, so every other block of it is kept.
const std::vector<Part> kJobEcc = {{0, 7, 6}, {8, 15, 6}, {1020, 1023, 4}};

struct KeptCase {
    const char* name;
    uint32_t scheme;
    std::vector<Part> parts;
    std::array<std::vector<uint32_t>, 4> bad;
};

const KeptCase kKept[] = {
    {"Imx35", kImx35, kRsParts, kRsBad},
    {"Imx35FourBlocks", kImx35, kRsParts4, {{{1020}, {1022}, {1021}, {}}}},
    {"Ecc", kEcc, kEccParts, kEccBad},
    {"Imx27", kImx27, kEccParts, kEccBad},
    {"EccDataUpToTheTable", kEcc, kJobEcc, {{{1020}, {1021}, {1022}, {}}}},
};

class ImxKeptBlocks : public ::testing::TestWithParam<KeptCase> {};

// Every page of a kept job block: no data where the socket lists the block
// bad, the scheme's data elsewhere.
TEST_P(ImxKeptBlocks, ABadKeptBlockGetsNoData) {
    const KeptCase& c = GetParam();
    rig::Options o;
    o.bad = c.bad;
    rig::Rig r(o);
    SetParts(r, c.parts);
    BBMgrPtr s = r.SchemeUp(c.scheme);
    ASSERT_TRUE(s) << r.Errors();
    for (uint32_t block : KeptBlocks(c.scheme, c.parts.back())) {
        for (uint32_t page : {0u, 1u, 63u}) {
            OnePageWindow win(block, page);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, page, mode, data, win.w); })) << r.Errors();
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block << " page " << page);
                const auto& bad = c.bad[static_cast<size_t>(d)];
                if (std::binary_search(bad.begin(), bad.end(), block)) {
                    EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
                    EXPECT_EQ(nullptr, data[d]);
                } else {
                    EXPECT_NE(nullptr, data[d]);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ImxTableApart, ImxKeptBlocks, ::testing::ValuesIn(kKept),
                         [](const ::testing::TestParamInfo<KeptCase>& i) { return std::string(i.param.name); });

// ---- The whole algorithm: program, then power up again ----

struct JobCase {
    const char* name;
    uint32_t scheme;
    std::vector<Part> parts;
    std::array<std::vector<uint32_t>, 4> bad;
};

const JobCase kJobs[] = {
    {"Imx35", kImx35, kJobRs, {{{3, 1023}, {1022}, {}, {9, 1021, 1023}}}},
    // A bad block in a table partition full of data makes the socket short
    // (its own check): the table stays in D - 1.
    {"Ecc", kEcc, kJobEcc, {{{3}, {}, {}, {9, 10}}}},
    {"Imx27", kImx27, kJobEcc, {{{3, 4}, {}, {}, {9}}}},
};

std::string BadLine(int d, const std::vector<uint32_t>& bad) {
    char head[32];
    std::snprintf(head, sizeof head, "Skt%d bad blocks= <%2d>", 4 - d, static_cast<int>(bad.size()));
    std::string line = head;
    for (uint32_t b : bad) line += " " + std::to_string(b) + ",";
    return line;
}

// Two bits a block, 11 good.
bool EntryBad(const uint8_t* page, uint32_t at, uint32_t b) { return ((page[at] >> (2 * (b % 4))) & 3u) != 3u; }

class ImxTableApartJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(ImxTableApartJob, TableAndKeptBlocksOnTheirOwnGoodBlocks) {
    const JobCase& c = GetParam();
    const bool rs = KeptTop(c.scheme);
    rig::Options o;
    o.scheme = c.scheme;
    o.bad = c.bad;
    o.settings = WithParts(SchemeCase("x", c.scheme), c.parts).settings;
    o.settings.emplace_back("bad block detection", 2);
    o.settings.emplace_back("Debug Messages in Eventlog", 1);
    rig::Rig r(o);
    r.MakeImage(D, 11);
    std::vector<uint8_t> image = r.image;
    if (!rs) std::memcpy(&image[rig::Rig::Offset(D - 1, 0)], "Bbt0\x01\xFF", 6);
    r.SetImage(std::move(image));
    // The blocks outside the partitions' data are out of the job and hold no
    // data; the i.MX35 form writes the table partition's top Length blocks in
    // place of the Length blocks from its Start, which it refuses data in.
    std::vector<Part> data = c.parts;
    if (rs) data.back().start = data.back().end - data.back().length + 1;
    rigtest::EraseImageBlocks(r, rigtest::OutsideData(data));
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
    EXPECT_EQ("", r.UnexpectedViolations());

    const rig::Placement want = rig::Expected(ApartModel(c.scheme, c.parts), c.bad, D);
    const Part& t = c.parts.back();
    const std::vector<uint32_t> kept = KeptBlocks(c.scheme, t);
    // The data partitions.
    EXPECT_EQ("", r.CompareDevices(0, 16, 0xF, &want));
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const auto& bad = c.bad[static_cast<size_t>(d)];
        const uint32_t tb = want[static_cast<size_t>(d)][D - 1];
        ASSERT_FALSE(std::binary_search(bad.begin(), bad.end(), tb));
        ASSERT_TRUE(std::find(kept.begin(), kept.end(), tb) == kept.end());
        // The table page: signature, and an entry for each bad block.
        const uint8_t* tp = r.dev(d).PageData(tb, 0);
        ASSERT_NE(nullptr, tp);
        EXPECT_EQ(0, std::memcmp(tp + 512, "Bbt0\x01\xFF", 6));
        for (uint32_t b : bad) EXPECT_TRUE(EntryBad(tp, rs ? b / 4 + (b / 2048) * 16 : b / 4, b)) << b;
        // The table block's other pages are the image's job block D - 1.
        for (uint32_t p : {1u, 63u}) {
            const uint8_t* dp = r.dev(d).PageData(tb, p);
            ASSERT_NE(nullptr, dp);
            EXPECT_EQ(0, std::memcmp(dp, r.ImagePage(D - 1, p), rig::kPageBytes)) << "page " << p;
        }
        // Kept blocks on their own blocks, or nothing where those are bad.
        for (uint32_t b : kept) {
            SCOPED_TRACE(testing::Message() << "kept block " << b);
            if (std::binary_search(bad.begin(), bad.end(), b)) {
                // (the device's bad-block marks are its own pages)
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* dp = r.dev(d).PageData(b, p);
                    EXPECT_TRUE(dp == nullptr || std::memcmp(dp, r.ImagePage(b, p), rig::kPageBytes) != 0) << p;
                }
                continue;
            }
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                const uint8_t* dp = r.dev(d).PageData(b, p);
                ASSERT_NE(nullptr, dp) << p;
                if (rs && b == D - 2 && p == 0)
                    EXPECT_EQ(0, std::memcmp(dp + 512, "1tbB\x01\xFF", 6));
                else
                    EXPECT_EQ(0, std::memcmp(dp, r.ImagePage(b, p), rig::kPageBytes)) << p;
            }
        }
    }

    // The next power-up finds each socket's table where it was placed.
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.LoggedText("As error met"));
    for (int d = 0; d < 4; ++d) {
        const uint32_t tb = want[static_cast<size_t>(d)][D - 1];
        EXPECT_TRUE(r.Logged("BB-Signature found in device: " + std::to_string(4 - d) + "  block: " +
                             std::to_string(tb) + "  index: " + std::to_string(tb - (D - 4))))
            << "DUT " << d;
        EXPECT_TRUE(r.Logged(BadLine(d, c.bad[static_cast<size_t>(d)]))) << BadLine(d, c.bad[static_cast<size_t>(d)]);
    }
    EXPECT_TRUE(r.LogLines("Fresh and Reprogram devices are mixed").empty());
    EXPECT_EQ("", r.UnexpectedViolations());
}

INSTANTIATE_TEST_SUITE_P(ImxTableApart, ImxTableApartJob, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

}  // namespace
