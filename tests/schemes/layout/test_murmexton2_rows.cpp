// "Murmexton2" (0x33, three language regions) and (0x41, "Murmexton2 -
// language cnt" regions) on 2048 blocks: every translation against a model
// of the zone tables, the management pages byte for byte, the address tables
// patched per socket against an independent rewrite, blank clamped blocks,
// blocks outside the layout, and the refusals.
#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "Codecs.h"
#include "LayoutTestUtil.h"
#include "rig/Rig.h"

namespace {

using layouttest::IsIn;

const uint32_t D = 2048;
const uint32_t kPages = 4;
const uint32_t kPageBytes = 2112;
const uint32_t B = kPages * kPageBytes;  // whole block with spare bytes
const uint32_t A = kPages * 2048;        // address size of a block

rig::SchemeGeometry Geo(uint32_t blocks = D) {
    rig::SchemeGeometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.pages_per_block = kPages;
    g.blk_bad_max = 64;
    return g;
}

// ---- The model: the zone tables and region searches ----
struct Layout {
    std::vector<uint32_t> dyn;
    std::vector<std::array<uint32_t, 2>> lang;
    std::vector<uint32_t> place;  // device block of every image block
};

bool Good(const std::vector<uint32_t>& bad, uint32_t b) { return !IsIn(bad, b); }
// The k-th good block at or after start, for block = start + k.
uint32_t Skip(const std::vector<uint32_t>& bad, uint32_t block, uint32_t start) {
    uint32_t k = block - start, b = start;
    for (;; ++b)
        if (Good(bad, b)) {
            if (k == 0) return b;
            --k;
        }
}
uint32_t Run(const std::vector<uint32_t>& bad, uint32_t a, uint32_t n) {
    for (;; ++a) {
        bool ok = true;
        for (uint32_t i = 0; i < n; ++i) ok = ok && Good(bad, a + i);
        if (ok) return a;
    }
}

Layout Model(bool first_class, uint32_t L, const std::vector<uint32_t>& bad) {
    Layout y;
    const std::vector<uint32_t> sizes = first_class ? std::vector<uint32_t>{2, 2, 2, 2, 2, 2, 2, 3}
                                                    : std::vector<uint32_t>{1, 2, 2, 2, 2, 2, 2, 2, 4, 4};
    uint32_t at = 65;
    for (size_t r = 0; r < sizes.size(); ++r) {
        y.dyn.push_back(Run(bad, at, sizes[r]));
        at = y.dyn.back() + sizes[r];
    }
    const uint32_t base = first_class ? D - 1524 : D - 398 * L;
    for (uint32_t m = 0; m < L; ++m) {
        const uint32_t b = base + 398 * m;
        const uint32_t p1 = Run(bad, b, 2);
        y.lang.push_back({p1, Run(bad, p1 + 2, 2)});
    }
    y.place.assign(D, 0);
    auto zone = [&](uint32_t lo, uint32_t hi, uint32_t start, uint32_t clamp) {
        for (uint32_t k = lo; k <= hi; ++k) y.place[k] = std::min(Skip(bad, k, start), clamp);
    };
    y.place[0] = Skip(bad, 0, 0);
    zone(1, 64, 1, 64);
    uint32_t k = 65;
    for (size_t r = 0; r < sizes.size(); ++r)
        for (uint32_t i = 0; i < sizes[r]; ++i) y.place[k++] = y.dyn[r] + i;
    if (first_class) {
        for (; k <= 192; ++k) y.place[k] = 192;
        zone(193, 448, 193, 448);
        zone(449, 512, 449, 512);
        zone(513, D - 1525, 513, D - 1525);
        zone(D - 330, D - 1, D - 330, D - 1);
    } else {
        for (; k <= 128; ++k) y.place[k] = 128;
        zone(129, 384, 129, 384);
        zone(385, 448, 385, 448);
        zone(449, D - 398 * L - 1, 449, D - 398 * L - 1);
    }
    for (uint32_t m = 0; m < L; ++m) {
        const uint32_t b = base + 398 * m;
        for (uint32_t c = 0; c < 398; ++c) {
            uint32_t p;
            if (c < 2) p = y.lang[m][0] + c;
            else if (c < 4) p = y.lang[m][1] + c - 2;
            else if (c < 68) p = std::min(Skip(bad, y.lang[m][1] + 2 + c - 4, y.lang[m][1] + 2), b + 67);
            else p = std::min(Skip(bad, b + c, b + 68), b + 397);
            y.place[b + c] = p;
        }
    }
    return y;
}

// The management page of a DUT from the slot tables.
std::vector<uint8_t> Page(bool first_class, uint32_t L, const std::vector<uint32_t>& bad) {
    const Layout y = Model(first_class, L, bad);
    std::vector<uint8_t> p(kPageBytes, 0xFF);
    const char* sig = "Murmexton2";
    for (int i = 0; i < 10; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(sig[i]);
    auto slot = [&](uint32_t a, uint32_t block) {
        const uint32_t at = a >= 200 ? 256 + 4 * (a - 200) : a >= 100 ? 128 + 4 * (a - 100) : 10 + 4 * a;
        bo::PutBE32(&p[at], block * A);
    };
    auto first_good = [&](uint32_t b) { return Skip(bad, b, b); };
    slot(0, first_good(1));
    slot(1, 65);
    if (first_class) {
        for (uint32_t r = 0; r < 7; ++r) {
            slot(2 + 2 * r, y.dyn[r]);
            slot(3 + 2 * r, y.dyn[r] + 2);
        }
        slot(16, y.dyn[7]);
        slot(17, y.dyn[7] + 3);
        slot(18, y.dyn[7] + 3);
        slot(19, 193);
        slot(20, first_good(193));
        slot(21, 449);
        slot(22, first_good(449));
        slot(23, 513);
        slot(24, D - 330);
        slot(25, D);
    } else {
        slot(2, y.dyn[0]);
        for (uint32_t r = 1; r <= 7; ++r) {
            slot(1 + 2 * r, y.dyn[r]);
            slot(2 + 2 * r, y.dyn[r] + 2);
        }
        slot(17, y.dyn[8]);
        slot(18, y.dyn[8] + 4);
        slot(19, y.dyn[9]);
        slot(20, y.dyn[9] + 4);
        slot(21, y.dyn[9] + 4);
        slot(22, 129);
        slot(23, first_good(129));
        slot(24, 385);
        slot(25, first_good(385));
        slot(26, 449);
    }
    bo::PutBE32(&p[124], tools_calculate_ecc(p.data(), 128));
    const uint32_t base = first_class ? D - 1524 : D - 398 * L;
    for (uint32_t m = 0; m < L; ++m) {
        const uint32_t b = base + 398 * m;
        const uint32_t g1 = first_good(b + 68);
        const uint32_t v[6] = {y.lang[m][0], y.lang[m][1], b + 68, g1, first_good(g1 + 1), b + 398};
        for (uint32_t i = 0; i < 6; ++i) slot(100 + 6 * m + i, v[i]);
    }
    bo::PutBE32(&p[252], tools_calculate_ecc(p.data() + 128, 128));
    for (size_t j = 0; j < bad.size(); ++j) slot(200 + static_cast<uint32_t>(j), bad[j]);
    return p;
}

// The sockets: none bad; 66 (the dynamic regions move) and 525 (region 0's
// first pair moves); bad blocks inside the language regions' skip parts and
// the dynamic run; 80 and a second region's pair.
const std::array<std::vector<uint32_t>, 4> kFour = {
    {{}, {66, 525}, {70, 74, 600, 700, 930}, {80, 923, 1400}}};

struct Built {
    std::unique_ptr<rig::Rig> rig;
    BBMgrPtr scheme;
};

// An image with address tables: in region 0's blocks b, b + 1, b + 68 and
// the dynamic-region table block(s); the code blocks filled with 0x11.
std::vector<uint32_t> TableEntries(uint32_t b) {
    return {b * A + 16, (b + 1) * A + 40, (b + 70) * A, 5 * A + 4, 0xFFFFFFFFu, D * A + 8, (b + 5) * A + 12};
}
std::vector<uint8_t> Image(bool first_class, uint32_t L) {
    std::vector<uint8_t> img(static_cast<size_t>(D) * B, 0xFF);
    const uint32_t b = first_class ? D - 1524 : D - 398 * L;
    auto put = [&](uint32_t block, const std::vector<uint32_t>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) bo::PutBE32(&img[static_cast<size_t>(block) * B + 4 * i], entries[i]);
        // One more at the block's last word (in the last page's spare bytes).
        bo::PutBE32(&img[static_cast<size_t>(block + 1) * B - 4], entries[0]);
    };
    auto fill = [&](uint32_t block) { std::fill(&img[static_cast<size_t>(block) * B], &img[static_cast<size_t>(block + 1) * B], 0x11); };
    for (uint32_t o : {0u, 1u, 68u}) put(b + o, TableEntries(b));
    for (uint32_t o : {2u, 3u, 69u}) fill(b + o);
    const std::vector<uint32_t> dyn = first_class ? std::vector<uint32_t>{79} : std::vector<uint32_t>{80, 84};
    for (uint32_t t : dyn) {
        put(t, {t * A + 16, (t + 2) * A + 8, 3 * A, 0xFFFFFFFFu});
        fill(t + 1);
    }
    // Data in the zones' ordinary blocks (not clamped on any socket).
    std::fill(&img[static_cast<size_t>(10) * B], &img[static_cast<size_t>(11) * B], 0x5A);
    return img;
}

Built Up(uint32_t id, const std::array<std::vector<uint32_t>, 4>& bad, std::vector<uint8_t> image,
         uint32_t L = 3, uint32_t ws_blocks = 200, uint32_t blocks = D) {
    rig::Options o;
    o.bad = bad;
    o.configure = [](int, sim::SimNandConfig& cfg) {
        cfg.blocks = D;
        cfg.ale_style = 3;  // three row cycles
    };
    Built b;
    b.rig.reset(new rig::Rig(o));
    if (id == 0x41) b.rig->Set("Murmexton2 - language cnt", L);
    b.rig->host().SetWorkSpaceSize(ws_blocks * B);
    b.rig->host().SetImage(std::move(image));
    b.scheme = b.rig->SchemeUp(id, Geo(blocks));
    return b;
}

struct Case {
    uint32_t id;
    uint32_t L;
};
class Murmexton2Layout : public ::testing::TestWithParam<Case> {};

TEST_P(Murmexton2Layout, PlacementManagementPagesAndPatchedTables) {
    const Case& c = GetParam();
    const bool first = c.id == 0x33;
    Built b = Up(c.id, kFour, Image(first, c.L), c.L);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    EXPECT_TRUE(b.rig->host().fail_reports.empty()) << b.rig->Errors();
    EXPECT_EQ(D, b.scheme->NumBlocksProgGet());
    // Every translation.
    const rig::Placement got = b.rig->Translate(*b.scheme, D);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(Model(first, c.L, kFour[static_cast<size_t>(d)]).place, got[static_cast<size_t>(d)]) << "DUT " << d;
    // Image blocks outside the layout take no part; block 65 does.
    for (uint32_t k : first ? std::vector<uint32_t>{82, 100, 192} : std::vector<uint32_t>{88, 128})
        EXPECT_FALSE(b.rig->host().Flag(1, k)) << k;
    EXPECT_TRUE(b.rig->host().Flag(1, 65));
    EXPECT_TRUE(b.rig->host().Flag(1, first ? 193 : 129));
    const std::vector<uint8_t> image = Image(first, c.L);
    auto page_of = [&](uint32_t block, uint32_t page, uint8_t* data[4], BadBlockMgr::DATA_MODE_E& mode) {
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = const_cast<uint8_t*>(image.data());
        w.end_data_p = const_cast<uint8_t*>(image.data()) + image.size() - 1;
        w.ImageOffsetSet(0);
        w.stream_pos = IPI_STREAM_POS_NONE;
        mode = BadBlockMgr::DATA_MODE_COMMON;
        return b.rig->Run([&] { b.scheme->PageDataGet(block, page, mode, data, w); });
    };
    // Management pages in page 0 of blocks 0 and 65.
    for (uint32_t block : {0u, 65u}) {
        uint8_t* data[4] = {};
        BadBlockMgr::DATA_MODE_E mode;
        ASSERT_TRUE(page_of(block, 0, data, mode)) << b.rig->Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ("", layouttest::FirstDifference(data[d], Page(first, c.L, kFour[static_cast<size_t>(d)])))
                << "DUT " << d << " block " << block;
    }
    // The patched copies against an independent rewrite of the image.
    const uint32_t base = first ? D - 1524 : D - 398 * c.L;
    struct Table {
        uint32_t address, code;
        int dyn_region;  // -1: translated
    };
    std::vector<Table> tables = {{base, base + 2, -1}, {base + 1, base + 3, -1}, {base + 68, base + 69, -1}};
    if (first) tables.push_back({79, 80, 7});
    else {
        tables.push_back({80, 81, 8});
        tables.push_back({84, 85, 9});
    }
    for (const Table& t : tables)
        for (int d = 0; d < 4; ++d) {
            const Layout y = Model(first, c.L, kFour[static_cast<size_t>(d)]);
            std::vector<uint8_t> want_a(image.begin() + static_cast<long>(t.address) * B,
                                        image.begin() + static_cast<long>(t.address + 1) * B);
            std::vector<uint8_t> want_c(image.begin() + static_cast<long>(t.code) * B,
                                        image.begin() + static_cast<long>(t.code + 1) * B);
            for (uint32_t o = 0; o < B; o += 4) {
                const uint32_t v = bo::GetBE32(&want_a[o]);
                if (v == 0xFFFFFFFFu || v / A >= D) continue;
                const uint32_t blk = v / A;
                const uint32_t to = t.dyn_region < 0 ? y.place[blk] : y.dyn[static_cast<size_t>(t.dyn_region)] + 2;
                if (to == blk) continue;
                const uint32_t nv = v + A * (to - blk);
                bo::PutBE32(&want_a[o], nv);
                uint8_t raw[4];
                bo::PutBE32(raw, nv);
                bo::PutBE32(&want_c[o], tools_calculate_ecc(raw, 4));
            }
            for (uint32_t page = 0; page < kPages; ++page) {
                for (int which = 0; which < 2; ++which) {
                    uint8_t* data[4] = {};
                    BadBlockMgr::DATA_MODE_E mode;
                    ASSERT_TRUE(page_of(which ? t.code : t.address, page, data, mode)) << b.rig->Errors();
                    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
                    const std::vector<uint8_t>& want = which ? want_c : want_a;
                    EXPECT_EQ("", layouttest::FirstDifference(
                                      data[d], std::vector<uint8_t>(want.begin() + page * kPageBytes,
                                                                    want.begin() + (page + 1) * kPageBytes)))
                        << "DUT " << d << " block " << (which ? t.code : t.address) << " page " << page;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Murmexton2, Murmexton2Layout,
                         ::testing::Values(Case{0x33, 3}, Case{0x41, 4}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.id == 0x33 ? "Class33" : "Class41_L") +
                                    std::to_string(i.param.L);
                         });

// The worked values of the zone rules, on the model.
TEST(Murmexton2, WorkedRegionExamples) {
    const Layout none = Model(true, 3, {});
    EXPECT_EQ((std::vector<uint32_t>{65, 67, 69, 71, 73, 75, 77, 79}), none.dyn);
    const Layout b66 = Model(true, 3, {66});
    EXPECT_EQ(67u, b66.dyn[0]);
    EXPECT_EQ(69u, b66.dyn[1]);
    EXPECT_EQ(67u, b66.place[65]);
    EXPECT_EQ(192u, b66.place[100]);
    const Layout b66_1 = Model(false, 4, {66});
    EXPECT_EQ(65u, b66_1.dyn[0]);
    EXPECT_EQ(67u, b66_1.dyn[1]);
    const uint32_t b = D - 1524;
    EXPECT_EQ(b + 71, Model(true, 3, {b + 69}).place[b + 70]);
    // The management-page code of single entries.
    const uint8_t e0[4] = {0, 0, 0, 0}, e1[4] = {0, 0, 0, 1}, e2[4] = {1, 0, 0, 0};
    EXPECT_EQ(0u, tools_calculate_ecc(e0, 4));
    EXPECT_EQ(0x15000Au, tools_calculate_ecc(e1, 4));
    EXPECT_EQ(0x150005u, tools_calculate_ecc(e2, 4));
}

// A full zone clamps its last blocks: blank ones are left alone on that
// socket only; one with data fails the socket at power-up.
TEST(Murmexton2, ClampedBlankBlocksAreLeftAloneAndDataThereFailsTheSocket) {
    std::vector<uint8_t> img = Image(true, 3);
    {
        Built b = Up(0x33, {{{}, {3}, {}, {}}}, img);
        ASSERT_TRUE(b.scheme) << b.rig->Errors();
        EXPECT_TRUE(b.rig->host().fail_reports.empty());
        layouttest::OnePageWindow win(64, 1, 0xFF, kPageBytes, kPages);
        uint8_t* data[4] = {};
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(64, 1, mode, data, win.w); })) << b.rig->Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        EXPECT_EQ(nullptr, data[1]);
        for (int d : {0, 2, 3}) EXPECT_EQ(win.bytes.data(), data[d]);
    }
    std::fill(&img[static_cast<size_t>(64) * B], &img[static_cast<size_t>(64) * B + 10], 0x00);
    Built b = Up(0x33, {{{}, {3}, {}, {}}}, img);
    ASSERT_EQ(1u, b.rig->host().fail_reports.size());
    EXPECT_EQ(0x2, b.rig->host().fail_reports[0].mask);
    EXPECT_TRUE(b.rig->Logged("An image block with data has no room in its zone on Skt3"));
}

TEST(Murmexton2, DataOutsideTheLayoutIsRefused) {
    std::vector<uint8_t> img = Image(false, 4);
    img[static_cast<size_t>(100) * B + 7] = 0;
    Built b = Up(0x41, {}, img, 4);
    EXPECT_FALSE(b.scheme);
    EXPECT_EQ("Image block 100 lies outside the Murmexton2 layout and holds data", b.rig->LastError());
}

TEST(Murmexton2, DynamicRegionsBeyondTheirZoneFailTheSocket) {
    std::vector<uint32_t> bad;
    for (uint32_t k = 66; k < 200; k += 3) bad.push_back(k);  // no two good blocks in a row
    Built b = Up(0x33, {{{}, {}, bad, {}}}, Image(true, 3));
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    ASSERT_EQ(1u, b.rig->host().fail_reports.size());
    EXPECT_EQ(0x4, b.rig->host().fail_reports[0].mask);
    EXPECT_TRUE(b.rig->Logged("Dynamic regions do not fit their zone on Skt2")) << b.rig->Errors();
}

struct Refusal {
    const char* name;
    uint32_t id;
    uint32_t L;  // 0: the setting is absent
    uint32_t blocks;
    uint32_t ws_blocks;
    const char* error;
};
class Murmexton2Refusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(Murmexton2Refusal, InitializeRaises) {
    const Refusal& c = GetParam();
    rig::Options o;
    rig::Rig r(o);
    if (c.L) r.Set("Murmexton2 - language cnt", c.L);
    r.host().SetWorkSpaceSize(c.ws_blocks * B);
    BBMgrPtr s = r.SchemeUp(c.id, Geo(c.blocks));
    EXPECT_FALSE(s);
    EXPECT_EQ(c.error, r.LastError());
}

INSTANTIATE_TEST_SUITE_P(
    Murmexton2, Murmexton2Refusal,
    ::testing::Values(Refusal{"ServedDevice33", 0x33, 0, 1024, 200, "Murmexton2 needs a device of at least 2037 blocks"},
                      Refusal{"Small33", 0x33, 0, 2036, 200, "Murmexton2 needs a device of at least 2037 blocks"},
                      Refusal{"Small41L5", 0x41, 5, 2048, 200, "Murmexton2 needs a device of at least 2439 blocks"},
                      Refusal{"LanguageCount3", 0x41, 3, 2048, 200, "Parameter out of range: Murmexton2 - language cnt "},
                      Refusal{"LanguageCountMissing", 0x41, 0, 2048, 200, "Missing parameter: Murmexton2 - language cnt"},
                      Refusal{"WorkSpace33", 0x33, 0, 2048, 99, "Murmexton2 needs a work space of 844800 bytes"},
                      Refusal{"WorkSpace41", 0x41, 4, 2048, 139, "Murmexton2 needs a work space of 1182720 bytes"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace
