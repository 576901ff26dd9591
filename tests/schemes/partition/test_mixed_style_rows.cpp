// "Mixed style Multiple Partition" (0x9c): partitions of no handling, upward
// skip and a downward-skipping bad-block map partition; translation against
// a model, the table pages byte for byte, the read-back of those pages (a
// copy with a bad parity or no signature contributes nothing), the
// program-time exchange of block 0 and the map block, and the settings.
#include <algorithm>
#include <cstring>

#include "Codecs.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kId = 0x9c;
const uint32_t D = rig::kBlocks;
const uint32_t P = rig::kPageBytes;

bool IsIn(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// Partition 1: 0-99, 90 blocks, skip (maxBB 10); partition 2: 100-899, 780
// blocks, none; partition 3: 900-1023, 24 blocks, bad-block map with skip.
SchemeCase Row(const std::string& name) {
    return SchemeCase(name, kId)
        .Set("QMP Partition 1 Start", 0)
        .Set("QMP Partition 1 End", 99)
        .Set("QMP Partition 1 Length", 90)
        .Set("QMP Partition 2 Start", 100)
        .Set("QMP Partition 2 End", 899)
        .Set("QMP Partition 2 Length", 780)
        .Set("QMP Partition 2 Attribute", 0xFFFF0000)
        .Set("QMP Partition 3 Start", 900)
        .Set("QMP Partition 3 End", 1023)
        .Set("QMP Partition 3 Length", 24)
        .Set("QMP Partition 3 Attribute", 0xFFFF0002);
}

rig::Model MixedModel() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        uint32_t b = 0;
        for (uint32_t k = 0; k < 90 && k < blocks; ++k, ++b) {
            while (IsIn(bad, b)) ++b;
            out[k] = b;
        }
        for (uint32_t k = 100; k < 880 && k < blocks; ++k) out[k] = k;
        std::vector<uint32_t> down;  // good blocks of partition 3 from the top
        for (uint32_t x = 1023; x >= 900; --x)
            if (!IsIn(bad, x)) down.push_back(x);
        for (uint32_t k = 1000; k < 1024 && k < blocks; ++k) out[k] = down[1023 - k];
        return out;
    };
}

const std::array<std::vector<uint32_t>, 4> kFour = {{{}, {5, 1010}, {3, 4, 150, 1023}, {99, 500, 950}}};

const SchemeCase kRows[] = {
    Row("ThreeStyles")
        .Bad(kFour)
        .Blocks(D)
        .Model(MixedModel())
        .ProgBlocks(D)
        .ReadBlocks(D)
        .Flag(1, 89, true)
        .Flag(1, 90, false)
        .Flag(1, 99, false)
        .Flag(1, 879, true)
        .Flag(1, 880, false)
        .Flag(1, 999, false)
        .Flag(1, 1000, true)
        .Log("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n")
        .Log("BB Mark Location = #49, m_bbmarkmask = 0xFF00\n"),
    // No Attribute, no maxBB: skip with End - Start - Length + 1 allowed.
    Row("TooManyInASkipPartition")
        .Bad({{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {}, {}}})
        .Log("There are too many bad blocks(11) in partition#0 on DUT0, only #10 BB allowed\n")
        .Report(AlgorithmTypes::BB_MARK, 0x1),
    // maxBB "no limit" cannot let a skipping partition run into the next.
    Row("NoLimitStillFitsThePartition")
        .Set("QMP Partition 1 maxBB", 0xFFFFFFFF)
        .Bad({{{}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("There are too many bad blocks(11) in partition#0 on DUT2, only #10 BB allowed\n")
        .Report(AlgorithmTypes::BB_MARK, 0x4),
    // Attribute 0x00030083: style 3, no padding, maxBB 3.
    Row("AttributeStyleThreeNoPadding")
        .Set("QMP Partition 2 Attribute", 0x00030083)
        .Log("Partition#1: start = 0x64, end = 0x383, length = 0x30C, (datafile start = #100) NO PADDING style = 0x3, "
             "maxBB = #3 [IN BLOCK]\n")
        .Log("Partition#2: start = 0x384, end = 0x3FF, length = 0x18, (datafile start = #880) style = 0x2, maxBB = "
             "#100 [IN BLOCK]\n"),
    Row("EndBeyondDevice").Set("QMP Partition 2 End", D + 1).Fails("Partition End Address exceeds device size."),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MixedStyle, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// A table page from the format: the image page with every 528-byte sector's
// data rebuilt from the DUT's bad blocks, the signature in sector 0, 01 in
// sector 1's byte 512, the parity behind.
std::vector<uint8_t> TablePage(const std::vector<uint8_t>& image, const std::vector<uint32_t>& bad, bool table) {
    std::vector<uint8_t> p = image;
    const char* sig = table ? "Bbt0" : "1tbB";
    for (int i = 0; i < 4; ++i) p[514 + static_cast<size_t>(i)] = static_cast<uint8_t>(sig[i]);
    for (uint32_t k = 0; k < 4; ++k) {
        uint8_t* s = &p[528 * k];
        std::fill(s, s + 512, 0xFF);
        if (k == 1) s[512] = 0x01;
        for (uint32_t b : bad)
            if (b >= 2048 * k && b < 2048 * (k + 1)) s[(b - 2048 * k) / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
        MixedStyleSectorParity(s, s + 518);
    }
    return p;
}

struct Window {
    explicit Window(uint32_t block, uint32_t page, uint8_t fill) : bytes(P, fill) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet((static_cast<uint64_t>(block) * rig::kPages + page) * P);
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

TEST(MixedStyle, ParityWorkedExamples) {
    uint8_t zero[512] = {}, ff[512], parity[10];
    std::fill(ff, ff + 512, 0xFF);
    MixedStyleSectorParity(zero, parity);
    for (uint8_t b : parity) EXPECT_EQ(0, b);
    MixedStyleSectorParity(ff, parity);
    const uint8_t want[10] = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(want[i], parity[i]) << i;
}

// Every map block's page 0 is each socket's table ("Bbt0" only at D - 1);
// its later pages stay the image's.  The pages read back give each socket's
// bad blocks; a socket whose copy is damaged makes the whole answer false.
TEST(MixedStyle, TablePagesAndTheirReadBack) {
    rigtest::BuiltScheme b = rigtest::BuildRow(Row("t").Bad(kFour));
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    EXPECT_EQ(BBMARK_TABLE, b.scheme->BB_QueryStyle());
    EXPECT_EQ(24, b.scheme->BB_TableGetNumPages());
    EXPECT_EQ(1, b.scheme->BBMDisturbBlankCheck());  // partition 2 has no handling
    std::array<std::vector<uint8_t>, 4> pages;
    for (uint32_t block : {1000u, 1023u}) {
        Window win(block, 0, 0x3C);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(block, 0, mode, data, win.w); })) << b.rig->Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            const std::vector<uint8_t> want = TablePage(win.bytes, kFour[static_cast<size_t>(d)], block == 1023);
            ASSERT_NE(nullptr, data[d]);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), data[d])) << "DUT " << d << " block " << block;
            pages[static_cast<size_t>(d)].assign(data[d], data[d] + P);
        }
    }
    {
        Window win(1000, 1, 0x3C);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(1000, 1, mode, data, win.w); }));
        EXPECT_EQ(win.bytes.data(), data[0]);
    }
    int block = 0, page = 0;
    ASSERT_TRUE(b.scheme->BB_TableQueryPage(0, block, page));
    EXPECT_EQ(1000, block);
    EXPECT_EQ(0, page);
    ASSERT_TRUE(b.scheme->BB_TableQueryPage(23, block, page));
    EXPECT_EQ(1023, block);
    EXPECT_FALSE(b.scheme->BB_TableQueryPage(24, block, page));
    // The scan hands each page over as read-port words (8-bit device: the
    // byte in the low half).
    auto scan = [&](const std::array<std::vector<uint8_t>, 4>& in, std::vector<uint8_t>& info) {
        std::array<std::vector<uint16_t>, 4> words;
        uint16_t* ptr[4];
        for (int d = 0; d < 4; ++d) {
            words[static_cast<size_t>(d)].assign(in[static_cast<size_t>(d)].begin(), in[static_cast<size_t>(d)].end());
            ptr[d] = words[static_cast<size_t>(d)].data();
        }
        int ok = 0;
        EXPECT_TRUE(b.rig->Run([&] {
            b.scheme->BB_InitialHandleBBMark();
            b.scheme->BB_TableAnalyzeResult(0, ptr);
            info.assign(D, 0xEE);
            ok = b.scheme->BB_GetBadBlockInfo(info.data());
        }));
        return ok;
    };
    std::vector<uint8_t> info;
    ASSERT_TRUE(scan(pages, info));
    for (uint32_t blk = 0; blk < D; ++blk) {
        uint8_t want = 0;
        for (int d = 0; d < 4; ++d)
            if (IsIn(kFour[static_cast<size_t>(d)], blk)) want = static_cast<uint8_t>(want | (1u << d));
        EXPECT_EQ(want, info[blk]) << blk;
    }
    // A parity byte flipped, or the signature gone: false (only sector 0
    // describes blocks of this device), with the debug line of the check
    // that failed.
    const std::string sig = "BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n";
    const std::string ecc = "BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n";
    auto count = [&](const std::string& line) {
        const std::string t = b.rig->DebugText();
        size_t n = 0;
        for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1)) ++n;
        return n;
    };
    for (size_t at : {size_t{520}, size_t{515}}) {
        std::array<std::vector<uint8_t>, 4> bad = pages;
        bad[2][at] ^= 0x01;
        const size_t sig_before = count(sig), ecc_before = count(ecc);
        EXPECT_FALSE(scan(bad, info)) << at;
        EXPECT_EQ(sig_before + (at == 515 ? 1 : 0), count(sig)) << at;
        EXPECT_EQ(ecc_before + (at == 520 ? 1 : 0), count(ecc)) << at;
    }
}

TEST(MixedStyle, ProgramExchangesBlockZeroAndTheMapBlock) {
    rigtest::BuiltScheme b = rigtest::BuildRow(Row("t").Bad(kFour));
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    auto translate = [&](uint32_t block) {
        UL phys[4] = {};
        EXPECT_TRUE(b.rig->Run([&] { b.scheme->BlockNumTranslate(block, phys); }));
        return std::vector<UL>(phys, phys + 4);
    };
    const std::vector<UL> zero = translate(0), map = translate(1023);
    for (uint32_t op : {3u, 10u}) {
        b.rig->host().SetCurOpCode(op);
        EXPECT_EQ(map, translate(0));
        EXPECT_EQ(zero, translate(1023));
    }
    b.rig->host().SetCurOpCode(5);
    EXPECT_EQ(zero, translate(0));
}

TEST(MixedStyle, UnsupportedStyleAndBlocksOutsideEveryPartitionRaise) {
    rigtest::BuiltScheme b = rigtest::BuildRow(Row("t").Set("QMP Partition 2 Style", 0xFFFFFFFF));
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    EXPECT_TRUE(b.rig->Logged("Partition#1: start = 0x64, end = 0x383, length = 0x30C, (datafile start = #100) style = "
                              "0xFFFFFFFF, maxBB = #20 [IN BLOCK]\n"));
    UL phys[4];
    for (uint32_t block : {200u, 95u}) {
        EXPECT_FALSE(b.rig->Run([&] { b.scheme->BlockNumTranslate(block, phys); }));
        EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), b.rig->LastErrorCode());
    }
    Window win(95, 0, 0x11);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_FALSE(b.rig->Run([&] { b.scheme->PageDataGet(95, 0, mode, data, win.w); }));
    EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), b.rig->LastErrorCode());
    // Style 0 and 3 partitions ask for the disturb blank check, worked out
    // per Initialize.
    EXPECT_TRUE(b.scheme->BBMDisturbBlankCheck() == 0);
}

}  // namespace

namespace {

// ---- On the devices: program, power up again ----

rig::Options DeviceOptions(uint32_t detection) {
    rig::Options o;
    o.scheme = kId;
    o.bad = {{{3, 500}, {7, 150, 151}, {}, {99, 880}}};
    o.settings = Row("x").settings;
    o.settings.emplace_back("bad block detection", detection);
    return o;
}

TEST(MixedStyle, SecondPowerUpReadsEverySocketsTable) {
    rig::Rig r(DeviceOptions(2));
    r.MakeImage(D, 5, 0);
    ASSERT_TRUE(r.Start()) << r.Errors();
    // Blank devices: no table yet, the marks are read.
    EXPECT_TRUE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
    for (int d = 0; d < 4; ++d) {
        // The copy at the device's last block carries "Bbt0", the others "1tbB".
        const uint8_t* t = r.dev(d).PageData(D - 1, 0);
        const uint8_t* m = r.dev(d).PageData(1000, 0);
        ASSERT_NE(nullptr, t);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(0, std::memcmp(t + 514, "Bbt0", 4)) << d;
        EXPECT_EQ(0, std::memcmp(m + 514, "1tbB", 4)) << d;
    }
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.LoggedText("As error met"));
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 500,"));
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 3> 7, 150, 151,"));
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 2> 99, 880,"));
    EXPECT_EQ("", r.UnexpectedViolations());
}

// "bad block detection" 1: a blank device fails the power-up.
TEST(MixedStyle, BlankDevicesFailWithDetectionOne) {
    rig::Rig r(DeviceOptions(1));
    EXPECT_FALSE(r.Start());
    EXPECT_TRUE(r.Logged("BB mark style As error met"));
}

}  // namespace
