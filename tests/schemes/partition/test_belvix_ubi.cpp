// "BELVIX UBI Style" (0xfa): partitions from the image header, UBI
// erase-counter header pages (magic, offsets, image sequence, CRC, BCH
// parity in the spare) in exactly the blocks the image leaves erased and
// in each UBI partition's spare device blocks, and malformed headers
// refused with a clear error.
#include <algorithm>
#include <cstring>
#include <random>

#include "rig/SchemeTable.h"

namespace {

const uint32_t kUbi = 0xfa;
const uint32_t kNo = rig::kNoBlock;

struct UPart {
    uint32_t lstart, lsize, pstart, psize;
    uint8_t ubi;
};

void PutLE(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// An image of `blocks` blocks: the header in block 0 (the rest of it
// erased), random data in the partitions' image blocks, erased elsewhere.
std::vector<uint8_t> UbiImage(uint32_t count, const std::vector<UPart>& parts, uint32_t blocks, uint32_t seed = 1) {
    std::vector<uint8_t> img(static_cast<size_t>(blocks) * rig::kBlockBytes, 0xFF);
    PutLE(img, 4, count);
    for (size_t p = 0; p < parts.size() && p < 15; ++p) {
        PutLE(img, 512 + 16 * p, parts[p].lstart);
        PutLE(img, 516 + 16 * p, parts[p].lsize);
        PutLE(img, 520 + 16 * p, parts[p].pstart);
        PutLE(img, 524 + 16 * p, parts[p].psize);
        img[752 + p] = parts[p].ubi;
    }
    std::mt19937 rng(seed);
    for (const UPart& p : parts)
        for (uint32_t b = p.lstart + 1; b <= p.lstart + p.lsize && b < blocks; ++b)
            for (size_t i = rig::Rig::Offset(b, 0); i < rig::Rig::Offset(b + 1, 0); ++i)
                img[i] = static_cast<uint8_t>(rng());
    // The image's own bad-block mark bytes stay erased.
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < rig::kPages; ++p) img[rig::Rig::Offset(b, p) + rig::kMainBytes] = 0xFF;
    return img;
}

// ---- The header page, from the UBI format ----

// CRC-32, reflected 0xEDB88320, bit by bit, no final complement.
uint32_t UbiCrcModel(const uint8_t* d, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= d[i];
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c;
}

// The BCH parity: remainder of D(x) x^56 by g(x), g's coefficients below
// x^56 as given (B9 8B 3A 06 37 5B 75), data most significant bit first.
std::vector<uint8_t> UbiBchModel(const uint8_t* d, size_t n) {
    const uint64_t g = 0xB98B3A06375B75ull, mask = (1ull << 56) - 1;
    uint64_t r = 0;
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            // Plain integer arithmetic: a form with bool comparisons was
            // miscompiled by the sanitizer build's compiler.
            const uint64_t fb = ((static_cast<uint64_t>(d[i]) >> b) ^ (r >> 55)) & 1u;
            r = ((r << 1) & mask) ^ (g & (0 - fb));
        }
    std::vector<uint8_t> out(7);
    for (int k = 0; k < 7; ++k) out[static_cast<size_t>(k)] = static_cast<uint8_t>(r >> (48 - 8 * k));
    return out;
}

TEST(BelvixUbi, ModelCodesGiveTheWorkedExamples) {
    EXPECT_EQ(0x340BC6D9u, UbiCrcModel(reinterpret_cast<const uint8_t*>("123456789"), 9));
    std::vector<uint8_t> z(521, 0x00), f(521, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(7, 0), UbiBchModel(z.data(), z.size()));
    EXPECT_EQ((std::vector<uint8_t>{0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}), UbiBchModel(f.data(), f.size()));
}

// The header page as programmed: the UBI erase-counter header fields in
// big-endian order, each 4-byte group reversed; spare per sector.
std::vector<uint8_t> HeaderPage(const uint8_t seq[4]) {
    uint8_t ubi[64] = {};
    const uint8_t fields[24] = {0x55, 0x42, 0x49, 0x23, 0x01, 0, 0, 0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0,    0, 0x08, 0, 0, 0, 0x10, 0};
    std::memcpy(ubi, fields, sizeof fields);
    for (int k = 0; k < 4; ++k) ubi[24 + k] = seq[3 - k];  // stored reversed
    const uint32_t crc = UbiCrcModel(ubi, 60);
    for (int k = 0; k < 4; ++k) ubi[60 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    std::vector<uint8_t> page(rig::kPageBytes, 0xFF);
    for (int g = 0; g < 16; ++g)
        for (int k = 0; k < 4; ++k) page[static_cast<size_t>(4 * g + k)] = ubi[4 * g + 3 - k];
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> in(page.begin() + 512 * i, page.begin() + 512 * (i + 1));
        in.insert(in.end(), 9, 0xFF);
        const auto par = UbiBchModel(in.data(), in.size());
        std::copy(par.begin(), par.end(), page.begin() + 2048 + 16 * i + 9);
    }
    return page;
}

TEST(BelvixUbi, HeaderPageBytesAsTheTargetReadsThem) {
    const uint8_t seq[4] = {0x11, 0x22, 0x33, 0x44};
    const std::vector<uint8_t> h = HeaderPage(seq);
    const uint8_t head[28] = {0x23, 0x49, 0x42, 0x55, 0x00, 0x00, 0x00, 0x01, 0, 0,    0,    0,    0,    0,
                              0,    0,    0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(0, std::memcmp(h.data(), head, sizeof head));
    EXPECT_TRUE(std::all_of(h.begin() + 64, h.begin() + 2048, [](uint8_t v) { return v == 0xFF; }));
    // Sectors 1 to 3 are erased: their parity is that of 521 0xFF bytes.
    const uint8_t ff[7] = {0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0};
    EXPECT_EQ(0, std::memcmp(&h[2048 + 16 + 9], ff, 7));
}

// ---- Placement and pages through the whole algorithm ----

// P0 plain: image blocks 1-3 on device blocks 1-5.  P1 UBI: image blocks
// 4-7 on 6-15, 6 blank blocks (10-15).  P2 UBI: image blocks 8-9 on 16-20,
// 3 blank blocks (16-18).
const std::vector<UPart> kParts = {{0, 3, 1, 5, 0}, {3, 4, 6, 10, 1}, {7, 2, 16, 5, 1}};
const uint32_t kReal = 10, kTotal = 19;
const std::array<std::vector<uint32_t>, 4> kBad = {{{2}, {7, 15}, {}, {17}}};

// Each partition's good device blocks in turn: its image blocks, then its
// blank blocks; past the partition nothing.
rig::Model UbiModel() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, kNo);
        uint32_t blank = kReal;
        for (const UPart& p : kParts) {
            std::vector<uint32_t> good;
            for (uint32_t b = p.pstart; b < p.pstart + p.psize; ++b)
                if (!std::binary_search(bad.begin(), bad.end(), b)) good.push_back(b);
            std::vector<uint32_t> image;
            for (uint32_t k = 0; k < p.lsize; ++k) image.push_back(p.lstart + 1 + k);
            if (p.ubi == 1)
                for (uint32_t k = 0; k < p.psize - p.lsize; ++k) image.push_back(blank++);
            for (size_t k = 0; k < image.size() && k < good.size(); ++k)
                if (image[k] < blocks) out[image[k]] = good[k];
        }
        return out;
    };
}

std::vector<uint8_t> JobImage() {
    std::vector<uint8_t> img = UbiImage(3, kParts, kTotal);
    // Image block 2 (plain P0) and image block 5 (P1) wholly erased; image
    // block 9 (P2) with page 0 erased but data in page 3.
    std::fill(img.begin() + rig::Rig::Offset(2, 0), img.begin() + rig::Rig::Offset(3, 0), 0xFF);
    std::fill(img.begin() + rig::Rig::Offset(5, 0), img.begin() + rig::Rig::Offset(6, 0), 0xFF);
    std::fill(img.begin() + rig::Rig::Offset(9, 0), img.begin() + rig::Rig::Offset(10, 0), 0xFF);
    std::fill(img.begin() + rig::Rig::Offset(9, 3), img.begin() + rig::Rig::Offset(9, 3) + rig::kMainBytes, 0x3C);
    return img;
}

TEST(BelvixUbi, PlacementOnFourSockets) {
    rig::Options o;
    o.bad = kBad;
    rig::Rig r(o);
    r.SetImage(JobImage());
    BBMgrPtr s = r.SchemeUp(kUbi);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(rig::kBlocks, s->NumBlocksProgGet());
    const rig::Placement got = r.Translate(*s, kTotal + 2);
    rig::Placement want = rig::Expected(UbiModel(), kBad, kTotal + 2);
    // A blank block without a device block of its own is addressed at its
    // partition's highest good block and left alone there.
    const uint32_t parked[4][2] = {{15, 20}, {14, 20}, {15, 20}, {15, 20}};
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = kReal; b < kTotal; ++b)
            if (want[static_cast<size_t>(d)][b] == kNo) want[static_cast<size_t>(d)][b] = parked[d][b < 16 ? 0 : 1];
    for (int d = 0; d < 4; ++d) EXPECT_EQ(want[static_cast<size_t>(d)], got[static_cast<size_t>(d)]) << "DUT " << d;
    // The two worked cases: DUT 1's P1 has 8 good blocks for 10 entries,
    // DUT 3's P2 4 for 5; there page 0 of the last blank blocks is not
    // written, elsewhere it gets the header page.
    struct NoBlock {
        uint32_t block;
        int dut;
    };
    for (const NoBlock& n : {NoBlock{kReal + 4, 1}, NoBlock{kReal + 5, 1}, NoBlock{18, 3}}) {
        ImagePageInfo w = r.Window(0, kTotal);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(n.block, 0, mode, data, w); })) << r.Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            if (d == n.dut) {
                EXPECT_EQ(nullptr, data[d]) << n.block;
            } else {
                ASSERT_NE(nullptr, data[d]);
                EXPECT_EQ(0x23, data[d][0]);
            }
        }
    }
    // Job flags: block 0 out, the UBI image and blank blocks in, the rest out.
    EXPECT_FALSE(r.host().Flag(1, 0));
    for (uint32_t b = 4; b < kTotal; ++b) EXPECT_TRUE(r.host().Flag(1, b)) << b;
    for (uint32_t b = kTotal; b < rig::kBlocks; b += 101) EXPECT_FALSE(r.host().Flag(1, b)) << b;
}

TEST(BelvixUbi, JobWritesHeadersInExactlyTheErasedBlocks) {
    rig::Options o;
    o.scheme = kUbi;
    o.bad = kBad;
    rig::Rig r(o);
    r.SetImage(JobImage());
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, kTotal))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, kTotal))) << r.Errors();
    EXPECT_EQ("", r.UnexpectedViolations());
    const rig::Placement at = rig::Expected(UbiModel(), kBad, kTotal);
    std::vector<uint8_t> h1 = HeaderPage(r.ImagePage(4, 0) + 24), h2 = HeaderPage(r.ImagePage(8, 0) + 24);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        std::vector<bool> used(rig::kBlocks, false);
        for (uint32_t b = 1; b < kTotal; ++b) {
            const uint32_t db = at[static_cast<size_t>(d)][b];
            if (db == kNo) continue;
            used[db] = true;
            const std::vector<uint8_t>* header = (b >= 4 && b <= 7) || (b >= 10 && b < 16) ? &h1 : &h2;
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                const uint8_t* have = r.dev(d).PageData(db, p);
                std::vector<uint8_t> want(r.ImagePage(b, p), r.ImagePage(b, p) + rig::kPageBytes);
                const bool erased_block = b == 5 || b == 9 || b >= kReal;
                if (b >= 4 && erased_block && p == 0) want = *header;
                const bool blank = std::all_of(want.begin(), want.end(), [](uint8_t v) { return v == 0xFF; });
                if (blank) {
                    EXPECT_TRUE(have == nullptr) << "image block " << b << " page " << p << " written";
                    continue;
                }
                ASSERT_NE(nullptr, have) << "image block " << b << " page " << p;
                EXPECT_EQ(0, std::memcmp(have, want.data(), rig::kPageBytes)) << "image block " << b << " page " << p;
            }
        }
        // Nothing else on the device: block 0 and everything past the
        // partitions are left alone.
        for (uint32_t db = 0; db < rig::kBlocks; ++db) {
            if (used[db] || std::binary_search(r.Bad(d).begin(), r.Bad(d).end(), db)) continue;
            for (uint32_t p : {0u, 1u, 63u}) EXPECT_TRUE(r.dev(d).PageData(db, p) == nullptr) << "device block " << db;
        }
    }
}

// On 16-bit devices the partition table is read with its bytes swapped in
// pairs, and the header page is stored swapped the same way.
TEST(BelvixUbi, SixteenBitDevices) {
    rig::Options o;
    o.bad = kBad;
    rig::Rig r(o);
    std::vector<uint8_t> img = JobImage();
    for (size_t k = 512; k < 752; k += 2) std::swap(img[k], img[k + 1]);
    r.SetImage(img);
    rig::SchemeGeometry g;
    g.width = 16;
    g.page_size = 1024;
    g.spare_size = 32;
    BBMgrPtr s = r.SchemeUp(kUbi, g);
    ASSERT_TRUE(s) << r.Errors();
    const rig::Placement got = r.Translate(*s, kReal);
    const rig::Placement want = rig::Expected(UbiModel(), kBad, kReal);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(want[static_cast<size_t>(d)], got[static_cast<size_t>(d)]) << "DUT " << d;
    ImagePageInfo w = r.Window(0, kTotal);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(5, 0, mode, data, w); })) << r.Errors();
    std::vector<uint8_t> page = HeaderPage(r.ImagePage(4, 0) + 24);
    for (size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
    ASSERT_NE(nullptr, data[0]);
    EXPECT_EQ(0, std::memcmp(data[0], page.data(), page.size()));
}

TEST(BelvixUbi, ShortPartitionReportsItsSocket) {
    rig::Options o;
    o.bad = {{{}, {6, 8, 9, 10, 11, 12, 13}, {}, {}}};
    rig::Rig r(o);
    r.SetImage(JobImage());
    BBMgrPtr s = r.SchemeUp(kUbi);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_TRUE(r.Logged("Not enough blocks in partition 1 on SKT 3 \n"));
    ASSERT_EQ(1u, r.host().fail_reports.size());
    EXPECT_EQ(0x2, r.host().fail_reports[0].mask);
    EXPECT_EQ(AlgorithmTypes::READ, r.host().fail_reports[0].op);
}

// ---- Malformed headers ----

struct HeaderCase {
    const char* name;
    uint32_t count;
    std::vector<UPart> parts;
    uint32_t image_blocks;
    unsigned code;
    const char* error;
};

const std::vector<HeaderCase> kHeaders = {
    {"CountZero", 0, kParts, kTotal, EXC_GENERAL, "Image Error: Number of Partitions set to 0."},
    {"CountAboveFifteen", 16, kParts, kTotal, EXC_GENERAL,
     "Image Error: Number of Partitions 16 is above the 15 the header holds."},
    {"CountHuge", 0xFFFFFFFFu, kParts, kTotal, EXC_GENERAL,
     "Image Error: Number of Partitions 4294967295 is above the 15 the header holds."},
    {"MoreBlocksThanTheImage", 1, {{0, 0xFFFFFFF0u, 1, 5, 0}}, kTotal, EXC_GENERAL,
     "Image Error: the partitions hold 4294967281 image blocks, the image has 1024."},
    {"GapInTheImage", 2, {{0, 3, 1, 5, 0}, {5, 2, 6, 4, 1}}, kTotal, EXC_GENERAL,
     "Image Error: partition 1 (image blocks 6 to 7) lies outside the 6 image blocks the header counts."},
    {"PastTheDevice", 1, {{0, 3, 1020, 5, 1}}, kTotal, EXC_GENERAL,
     "Image Error: partition 0 (device blocks 1020 to 1024) lies outside the device."},
    {"PhysicalWraps", 1, {{0, 3, 0xFFFFFFFEu, 5, 1}}, kTotal, EXC_GENERAL,
     "Image Error: partition 0 (device blocks 4294967294 to 4294967298) lies outside the device."},
    {"FewerDeviceBlocks", 1, {{0, 3, 1, 2, 1}}, kTotal, EXC_GENERAL,
     "Image Error: partition 0 holds 3 image blocks in 2 device blocks."},
    {"SharedImageBlocks", 2, {{0, 3, 1, 5, 0}, {2, 2, 6, 4, 1}}, kTotal, EXC_GENERAL,
     "Image Error: partitions 0 and 1 share image blocks."},
    {"SharedDeviceBlocks", 2, {{0, 3, 1, 5, 0}, {3, 2, 5, 4, 1}}, kTotal, EXC_GENERAL,
     "Image Error: partitions 0 and 1 share device blocks."},
    {"ImageTooShortForTheHeader", 1, {{0, 3, 1, 5, 0}}, 0, EXC_GENERAL,
     "Image Error: the image is too short for its partition header."},
    {"BlankRangePastTheImage", 1, {{0, 3, 1, 1023, 1}}, kTotal, EXC_ASSERT, "assert failed: dwEnd < m_img_blocks"},
};

class BelvixUbiHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BelvixUbiHeader, RefusedWithAClearError) {
    const HeaderCase& c = GetParam();
    rig::Rig r;
    std::vector<uint8_t> img = UbiImage(c.count, c.parts, std::max<uint32_t>(c.image_blocks, 1));
    if (c.image_blocks == 0) img.resize(600);
    r.SetImage(img);
    BBMgrPtr s = r.BuildScheme(kUbi);
    ASSERT_TRUE(s);
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    EXPECT_EQ(c.error, r.LastError());
    EXPECT_EQ(c.code, r.LastErrorCode());
}

INSTANTIATE_TEST_SUITE_P(BelvixUbi, BelvixUbiHeader, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST(BelvixUbi, OtherPageGeometriesAreRefused) {
    rig::Rig r;
    r.SetImage(UbiImage(3, kParts, kTotal));
    rig::SchemeGeometry g;
    g.page_size = 512;
    g.spare_size = 16;
    BBMgrPtr s = r.BuildScheme(kUbi, g);
    ASSERT_TRUE(s);
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    EXPECT_EQ("BELVIX UBI Style needs pages of 2048 main and 64 spare bytes, the device has 512 and 16.", r.LastError());
}

}  // namespace
