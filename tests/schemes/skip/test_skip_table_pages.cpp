// "Skip VarlowOne" (0x27), "Skip HCC EFFS" (0xa6) and "Skip BBT" (0xf7): the
// plain skip with a table page (or the block map) of each socket's own in
// image block 0.  Placement, counts, flags and failures on the rig's table;
// the generated pages byte for byte against models of the formats written
// here (CRCs bit by bit); a job onto four devices for each scheme.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/QjwPages.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;
using Page = std::vector<uint8_t>;

const uint32_t kVarlowOne = 0x27;
const uint32_t kHcc = 0xa6;
const uint32_t kBbt = 0xf7;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;
const uint32_t kMain = rig::kMainBytes;

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

// Four sockets: bad blocks low and high; block 0 bad; none; three early.
const Bad4 kFour = {{{2, 700}, {0, 5, 1023}, {}, {1, 2, 3, 40}}};
// The same without early bad blocks (so that no socket fails).
const Bad4 kQuiet = {{{12, 700}, {5, 1023}, {}, {9, 10, 40}}};

rig::SchemeGeometry Small() {
    rig::SchemeGeometry g;
    g.page_size = 512;
    g.spare_size = 16;
    return g;
}
rig::SchemeGeometry Wide() {
    rig::SchemeGeometry g;
    g.page_size = 1024;
    g.spare_size = 32;
    g.width = 16;
    return g;
}

rig::SchemeGeometry MaxBad(UL n) {
    rig::SchemeGeometry g;
    g.blk_bad_max = n;
    return g;
}

// ---- Models of the formats ----

void PutLE32(Page& p, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// CRC-32/BZIP2 bit by bit.
uint32_t Bzip2(const uint8_t* d, size_t n) {
    uint32_t reg = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        reg ^= static_cast<uint32_t>(d[i]) << 24;
        for (int b = 0; b < 8; ++b) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    return ~reg;
}

// The VarlowOne page of a socket with these bad blocks (2048-byte pages).
Page VarlowOnePage(const std::vector<uint32_t>& bad) {
    Page p(rig::kPageBytes, 0xFF);
    const uint8_t head[4] = {0xCE, 0xFA, 0xAD, 0xBA}, tail[4] = {0xAF, 0xDE, 0xFE, 0xCA};
    std::copy(head, head + 4, p.begin());
    PutLE32(p, 4, static_cast<uint32_t>(bad.size()));
    for (size_t k = 0; k < bad.size(); ++k) PutLE32(p, 8 + 4 * k, bad[k]);
    std::copy(tail, tail + 4, p.begin() + 8 + 4 * static_cast<long>(bad.size()));
    const uint32_t last = (uint32_t(p[kMain - 4]) << 24) | (uint32_t(p[kMain - 3]) << 16) |
                          (uint32_t(p[kMain - 2]) << 8) | p[kMain - 1];
    PutLE32(p, kMain + 1, Bzip2(p.data(), kMain - 4) ^ last);
    return p;
}

uint32_t HccCrc(const uint8_t* d, size_t n) {
    uint32_t reg = 1;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) {
            const uint32_t bit = (d[i] >> b) & 1u;
            reg = ((reg ^ bit) & 1u) ? (reg >> 1) ^ 0x84088000u : reg >> 1;
        }
    return reg;
}

uint32_t ParityWord(const uint8_t* d, size_t n) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 8 * n; ++k)
        if ((d[k / 8] >> (k % 8)) & 1u) w ^= (k << 16) | (0xFFFFu - k);
    return w;
}

Page HccPage(const std::vector<uint32_t>& bad) {
    Page p(rig::kPageBytes, 0xFF);
    p[0] = 0x42, p[1] = 0x23, p[2] = 0x1A, p[3] = 0xBB;
    p[8] = static_cast<uint8_t>(bad.size());
    p[9] = static_cast<uint8_t>(bad.size() >> 8);
    for (size_t k = 0; k < bad.size(); ++k) {
        p[10 + 2 * k] = static_cast<uint8_t>(bad[k]);
        p[11 + 2 * k] = static_cast<uint8_t>(bad[k] >> 8);
    }
    PutLE32(p, 4, HccCrc(&p[8], kMain - 8));
    PutLE32(p, kMain + 4, ParityWord(p.data(), kMain));
    p[kMain + 8] = 0x53, p[kMain + 9] = 0x74, p[kMain + 10] = 0x98, p[kMain + 11] = 0x78;
    return p;
}

// Page `page` of the Skip BBT map block: the first N - c entries of the
// skip map (N = 1004) in page 0 as big-endian u16, every other page blank.
Page BbtPage(const std::vector<uint32_t>& bad, uint32_t page) {
    Page p(rig::kPageBytes, 0xFF);
    if (page != 0) return p;
    const std::vector<uint32_t> map = rig::SkipModel()(0, bad, D - M);
    const size_t n = bad.size() < D - M ? D - M - bad.size() : 0;
    for (size_t i = 0; i < n; ++i) {
        p[2 * i] = static_cast<uint8_t>(map[i] >> 8);
        p[2 * i + 1] = static_cast<uint8_t>(map[i]);
    }
    return p;
}

// ---- The rig's table ----

const SchemeCase kRows[] = {
    SchemeCase("VarlowOneFourSockets", kVarlowOne)
        .Bad(kQuiet)
        .Blocks(D - M)
        .Model(rig::SkipModel())
        .ProgBlocks(D - M)
        .ReadBlocks(D - M),
    // Block 0 bad is the base check's; three bad blocks among 0 to 3 are
    // one failure of the scheme's own, four are two.
    SchemeCase("VarlowOneEarlyBadBlocks", kVarlowOne)
        .Bad({{{0, 1, 3}, {}, {1, 2, 3}, {0, 1, 2, 3, 9}}})
        .Blocks(40)
        .Model(rig::SkipModel())
        .Log("Block 0 is bad on Skt4")
        .Log("Block 0 is bad on Skt1")
        .Log("Too many early bad blocks on Skt4")
        .Log("Too many early bad blocks on Skt2")
        .Log("Too many early bad blocks on Skt1")
        .Report(AlgorithmTypes::READ, 0x1)
        .Report(AlgorithmTypes::READ, 0x8)
        .Report(AlgorithmTypes::READ, 0x1)
        .Report(AlgorithmTypes::READ, 0x4)
        .Report(AlgorithmTypes::READ, 0x8)
        .Report(AlgorithmTypes::READ, 0x8),
    // The host's answer to the scheme's own failure is honoured.
    SchemeCase("VarlowOneHostStops", kVarlowOne)
        .Bad({{{}, {1, 2, 3}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("Too many early bad blocks on Skt3")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("VarlowOneWideDevice", kVarlowOne)
        .Geometry(Wide())
        .Fails("Skip VarlowOne supports 8-bit devices with 8 or more spare bytes only."),
    SchemeCase("HccFourSockets", kHcc).Bad(kQuiet).Blocks(D - M).Model(rig::SkipModel()).ProgBlocks(D - M),
    SchemeCase("HccSmallPages", kHcc)
        .Geometry(Small())
        .Fails("Skip HCC EFFS supports pages of 2048 main and at least 12 spare bytes only."),
    // 1019 blocks fill the main area; one more fails the socket, whose list
    // is kept to what fits.
    SchemeCase("HccListLongerThanThePage", kHcc)
        .Geometry(MaxBad(1020))
        .Bad({{Range(1, 1020), {}, {}, {}}})
        .Log("Too many bad blocks for the bad block list on Skt4")
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("BbtFourSockets", kBbt)
        .Bad(kQuiet)
        .Blocks(D - M)
        .Model(rig::SkipModel())
        .ProgBlocks(D - M)
        .Flag(1, 0, true)
        .Flag(1, D - 1, true),
    SchemeCase("BbtSpecialEnd", kBbt)
        .Set("Special partition end block", 900)
        .Bad(kQuiet)
        .Flag(1, 0, true)
        .Flag(1, 899, true)
        .Flag(1, 900, false)
        .Flag(1, D - 1, false),
    SchemeCase("BbtSpecialEndZeroKeepsBlock0", kBbt)
        .Set("Special partition end block", 0)
        .Flag(1, 0, true)
        .Flag(1, 1, false),
};

INSTANTIATE_TEST_SUITE_P(SkipTablePages, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

// ---- The pages, scheme level ----

struct PageCase {
    uint32_t scheme;
    uint32_t page;
};

std::vector<uint8_t*> Pages(rig::Rig& r, BadBlockMgr& s, uint32_t block, uint32_t page,
                            BadBlockMgr::DATA_MODE_E* mode, qjwpages::OnePageWindow& win) {
    uint8_t* data[4] = {};
    EXPECT_TRUE(r.Run([&] { s.PageDataGet(block, page, *mode, data, win.w); })) << r.Errors();
    return std::vector<uint8_t*>(data, data + 4);
}

Page Expected(uint32_t scheme, const std::vector<uint32_t>& bad, uint32_t page) {
    if (scheme == kVarlowOne) return VarlowOnePage(bad);
    if (scheme == kHcc) return HccPage(bad);
    return BbtPage(bad, page);
}

TEST(SkipTablePages, GeneratedPagesByteForByte) {
    const PageCase cases[] = {{kVarlowOne, 15}, {kHcc, 63}, {kBbt, 0}, {kBbt, 1}, {kBbt, 63}};
    for (const PageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " page " << c.page);
        rig::Options o;
        o.bad = kFour;
        rig::Rig r(o);
        BBMgrPtr s = r.SchemeUp(c.scheme);
        ASSERT_TRUE(s) << r.Errors();
        qjwpages::OnePageWindow win(0, c.page);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        const std::vector<uint8_t*> got = Pages(r, *s, 0, c.page, &mode, win);
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d);
            ASSERT_NE(nullptr, got[static_cast<size_t>(d)]);
            EXPECT_EQ("", qjwpages::FirstDifference(got[static_cast<size_t>(d)],
                                                    Expected(c.scheme, kFour[static_cast<size_t>(d)], c.page)));
            EXPECT_NE(win.bytes.data(), got[static_cast<size_t>(d)]);
        }
        // The image window is never written.
        EXPECT_TRUE(std::all_of(win.bytes.begin(), win.bytes.end(), [](uint8_t v) { return v == 0x5A; }));
        // Other pages of block 0 (VarlowOne, HCC) and other blocks are the image's.
        const uint32_t other_page = c.scheme == kBbt ? c.page : 3;
        const uint32_t other_block = c.scheme == kBbt ? 1 : 0;
        qjwpages::OnePageWindow win2(other_block, other_page);
        mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        const std::vector<uint8_t*> image = Pages(r, *s, other_block, other_page, &mode, win2);
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(win2.bytes.data(), image[0]);
    }
}

TEST(SkipTablePages, WorkedExamples) {
    // VarlowOne, bad blocks 2 and 700.
    const Page v = VarlowOnePage({2, 700});
    const uint8_t head[20] = {0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0, 0, 2, 0, 0, 0, 0xBC, 2, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    EXPECT_TRUE(std::equal(head, head + 20, v.begin()));
    EXPECT_EQ(0xFF, v[kMain]);
    // HCC without bad blocks: the CRC of 00 00 and 2038 bytes 0xFF; the
    // parity word of one bit at k = 64.
    const Page h = HccPage({});
    EXPECT_EQ(0, h[8]);
    EXPECT_EQ(0, h[9]);
    Page one(kMain, 0);
    one[8] = 1;
    EXPECT_EQ(0x0040FFBFu, ParityWord(one.data(), one.size()));
    // Skip BBT, bad block 5: entries 0..4, then 6; 1003 entries on page 0.
    const Page b = BbtPage({5}, 0);
    EXPECT_EQ(4, b[9]);
    EXPECT_EQ(6, b[11]);
    EXPECT_EQ(0x03, b[2004]);
    EXPECT_EQ(0xEB, b[2005]);  // entry 1002 on block 1003
    EXPECT_EQ(0xFF, b[2006]);
}

TEST(SkipTablePages, VarlowOneOnSmallPagesKeepsSpareByte5Free) {
    rig::Options o;
    o.bad = {{{9, 40}, {}, {}, {}}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kVarlowOne, Small());
    ASSERT_TRUE(s) << r.Errors();
    qjwpages::OnePageWindow win(0, 15);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    const std::vector<uint8_t*> got = Pages(r, *s, 0, 15, &mode, win);
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    // 512 main bytes: the list as on large pages, the CRC in spare bytes 0
    // to 3 and 0xFF in the others (the mark byte 5 among them).
    Page want(528, 0xFF);
    const uint8_t head[24] = {0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0, 0, 9, 0, 0, 0, 40, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    std::copy(head, head + 20, want.begin());
    const uint32_t last = (uint32_t(want[508]) << 24) | (uint32_t(want[509]) << 16) | (uint32_t(want[510]) << 8) | want[511];
    PutLE32(want, 512, Bzip2(want.data(), 508) ^ last);
    EXPECT_EQ("", qjwpages::FirstDifference(got[0], want));
}

TEST(SkipTablePages, BuffersGoBackToTheHost) {
    for (uint32_t id : {kVarlowOne, kHcc, kBbt}) {
        rig::Rig r;
        const size_t before = r.host().LiveAllocations();
        {
            BBMgrPtr s = r.SchemeUp(id);
            ASSERT_TRUE(s) << r.Errors();
            // A second Initialize keeps the buffers it has.
            const size_t held = r.host().LiveAllocations();
            ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
            EXPECT_EQ(held, r.host().LiveAllocations());
        }
        EXPECT_EQ(before, r.host().LiveAllocations());
    }
}

TEST(SkipTablePages, VarlowOneMarkOffsetFollowsThePageSize) {
    rig::Rig r;
    BBMgrPtr large = r.BuildScheme(kVarlowOne);
    ASSERT_TRUE(large);
    EXPECT_EQ(0u, large->GetBadBlockMarkOffset());
    large.reset();
    BBMgrPtr small = r.BuildScheme(kVarlowOne, Small());
    ASSERT_TRUE(small);
    EXPECT_EQ(5u, small->GetBadBlockMarkOffset());
}

// ---- On the devices ----

// A job of the first eight image blocks: the table on each socket's first
// good block, every other page of the eight blocks the image's own.
TEST(SkipTablePages, JobWritesEachSocketsOwnTable) {
    const PageCase cases[] = {{kVarlowOne, 15}, {kHcc, 63}, {kBbt, 0}};
    for (const PageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme);
        rig::Options o;
        o.scheme = c.scheme;
        o.bad = kQuiet;
        rig::Rig r(o);
        r.MakeImage(8, 5);
        ASSERT_TRUE(r.Start()) << r.Errors();
        for (uint32_t b = 8; b < D; ++b) r.host().BlockFlagSet(1, b, false);
        EXPECT_EQ(OP_PASS, r.Program(r.Window(0, 8))) << r.Errors();
        EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, 8))) << r.Errors();
        const rig::Placement want = rig::Expected(rig::SkipModel(), kQuiet, 8);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d);
            const std::vector<uint32_t>& bad = kQuiet[static_cast<size_t>(d)];
            const uint32_t first = want[static_cast<size_t>(d)][0];
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                const bool generated = c.scheme == kBbt || p == c.page;
                const uint8_t* have = r.dev(d).PageData(first, p);
                if (c.scheme == kBbt && p > 0) {
                    // Blank map pages: erased or programmed with 0xFF only.
                    if (have) {
                        EXPECT_TRUE(std::all_of(have, have + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; }));
                    }
                    continue;
                }
                ASSERT_NE(nullptr, have) << "page " << p;
                if (generated) {
                    EXPECT_EQ("", qjwpages::FirstDifference(have, Expected(c.scheme, bad, p))) << "page " << p;
                } else {
                    EXPECT_EQ(0, std::memcmp(have, r.ImagePage(0, p), rig::kPageBytes)) << "page " << p;
                }
            }
            for (uint32_t n = 1; n < 8; ++n)
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = r.dev(d).PageData(want[static_cast<size_t>(d)][n], p);
                    ASSERT_NE(nullptr, have);
                    ASSERT_EQ(0, std::memcmp(have, r.ImagePage(n, p), rig::kPageBytes)) << n << " " << p;
                }
        }
        EXPECT_EQ("", r.UnexpectedViolations());
    }
}

}  // namespace
