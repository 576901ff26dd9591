// "Brevane NAND" (0xae): the five table blocks on the five highest good
// blocks, the pool from D - M - 5 upwards, the BBT and BBM pages with their
// codes and markers, the mark list, the refusals.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"
#include "support/SpareDataImage.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kBrevane = 0xae;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;
const uint32_t N = D - M;          // 1004
const uint32_t kPool = D - M - 5;  // 999
const uint32_t kNo = rig::kNoBlock;

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

struct Expect {
    std::vector<uint32_t> map;  // image blocks 0 .. N - 1
    std::vector<uint32_t> tables;
};

Expect Model(const std::vector<uint32_t>& bad) {
    Expect e;
    for (uint32_t b = D - 1; e.tables.size() < 5; --b)
        if (!Has(bad, b)) e.tables.push_back(b);
    e.map.resize(N);
    for (uint32_t b = 0; b < N - 5; ++b) e.map[b] = b;
    for (uint32_t i = 0; i < 5; ++i) e.map[N - 5 + i] = e.tables[i];
    uint32_t c = kPool;
    for (uint32_t b : bad) {
        if (b > D - M - 6) continue;
        while (Has(bad, c) || Has(e.tables, c)) ++c;
        e.map[b] = c++;
    }
    return e;
}

rig::Model Placement() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m = Model(bad).map;
        m.resize(blocks, kNo);
        return m;
    };
}

const std::array<std::vector<uint32_t>, 4> kBad = {{{}, {5, 1022}, {7, 300}, {7, 300, 999}}};

using testsupport::SpareDataImage;

// A job row also writes each socket's five table blocks.
SchemeCase WithTables(SchemeCase c) {
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : Model(c.bad[size_t(d)]).tables) c.AlsoWritten(d, b);
    return c;
}

const SchemeCase kRows[] = {
    SchemeCase("BrevaneFourSockets", kBrevane)
        .Bad(kBad)
        .Blocks(N)
        .Model(Placement())
        .ProgBlocks(N)
        .Flag(1, 999, true)
        .Flag(1, 1003, true)
        .Flag(1, 1004, false)
        .Flag(0, 1004, true)
        .Flag(0, 1023, true),
    // The image mark check on, the marker at spare byte 5: every page
    // holds data at spare bytes 1 to 7 and keeps byte 0 (the device's own
    // mark) erased, which the marks accept (bad only where both differ).
    WithTables(SchemeCase("BrevaneJobMarkerAtByte5", kBrevane)
                   .Set("Special BB Mark Valid", 1)
                   .Set("Bad Block Marker Offset", 5)
                   .Bad({{{}, {5}, {}, {3, 1022}}})
                   .Blocks(16)
                   .Model(Placement())
                   .JobImage([] { return SpareDataImage(16); }, 16)
                   .EndToEnd(16)),
    SchemeCase("BrevaneMarkerOffsetPastTheList", kBrevane)
        .Set("Special BB Mark Valid", 1)
        .Set("Bad Block Marker Offset", 63)
        .Fails("The bad block mark position 63 lies outside the mark table of 63 words"),
    SchemeCase("BrevaneSpareTooShort", kBrevane)
        .Geometry([] {
            rig::SchemeGeometry g;
            g.page_size = 512;
            g.spare_size = 16;
            return g;
        }())
        .Fails("Spare area too short for the table page codes"),
    // The refusals with the source lines the host shows them with.
    SchemeCase("BrevaneWordOf32Bits", kBrevane)
        .Geometry([] {
            rig::SchemeGeometry g;
            g.width = 32;
            g.page_size = 512;
            g.spare_size = 16;
            return g;
        }())
        .Fails("device data width specified niether 16 nor 8!?", 327),
    SchemeCase("BrevaneImageBeyondDevice", kBrevane)
        .Geometry([] {
            rig::SchemeGeometry g;
            g.img_blocks = D + 1;
            return g;
        }())
        .Fails("Image blks exceed device blks", 271),
    SchemeCase("BrevaneMapBeyondOneBlock", kBrevane)
        .Geometry([] {
            rig::SchemeGeometry g;
            g.dev_blocks = 8200;
            g.img_blocks = 8200;
            return g;
        }())
        .Fails("BBM table is larger than one block", 766),
    // No host memory for the blank page (the first page-sized buffer), a
    // BBM table (two pages) or a BBT table (one page, after the blank one).
    SchemeCase("BrevaneNoMemoryForBlankPage", kBrevane)
        .RefuseAlloc(rig::kPageBytes)
        .Fails("Unable to allocate Blank Page memory", 235),
    SchemeCase("BrevaneNoMemoryForBbm", kBrevane)
        .RefuseAlloc(2 * rig::kPageBytes)
        .Fails("Unable to allocate BBM table memory", 261),
    SchemeCase("BrevaneNoMemoryForBbt", kBrevane)
        .RefuseAlloc(rig::kPageBytes, 2)
        .Fails("Unable to allocate BBT table memory", 266),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Brevane, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Brevane, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)), rigtest::RowName);

namespace {

std::vector<uint8_t> Coded(std::vector<uint8_t> p, int marker) {
    static const char* const kMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (size_t j = 0; j < 4; ++j) ECC_Hamming_3BYTE(&p[512 * j], &p[rig::kMainBytes + 40 + 3 * j], 1);
    if (marker >= 0) {
        p[rig::kMainBytes + 1] = 0;
        std::memcpy(&p[rig::kPageBytes - 4], kMarkers[marker], 4);
    }
    return p;
}

TEST(Brevane, TablePagesMarkersAndCodes) {
    rig::Options o;
    o.bad = kBad;
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kBrevane);
    ASSERT_TRUE(s) << r.Errors();
    // The default mark list: 3 in entry 0, the end code in entry 63.
    ASSERT_TRUE(s->HasSpecialBBmark());
    const unsigned short* marks = s->GetSpecialBBmark();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(i == 0 ? 3 : i == 63 ? 15 : 0, marks[i]) << i;
    testsupport::OnePageWindow win(0, 0);
    ImagePageInfo& w = win.w;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    for (int t = 0; t < 5; ++t) {
        for (uint32_t page = 0; page < 3; ++page) {
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(N - 5 + uint32_t(t), page, mode, data, w); })) << r.Errors();
            ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "DUT " << d << " table " << t << " page " << page);
                const auto& bad = kBad[size_t(d)];
                const Expect e = Model(bad);
                std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
                const bool bbm = t >= 3;
                if (bbm ? page >= 2 : page >= 1) {
                    EXPECT_EQ(0, std::memcmp(want.data(), data[d], want.size()));  // the blank page
                    continue;
                }
                if (!bbm) {
                    for (uint32_t b : bad) want[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
                } else {
                    for (uint32_t b : bad) {
                        if (b > D - M - 6 || b / 1024 != page) continue;
                        const uint32_t v = e.map[b] - kPool;
                        want[(2 * b) % 2048] = static_cast<uint8_t>(v);
                        want[(2 * b) % 2048 + 1] = static_cast<uint8_t>(v >> 8);
                    }
                }
                EXPECT_EQ(0, std::memcmp(Coded(want, page == 0 ? t : -1).data(), data[d], rig::kPageBytes));
            }
        }
    }
    // Worked examples: a bad block 5 alone gives 0xF3 in BBT byte 1; 7 on
    // 999 is BBM value 0 at bytes 14 and 15.
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(N - 5, 0, mode, data, w); }));
    EXPECT_EQ(0xF3, data[1][1]);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(N - 1, 0, mode, data, w); }));
    EXPECT_EQ(0, data[2][14]);
    EXPECT_EQ(0, data[2][15]);
    EXPECT_EQ(1, data[3][14]);  // 999 bad: 7 on 1000
    // An erased BBM page codes as 00 00 00.
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(N - 1, 1, mode, data, w); }));
    EXPECT_EQ(0, data[0][rig::kMainBytes + 40]);
}

}  // namespace

namespace {

// A 16-bit device: the BBT's two bits per block inside the 16-bit device
// word that holds the 8-bit layout's byte (bits 2 (b mod 8)), the BBM's
// value in device word b, both as device words (the page buffer high byte
// first); the codes of sector pairs with their bytes exchanged; the mark
// list on whole words.
TEST(Brevane, SixteenBitTablePages) {
    rig::Options o;
    o.bad = kBad;
    rig::Rig r(o);
    rig::SchemeGeometry g;
    g.width = 16;
    g.page_size = 1024;
    g.spare_size = 32;
    BBMgrPtr s = r.SchemeUp(kBrevane, g);
    ASSERT_TRUE(s) << r.Errors();
    ASSERT_TRUE(s->HasSpecialBBmark());
    const unsigned short* marks = s->GetSpecialBBmark();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(i == 0 ? 1 : i == 63 ? 15 : 0, marks[i]) << i;
    testsupport::OnePageWindow win(0, 0);
    ImagePageInfo& w = win.w;
    auto coded = [](std::vector<uint8_t> p, int marker) {
        static const char* const kMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
        for (size_t j = 0; j < 4; j += 2) {
            uint8_t e[6];
            ECC_Hamming_3BYTE(&p[512 * j], e, 2);
            ECC_Hamming_3BYTE(&p[512 * (j + 1)], e + 3, 2);
            const uint8_t order[6] = {e[1], e[0], e[3], e[2], e[5], e[4]};
            std::memcpy(&p[rig::kMainBytes + 40 + 6 * (j / 2)], order, 6);
        }
        p[rig::kMainBytes + 1] = 0;
        std::memcpy(&p[rig::kPageBytes - 4], kMarkers[marker], 4);
        return p;
    };
    for (int t : {0, 3}) {
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(N - 5 + uint32_t(t), 0, mode, data, w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " table " << t);
            const auto& bad = kBad[size_t(d)];
            const Expect e = Model(bad);
            std::vector<uint16_t> words(1024, 0xFFFF);
            for (uint32_t b : bad) {
                if (t == 0) {
                    words[b / 8] = static_cast<uint16_t>(words[b / 8] & ~(3u << (2 * (b % 8))));
                } else if (b <= D - M - 6) {
                    words[b] = static_cast<uint16_t>(e.map[b] - kPool);
                }
            }
            std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
            for (size_t k = 0; k < words.size(); ++k) {
                want[2 * k] = static_cast<uint8_t>(words[k] >> 8);
                want[2 * k + 1] = static_cast<uint8_t>(words[k]);
            }
            EXPECT_EQ(0, std::memcmp(coded(want, t).data(), data[d], rig::kPageBytes));
        }
        if (t == 0) {
            // Block 5 bad on DUT 1: word 0 = FFFF with bits 10, 11 clear = F3FF.
            EXPECT_EQ(0xF3, data[1][0]);
            EXPECT_EQ(0xFF, data[1][1]);
        } else {
            // 7 on 1000 (999 bad) on DUT 3: device word 7 = 0001.
            EXPECT_EQ(0x00, data[3][14]);
            EXPECT_EQ(0x01, data[3][15]);
        }
    }
}

}  // namespace
