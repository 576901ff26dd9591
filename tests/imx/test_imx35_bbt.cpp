// "Generic MPF NFC BBT ECC" (0xdc): partitions mapped per socket, the
// "Bbt0"/"1tbB" table pages with the controller's Reed-Solomon parity, and
// the table read back at the next power-up.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kImx35 = 0xdc;
const uint32_t D = rig::kBlocks;
const uint32_t UNUSED = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};

// Partitions 1 to 3 used: two data partitions and the table partition.
const std::vector<Part> kParts = {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 4}};

SchemeCase WithParts(SchemeCase c, const std::vector<Part>& parts = kParts) {
    for (size_t j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", p.start).Set(n + " End", p.end).Set(n + " Length", p.length);
    }
    return c;
}

// An independent model of the placement: blocks outside every partition
// stay, each data partition's blocks go to the next good blocks from its
// start, job block D - 1 to the highest good block of the table partition
// that none of the partition's other written job blocks (its top Length
// blocks, the mirror among them) keeps.
rig::Model ImxModel(const std::vector<Part>& parts = kParts, bool table = true) {
    return [parts, table](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out(blocks);
        for (uint32_t b = 0; b < blocks; ++b) out[b] = b;
        for (size_t j = 0; j < parts.size(); ++j) {
            const Part& p = parts[j];
            if (table && j + 1 == parts.size()) {
                auto kept = [&](uint32_t b) { return b != D - 1 && b + p.length > p.end; };
                uint32_t c = p.end;
                while (is_bad(c) || kept(c)) --c;
                if (D - 1 < blocks) out[D - 1] = c;
                continue;
            }
            uint32_t c = p.start;
            for (uint32_t k = p.start; k <= p.end; ++k, ++c) {
                while (is_bad(c)) ++c;
                if (k < blocks) out[k] = c;
            }
        }
        return out;
    };
}

// Bad blocks in each data partition, one DUT without any, and on DUT 0 and
// DUT 3 the table block: the partition's other three top blocks are written
// too, so the table would go to 1019, below the blocks read back, and both
// sockets are reported.
const std::array<std::vector<uint32_t>, 4> kFour = {{{3, 500, 1023}, {7, 150, 151}, {}, {99, 1021, 1022, 1023}}};

const SchemeCase kRows[] = {
    WithParts(SchemeCase("Imx35FourSockets", kImx35))
        .Bad(kFour)
        .Blocks(D)
        .Model(ImxModel())
        .ProgBlocks(D)
        .ReadBlocks(D)
        .Flag(1, 0, true)
        .Flag(1, 89, true)
        .Flag(1, 90, false)
        .Flag(1, 100, true)
        .Flag(1, 879, true)
        .Flag(1, 880, false)
        .Flag(1, 1000, false)
        .Flag(1, 1019, false)
        .Flag(1, 1020, true)
        .Flag(1, 1023, true)
        .Log("Skt P StartB EndB Size BB")
        .Log("  2 1  100  899  780    0")
        .Log("  3 1  100  899  780    2")
        .Log("  3 2 1000 1023    4    0")
        .Log("SKT:1, Blocks mapped 1021 --> Not used")
        .Log("Mapped socket: 1  BB/PP-table blocks to: 1019 ")
        .Log("BB-table block 1019 on DUT1 lies below the blocks read back at power-up (from 1020)")
        .Log("Mapped socket: 4  BB/PP-table blocks to: 1019 ")
        .Log("SKT:4, Blocks mapped 1023 --> 1019")
        .Report(AlgorithmTypes::READ, 0x1)
        .Report(AlgorithmTypes::READ, 0x8),
    // Tables off: the last partition is a data partition like the others.
    WithParts(SchemeCase("Imx35TablesOff", kImx35))
        .Set("BBT Enabled", 1)
        .Bad(kFour)
        .Blocks(D - 24)
        .Model(ImxModel(kParts, false))
        .Flag(1, 1000, true)
        .Flag(1, 1003, true)
        .Flag(1, 1020, false),
    WithParts(SchemeCase("Imx35ShortPartitionStillMaps", kImx35), {{0, 9, 8}, {10, 899, 780}, {1000, 1023, 4}})
        .Bad({{{1, 2, 3}, {}, {}, {}}})
        .Blocks(20)
        .Model(ImxModel({{0, 9, 8}, {10, 899, 780}, {1000, 1023, 4}}))
        .Log("Not enough blocks in partition 0 on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    WithParts(SchemeCase("Imx35ShortPartitionHostStops", kImx35), {{0, 9, 8}, {10, 899, 780}, {1000, 1023, 4}})
        .Bad({{{}, {1, 2, 3}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Report(AlgorithmTypes::READ, 0x2),
    // Every block of the table partition bad: the socket fails.
    WithParts(SchemeCase("Imx35TablePartitionAllBad", kImx35), {{0, 99, 90}, {1020, 1023, 1}})
        .Bad({{{}, {}, {1020, 1021, 1022, 1023}, {}}})
        .Log("Not enough blocks in partition 1 on DUT2 \n")
        .Log("Too many bad (4) blocks in partition 1 on DUT2")
        .Report(AlgorithmTypes::READ, 0x4)
        .Report(AlgorithmTypes::READ, 0x4),
    // A table block below D - 4 would never be found again.
    WithParts(SchemeCase("Imx35TableBlockOutOfReach", kImx35), {{0, 99, 90}, {1000, 1023, 1}})
        .Bad({{{}, {}, {}, {1020, 1021, 1022, 1023}}})
        .Log("Mapped socket: 1  BB/PP-table blocks to: 1019 ")
        .Log("BB-table block 1019 on DUT1 lies below the blocks read back at power-up (from 1020)")
        .Report(AlgorithmTypes::READ, 0x8),
    WithParts(SchemeCase("Imx35HoleIsOverlap", kImx35), {{0, 9, 5}, {10, 19, 5}, {UNUSED, UNUSED, 0}, {30, 39, 5}})
        .Fails("Partition overlap."),
    WithParts(SchemeCase("Imx35EndAtDeviceSize", kImx35), {{0, D, 5}}).Fails("Partition End Address exceeds device size."),
    WithParts(SchemeCase("Imx35LengthAboveSize", kImx35), {{0, 9, 11}}).Fails("Partition length exceeds partition size."),
    WithParts(SchemeCase("Imx35StartAboveEnd", kImx35), {{9, 8, 0}}).Fails("Partition Start address exceeds end address."),
    WithParts(SchemeCase("Imx35BbtEnabledOutOfRange", kImx35))
        .Set("BBT Enabled", 2)
        .Fails("BBT Enabled 2 is neither 0 (tables on) nor 1 (tables off)."),
    WithParts(SchemeCase("Imx35MarkOffsetOutsideTable", kImx35))
        .Set("Special BB Mark Valid", 1)
        .Set("Bad Block Marker Offset", 63)
        .Fails("Bad Block Marker Offset 63 lies outside the 63 checked spare words."),
    SchemeCase("Imx35MissingPartition", kImx35).Fails("Missing parameter: QMP Partition 1 Start"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Imx35Bbt, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// ---- The controller's code, bit by bit from its definition ----

// GF(2^9) with x^9 + x^4 + 1.
uint32_t GfMul(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int i = 0; i < 9; ++i)
        if ((b >> i) & 1u) r ^= a << i;
    for (int i = 17; i >= 9; --i)
        if ((r >> i) & 1u) r ^= 0x211u << (i - 9);
    return r;
}

// Parity of sector bytes 0 to 518: inverted bytes as a bit stream, 9-bit
// symbols, long division by the generator with roots alpha^1..alpha^8,
// remainder r7..r0 packed least significant bit first, bytes inverted.
std::vector<uint8_t> RsParity(const uint8_t* sector) {
    // Generator coefficients by multiplying out (x - alpha^i).
    std::vector<uint32_t> g = {1};
    uint32_t a = 1;
    for (int i = 1; i <= 8; ++i) {
        a = GfMul(a, 2);
        std::vector<uint32_t> n(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            n[k + 1] ^= g[k];
            n[k] ^= GfMul(g[k], a);
        }
        g = n;
    }
    std::vector<uint32_t> sym;
    uint32_t acc = 0;
    int bits = 0;
    for (int i = 0; i < 519; ++i) {
        const uint32_t byte = static_cast<uint8_t>(~sector[i]);
        for (int b = 0; b < 8; ++b) {
            acc |= ((byte >> b) & 1u) << bits;
            if (++bits == 9) {
                sym.push_back(acc);
                acc = 0;
                bits = 0;
            }
        }
    }
    if (bits) sym.push_back(acc);
    uint32_t r[8] = {};
    for (uint32_t m : sym) {
        const uint32_t f = r[7] ^ m;
        for (int k = 7; k > 0; --k) r[k] = r[k - 1] ^ GfMul(f, g[static_cast<size_t>(k)]);
        r[0] = GfMul(f, g[0]);
    }
    std::vector<uint8_t> out(9, 0);
    int k = 0;
    for (int j = 7; j >= 0; --j)
        for (int b = 0; b < 9; ++b, ++k) out[static_cast<size_t>(k / 8)] |= static_cast<uint8_t>(((r[j] >> b) & 1u) << (k % 8));
    for (auto& o : out) o = static_cast<uint8_t>(~o);
    return out;
}

// The whole table page of a socket, from the layout.
std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad, bool mirror) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4 + (b / 2048) * 16] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    const char* sig = mirror ? "1tbB" : "Bbt0";
    std::memcpy(&p[512], sig, 4);
    p[516] = 0x01;
    for (int k = 0; k < 4; ++k) {
        const auto par = RsParity(&p[528 * static_cast<size_t>(k)]);
        std::copy(par.begin(), par.end(), p.begin() + 528 * k + 519);
    }
    return p;
}

TEST(Imx35Bbt, ModelCodeGivesTheSignatureConstants) {
    std::vector<uint8_t> s(528, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(9, 0xFF), RsParity(s.data()));
    std::memcpy(&s[512], "Bbt0\x01", 5);
    EXPECT_EQ((std::vector<uint8_t>{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}), RsParity(s.data()));
    std::memcpy(&s[512], "1tbB\x01", 5);
    EXPECT_EQ((std::vector<uint8_t>{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}), RsParity(s.data()));
}

using testsupport::FirstDifference;

struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page) : bytes(rig::kPageBytes, 0x5A) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

void SetParts(rig::Rig& r, const std::vector<Part>& parts = kParts) {
    const SchemeCase c = WithParts(SchemeCase("x", kImx35), parts);
    for (const auto& s : c.settings) r.host().SetSetting(s.first, s.second);
}

// Bad blocks 5 and 2048 land as the layout says; a device above 2048
// blocks puts entries into the second sector.
const std::array<std::vector<uint32_t>, 4> kPagesBad = {{{5, 700}, {4, 5, 6, 7}, {}, {1023}}};

TEST(Imx35Bbt, TablePagesByteForByte) {
    rig::Options o;
    o.bad = kPagesBad;
    rig::Rig r(o);
    // Table and mirror only: the table of DUT 3 (its block 1023 bad) goes
    // to 1021, below the mirror.
    SetParts(r, {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 2}});
    BBMgrPtr s = r.SchemeUp(kImx35);
    ASSERT_TRUE(s) << r.Errors();
    for (uint32_t block : {D - 1, D - 2}) {
        OnePageWindow win(block, 0);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 0, mode, data, win.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block);
            EXPECT_EQ("", FirstDifference(data[d], TablePage(kPagesBad[static_cast<size_t>(d)], block == D - 2)));
        }
        EXPECT_EQ(0xF3, data[0][1]);
        // Other pages of the table blocks are the image's.
        OnePageWindow w1(block, 1);
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 1, mode, data, w1.w); }));
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(w1.bytes.data(), data[2]);
    }
    EXPECT_TRUE(r.Logged("PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 0"));
}

TEST(Imx35Bbt, TablesOffHandsOutTheImagePages) {
    rig::Rig r;
    SetParts(r);
    r.host().SetSetting("BBT Enabled", 1);
    BBMgrPtr s = r.SchemeUp(kImx35);
    ASSERT_TRUE(s) << r.Errors();
    OnePageWindow win(D - 1, 0);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 1, 0, mode, data, win.w); }));
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(win.bytes.data(), data[d]);
}

TEST(Imx35Bbt, SmallPagesAreRefused) {
    rig::Rig r;
    SetParts(r);
    rig::SchemeGeometry g;
    g.page_size = 512;
    g.spare_size = 16;
    BBMgrPtr s = r.BuildScheme(kImx35, g);
    ASSERT_TRUE(s);
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    EXPECT_EQ("The table page needs 2112 bytes a page, the device has 528.", r.LastError());
}

// ---- The scan, on pages as the read port delivers them ----

// A page as 16-bit bus words of an 8-bit device: the byte in the low lane.
std::vector<uint16_t> AsRead(const std::vector<uint8_t>& page) {
    std::vector<uint16_t> w(page.size());
    for (size_t k = 0; k < page.size(); ++k) w[k] = page[k];
    return w;
}

struct ScanCase {
    const char* name;
    // Page per DUT at each of the four indexes: 'T' table, 'M' mirror,
    // 'E' erased, 'C' table with one flipped parity bit, 'S' table whose
    // signature version is wrong.
    const char* pages[4];
    bool found;
    uint8_t reprogrammed;  // DUTs that count as carrying a table
};

const std::array<std::vector<uint32_t>, 4> kScanBad = {{{3, 200, 1021}, {8}, {}, {999, 1023}}};

std::vector<uint8_t> ScanPage(char kind, int d) {
    std::vector<uint8_t> p = TablePage(kScanBad[static_cast<size_t>(d)], kind == 'M');
    if (kind == 'E') std::fill(p.begin(), p.end(), 0xFF);
    if (kind == 'C') p[528 + 519] ^= 0x10;
    if (kind == 'S') p[516] = 0x02;
    return p;
}

const ScanCase kScans[] = {
    {"AllCarryTables", {"EEET", "EEET", "EEET", "EEET"}, true, 0xF},
    {"NoneCarries", {"EEEE", "EEEE", "EEEE", "EEEE"}, false, 0},
    {"MirrorOnlyIsNotATable", {"EEME", "EEME", "EEME", "EEME"}, false, 0},
    {"BadParityIsNotATable", {"EEEC", "EEEC", "EEEC", "EEEC"}, false, 0},
    {"WrongVersionIsNotATable", {"EEES", "EEES", "EEES", "EEES"}, false, 0},
    {"TableMovedDown", {"EEET", "TEEE", "EETE", "EEET"}, true, 0xF},
    {"Mixed", {"EEET", "EEEE", "EEEC", "EEET"}, true, 0x9},
};

class Imx35Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Imx35Scan, ReadsEachSocketsTable) {
    const ScanCase& c = GetParam();
    rig::Rig r;
    SetParts(r);
    r.host().SetSetting("Debug Messages in Eventlog", 0);
    BBMgrPtr s = r.SchemeUp(kImx35);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> info(D, 0xAA);
    int answer = -1;
    ASSERT_TRUE(r.Run([&] {
        ASSERT_EQ(BBMARK_TABLE, s->BB_QueryStyle());
        ASSERT_EQ(1, s->BB_InitialHandleBBMark());
        ASSERT_EQ(4, s->BB_TableGetNumPages());
        for (int i = 0; i < 4; ++i) {
            int block = 0, page = 7;
            ASSERT_EQ(1, s->BB_TableQueryPage(i, block, page));
            EXPECT_EQ(static_cast<int>(D) - 4 + i, block);
            EXPECT_EQ(0, page);
            std::vector<std::vector<uint16_t>> words;
            uint16_t* bufs[4];
            for (int d = 0; d < 4; ++d) words.push_back(AsRead(ScanPage(c.pages[d][i], d)));
            for (int d = 0; d < 4; ++d) bufs[d] = words[static_cast<size_t>(d)].data();
            EXPECT_EQ(1, s->BB_TableAnalyzeResult(i, bufs));
        }
        int b = 0, p = 0;
        EXPECT_EQ(0, s->BB_TableQueryPage(4, b, p));
        answer = s->BB_GetBadBlockInfo(info.data());
    })) << r.Errors();
    EXPECT_EQ(c.found ? 1 : 0, answer);
    if (!c.found) return;
    for (uint32_t b = 0; b < D; ++b) {
        uint8_t want = 0;
        for (int d = 0; d < 4; ++d) {
            const auto& bad = kScanBad[static_cast<size_t>(d)];
            // A table block's own entry does not enter the information.
            const bool own = b >= D - 4 && c.pages[d][b - (D - 4)] == 'T';
            if (((c.reprogrammed >> d) & 1u) && !own && std::binary_search(bad.begin(), bad.end(), b))
                want |= static_cast<uint8_t>(1u << d);
        }
        ASSERT_EQ(want, info[b]) << "block " << b;
    }
    size_t mixed = 0;
    for (const auto& rep : r.host().fail_reports)
        if (rep.address == 0x4242) ++mixed;
    EXPECT_EQ(static_cast<size_t>(4 - __builtin_popcount(c.reprogrammed)), mixed);
    if (c.reprogrammed != 0xF) {
        EXPECT_TRUE(r.Logged("Fresh and Reprogram devices are mixed 3"));
    }
}

INSTANTIATE_TEST_SUITE_P(Imx35Bbt, Imx35Scan, ::testing::ValuesIn(kScans),
                         [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

const std::vector<Part> kSmall = {{0, 7, 6}, {8, 15, 6}, {1000, 1023, 4}};

// In a job only the partitions' data blocks take part.
rig::Model JobModel(const std::vector<Part>& parts) {
    return [parts](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> all = ImxModel(parts, false)(dut, bad, blocks);
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (const Part& p : parts)
            for (uint32_t k = p.start; k < p.start + p.length && k < blocks; ++k) out[k] = all[k];
        return out;
    };
}
const SchemeCase kJobs[] = {
    WithParts(SchemeCase("Imx35JobTablesOff", kImx35), kSmall)
        .Set("BBT Enabled", 1)
        .Bad({{{3}, {9, 10}, {}, {0 + 1, 14}}})
        .Blocks(16)
        .Model(JobModel(kSmall))
        .EndToEnd(16)
        .JobDataOnlyIn(kSmall),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Imx35BbtJob, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kJobs)), rigtest::RowName);

namespace {

// ---- On the devices: program the tables, power up again ----

const std::array<std::vector<uint32_t>, 4> kDevBad = {{{3, 500}, {7, 150, 151}, {}, {99, 880}}};

rig::Options DeviceOptions(uint32_t detection) {
    rig::Options o;
    o.scheme = kImx35;
    o.bad = kDevBad;
    const SchemeCase c = WithParts(SchemeCase("x", kImx35));
    o.settings = c.settings;
    o.settings.emplace_back("bad block detection", detection);
    return o;
}

// Programs the four top blocks (the table partition) of a full image.
void ProgramTables(rig::Rig& r) {
    r.MakeImage(D, 5, 0);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(D - 4, 4))) << r.Errors();
}

TEST(Imx35Bbt, FreshDevicesFallBackToTheMarksThenReadTheirTables) {
    rig::Rig r(DeviceOptions(2));
    ProgramTables(r);
    EXPECT_TRUE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const uint8_t* t = r.dev(d).PageData(D - 1, 0);
        const uint8_t* m = r.dev(d).PageData(D - 2, 0);
        ASSERT_NE(nullptr, t);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ("", FirstDifference(t, TablePage(kDevBad[static_cast<size_t>(d)], false)));
        EXPECT_EQ("", FirstDifference(m, TablePage(kDevBad[static_cast<size_t>(d)], true)));
    }
    // The second power-up takes every socket's bad blocks from its table.
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.LoggedText("As error met"));
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(r.Logged("BB-Signature found in device: " + std::to_string(4 - d) + "  block: 1023  index: 3"));
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 500,"));
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 3> 7, 150, 151,"));
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 2> 99, 880,"));
    EXPECT_FALSE(r.Logged("Fresh and Reprogram devices are mixed 3"));
    EXPECT_EQ("", r.UnexpectedViolations());
}

TEST(Imx35Bbt, FreshDevicesFailWhenOnlyTablesMayBeUsed) {
    rig::Rig r(DeviceOptions(1));
    r.MakeImage(D, 5, 0);
    EXPECT_FALSE(r.Start());
    EXPECT_TRUE(r.Logged("BB mark style As error met"));
    bool bb_mark = false;
    for (const auto& rep : r.host().fail_reports) bb_mark = bb_mark || (rep.op == AlgorithmTypes::BB_MARK && rep.mask == 0xF);
    EXPECT_TRUE(bb_mark);
}

TEST(Imx35Bbt, AMixedJobIsReportedAndTheHostDecides) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        rig::Rig r(DeviceOptions(2));
        ProgramTables(r);
        // DUT 2 comes back as a fresh device.
        r.dev(2).EraseBlockDirect(D - 1);
        r.host().fail_reports.clear();
        r.host().ScriptFailAnswers({answer});
        const bool up = r.PowerUp();
        EXPECT_TRUE(r.Logged("Fresh and Reprogram devices are mixed 3"));
        ASSERT_FALSE(r.host().fail_reports.empty());
        EXPECT_EQ(0x4242u, r.host().fail_reports[0].address);
        EXPECT_EQ(0x4, r.host().fail_reports[0].mask);
        EXPECT_EQ(answer != 0, up);
    }
}

}  // namespace
