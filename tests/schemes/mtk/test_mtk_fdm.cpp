// "MTK File Trans format" (0x63) and "MTK NAND FDM 4.5" (0x9d) at the scheme
// level on the rig: placement against small models of the code area and the
// file-system regions, every built page field by field, the failures.
#include <cstring>
#include <memory>

#include "Codecs.h"
#include "MtkTestSupport.h"

namespace {

using namespace mtktest;

constexpr uint32_t kPages = 4;  // small blocks keep the 256-block regions cheap
constexpr uint32_t kPageBytes = 2112;

rig::SchemeGeometry Geo() {
    rig::SchemeGeometry g;
    g.dev_blocks = 2048;
    g.img_blocks = 2048;
    g.pages_per_block = kPages;
    return g;
}

// FDM 4.x layout: code partitions 1-3 (partition 2 and 3 with block maps,
// partition 2 over two block-map pages), the file-system partition 4 with
// two regions and 300 logical blocks: 150 in region 0, 150 in region 1.
const uint32_t kFs4 = 620, kM4 = 300, kR4 = 2;
std::vector<Part> Layout4() {
    return {{0, 4, 1, 0}, {4, 600, 1, 1}, {604, 10, 1, 1}, {kFs4, 512, 0, kM4}};
}
std::vector<uint32_t> Values4() {
    std::vector<uint32_t> v(kM4);
    for (uint32_t l = 0; l < kM4; ++l) v[l] = l < 150 ? l : l + 100;
    return v;
}
// Code partitions, region starts, region interiors, none.
const Bad4 kBad4 = {{{2, 300}, {620, 876}, {700, 701, 900}, {}}};

// FDM 4.5 layout: partitions 3 and 5 reserve extents; file system from 40.
const uint32_t kFs5 = 40, kM5 = 100, kR5 = 1;
std::vector<Part> Layout5() {
    return {{0, 2, 1, 0, 0},  {2, 4, 1, 1, 0},  {6, 6, 1, 2, 10},
            {12, 5, 1, 1, 0}, {17, 3, 1, 0, 8}, {kFs5, 256, 0, 0, kM5}};
}
std::vector<uint32_t> Values5() {
    std::vector<uint32_t> v(kM5);
    for (uint32_t l = 0; l < kM5; ++l) v[l] = 2 * l;
    return v;
}
const Bad4 kBad5 = {{{3, 8}, {13, 40}, {20, 41, 100}, {}}};

// Model of the FDM 4.x placement on one DUT.
std::vector<uint32_t> Model4(const std::vector<uint32_t>& bad, uint32_t blocks) {
    std::vector<uint32_t> out(blocks, 2047);
    for (uint32_t L = 0; L < kFs4; ++L) out[L] = NthGood(bad, 0, L);
    FsModel(bad, kFs4, kM4, kR4, Values4(), out);
    return out;
}
// Model of the FDM 4.5 partition-wise placement on one DUT.
std::vector<uint32_t> Model5(const std::vector<uint32_t>& bad, uint32_t blocks) {
    std::vector<uint32_t> out(blocks, 2047);
    for (uint32_t L = 0; L < 6; ++L) out[L] = NthGood(bad, 0, L);  // up to partition 3's start
    auto place = [&](uint32_t start, uint32_t size, uint32_t from) {
        for (uint32_t i = 0; i < size; ++i) out[start + i] = NthGood(bad, from, i);
    };
    place(6, 6, out[5] + 1);   // after partition 2's last block (no extent)
    place(12, 5, out[6] + 10);  // partition 3 reserves 10 blocks
    place(17, 3, out[16] + 1);
    FsModel(bad, kFs5, kM5, kR5, Values5(), out);
    return out;
}

class MtkFdm : public ::testing::Test {
protected:
    std::unique_ptr<rig::Rig> rp;
    std::vector<uint8_t> image;
    ImagePageInfo window{};

    BBMgrPtr Up(uint32_t id, const Settings& settings, const Bad4& bad, std::vector<uint8_t> img) {
        rig::Options o;
        o.bad = bad;
        o.settings = settings;
        rp = std::make_unique<rig::Rig>(o);
        image = std::move(img);
        r().host().SetImage(image);
        window = ImagePageInfo{};
        window.beg_data_p = image.data();
        window.end_data_p = image.data() + image.size() - 1;
        window.num_blocks = static_cast<uint32_t>(image.size() / (kPages * kPageBytes));
        return r().SchemeUp(id, Geo());
    }
    // The page of every DUT and the mode.
    std::array<const uint8_t*, 4> Page(BadBlockMgr& s, UL block, UL page, BadBlockMgr::DATA_MODE_E* mode) {
        uint8_t* data[4] = {};
        BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_COMMON;
        EXPECT_TRUE(r().Run([&] { s.PageDataGet(block, page, m, data, window); })) << r().Errors();
        if (mode) *mode = m;
        std::array<const uint8_t*, 4> out{};
        for (int d = 0; d < 4; ++d) out[static_cast<size_t>(d)] = m == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
        return out;
    }
    rig::Rig& r() { return *rp; }
    const uint8_t* Img(UL block, UL page) const {
        return &image[(static_cast<size_t>(block) * kPages + page) * kPageBytes];
    }
};

}  // namespace

namespace {

// Every DUT against the model, and the image blocks the job leaves out.
void ExpectPlacement(rig::Rig& r, BadBlockMgr& s, const Bad4& bad, uint32_t blocks,
                     std::vector<uint32_t> (*model)(const std::vector<uint32_t>&, uint32_t)) {
    const rig::Placement got = r.Translate(s, blocks);
    for (int d = 0; d < 4; ++d) {
        std::vector<uint32_t> sorted = bad[static_cast<size_t>(d)];
        std::sort(sorted.begin(), sorted.end());
        const std::vector<uint32_t> want = model(sorted, blocks);
        for (uint32_t b = 0; b < blocks; ++b)
            ASSERT_EQ(got[static_cast<size_t>(d)][b], want[b]) << "DUT " << d << " image block " << b;
    }
}

// The first-version spare of a normal page: the four sector codes, then the
// sum of the words 0 to 30 in bytes 62, 63; the other bytes the image's.
void ExpectSpareV1(const uint8_t* page, const uint8_t* image_page) {
    const uint8_t* spare = page + 2048;
    uint8_t want[64];
    std::memcpy(want, image_page + 2048, 64);
    for (int i = 0; i < 4; ++i) GetECCVal(page + 512 * i, want + 44 + 4 * i);
    uint32_t sum = 0;
    for (int w = 0; w < 31; ++w) sum += LE16(want + 2 * w);
    want[62] = static_cast<uint8_t>(sum);
    want[63] = static_cast<uint8_t>(sum >> 8);
    EXPECT_EQ(0, std::memcmp(spare, want, 64));
}
void ExpectSpareV2(const uint8_t* page, const uint8_t* image_page, bool region) {
    const uint8_t* spare = page + 2048;
    uint8_t want[64];
    std::memcpy(want, image_page + 2048, 64);
    for (int i = 0; i < (region ? 2 : 4); ++i) {
        make_ecc_256_ECC2(want + 16 * i + 8, page + 512 * i);
        make_ecc_256_ECC2(want + 16 * i + 11, page + 512 * i + 256);
        if (region) make_ecc_8_ECC2(want + 16 * i + 14, want + 16 * i);
    }
    EXPECT_EQ(0, std::memcmp(spare, want, 64));
}
// Main bytes [from, to) equal the image's.
void ExpectImageBytes(const uint8_t* page, const uint8_t* image_page, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) ASSERT_EQ(page[k], image_page[k]) << "byte " << k;
}
std::vector<uint32_t> Sorted(std::vector<uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(MtkFdm, Fdm4PlacesCodeByLinearSkipAndLogicalBlocksByRegionCapacity) {
    BBMgrPtr s = Up(0x63, PartSettings(Layout4(), false), kBad4, FdmImage(923, kPages, 922, Values4()));
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    ExpectPlacement(r(), *s, kBad4, 923, Model4);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u - 20u);
    // First blocks of the code partitions and the region blocks take part;
    // the room before the file system and the table onward do not.
    const std::pair<uint32_t, bool> flags[] = {{0, true}, {4, true}, {604, true}, {613, true}, {614, false},
                                               {619, false}, {920, true}, {921, true}, {922, false}, {2047, false}};
    for (const auto& f : flags) EXPECT_EQ(r().host().Flag(1, f.first), f.second) << f.first;
    EXPECT_TRUE(r().DebugHas("m_region_num = 2, m_logical_blk_num = 300, m_Codepart_num = 3\n"));
}

TEST_F(MtkFdm, Fdm45FeatureBitGivesTheFdm4Placement) {
    std::vector<Part> parts = Layout4();
    parts[3].max = kM4;  // 4.5 takes M from "Max blocks"
    parts[3].flag = 0;
    parts[2].flag = 2;  // "RESB", no block map
    Settings set = PartSettings(parts, true);
    set.emplace_back("Version", 3);  // any version but 2: the first spare layout
    set.emplace_back("Feature set", 1);
    BBMgrPtr s = Up(0x9d, set, kBad4, FdmImage(923, kPages, 922, Values4()));
    ASSERT_TRUE(s) << r().Errors();
    ExpectPlacement(r(), *s, kBad4, 923, Model4);
    // The 4.x partition table with the 4.5 marks and a 32-bit count.
    BadBlockMgr::DATA_MODE_E mode;
    auto p = Page(*s, 4, kPages - 1, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        const uint8_t* pg = p[static_cast<size_t>(d)];
        const std::vector<uint32_t> m = Model4(Sorted(kBad4[static_cast<size_t>(d)]), 923);
        EXPECT_EQ(LE32(pg + 8), m[4]);
        EXPECT_EQ(0, std::memcmp(pg + 12, "ENFB", 4));
        EXPECT_EQ(LE32(pg + 16), m[604]);
        EXPECT_EQ(0, std::memcmp(pg + 20, "RESB", 4));
        EXPECT_EQ(LE32(pg + 88), 2u);
        ExpectSpareV1(pg, Img(4, kPages - 1));
    }
    p = Page(*s, 604, 0, &mode);  // "RESB": no block map
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST_F(MtkFdm, Fdm45PlacesCodePartitionsFromTheirPredecessorsExtents) {
    Settings set = PartSettings(Layout5(), true);
    set.emplace_back("Version", 1);
    set.emplace_back("Feature set", 0);
    BBMgrPtr s = Up(0x9d, set, kBad5, FdmImage(142, kPages, 141, Values5()));
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    ExpectPlacement(r(), *s, kBad5, 142, Model5);
    EXPECT_FALSE(r().host().Flag(1, 20));
    EXPECT_FALSE(r().host().Flag(1, 39));
    EXPECT_TRUE(r().host().Flag(1, 140));
    EXPECT_FALSE(r().DebugHas("m_region_num"));  // 4.5 writes none of the 4.x lines
}

TEST_F(MtkFdm, Fdm4BuildsBlockZeroTableBlockMapAndRegionPages) {
    BBMgrPtr s = Up(0x63, PartSettings(Layout4(), false), kBad4, FdmImage(923, kPages, 922, Values4()));
    ASSERT_TRUE(s) << r().Errors();
    std::array<std::vector<uint32_t>, 4> model;
    for (int d = 0; d < 4; ++d) model[static_cast<size_t>(d)] = Model4(Sorted(kBad4[static_cast<size_t>(d)]), 923);
    BadBlockMgr::DATA_MODE_E mode;

    // Block 0 page 0: logical blocks 1 to 3 (below partition 1's size 4),
    // then zeros, in each of the eight chunks.
    auto p = Page(*s, 0, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        const uint8_t* pg = p[static_cast<size_t>(d)];
        for (int c = 0; c < 8; ++c) {
            for (uint32_t j = 1; j <= 6; ++j)
                EXPECT_EQ(LE16(pg + 64 * c + 50 + 2 * (j - 1)), j < 4 ? model[static_cast<size_t>(d)][j] : 0u);
            ExpectImageBytes(pg, Img(0, 0), 64 * c, 64 * c + 50);
        }
        ExpectImageBytes(pg, Img(0, 0), 512, 2048);
        ExpectSpareV1(pg, Img(0, 0));
    }
    // DUT 0 (bad block 2) differs from DUT 3 from logical block 2 on.
    EXPECT_EQ(LE16(p[0] + 50 + 2), 3u);
    EXPECT_EQ(LE16(p[3] + 50 + 2), 2u);

    // Partition table: last page of partition 2's first block.
    p = Page(*s, 4, kPages - 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        const uint8_t* pg = p[static_cast<size_t>(d)];
        const uint8_t* im = Img(4, kPages - 1);
        ExpectImageBytes(pg, im, 0, 8);
        const uint32_t starts[] = {4, 604};
        for (uint32_t j = 1; j <= 10; ++j) {
            const uint8_t* e = pg + 8 + 8 * (j - 1);
            EXPECT_EQ(LE32(e), j < 3 ? model[static_cast<size_t>(d)][starts[j - 1]] : 0u) << j;
            if (j < 3) {
                EXPECT_EQ(0, std::memcmp(e + 4, "ENFB", 4));
            } else {
                ExpectImageBytes(pg, im, 8 + 8 * (j - 1) + 4, 8 + 8 * j);
            }
        }
        EXPECT_EQ(LE16(pg + 88), 2u);
        ExpectImageBytes(pg, im, 90, 2048);
        ExpectSpareV1(pg, im);
    }

    // Block-map pages of partition 2 (600 entries over two pages) and of
    // partition 3 (10 entries); the page after the last entry is the image's.
    struct MapCase {
        uint32_t block, page, first, count;
    } cases[] = {{4, 0, 0, 512}, {4, 1, 512, 88}, {604, 0, 0, 10}};
    for (const MapCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "block " << c.block << " page " << c.page);
        p = Page(*s, c.block, c.page, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            const uint8_t* pg = p[static_cast<size_t>(d)];
            for (uint32_t e = 0; e < c.count; ++e)
                ASSERT_EQ(LE32(pg + 4 * e), model[static_cast<size_t>(d)][c.block + 1 + c.first + e]) << e;
            ExpectImageBytes(pg, Img(c.block, c.page), 4 * c.count, 2048);
            ExpectSpareV1(pg, Img(c.block, c.page));
        }
    }
    for (const auto& bp : {std::pair<uint32_t, uint32_t>{4, 2}, {604, 1}, {5, 0}, {700, 0}, {920, 1}}) {
        p = Page(*s, bp.first, bp.second, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(p[0], Img(bp.first, bp.second));
    }

    // Region pages: bad blocks of the region + 12 at bytes 64 and 320, the
    // region layout's codes of sectors 0 and 1 and the value in the spare.
    const uint32_t region_bad[2][4] = {{0, 1, 2, 0}, {0, 1, 1, 0}};
    for (uint32_t rg = 0; rg < 2; ++rg) {
        p = Page(*s, 920 + rg, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(::testing::Message() << "region " << rg << " DUT " << d);
            const uint8_t* pg = p[static_cast<size_t>(d)];
            const uint8_t* im = Img(920 + rg, 0);
            const uint32_t v = region_bad[rg][d] + 12;
            EXPECT_EQ(LE32(pg + 64), v);
            EXPECT_EQ(LE32(pg + 320), v);
            ExpectImageBytes(pg, im, 0, 64);
            ExpectImageBytes(pg, im, 68, 320);
            ExpectImageBytes(pg, im, 324, 2048);
            uint8_t want[64];
            std::memcpy(want, im + 2048, 64);
            GetECCVal(pg, want + 8);
            GetECCVal(pg + 512, want + 24);
            for (int k = 0; k < 4; ++k) want[4 + k] = static_cast<uint8_t>(v >> (8 * k));
            EXPECT_EQ(0, std::memcmp(pg + 2048, want, 64));
        }
    }
}

TEST_F(MtkFdm, Fdm45BuildsTheFotaSuperBlockInEitherSpareLayout) {
    for (uint32_t version : {2u, 1u}) {
        SCOPED_TRACE(version);
        Settings set = PartSettings(Layout5(), true);
        set.emplace_back("Version", version);
        set.emplace_back("Feature set", 0);
        BBMgrPtr s = Up(0x9d, set, kBad5, FdmImage(142, kPages, 141, Values5()));
        ASSERT_TRUE(s) << r().Errors();
        std::array<std::vector<uint32_t>, 4> model;
        for (int d = 0; d < 4; ++d) model[static_cast<size_t>(d)] = Model5(Sorted(kBad5[static_cast<size_t>(d)]), 142);
        const std::vector<Part> parts = Layout5();
        BadBlockMgr::DATA_MODE_E mode;
        auto spare = [&](const uint8_t* pg, const uint8_t* im) {
            if (version == 2) {
                ExpectSpareV2(pg, im, false);
            } else {
                ExpectSpareV1(pg, im);
            }
        };

        // Header: 31 characters, no spare codes.
        auto p = Page(*s, 2, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(0, std::memcmp(p[static_cast<size_t>(d)], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31));
            ExpectImageBytes(p[static_cast<size_t>(d)], Img(2, 0), 31, kPageBytes);
        }

        // Partition info: partitions 3 to 5 (indices 2 to 4) of 5 code partitions.
        p = Page(*s, 2, 1, &mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d);
            const uint8_t* pg = p[static_cast<size_t>(d)];
            const std::vector<uint32_t>& m = model[static_cast<size_t>(d)];
            ExpectImageBytes(pg, Img(2, 1), 0, 4);
            EXPECT_EQ(LE32(pg + 4), 3u);
            for (uint32_t j = 2; j <= 15; ++j) {
                const uint8_t* rec = pg + (j <= 11 ? 8 + 12 * (j - 2) : 144 + 12 * (j - 12));
                uint32_t first = 0, last = 0, res = 0;
                if (j < 5) {
                    const Part& q = parts[j];
                    first = m[q.start];
                    last = m[q.start + q.size - 1];
                    res = q.max ? first + q.max - 1 : last;
                }
                EXPECT_EQ(LE32(rec), first) << j;
                EXPECT_EQ(LE32(rec + 4), last) << j;
                EXPECT_EQ(LE32(rec + 8), res) << j;
            }
            for (int k = 128; k < 144; ++k) EXPECT_EQ(pg[k], 0xFF);
            for (int k = 192; k < 268; ++k) EXPECT_EQ(pg[k], 0);
            uint32_t sum = 0;
            for (int w = 0; w < 67; ++w) sum += LE32(pg + 4 * w);
            EXPECT_EQ(LE32(pg + 268), sum);
            ExpectImageBytes(pg, Img(2, 1), 272, 2048);
            spare(pg, Img(2, 1));
        }

        // Partition table: "RESB" for partition 3, "ENFB" for partition 4.
        p = Page(*s, 2, 2, &mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d);
            const uint8_t* pg = p[static_cast<size_t>(d)];
            const uint8_t* im = Img(2, 2);
            ExpectImageBytes(pg, im, 0, 8);
            for (uint32_t j = 2; j <= 11; ++j) {
                const uint8_t* e = pg + 8 + 8 * (j - 2);
                EXPECT_EQ(LE32(e), j < 5 ? model[static_cast<size_t>(d)][parts[j].start] : 0u) << j;
                if (j == 2) {
                    EXPECT_EQ(0, std::memcmp(e + 4, "RESB", 4));
                } else if (j == 3) {
                    EXPECT_EQ(0, std::memcmp(e + 4, "ENFB", 4));
                } else {
                    ExpectImageBytes(pg, im, 8 + 8 * (j - 2) + 4, 8 + 8 * (j - 1));
                }
            }
            EXPECT_EQ(LE32(pg + 88), 3u);
            ExpectImageBytes(pg, im, 92, 2048);
            spare(pg, im);
        }

        // Block map of partition 4 (five entries) and the region page.
        p = Page(*s, 12, 0, &mode);
        for (int d = 0; d < 4; ++d)
            for (uint32_t e = 0; e < 5; ++e)
                EXPECT_EQ(LE32(p[static_cast<size_t>(d)] + 4 * e), model[static_cast<size_t>(d)][13 + e]);
        p = Page(*s, 2, 3, &mode);  // partition 2's map ends before page 3
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        p = Page(*s, 140, 0, &mode);
        const uint32_t region_bad[4] = {0, 1, 2, 0};
        for (int d = 0; d < 4; ++d) {
            const uint8_t* pg = p[static_cast<size_t>(d)];
            EXPECT_EQ(LE32(pg + 64), region_bad[d] + 12);
            if (version == 2) ExpectSpareV2(pg, Img(140, 0), true);
        }
    }
}

// Faults: each a report of the socket or a clear error, never a collision.
struct FaultCase {
    const char* name;
    bool v45;
    std::vector<Part> parts;
    Bad4 bad;
    uint32_t image_blocks, table;
    std::vector<uint32_t> values;
    std::string error;            // "" none
    std::vector<uint8_t> masks;   // reported DUTs, in order
    std::string log;              // an event-log line
};

std::vector<uint32_t> Swapped() {
    std::vector<uint32_t> v = Values4();
    std::swap(v[10], v[11]);
    return v;
}
std::vector<uint32_t> PastCapacity() {
    std::vector<uint32_t> v = Values4();
    v.back() = 486;
    return v;
}
std::vector<uint32_t> AllValues() {
    std::vector<uint32_t> v(488);
    for (uint32_t l = 0; l < 488; ++l) v[l] = l;
    return v;
}
std::vector<Part> Fs(uint32_t start, uint32_t size, uint32_t M) {
    std::vector<Part> p = Layout4();
    p[3] = {start, size, 0, M};
    return p;
}
std::vector<Part> Gap() {
    std::vector<Part> p = Layout5();
    p[3].start = 13;
    p[4].start = 18;
    return p;
}

class MtkFdmFaults : public MtkFdm, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MtkFdmFaults, ReportOrRefuse) {
    const FaultCase& c = GetParam();
    Settings set = PartSettings(c.parts, c.v45);
    if (c.v45) set.insert(set.end(), {{"Version", 1}, {"Feature set", 0}});
    std::vector<uint8_t> img = FdmImage(c.image_blocks, kPages, c.table, c.values);
    BBMgrPtr s = Up(c.v45 ? 0x9d : 0x63, set, c.bad, img);
    if (!c.error.empty()) {
        EXPECT_EQ(r().LastError(), c.error);
        return;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(r().Errors(), "");
    ASSERT_EQ(r().host().fail_reports.size(), c.masks.size());
    for (size_t k = 0; k < c.masks.size(); ++k) EXPECT_EQ(r().host().fail_reports[k].mask, c.masks[k]);
    if (!c.log.empty()) {
        EXPECT_TRUE(r().Logged(c.log)) << c.log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mtk, MtkFdmFaults,
    ::testing::Values(
        FaultCase{"PartitionPushedIntoTheNextExtent", true, Layout5(), {{{8, 9, 10, 11, 12}, {}, {}, {}}}, 142, 141,
                  Values5(), "", {0x1}, "Partition 3 runs into partition 4 on DUT4"},
        FaultCase{"TableValueBeyondASocketsCapacity", false, Layout4(), kBad4, 923, 922, PastCapacity(), "",
                  {0x2, 0x4}, "Logical block 299 (table value 486) lies beyond the file system capacity 486 on DUT3"},
        FaultCase{"TooManyBadBlocksInTheFileSystemArea", false, Fs(620, 512, 488), kBad4, 1111, 1110, AllValues(), "",
                  {0x2, 0x4}, "Found too many bad blocks in FS area: 2, on DUT3, max allowed is 0 \n"},
        FaultCase{"TableOutOfOrder", false, Layout4(), kBad4, 923, 922, Swapped(),
                  "Logical block table: value 10 of logical block 11 is out of order", {}, ""},
        FaultCase{"TableNotInTheImage", false, Layout4(), kBad4, 922, 922, Values4(),
                  "The image does not hold the logical block table", {}, ""},
        FaultCase{"MoreLogicalBlocksThanRegionsHold", false, Fs(620, 512, 489), kBad4, 923, 922, Values4(),
                  "MTK Partition 4: 489 logical blocks exceed the 488 data blocks of 2 file system regions", {}, ""},
        FaultCase{"RegionsPastTheDevice", false, Fs(1800, 512, 300), kBad4, 923, 922, Values4(),
                  "MTK Partition 4: 2 file system regions from block 1800 exceed device size.", {}, ""},
        FaultCase{"PartitionPastTheDevice", false, Fs(2049, 512, 300), kBad4, 923, 922, Values4(),
                  "Partition Address exceeds device size.", {}, ""},
        FaultCase{"GapBlockHoldsData", true, Gap(), kBad5, 142, 141, Values5(),
                  "Image block 12 holds data, but the bad block scheme places no device block for it", {}, ""}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST_F(MtkFdm, ErasedGapBlocksLeaveTheJob) {
    Settings set = PartSettings(Gap(), true);
    set.insert(set.end(), {{"Version", 1}, {"Feature set", 0}});
    std::vector<uint8_t> img = FdmImage(142, kPages, 141, Values5());
    std::fill(img.begin() + 12 * kPages * kPageBytes, img.begin() + 13 * kPages * kPageBytes, 0xFF);
    BBMgrPtr s = Up(0x9d, set, kBad5, img);
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    EXPECT_FALSE(r().host().Flag(1, 12));
}

// Without a partition of CodeFlag 0 there is no file-system area: the used
// partitions are all code partitions, every image block goes by the linear
// skip, no block leaves the job, and the partition table counts them.
TEST_F(MtkFdm, WithoutAFileSystemPartitionEveryPartitionIsCode) {
    const std::vector<Part> parts = {{0, 4, 1, 0}, {4, 8, 1, 1}, {12, 10, 1, 1}};
    const Bad4 bad = {{{2}, {30}, {5, 6}, {}}};
    BBMgrPtr s = Up(0x63, PartSettings(parts, false), bad, FdmImage(40, kPages, 40, {}));
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    EXPECT_FALSE(r().DebugHas("m_region_num"));  // no file-system partition was chosen
    const rig::Placement got = r().Translate(*s, 40);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 40; ++b)
            EXPECT_EQ(got[static_cast<size_t>(d)][b], NthGood(Sorted(bad[static_cast<size_t>(d)]), 0, b));
    EXPECT_EQ(r().host().flags_commits, 0u);
    BadBlockMgr::DATA_MODE_E mode;
    auto p = Page(*s, 4, kPages - 1, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        const uint8_t* pg = p[static_cast<size_t>(d)];
        EXPECT_EQ(LE32(pg + 8), got[static_cast<size_t>(d)][4]);
        EXPECT_EQ(LE32(pg + 16), got[static_cast<size_t>(d)][12]);
        EXPECT_EQ(0, std::memcmp(pg + 20, "ENFB", 4));
        EXPECT_EQ(LE32(pg + 24), 0u);
        EXPECT_EQ(LE16(pg + 88), 2u);
    }
}

// Regions that receive no logical block (region 0 before the table's
// first value, region 2 after its last) still get their region blocks; a
// bad first block moves a region block and the region's first logical block.
TEST_F(MtkFdm, RegionsWithoutLogicalBlocksKeepTheirRegionBlocks) {
    const std::vector<Part> parts = {{0, 4, 1, 0}, {4, 8, 1, 1}, {20, 768, 0, 100}};
    std::vector<uint32_t> values(100);
    for (uint32_t l = 0; l < 100; ++l) values[l] = 250 + l;
    const Bad4 bad = {{{20}, {276, 277}, {532}, {}}};
    BBMgrPtr s = Up(0x63, PartSettings(parts, false), bad, FdmImage(124, kPages, 123, values));
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    const rig::Placement got = r().Translate(*s, 124);
    for (int d = 0; d < 4; ++d) {
        const std::vector<uint32_t> b = Sorted(bad[static_cast<size_t>(d)]);
        std::vector<uint32_t> want(124, 2047);
        for (uint32_t L = 0; L < 20; ++L) want[L] = NthGood(b, 0, L);
        FsModel(b, 20, 100, 3, values, want);
        EXPECT_EQ(got[static_cast<size_t>(d)], want) << "DUT " << d;
    }
    EXPECT_EQ(got[1][120 + 1], 278u);  // region 1's block after its two bad blocks
    EXPECT_EQ(got[1][20], 279u);       // and its first logical block after that
    EXPECT_EQ(got[0][120], 21u);
}

}  // namespace
