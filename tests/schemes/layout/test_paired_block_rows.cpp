// "Skip in Partitions with Table" (0xb7): the image pair by pair on device
// pairs without a bad block; the block map in the table pages of the first
// eight blocks of the table partition, field by field with sector codes.
#include "ByteOrder.h"
#include "Codecs.h"
#include "LayoutTestUtil.h"
#include "rig/SchemeTable.h"

namespace {

using layouttest::IsIn;
using rigtest::SchemeCase;

const uint32_t kSpwt = 0xb7;
const uint32_t D = 4096;
const uint32_t T = 64;
const uint32_t F = 208;
const uint32_t kData = 112;
const uint32_t kMain = 4096;
const uint32_t kSpare = 128;
const uint32_t kPageBytes = kMain + kSpare;
const uint32_t kPpb = 128;
const uint32_t kNone = 0xFFFFFFFFu;

rig::SchemeGeometry Geo(uint32_t max_bad = rig::kSkipReserve) {
    rig::SchemeGeometry g;
    g.dev_blocks = D;
    g.img_blocks = D;
    g.pages_per_block = kPpb;
    g.page_size = kMain;
    g.spare_size = kSpare;
    g.blk_bad_max = max_bad;
    return g;
}

bool PairBad(const std::vector<uint32_t>& bad, uint32_t first) { return IsIn(bad, first) || IsIn(bad, first + 1); }

// The map of one DUT: partition 0 from device 0, partition 1 from T, the
// free area after it; each logical pair on the next device pair without a
// bad block.  `free_pairs`: pairs of the free area inside the device.
std::vector<uint32_t> PairMap(const std::vector<uint32_t>& bad, uint32_t* free_pairs = nullptr, bool* fits = nullptr) {
    std::vector<uint32_t> map(D, kNone);
    uint32_t j = 0;
    for (uint32_t k = 0; k < T; k += 2, j += 2) {
        while (PairBad(bad, j)) j += 2;
        map[k] = j;
        map[k + 1] = j + 1;
    }
    j = T;
    for (uint32_t k = T; k < D - F; k += 2, j += 2) {
        while (PairBad(bad, j)) j += 2;
        map[k] = j;
        map[k + 1] = j + 1;
    }
    const bool ok = map[T + 3776 - 1] < D;
    if (fits) *fits = ok;
    uint32_t n = 0;
    if (ok)
        for (uint32_t k = D - F; k < D; k += 2, j += 2) {
            while (j < D && PairBad(bad, j)) j += 2;
            map[k] = j;
            map[k + 1] = j + 1;
            if (j >= D) break;
            ++n;
        }
    if (free_pairs) *free_pairs = n;
    return map;
}

rig::Model PairModel() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m = PairMap(bad);
        m.resize(blocks);
        for (uint32_t& b : m)
            if (b >= D) b = rig::kNoBlock;
        return m;
    };
}

// Odd block 65 bad; the pair 64, 65 bad; 64 and 66 (two pairs); blocks
// below the table partition.
const std::array<std::vector<uint32_t>, 4> kFour = {{{65}, {64, 65}, {64, 66, 900}, {3, 500}}};

std::vector<uint32_t> EvenRange(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(first + 2 * i);
    return v;
}

const SchemeCase kRows[] = {
    SchemeCase("FourSockets", kSpwt)
        .Geometry(Geo())
        .Bad(kFour)
        .Blocks(D - F)
        .Model(PairModel())
        .ProgBlocks(D - F)
        .ReadBlocks(D - F)
        .Flag(1, 0, false)
        .Flag(1, T - 1, false)
        .Flag(1, T, true)
        .Log("Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n")
        .Log("Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"),
    // Partition 1's 1888 data pairs may run up to the device end: 128 bad
    // pairs fit, 129 do not.
    SchemeCase("PartitionOneDoesNotFit", kSpwt)
        .Geometry(Geo(200))
        .Bad({{{}, EvenRange(100, 129), {}, {}}})
        .Log("Not enough blocks in partition 1 on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("PartitionOneJustFits", kSpwt)
        .Geometry(Geo(200))
        .Bad({{{}, EvenRange(100, 128), {}, {}}})
        .Blocks(T + 3776)
        .Model(PairModel()),
    SchemeCase("PartitionOneHostStops", kSpwt)
        .Geometry(Geo(200))
        .Bad({{EvenRange(100, 129), {}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Report(AlgorithmTypes::READ, 0x1),
    // The served device: 2048-byte pages, 64 pages per block.
    SchemeCase("ServedDeviceRefused", kSpwt)
        .Fails("Skip in Partitions with Table needs 4096-byte pages with 128 spare bytes and 128 pages per block"),
    SchemeCase("FreeAreaTooLarge", kSpwt)
        .Geometry(Geo())
        .Set("SPWT:Table Partition Block Number", 100)
        .Set("SPWT:Free Block Numer", 1000)
        .Fails("SPWT:Free Block Numer too large for the table page"),
    SchemeCase("OddTableStart", kSpwt)
        .Geometry(Geo())
        .Set("SPWT:Table Partition Start Block", 65)
        .Fails("SPWT: partitions must start on an even block"),
    SchemeCase("LengthBeyondTheDevice", kSpwt)
        .Geometry(Geo())
        .Set("SPWT:Table Partition Block Number", 3826)
        .Fails("SPWT:Table Partition Block Number exceeds the device"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PairedBlock, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

void PutField(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
    p[at + 2] = 0;
    p[at + 3] = 0;
}

void Code(std::vector<uint8_t>& p, uint32_t j) {
    std::vector<uint8_t> in(p.begin() + 512 * j, p.begin() + 512 * j + 512);
    in.insert(in.end(), p.begin() + kMain + 16 * j, p.begin() + kMain + 16 * j + 3);
    Ecc_13B_BCH(in.data(), &p[kMain + 16 * j + 3], 515);
}

// The table page of (block, page) on a DUT, from the format.
std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad, uint32_t block, uint32_t page, uint8_t fill) {
    uint32_t free_pairs = 0;
    const std::vector<uint32_t> map = PairMap(bad, &free_pairs);
    uint32_t bad_pairs = 0;
    for (uint32_t p = T; p < D; p += 2)
        if (PairBad(bad, p)) bad_pairs += 2;
    std::vector<uint8_t> out(kPageBytes, fill);
    const uint32_t m = (block - T) / 2 * kPpb / 2 + page / 2;
    if (page % 2) {
        for (uint32_t i = 0; i < 8; ++i) PutField(out, 16 + 4 * i, map[kData + 16 * m + 2 * i]);
        Code(out, 0);
        return out;
    }
    for (uint32_t i = 0; i < 24; ++i) PutField(out, 12 + 4 * i, map[64 + 2 * i]);
    for (uint32_t i = 0; i < 8; ++i) PutField(out, 1208 + 4 * i, map[kData + 16 * m + 2 * i]);
    PutField(out, 1804, map[block & ~1u]);
    PutField(out, 3284, D - T - bad_pairs);
    PutField(out, 3288, bad_pairs);
    if (m == 235) {
        PutField(out, 2256, free_pairs);
        for (uint32_t j = 0; j < free_pairs; ++j) PutField(out, 2260 + 4 * j, map[D - F + 2 * j]);
        for (uint32_t j = 0; j < 8; ++j) Code(out, j);
    } else {
        for (uint32_t j : {0u, 2u, 3u, 6u}) Code(out, j);
    }
    return out;
}

struct PageCase {
    uint32_t block, page;
    bool table;
};

class PairedBlockTable : public ::testing::TestWithParam<PageCase> {};

TEST_P(PairedBlockTable, PagesOfEachSocket) {
    const PageCase c = GetParam();
    SchemeCase row("t", kSpwt);
    row.Geometry(Geo()).Bad(kFour);
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    layouttest::OnePageWindow win(c.block, c.page, 0x5A, kPageBytes, kPpb);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(c.block, c.page, mode, data, win.w); })) << b.rig->Errors();
    if (!c.table) {
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(win.bytes.data(), data[0]);
        return;
    }
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const std::vector<uint8_t> want = TablePage(kFour[static_cast<size_t>(d)], c.block, c.page, 0x5A);
        EXPECT_EQ("", layouttest::FirstDifference(data[d], want));
    }
    // The image window itself is untouched.
    EXPECT_EQ(0x5A, win.bytes[1804]);
}

INSTANTIATE_TEST_SUITE_P(PairedBlock, PairedBlockTable,
                         ::testing::Values(PageCase{T, 0, true}, PageCase{T, 1, true}, PageCase{T + 1, 40, true},
                                           PageCase{T + 5, 127, true}, PageCase{T + 6, 86, true},
                                           PageCase{T + 7, 87, true}, PageCase{T + 6, 88, false},
                                           PageCase{T + 8, 0, false}, PageCase{T - 1, 0, false}));

// Pair counting: 65 alone, 64 with 65, 64 and 66.
TEST(PairedBlock, BadPairsField) {
    SchemeCase row("t", kSpwt);
    row.Geometry(Geo()).Bad(kFour);
    rigtest::BuiltScheme b = rigtest::BuildRow(row);
    ASSERT_TRUE(b.scheme) << b.rig->Errors();
    layouttest::OnePageWindow win(T, 0, 0xFF, kPageBytes, kPpb);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(b.rig->Run([&] { b.scheme->PageDataGet(T, 0, mode, data, win.w); }));
    const uint32_t want[4] = {2, 2, 6, 2};
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(want[d], bo::GetLE32(data[d] + 3288)) << d;
        EXPECT_EQ(D - T - want[d], bo::GetLE32(data[d] + 3284)) << d;
    }
    UL phys[4] = {};
    ASSERT_TRUE(b.rig->Run([&] { b.scheme->BlockNumTranslate(65, phys); }));
    EXPECT_EQ(67u, phys[0]);
    EXPECT_EQ(67u, phys[1]);
    EXPECT_EQ(69u, phys[2]);
    EXPECT_EQ(65u, phys[3]);
}

}  // namespace
