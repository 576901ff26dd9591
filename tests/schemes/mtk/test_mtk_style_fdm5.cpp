// "MTK RUV/PA4/NO7 Style" (0xb2) and its V306 form (0xb9) with FDM 5 on the
// rig: code partitions through the image's block table, file-system regions
// from the image with bad data blocks remapped to reserve blocks, every
// generated page field by field, and the V306 differences as table rows.
#include "MtkStyleTestSupport.h"

namespace {

using namespace mtkstyle;

constexpr uint32_t kRuv = 0xb2, kV306 = 0xb9;
constexpr uint32_t kMain = 2048;

// Raw image offsets count the 64 spare bytes after each main area, so main offset 2047 stays 2047
// and 2048 becomes 2112.
size_t MainToRaw(size_t o) { return o + (o / kMain) * 64; }
// Each byte is mapped on its own, so a word that crosses a page end continues in the next main
// area and not in the spare.
void PutMain32(std::vector<uint8_t>& img, size_t o, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[MainToRaw(o + k)] = static_cast<uint8_t>(v >> (8 * k));
}

// The block table: position n holds device block n, from 500 on n + 7.
uint32_t TableAt(uint32_t n) { return n < 500 ? n : n + 7; }
constexpr uint32_t kTableCount = 1000;
constexpr uint32_t kExAddr = 2000;  // straddles pages 0 and 1 of block 3

// The fields are start, size, attribute and an optional maximum. Only partition 4 sets a maximum:
// 20 blocks in a space of 25 positions. Partition 6 must cover exactly the blocks 60-94 that the
// two entries of Regions() describe, and blocks 33-39 and 45-59 belong to no partition.
std::vector<SPart> Parts() {
    return {{2, 3, 0}, {5, 4, 0}, {9, 1, 0}, {10, 3, 0}, {13, 20, 0x01, 25}, {40, 5, 0x10}, {60, 35, 0x04}};
}
Settings Make(const std::vector<SPart>& parts, uint32_t ex_addr = kExAddr, uint32_t ecc = 1) {
    Settings s = {{"FMD Version", 0x500}, {"ECC Version", ecc}, {"Feature set", 1}, {"Map Table Offset", 0},
                  {"Ex-Header Block", 3},  {"Ex-Header Addr", ex_addr}};
    AddParts(s, parts);
    return s;
}
// The blocks of a region follow each other: `lead` header blocks, one mapping-table block, then
// `data` data blocks. Region A therefore has its header at 60, its table at 61 and data at 62-71;
// region B has its table at 74 and data at 75-94. `entries` lists the `phys` device blocks, data
// blocks first and reserves after them.
struct Region {
    uint32_t start, lead, groups, data, phys;
    std::vector<uint32_t> entries;
};
// Region A at 60: one lead block, two groups, ten data blocks on 100-109,
// reserves 110-115 of groups 0, 1, 0, 1, ...; region B at 72: two lead
// blocks, one group, twenty data blocks on 200-219, reserves 220-225.
std::vector<Region> Regions() {
    Region a{60, 1, 2, 10, 16, {}}, b{72, 2, 1, 20, 26, {}};
    // An entry is the device block shifted left by 8 with its group in the low byte. In region A
    // the groups alternate, so entries 10 and 11, devices 110 and 111, form reserve row 5 of
    // groups 0 and 1.
    for (uint32_t k = 0; k < 16; ++k) a.entries.push_back(((100 + k) << 8) | (k < 10 ? k % 2 : (k - 10) % 2));
    for (uint32_t k = 0; k < 26; ++k) b.entries.push_back((200 + k) << 8);
    return {a, b};
}
std::vector<uint8_t> Image() {
    std::vector<uint8_t> img = Pattern(2048, StyleFixture::kPages);
    PutMain32(img, 0, kTableCount);
    // The count is the first word, so entry n lies at main offset 4 + 4 * n. The 1000 entries end
    // at byte 4004: entry 511 is the first one on page 1, which is why these writes go through
    // PutMain32.
    for (uint32_t n = 0; n < kTableCount; ++n) PutMain32(img, 4 + 4 * n, TableAt(n));
    for (const Region& r : Regions()) {
        const size_t at = StyleFixture::Off(r.start, 0);
        // Header words by byte offset: lead at 0, groups at 4, physical count at 8, data count at
        // 12 and again at 20, table size at 28. The fault rows further down patch these same
        // offsets, and the entries start at 48.
        const uint32_t h[8] = {r.lead, r.groups, r.phys, r.data, 0, r.data, 0, 64};
        for (int k = 0; k < 8; ++k) PutLE32(img, at + 4 * k, h[k]);
        for (size_t k = 0; k < r.entries.size(); ++k) PutLE32(img, at + 48 + 4 * k, r.entries[k]);
    }
    return img;
}
// One list per DUT. Blocks 1, 3 and 7 disturb the code area; the others are chosen so that DUT 0
// needs one remap, DUT 1 a remap whose reserve is bad too, DUT 2 two remaps in one group, and DUT
// 3 none.
const Bad4 kBad = {{{3, 101}, {7, 200, 220}, {1, 105, 107}, {}}};

// Both arrays are indexed by image block: `map` gives the device block, `idx` the position in the
// block table. Blocks the model does not place keep kUnused, and so does the `idx` of partition 0
// and of the file-system blocks.
struct Maps {
    std::vector<uint32_t> map = std::vector<uint32_t>(2048, kUnused), idx = std::vector<uint32_t>(2048, kUnused);
    // Remaps {region, data block, group, row} in order.
    std::vector<std::array<uint32_t, 4>> remap;
};
// The model of the FDM 5 placement of one DUT.
Maps Model(const std::vector<uint32_t>& bad, const std::vector<SPart>& parts, uint32_t rotate_attr = 0) {
    Maps m;
    // Partition 0 is placed on good device blocks counted from 0, without the block table. On DUT
    // 2, where block 1 is bad, it takes 0, 2 and 3.
    for (uint32_t b = 2; b < 5; ++b) m.map[b] = NthGood(bad, 0, b - 2);
    // A device block can serve as a table position here because TableAt returns n unchanged below
    // 500.
    uint32_t n = m.map[4] + 1;  // the table position of partition 0's last block, + 1
    for (size_t p = 1; p < 6; ++p) {
        // A maximum reserves positions from the partition's first image block, used or not. On DUT
        // 3 partition 4 starts at 16, so partition 5 starts at 41 and not at 36. The value is read
        // after the rotation below: with partition 4 rotated, block 13 sits at 17 and partition 5
        // starts at 42.
        if (p >= 2 && parts[p - 1].max) n = m.idx[parts[p - 1].start] + parts[p - 1].max;
        // Five positions are left free after the partition that ends where partition 3 begins,
        // which is partition 2. On DUT 3 block 9 is at position 7, so block 10 goes to 13.
        if (parts[p - 1].start + parts[p - 1].size == parts[3].start) n += 5;
        for (uint32_t b = parts[p].start; b < parts[p].start + parts[p].size; ++b) {
            while (In(bad, TableAt(n))) ++n;
            m.map[b] = TableAt(n);
            m.idx[b] = n++;
        }
        if (parts[p].attr & rotate_attr) {
            const uint32_t f = parts[p].start, e = f + parts[p].size;
            // The rotation is to the left by one: the first image block takes the second one's
            // place and the last takes the first one's. `map` and `idx` must turn together, or a
            // block's position would no longer name its device block.
            std::rotate(m.map.begin() + f, m.map.begin() + f + 1, m.map.begin() + e);
            std::rotate(m.idx.begin() + f, m.idx.begin() + f + 1, m.idx.begin() + e);
        }
    }
    const std::vector<Region> regs = Regions();
    for (uint32_t ri = 0; ri < regs.size(); ++ri) {
        const Region& r = regs[ri];
        const uint32_t T = r.start + r.lead;
        // Each group has its own cursor into the entries, starting at the first reserve, index
        // `data`.
        std::vector<uint32_t> rvd(r.groups, r.data);
        for (uint32_t k = 0; k < r.data; ++k) {
            const uint32_t g = r.entries[k] & 0xFF;
            uint32_t dev = r.entries[k] >> 8;
            // A loop, because the reserve may be bad as well, and each try is recorded as a remap
            // of its own. On DUT 1 data block 200 goes to 220 (row 20), which is bad, then to 221
            // (row 21). With two groups the cursor first skips the other group's entries: on DUT 0
            // device 101 is in group 1, passes entry 10 and takes entry 11, device 111, row 5.
            while (In(bad, dev)) {
                while ((r.entries[rvd[g]] & 0xFF) != g) ++rvd[g];
                dev = r.entries[rvd[g]] >> 8;
                m.remap.push_back({ri, k, g, rvd[g] / r.groups});
                ++rvd[g];
            }
            m.map[T + 1 + k] = dev;
        }
        // The mapping-table block is taken from the top of the reserves downwards, after the data
        // blocks have moved the cursors. The bound is strict, so the entry at rvd[0], the next one
        // group 0 would hand out, is not used. Region A normally gives 114, since 115 is in group
        // 1. If nothing qualifies, map[T] stays kUnused.
        for (uint32_t j = r.phys - 1; j > rvd[0]; --j)
            if (!In(bad, r.entries[j] >> 8) && (r.entries[j] & 0xFF) == 0) {
                m.map[T] = r.entries[j] >> 8;
                break;
            }
    }
    return m;
}

class MtkStyleFdm5 : public StyleFixture {
protected:
    // The ex-header the scheme should build for a DUT from the image.
    std::array<uint8_t, 128> ExHeader(const Maps& m, uint32_t start1, uint32_t size1) const {
        std::array<uint8_t, 128> ex{};
        for (uint32_t k = 0; k < 128; ++k) {
            // The 128 bytes start at kExAddr and cross a page end, so page and offset are worked
            // out for each byte. The result fits only settings made with the default ex_addr.
            const uint32_t o = kExAddr + k;
            ex[k] = image[Off(3, o / kMain) + o % kMain];
        }
        auto put = [&](uint32_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) ex[at + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        // Up to ten blocks of the partition get their table position, one word every 8 bytes from
        // 32. The four blocks of partition 1 fill 32, 40, 48 and 56; the slots after them keep the
        // image's bytes.
        for (uint32_t i = 0; i < 10; ++i)
            if (start1 + i <= start1 + size1 - 1) put(32 + 8 * i, m.idx[start1 + i]);
        // The last block's position is written whatever the size, so for a partition of more than
        // ten blocks it is the only trace of the later ones.
        put(108, m.idx[start1 + size1 - 1]);
        return ex;
    }
};

TEST_F(MtkStyleFdm5, CodeThroughTheBlockTableAndRegionsWithRemappedDataBlocks) {
    BBMgrPtr s = Up(kRuv, Make(Parts()), kBad, Image());
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    EXPECT_TRUE(r().host().fail_reports.empty());
    const rig::Placement got = r().Translate(*s, 95);
    for (int d = 0; d < 4; ++d) {
        const Maps m = Model(kBad[d], Parts());
        for (uint32_t b = 2; b < 95; ++b) {
            // Blocks without the flag, such as the region lead blocks 60, 72 and 73 or the gaps
            // between partitions, have no placement to compare.
            if (!r().host().Flag(1, b)) continue;
            ASSERT_EQ(got[d][b], m.map[b]) << "DUT " << d << " image block " << b;
        }
    }
    // DUT 1: data block 200 and its first reserve 220 are bad: two remaps.
    EXPECT_EQ(got[1][75], 221u);
    EXPECT_EQ(Model(kBad[1], Parts()).remap.size(), 2u);
    const std::pair<uint32_t, bool> flags[] = {{0, false},  {1, false}, {2, true},   {32, true},  {33, false},
                                               {39, false}, {44, true}, {45, false}, {59, false}, {60, false},
                                               {61, true},  {71, true}, {72, false}, {73, false}, {74, true},
                                               {94, true},  {95, false}, {2047, false}};
    for (const auto& f : flags) EXPECT_EQ(r().host().Flag(1, f.first), f.second) << f.first;
}

TEST_F(MtkStyleFdm5, PagesCarryTablePositionsExHeaderAndMappingTables) {
    BBMgrPtr s = Up(kRuv, Make(Parts()), kBad, Image());
    ASSERT_TRUE(s) << r().Errors();
    std::vector<Maps> m;
    for (int d = 0; d < 4; ++d) m.push_back(Model(kBad[d], Parts()));
    BadBlockMgr::DATA_MODE_E mode;

    // Ex-header pages: 48 bytes at the end of page 0, 80 at the start of page 1.
    auto p0 = Page(*s, 3, 0, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    std::vector<std::vector<uint8_t>> keep0;
    // Page 0 is copied before page 1 is requested, so the comparisons below do not depend on what
    // the second call does with the returned buffers.
    for (int d = 0; d < 4; ++d) keep0.emplace_back(p0[d], p0[d] + kPageBytes);
    auto p1 = Page(*s, 3, 1, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    std::vector<std::array<uint8_t, 128>> ex;
    for (int d = 0; d < 4; ++d) {
        ex.push_back(ExHeader(m[d], 5, 4));
        EXPECT_EQ(0, std::memcmp(keep0[d].data() + kExAddr, ex[d].data(), 48)) << d;
        EXPECT_EQ(0, std::memcmp(keep0[d].data(), Img(3, 0), kExAddr));
        ExpectSpareV1(keep0[d].data(), Img(3, 0));
        EXPECT_EQ(0, std::memcmp(p1[d], ex[d].data() + 48, 80)) << d;
        EXPECT_EQ(0, std::memcmp(p1[d] + 80, Img(3, 1) + 80, kMain - 80));
        ExpectSpareV1(p1[d], Img(3, 1));
    }
    Page(*s, 3, 2, &mode);  // the ex-header block's other pages are the image's
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);

    // Header page: chunk bytes 24-27 XOR the ex-header's words, then blocks 3 and 4.
    auto p = Page(*s, 2, 0, &mode);
    for (int d = 0; d < 4; ++d) {
        uint32_t x = 0;
        // The XOR folds the rebuilt ex-header of this DUT, all 32 words, so it changes with the
        // table positions written there. The image's own word is XORed in, not replaced.
        for (int w = 0; w < 32; ++w) x ^= LE32(ex[d].data() + 4 * w);
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(LE32(p[d] + 64 * c + 24), LE32(Img(2, 0) + 64 * c + 24) ^ x);
            EXPECT_EQ(LE16(p[d] + 64 * c + 50), m[d].map[3]);
            EXPECT_EQ(LE16(p[d] + 64 * c + 52), m[d].map[4]);
            EXPECT_EQ(LE16(p[d] + 64 * c + 54), 0);
        }
    }

    // List header, space and list pages in partition 2's block; partition 5
    // is the U-Image: the last code partition, out of the records.
    p = Page(*s, 9, 0, &mode);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(0, std::memcmp(p[d], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31));
    p = Page(*s, 9, 1, &mode);
    for (int d = 0; d < 4; ++d) {
        const uint8_t* pg = p[d];
        const Maps& md = m[d];
        EXPECT_EQ(LE32(pg + 4), 2u);
        // A record holds the first position, the last used one and the last reserved one. Without
        // a maximum the last two are equal; partition 4 with 25 positions ends its space at first
        // + 24. On DUT 3 the records are 13, 15, 15 and 16, 35, 40.
        const uint32_t want[2][3] = {{md.idx[10], md.idx[12], md.idx[12]}, {md.idx[13], md.idx[32], md.idx[13] + 24}};
        for (int k = 0; k < 2; ++k)
            for (int f = 0; f < 3; ++f) EXPECT_EQ(LE32(pg + 8 + 12 * k + 4 * f), want[k][f]) << d << " " << k;
        for (size_t b = 32; b < 128; ++b) ASSERT_EQ(pg[b], 0) << b;
        // The slot at 128 takes the first and last position of the U-Image. The next two words,
        // which belong to a B-Image, stay FF because this layout has none.
        EXPECT_EQ(LE32(pg + 128), md.idx[40]);
        EXPECT_EQ(LE32(pg + 132), md.idx[44]);
        for (size_t b = 136; b < 144; ++b) EXPECT_EQ(pg[b], 0xFF);
        uint32_t sum = 0;
        // The checksum is the 32-bit sum, with wrap, of words 0 to 66 and is stored as word 67, so
        // any change to an earlier field changes it too.
        for (int w = 0; w < 67; ++w) sum += LE32(pg + 4 * w);
        EXPECT_EQ(LE32(pg + 268), sum);
    }
    p = Page(*s, 9, 2, &mode);
    for (int d = 0; d < 4; ++d) {
        const uint8_t* pg = p[d];
        EXPECT_EQ(LE32(pg + 8), 0u);  // the first record with format code 1
        // Records are 16 bytes long and start with partition 2, so the start of partition p is at
        // 16 * (p - 2) + 8: 24 for partition 3 and 40 for partition 4. The word at 160 counts
        // partitions 2, 3 and 4.
        EXPECT_EQ(LE32(pg + 24), m[d].idx[10]);
        EXPECT_EQ(LE32(pg + 40), m[d].idx[13]);
        EXPECT_EQ(LE32(pg + 56), 0u);  // the U-Image is past the limit
        EXPECT_EQ(0, std::memcmp(pg + 44, "ENFB", 4));
        EXPECT_EQ(LE32(pg + 160), 3u);
        ExpectSpareV1(pg, Img(9, 2));
    }

    // Block map of partition 4: table positions of blocks 14 to 33.
    p = Page(*s, 13, 0, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        // The map starts with the partition's second block and has as many entries as the
        // partition has blocks. The twentieth therefore stands for block 33, which lies in no
        // partition, and is expected to be kUnused.
        for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(LE32(p[d] + 4 * k), m[d].idx[14 + k]) << k;
        EXPECT_EQ(0, std::memcmp(p[d] + 80, Img(13, 0) + 80, kMain - 80));
    }

    // Mapping tables: the rows of the remapped data blocks and their
    // groups' trailer words; no value in the spare (FDM 5).
    for (uint32_t ri = 0; ri < 2; ++ri) {
        const uint32_t T = ri == 0 ? 61 : 74;
        p = Page(*s, T, 0, &mode);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            std::vector<uint8_t> want(Img(T, 0), Img(T, 0) + kPageBytes);
            for (const auto& e : m[d].remap) {
                if (e[0] != ri) continue;
                // A row is a 16-bit word per data block, and the trailer is the last 16 bytes of
                // the 64-byte table, one word per group, holding the last used row + 1. Remaps are
                // applied in order, so the last one wins: data block 200 on DUT 1 ends with row 21
                // and trailer 22.
                want[2 * e[1]] = static_cast<uint8_t>(e[3]), want[2 * e[1] + 1] = static_cast<uint8_t>(e[3] >> 8);
                want[48 + 2 * e[2]] = static_cast<uint8_t>(e[3] + 1), want[49 + 2 * e[2]] = static_cast<uint8_t>((e[3] + 1) >> 8);
            }
            EXPECT_EQ(0, std::memcmp(p[d], want.data(), kMain)) << "DUT " << d << " region " << ri;
            ExpectRegionSpareV1(p[d], Img(T, 0), 0, true);
        }
        Page(*s, T, 1, &mode);  // past the 64-byte table
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    }
    // DUT 2's two remaps in group 1 of region A: rows 5 and 6, trailer 7.
    p = Page(*s, 61, 0, &mode);
    EXPECT_EQ(LE16(p[2] + 10), 5);
    EXPECT_EQ(LE16(p[2] + 14), 6);
    EXPECT_EQ(LE16(p[2] + 50), 7);
}

TEST_F(MtkStyleFdm5, RegionAndTableFaultsOfTheImageAreRefused) {
    struct Row {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* error;
    };
    const size_t a = Off(60, 0), b = Off(72, 0);
    // Each row breaks one rule of a valid image. The lead 0xFFFFFFF0 added to 60 wraps to 44 in 32
    // bits, which would look like a block inside the disk. Thirty data blocks need 60 bytes of
    // rows and 16 of trailer, so that row also enlarges the table to 128. A table size of 30
    // leaves 14 bytes for ten rows that need 20. Offset 48 + 8 is the third entry, device 102.
    const std::vector<Row> rows = {
        {"GroupNum 0", [&](auto& img) { PutLE32(img, a + 4, 0); }, "FS region at image block 60: GroupNum must be 1 to 8."},
        {"region past its disk", [&](auto& img) { PutLE32(img, b + 12, 30), PutLE32(img, b + 28, 128); },
         "FS region at image block 72: the region runs past the end of its disk."},
        {"wrapping region", [&](auto& img) { PutLE32(img, a, 0xFFFFFFF0u); },
         "FS region at image block 60: the region runs past the end of its disk."},
        {"short mapping table", [&](auto& img) { PutLE32(img, a + 28, 12); }, "MapTableSize below 16 bytes."},
        {"rows past the trailer", [&](auto& img) { PutLE32(img, a + 28, 30); }, "MapTableSize has no row for every data block."},
        {"more data than entries", [&](auto& img) { PutLE32(img, a + 8, 9); }, "DataBlknum exceeds PhysicalBlkNum."},
        {"entry past the device", [&](auto& img) { PutLE32(img, a + 48 + 8, 5000u << 8); },
         "an entry's device block lies beyond the device."},
        {"group past GroupNum", [&](auto& img) { PutLE32(img, a + 48 + 8, (102u << 8) | 2); },
         "an entry's group is not below GroupNum."},
        {"block table too long", [&](auto& img) { PutMain32(img, 0, 5000); }, "Image Error: the block table holds 5000 entries."},
        {"table entry past the device", [&](auto& img) { PutMain32(img, 4 + 4 * 7, 9000); },
         "Image Error: block table entry 9000 lies beyond the device."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The image is built anew for each row, so a change does not carry over to the next.
        std::vector<uint8_t> img = Image();
        row.change(img);
        EXPECT_FALSE(Up(kRuv, Make(Parts()), kBad, img));
        EXPECT_NE(r().Errors().find(row.error), std::string::npos) << r().Errors();
    }
}

TEST_F(MtkStyleFdm5, ABlockTableWithoutPartition0sLastBlockFailsTheSocket) {
    std::vector<uint8_t> img = Image();
    // Device block 2, the last block of partition 0 on DUTs 0, 1 and 3, is not listed.
    PutMain32(img, 4 + 4 * 2, 1500);
    BBMgrPtr s = Up(kRuv, Make(Parts()), kBad, img);
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_TRUE(r().Logged("Block 2 is not in the block table, on DUT4 \n"));
    EXPECT_TRUE(r().Logged("Block 2 is not in the block table, on DUT3 \n"));
    EXPECT_TRUE(r().Logged("Block 2 is not in the block table, on DUT1 \n"));
    // The scheme itself comes up; the failure is per socket. A report's mask has bit d set for DUT
    // d, while the message counts the other way: DUT 0 is logged as DUT4 and DUT 3 as DUT1.
    ASSERT_EQ(r().host().fail_reports.size(), 3u);
    EXPECT_EQ(r().host().fail_reports[0].mask, 1u);
    EXPECT_EQ(r().host().fail_reports[1].mask, 2u);
    EXPECT_EQ(r().host().fail_reports[2].mask, 8u);
}

TEST_F(MtkStyleFdm5, NoReserveLeftForTheMappingTableBlockFailsTheSocket) {
    // DUT 0 also loses 114: no good group-0 entry above the used reserve.
    Bad4 bad = kBad;
    // Group 0 has the reserves 110, 112 and 114. With 112 and 114 bad only 110 is left, at the
    // cursor itself, and the search stops above it. Device 101 is good here, so no data block of
    // region A is remapped on this DUT.
    bad[0] = {3, 114, 112};
    BBMgrPtr s = Up(kRuv, Make(Parts()), bad, Image());
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_TRUE(r().Logged("Found too many bad blocks on DUT4, Can not allocate FS remap block \n"));
    ASSERT_EQ(r().host().fail_reports.size(), 1u);
    EXPECT_EQ(r().host().fail_reports[0].mask, 1u);
}

// The V306 differences, each a row against the same layout.
TEST_F(MtkStyleFdm5, V306DifferencesAsRows) {
    BadBlockMgr::DATA_MODE_E mode;
    {
        SCOPED_TRACE("no file-system partition: every partition is a code partition on V306, none on the first");
        std::vector<SPart> parts = Parts();
        // This drops partition 6, the file-system one, and clearing the attribute of partition 5
        // leaves no U-Image.
        parts.resize(6);
        parts[5].attr = 0;
        BBMgrPtr s = Up(kRuv, Make(parts), kBad, Image());
        ASSERT_TRUE(s) << r().Errors();
        Page(*s, 9, 1, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        s.reset();  // the scheme goes before the rig it was built on
        s = Up(kV306, Make(parts), kBad, Image());
        ASSERT_TRUE(s) << r().Errors();
        auto p = Page(*s, 9, 1, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(LE32(p[0] + 4), 3u);  // C - 3 with C = 6
    }
    const struct {
        uint32_t id;
        std::vector<std::pair<size_t, uint32_t>> attrs;
        const char* error;
    } rules[] = {
        {kRuv, {{4, 0x11}, {5, 0}}, "U-Image is not the last code image"},
        {kV306, {{5, 0x10}}, "U-Image is not the last code image"},
        {kV306, {{4, 0x81}, {5, 0x80}}, "B-Image is not the last code image"},
        {kV306, {{4, 0x11}, {5, 0x80}}, ""},
    };
    // Every rule starts from a fresh Parts() and replaces only the listed attributes, so partition
    // 6 stays a file-system partition throughout.
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.error);
        std::vector<SPart> parts = Parts();
        for (const auto& a : rule.attrs) parts[a.first].attr = a.second;
        BBMgrPtr s = Up(rule.id, Make(parts), kBad, Image());
        if (rule.error[0]) {
            EXPECT_FALSE(s);
            EXPECT_NE(r().Errors().find(rule.error), std::string::npos) << r().Errors();
        } else {
            EXPECT_TRUE(s) << r().Errors();
        }
    }
    {
        SCOPED_TRACE("attribute 0x40: a block map on V306 and blocks rotated by one");
        std::vector<SPart> parts = Parts();
        parts[4].attr = 0x40;  // partition 4: blocks 13-32
        parts[5].attr = 0x80;  // the B-Image closes the code area on V306
        BBMgrPtr s = Up(kRuv, Make(parts), kBad, Image());
        ASSERT_TRUE(s);
        Page(*s, 13, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        // The first scheme does not act on 0x40, so its placement serves as the unrotated
        // reference.
        const rig::Placement plain = r().Translate(*s, 33);
        s.reset();
        s = Up(kV306, Make(parts), kBad, Image());
        ASSERT_TRUE(s) << r().Errors();
        const rig::Placement rot = r().Translate(*s, 45);
        for (int d = 0; d < 4; ++d) {
            for (uint32_t b = 13; b < 32; ++b) EXPECT_EQ(rot[d][b], plain[d][b + 1]) << b;
            EXPECT_EQ(rot[d][32], plain[d][13]);
            const Maps m = Model(kBad[d], parts, 0x40);
            // The range runs past partition 4 to include blocks 40-44, whose start depends on the
            // rotated first block of partition 4.
            for (uint32_t b = 13; b < 45; ++b)
                if (r().host().Flag(1, b)) {
                    EXPECT_EQ(rot[d][b], m.map[b]) << b;
                }
        }
        auto p = Page(*s, 13, 0, &mode);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            const Maps m = Model(kBad[d], parts, 0x40);
            // The positions are the rotated ones. On DUT 3 block 14 gives 18, block 31 gives 35,
            // and block 32 gives 16, the partition's lowest position.
            for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(LE32(p[d] + 4 * k), m.idx[14 + k]) << k;
        }
    }
    {
        SCOPED_TRACE("an ex-header that ends at a page end: the next page rebuilt only by the first scheme");
        std::vector<SPart> parts = Parts();
        parts[5].attr = 0x80;
        // At 2048 - 128 = 1920 the ex-header fills page 0 exactly to its end, so page 1 holds none
        // of its bytes and its main area must equal the image's; only the page mode tells the two
        // schemes apart.
        BBMgrPtr s = Up(kRuv, Make(parts, kMain - 128), kBad, Image());
        ASSERT_TRUE(s) << r().Errors();
        auto p = Page(*s, 3, 1, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(0, std::memcmp(p[0], Img(3, 1), kMain));
        ExpectSpareV1(p[0], Img(3, 1));
        s.reset();  // the scheme goes before the rig it was built on
        s = Up(kV306, Make(parts, kMain - 128), kBad, Image());
        ASSERT_TRUE(s) << r().Errors();
        Page(*s, 3, 1, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    }
    {
        SCOPED_TRACE("U-Image and B-Image: the U-Image record apart, both in the space page's slot");
        std::vector<SPart> parts = Parts();
        parts[4].attr = 0x11;  // partition 4: U-Image with a block map
        parts[5].attr = 0x80;  // partition 5: B-Image
        BBMgrPtr s = Up(kV306, Make(parts), kBad, Image());
        ASSERT_TRUE(s) << r().Errors();
        auto p = Page(*s, 9, 2, &mode);
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(0, std::memcmp(p[d] + 32, Img(9, 2) + 32, 16));  // partition 4's record: the image's
            // Only partitions 2 and 3 are counted now, since the U-Image has left the list.
            EXPECT_EQ(LE32(p[d] + 160), 2u);
        }
        p = Page(*s, 9, 1, &mode);
        for (int d = 0; d < 4; ++d) {
            const Maps m = Model(kBad[d], parts);
            EXPECT_EQ(LE32(p[d] + 4), 1u);
            EXPECT_EQ(LE32(p[d] + 8), m.idx[10]);
            for (size_t b = 20; b < 32; ++b) EXPECT_EQ(p[d][b], 0);  // the U-Image record
            // The U-Image takes the words at 128 and 132 and the B-Image those at 136 and 140,
            // each as first and last position.
            const uint32_t slot[] = {m.idx[13], m.idx[32], m.idx[40], m.idx[44]};
            for (int k = 0; k < 4; ++k) EXPECT_EQ(LE32(p[d] + 128 + 4 * k), slot[k]);
        }
    }
}

}  // namespace
