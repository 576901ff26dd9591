// "MTK_MTD_MP" (0xd6), the KVX HiFFS layout: placement against a model, the
// two map sectors field by field, the refusals, and a job on four devices.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kKvx = 0xd6;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;
const uint32_t R = D - M - 2;  // 1002
const uint32_t kNo = rig::kNoBlock;

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

struct Expect {
    std::vector<uint32_t> map;
    std::vector<uint32_t> entries;  // M + 2
};

// A full-size image: data blocks on themselves or on replacements from the
// top down; the map copies on the first two good reserved blocks; the rest
// of the reserved area out of the job.
Expect Model(const std::vector<uint32_t>& bad) {
    Expect e;
    e.entries.assign(M + 2, 0x00FFFFFF);
    e.map.resize(D);
    for (uint32_t b = 0; b < D; ++b) e.map[b] = b >= R ? kNo : b;
    uint32_t first = R;
    while (Has(bad, first)) ++first;
    uint32_t second = first + 1;
    while (Has(bad, second)) ++second;
    e.map[R] = first;      // map copy 2 (sequence 1)
    e.map[R + 1] = second;  // map copy 1 (sequence 0)
    e.entries[first - R] = 0x00FFFFFC;
    e.entries[second - R] = 0x00FFFFFC;
    uint32_t c = D - 1;
    for (uint32_t b : bad) {
        if (b >= R) {
            e.entries[b - R] = 0x00FFFFF9;
            continue;
        }
        while (Has(bad, c)) --c;
        e.map[b] = c;
        e.entries[c - R] = b;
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

// No bad blocks; a bad first reserved block; two bad data blocks; the same
// with the top block bad.
const std::array<std::vector<uint32_t>, 4> kBad = {{{}, {1002}, {100, 200}, {100, 200, 1023}}};

// 64 blocks of 4 pages: the reserved area is blocks 42-63.
rig::SchemeGeometry Small() {
    rig::SchemeGeometry g;
    g.dev_blocks = 64;
    g.img_blocks = 64;
    g.pages_per_block = 4;
    return g;
}

// An erased image of that geometry with main byte 0 of each (block, page)
// named set to 00.
std::vector<uint8_t> SmallImage(const std::vector<std::pair<uint32_t, uint32_t>>& data) {
    std::vector<uint8_t> image(64 * 4 * rig::kPageBytes, 0xFF);
    for (const auto& at : data) image[(at.first * 4 + at.second) * rig::kPageBytes] = 0x00;
    return image;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

const SchemeCase kRows[] = {
    SchemeCase("KvxFourSockets", kKvx)
        .Bad(kBad)
        .Blocks(D)
        .Model(Placement())
        .ProgBlocks(D)
        .ReadBlocks(D)
        .Flag(1, 1002, true)
        .Flag(1, 1003, true)
        .Flag(1, 1004, false)
        .Flag(1, 1023, false)
        .Flag(1, 1001, true)
        .Log("The two sectors(#1003, #1002) of sector table are reserved as 'BBM map blocks' and there should be "
             "empty in your data file\n"),
    SchemeCase("KvxTooManyAllowed", kKvx)
        .Set("BB: max allowed", 119)
        .Geometry([] {
            rig::SchemeGeometry g;
            g.blk_bad_max = 119;
            return g;
        }())
        .Fails("Too many bad block allowed")
        .Log("ERROR: ONLY 118 bad blocks at maximum supported!, but currently m_blk_bad_max = #119\n"),
    SchemeCase("KvxImageTooShort", kKvx)
        .Geometry([] {
            rig::SchemeGeometry g;
            g.img_blocks = M + 1;
            return g;
        }())
        .Fails("Image blks too few for the map blocks of the reserved area"),
    // The image's reserved-area blocks other than the two maps are never
    // written: data there is refused (on a 64-block device: maps on job
    // blocks 42 and 43, blocks 44-63 out of the job).  Data in a data block
    // or in a map block's later pages is the image's and passes.
    SchemeCase("KvxReservedBlockHoldsData", kKvx)
        .Geometry(Small())
        .HostImage([] { return SmallImage({{41, 0}, {50, 2}}); })
        .Fails("Image block 50 lies in the reserved area outside the map blocks and holds data"),
    SchemeCase("KvxTopBlockHoldsData", kKvx)
        .Geometry(Small())
        .HostImage([] { return SmallImage({{63, 3}}); })
        .Fails("Image block 63 lies in the reserved area outside the map blocks and holds data"),
    SchemeCase("KvxReservedBlocksErased", kKvx)
        .Geometry(Small())
        .HostImage([] { return SmallImage({{41, 0}, {42, 3}, {43, 1}}); })
        .Flag(1, 42, true)
        .Flag(1, 43, true)
        .Flag(1, 44, false)
        .Flag(1, 63, false),
    SchemeCase("KvxTooManyBad", kKvx)
        .Bad({{{}, Range(300, 21), {}, {}}})
        .Log("To many bad blocks on Skt3, need:22 blocks")
        .Report(AlgorithmTypes::READ, 0x2),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(KvxHiffs, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page) : bytes(rig::kPageBytes, 0x5A) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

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
    return p;
}

using testsupport::FirstDifference;

TEST(KvxHiffs, MapSectorsFieldByField) {
    rig::Options o;
    o.bad = kBad;
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kKvx);
    ASSERT_TRUE(s) << r.Errors();
    // Worked examples: entries of DUT 0 and DUT 3.
    EXPECT_EQ(0x00FFFFFCu, Model(kBad[0]).entries[0]);
    EXPECT_EQ(100u, Model(kBad[3]).entries[20]);
    EXPECT_EQ(200u, Model(kBad[3]).entries[19]);
    for (uint32_t block : {R, R + 1}) {
        OnePageWindow win(block, 0);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 0, mode, data, win.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block);
            EXPECT_EQ("", FirstDifference(data[d], MapPage(block == R ? 1 : 0, Model(kBad[size_t(d)]).entries)));
        }
        // The two copies' sums differ by one.
        OnePageWindow win1(block, 1);
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 1, mode, data, win1.w); }));
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(win1.bytes.data(), data[0]);
    }
}

TEST(KvxHiffs, JobWritesMapsOnEverySocket) {
    rig::Options o;
    o.scheme = kKvx;
    o.bad = kBad;
    rig::Rig r(o);
    r.MakeImage(D, 5, 8);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (uint32_t b = 8; b < R; ++b) r.host().BlockFlagSet(1, b, false);
    for (uint32_t b : {100u, 200u}) r.host().BlockFlagSet(1, b, true);
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, R + 2))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, R + 2))) << r.Errors();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const Expect e = Model(kBad[size_t(d)]);
        for (uint32_t b : {0u, 7u, 100u, 200u}) {
            const uint8_t* got = r.dev(d).PageData(e.map[b], 3);
            const uint8_t* want = r.ImagePage(b, 3);
            const bool blank = std::all_of(want, want + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; });
            if (blank)
                EXPECT_EQ(nullptr, got) << b;
            else
                ASSERT_TRUE(got && std::memcmp(got, want, rig::kPageBytes) == 0) << b;
        }
        const uint8_t* m2 = r.dev(d).PageData(e.map[R], 0);
        const uint8_t* m1 = r.dev(d).PageData(e.map[R + 1], 0);
        ASSERT_NE(nullptr, m2);
        ASSERT_NE(nullptr, m1);
        EXPECT_EQ("", FirstDifference(m2, MapPage(1, e.entries)));
        EXPECT_EQ("", FirstDifference(m1, MapPage(0, e.entries)));
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
