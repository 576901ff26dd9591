// "MTK RUV/PA4/NO7 Style V310" (0xe8) on the rig: a generated IM file,
// each socket's placement against a small model of the boot regions, code
// images and file-system regions, the rebuilt pages in the 528-byte sector
// layout with their BCH parity, the re-mark page, the scan that tells a
// programmed from a blank device, and the refused IM files.
#include "MtkStyleTestSupport.h"

namespace {

using namespace mtkstyle;

constexpr uint32_t kV310 = 0xe8;
constexpr uint32_t kPpb = StyleFixture::kPages;
constexpr uint32_t kMain = 2048, kPageBytes = 2112;

struct ImEntry {
    uint32_t start, blocks, flags, reserve;
};
struct Reg {
    uint32_t start, lead, groups, data, phys, rvd, table_size;
    std::vector<uint32_t> entries;
    uint32_t Mb() const { return (table_size + kPpb * kMain - 1) / (kPpb * kMain); }
    uint32_t T0() const { return start + lead; }
    uint32_t D0() const { return T0() + Mb(); }
};
struct ImFile {
    uint32_t ecc = 3, block_kib = kPpb * kMain >> 10;
    std::vector<ImEntry> boot = {{1, 2, 0, 0}, {3, 2, 0, 4}};
    std::vector<ImEntry> images = {{5, 3, 0, 0}, {8, 4, 0x01, 6}, {12, 3, 0x40, 0}, {15, 2, 0x80, 0}, {20, 31, 0x04, 0}};
    std::vector<uint32_t> phy;
    std::vector<Reg> regions;
    ImFile() {
        for (uint32_t n = 0; n < 600; ++n) phy.push_back(n < 300 ? n : n + 10);
        // Region 0: a two-block mapping table (8292 bytes, five pages), ten
        // data blocks on 500-509 in groups 0, 1, reserves 510-515; region 1:
        // one table block, sixteen data blocks on 600-615, reserves 616-619.
        Reg a{20, 1, 2, 10, 16, 10, kPpb * kMain + 100, {}}, b{33, 1, 1, 16, 20, 16, 64, {}};
        for (uint32_t k = 0; k < 16; ++k) a.entries.push_back(((500 + k) << 8) | (k < 10 ? k % 2 : (k - 10) % 2));
        for (uint32_t k = 0; k < 20; ++k) b.entries.push_back((600 + k) << 8);
        regions = {a, b};
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> img = Pattern(2048, kPpb);
        std::fill(img.begin(), img.begin() + kPpb * kPageBytes, 0xFF);
        const uint32_t h[12] = {(block_kib << 16) | kMain, 0, 8, (ecc << 16) | 0x500, 1, 0, 0, 0, 64, 256, 1024,
                                (static_cast<uint32_t>(images.size()) << 16) | static_cast<uint32_t>(boot.size())};
        for (int k = 0; k < 12; ++k) PutLE32(img, 4 * k, h[k]);
        for (size_t i = 0; i < boot.size(); ++i)
            for (int k = 0; k < 4; ++k) PutLE32(img, 64 + 16 * i + 4 * k, (&boot[i].start)[k]);
        for (size_t i = 0; i < images.size(); ++i)
            for (int k = 0; k < 4; ++k) PutLE32(img, 256 + 16 * i + 4 * k, (&images[i].start)[k]);
        // The control info runs over the main areas of pages 0 and 1.
        auto main32 = [&](size_t o, uint32_t v) {
            for (int k = 0; k < 4; ++k) img[(o + k) + ((o + k) / kMain) * 64] = static_cast<uint8_t>(v >> (8 * k));
        };
        main32(1024, static_cast<uint32_t>(phy.size()));
        for (size_t n = 0; n < phy.size(); ++n) main32(1028 + 4 * n, phy[n]);
        for (const Reg& r : regions) {
            const size_t at = StyleFixture::Off(r.start, 0);
            const uint32_t hd[8] = {r.lead, r.groups, r.phys, r.data, 0, r.rvd, 0, r.table_size};
            for (int k = 0; k < 8; ++k) PutLE32(img, at + 4 * k, hd[k]);
            for (size_t k = 0; k < r.entries.size(); ++k) PutLE32(img, at + 48 + 4 * k, r.entries[k]);
        }
        return img;
    }
};

struct Model {
    std::vector<uint32_t> map = std::vector<uint32_t>(2048, kUnused), idx = std::vector<uint32_t>(2048, kUnused);
    std::vector<uint8_t> taken = std::vector<uint8_t>(2048, 0);
    std::vector<std::array<uint64_t, 3>> boot, code;  // first, end, last used (position pages)
    uint64_t br1 = 0, code_page = 0, code_pos = 0, img0_last = 0;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> rows;  // per region: (table byte, u16)
    std::vector<bool> remapped;
    void Put(uint32_t b, uint32_t d, uint32_t i) { map[b] = d, idx[b] = i, taken[d] = 1; }
};
Model Place(const ImFile& f, const std::vector<uint32_t>& bad) {
    Model m;
    for (uint32_t b : bad) m.taken[b] = 1;
    uint32_t top = 2047;
    while (m.taken[top]) --top;
    m.Put(0, top, kUnused);
    uint64_t c = 0;
    for (size_t r = 0; r < f.boot.size(); ++r) {
        const ImEntry& e = f.boot[r];
        uint64_t first;
        if (r == 0) {
            for (uint32_t b = e.start; b < e.start + e.blocks; ++b) {
                while (m.taken[c]) ++c;
                m.Put(b, static_cast<uint32_t>(c), static_cast<uint32_t>(c));
                ++c;
            }
            c = std::find(f.phy.begin(), f.phy.end(), m.map[e.start + e.blocks - 1]) - f.phy.begin() + 1;
            first = e.start * kPpb;
        } else {
            for (uint32_t b = e.start; b < e.start + e.blocks; ++b) {
                while (m.taken[f.phy[c]]) ++c;
                m.Put(b, f.phy[c], static_cast<uint32_t>(c));
                ++c;
            }
            first = m.idx[e.start] * kPpb;
        }
        const uint64_t end = e.reserve ? first + e.reserve * kPpb : c * kPpb;
        m.boot.push_back({first, end, c * kPpb - 1});
        c = end / kPpb;
    }
    m.br1 = m.boot[1][0];
    m.code_page = m.boot.back()[1];
    c = m.code_page / kPpb;
    m.code_pos = c;
    for (size_t i = 0; i < 4; ++i) {
        const ImEntry& e = f.images[i];
        if (i == 0) {
            uint64_t c2 = c + e.blocks;
            for (uint32_t b = e.start; b < e.start + e.blocks; ++b, ++c) {
                if (!m.taken[f.phy[c]]) {
                    m.Put(b, f.phy[c], static_cast<uint32_t>(c));
                } else {
                    while (m.taken[f.phy[c2]]) ++c2;
                    m.Put(b, f.phy[c2++], static_cast<uint32_t>(c));
                }
            }
            c = c2;
        } else {
            for (uint32_t b = e.start; b < e.start + e.blocks; ++b) {
                while (m.taken[f.phy[c]]) ++c;
                m.Put(b, f.phy[c], static_cast<uint32_t>(c));
                ++c;
            }
        }
        if (e.flags & 0x40) {
            std::rotate(m.map.begin() + e.start, m.map.begin() + e.start + e.blocks - 1, m.map.begin() + e.start + e.blocks);
            std::rotate(m.idx.begin() + e.start, m.idx.begin() + e.start + e.blocks - 1, m.idx.begin() + e.start + e.blocks);
        }
        const uint64_t first = i == 0 ? m.code_pos * kPpb : m.code[i - 1][1] + 1;
        const uint64_t end = e.reserve ? first + e.reserve * kPpb - 1 : c * kPpb - 1;
        m.code.push_back({first, end, c * kPpb - 1});
        c = (end + 1) / kPpb;
    }
    m.img0_last = m.code[0][1] / kPpb;
    for (const Reg& r : f.regions) {
        std::vector<uint32_t> rvd(r.groups, r.rvd);
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        for (uint32_t d = 0; d < r.data; ++d) {
            const uint32_t g = r.entries[d] & 0xFF;
            if (!m.taken[r.entries[d] >> 8]) {
                m.Put(r.D0() + d, r.entries[d] >> 8, kUnused);
                continue;
            }
            while ((r.entries[rvd[g]] & 0xFF) != g || m.taken[r.entries[rvd[g]] >> 8]) ++rvd[g];
            m.Put(r.D0() + d, r.entries[rvd[g]] >> 8, kUnused);
            const uint32_t row = rvd[g] / r.groups;
            rows.push_back({2 * d, row});
            rows.push_back({r.table_size - 16 + 2 * g, row + 1});
            ++rvd[g];
        }
        int j = static_cast<int>(r.phys) - 1;
        for (uint32_t k = 0; k < r.Mb(); ++k) {
            while ((r.entries[j] & 0xFF) != 0 || m.taken[r.entries[j] >> 8]) --j;
            m.Put(r.T0() + k, r.entries[j] >> 8, kUnused);
            --j;
        }
        m.remapped.push_back(!rows.empty());
        m.rows.push_back(rows);
    }
    return m;
}

// The image page in the sector layout, with parity when `parity`.
std::vector<uint8_t> Sectors(const uint8_t* page, bool parity) {
    std::vector<uint8_t> out(kPageBytes, 0xFF);
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&out[528 * i], page + 512 * i, 512);
        std::memcpy(&out[528 * i + 512], page + kMain + 16 * i, 16);
        if (parity) make_ecc_512_4bit_v31(&out[528 * i]);
    }
    return out;
}

const Bad4 kBad = {{{2, 505}, {9, 505, 510, 600}, {1, 4, 302, 507}, {}}};

class MtkV310 : public StyleFixture {
protected:
    BBMgrPtr UpIm(const ImFile& f, const Bad4& bad = kBad) { return Up(kV310, {}, bad, f.Bytes()); }
    // A main-area u32 of a page in the sector layout.
    static uint32_t At(const uint8_t* out, uint32_t main_byte) {
        const uint32_t o = main_byte + (main_byte / 512) * 16;
        return LE32(out + o);
    }
};

TEST_F(MtkV310, EachSocketsPlacementFollowsTheImFile) {
    ImFile f;
    BBMgrPtr s = UpIm(f);
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    EXPECT_TRUE(r().host().fail_reports.empty());
    const rig::Placement got = r().Translate(*s, 51);
    for (int d = 0; d < 4; ++d) {
        const Model m = Place(f, kBad[d]);
        for (uint32_t b = 0; b < 51; ++b)
            if (r().host().Flag(1, b)) {
                ASSERT_EQ(got[d][b], m.map[b]) << "DUT " << d << " image block " << b;
            }
        EXPECT_EQ(got[d][0], 2047u);  // the re-mark block: the highest good block
    }
    // DUT 1: data block 505 and reserve 510 bad, 511 is group 1 ... 505 is
    // group 1: the reserve 511; 600 bad in region 1: reserve 616.
    EXPECT_EQ(got[1][23 + 5], 511u);
    EXPECT_EQ(got[1][35], 616u);
    // Image 2 (flag 0x40) on DUT 3 takes positions n, n + 1, n + 2 rotated:
    // its blocks hold the devices of n + 2, n, n + 1.
    EXPECT_EQ(got[3][12], got[3][13] + 2);
    EXPECT_EQ(got[3][14], got[3][13] + 1);
    const std::pair<uint32_t, bool> flags[] = {{0, true},   {1, true},   {4, true},   {16, true},  {17, false},
                                               {20, false}, {21, true},  {22, true},  {32, true},  {33, false},
                                               {34, true},  {50, true},  {51, false}, {2027, false}};
    for (const auto& fl : flags) EXPECT_EQ(r().host().Flag(1, fl.first), fl.second) << fl.first;
}

TEST_F(MtkV310, RebuiltPagesInTheSectorLayoutWithParity) {
    ImFile f;
    BBMgrPtr s = UpIm(f);
    ASSERT_TRUE(s) << r().Errors();
    std::vector<Model> m;
    for (int d = 0; d < 4; ++d) m.push_back(Place(f, kBad[d]));
    BadBlockMgr::DATA_MODE_E mode;

    // The re-mark page: pattern, indicator, FF; no parity; all sockets alike.
    auto p = Page(*s, 0, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    std::vector<uint8_t> remark(kPageBytes, 0xFF);
    std::memcpy(remark.data(), "REMARKED BLOCK", 14);
    remark[512] = 0x34, remark[513] = 0x12;
    EXPECT_EQ(0, std::memcmp(p[0], remark.data(), kPageBytes));
    // Page 1: each socket's bad-block map, byte b 0 for a listed bad block;
    // the other pages erased.
    p = Page(*s, 0, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        std::vector<uint8_t> want(kPageBytes, 0xFF);
        for (uint32_t b : kBad[d]) want[b] = 0;
        EXPECT_EQ(std::vector<uint8_t>(p[d], p[d] + kPageBytes), want) << "DUT " << d;
    }
    p = Page(*s, 0, 2, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (size_t k = 0; k < kPageBytes; ++k) ASSERT_EQ(p[0][k], 0xFF);

    // A page nobody rebuilds: the image's bytes in the sector layout, its own parity.
    p = Page(*s, 6, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Sectors(Img(6, 0), false), std::vector<uint8_t>(p[0], p[0] + kPageBytes));
    p = Page(*s, 5, 1, &mode);  // page 1 of image 0's first block is the image's
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);

    auto expect_page = [&](UL block, UL page, const std::function<void(int, std::vector<uint8_t>&)>& patch) {
        auto q = Page(*s, block, page, &mode);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << block << " " << page;
        for (int d = 0; d < 4; ++d) {
            std::vector<uint8_t> want(Img(block, page), Img(block, page) + kPageBytes);
            patch(d, want);
            EXPECT_EQ(Sectors(want.data(), true), std::vector<uint8_t>(q[d], q[d] + kPageBytes))
                << "DUT " << d << " block " << block << " page " << page;
        }
    };
    auto put = [](std::vector<uint8_t>& v, size_t at, uint64_t x) {
        for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
    };
    // Boot-region layout page.
    expect_page(1, 1, [&](int d, std::vector<uint8_t>& w) {
        put(w, 12, m[d].br1);
        put(w, 16, m[d].code_page);
        put(w, 28, m[d].boot[1][0]);
        put(w, 32, m[d].boot[1][1]);
    });
    // Code boot record, list and space pages of image 0's first block.
    expect_page(5, 0, [&](int d, std::vector<uint8_t>& w) { put(w, 64, m[d].code_pos); });
    expect_page(5, 2, [&](int d, std::vector<uint8_t>& w) {
        put(w, 20, m[d].code_pos - 1);
        put(w, 24, m[d].code_pos);
        put(w, 28, m[d].img0_last);
        for (int i = 1; i < 3; ++i) put(w, 36 + 16 * i, m[d].code[i][0]), put(w, 40 + 16 * i, m[d].code[i][1]);
    });
    expect_page(5, 3, [&](int d, std::vector<uint8_t>& w) {
        for (int k = 0; k < 2; ++k) {
            const auto& c = m[d].code[k + 1];
            const uint32_t reserve = f.images[k + 1].reserve;
            put(w, 4 * (2 + 3 * k), c[0] / kPpb);
            put(w, 4 * (3 + 3 * k), c[2] / kPpb);
            put(w, 4 * (4 + 3 * k), reserve ? c[0] / kPpb + reserve - 1 : c[2] / kPpb);
        }
        put(w, 4 * 32, 0xFFFFFFFFu), put(w, 4 * 33, 0xFFFFFFFFu);  // no U-Image
        put(w, 4 * 34, m[d].code[3][0] / kPpb), put(w, 4 * 35, m[d].code[3][2] / kPpb);
        uint32_t sum = 0;
        for (int k = 0; k < 67; ++k) sum += LE32(&w[4 * k]);
        put(w, 4 * 67, sum);
    });
    // Block-map tables: image 1 (four entries, the last the block after
    // it) and image 2 (flag 0x40).
    expect_page(8, 0, [&](int d, std::vector<uint8_t>& w) {
        for (int k = 0; k < 4; ++k) put(w, 4 * k, m[d].idx[9 + k]);
    });
    expect_page(12, 0, [&](int d, std::vector<uint8_t>& w) {
        for (int k = 0; k < 3; ++k) put(w, 4 * k, m[d].idx[13 + k]);
    });
    Page(*s, 8, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);

    // Mapping tables of region 0 (five pages over blocks 21 and 22), asked
    // out of order: a socket without remaps gets the image's page with
    // fresh parity once an earlier socket's page was rebuilt.
    for (UL page : {2u, 0u, 4u, 1u}) {
        const UL block = 21 + page / kPpb, pg = page % kPpb;
        expect_page(block, pg, [&](int d, std::vector<uint8_t>& w) {
            for (const auto& row : m[d].rows[0]) {
                if (row.first / kMain != page) continue;
                w[row.first % kMain] = static_cast<uint8_t>(row.second);
                w[row.first % kMain + 1] = static_cast<uint8_t>(row.second >> 8);
            }
        });
    }
    ASSERT_TRUE(m[0].remapped[0] && m[1].remapped[0] && m[2].remapped[0] && !m[3].remapped[0]);
    // Past the table (its fifth page is the last): the image's.
    Page(*s, 22, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
}

// The scan: page 0's indicator against the erased and the re-mark value,
// then page 1, the bad-block map a re-mark block carries.  A device is
// taken as programmed by this scheme when each socket's highest block with
// the re-mark value has no block above it that reads erased and is not in
// its map; the bad blocks are those whose indicator reads neither value and
// those its map lists, whatever their indicator reads.
TEST_F(MtkV310, ScanTellsAProgrammedFromABlankDevice) {
    ImFile f;
    BBMgrPtr s = UpIm(f);
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 3);
    std::vector<uint16_t> exp(2112), mask(2112), mis(2112, 0);
    int page = -1;
    ASSERT_TRUE(r().Run([&] { s->BB_MarkQueryPage(1, 7, page, exp.data(), mask.data()); }));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(exp[512], 0x34);
    EXPECT_EQ(exp[513], 0x12);
    EXPECT_EQ(mask[512], 0xFF00);
    EXPECT_EQ(mask[513], 0xFF00);
    EXPECT_EQ(mask[0], 0xFFFF);
    ASSERT_TRUE(r().Run([&] { s->BB_MarkQueryPage(2, 7, page, exp.data(), mask.data()); }));
    EXPECT_EQ(page, 1);
    for (uint32_t w : {0u, 1000u, 2047u}) {
        EXPECT_EQ(exp[w], 0xFF);
        EXPECT_EQ(mask[w], 0xFF00);
    }
    EXPECT_EQ(mask[2048], 0xFFFF);  // the spare area is not read
    // mismatch[k] bit s: DUT s differs; query 0 against FF FF, 1 against 34
    // 12, 2 every map byte against FF.
    auto scan = [&](const std::function<uint8_t(int, uint32_t)>& bi_kind,
                    const std::function<bool(int, uint32_t, uint32_t)>& map_bad) {
        // bi_kind: 0 erased, 1 re-marked, 2 anything else, per DUT and block;
        // map_bad(d, block, entry): page 1 of the block reads entry as bad.
        for (uint32_t b = 0; b < 2048; ++b) {
            for (int q = 0; q < 3; ++q) {
                std::fill(mis.begin(), mis.end(), 0);
                uint8_t bits = 0;
                for (int d = 0; d < 4; ++d) {
                    const uint8_t k = bi_kind(d, b);
                    if ((q == 0 && k != 0) || (q == 1 && k != 1)) bits |= 1u << d;
                    if (q == 2)
                        for (uint32_t e = 0; e < 2048; ++e)
                            if (map_bad(d, b, e)) mis[e] = static_cast<uint16_t>(mis[e] | (1u << d));
                }
                if (q < 2) mis[512] = mis[513] = bits;
                EXPECT_EQ(s->BB_MarkAnalyzePageResult(q, static_cast<int>(b), mis.data()), q < 2 ? bits : 0);
            }
        }
        std::vector<uint8_t> info(2048, 0xAA);
        int ok = -1;
        EXPECT_TRUE(r().Run([&] { ok = s->BB_GetBadBlockInfo(info.data()); }));
        return std::make_pair(ok, info);
    };
    auto no_map = [](int, uint32_t, uint32_t) { return false; };
    // Blank devices: the highest good block reads erased.
    auto blank = scan([](int, uint32_t b) -> uint8_t { return b == 100 ? 2 : 0; }, no_map);
    EXPECT_EQ(blank.first, 0);
    // Programmed: each DUT's re-mark block below a few blocks that went bad
    // (neither value); it counts as good, the others as they read.
    const uint32_t remark[4] = {2047, 2040, 2045, 2047};
    auto prog = scan(
        [&](int d, uint32_t b) -> uint8_t {
            if (b == remark[d]) return 1;
            if (b > remark[d] || b == 50u + d) return 2;
            return 0;
        },
        no_map);
    EXPECT_EQ(prog.first, 1);
    for (uint32_t b = 0; b < 2048; ++b) {
        uint8_t want = 0;
        for (int d = 0; d < 4; ++d)
            if (b > remark[d] || b == 50u + d) want |= 1u << d;
        ASSERT_EQ(prog.second[b], want) << b;
    }
    // Factory bad blocks whose indicator reads erased: the re-mark block's
    // map names them (7 on DUT 0, 600 on DUT 1, 12 and the top block 2047
    // above the re-mark block on DUT 2); other blocks' page 1 is data.
    const std::vector<uint32_t> factory[4] = {{7}, {600}, {12, 2047}, {}};
    const uint32_t remark2[4] = {2047, 2047, 2046, 2047};
    auto bi = [&](int d, uint32_t b) -> uint8_t { return b == remark2[d] ? 1 : 0; };
    auto map = [&](int d, uint32_t b, uint32_t e) {
        if (b != remark2[d]) return (e + b) % 3 == 0;  // data
        return In(factory[d], e);
    };
    auto marked = scan(bi, map);
    EXPECT_EQ(marked.first, 1);
    for (uint32_t b = 0; b < 2048; ++b) {
        uint8_t want = 0;
        for (int d = 0; d < 4; ++d)
            if (In(factory[d], b)) want |= 1u << d;
        ASSERT_EQ(marked.second[b], want) << b;
    }
    // A block above the re-mark block that reads erased and is not in its
    // map: not a device this scheme wrote.
    auto unlisted = scan(bi, [&](int d, uint32_t b, uint32_t e) { return b == remark2[d] && e == 12 && d == 2; });
    EXPECT_EQ(unlisted.first, 0);
    // No re-mark block at all.
    auto none = scan([](int d, uint32_t) -> uint8_t { return d == 2 ? 2 : 1; }, no_map);
    EXPECT_EQ(none.first, 0);
    EXPECT_TRUE(r().Logged("BBMgr_MTK_RUV_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 2\n"));
}

TEST_F(MtkV310, RemarkPatternAndIndicatorFromTheSettings) {
    ImFile f;
    BBMgrPtr s = Up(kV310, {{"MTK: Rmark pattern BI", 0xABCD}}, kBad, f.Bytes(),
                    [](sim::SimHost& h) { h.SetSettingText("MTK: Rmark pattern", "RMK"); });
    ASSERT_TRUE(s) << r().Errors();
    auto p = Page(*s, 0, 0);
    EXPECT_EQ(0, std::memcmp(p[0], "RMK", 3));
    EXPECT_EQ(p[0][3], 0xFF);
    EXPECT_EQ(p[0][512], 0xCD);
    EXPECT_EQ(p[0][513], 0xAB);
    std::vector<uint16_t> exp(2112), mask(2112);
    int page = 0;
    ASSERT_TRUE(r().Run([&] { s->BB_MarkQueryPage(1, 3, page, exp.data(), mask.data()); }));
    EXPECT_EQ(exp[512], 0xCD);
    EXPECT_EQ(exp[513], 0xAB);
    // A later object without the settings is back at the defaults.
    s.reset();
    s = UpIm(f);
    ASSERT_TRUE(s);
    p = Page(*s, 0, 0);
    EXPECT_EQ(0, std::memcmp(p[0], "REMARKED BLOCK", 14));
    EXPECT_EQ(p[0][512], 0x34);
}

TEST_F(MtkV310, BadImFilesAreRefused) {
    struct Row {
        const char* what;
        std::function<void(ImFile&)> change;
        std::function<void(std::vector<uint8_t>&)> bytes;
        const char* error;
    };
    const size_t r0 = Off(20, 0);
    const std::vector<Row> rows = {
        {"ECC version 2", [](ImFile& f) { f.ecc = 2; }, nullptr, "IM File is not supported"},
        {"other block size", [](ImFile& f) { f.block_kib = 16; }, nullptr, "IM File is unmatch with device"},
        {"no boot regions", [](ImFile& f) { f.boot.clear(); }, nullptr, "Invalid parameter for GetImageData.\n"},
        {"U-Image without a B-Image", [](ImFile& f) { f.images[1].flags = 0x10, f.images[3].flags = 0; }, nullptr,
         "U-Image is not the last code image"},
        {"B-Image not last", [](ImFile& f) { f.images[1].flags = 0x80; }, nullptr, "B-Image is not the last code image"},
        {"dummy block programmed", [](ImFile& f) { f.boot[0].start = 0; }, nullptr, "DummyBlk shouldn't be programmed!"},
        {"image past the device", [](ImFile& f) { f.images[2].start = 2047; }, nullptr,
         "IM File Error: image 2 lies beyond the device.\n"},
        {"too many boot regions", [](ImFile& f) { f.boot.resize(200, ImEntry{40, 0, 0, 0}); }, nullptr,
         "IM File Error: 200 boot regions do not fit the layout page.\n"},
        {"control info past the device", nullptr, [](std::vector<uint8_t>& img) { img[1024 + 4 + 4 * 3 + 1] = 0x40; },
         "IM File Error: control info names device block 16387.\n"},
        {"empty control info", nullptr, [](std::vector<uint8_t>& img) { PutLE32(img, 1024, 0); },
         "IM File Error: control info of 0 positions.\n"},
        {"GroupNum 0", nullptr, [&](std::vector<uint8_t>& img) { PutLE32(img, r0 + 4, 0); },
         "IM File Error: FS region at image block 20: GroupNum must be 1 to 8."},
        {"region past its image", nullptr, [&](std::vector<uint8_t>& img) { PutLE32(img, r0, 0xFFFFFFF0u); },
         "IM File Error: FS region at image block 20: the region runs past the end of its disk."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ImFile f;
        if (row.change) row.change(f);
        std::vector<uint8_t> img = f.Bytes();
        if (row.bytes) row.bytes(img);
        EXPECT_FALSE(Up(kV310, {}, kBad, img));
        EXPECT_NE(r().Errors().find(row.error), std::string::npos) << r().Errors();
    }
}

TEST_F(MtkV310, NoReserveLeftFailsTheSocketAtThatRegion) {
    ImFile f;
    Bad4 bad = kBad;
    bad[3] = {501, 511, 513, 515};  // group 1 of region 0: no good reserve for 501
    BBMgrPtr s = UpIm(f, bad);
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_TRUE(r().Logged("Not enough blocks on SKT 1 \n"));
    ASSERT_EQ(r().host().fail_reports.size(), 1u);
    EXPECT_EQ(r().host().fail_reports[0].mask, 8u);
}

}  // namespace

namespace {

void Swap16(uint8_t* p, size_t n) {
    for (size_t k = 0; k + 1 < n; k += 2) std::swap(p[k], p[k + 1]);
}

// A 16-bit device: the IM file is read through the 16-bit swap, rebuilt
// pages take their values as two 16-bit words (low word first, each high
// byte first) and their parity over the controller's byte order; the
// re-mark page holds the pattern swapped per 16-bit unit and the indicator
// high byte first.
TEST_F(MtkV310, SixteenBitDevice) {
    ImFile f;
    std::vector<uint8_t> img = f.Bytes();
    img[8] = 16;  // ioWidth
    Swap16(img.data(), 2 * kPageBytes);
    for (const Reg& rg : f.regions) Swap16(&img[Off(rg.start, 0)], 48 + 4 * rg.entries.size());
    rig::Options o;
    o.bad = kBad;
    rp = std::make_unique<rig::Rig>(o);
    image = img;
    r().host().SetImage(image);
    window = ImagePageInfo{};
    window.beg_data_p = image.data();
    window.end_data_p = image.data() + image.size() - 1;
    rig::SchemeGeometry g = Geo();
    g.page_size = 1024;
    g.spare_size = 32;
    g.width = 16;
    BBMgrPtr s = r().SchemeUp(kV310, g);
    ASSERT_TRUE(s) << r().Errors();
    const rig::Placement got = r().Translate(*s, 51);
    for (int d = 0; d < 4; ++d) {
        const Model m = Place(f, kBad[d]);
        for (uint32_t b = 0; b < 51; ++b)
            if (r().host().Flag(1, b)) {
                ASSERT_EQ(got[d][b], m.map[b]) << d << " " << b;
            }
    }
    BadBlockMgr::DATA_MODE_E mode;
    auto p = Page(*s, 0, 0, &mode);
    std::vector<uint8_t> remark(kPageBytes, 0xFF);
    std::memcpy(remark.data(), "ERAMKRDEB OLKC", 14);  // "REMARKED BLOCK" swapped per 16-bit unit
    remark[512] = 0x12, remark[513] = 0x34;
    EXPECT_EQ(0, std::memcmp(p[0], remark.data(), kPageBytes));
    // The bad-block map: one 16-bit word a block, 1024 a page, pages 1 and 2.
    for (UL pg = 1; pg <= 2; ++pg) {
        p = Page(*s, 0, pg, &mode);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            std::vector<uint8_t> want(kPageBytes, 0xFF);
            for (uint32_t b : kBad[d])
                if (b / 1024 == pg - 1) want[2 * (b % 1024)] = want[2 * (b % 1024) + 1] = 0;
            EXPECT_EQ(std::vector<uint8_t>(p[d], p[d] + kPageBytes), want) << d << " " << pg;
        }
    }
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 4);
    std::vector<uint16_t> exp(1056), mask(1056);
    int page = -1;
    ASSERT_TRUE(r().Run([&] { s->BB_MarkQueryPage(3, 9, page, exp.data(), mask.data()); }));
    EXPECT_EQ(page, 2);
    EXPECT_EQ(exp[1023], 0xFFFF);
    EXPECT_EQ(mask[1023], 0);
    EXPECT_EQ(mask[1024], 0xFFFF);
    p = Page(*s, 5, 0, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        const Model m = Place(f, kBad[d]);
        std::vector<uint8_t> want(Img(5, 0), Img(5, 0) + kPageBytes);
        const uint32_t v = static_cast<uint32_t>(m.code_pos);
        want[64] = static_cast<uint8_t>(v >> 8), want[65] = static_cast<uint8_t>(v);
        want[66] = static_cast<uint8_t>(v >> 24), want[67] = static_cast<uint8_t>(v >> 16);
        std::vector<uint8_t> out = Sectors(want.data(), false);
        Swap16(out.data(), out.size());
        for (int i = 0; i < 4; ++i) make_ecc_512_4bit_v31(&out[528 * i]);
        Swap16(out.data(), out.size());
        EXPECT_EQ(out, std::vector<uint8_t>(p[d], p[d] + kPageBytes)) << d;
    }
}

}  // namespace
