// "MTK RUV/PA4/NO7 Style" (0xb2) with FDM 4 on the rig: placement against a
// small model of the settings (plain skip, max-blocks extents, 256-block
// regions), the generated pages field by field, the limit checks and the
// refused settings.
#include "MtkStyleTestSupport.h"

namespace {

using namespace mtkstyle;

constexpr uint32_t kRuv = 0xb2;

// Format code 3: code partitions 0-3, the file system from image block 620
// (300 logical blocks, two regions from device block 630).
const uint32_t kFsL = 620, kN = 300, kR = 2, kFsP = 630, kTable = 930;
std::vector<SPart> Parts3() { return {{2, 3, 0}, {5, 4, 0x01}, {9, 600, 0x01}, {609, 5, 0x02}}; }
std::vector<uint32_t> Values(uint32_t n = kN) {
    std::vector<uint32_t> v(n);
    for (uint32_t j = 0; j < n; ++j) v[j] = j < 150 ? j : j + 100;
    return v;
}
Settings Settings3(uint32_t ecc = 1, uint32_t fs_p = kFsP, uint32_t n = kN) {
    Settings s = {{"FMD Version", 0x400},
                  {"ECC Version", ecc},
                  {"Feature set", 3},
                  {"Map Table Offset", static_cast<uint32_t>(StyleFixture::Off(kTable, 0))},
                  {"FielSystem Start Block", kFsL},
                  {"FielSystem Start Physical Block", fs_p},
                  {"FileSystem Physical number of Blocks", kR << 8}};
    (void)n;
    AddParts(s, Parts3());
    return s;
}
std::vector<uint8_t> Image3(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> img = Pattern(2048, StyleFixture::kPages);
    const size_t t = StyleFixture::Off(kTable, 0);
    PutLE32(img, t, static_cast<uint32_t>(values.size()));
    for (size_t j = 0; j < values.size(); ++j) PutLE32(img, t + 4 + 4 * j, values[j]);
    return img;
}
const Bad4 kBad = {{{3, 300}, {630, 700, 886}, {20, 631, 632, 900}, {}}};

// The model: code blocks by plain skip from block 0, logical blocks into
// the region their value's capacity gives, region blocks first.
std::vector<uint32_t> Model3(const std::vector<uint32_t>& bad, const std::vector<uint32_t>& values) {
    std::vector<uint32_t> out(2048, kUnused);
    for (uint32_t b = 2; b < kFsL; ++b) out[b] = NthGood(bad, 0, b - 2);
    std::vector<uint32_t> cap(kR);
    uint32_t c = 0;
    for (uint32_t r = 0; r < kR; ++r) {
        uint32_t n = 0;
        for (uint32_t b : bad) n += b >= kFsP + 256 * r && b < kFsP + 256 * (r + 1);
        c += 244 - n;
        cap[r] = c;
        out[kFsL + values.size() + r] = NthGood(bad, kFsP + 256 * r, 0);
    }
    std::vector<uint32_t> placed(kR, 0);
    for (size_t j = 0; j < values.size(); ++j) {
        uint32_t q = 0;
        while (cap[q] <= values[j]) ++q;
        out[kFsL + j] = NthGood(bad, kFsP + 256 * q, ++placed[q]);
    }
    return out;
}
uint32_t BadIn(const std::vector<uint32_t>& bad, uint32_t from, uint32_t n) {
    uint32_t k = 0;
    for (uint32_t b : bad) k += b >= from && b < from + n;
    return k;
}

class MtkStyleFdm4 : public StyleFixture {};

TEST_F(MtkStyleFdm4, Format3PlacesCodeByPlainSkipAndLogicalBlocksByRegionCapacity) {
    BBMgrPtr s = Up(kRuv, Settings3(), kBad, Image3(Values()));
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_EQ(r().Errors(), "");
    const rig::Placement got = r().Translate(*s, kFsL + kN + kR);
    for (int d = 0; d < 4; ++d) {
        const std::vector<uint32_t> want = Model3(kBad[d], Values());
        for (uint32_t b = 2; b < kFsL + kN + kR; ++b)
            ASSERT_EQ(got[d][b], want[b]) << "DUT " << d << " image block " << b;
        EXPECT_EQ(got[d][0], 2047u);  // header blocks have no device block
    }
    const std::pair<uint32_t, bool> flags[] = {{0, false},   {1, false},   {2, true},   {5, true},
                                               {609, true},  {613, true},  {614, false}, {619, false},
                                               {620, true},  {920, true},  {921, true},  {922, false},
                                               {2047, false}};
    for (const auto& f : flags) EXPECT_EQ(r().host().Flag(1, f.first), f.second) << f.first;
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u - 20u);
    EXPECT_TRUE(r().host().fail_reports.empty());
}

TEST_F(MtkStyleFdm4, Format3PagesCarryEachSocketsMap) {
    BBMgrPtr s = Up(kRuv, Settings3(), kBad, Image3(Values()));
    ASSERT_TRUE(s) << r().Errors();
    BadBlockMgr::DATA_MODE_E mode;
    std::vector<std::vector<uint32_t>> m(4);
    for (int d = 0; d < 4; ++d) m[d] = Model3(kBad[d], Values());

    // Header page: blocks H + 1, H + 2 lie below partition 1, the rest 00 00.
    auto p = Page(*s, 2, 0, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        for (int c = 0; c < 8; ++c) {
            const uint8_t* ch = p[d] + 64 * c;
            EXPECT_EQ(LE16(ch + 50), m[d][3] & 0xFFFF);
            EXPECT_EQ(LE16(ch + 52), m[d][4] & 0xFFFF);
            for (int k = 2; k < 6; ++k) EXPECT_EQ(LE16(ch + 50 + 2 * k), 0);
            EXPECT_EQ(0, std::memcmp(ch, Img(2, 0) + 64 * c, 50));
            EXPECT_EQ(0, std::memcmp(ch + 62, Img(2, 0) + 64 * c + 62, 2));
        }
        EXPECT_EQ(0, std::memcmp(p[d] + 512, Img(2, 0) + 512, 2048 - 512));
        ExpectSpareV1(p[d], Img(2, 0));
    }

    // List page in the last page of partition 1's first block.
    p = Page(*s, 5, kPages - 1, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        const uint8_t* pg = p[d];
        const uint32_t starts[] = {5, 9, 609};
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(0, std::memcmp(pg + 16 * j, Img(5, kPages - 1) + 16 * j, 8)) << j;
            EXPECT_EQ(LE32(pg + 16 * j + 8), j < 3 ? m[d][starts[j]] : 0u) << j;
        }
        EXPECT_EQ(0, std::memcmp(pg + 12, "ENFB", 4));
        EXPECT_EQ(0, std::memcmp(pg + 28, "ENFB", 4));
        EXPECT_EQ(0, std::memcmp(pg + 44, "RESB", 4));
        EXPECT_EQ(0, std::memcmp(pg + 60, Img(5, kPages - 1) + 60, 4));  // no tag asked for
        EXPECT_EQ(LE32(pg + 160), 3u);
        ExpectSpareV1(pg, Img(5, kPages - 1));
    }

    // Block-map table of partition 2 over two pages; the third is the image's.
    for (uint32_t page = 0; page < 2; ++page) {
        p = Page(*s, 9, page, &mode);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const uint32_t n = page == 0 ? 512 : 88;
        for (int d = 0; d < 4; ++d) {
            for (uint32_t k = 0; k < n; ++k)
                ASSERT_EQ(LE32(p[d] + 4 * k), m[d][9 + 1 + 512 * page + k]) << d << " " << k;
            EXPECT_EQ(0, std::memcmp(p[d] + 4 * n, Img(9, page) + 4 * n, 2048 - 4 * n));
            ExpectSpareV1(p[d], Img(9, page));
        }
    }
    p = Page(*s, 9, 2, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(0, std::memcmp(p[0], Img(9, 2), kPageBytes));
    // "RESB" only: no block map.
    Page(*s, 609, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);

    // Region pages: the region page from the image with the bad-block count + 12.
    const uint8_t* pattern = &image[Off(kTable, 0) - kPageBytes];
    for (uint32_t rg = 0; rg < kR; ++rg) {
        p = Page(*s, kFsL + kN + rg, 0, &mode);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            const uint32_t v = BadIn(kBad[d], kFsP + 256 * rg, 256) + 12;
            EXPECT_EQ(LE32(p[d] + 64), v);
            EXPECT_EQ(LE32(p[d] + 320), v);
            EXPECT_EQ(0, std::memcmp(p[d], pattern, 64));
            EXPECT_EQ(0, std::memcmp(p[d] + 68, pattern + 68, 320 - 68));
            ExpectRegionSpareV1(p[d], pattern, v, false);
        }
    }
    // A region without bad blocks carries 12.
    EXPECT_EQ(LE32(Page(*s, kFsL + kN + 1, 0)[3] + 64), 12u);
    // File-system data pages are the image's.
    Page(*s, kFsL + 3, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
}

// Format code 2: plain skip up to the first partition with max blocks, then
// each partition from its predecessor's extent; no file system; list header,
// space and list pages in partition 1; the second spare layout.
std::vector<SPart> Parts2() {
    return {{2, 2, 0}, {4, 1, 0}, {5, 3, 0x08}, {8, 4, 0, 8}, {20, 3, 0x01}, {30, 2, 0x02}};
}
Settings Settings2() {
    Settings s = {{"FMD Version", 0x400},
                  {"ECC Version", 2},
                  {"Feature set", 2},
                  {"Map Table Offset", 0},
                  {"FielSystem Start Block", kUnused}};
    AddParts(s, Parts2());
    return s;
}
std::vector<uint32_t> Model2(const std::vector<uint32_t>& bad) {
    std::vector<uint32_t> out(2048, kUnused);
    for (uint32_t b = 2; b < 8; ++b) out[b] = NthGood(bad, 0, b - 2);
    auto place = [&](uint32_t start, uint32_t size, uint32_t from) {
        for (uint32_t i = 0; i < size; ++i) out[start + i] = NthGood(bad, from, i);
    };
    place(8, 4, out[7] + 1);
    place(20, 3, out[8] + 8);
    place(30, 2, out[22] + 1);
    return out;
}
const Bad4 kBad2 = {{{3, 9}, {12, 13}, {30, 31, 32}, {}}};

TEST_F(MtkStyleFdm4, Format2PlacesByMaxBlocksAndBuildsTheFotaPages) {
    BBMgrPtr s = Up(kRuv, Settings2(), kBad2, Pattern(2048, kPages));
    ASSERT_TRUE(s) << r().Errors();
    const rig::Placement got = r().Translate(*s, 40);
    std::vector<std::vector<uint32_t>> m(4);
    for (int d = 0; d < 4; ++d) {
        m[d] = Model2(kBad2[d]);
        for (uint32_t b : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 11u, 20u, 22u, 30u, 31u}) EXPECT_EQ(got[d][b], m[d][b]) << d << " " << b;
    }
    for (const auto& f : std::vector<std::pair<uint32_t, bool>>{
             {1, false}, {2, true}, {11, true}, {12, false}, {19, false}, {20, true}, {23, false}, {32, false}, {2047, false}})
        EXPECT_EQ(r().host().Flag(1, f.first), f.second) << f.first;

    BadBlockMgr::DATA_MODE_E mode;
    // List header page: the FOTA text, the image's spare bytes.
    auto p = Page(*s, 4, 0, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(0, std::memcmp(p[d], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31));
        EXPECT_EQ(0, std::memcmp(p[d] + 31, Img(4, 0) + 31, kPageBytes - 31));
    }
    // Space page: records of partitions 2 to 5, the slot FF, the sum.
    p = Page(*s, 4, 1, &mode);
    for (int d = 0; d < 4; ++d) {
        const uint8_t* pg = p[d];
        EXPECT_EQ(0, std::memcmp(pg, Img(4, 1), 4));
        EXPECT_EQ(LE32(pg + 4), 4u);
        const uint32_t want[4][3] = {{m[d][5], m[d][7], m[d][7]},
                                     {m[d][8], m[d][11], m[d][8] + 7},
                                     {m[d][20], m[d][22], m[d][22]},
                                     {m[d][30], m[d][31], m[d][31]}};
        for (int k = 0; k < 4; ++k)
            for (int f = 0; f < 3; ++f) EXPECT_EQ(LE32(pg + 8 + 12 * k + 4 * f), want[k][f]) << d << " " << k;
        for (size_t b = 8 + 48; b < 128; ++b) ASSERT_EQ(pg[b], 0) << b;
        for (size_t b = 128; b < 144; ++b) ASSERT_EQ(pg[b], 0xFF) << b;
        for (size_t b = 144; b < 268; ++b) ASSERT_EQ(pg[b], 0) << b;
        uint32_t sum = 0;
        for (int w = 0; w < 67; ++w) sum += LE32(pg + 4 * w);
        EXPECT_EQ(LE32(pg + 268), sum);
        EXPECT_EQ(0, std::memcmp(pg + 272, Img(4, 1) + 272, 2048 - 272));
        ExpectSpareV2(pg, Img(4, 1), false);
    }
    // List page: records of partitions 2 to 11, attribute 0x08 copies
    // partition 2's block to bytes 8 to 11, tags, count C - 2.
    p = Page(*s, 4, 2, &mode);
    for (int d = 0; d < 4; ++d) {
        const uint8_t* pg = p[d];
        const uint32_t want[] = {m[d][5], m[d][8], m[d][20], m[d][30], 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(LE32(pg + 8), want[0]);
        for (int j = 1; j < 10; ++j) EXPECT_EQ(LE32(pg + 16 * j + 8), want[j]) << j;
        EXPECT_EQ(0, std::memcmp(pg + 16 * 2 + 12, "ENFB", 4));
        EXPECT_EQ(0, std::memcmp(pg + 16 * 3 + 12, "RESB", 4));
        EXPECT_EQ(LE32(pg + 160), 4u);
        ExpectSpareV2(pg, Img(4, 2), false);
    }
    // Block map of partition 4 (tables from partition 3 on): three entries,
    // the last one the block after the partition, which has no device block.
    p = Page(*s, 20, 0, &mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(LE32(p[d]), m[d][21]);
        EXPECT_EQ(LE32(p[d] + 4), m[d][22]);
        EXPECT_EQ(LE32(p[d] + 8), kUnused);
        ExpectSpareV2(p[d], Img(20, 0), false);
    }
    Page(*s, 20, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
}

// A file system whose physical start is not above every code block fails
// the socket; the line's third value is the device block of image block E,
// the first block after the plain-skip code area (-1 while it has none).
TEST_F(MtkStyleFdm4, FileSystemBelowTheCodeAreaFailsTheSocket) {
    struct Row {
        const char* what;
        Settings settings;
        Bad4 bad;
        std::vector<uint8_t> image;
        std::vector<std::string> lines;
        std::vector<uint8_t> masks;
    };
    // Format code 2 with a file system from image block 40 (4 logical
    // blocks, one region from device block 5): E is partition 3's first
    // block (image block 8), placed on DUT 0's device block 7, on 6 elsewhere.
    Settings f2 = Settings2();
    for (auto& kv : f2)
        if (kv.first == "FielSystem Start Block") kv.second = 40;
    f2.insert(f2.end(), {{"FielSystem Start Physical Block", 5}, {"FileSystem Physical number of Blocks", 1 << 8}});
    for (auto& kv : f2)
        if (kv.first == "Map Table Offset") kv.second = static_cast<uint32_t>(Off(50, 0));
    std::vector<uint8_t> img2 = Pattern(2048, kPages);
    PutLE32(img2, Off(50, 0), 4);
    for (uint32_t j = 0; j < 4; ++j) PutLE32(img2, Off(50, 0) + 4 + 4 * j, j);
    const std::vector<Row> rows = {
        // Format code 3, physical start 618: DUT 0's code area ends on 619 and
        // DUT 2's on 618, the start itself; DUTs 1 and 3 end on 617.  E is
        // the file system's first image block, which has no device block yet.
        {"format code 3", Settings3(1, 618), kBad, Image3(Values()),
         {"FS Image start after 618, on DUT4, currently -1 \n", "FS Image start after 618, on DUT2, currently -1 \n"},
         {0x1, 0x4}},
        {"format code 2 with a max-blocks partition", f2, kBad2, img2,
         {"FS Image start after 5, on DUT4, currently 7 \n", "FS Image start after 5, on DUT3, currently 6 \n",
          "FS Image start after 5, on DUT2, currently 6 \n", "FS Image start after 5, on DUT1, currently 6 \n"},
         {0x1, 0x2, 0x4, 0x8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BBMgrPtr s = Up(kRuv, row.settings, row.bad, row.image);
        ASSERT_TRUE(s) << r().Errors();
        for (const std::string& line : row.lines) EXPECT_TRUE(r().Logged(line)) << line;
        ASSERT_EQ(r().host().fail_reports.size(), row.masks.size());
        for (size_t k = 0; k < row.masks.size(); ++k) EXPECT_EQ(r().host().fail_reports[k].mask, row.masks[k]);
    }
}

TEST_F(MtkStyleFdm4, TooManyBadBlocksInTheRegionsFailTheSocket) {
    // 480 logical blocks leave 8 spare data blocks in the two regions.
    std::vector<uint32_t> v(480);
    for (uint32_t j = 0; j < 480; ++j) v[j] = j;
    Bad4 bad = {{{3}, {}, {}, {}}};
    for (uint32_t b = 0; b < 9; ++b) bad[1].push_back(kFsP + 25 * b);
    bad[2] = {kFsP - 1};  // below the regions: not counted; eight inside pass
    for (uint32_t b = 0; b < 8; ++b) bad[2].push_back(kFsP + 255 + b);
    BBMgrPtr s = Up(kRuv, Settings3(), bad, Image3(v));
    ASSERT_TRUE(s) << r().Errors();
    EXPECT_TRUE(r().Logged("Found too many bad blocks in FS area: 9, on DUT3, max allowed is 8 \n"));
    ASSERT_EQ(r().host().fail_reports.size(), 1u);
    EXPECT_EQ(r().host().fail_reports[0].mask, 2u);
}

struct Refusal {
    const char* what;
    std::function<void(Settings&, std::vector<uint8_t>&)> change;
    const char* error;  // "" = accepted
};

void Set(Settings& s, const std::string& name, uint32_t v) {
    for (auto& kv : s)
        if (kv.first == name) kv.second = v;
}
void Drop(Settings& s, const std::string& name) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& kv) { return kv.first == name; }), s.end());
}

TEST_F(MtkStyleFdm4, BadSettingsAndImageTablesAreRefusedInInitialize) {
    const std::vector<Refusal> rows = {
        {"layout setting missing", [](Settings& s, auto&) { Drop(s, "FMD Version"); }, "Missing parameter: FMD Version"},
        {"partition setting missing", [](Settings& s, auto&) { Drop(s, "MTK Partition 2 Max Blks"); },
         "Missing parameter: MTK Partition 2 Max Blks"},
        {"no partitions", [](Settings& s, auto&) { Set(s, "Max Partitions", 0); },
         "Image Error: Number of Partitions set to 0."},
        {"too many partitions", [](Settings& s, auto&) { Set(s, "Max Partitions", 17); },
         "Max Partitions 17 exceeds the 16 partitions."},
        {"start past the device", [](Settings& s, auto&) { Set(s, "MTK Partition 3 Start", 2049); },
         "Partition Address exceeds device size."},
        {"start at the device end",
         [](Settings& s, auto&) { Set(s, "MTK Partition 3 Start", 2048), Set(s, "MTK Partition 3 Size", 0); }, ""},
        {"format code 0", [](Settings& s, auto&) { Set(s, "Feature set", 4); }, "format code 0 is not supported"},
        {"table out of order", [](Settings&, std::vector<uint8_t>& img) { PutLE32(img, Off(kTable, 0) + 4 + 4 * 7, 1000); },
         "logical block table value 8 is below its predecessor."},
        {"table past the regions", [](Settings& s, auto&) { Set(s, "FileSystem Physical number of Blocks", 1 << 8); },
         "Image Error: 300 logical blocks exceed the data blocks of 1 regions."},
        {"no logical blocks", [](Settings&, std::vector<uint8_t>& img) { PutLE32(img, Off(kTable, 0), 0); }, ""},
        {"regions past the device", [](Settings& s, auto&) { Set(s, "FielSystem Start Physical Block", 1800); },
         "FileSystem Physical number of Blocks: 2 regions from block 1800 exceed the device."},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.what);
        Settings s = Settings3();
        std::vector<uint8_t> img = Image3(Values());
        row.change(s, img);
        BBMgrPtr sc = Up(kRuv, s, kBad, img);
        if (row.error[0] == 0) {
            EXPECT_TRUE(sc) << r().Errors();
        } else {
            EXPECT_FALSE(sc);
            EXPECT_NE(r().Errors().find(row.error), std::string::npos) << r().Errors();
        }
    }
}

TEST_F(MtkStyleFdm4, FormatCode1WithAFileSystemPartitionNeedsFdm5) {
    Settings s = {{"FMD Version", 0x400}, {"ECC Version", 1}, {"Feature set", 1}, {"Map Table Offset", 0},
                  {"Ex-Header Block", 3},  {"Ex-Header Addr", 0}};
    AddParts(s, {{2, 3, 0}, {5, 2, 0}, {7, 1, 0}, {8, 2, 0}, {20, 100, 0x04}});
    EXPECT_FALSE(Up(kRuv, s, kBad, Pattern(2048, kPages)));
    EXPECT_NE(r().Errors().find("Format 3 does not use FMD4x"), std::string::npos) << r().Errors();
}

}  // namespace

namespace {

void Swap16(uint8_t* p, size_t n) {
    for (size_t k = 0; k + 1 < n; k += 2) std::swap(p[k], p[k + 1]);
}

class MtkStyleFdm4x16 : public StyleFixture {};

// A 16-bit device: the image's values are read through the 16-bit swap,
// pages are patched and coded in the controller's byte order and handed
// back swapped.
TEST_F(MtkStyleFdm4x16, PagesArePatchedInTheControllersByteOrder) {
    std::vector<uint8_t> img = Image3(Values());
    Swap16(&img[Off(kTable, 0)], 4 + 4 * kN);
    rig::Options o;
    o.bad = kBad;
    o.settings = Settings3();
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
    BBMgrPtr s = r().SchemeUp(kRuv, g);
    ASSERT_TRUE(s) << r().Errors();
    const rig::Placement got = r().Translate(*s, kFsL + kN + kR);
    for (int d = 0; d < 4; ++d) {
        const std::vector<uint32_t> want = Model3(kBad[d], Values());
        for (uint32_t b = 2; b < kFsL + kN + kR; ++b) ASSERT_EQ(got[d][b], want[b]) << d << " " << b;
    }
    auto check = [&](UL block, UL page, const uint8_t* source, const std::function<void(int, uint8_t*)>& patch,
                     bool region) {
        auto p = Page(*s, block, page);
        for (int d = 0; d < 4; ++d) {
            std::vector<uint8_t> want(source, source + kPageBytes);
            Swap16(want.data(), want.size());
            patch(d, want.data());
            for (int i = 0; i < 4; ++i) GetECCVal(&want[512 * i], &want[2048 + (region ? 16 * i + 8 : 44 + 4 * i)]);
            Swap16(want.data(), want.size());
            EXPECT_EQ(0, std::memcmp(p[d], want.data(), 2048)) << d;
            for (int i = 0; i < 4; ++i) {
                const size_t at = 2048 + (region ? 16 * i + 8 : 44 + 4 * i);
                EXPECT_EQ(0, std::memcmp(p[d] + at, &want[at], 4)) << d << " " << i;
            }
        }
    };
    check(2, 0, Img(2, 0), [&](int d, uint8_t* w) {
        const std::vector<uint32_t> m = Model3(kBad[d], Values());
        for (int c = 0; c < 8; ++c) {
            w[64 * c + 50] = static_cast<uint8_t>(m[3]), w[64 * c + 51] = static_cast<uint8_t>(m[3] >> 8);
            w[64 * c + 52] = static_cast<uint8_t>(m[4]), w[64 * c + 53] = static_cast<uint8_t>(m[4] >> 8);
            std::memset(w + 64 * c + 54, 0, 8);
        }
    }, false);
    check(kFsL + kN, 0, &image[Off(kTable, 0) - kPageBytes], [&](int d, uint8_t* w) {
        const uint32_t v = BadIn(kBad[d], kFsP, 256) + 12;
        for (int k = 0; k < 4; ++k) w[64 + k] = w[320 + k] = static_cast<uint8_t>(v >> (8 * k));
    }, true);
}

}  // namespace
