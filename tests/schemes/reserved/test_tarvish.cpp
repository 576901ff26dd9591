// "Tarvish RBA style" (0xde): replacements from "Trv: Next Block of Reserved
// Area" down with bad replacements followed, against a model; page 0's
// header words and the list page in the three swap modes and two page
// sizes with their sector code; the socket limits and the refused
// settings; the list read back from programmed, erased and damaged pages;
// and a fresh job followed by a power-up that reads the lists back.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;

const uint32_t kTrv = 0xde;
const uint32_t D = rig::kBlocks;
const uint32_t R = 20;

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// The i-th listed block on next - 1 - i; translation follows the chain.
uint32_t Replacement(const std::vector<uint32_t>& bad, uint32_t b, uint32_t next) {
    for (int guard = 0; guard < 100; ++guard) {
        const auto it = std::find(bad.begin(), bad.end(), b);
        if (it == bad.end()) return b;
        b = next - 1 - static_cast<uint32_t>(it - bad.begin());
    }
    return rig::kNoBlock;
}

rig::Model TrvModel(uint32_t next = D, uint8_t refused = 0) {
    return [=](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks);
        for (uint32_t n = 0; n < blocks; ++n) out[n] = (refused & (1u << dut)) ? n : Replacement(bad, n, next);
        return out;
    };
}

SchemeCase Row(const std::string& name) {
    return SchemeCase(name, kTrv).Set("Trv: Manufactory ID", 0x98).Set("Trv: Device ID", 0xA1).Set(
        "Trv: Number of Reserved blocks", R);
}

// Two user blocks; none; a chain (5 on 1023, which is bad: on 1022); a
// user block on a bad replacement and reserve blocks whose own chains loop
// (they are not image blocks).
const Bad4 kFour = {{{5, 9}, {}, {5, 1023}, {100, 1010, 1020, 1021, 1022, 1023}}};

const SchemeCase kRows[] = {
    Row("TrvFourSockets")
        .Bad(kFour)
        .Blocks(D - R)
        .Model(TrvModel())
        .ProgBlocks(D - R)
        .ReadBlocks(D - R)
        .Flag(1, D - R, false)
        .Flag(1, D - 1, false)
        .Flag(1, D - R - 1, true)
        .Log("Only #-1 error-bits allowed at maximum per block\n")
        .Log("#0 Block(s) from #0 DO NOT allow error-bits\n"),
    Row("TrvTooManyBadBlocks")
        .Set("Trv: Number of Reserved blocks", 3)
        .Bad({{{7}, {5, 6, 7, 8}, {}, {}}})
        .Blocks(D - 3)
        .Model(TrvModel(D, 0x2))
        .Log("Found too many bad blocks: 4, on DUT3, max allowed is 3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    // A lowered next block: seven replacements from 1009 would reach 1003,
    // below the reserved area that starts at 1004.
    Row("TrvNextLowered")
        .Set("Trv: Next Block of Reserved Area", 1010)
        .Bad({{{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7}, {}, {}}})
        .Blocks(D - R)
        .Model(TrvModel(1010, 0x2))
        .Log("Reserved block area too small for 7 bad blocks on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    Row("TrvHostStops").Set("Trv: Number of Reserved blocks", 1).Bad({{{3, 4}, {}, {}, {}}}).Answers({0}).ScanStops(),
    // The refusals with the source lines the host shows them with.
    SchemeCase("TrvNeedsManufacturer", kTrv).Fails("Missed Special Feature 'Trv: Manufactory ID'", 253),
    SchemeCase("TrvNeedsDevice", kTrv)
        .Set("Trv: Manufactory ID", 1)
        .Fails("Missed Special Feature 'Trv: Device ID'", 256),
    SchemeCase("TrvNeedsReserve", kTrv)
        .Set("Trv: Manufactory ID", 1)
        .Set("Trv: Device ID", 1)
        .Fails("Missed Special Feature 'Trv: Number of Reserved blocks'", 261),
    Row("TrvReserveOverRange")
        .Set("Trv: Number of Reserved blocks", D + 1)
        .Fails("the value of 'Trv: Number of Reserved blocks' is over range!", 263),
    // No host memory for a socket's replacements (4 bytes per reserved
    // block), its table page, or the bad-block information (a byte a block).
    Row("TrvNoMemoryForReplacements").RefuseAlloc(4 * R).Fails("No Enough memory allocated\n", 322),
    Row("TrvNoMemoryForTablePage").RefuseAlloc(rig::kPageBytes).Fails("No Enough memory allocated\n", 327),
    Row("TrvNoMemoryForBadBlockInfo").RefuseAlloc(D).Fails("assert failed: m_BadBlockInfo_p", 340),
    Row("TrvNextBeyondDevice").Set("Trv: Next Block of Reserved Area", D + 1).Fails(
        "the value of 'Trv: Next Block of Reserved Area' is over range!"),
    Row("TrvNextBelowReserve").Set("Trv: Next Block of Reserved Area", D - R).Fails(
        "the value of 'Trv: Next Block of Reserved Area' is over range!"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Tarvish, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// A word in a swap mode, written from the mode's definition.
std::vector<uint8_t> Word(uint32_t v, int mode) {
    const uint8_t b3 = v >> 24, b2 = v >> 16, b1 = v >> 8, b0 = v;
    if (mode == 1) return {b2, b3, b0, b1};
    if (mode == 2) return {b0, b1, b2, b3};
    return {b3, b2, b1, b0};
}

// The 16 code bytes of a sector: Hamming word and CRC byte of the sector
// with every group of four bytes reversed.
std::vector<uint8_t> Code(const uint8_t* sector) {
    uint8_t rev[512];
    for (int i = 0; i < 512; ++i) rev[i] = sector[(i & ~3) + 3 - (i & 3)];
    uint32_t ecc = 0;
    unsigned char crc = 0;
    GenerateECCandCRC_512(rev, &ecc, &crc);
    std::vector<uint8_t> c = {0, crc, crc, crc};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(ecc >> (8 * i)));
    return c;
}

struct PageCase {
    const char* name;
    int mode;
    uint32_t main_bytes;
};

class TarvishPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(TarvishPages, HeaderAndListPages) {
    const PageCase& c = GetParam();
    const Bad4 bad = {{{5, 9}, {}, {5, 1023}, {7}}};
    rig::Options o;
    o.bad = bad;
    o.settings = {{"Trv: Manufactory ID", 0x98}, {"Trv: Device ID", 0xA1}, {"Trv: Number of Reserved blocks", R},
                  {"Trv: Data Swap Mode", static_cast<uint32_t>(c.mode)}};
    rig::Rig r(o);
    rig::SchemeGeometry g;
    const bool small = c.main_bytes == 512;
    if (small) {
        g.page_size = 512;
        g.spare_size = 16;
        g.pages_per_block = 32;
    }
    const uint32_t page_bytes = g.page_size + g.spare_size, list_page = small ? 30 : 63;
    const uint32_t list_byte = small ? 0 : 1024, chunk = small ? 0 : 32;
    BBMgrPtr s = r.SchemeUp(kTrv, g);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> image(page_bytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.stream_pos = IPI_STREAM_POS_NONE;
    const uint32_t block_words = g.page_size * g.pages_per_block;
    for (uint32_t page : {0u, list_page}) {
        w.ImageOffsetSet(page * page_bytes);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, page, mode, data, w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " page " << page);
            std::vector<uint8_t> want = image;
            auto put = [&](uint32_t at, uint32_t v) {
                const std::vector<uint8_t> b = Word(v, c.mode);
                std::copy(b.begin(), b.end(), want.begin() + at);
            };
            uint32_t sector = 0, spare = g.page_size;
            if (page == 0) {
                put(68, 0xA198);
                put(72, block_words);
                put(76, D * block_words);
                put(104, rig::kSkipReserve);
                put(108, small ? 15360 : 130048);
                put(132, c.main_bytes);
            } else {
                sector = list_byte;
                spare += chunk;
                const std::vector<uint32_t>& b = bad[static_cast<size_t>(d)];
                for (size_t i = 0; i < b.size(); ++i) put(sector + 4 * static_cast<uint32_t>(i), (b[i] << 16) | (D - 1 - static_cast<uint32_t>(i)));
                put(sector + 4 * static_cast<uint32_t>(b.size()), 0xFFFFFFFFu);
            }
            const std::vector<uint8_t> code = Code(want.data() + sector);
            std::copy(code.begin(), code.end(), want.begin() + spare);
            EXPECT_EQ(0, std::memcmp(want.data(), data[d], page_bytes));
            if (page == list_page && d == 0 && c.mode == 2) {
                const uint8_t entry5[] = {0xFF, 0x03, 0x05, 0x00};  // block 5 on 1023
                EXPECT_EQ(0, std::memcmp(entry5, data[d] + list_byte, 4));
            }
        }
    }
    // Other pages of block 0 and other blocks: the image's.
    w.ImageOffsetSet(rig::Rig::Offset(0, 1));
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    w.ImageOffsetSet(1 * page_bytes);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 1, mode, data, w); }));
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    EXPECT_EQ(image.data(), data[0]);
}

const PageCase kPageCases[] = {
    {"Mode0", 0, 2048}, {"Mode1", 1, 2048}, {"Mode2", 2, 2048}, {"Mode7AsMode0", 7, 2048},
    {"Mode2Small", 2, 512}, {"Mode0Small", 0, 512},
};
INSTANTIATE_TEST_SUITE_P(Tarvish, TarvishPages, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

// The list page as the power-up scan hands it over: one 16-bit read-port
// word per device word (an 8-bit device's byte in the low half).
std::vector<uint16_t> AsWords(const uint8_t* page, uint32_t bytes, bool x16) {
    std::vector<uint16_t> w;
    if (x16)
        for (uint32_t i = 0; i < bytes; i += 2) w.push_back(static_cast<uint16_t>(page[i] << 8 | page[i + 1]));
    else
        for (uint32_t i = 0; i < bytes; ++i) w.push_back(page[i]);
    return w;
}

TEST(Tarvish, ListsReadBack) {
    const Bad4 bad = {{{5, 9}, {}, {5, 1023}, {100, 1010, 1020, 1021, 1022, 1023}}};
    for (int mode : {0, 1, 2})
        for (bool x16 : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (x16 ? " x16" : " x8"));
            rig::Options o;
            o.bad = bad;
            o.settings = {{"Trv: Manufactory ID", 0x98}, {"Trv: Device ID", 0xA1},
                          {"Trv: Number of Reserved blocks", R}, {"Trv: Data Swap Mode", static_cast<uint32_t>(mode)}};
            rig::Rig r(o);
            rig::SchemeGeometry g;
            if (x16) {
                g.width = 16;
                g.page_size = 1024;
                g.spare_size = 32;
            }
            BBMgrPtr s = r.SchemeUp(kTrv, g);
            ASSERT_TRUE(s) << r.Errors();
            const uint32_t bytes = rig::kPageBytes;
            std::vector<uint8_t> image(bytes, 0x5A);
            ImagePageInfo w;
            std::memset(&w, 0, sizeof w);
            w.beg_data_p = image.data();
            w.end_data_p = image.data() + image.size() - 1;
            w.stream_pos = IPI_STREAM_POS_NONE;
            w.ImageOffsetSet(rig::Rig::Offset(0, 63));
            BadBlockMgr::DATA_MODE_E dm;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 63, dm, data, w); })) << r.Errors();
            std::vector<uint16_t> words[4];
            for (int d = 0; d < 4; ++d) words[d] = AsWords(data[d], bytes, x16);

            // Programmed lists: each DUT's own bad blocks.
            uint16_t* bufs[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
            int block = -1, page = -1;
            std::vector<uint8_t> info(D, 0xEE);
            ASSERT_TRUE(r.Run([&] {
                EXPECT_EQ(1, s->BB_InitialHandleBBMark());
                EXPECT_EQ(1, s->BB_TableGetNumPages());
                EXPECT_EQ(1, s->BB_TableQueryPage(0, block, page));
                EXPECT_EQ(0, s->BB_TableQueryPage(1, block, page));
                EXPECT_EQ(1, s->BB_TableAnalyzeResult(0, bufs));
                EXPECT_EQ(1, s->BB_GetBadBlockInfo(info.data()));
            }));
            EXPECT_EQ(0, block);
            EXPECT_EQ(63, page);
            for (uint32_t b = 0; b < D; ++b) {
                uint8_t want = 0;
                for (int d = 0; d < 4; ++d)
                    if (Has(bad[static_cast<size_t>(d)], b)) want = static_cast<uint8_t>(want | (1u << d));
                ASSERT_EQ(want, info[b]) << "block " << b;
            }

            // An erased list page on DUT 1, a damaged one on DUT 2: no
            // answer, so the algorithm reads the factory marks instead.
            std::vector<uint16_t> erased(words[1].size(), x16 ? 0xFFFF : 0x00FF);
            std::vector<uint16_t> damaged = words[2];
            damaged[x16 ? 512 : 1024] ^= 0x0004;
            for (auto* page_words : {&erased, &damaged}) {
                uint16_t* b2[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
                b2[page_words == &erased ? 1 : 2] = page_words->data();
                ASSERT_TRUE(r.Run([&] {
                    s->BB_InitialHandleBBMark();
                    s->BB_TableAnalyzeResult(0, b2);
                    EXPECT_EQ(0, s->BB_GetBadBlockInfo(info.data()));
                }));
            }
        }
}

// A page outside the program range, a block translated beyond the device,
// and a work page the host still has no memory for when a table page is
// built (its line tells the page size): each with its line.
TEST(Tarvish, PageAndTranslationErrorsCarryTheirLines) {
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    {
        rigtest::BuiltScheme b = rigtest::BuildRow(Row("t"));
        ASSERT_TRUE(b.scheme) << b.rig->Errors();
        testsupport::OnePageWindow win(D - R, 0);
        EXPECT_FALSE(b.rig->Run([&] { b.scheme->PageDataGet(D - R, 0, mode, data, win.w); }));
        EXPECT_FALSE(b.rig->Run([&] { b.scheme->PageDataGet(0, rig::kPages, mode, data, win.w); }));
        UL phys[4] = {};
        EXPECT_FALSE(b.rig->Run([&] { b.scheme->BlockNumTranslate(D, phys); }));
        const auto& e = b.rig->host().errors;
        ASSERT_EQ(3u, e.size());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), e[i].code) << i;
            EXPECT_EQ("..\\BBMgr_Tarvish_RBA", e[i].file) << i;
            EXPECT_EQ(i < 2 ? 639 : 895, e[i].line) << i;
        }
    }

    struct WorkCase {
        uint32_t main_bytes, spare_bytes, pages;
        uint16_t line;
    };
    for (const WorkCase& c : {WorkCase{512, 16, 32, 679}, WorkCase{2048, 64, 64, 753}}) {
        SCOPED_TRACE(c.main_bytes);
        rig::SchemeGeometry g;
        g.page_size = c.main_bytes;
        g.spare_size = c.spare_bytes;
        g.pages_per_block = c.pages;
        const uint32_t page_bytes = c.main_bytes + c.spare_bytes;
        // The first socket's work page is refused while initialising, and
        // again when page 0 of block 0 is built.
        rigtest::BuiltScheme w = rigtest::BuildRow(Row("t").Geometry(g).RefuseAlloc(page_bytes, 2));
        ASSERT_TRUE(w.scheme) << w.rig->Errors();
        w.rig->host().mem_alloc_refuse = [page_bytes](uint32_t size) { return size == page_bytes; };
        std::vector<uint8_t> image(page_bytes, 0x5A);
        ImagePageInfo pw;
        std::memset(&pw, 0, sizeof pw);
        pw.beg_data_p = image.data();
        pw.end_data_p = image.data() + image.size() - 1;
        pw.stream_pos = IPI_STREAM_POS_NONE;
        EXPECT_FALSE(w.rig->Run([&] { w.scheme->PageDataGet(0, 0, mode, data, pw); }));
        ASSERT_EQ(1u, w.rig->host().errors.size());
        EXPECT_EQ("No Enough memory allocated\n", w.rig->host().errors[0].message);
        EXPECT_EQ(c.line, w.rig->host().errors[0].line);
    }
}

TEST(Tarvish, VerifyTolerances) {
    rig::Options o;
    o.settings = {{"Trv: Manufactory ID", 1}, {"Trv: Device ID", 2}, {"Trv: Number of Reserved blocks", R},
                  {"Max Error Bits Per Block", 6}, {"No Error Bits Area: Start Block", 10},
                  {"No Error Bits Area: Num Blocks", 3}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kTrv);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(0xFFFFFFFFu, s->ErrorBitsAllowedPerSector(9));
    EXPECT_EQ(0u, s->ErrorBitsAllowedPerSector(10));
    EXPECT_EQ(0u, s->ErrorBitsAllowedPerSector(12));
    EXPECT_EQ(0xFFFFFFFFu, s->ErrorBitsAllowedPerSector(13));
    EXPECT_EQ(6u, s->TotallyErrorBitsAllowedInBlock(500));
    EXPECT_TRUE(r.Logged("Only #6 error-bits allowed at maximum per block\n"));
    EXPECT_TRUE(r.Logged("#3 Block(s) from #10 DO NOT allow error-bits\n"));
    EXPECT_EQ(BBMARK_TABLE, s->BB_QueryStyle());
}

// Fresh devices: the lists do not check, the factory marks are read; after
// programming block 0 a second power-up takes every socket's bad blocks
// from its list.
TEST(TarvishJob, FreshDevicesThenTheirLists) {
    rig::Options o;
    o.scheme = kTrv;
    o.bad = {{{3, 500}, {7, 150, 151}, {}, {99, 1023}}};
    o.settings = {{"Trv: Manufactory ID", 0x98}, {"Trv: Device ID", 0xA1}, {"Trv: Number of Reserved blocks", R},
                  {"bad block detection", 2}};
    rig::Rig r(o);
    r.MakeImage(D - R, 5);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_TRUE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, 8))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, 8))) << r.Errors();
    // Block 3 of DUT 0 on the first replacement, 1023.
    const rig::Placement want = rig::Expected(TrvModel(), o.bad, 8);
    EXPECT_EQ(1023u, want[0][3]);
    EXPECT_EQ("", r.CompareDevices(1, 8, 0xF, &want));
    r.host().evtlog.clear();
    ASSERT_TRUE(r.PowerUp()) << r.Errors();
    EXPECT_FALSE(r.LoggedText("As error met"));
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 500,"));
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 3> 7, 150, 151,"));
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 2> 99, 1023,"));
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
