// "File System style" (0xb): redirections to the reserved area counted
// upwards, and the map written into page 0 of block 0 behind the image's
// first eight bytes.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kFs = 0xb;
const uint32_t D = rig::kBlocks;
// Reserved blocks at the top of the device: with 1024 blocks the user area is 0 to 999 and the
// reserve 1000 to 1023. G() hands the same value to the scheme as blk_bad_max, so the model and
// the scheme split the device at the same block.
const uint32_t M = 24;
const uint32_t kNo = rig::kNoBlock;

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// Replacement of each listed block: the (k + 1)-th good reserved block.
std::vector<uint32_t> Replacements(const std::vector<uint32_t>& bad) {
    std::vector<uint32_t> out;
    // The candidate only rises, so no reserved block is handed out twice. Blocks in the list are
    // stepped over: {3, 500, 1000} gives 1001, 1002, 1003, and {7, 1001} gives 1000, 1002. The
    // list must leave a good reserved block for each of its entries.
    uint32_t c = D - M;
    for (size_t k = 0; k < bad.size(); ++k) {
        while (Has(bad, c)) ++c;
        out.push_back(c++);
    }
    return out;
}

// Expected device block for each job block on one socket. User blocks stay in place unless bad;
// whatever lies in the reserve keeps kNo.
rig::Model Placement() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m(blocks, kNo);
        const std::vector<uint32_t> r = Replacements(bad);
        for (uint32_t b = 0; b < blocks && b < D - M; ++b) m[b] = b;
        // A bad reserved block uses up its entry of r but is itself left unplaced. With {7, 1001},
        // block 7 goes to 1000, while 1002 is paired with 1001 in the map page only.
        for (size_t k = 0; k < bad.size(); ++k)
            if (bad[k] < blocks) m[bad[k]] = bad[k] < D - M ? r[k] : kNo;
        return m;
    };
}

// The argument sets the size of the reserve: G(D) leaves no user block, G(0) no reserve.
rig::SchemeGeometry G(uint32_t max = M) {
    rig::SchemeGeometry g;
    g.blk_bad_max = max;
    return g;
}

// One case per socket: a bad block inside the reserve, no bad block, a bad first reserved block
// that shifts the replacements up by one, and bad blocks at the last user block and the top of the
// device.
const std::array<std::vector<uint32_t>, 4> kBad = {{{7, 1001}, {}, {3, 500, 1000}, {1, 999, 1023}}};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

const SchemeCase kRows[] = {
    SchemeCase("FsFourSockets", kFs)
        .Geometry(G())
        .Bad(kBad)
        .Blocks(D - M)
        .Model(Placement())
        .ProgBlocks(D - M)
        .ReadBlocks(D - M)
        .Log("m_usRBAStartNo=1000, m_usRBABlkAmount=24")
        .Log("m_usUBAStartNo=0")
        .Log("No image page get.\n"),
    SchemeCase("FsBlock0Bad", kFs)
        .Geometry(G())
        .Bad({{{}, {0, 9}, {}, {}}})
        .Log("Block 0 is bad on Skt3")
        .Log("Block 0 for map table is bad on DUT2.")
        .Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x2),
    // Twelve user and twelve reserved blocks bad: the reserved area's twelve
    // good blocks serve the user blocks, the reserved ones need none.
    SchemeCase("FsReserveExactlyEnough", kFs)
        .Geometry(G())
        .Bad({{Range(100, 12), {}, {}, {}}})
        .Blocks(D - M)
        .Model(Placement()),
    SchemeCase("FsRequiredAreaIgnored", kFs)
        .Geometry(G())
        .Set("Required good block area: Start block", 0)
        .Set("Required good block area: Number of blocks", 10)
        .Bad({{{5}, {}, {}, {}}})
        .Blocks(D - M)
        .Model(Placement()),
    // The refusals with the source lines the host shows them with.
    SchemeCase("FsAllReserved", kFs).Geometry(G(D)).Fails("UBA start block is in RBA area.", 202),
    SchemeCase("FsImageBeyondDevice", kFs)
        .Geometry([] {
            rig::SchemeGeometry g = G();
            // One block more than the device has.
            g.img_blocks = D + 1;
            return g;
        }())
        .Fails("Image blks exceed device blks", 192),
    // No host memory for the first socket's map or its page-0 buffer (both
    // a page, in that order).
    SchemeCase("FsNoMemoryForMap", kFs).Geometry(G()).RefuseAlloc(rig::kPageBytes).Fails(
        "Allocation of FS map Failed.", 150),
    SchemeCase("FsNoMemoryForPage0", kFs)
        .Geometry(G())
        .RefuseAlloc(rig::kPageBytes, 2)
        .Fails("Allocation of FS map page 0 Failed.", 164),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(FsStyle, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// A device of no blocks has no user area.
TEST(FsStyle, DeviceOfNoBlocksCarriesItsLine) {
    rig::Rig r;
    rig::SchemeGeometry g = G(0);
    g.dev_blocks = 0;
    g.img_blocks = 0;
    // The scheme is only built here, so that the test can run Initialize itself and look at the
    // error it leaves.
    BBMgrPtr s = r.BuildScheme(kFs, g);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    // Exactly one error is required before entry 0 is read.
    ASSERT_EQ(1u, r.host().errors.size());
    EXPECT_EQ("UBA area exceeds device size.", r.host().errors[0].message);
    EXPECT_EQ(195, r.host().errors[0].line);
}

}  // namespace

namespace {

TEST(FsStyle, MapInPageZeroOfBlockZero) {
    rig::Options o;
    o.bad = kBad;
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kFs, G());
    ASSERT_TRUE(s) << r.Errors();
    // The filler differs from FF, so image bytes from offset 8 onwards would show up if they were
    // carried into the map page.
    std::vector<uint8_t> image(rig::kPageBytes, 0x5A);
    for (int i = 0; i < 8; ++i) image[size_t(i)] = static_cast<uint8_t>(i + 1);
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data();
    // The end pointer is inclusive: it names the last byte of the page.
    w.end_data_p = image.data() + image.size() - 1;
    w.stream_pos = IPI_STREAM_POS_NONE;
    // Starts as the other mode, so the check for PER_SOCKET below proves that the call changed it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 0, mode, data, w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const auto& bad = kBad[size_t(d)];
        const std::vector<uint32_t> rep = Replacements(bad);
        // Everything behind the last entry stays FF, spare area included. DUT 1 has no bad blocks,
        // so its page is the eight image bytes and then FF.
        std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
        std::copy(image.begin(), image.begin() + 8, want.begin());
        // Each listed block takes four bytes, block then replacement, low byte first. Reserved
        // blocks are listed too: on DUT 3 the third entry, 1023 on 1002, is FF 03 EA 03 at bytes
        // 16 to 19.
        for (size_t k = 0; k < bad.size(); ++k) {
            want[8 + 4 * k] = static_cast<uint8_t>(bad[k]);
            want[9 + 4 * k] = static_cast<uint8_t>(bad[k] >> 8);
            want[10 + 4 * k] = static_cast<uint8_t>(rep[k]);
            want[11 + 4 * k] = static_cast<uint8_t>(rep[k] >> 8);
        }
        EXPECT_EQ(0, std::memcmp(want.data(), data[d], want.size()));
    }
    // The worked example.
    const uint8_t ex[] = {1, 2, 3, 4, 5, 6, 7, 8, 0x07, 0x00, 0xE8, 0x03, 0xE9, 0x03, 0xEA, 0x03, 0xFF};
    // The closing FF of the example checks that the list ends after two entries.
    EXPECT_EQ(0, std::memcmp(ex, data[0], sizeof ex));
    uint32_t phys[4] = {};
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(7, phys); }));
    EXPECT_EQ(1000u, phys[0]);
    // Block 7 is good on DUT 1 and translates to itself.
    EXPECT_EQ(7u, phys[1]);
    // Read back: the image page alone.
    uint8_t* read = nullptr;
    ASSERT_TRUE(r.Run([&] { s->PageDataGetRead(0, 0, read, w); }));
    // Pointers are compared, not contents: the read path must hand back the image's own page.
    EXPECT_EQ(image.data(), read);
}

}  // namespace

namespace {

// On a 16-bit device the map's fields go most significant byte first
// unless the image's words are flagged little-endian; the page is the
// image's page of 1024 + 32 words.
TEST(FsStyle, MapOnSixteenBitDevices) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian image words" : "big-endian image words");
        rig::Options o;
        o.bad = {{{7, 1001}, {}, {3, 500, 1000}, {}}};
        rig::Rig r(o);
        r.host().SetOptionFlag(8, little);
        rig::SchemeGeometry g = G();
        g.width = 16;
        g.page_size = 1024;
        g.spare_size = 32;
        BBMgrPtr s = r.SchemeUp(kFs, g);
        ASSERT_TRUE(s) << r.Errors();
        std::vector<uint8_t> image(rig::kPageBytes, 0x5A);
        // These eight bytes are expected unchanged under both settings; only the map's fields
        // depend on the flag.
        for (int i = 0; i < 8; ++i) image[size_t(i)] = static_cast<uint8_t>(0x10 + i);
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.stream_pos = IPI_STREAM_POS_NONE;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 0, mode, data, w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d);
            const auto& bad = o.bad[size_t(d)];
            const std::vector<uint32_t> rep = Replacements(bad);
            std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
            std::copy(image.begin(), image.begin() + 8, want.begin());
            // Stores one 16-bit field at an even offset. 1000 is 03E8, so it becomes E8 03 with
            // the flag and 03 E8 without.
            auto put = [&](size_t at, uint32_t v) {
                want[at + (little ? 0 : 1)] = static_cast<uint8_t>(v);
                want[at + (little ? 1 : 0)] = static_cast<uint8_t>(v >> 8);
            };
            for (size_t k = 0; k < bad.size(); ++k) {
                put(8 + 4 * k, bad[k]);
                put(10 + 4 * k, rep[k]);
            }
            EXPECT_EQ(0, std::memcmp(want.data(), data[d], want.size()));
        }
        // The worked example: 00 07 03 E8 03 E9 03 EA without the flag.
        const uint8_t ex[] = {0x00, 0x07, 0x03, 0xE8, 0x03, 0xE9, 0x03, 0xEA, 0xFF, 0xFF};
        const uint8_t ex_le[] = {0x07, 0x00, 0xE8, 0x03, 0xE9, 0x03, 0xEA, 0x03, 0xFF, 0xFF};
        // Both examples have ten bytes, so one size serves for either; the comparison starts
        // behind the eight image bytes.
        EXPECT_EQ(0, std::memcmp(little ? ex_le : ex, data[0] + 8, sizeof ex));
        uint32_t phys[4] = {};
        ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(500, phys); }));
        // Block 500 is bad on DUT 2 only, so DUT 0 keeps it in place.
        EXPECT_EQ(500u, phys[0]);
        EXPECT_EQ(1002u, phys[2]);  // DUT 2's second listed block: 1001, 1002, 1003 serve 3, 500, 1000
    }
}

}  // namespace
