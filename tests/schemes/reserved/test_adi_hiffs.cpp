// "ADI With HiFFS System" (0xa3): boot area, replacements from the top and
// the HiFFS map pages with their sector code; placement against a model,
// the map pages field by field, the refusals, and a job on four devices.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kAdi = 0xa3;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;
const uint32_t K = 2;
const uint32_t R = D - M - K;  // 1002
const uint32_t kNo = rig::kNoBlock;

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

struct Expect {
    std::vector<uint32_t> map;
    std::vector<uint32_t> entries;  // M + K
};

Expect Model(const std::vector<uint32_t>& bad) {
    Expect e;
    e.entries.assign(M + K, 0x00FFFFFF);
    e.map.assign(D, kNo);
    uint32_t g = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        while (g < 8 && Has(bad, g)) ++g;
        e.map[i] = g < 8 ? g : kNo;
        ++g;
    }
    for (uint32_t b : bad)
        if (b >= R) e.entries[b - R] = 0x00FFFFF9;
    std::vector<uint32_t> copies;
    for (uint32_t b = R; copies.size() < K; ++b)
        if (!Has(bad, b)) copies.push_back(b);
    for (uint32_t k = 0; k < K; ++k) {
        e.map[R + k] = copies[k];
        e.entries[copies[k] - R] = 0x00FFFFFC;
    }
    for (uint32_t b = 8; b < R; ++b) e.map[b] = b;
    uint32_t c = D - 1;
    for (uint32_t b : bad) {
        if (b < 8 || b > D - M) continue;
        while (Has(bad, c) || Has(copies, c)) --c;
        if (b < R) e.map[b] = c;
        // A bad D - M is the walk's last block: it takes a replacement, but
        // the entry is written only for b < D - M.
        if (b < D - M) e.entries[c - R] = b;
        --c;
    }
    return e;
}

rig::Model Placement() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m = Model(bad).map;
        m.resize(blocks);
        return m;
    };
}

// None; a bad boot block and the first map-area block; a data block and the
// top block; two boot blocks and the second map-area block.
const std::array<std::vector<uint32_t>, 4> kBad = {{{}, {3, 1002}, {100, 1023}, {2, 5, 1003}}};
// A bad D - M (1004): alone; after a data block; with the top block its
// candidate; followed by a block above D - M, where the walk ends.
const std::array<std::vector<uint32_t>, 4> kBadTop = {{{1004}, {100, 1004}, {1004, 1023}, {100, 1004, 1005}}};

// Each copy's map page on each DUT as the scheme hands it out (page 0 of
// block R + copy, one page per socket, the scheme's own), to `check`.
template <typename Check>
void ForEachMapPage(rig::Rig& r, BadBlockMgr& s, Check&& check) {
    for (uint32_t copy = 0; copy < K; ++copy) {
        testsupport::OnePageWindow win(0, 0);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s.PageDataGet(R + copy, 0, mode, data, win.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " copy " << copy);
            check(copy, d, data[d]);
        }
    }
}

SchemeCase Adi(const char* name) {
    return SchemeCase(name, kAdi).Set("HiFFS Version", 0).Set("BootCode SizeBlock", 6);
}

const SchemeCase kRows[] = {
    Adi("AdiFourSockets")
        .Bad(kBad)
        .Blocks(D)
        .Model(Placement())
        .ProgBlocks(R + K)
        .ReadBlocks(R + K)
        .Flag(1, 6, false)
        .Flag(1, 7, false)
        .Flag(1, 5, true)
        .Flag(1, R, true)
        .Flag(0, R + 1, true),
    Adi("AdiBadTopOfData").Bad(kBadTop).Blocks(D).Model(Placement()).ProgBlocks(R + K),
    Adi("AdiBootAreaTooBad")
        .Bad({{{}, {}, {1, 2, 3}, {}}})
        .Log("There are too many bad blocks in boot partition on the device need:2 blocks of padding on DUT2 \n")
        .Report(AlgorithmTypes::READ, 0x4),
    Adi("AdiBootAreaTooBadStops")
        .Bad({{{1, 2, 3}, {}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("AdiVersionMissing", kAdi).Set("BootCode SizeBlock", 6).Fails("Missing parameter: HiFFS Version"),
    SchemeCase("AdiBootSizeMissing", kAdi).Set("HiFFS Version", 2).Fails("Missing parameter: BootCode SizeBlock"),
    Adi("AdiImageTooShort")
        .Geometry([] {
            rig::SchemeGeometry g;
            g.img_blocks = M + K - 1;
            return g;
        }())
        .Fails("Image blks too few for the reserved area"),
    SchemeCase("AdiBootCodeTooLarge", kAdi)
        .Set("HiFFS Version", 2)
        .Set("BootCode SizeBlock", 9)
        .Fails("BootCode SizeBlock exceeds the boot area of 8 blocks"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(AdiHiffs, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

void Put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> MapPage(uint32_t sequence, const std::vector<uint32_t>& entries) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    p[0] = 0x0E;
    p[1] = 0xC7;
    p[2] = 0xB3;
    p[3] = 0x5D;
    Put32(p, 4, sequence);
    Put32(p, 8, 0);
    for (size_t j = 0; j < 120; ++j) Put32(p, 12 + 4 * j, j < entries.size() ? entries[j] : 0xFFFFFFFFu);
    std::fill(p.begin() + 492, p.begin() + 508, 0);
    uint32_t sum = 0;
    for (size_t w = 0; w < 127; ++w)
        sum += uint32_t(p[4 * w]) | uint32_t(p[4 * w + 1]) << 8 | uint32_t(p[4 * w + 2]) << 16 |
               uint32_t(p[4 * w + 3]) << 24;
    Put32(p, 508, sum);
    MakeECC(p.data(), &p[rig::kMainBytes + 8], 1);
    p[rig::kMainBytes + 14] = 0x00;
    return p;
}

using testsupport::FirstDifference;

rig::Options AdiOptions() {
    rig::Options o;
    o.scheme = kAdi;
    o.bad = kBad;
    o.settings = {{"HiFFS Version", 0}, {"BootCode SizeBlock", 6}};
    return o;
}

TEST(AdiHiffs, MapPagesFieldByField) {
    // Worked examples of the entries.
    EXPECT_EQ(0x00FFFFF9u, Model(kBad[1]).entries[0]);
    EXPECT_EQ(0x00FFFFFCu, Model(kBad[1]).entries[1]);
    EXPECT_EQ(1002u, Model(kBad[1]).entries[21]);
    EXPECT_EQ(100u, Model(kBad[2]).entries[20]);
    // A bad D - M: its replacement 1023 stays free; after a bad data block
    // (100 on 1023) its replacement 1022 does; a bad top block is passed over.
    EXPECT_EQ(0x00FFFFFFu, Model(kBadTop[0]).entries[21]);
    EXPECT_EQ(0x00FFFFF9u, Model(kBadTop[0]).entries[2]);
    EXPECT_EQ(100u, Model(kBadTop[1]).entries[21]);
    EXPECT_EQ(0x00FFFFFFu, Model(kBadTop[1]).entries[20]);
    EXPECT_EQ(0x00FFFFF9u, Model(kBadTop[2]).entries[21]);
    EXPECT_EQ(0x00FFFFFFu, Model(kBadTop[2]).entries[20]);
    for (const auto& bad : {kBad, kBadTop}) {
        rig::Options o = AdiOptions();
        o.bad = bad;
        rig::Rig r(o);
        BBMgrPtr s = r.SchemeUp(kAdi);
        ASSERT_TRUE(s) << r.Errors();
        ForEachMapPage(r, *s, [&](uint32_t copy, int d, const uint8_t* page) {
            EXPECT_EQ("", FirstDifference(page, MapPage(copy, Model(bad[size_t(d)]).entries)));
            const uint8_t tail[] = {0xFF, 0xFF, 0xFF, 0x00, 0xFF};
            ASSERT_NE(nullptr, page);
            EXPECT_EQ(0, std::memcmp(tail, page + rig::kMainBytes + 11, 5));
        });
        for (uint32_t copy = 0; copy < K; ++copy) {
            // Page 1 holds no sector: the shared FF page.
            testsupport::OnePageWindow win(0, 0);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(R + copy, 1, mode, data, win.w); }));
            EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
            EXPECT_TRUE(std::all_of(data[0], data[0] + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; }));
        }
        EXPECT_EQ(rig::kPageBytes, s->NumWordsProgPerPageGet(R, 0));
    }
}

TEST(AdiHiffs, JobOnTheServedDevice) {
    rig::Rig r(AdiOptions());
    r.MakeImage(D, 9, 12);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (uint32_t b = 12; b < R; ++b) r.host().BlockFlagSet(1, b, false);
    r.host().BlockFlagSet(1, 100, true);
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, R + K))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, R + K))) << r.Errors();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const Expect e = Model(kBad[size_t(d)]);
        for (uint32_t b : {0u, 5u, 8u, 11u, 100u}) {
            const uint8_t* want = r.ImagePage(b, 2);
            const uint8_t* got = r.dev(d).PageData(e.map[b], 2);
            if (std::all_of(want, want + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; }))
                EXPECT_EQ(nullptr, got) << b;
            else
                ASSERT_TRUE(got && std::memcmp(got, want, rig::kPageBytes) == 0) << b;
        }
        for (uint32_t copy = 0; copy < K; ++copy) {
            const uint8_t* got = r.dev(d).PageData(e.map[R + copy], 0);
            ASSERT_NE(nullptr, got);
            EXPECT_EQ("", FirstDifference(got, MapPage(copy, e.entries)));
        }
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace

namespace {

// A 16-bit device: the sector code taken on 16-bit words, and the whole
// page's 16-bit units swapped after it unless the image's words are
// flagged little-endian.
TEST(AdiHiffs, MapPagesOnSixteenBitDevices) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian image words" : "big-endian image words");
        rig::Rig r(AdiOptions());
        r.host().SetOptionFlag(8, little);
        rig::SchemeGeometry g;
        g.width = 16;
        g.page_size = 1024;
        g.spare_size = 32;
        BBMgrPtr s = r.SchemeUp(kAdi, g);
        ASSERT_TRUE(s) << r.Errors();
        ForEachMapPage(r, *s, [&](uint32_t copy, int d, const uint8_t* page) {
            std::vector<uint8_t> want = MapPage(copy, Model(kBad[size_t(d)]).entries);
            MakeECC(want.data(), &want[rig::kMainBytes + 8], 2);
            if (!little)
                for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
            EXPECT_EQ("", FirstDifference(page, want));
        });
    }
    // The code on 16-bit words: only byte 1 = 80 gives AA 5A A5 (AA 6A 95
    // on bytes).
    std::vector<uint8_t> sector(512, 0);
    sector[1] = 0x80;
    uint8_t c16[3], c8[3];
    MakeECC(sector.data(), c16, 2);
    MakeECC(sector.data(), c8, 1);
    const uint8_t w16[] = {0xAA, 0x5A, 0xA5}, w8[] = {0xAA, 0x6A, 0x95};
    EXPECT_EQ(0, std::memcmp(w16, c16, 3));
    EXPECT_EQ(0, std::memcmp(w8, c8, 3));
}

}  // namespace
