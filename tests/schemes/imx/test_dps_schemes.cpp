// "Skip with DPS" (0x54) and "Skip_MX31" (0x86): the i.MX DPS boot structure
// patched per socket, its blocks placed top-down at the device end.
// Placement, counts, flags and refusals on the rig's table; the patched
// pages byte for byte against a model of the structure and of the sector
// Hamming codes written here; malformed structures; jobs onto four devices.
#include <algorithm>
#include <cstring>
#include <random>

#include "AlgorithmTypes.h"
#include "rig/QjwPages.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;
using Bytes = std::vector<uint8_t>;

const uint32_t kDps = 0x54;
const uint32_t kMx31 = 0x86;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;
const uint32_t P = D - M;  // 1004 image blocks
const uint32_t kPage = rig::kPageBytes;

bool In(const std::vector<uint32_t>& bad, uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); }

// The t-th good block from the device end down.
uint32_t TopDown(const std::vector<uint32_t>& bad, uint32_t dev_blocks, uint32_t t) {
    uint32_t b = dev_blocks;
    for (uint32_t k = 0; k <= t; ++k) {
        do {
            if (b == 0) return rig::kNoBlock;
            --b;
        } while (In(bad, b));
    }
    return b;
}

// The skip below `skip_end`, the last four of `top_count` image blocks
// top-down from the device end, nothing between.
rig::Model TopFourModel(uint32_t skip_end, uint32_t top_count, uint32_t dev_blocks) {
    return [=](int d, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        const std::vector<uint32_t> skip = rig::SkipModel(0, dev_blocks)(d, bad, std::min(blocks, skip_end));
        std::copy(skip.begin(), skip.end(), out.begin());
        for (uint32_t t = 0; t < 4; ++t)
            if (top_count - 1 - t < blocks) out[top_count - 1 - t] = TopDown(bad, dev_blocks, t);
        return out;
    };
}

// Sockets: bad blocks low and at the top; none; two right below the top; the
// top-down area crossing a bad block.
const Bad4 kFour = {{{3, 1023}, {}, {7, 1021, 1022}, {12, 1000, 1019, 1020}}};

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

const SchemeCase kRows[] = {
    SchemeCase("DpsFourSockets", kDps)
        .Bad(kFour)
        .Blocks(P)
        .Model(TopFourModel(P - 4, P, D))
        .ProgBlocks(P)
        .ReadBlocks(P - 4),
    SchemeCase("DpsWideDevice", kDps).Geometry(Wide()).Fails("device data width specified niether 16 nor 8!?"),
    SchemeCase("DpsSmallPages", kDps)
        .Geometry(Small())
        .Fails("Skip with DPS supports pages of 2048 main and 64 spare bytes only."),
    SchemeCase("Mx31ImageWithoutStructure", kMx31)
        .Fails("The image does not hold the DPS structure (block 1020, pages 0 to 7)")
        .Flag(1, 0, true)
        .Flag(1, D - M - 5, true)
        .Flag(1, D - M - 4, false)
        .Flag(1, D - 5, false)
        .Flag(1, D - 4, true)
        .Flag(1, D - 1, true),
    SchemeCase("Mx31SmallPages", kMx31)
        .Geometry(Small())
        .Fails("Skip_MX31 supports 8-bit devices with pages of 2048 main and 64 spare bytes only."),
    SchemeCase("Mx31WideDevice", kMx31)
        .Geometry(Wide())
        .Fails("Skip_MX31 supports 8-bit devices with pages of 2048 main and 64 spare bytes only."),
    SchemeCase("Mx31MarkerOffsetNeedsLargePages", kMx31)
        .Set("Bad Block Marker Offset", 1)
        .Geometry(Small())
        .Fails("Invalid setting for \"BB Marker Offset\""),
};

INSTANTIATE_TEST_SUITE_P(DpsSchemes, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

// ---- Models of the structure and its codes ----

size_t At(uint32_t logical) { return logical + 16 * (logical / 512); }
uint32_t Get(const uint8_t* a, uint32_t x) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < 4; ++k) v |= uint32_t(a[At(x + k)]) << (8 * k);
    return v;
}
void Put(uint8_t* a, uint32_t x, uint32_t v) {
    for (uint32_t k = 0; k < 4; ++k) a[At(x + k)] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t EntryBlock(uint32_t j) { return 96 + 48 * j + 8; }
uint32_t EntryKind(uint32_t j) { return 96 + 48 * j + 4; }

uint32_t Parity(uint32_t v) {
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// Line parities rp0.. over the byte index bits and column parities cp0..5
// of n bytes, from their definitions.
void ParitySet(const uint8_t* d, uint32_t n, uint32_t index_bits, uint32_t rp[18], uint32_t cp[6]) {
    const uint8_t cmask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (uint32_t j = 0; j < 2 * index_bits; ++j) rp[j] = 0;
    for (uint32_t c = 0; c < 6; ++c) cp[c] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t p = Parity(d[i]);
        for (uint32_t j = 0; j < index_bits; ++j) rp[2 * j + ((i >> j) & 1u)] ^= p;
        for (uint32_t c = 0; c < 6; ++c) cp[c] ^= Parity(d[i] & cmask[c]);
    }
}

// make_ecc_512byte: bits 7-0 rp9..rp2, 15-8 rp17..rp10, 21-16 cp5..cp0,
// 22 rp0, 23 rp1; inverted.
uint32_t Ecc512(const uint8_t* d) {
    uint32_t rp[18], cp[6];
    ParitySet(d, 512, 9, rp, cp);
    uint32_t v = 0;
    for (uint32_t j = 2; j < 18; ++j) v |= rp[j] << (j - 2);
    for (uint32_t c = 0; c < 6; ++c) v |= cp[c] << (16 + c);
    v |= rp[0] << 22 | rp[1] << 23;
    return ~v & 0xFFFFFF;
}

// make_ecc_3byte: bit 0 rp2, bit 1 rp3, bits 7-2 cp5..cp0, bit 8 rp0, bit 9 rp1; inverted.
uint32_t Ecc3(const uint8_t* d) {
    uint32_t rp[18], cp[6];
    ParitySet(d, 3, 2, rp, cp);
    uint32_t v = rp[2] | rp[3] << 1 | rp[0] << 8 | rp[1] << 9;
    for (uint32_t c = 0; c < 6; ++c) v |= cp[c] << (2 + c);
    return ~v & 0x3FF;
}

void SectorEcc(uint8_t* sector, bool with_spare_code) {
    const uint32_t e = Ecc512(sector);
    sector[512 + 6] = static_cast<uint8_t>(e);
    sector[512 + 7] = static_cast<uint8_t>(e >> 8);
    sector[512 + 8] = static_cast<uint8_t>(e >> 16);
    if (!with_spare_code) return;
    const uint32_t c = Ecc3(sector + 512);
    sector[512 + 9] = static_cast<uint8_t>(c);
    sector[512 + 10] = static_cast<uint8_t>(c >> 8);
}

// The forward skip of a block number: one more for every bad block not above it.
uint32_t Forward(const std::vector<uint32_t>& bad, uint32_t v) {
    for (uint32_t b : bad)
        if (b <= v) ++v;
    return v;
}
uint32_t Downward(const std::vector<uint32_t>& bad, uint32_t v) {
    for (auto it = bad.rbegin(); it != bad.rend() && *it >= v; ++it) --v;
    return v;
}

// A structure page: random bytes, the signature, the given block field and
// entry blocks; sector 3 all 0xFF.
Bytes StructurePage(uint32_t seed, uint32_t block_field, const std::vector<uint32_t>& entries) {
    Bytes p(kPage);
    std::mt19937 rng(seed);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    std::fill(p.begin() + 3 * 528, p.begin() + 3 * 528 + 512, 0xFF);
    p[0] = 0xB1, p[1] = 0xB1, p[2] = 0x0D, p[3] = 0x40;
    Put(p.data(), 52, block_field);
    for (uint32_t j = 0; j < 16; ++j) Put(p.data(), EntryBlock(j), entries[j]);
    return p;
}

// The Skip with DPS patch of page 0 for one socket.
Bytes DpsPatched(const Bytes& image, const std::vector<uint32_t>& bad) {
    Bytes p = image;
    const uint32_t v = Get(p.data(), 52);
    Put(p.data(), 52, v < D ? Forward(bad, v) : v);
    Put(p.data(), 68, static_cast<uint32_t>(bad.size()));
    uint32_t e[16];
    for (uint32_t j = 0; j < 16; ++j) e[j] = Get(p.data(), EntryBlock(j));
    uint32_t n = 14;
    for (uint32_t j = 1; j < 15; ++j)
        if (e[j] <= e[j - 1]) {
            n = j;
            break;
        }
    for (uint32_t j = 0; j < n; ++j) Put(p.data(), EntryBlock(j), e[j] < D ? Forward(bad, e[j]) : e[j]);
    Put(p.data(), EntryBlock(15), Downward(bad, e[15]));
    for (uint32_t k = 0; k < 4; ++k) SectorEcc(&p[528 * k], false);
    return p;
}

std::vector<uint32_t> Entries(std::initializer_list<uint32_t> first, uint32_t fill, uint32_t e15) {
    std::vector<uint32_t> e(first);
    e.resize(15, fill);
    e.push_back(e15);
    return e;
}

// ---- Skip with DPS: the patched pages ----

TEST(SkipDps, PatchesPageZeroOfTheTopBlocksPerSocket) {
    struct Case {
        const char* what;
        Bytes page;
    };
    std::vector<uint32_t> rising;
    for (uint32_t j = 0; j < 15; ++j) rising.push_back(10 * j + 1);
    rising.push_back(1020);
    const Case cases[] = {
        // Entries 0 and 1 rise, entry 2 does not: two are translated; the
        // unused entries hold 0xFFFFFFFF and keep it.
        {"two rising entries", StructurePage(1, 5, Entries({2, 10, 2, 0xFFFFFFFF}, 0xFFFFFFFF, 1023))},
        // Entries 0 to 14 rise throughout: 0 to 13 are translated, 14 not.
        {"rising throughout", StructurePage(2, 2, rising)},
        // An unused entry right after the used ones rises too: a value past
        // the device end is left as it stands.
        {"unused entry rises", StructurePage(3, 700, Entries({100, 0xFFFFFFFF}, 0xFFFFFFFF, 0xFFFFFFFF))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::Options o;
        o.bad = kFour;
        rig::Rig r(o);
        BBMgrPtr s = r.SchemeUp(kDps);
        ASSERT_TRUE(s) << r.Errors();
        for (uint32_t block = P - 4; block < P; ++block) {
            qjwpages::OnePageWindow win(block, 0);
            win.bytes = c.page;
            win.w.beg_data_p = win.bytes.data();
            win.w.end_data_p = win.bytes.data() + win.bytes.size() - 1;
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 0, mode, data, win.w); })) << r.Errors();
            ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block);
                ASSERT_NE(nullptr, data[d]);
                EXPECT_EQ("", qjwpages::FirstDifference(data[d], DpsPatched(c.page, kFour[static_cast<size_t>(d)])));
            }
            EXPECT_TRUE(win.bytes == c.page) << "the image window was written";
        }
    }
}

TEST(SkipDps, WorkedExample) {
    // Bad blocks 3 and 1023: 5 -> 6, 2 stays 2, entry 15 1023 -> 1022, count 2;
    // an erased sector gets FF FF FF.
    const Bytes page = StructurePage(4, 5, Entries({2, 1}, 0, 1023));
    const Bytes p = DpsPatched(page, {3, 1023});
    EXPECT_EQ(6u, Get(p.data(), 52));
    EXPECT_EQ(2u, Get(p.data(), EntryBlock(0)));
    EXPECT_EQ(1022u, Get(p.data(), EntryBlock(15)));
    EXPECT_EQ(2u, Get(p.data(), 68));
    EXPECT_EQ(0xFF, p[3 * 528 + 518]);
    EXPECT_EQ(0xFF, p[3 * 528 + 519]);
    EXPECT_EQ(0xFF, p[3 * 528 + 520]);
    // The top-down placement of the worked example.
    const std::vector<uint32_t> bad = {3, 1023};
    EXPECT_EQ(1022u, TopDown(bad, D, 0));
    EXPECT_EQ(1019u, TopDown(bad, D, 3));
}

TEST(SkipDps, OtherPagesAreTheImagesOwn) {
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kDps);
    ASSERT_TRUE(s) << r.Errors();
    for (auto bp : {std::make_pair(P - 1, 1u), std::make_pair(P - 4, 63u), std::make_pair(P - 5, 0u),
                    std::make_pair(0u, 0u)}) {
        qjwpages::OnePageWindow win(bp.first, bp.second);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(bp.first, bp.second, mode, data, win.w); })) << r.Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode) << bp.first << " " << bp.second;
        EXPECT_EQ(win.bytes.data(), data[0]);
    }
}

TEST(SkipDps, MarkTableChecksSpareBytes0And53) {
    rig::Rig r;
    BBMgrPtr s = r.SchemeUp(kDps);
    ASSERT_TRUE(s) << r.Errors();
    ASSERT_EQ(1, s->HasSpecialBBmark());
    const unsigned short* t = s->GetSpecialBBmark();
    ASSERT_NE(nullptr, t);
    for (int w = 0; w < 56; ++w) {
        if (w == 0 || w == 53)
            EXPECT_NE(0, t[w]) << w;
        else if (w >= 54)
            EXPECT_EQ(15, t[w]) << w;
        else
            EXPECT_EQ(0, t[w]) << w;
    }
}

TEST(SkipDps, BlockWithoutDeviceBlockIsRefused) {
    // Five bad blocks on DUT 1: image block 1020 would go past the device end.
    rig::Options o;
    o.bad = {{{}, {1, 2, 3, 4, 5}, {}, {}}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kDps);
    ASSERT_TRUE(s) << r.Errors();
    qjwpages::OnePageWindow win(P - 1, 0);
    win.bytes = StructurePage(5, 1020, Entries({1}, 0, 1023));
    win.w.beg_data_p = win.bytes.data();
    win.w.end_data_p = win.bytes.data() + win.bytes.size() - 1;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_FALSE(r.Run([&] { s->PageDataGet(P - 1, 0, mode, data, win.w); }));
    EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), r.LastErrorCode());
    EXPECT_EQ("DPS block number names block 1020, which has no device block on Skt3", r.LastError());
}

// ---- Skip_MX31 on a small device ----

// 64 blocks, 8 allowed bad: the structure in image block 60; image blocks
// 0 to 55 by the skip, 52 to 59 out of the job, 60 to 63 top-down.
const uint32_t kD = 64;
const uint32_t kM = 8;
rig::SchemeGeometry SmallDevice() {
    rig::SchemeGeometry g;
    g.dev_blocks = kD;
    g.img_blocks = kD;
    g.blk_bad_max = kM;
    return g;
}
const Bad4 kSmallFour = {{{3, 63}, {}, {5, 61, 62}, {1, 2, 40, 59, 60}}};

// An image of 61 blocks whose block 60 pages 0 to 7 hold a structure:
// entry kinds 1 except entries 2 and 9 (0xFF), entry blocks as given.
Bytes Mx31Image(const std::vector<uint32_t>& entries, uint32_t seed = 7) {
    Bytes img(static_cast<size_t>(61) * rig::kBlockBytes, 0xFF);
    uint8_t* area = &img[rig::Rig::Offset(60, 0)];
    std::mt19937 rng(seed);
    for (size_t i = 0; i < 8 * kPage; ++i) area[i] = static_cast<uint8_t>(rng());
    area[0] = 0xB1, area[1] = 0xB1, area[2] = 0x0D, area[3] = 0x40;
    for (uint32_t j = 0; j < 16; ++j) {
        Put(area, EntryKind(j), (j == 2 || j == 9) ? 0xFF : 1);
        Put(area, EntryBlock(j), entries[j]);
    }
    return img;
}

Bytes Mx31Patched(const Bytes& img, const std::vector<uint32_t>& bad, const std::vector<uint32_t>& map) {
    Bytes a(img.begin() + static_cast<long>(rig::Rig::Offset(60, 0)),
            img.begin() + static_cast<long>(rig::Rig::Offset(60, 8)));
    Put(a.data(), 52, map[kD - kM - 4]);
    Put(a.data(), 68, static_cast<uint32_t>(bad.size()));
    for (uint32_t j = 0; j < 16; ++j)
        if (Get(a.data(), EntryKind(j)) != 0xFF) Put(a.data(), EntryBlock(j), map[Get(a.data(), EntryBlock(j))]);
    for (uint32_t k = 0; k < 12; ++k) SectorEcc(&a[528 * k], true);
    return a;
}

const std::vector<uint32_t> kMx31Entries = {0, 4, 7, 20, 51, 60, 63, 1, 2, 0xFFFFFFFF, 30, 31, 32, 33, 34, 61};

// Image blocks 52 to 59 are out of the job: data there would be dropped.
const uint32_t kFirstOut = kD - kM - 4;
const uint32_t kLastOut = kD - 5;
std::string DataOutOfTheJob(uint32_t block) {
    return "Image block " + std::to_string(block) +
           " lies in the bad-block reserve below the DPS blocks and holds data";
}
// The structure image with one byte at `at` of image block `block` not erased.
Bytes Mx31ImageWithDataIn(uint32_t block, size_t at) {
    Bytes img = Mx31Image(kMx31Entries);
    img[rig::Rig::Offset(block, 0) + at] = 0x5A;
    return img;
}

const SchemeCase kImageRows[] = {
    // The first block out of the job, a main byte; the last, a spare byte
    // (the job programs the spare area).
    SchemeCase("Mx31DataInTheSkipsRoomRefused", kMx31)
        .Geometry(SmallDevice())
        .HostImage([] { return Mx31ImageWithDataIn(kFirstOut, 5 * kPage + 1000); })
        .Fails(DataOutOfTheJob(kFirstOut)),
    SchemeCase("Mx31SpareDataBelowTheStructureRefused", kMx31)
        .Geometry(SmallDevice())
        .HostImage([] { return Mx31ImageWithDataIn(kLastOut, (rig::kPages - 1) * kPage + rig::kMainBytes + 30); })
        .Fails(DataOutOfTheJob(kLastOut)),
    // Data in the last block the skip places, right below them, and the
    // structure right above: the job goes on.
    SchemeCase("Mx31DataBesideTheSkipsRoom", kMx31)
        .Geometry(SmallDevice())
        .HostImage([] { return Mx31ImageWithDataIn(kFirstOut - 1, 5 * kPage + 1000); })
        .Flag(1, kFirstOut - 1, true)
        .Flag(1, kFirstOut, false)
        .Flag(1, kLastOut, false)
        .Flag(1, kLastOut + 1, true),
};

INSTANTIATE_TEST_SUITE_P(DpsSchemesImage, SchemeRows, ::testing::ValuesIn(kImageRows), rigtest::RowName);

// The image is judged once a job, when it arrives after Initialize: a block
// put back in the job by then is not judged, and a read-back's notice is
// not judged again.
TEST(SkipMx31, DataOutOfTheJobJudgedOnceAJob) {
    const uint32_t block = 55;
    rig::Rig r;
    r.SetImage(Mx31ImageWithDataIn(block, 0));
    BBMgrPtr s = r.BuildScheme(kMx31, SmallDevice());
    ASSERT_TRUE(s);
    ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
    EXPECT_FALSE(r.Run([&] { s->NewImageDataNotify(); }));
    EXPECT_EQ(unsigned(EXC_GENERAL), r.LastErrorCode());
    EXPECT_EQ(DataOutOfTheJob(block), r.LastError());
    const size_t errors = r.host().errors.size();

    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    r.host().BlockFlagSet(1, block, true);
    EXPECT_TRUE(r.Run([&] { s->NewImageDataNotify(); })) << r.Errors();

    r.SetImage(Mx31Image(kMx31Entries));
    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    EXPECT_TRUE(r.Run([&] { s->NewImageDataNotify(); })) << r.Errors();
    r.SetImage(Mx31ImageWithDataIn(block, 0));
    EXPECT_TRUE(r.Run([&] { s->NewImageDataNotify(); })) << r.Errors();
    EXPECT_EQ(errors, r.host().errors.size());
    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    EXPECT_FALSE(r.Run([&] { s->NewImageDataNotify(); }));
    EXPECT_EQ(DataOutOfTheJob(block), r.LastError());
}

TEST(SkipMx31, PatchesEightPagesOfTheTopBlocksPerSocket) {
    rig::Options o;
    o.bad = kSmallFour;
    rig::Rig r(o);
    const Bytes img = Mx31Image(kMx31Entries);
    r.host().SetImage(img);
    BBMgrPtr s = r.SchemeUp(kMx31, SmallDevice());
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(kD, s->NumBlocksProgGet());
    for (uint32_t b = 0; b < kD; ++b) EXPECT_EQ(b < 52 || b >= 60, r.host().Flag(1, b)) << b;

    const rig::Placement want = rig::Expected(TopFourModel(kD - kM, kD, kD), kSmallFour, kD);
    const rig::Placement got = r.Translate(*s, kD);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        for (uint32_t b = 0; b < kD; ++b)
            EXPECT_EQ(want[static_cast<size_t>(d)][b], got[static_cast<size_t>(d)][b]) << "block " << b;
        const Bytes area = Mx31Patched(img, kSmallFour[static_cast<size_t>(d)], want[static_cast<size_t>(d)]);
        for (uint32_t block = 60; block < kD; ++block)
            for (uint32_t page = 0; page < 8; ++page) {
                qjwpages::OnePageWindow win(block, page);
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
                uint8_t* data[4] = {};
                ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, page, mode, data, win.w); })) << r.Errors();
                ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
                const Bytes want_page(area.begin() + page * kPage, area.begin() + (page + 1) * kPage);
                ASSERT_EQ("", qjwpages::FirstDifference(data[d], want_page)) << "block " << block << " page " << page;
            }
    }
    // Page 8 of a top block is the image's.
    qjwpages::OnePageWindow win(61, 8);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(61, 8, mode, data, win.w); }));
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    // The image's structure itself is untouched: a second power-up with
    // other bad blocks patches fresh copies.
    ASSERT_TRUE(r.Run([&] {
        s->NewDevicesNotify();
        s->BadBlocksReadNotify();
    }));
    qjwpages::OnePageWindow w0(60, 0);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(60, 0, mode, data, w0.w); }));
    // The scan reported nothing this time: every socket's copy is the one of
    // a device without bad blocks.
    const std::vector<uint32_t> none_map = rig::Expected(TopFourModel(kD - kM, kD, kD), Bad4{}, kD)[0];
    const Bytes fresh = Mx31Patched(img, {}, none_map);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ("", qjwpages::FirstDifference(data[d], Bytes(fresh.begin(), fresh.begin() + kPage))) << d;
}

TEST(SkipMx31, MalformedStructuresAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        uint32_t work_space;
        unsigned code;
        std::string message;
    };
    const uint32_t kNeed = 5 * 0x4200;
    auto entry = [](uint32_t j, uint32_t v) {
        return [j, v](Bytes& img) { Put(&img[rig::Rig::Offset(60, 0)], EntryBlock(j), v); };
    };
    const Case cases[] = {
        {"signature", [](Bytes& img) { img[rig::Rig::Offset(60, 0) + 2] = 0x0E; }, kNeed, EXC_OUT_OF_RANGE,
         "Wrong DPS Signature in data file"},
        {"entry past the device", entry(3, kD), kNeed, EXC_OUT_OF_RANGE,
         "DPS entry 3 names block 64, which has no device block"},
        {"entry at the top of the u32 range", entry(0, 0xFFFFFFF0u), kNeed, EXC_OUT_OF_RANGE,
         "DPS entry 0 names block 4294967280, which has no device block"},
        {"entry between the skip and the top blocks", entry(15, 58), kNeed, EXC_OUT_OF_RANGE,
         "DPS entry 15 names block 58, which has no device block"},
        {"short image", [](Bytes& img) { img.resize(rig::Rig::Offset(60, 7)); }, kNeed, EXC_GENERAL,
         "The image does not hold the DPS structure (block 60, pages 0 to 7)"},
        {"work space", [](Bytes&) {}, kNeed - 1, EXC_WORKSPACE, "Work Space not large enough, check Database !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::Rig r;
        Bytes img = Mx31Image(kMx31Entries);
        c.change(img);
        r.host().SetImage(img);
        r.host().SetWorkSpaceSize(c.work_space);
        BBMgrPtr s = r.BuildScheme(kMx31, SmallDevice());
        ASSERT_TRUE(s);
        EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
        EXPECT_EQ(c.code, r.LastErrorCode());
        EXPECT_EQ(c.message, r.LastError());
        // Nothing is patched or handed out after a refused structure.
        EXPECT_FALSE(r.Run([&] { s->BadBlocksReadNotify(); }));
    }
}

TEST(SkipMx31, MarkOffsetSetting) {
    rig::Options o;
    o.settings = {{"Bad Block Marker Offset", 1}};
    rig::Rig r(o);
    BBMgrPtr s = r.BuildScheme(kMx31);
    ASSERT_TRUE(s);
    EXPECT_EQ(48u, s->GetBadBlockMarkOffset());
}

// ---- On the devices ----

// A window over `bytes` holding image blocks from `first` on.
ImagePageInfo WindowOver(Bytes& bytes, uint32_t first) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = bytes.data();
    w.end_data_p = bytes.data() + bytes.size() - 1;
    w.ImageOffsetSet(rig::Rig::Offset(first, 0));
    w.beg_block = first;
    w.num_blocks = static_cast<uint32_t>(bytes.size() / rig::kBlockBytes);
    w.src_kind = IPI_SRC_BUFFER;
    w.stream_pos = IPI_STREAM_POS_NONE;
    return w;
}

Bytes RandomBlocks(uint32_t blocks, uint32_t seed, bool dps_marks = false) {
    Bytes b(static_cast<size_t>(blocks) * rig::kBlockBytes);
    std::mt19937 rng(seed);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    // The bytes where the image's own mark would sit stay erased.
    for (uint32_t k = 0; k < blocks; ++k)
        for (uint32_t p : {0u, 1u, rig::kPages - 1}) {
            b[rig::Rig::Offset(k, p) + rig::kMainBytes] = 0xFF;
            // Skip with DPS reads spare byte 53 as a mark as well.
            if (dps_marks) b[rig::Rig::Offset(k, p) + rig::kMainBytes + 53] = 0xFF;
        }
    return b;
}

TEST(SkipDps, JobPlacesTheTopBlocksAndPatchesThemPerSocket) {
    rig::Options o;
    o.scheme = kDps;
    o.bad = kFour;
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    Bytes low = RandomBlocks(8, 1, true);
    Bytes top = RandomBlocks(4, 2, true);
    for (uint32_t k = 0; k < 4; ++k) {
        Bytes s = StructurePage(10 + k, 5, Entries({2, 10, 2}, 0, 1023));
        // Spare byte 53 of page 0 is a mark the scan reads: keep it erased.
        s[rig::kMainBytes] = 0xFF;
        s[rig::kMainBytes + 53] = 0xFF;
        std::copy(s.begin(), s.end(), top.begin() + static_cast<long>(rig::Rig::Offset(k, 0)));
    }
    for (uint32_t b = 8; b < P - 4; ++b) r.host().BlockFlagSet(1, b, false);
    ImagePageInfo wl = WindowOver(low, 0), wt = WindowOver(top, P - 4);
    EXPECT_EQ(OP_PASS, r.Program(wl)) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(wt)) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(wl)) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(wt)) << r.Errors();
    const rig::Placement want = rig::Expected(TopFourModel(P - 4, P, D), kFour, P);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const std::vector<uint32_t>& bad = kFour[static_cast<size_t>(d)];
        for (uint32_t n = 0; n < 8; ++n)
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                const uint8_t* have = r.dev(d).PageData(want[static_cast<size_t>(d)][n], p);
                ASSERT_NE(nullptr, have);
                ASSERT_EQ(0, std::memcmp(have, &low[rig::Rig::Offset(n, p)], kPage)) << n << " " << p;
            }
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t db = want[static_cast<size_t>(d)][P - 4 + k];
            const Bytes image0(top.begin() + static_cast<long>(rig::Rig::Offset(k, 0)),
                               top.begin() + static_cast<long>(rig::Rig::Offset(k, 1)));
            ASSERT_NE(nullptr, r.dev(d).PageData(db, 0));
            EXPECT_EQ("", qjwpages::FirstDifference(r.dev(d).PageData(db, 0), DpsPatched(image0, bad))) << k;
            for (uint32_t p = 1; p < rig::kPages; ++p)
                ASSERT_EQ(0, std::memcmp(r.dev(d).PageData(db, p), &top[rig::Rig::Offset(k, p)], kPage));
        }
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

TEST(SkipMx31, JobWritesThePatchedStructureIntoTheFourTopBlocks) {
    rig::Options o;
    o.scheme = kMx31;
    o.bad = kFour;
    rig::Rig r(o);
    // The whole image (the structure sits in block 1020), with data in the
    // first eight blocks and in block 1020.
    Bytes img(static_cast<size_t>(D) * rig::kBlockBytes, 0xFF);
    const Bytes low = RandomBlocks(8, 3);
    std::copy(low.begin(), low.end(), img.begin());
    uint8_t* area = &img[rig::Rig::Offset(D - 4, 0)];
    std::mt19937 rng(9);
    for (size_t i = 0; i < 8 * kPage; ++i) area[i] = static_cast<uint8_t>(rng());
    for (uint32_t p = 0; p < 8; ++p) area[p * kPage + rig::kMainBytes] = 0xFF;
    area[0] = 0xB1, area[1] = 0xB1, area[2] = 0x0D, area[3] = 0x40;
    const std::vector<uint32_t> entries = {0, 4, 7, 20, 500, 1020, 1023, 1, 2, 0xFFFFFFFF, 30, 31, 32, 33, 34, 1021};
    for (uint32_t j = 0; j < 16; ++j) {
        Put(area, EntryKind(j), (j == 2 || j == 9) ? 0xFF : 1);
        Put(area, EntryBlock(j), entries[j]);
    }
    r.host().SetImage(img);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (uint32_t b = 8; b < D - 4; ++b) r.host().BlockFlagSet(1, b, false);
    Bytes himg(r.host().ImageData(), r.host().ImageData() + r.host().ImageSize());
    ImagePageInfo wl = WindowOver(himg, 0);
    wl.end_data_p = himg.data() + 8 * rig::kBlockBytes - 1;
    wl.num_blocks = 8;
    ImagePageInfo wt = wl;
    wt.beg_data_p = himg.data() + rig::Rig::Offset(D - 4, 0);
    wt.end_data_p = himg.data() + himg.size() - 1;
    wt.ImageOffsetSet(rig::Rig::Offset(D - 4, 0));
    wt.beg_block = D - 4;
    wt.num_blocks = 4;
    EXPECT_EQ(OP_PASS, r.Program(wl)) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(wt)) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(wt)) << r.Errors();
    const rig::Placement want = rig::Expected(TopFourModel(D - M, D, D), kFour, D);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const std::vector<uint32_t>& bad = kFour[static_cast<size_t>(d)];
        Bytes a(area, area + 8 * kPage);
        Put(a.data(), 52, want[static_cast<size_t>(d)][D - M - 4]);
        Put(a.data(), 68, static_cast<uint32_t>(bad.size()));
        for (uint32_t j = 0; j < 16; ++j)
            if (j != 2 && j != 9) Put(a.data(), EntryBlock(j), want[static_cast<size_t>(d)][entries[j]]);
        for (uint32_t k = 0; k < 12; ++k) SectorEcc(&a[528 * k], true);
        for (uint32_t t = 0; t < 4; ++t) {
            const uint32_t db = want[static_cast<size_t>(d)][D - 1 - t];
            for (uint32_t p = 0; p < 8; ++p) {
                ASSERT_NE(nullptr, r.dev(d).PageData(db, p));
                EXPECT_EQ("", qjwpages::FirstDifference(r.dev(d).PageData(db, p),
                                                        Bytes(a.begin() + p * kPage, a.begin() + (p + 1) * kPage)))
                    << "block " << db << " page " << p;
            }
            // Pages 8 on are the image's (erased here).
            EXPECT_EQ(nullptr, r.dev(d).PageData(db, 8));
        }
        for (uint32_t n = 0; n < 8; ++n)
            ASSERT_EQ(0, std::memcmp(r.dev(d).PageData(want[static_cast<size_t>(d)][n], 5), &low[rig::Rig::Offset(n, 5)],
                                     kPage));
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
