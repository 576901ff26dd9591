// "MPF MECC" (0xea): partitions per socket, the "Bbt0"/"1tbB" table pages
// with their Reed-Solomon code fields, the table block pre-programmed, and
// the tables read back at the next power-up to tell reprogrammed devices
// from fresh ones.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "NfcMpfTestUtil.h"
#include "imx/ImxTemplate.h"

namespace {

using namespace nfcmpf;
using rigtest::SchemeCase;

const uint32_t kMecc = 0xea;

// Two data partitions and the table partition with its two job blocks.
const std::vector<Part> kParts = {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 2}};

SchemeCase Mecc(const char* name, const std::vector<Part>& parts = kParts, uint32_t bbt = 0) {
    return WithParts(SchemeCase(name, kMecc), parts).Set("BBT Enabled", bbt);
}

// On DUT 0 and DUT 3 the table block is bad and the mirror's block is
// taken (bad on DUT 3): the table goes below both.
const std::array<std::vector<uint32_t>, 4> kFour = {{{3, 500, 1023}, {7, 150, 151}, {}, {99, 1022, 1023}}};

const SchemeCase kRows[] = {
    Mecc("MeccFourSockets")
        .Bad(kFour)
        .Blocks(D)
        .Model(NfcModel(kParts, true))
        .ProgBlocks(D)
        .ReadBlocks(D)
        .Flag(1, 0, true)
        .Flag(1, 89, true)
        .Flag(1, 90, false)
        .Flag(1, 100, true)
        .Flag(1, 879, true)
        .Flag(1, 880, false)
        .Flag(1, 1000, false)
        .Flag(1, 1021, false)
        .Flag(1, 1022, true)
        .Flag(1, 1023, true)
        .Log("Skt P StartB EndB Size BB")
        .Log("  4 0    0   99   90    1")
        .Log("  3 1  100  899  780    2")
        .Log("  1 2 1000 1023    2    2")
        .Log("Mapped socket: 4  BB/PP-table blocks to: 1021 ")
        .Log("Mapped socket: 1  BB/PP-table blocks to: 1021 ")
        .Log("SKT:4, Blocks mapped 3 --> 4")
        .Log("SKT:4, Blocks mapped 1023 --> 1021")
        .Log("SKT:1, Blocks mapped 1022 --> 1022"),
    Mecc("MeccTableOnTheMirrorsBlockMovesDown")
        .Bad({{{1023}, {}, {}, {}}})
        .Blocks(D)
        .Model(NfcModel(kParts, true))
        .Log("Mapped socket: 4  BB/PP-table blocks to: 1021 "),
    // Tables off: the last partition holds data like the others.
    Mecc("MeccTablesOff", kParts, 1)
        .Bad(kFour)
        .Blocks(D - 22)
        .Model(NfcModel(kParts, false))
        .Flag(1, 1000, true)
        .Flag(1, 1001, true)
        .Flag(1, 1022, false)
        .Flag(1, 1023, false),
    Mecc("MeccTablePartitionAllBad", {{0, 99, 90}, {1020, 1023, 1}})
        .Bad({{{}, {}, {1020, 1021, 1022, 1023}, {}}})
        .Log("Too many bad (4) blocks in partition 1 on DUT2")
        .Report(AlgorithmTypes::READ, 0x4),
    // Every socket fails: the host's answer to the last ends the power-up.
    Mecc("MeccTablePartitionOfOneBlock", {{0, 99, 90}, {1023, 1023, 1}})
        .ScanStops()
        .Log("Too many bad (0) blocks in partition 1 on DUT4")
        .Log("Too many bad (0) blocks in partition 1 on DUT1")
        .Report(AlgorithmTypes::READ, 0x1)
        .Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x4)
        .Report(AlgorithmTypes::READ, 0x8),
    Mecc("MeccShortPartitionHostStops", {{0, 9, 8}, {10, 899, 780}, {1000, 1023, 2}})
        .Bad({{{}, {1, 2, 3}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("Not enough blocks in partition 0 on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    WithParts(SchemeCase("MeccBbtEnabledHasNoDefault", kMecc), kParts).Fails("Missing parameter: BBT Enabled"),
    Mecc("MeccBbtEnabledOutOfRange", kParts, 2).Fails("BBT Enabled 2 is neither 0 (tables on) nor 1 (tables off)."),
    Mecc("MeccHoleIsOverlap", {{0, 9, 5}, {10, 19, 5}, {UNUSED, UNUSED, 0}, {30, 39, 5}}).Fails("Partition overlap."),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MpfMecc, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// The table page from the layout: MtdBBTable entries from byte 0, pattern,
// version, and the two code fields EccGenRs9 of their 528-byte sectors.
std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad, bool mirror) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4 + (b / 2048) * 16] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    std::memcpy(&p[512], mirror ? "1tbB" : "Bbt0", 4);
    p[516] = 0x01;
    EccGenRs9(&p[0], &p[519]);
    EccGenRs9(&p[528], &p[1047]);
    return p;
}

TEST(MpfMecc, EmptyTablesCarryTheSignatureConstants) {
    const std::vector<uint8_t> t = TablePage({}, false), m = TablePage({}, true);
    EXPECT_EQ((std::vector<uint8_t>{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}),
              std::vector<uint8_t>(t.begin() + 519, t.begin() + 528));
    EXPECT_EQ((std::vector<uint8_t>{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}),
              std::vector<uint8_t>(m.begin() + 519, m.begin() + 528));
}

const std::array<std::vector<uint32_t>, 4> kPagesBad = {{{5, 700}, {4, 5, 6, 7}, {}, {1022}}};

TEST(MpfMecc, TablePagesByteForByteAndNoneOnABadMirrorBlock) {
    rig::Options o;
    o.bad = kPagesBad;
    rig::Rig r(o);
    SetParts(r, kParts);
    r.host().SetSetting("BBT Enabled", 0);
    BBMgrPtr s = r.SchemeUp(kMecc);
    ASSERT_TRUE(s) << r.Errors();
    const auto banner = r.LogLines("BBMgr_MPF_MECC was built on ");
    ASSERT_EQ(1u, banner.size());
    EXPECT_NE(std::string::npos, banner[0].find("    Bbt-P?:0 dbg:1"));
    for (uint32_t block : {D - 1, D - 2}) {
        OnePageWindow win(block, 0);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 0, mode, data, win.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block);
            if (d == 3 && block == D - 2) {
                EXPECT_EQ(nullptr, data[d]);  // the mirror's block is bad there
                continue;
            }
            ASSERT_NE(nullptr, data[d]);
            EXPECT_EQ("", FirstDifference(data[d], TablePage(kPagesBad[static_cast<size_t>(d)], block == D - 2)));
        }
        // Other pages of the table blocks are the image's.
        OnePageWindow w1(block, 1);
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 1, mode, data, w1.w); }));
        EXPECT_EQ(w1.bytes.data(), data[1]);
    }
    EXPECT_TRUE(r.Logged("PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 0"));
    EXPECT_TRUE(r.Logged("Added BB-TABLE in image.bin 1022 0 31 74"));
    EXPECT_FALSE(LoggedPrefix(r, "BB-TABLE ECC Calculation Error!"));
    UL phys[4] = {};
    EXPECT_EQ(1u, s->GetNumBlocksPreProg());
    ASSERT_TRUE(r.Run([&] { EXPECT_EQ(D - 1, s->GetPreProgBlock(0, phys)); }));
    EXPECT_EQ(D - 1, phys[0]);
    EXPECT_EQ(D - 1, phys[3]);
    EXPECT_TRUE(r.Logged("PreProgram (BB-table) Block # 1023 "));
}

// On 16-bit devices the bytes of every word are exchanged before the code
// fields are computed.
TEST(MpfMecc, SixteenBitTablePageIsSwappedBeforeItsCode) {
    rig::Options o;
    o.bad = {{{5}, {}, {}, {}}};
    rig::Rig r(o);
    SetParts(r, kParts);
    r.host().SetSetting("BBT Enabled", 0);
    rig::SchemeGeometry g;
    g.width = 16;
    g.page_size = 1024;
    g.spare_size = 32;
    BBMgrPtr s = r.SchemeUp(kMecc, g);
    ASSERT_TRUE(s) << r.Errors();
    OnePageWindow win(D - 1, 0);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 1, 0, mode, data, win.w); })) << r.Errors();
    std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
    want[1] = 0xF3;  // block 5
    std::memcpy(&want[512], "Bbt0", 4);
    want[516] = 0x01;
    std::memcpy(&want[519], "\xC8\x7C\xA1\xAC\xF5\xD9\x62\xB7\xEB", 9);
    for (size_t k = 0; k + 1 < want.size(); k += 2) std::swap(want[k], want[k + 1]);
    EccGenRs9(&want[0], &want[519]);
    EccGenRs9(&want[528], &want[1047]);
    ASSERT_NE(nullptr, data[0]);
    EXPECT_EQ("", FirstDifference(data[0], want));
}

// ---- The read-back, on pages as the read port delivers them ----

std::vector<uint16_t> AsRead(const std::vector<uint8_t>& page) {
    std::vector<uint16_t> w(page.size());
    for (size_t k = 0; k < page.size(); ++k) w[k] = page[k];
    return w;
}

struct ScanCase {
    const char* name;
    // Page per DUT at each index: 'T' table, 'M' mirror, 'E' erased, 'C'
    // table with one flipped code bit.
    const char* pages[4];
    bool found;
    uint8_t reprogrammed;
};

const std::array<std::vector<uint32_t>, 4> kScanBad = {{{3, 200, 1021}, {8}, {}, {999, 1023}}};

const ScanCase kScans[] = {
    {"AllCarryTables", {"EEET", "EEET", "EEET", "EEET"}, true, 0xF},
    {"NoneCarries", {"EEEE", "EEEE", "EEEE", "EEEE"}, false, 0},
    {"MirrorOnlyIsNotATable", {"EEME", "EEME", "EEME", "EEME"}, false, 0},
    {"BadCodeIsNotATable", {"EEEC", "EEEC", "EEEC", "EEEC"}, true, 0x0},
    {"TableMovedDown", {"EETE", "TEEE", "EEET", "EETE"}, true, 0xF},
    {"Mixed", {"EEET", "EEEE", "EEEC", "EEET"}, true, 0x9},
};

class MpfMeccScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(MpfMeccScan, ReadsEachSocketsTable) {
    const ScanCase& c = GetParam();
    rig::Rig r;
    SetParts(r, kParts);
    r.host().SetSetting("BBT Enabled", 0);
    BBMgrPtr s = r.SchemeUp(kMecc);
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
            for (int d = 0; d < 4; ++d) {
                const char kind = c.pages[d][i];
                std::vector<uint8_t> p = TablePage(kScanBad[static_cast<size_t>(d)], kind == 'M');
                if (kind == 'E') std::fill(p.begin(), p.end(), 0xFF);
                if (kind == 'C') p[519 + 3] ^= 0x10;
                words.push_back(AsRead(p));
            }
            for (int d = 0; d < 4; ++d) bufs[d] = words[static_cast<size_t>(d)].data();
            EXPECT_EQ(1, s->BB_TableAnalyzeResult(i, bufs));
        }
        answer = s->BB_GetBadBlockInfo(info.data());
    })) << r.Errors();
    const bool any = c.reprogrammed != 0;
    EXPECT_EQ(any ? 1 : 0, answer);
    size_t mixed = 0;
    for (const auto& rep : r.host().fail_reports)
        if (rep.address == 0x4242) ++mixed;
    EXPECT_EQ(any ? static_cast<size_t>(4 - __builtin_popcount(c.reprogrammed)) : 0u, mixed);
    if (!any) return;
    for (uint32_t b = 0; b < D; ++b) {
        uint8_t want = 0;
        for (int d = 0; d < 4; ++d) {
            const auto& bad = kScanBad[static_cast<size_t>(d)];
            const bool own = b >= D - 4 && c.pages[d][b - (D - 4)] == 'T';
            if (((c.reprogrammed >> d) & 1u) && !own && std::binary_search(bad.begin(), bad.end(), b))
                want |= static_cast<uint8_t>(1u << d);
        }
        ASSERT_EQ(want, info[b]) << "block " << b;
    }
    // DUT 3's table lists its own block 1023 as bad: the table block is
    // erased and written again.
    if (c.pages[3][3] == 'T') {
        EXPECT_TRUE(r.Logged("BBmark found: s:1 b:1023 i:3, Enabling Erase & Program for BBTABLE block."));
    }
}

INSTANTIATE_TEST_SUITE_P(MpfMecc, MpfMeccScan, ::testing::ValuesIn(kScans),
                         [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

// ---- On the devices: pre-program the table block, power up again ----

const std::array<std::vector<uint32_t>, 4> kDevBad = {{{3, 500}, {7, 150, 151}, {}, {99, 880, 1023}}};

rig::Options DeviceOptions() {
    rig::Options o;
    o.scheme = kMecc;
    o.bad = kDevBad;
    const SchemeCase c = Mecc("x");
    o.settings = c.settings;
    o.settings.emplace_back("bad block detection", 2);
    return o;
}

// The same part with 256 blocks (a quarter of the served part's erase, blank
// check, program and verify), the partitions and bad blocks as kParts and
// kDevBad laid on it: data partitions 0-99 and 100-199 (data 100-179), the
// table partition 232-255.
const uint32_t kSmall = 256;
const std::vector<Part> kSmallParts = {{0, 99, 90}, {100, 199, 80}, {232, 255, 2}};

rig::Options SmallDeviceOptions(const std::array<std::vector<uint32_t>, 4>& bad) {
    rig::Options o = DeviceOptions();
    o.blocks = kSmall;
    o.bad = bad;
    o.settings = Mecc("x", kSmallParts).settings;
    o.settings.emplace_back("bad block detection", 2);
    return o;
}

TEST(MpfMecc, TablesProgrammedThenReadBack) {
    const uint32_t D = kSmall;
    const std::vector<Part>& parts = kSmallParts;
    const std::array<std::vector<uint32_t>, 4> bad = {{{3, 150}, {7, 150, 151}, {}, {99, 180, 255}}};
    rig::Rig r(SmallDeviceOptions(bad));
    r.MakeImage(D, 5, 0);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (int d = 0; d < 4; ++d) ASSERT_EQ(D, r.dev(d).config().blocks);
    EXPECT_TRUE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, D))) << r.Errors();
    rig::Placement want = rig::Expected(DataOnly({parts[0], parts[1]}, NfcModel(parts, true, 0, D)), bad, 200);
    EXPECT_EQ("", r.CompareDevices(0, 200, 0xF, &want));
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const uint32_t table_block = d == 3 ? D - 3 : D - 1;
        const uint8_t* t = r.dev(d).PageData(table_block, 0);
        const uint8_t* m = r.dev(d).PageData(D - 2, 0);
        ASSERT_NE(nullptr, t);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ("", FirstDifference(t, TablePage(bad[static_cast<size_t>(d)], false)));
        EXPECT_EQ("", FirstDifference(m, TablePage(bad[static_cast<size_t>(d)], true)));
    }
    EXPECT_EQ("", r.UnexpectedViolations());
    // The second power-up takes every socket's bad blocks from its table.
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.LoggedText("As error met"));
    EXPECT_TRUE(r.Logged("BB-Signature found in device: 4  block: 255  index: 3"));
    EXPECT_TRUE(r.Logged("BB-Signature found in device: 1  block: 253  index: 1"));
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 150,"));
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 3> 7, 150, 151,"));
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 3> 99, 180, 255,"));
    EXPECT_FALSE(LoggedPrefix(r, "Fresh and Reprogram devices are mixed"));
}

// The mirror's block (D - 2, kept in place) factory-bad on one socket
// (DUT 1); the table block bad on another (DUT 3), whose table goes below.
const std::array<std::vector<uint32_t>, 4> kBadMirror = {{{3, 150}, {7, 150, 151, kSmall - 2}, {}, {99, 180, kSmall - 1}}};

// The scheme writes nothing on the bad mirror block, and the blank check
// does not read it on that socket, so the job passes with the blank check as
// without it.
TEST(MpfMecc, BlankCheckLeavesABadMirrorBlockAlone) {
    const uint32_t D = kSmall;
    rig::Rig r(SmallDeviceOptions(kBadMirror));
    r.MakeImage(D, 5, 0);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Erase()) << r.Errors();
    r.host().fail_reports.clear();
    EXPECT_EQ(OP_PASS, r.BlankCheck()) << r.Errors();
    EXPECT_TRUE(r.host().fail_reports.empty());
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, D))) << r.Errors();
    EXPECT_EQ("", FirstDifference(r.dev(1).PageData(D - 1, 0), TablePage(kBadMirror[1], false)));
    EXPECT_EQ("", FirstDifference(r.dev(0).PageData(D - 2, 0), TablePage(kBadMirror[0], true)));
    EXPECT_EQ("", r.UnexpectedViolations());
}

// The other sockets' mirror blocks are still checked: data left in one is
// found.
TEST(MpfMecc, BlankCheckFindsDataInAnotherSocketsMirrorBlock) {
    const uint32_t D = kSmall;
    rig::Rig r(SmallDeviceOptions(kBadMirror));
    r.MakeImage(D, 5, 0);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Erase()) << r.Errors();
    r.dev(2).WritePage(D - 2, 5, std::vector<uint8_t>(rig::kPageBytes, 0x00));
    r.host().fail_reports.clear();
    r.BlankCheck();
    ASSERT_FALSE(r.host().fail_reports.empty());
    EXPECT_EQ(AlgorithmTypes::BLANK_CHECK, r.host().fail_reports[0].op);
    EXPECT_EQ(0x4, r.host().fail_reports[0].mask);
}

// The template's own page copy is the shared one: read-port words as
// values, width 8 each word's low byte, width 16 high byte first; another
// width is refused with the family's text.
TEST(MpfMecc, FlexmemcpyIsTheSharedCopy) {
    rig::Rig r;
    SetParts(r, kParts);
    r.Set("BBT Enabled", 0);
    BBMgrPtr s = r.SchemeUp(kMecc);
    ASSERT_TRUE(s) << r.Errors();
    auto* t = dynamic_cast<BBMgr_GMPF_NFC_BBT_ECC*>(s.get());
    ASSERT_NE(nullptr, t);
    uint16_t words[2] = {0x12AA, 0x34BB};
    for (uint8_t width : {8, 16, 0}) {
        SCOPED_TRACE(static_cast<int>(width));
        uint8_t own[4] = {}, shared[4] = {};
        ASSERT_TRUE(r.Run([&] {
            t->Flexmemcpy(own, reinterpret_cast<uint8_t*>(words), 2, width);
            t->BBTable_Flexmemcpy(shared, reinterpret_cast<uint8_t*>(words), 2, width);
        })) << r.Errors();
        EXPECT_EQ(0, std::memcmp(own, shared, 4));
    }
    uint8_t low[2] = {};
    ASSERT_TRUE(r.Run([&] { t->Flexmemcpy(low, reinterpret_cast<uint8_t*>(words), 2, 8); }));
    EXPECT_EQ(0xAA, low[0]);
    EXPECT_EQ(0xBB, low[1]);
    uint8_t dst[8] = {};
    EXPECT_FALSE(r.Run([&] { t->Flexmemcpy(dst, reinterpret_cast<uint8_t*>(words), 2, 32); }));
    EXPECT_EQ("Flexmemcpy Error\n", r.LastError());
}

TEST(MpfMecc, AMixedJobIsReportedAndTheHostsAnswerHolds) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        rig::Rig r(DeviceOptions());
        r.MakeImage(D, 5, 0);
        ASSERT_TRUE(r.Start()) << r.Errors();
        ASSERT_EQ(OP_PASS, r.Program(r.Window(D - 4, 4))) << r.Errors();
        r.dev(2).EraseBlockDirect(D - 1);  // DUT 2 comes back fresh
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
