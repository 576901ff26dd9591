// "Generic MPF NFC_IMX_ECC & BBT" (0xad), its second registration "Generic
// MPF IMX27 BBT" (0x10e) and "Generic MPF NFC IMX25 BBT" (0xfc): placement,
// the Hamming-coded table page, the i.MX25 table partition of four blocks.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kEcc = 0xad;
const uint32_t kImx27 = 0x10e;
const uint32_t kImx25 = 0xfc;
const uint32_t D = rig::kBlocks;
const uint32_t UNUSED = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};
const std::vector<Part> kParts = {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 4}};

SchemeCase WithParts(SchemeCase c, const std::vector<Part>& parts = kParts) {
    for (size_t j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", p.start).Set(n + " End", p.end).Set(n + " Length", p.length);
    }
    return c;
}

// Blocks outside every partition stay; data partitions go to the next good
// blocks from their start; the table partition's top `table` job blocks go
// to its highest good blocks, one each, from the top down.
rig::Model Model(uint32_t table, const std::vector<Part>& parts = kParts) {
    return [parts, table](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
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
        uint32_t c = parts.back().end + 1;
        for (uint32_t n = 0; n < table; ++n) {
            --c;
            while (is_bad(c)) --c;
            if (D - 1 - n < blocks) out[D - 1 - n] = c;
        }
        return out;
    };
}

const std::array<std::vector<uint32_t>, 4> kFour = {{{3, 500, 1023}, {7, 150, 151}, {}, {99, 1021, 1022}}};

const SchemeCase kRows[] = {
    WithParts(SchemeCase("EccFourSockets", kEcc))
        .Set("Debug Messages in Eventlog", 1)
        .Bad(kFour)
        .Blocks(D)
        .Model(Model(1))
        .Flag(1, 1000, true)
        .Flag(1, 1003, true)
        .Flag(1, 1004, false)
        .Flag(1, 1023, false)
        .Log("SKT:4, Blocks mapped 1023 --> 1022"),
    WithParts(SchemeCase("Imx27FourSockets", kImx27)).Bad(kFour).Blocks(D).Model(Model(1)),
    // Holes are refused as for the other forms (the End of an unused
    // partition is 0xFFFFFFFF), but Length is not checked against the size.
    WithParts(SchemeCase("EccHoleIsOverlap", kEcc), {{0, 9, 5}, {UNUSED, UNUSED, 0}, {30, 39, 5}})
        .Fails("Partition overlap."),
    WithParts(SchemeCase("Imx25FourSockets", kImx25))
        .Bad(kFour)
        .Blocks(D)
        .Model(Model(4))
        .Flag(1, 1000, false)
        .Flag(1, 1019, false)
        .Flag(1, 1020, true)
        .Flag(1, 1023, true),
    WithParts(SchemeCase("Imx25TooFewTableBlocks", kImx25), {{0, 99, 90}, {1020, 1023, 1}})
        .Bad({{{}, {1021}, {}, {}}})
        .Log("Too many bad (1) blocks in part 1 on DUT3")
        .Report(AlgorithmTypes::READ, 0x2),
    WithParts(SchemeCase("Imx25ShortLine", kImx25), {{0, 9, 8}, {1000, 1023, 4}})
        .Bad({{{1, 2, 3}, {}, {}, {}}})
        .Log("Not enough blocks in part 0 on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    WithParts(SchemeCase("Imx25LengthText", kImx25), {{0, 9, 11}}).Fails("Partition length exceeds part size."),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(ImxEccImx25, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

struct OnePageWindow {
    explicit OnePageWindow(uint32_t block, uint32_t page, uint8_t fill = 0x5A) : bytes(rig::kPageBytes, fill) {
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
    const SchemeCase c = WithParts(SchemeCase("x", kEcc), parts);
    for (const auto& s : c.settings) r.host().SetSetting(s.first, s.second);
}

// The worked examples of the Hamming-coded page: no bad blocks gives the
// all-ones data code and the signature code AA 01; bad block 0 makes byte 0
// 0xFC and the data code FF FF FC.
TEST(ImxEccBbt, TablePageCodesAndTheImagesOtherBytes) {
    rig::Options o;
    o.bad = {{{}, {4}, {}, {}}};
    rig::Rig r(o);
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kEcc);
    ASSERT_TRUE(s) << r.Errors();
    OnePageWindow win(D - 1, 0);
    std::memcpy(win.bytes.data(), "Bbt0\x01\xFF", 6);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 1, 0, mode, data, win.w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    const uint8_t* p = data[0];
    for (int i = 0; i < 512; ++i) ASSERT_EQ(0xFF, p[i]) << i;
    EXPECT_EQ(0, std::memcmp(p + 512, "Bbt0\x01\xFF\xFF\xFF\xFF\xAA\x01", 11));
    // The rest is the image's.
    for (size_t i = 523; i < rig::kPageBytes; ++i) ASSERT_EQ(0x5A, p[i]) << i;
    // Bad block 4 (byte 1 = 0xFC): one data byte changed, so the code
    // differs from all ones in exactly the bits of that byte's line and
    // column parities.
    EXPECT_EQ(0xFC, data[1][1]);
    EXPECT_NE(0, std::memcmp(data[1] + 518, "\xFF\xFF\xFF", 3));
    EXPECT_EQ(0, std::memcmp(data[1] + 521, "\xAA\x01", 2));
    EXPECT_NE(data[0], data[1]);
}

TEST(ImxEccBbt, BadBlockZeroWorkedExample) {
    rig::Rig r;
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kEcc);
    ASSERT_TRUE(s) << r.Errors();
    // The list as the scan would have it for DUT 2 (block 0 bad: reported,
    // the host lets the job go on).
    ASSERT_TRUE(r.Run([&] {
        s->NewDevicesNotify();
        s->ReportBadBlock(0x4, 0);
    }));
    OnePageWindow win(D - 1, 0);
    std::memcpy(win.bytes.data(), "Bbt0\x01\xFF", 6);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 1, 0, mode, data, win.w); })) << r.Errors();
    EXPECT_EQ(0xFC, data[2][0]);
    EXPECT_EQ(0, std::memcmp(data[2] + 518, "\xFF\xFF\xFC", 3));
    EXPECT_EQ(0xFF, data[1][0]);
}

TEST(ImxEccBbt, ImageWithoutTablePageStops) {
    for (const char* head : {"Bbt1\x01\xFF", "Bbt0\x02\xFF", "Bbt0\x01\x00"}) {
        rig::Rig r;
        SetParts(r);
        BBMgrPtr s = r.SchemeUp(kEcc);
        ASSERT_TRUE(s) << r.Errors();
        OnePageWindow win(D - 1, 0);
        std::memcpy(win.bytes.data(), head, 6);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        EXPECT_FALSE(r.Run([&] { s->PageDataGet(D - 1, 0, mode, data, win.w); }));
        EXPECT_EQ(unsigned(EXC_UNSUPPORTED), r.LastErrorCode());
        EXPECT_EQ("Bbt0 Signature not found in image.bin", r.LastError());
        EXPECT_TRUE(r.Logged("BB-TABLE not found in image.bin - 0"));
    }
}

// The i.MX25 page: sector 0 as the i.MX35's "Bbt0" page (the signature
// constant for a socket without bad blocks), other pages of the table
// blocks erased.
TEST(Imx25Bbt, TablePagesAndErasedRest) {
    rig::Options o;
    o.bad = {{{}, {5}, {}, {}}};
    rig::Rig r(o);
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kImx25);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(0u, s->GetNumBlocksPreProg());
    OnePageWindow win(D - 1, 0);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 1, 0, mode, data, win.w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
    std::memcpy(&want[512], "Bbt0\x01\xFF\xFF\xC8\x7C\xA1\xAC\xF5\xD9\x62\xB7\xEB", 16);
    EXPECT_EQ(0, std::memcmp(want.data(), data[0], want.size()));
    EXPECT_EQ(0xF3, data[1][1]);
    OnePageWindow w2(D - 2, 0);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 2, 0, mode, data, w2.w); })) << r.Errors();
    EXPECT_EQ(0, std::memcmp("1tbB\x01\xFF\xFF\xC8\x2B\x8B\xC6\x30\x9A\xEB\x9B\x35", data[0] + 512, 16));
    OnePageWindow w1(D - 1, 1);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 1, 1, mode, data, w1.w); })) << r.Errors();
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(std::all_of(data[d], data[d] + rig::kPageBytes, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(r.DebugHas("PageDataGet Blk:1023 P:0 S:2112\n"));
}

// ---- Program, then power up again: each socket's bad blocks come back ----

struct DeviceCase {
    const char* name;
    uint32_t scheme;
    uint32_t table_block;  // job block the "Bbt0" page is in
};

class ImxReadBack : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(ImxReadBack, SecondPowerUpReadsTheTables) {
    const DeviceCase& c = GetParam();
    rig::Options o;
    o.scheme = c.scheme;
    o.bad = {{{3, 500}, {7, 150, 151}, {}, {99, 880}}};
    // The table page of 0xad and 0x10e lies in job block D - 1, which must
    // be one of the table partition's data blocks to be written.
    const SchemeCase sc = WithParts(SchemeCase("x", c.scheme), {{0, 99, 90}, {100, 899, 780}, {1020, 1023, 4}});
    o.settings = sc.settings;
    o.settings.emplace_back("bad block detection", 2);
    rig::Rig r(o);
    r.MakeImage(D, 5, 0);
    std::vector<uint8_t> image = r.image;
    std::memcpy(&image[rig::Rig::Offset(D - 1, 0)], "Bbt0\x01\xFF", 6);
    r.SetImage(std::move(image));
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(D - 4, 4))) << r.Errors();
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.LoggedText("As error met"));
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 500,"));
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 3> 7, 150, 151,"));
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 2> 99, 880,"));
    EXPECT_FALSE(r.Logged("Fresh and Reprogram devices are mixed 3"));
    EXPECT_EQ("", r.UnexpectedViolations());
}

const DeviceCase kDevices[] = {{"Ecc", kEcc, D - 1}, {"Imx27", kImx27, D - 1}, {"Imx25", kImx25, D - 1}};

INSTANTIATE_TEST_SUITE_P(ImxEccImx25, ImxReadBack, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

}  // namespace
