// The FlashFX Pro 3.0 schemes: placement of the user area, the header pair
// and the replacements per DUT against models of the two map rules, the map
// pages field by field (parity bits, copy flag, entries, spare code, x16
// byte order), the socket limits, and a job onto four devices.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "job.h"
#include "rig.h"
#include "rig/SchemeTable.h"
#include "schemes/FlashFxModel.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;

// kFx selects the bottom-up map rule and kFxMv the top-down one. Rows() passes its td flag to the
// model on that basis, and the map page test derives the flag from id == kFxMv.
const uint32_t kFx = 0x4c, kFxMv = 0x8e;
const uint32_t D = rig::kBlocks;
// The reserve is 24 blocks per 1024, so it scales with the device: 24 here, and 6 for the
// 256-block device of the job test. User blocks are 0 to D - M - 1, which is 0 to 999 here.
const uint32_t M = D * 24 / 1024;  // 24
using fxmodel::FxModel;
using fxmodel::Map;
using fxmodel::kBad;
using fxmodel::kHeader;

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

// Builds the expected image-to-device block mapping for one scheme. Bit dut of refused marks a
// socket whose map cannot be built; its expectation then ignores the bad block list. d is the
// device size in blocks and img the image size.
rig::Model FxPlacement(bool top_down, uint8_t refused = 0, uint32_t d = D, uint32_t img = D) {
    return [=](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        // Image blocks the model gives no place to stay at kNoBlock, so a request longer than
        // f.place does not read past its end.
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        if (refused & (1u << dut)) {
            // A refused socket keeps its user blocks in place and has the two header blocks on the
            // last two device blocks. With 1024 blocks, image block 999 stays at 999, 1000 goes to
            // 1022 and 1001 to 1023.
            for (uint32_t n = 0; n < blocks; ++n) out[n] = n < img - 24 ? n : d - 2 + (n - (img - 24));
            return out;
        }
        const FxModel f = Map(top_down, bad, d, img);
        for (uint32_t n = 0; n < blocks && n < f.place.size(); ++n) out[n] = f.place[n];
        return out;
    };
}

// Four sockets: user blocks; none; reserved blocks at the top (header pair
// moves); a reserved block low in the area and a run of user blocks.
const Bad4 kFour = {{{5, 7}, {}, {1023, 1021, 300}, {1005, 10, 11, 12}}};

// Builds the table of scheme cases. Rows that hold for both map rules are made in the loop, under
// the prefixes Fx and FxMv; those after it depend on one search direction.
std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (bool td : {false, true}) {
        const uint32_t id = td ? kFxMv : kFx;
        const std::string p = td ? "FxMv" : "Fx";
        // The image has 1002 blocks: 1000 user blocks and the two headers. All 1002 are expected
        // to be programmed but only 1000 read. The logged size is those 1000 user blocks at 64
        // pages of 2112 bytes, 135168 bytes each.
        rows.push_back(SchemeCase(p + "FourSockets", id)
                           .Bad(kFour)
                           .Blocks(D - M + 2)
                           .Model(FxPlacement(td))
                           .ProgBlocks(D - M + 2)
                           .ReadBlocks(D - M)
                           .Flag(1, D - M, true)
                           .Flag(1, D - M + 1, true)
                           .Log("Max user data size = 135168000 bytes"));
        // The third list leaves 1022 free between two bad blocks. A header pair needs two adjacent
        // free blocks, so the pair moves down to 1020 and 1019.
        rows.push_back(SchemeCase(p + "WorkedExample", id)
                           .Bad({{{1023, 5, 7}, {5, 7, 1021}, {1023, 1021}, {5, 7, 1017}}})
                           .Blocks(D - M + 2)
                           .Model(FxPlacement(td)));
        // 22 = M - 2 pass, 23 fail that socket alone.
        rows.push_back(SchemeCase(p + "ReserveLimit", id)
                           .Bad({{Range(100, 22), Range(200, 23), {}, {3}}})
                           .Blocks(D - M + 2)
                           .Model(FxPlacement(td, 0x2))
                           .Log("Reserved block array too small, need:23 blocks on DUT2 \n")
                           .Report(AlgorithmTypes::READ, 0x2));
        // The first socket has one bad block more than the limit of 22, as in the row above, but
        // here the host's answer is 0 and the scan is expected to stop. There is no placement to
        // compare, so the row has no model.
        rows.push_back(SchemeCase(p + "HostStops", id)
                           .Bad({{Range(100, 23), {}, {}, {}}})
                           .Answers({0})
                           .ScanStops()
                           .Report(AlgorithmTypes::READ, 0x1));
        // The geometry is built in a lambda called on the spot, so that a single field can differ
        // from the defaults. D + 1 is the smallest image that exceeds the device.
        rows.push_back(SchemeCase(p + "ImageLargerThanDevice", id).Geometry([] {
            rig::SchemeGeometry g;
            g.img_blocks = D + 1;
            return g;
        }()).Fails("Image blks exceed device blks"));
        // 25 blocks is one short of the 26 that the reserved area and the two headers take, so
        // this row sits directly below the accepted minimum.
        rows.push_back(SchemeCase(p + "ImageSmallerThanReserve", id).Geometry([] {
            rig::SchemeGeometry g;
            g.img_blocks = M + 1;
            return g;
        }()).Fails("Image blks fewer than the reserved area and the two header blocks"));
    }
    // Bottom-up: a reserved area whose free blocks never pair.
    std::vector<uint32_t> every_other;
    // Marks 1000, 1002, ..., 1022 as bad. The twelve odd blocks stay free, but no two of them are
    // adjacent. Twelve bad blocks are within the limit of 22, so it is the pair search that fails
    // and not the count.
    for (uint32_t b = D - M; b < D; b += 2) every_other.push_back(b);
    // The refused mask and the report count sockets from bit 0, while the log counts DUTs from 1.
    // Mask 0x2 and "DUT2" are therefore the same socket.
    rows.push_back(SchemeCase("FxNoHeaderPair", kFx)
                       .Bad({{{}, every_other, {}, {}}})
                       .Blocks(D - M)
                       .Model(FxPlacement(false, 0x2))
                       .Log("No free block pair for the FlashFX headers in the reserved area on DUT2 \n")
                       .Report(AlgorithmTypes::READ, 0x2));
    // Bottom-up: the pair's first entry is at most M - 3, so the lowest
    // reserved block D - M never holds a header.  Bad blocks at 1002, 1004,
    // ..., 1022 leave only 1001 and 1000 (entries 22 and 23) free together:
    // no pair.  With 1003 bad as well and 1002 good, entries 21 and 22
    // (1002 and 1001) are the pair, and user block 5 takes 1023.
    std::vector<uint32_t> even_above, last_place = {5, 1003};
    // Gives 1002, 1004, ..., 1022. Starting at D - M + 2 instead of D - M is what leaves 1000 and
    // 1001 both free.
    for (uint32_t b = D - M + 2; b < D; b += 2) even_above.push_back(b);
    // Gives 1004, 1006, ..., 1022, which join 5 and 1003 already in the list. In the reserved area
    // the free blocks are then 1000, 1001, 1002 and the odd ones from 1005 up.
    for (uint32_t b = D - M + 4; b < D; b += 2) last_place.push_back(b);
    rows.push_back(SchemeCase("FxPairAtTheBound", kFx)
                       .Bad({{{}, even_above, {}, {}}})
                       .Blocks(D - M)
                       .Model(FxPlacement(false, 0x2))
                       .Log("No free block pair for the FlashFX headers in the reserved area on DUT2 \n")
                       .Report(AlgorithmTypes::READ, 0x2));
    // This row needs the full image of D - M + 2 blocks, since the point is where the two headers
    // land. It has no refused mask because the last permitted pair must still be accepted.
    rows.push_back(SchemeCase("FxPairAtTheLastPlace", kFx)
                       .Bad({{last_place, {}, {}, {}}})
                       .Blocks(D - M + 2)
                       .Model(FxPlacement(false)));
    // Top-down: header pair and replacements stay in the reserved area.
    rows.push_back(SchemeCase("FxMvPairBelowTheArea", kFxMv)
                       .Bad({{{}, {}, {1023, 1021, 1019, 1017, 1015, 1013, 1011, 1009, 1007, 1005, 1003, 1001}, {}}})
                       .Blocks(D - M)
                       .Model(FxPlacement(true, 0x4))
                       .Log("No free block pair for the FlashFX headers in the reserved area on DUT3 \n")
                       .Report(AlgorithmTypes::READ, 0x4));
    // The first pair of adjacent free blocks is 1002 and 1001, which leaves only 1000 below it.
    // User block 1 takes that one and block 2 finds nothing. The free even blocks above the pair
    // do not count as replacements under this rule, whereas the bottom-up row above puts block 5
    // on 1023, above its pair.
    rows.push_back(SchemeCase("FxMvReplacementsRunOut", kFxMv)
                       .Bad({{{}, {}, {}, {1023, 1021, 1019, 1017, 1015, 1013, 1011, 1009, 1007, 1005, 1003, 1, 2, 3}}})
                       .Blocks(D - M)
                       .Model(FxPlacement(true, 0x8))
                       .Log("No free reserved block for bad block 2 on DUT4 \n")
                       .Report(AlgorithmTypes::READ, 0x8));
    return rows;
}

// Rows() reads kFour, so this definition has to stay below it: objects with dynamic initialisation
// in one source file are set up in the order they are defined.
const std::vector<SchemeCase> kRows = Rows();

}  // namespace

INSTANTIATE_TEST_SUITE_P(FlashFx, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// Stores the low byte first and drops everything above bit 15, which lets Put32 pass its whole
// value for the low half.
void Put16(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Little-endian as well: 0x800003E8 is stored as E8 03 00 80.
void Put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    Put16(p, at, v);
    Put16(p, at + 2, v >> 16);
}

// `bit` set when the other bits of v hold an even number of ones.
uint32_t OddParity(uint32_t v, int bit) {
    // Clears the parity bit before counting, so the result does not depend on what the caller had
    // in that position.
    v &= ~(1u << bit);
    int ones = 0;
    // x &= x - 1 removes the lowest set bit, so the loop runs once per one bit. For 1000, which is
    // 0x3E8, it counts six; that is even, so bit 31 is set and the total becomes odd.
    for (uint32_t x = v; x; x &= x - 1) ++ones;
    return ones % 2 == 0 ? v | (1u << bit) : v;
}

// The map page of a device of d blocks with 128 KiB blocks: start d - M and
// M with their parity bits (for 1024 blocks the worked example's E8 03 00 80
// and 18 80), block size 17 with bit 15 (11 80).
std::vector<uint8_t> MapPage(const std::vector<uint32_t>& map, int copy, bool code, bool x16, uint32_t d = D) {
    // Bytes that no later step writes stay FF, including the whole spare area when code is false.
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    const uint8_t sig[] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::copy(sig, sig + 8, p.begin());
    const uint32_t m = d * 24 / 1024;
    // The same start and block size record is stored twice, at offsets 8 and 16. The copy flag at
    // 14 and the page size at 22 fill the two bytes behind each record.
    for (size_t at : {8u, 16u}) {
        Put32(p, at, OddParity(d - m, 31));
        Put16(p, at + 4, 0x8011);
    }
    // This field is the only difference between the two header pages before the code is added: 0
    // in the first copy and FFFF in the second.
    Put16(p, 14, copy ? 0xFFFF : 0);
    Put16(p, 22, 2048);
    Put16(p, 26, OddParity(m, 15));
    Put16(p, 28, OddParity(m, 15));
    // 504 entries of four bytes from offset 32 end exactly at 2048, so the map fills the rest of
    // the main area. The caller's vector must hold at least 504 entries.
    for (size_t e = 0; e < 504; ++e) Put32(p, 32 + 4 * e, map[e]);
    if (x16)
        for (size_t i = 0; i < 2048; i += 2) std::swap(p[i], p[i + 1]);
    // The codes come last because they cover the finished main area, in x16 byte order where that
    // applies. Four codes of six bytes from spare offset 40 end at 64, the end of the spare area.
    if (code)
        for (int k = 0; k < 4; ++k) {
            uint8_t c[6];
            ECC_Monahans_6BYTE(p.data() + 512 * k, c, x16 ? 2 : 1);
            // The swap above covered only the first 2048 bytes, so the code bytes are swapped
            // here. i ^ 1 exchanges 0 with 1, 2 with 3 and 4 with 5, and 40 + 6 * k is even, so
            // each pair stays within one 16-bit word.
            for (int i = 0; i < 6; ++i) p[2048 + 40 + 6 * k + i] = c[x16 ? i ^ 1 : i];
        }
    return p;
}

using testsupport::FirstDifference;

// One scheme and bus width for the map page test. The name becomes the suffix of the test name, so
// it must be unique and usable as an identifier.
struct MapCase {
    const char* name;
    uint32_t id;
    bool x16;
};

class FlashFxMaps : public ::testing::TestWithParam<MapCase> {};

// Asks the scheme for the pages of both header blocks and compares page 0 byte by byte with
// MapPage, which is built from the model's map of the same bad blocks.
TEST_P(FlashFxMaps, MapPagesFieldByField) {
    const MapCase& c = GetParam();
    const Bad4 bad = {{{1023, 5, 7}, {}, {5, 7, 1017}, {1022, 1020, 9}}};
    rig::Options o;
    o.bad = bad;
    rig::Rig r(o);
    rig::SchemeGeometry g;
    // In x16 the sizes count 16-bit words: 1024 + 32 words are the same 2112 bytes as an x8 page,
    // so the comparisons below need no separate length.
    if (c.x16) {
        g.width = 16;
        g.page_size = 1024;
        g.spare_size = 32;
    }
    BBMgrPtr s = r.SchemeUp(c.id, g);
    ASSERT_TRUE(s) << r.Errors();
    const uint32_t h = D - M;
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    for (int copy = 0; copy < 2; ++copy) {
        // Starts as COMMON so that the check for PER_SOCKET proves that the call set it. The later
        // call starts from PER_SOCKET and must set it back to COMMON.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(h + static_cast<uint32_t>(copy), 0, mode, data, w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " copy " << copy);
            // The lists in bad are partly in descending order, such as {1022, 1020, 9}, so a
            // sorted copy goes to the model. bad itself keeps the order the rig was given.
            std::vector<uint32_t> sorted = bad[static_cast<size_t>(d)];
            std::sort(sorted.begin(), sorted.end());
            const FxModel f = Map(c.id == kFxMv, sorted, D, D);
            // Only the top-down scheme is expected to have code bytes in the spare area; for kFx
            // the spare area must be all FF.
            EXPECT_EQ("", FirstDifference(data[d], MapPage(f.map, copy, c.id == kFxMv, c.x16)));
        }
        // The other pages of the header blocks: FF on every socket.
        uint8_t* ff[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(h + static_cast<uint32_t>(copy), 5, mode, ff, w); }));
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        // In common mode one buffer serves all four sockets, so only ff[0] is examined.
        EXPECT_TRUE(std::all_of(ff[0], ff[0] + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; }));
    }
    if (c.x16) {
        ASSERT_EQ(1, s->HasSpecialBBmark());
        // memcmp covers all nine 16-bit values, trailing zeros included, so the scheme's table
        // must have at least that many.
        const unsigned short want[] = {3, 0, 3, 0, 0, 0, 15, 0, 0};
        EXPECT_EQ(0, std::memcmp(want, s->GetSpecialBBmark(), sizeof want));
    } else {
        EXPECT_EQ(0, s->HasSpecialBBmark());
    }
    // Header blocks carry their spare area; user blocks without "Spare area"
    // too, as the framework programs it by default.
    EXPECT_EQ(g.page_size + g.spare_size, s->NumWordsProgPerPageGet(h, 0));
}

const MapCase kMapCases[] = {{"FxX8", kFx, false}, {"FxX16", kFx, true}, {"FxMvX8", kFxMv, false}, {"FxMvX16", kFxMv, true}};
INSTANTIATE_TEST_SUITE_P(FlashFx, FlashFxMaps, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

// Pins the model and MapPage themselves to literal values, since the other tests use both as their
// reference. Entry e of a map describes block 1023 - e.
TEST(FlashFx, WorkedExampleEntries) {
    // Bottom-up with 1023, 5, 7: entry 0 bad, header pair 1022/1021, 5 on
    // 1020, 7 on 1019; top-down with 5, 7, 1021: pair 1023/1022, 1021 bad,
    // 5 on 1020.
    const std::vector<uint32_t> a = Map(false, {5, 7, 1023}, D, D).map;
    EXPECT_EQ(kBad, a[0]);
    EXPECT_EQ(kHeader, a[1]);
    EXPECT_EQ(kHeader, a[2]);
    EXPECT_EQ(0x80000005u, a[3]);
    // The top bit of an entry is not a parity bit, unlike the one in the page fields: 7 already
    // has three ones, yet its entry has bit 31 set just like that of 5.
    EXPECT_EQ(0x80000007u, a[4]);
    const std::vector<uint32_t> b = Map(true, {5, 7, 1021}, D, D).map;
    EXPECT_EQ(kHeader, b[0]);
    EXPECT_EQ(kBad, b[2]);
    EXPECT_EQ(0x80000005u, b[3]);
    // With 1023 and 1021 bad, 1022 has no free neighbour and the pair becomes 1020 and 1019. The
    // first header image block, D - M, takes the lower of the two.
    const FxModel t = Map(true, {1021, 1023}, D, D);
    EXPECT_EQ(1020u, t.place[D - M + 1]);
    EXPECT_EQ(1019u, t.place[D - M]);
    // The map page's fields for 1024 blocks.
    const std::vector<uint8_t> page = MapPage(a, 0, false, false);
    const uint8_t fields[] = {0xE8, 0x03, 0x00, 0x80, 0x11, 0x80};
    EXPECT_TRUE(std::equal(fields, fields + 6, page.begin() + 8));
    EXPECT_TRUE(std::equal(fields, fields + 6, page.begin() + 16));
    // 24 is 0x18 and has two ones, so its parity bit 15 is set and the field is 0x8018, low byte
    // first.
    EXPECT_EQ(0x18, page[26]);
    EXPECT_EQ(0x80, page[27]);
}

// Checks that destroying a scheme returns all it took from the host, and that each class writes
// its own destructor trace.
TEST(FlashFx, TracesAndMemory) {
    for (const auto& row : {std::make_pair(kFx, "BBMgrDatalight_v3"), std::make_pair(kFxMv, "BBMgrDatalight_v3MVECC")}) {
        rig::Rig r;
        const size_t before = r.host().LiveAllocations();
        {
            // The inner scope ends the life of the scheme before the second count. With s still
            // alive, its own allocations would be counted and the destructor trace would not be
            // there yet.
            BBMgrPtr s = r.SchemeUp(row.first);
            ASSERT_TRUE(s) << r.Errors();
        }
        EXPECT_EQ(before, r.host().LiveAllocations());
        EXPECT_TRUE(r.DebugHas(std::string(row.second) + ": dtor\n"));
    }
}

// ---- On the devices ----

// The algorithm builds the scheme for the whole device: the headers are
// image blocks D - M and D - M + 1, so the image spans the device (here a
// device of 256 blocks, M = 6, to keep the job short).
TEST(FlashFxJob, MapsOnFourDevices) {
    for (uint32_t id : {kFx}) {
        SCOPED_TRACE(id);
        const uint32_t dev = 256, m = dev * 24 / 1024;
        // A user block and the top reserved block; none; a user block and a
        // reserved one; a run of user blocks.
        const Bad4 bad = {{{3, dev - 1}, {}, {5, dev - 4}, {1, 2, 14}}};
        // The image has 252 blocks: 250 user blocks and the headers as image blocks 250 and 251.
        const uint32_t blocks = dev - m + 2, h = dev - m;
        nandjob::Geometry g = nandjob::ServedGeometry();
        g.blocks = dev;
        nandjob::JobOptions o;
        o.scheme = id;
        o.sockets = 0xF;
        o.bad_blocks_given = true;
        // bad is indexed by DUT and the job options by socket number less one. SocketOfDut
        // translates, because the two orders need not agree and the hook below looks the lists up
        // by DUT again.
        for (int d = 0; d < 4; ++d)
            o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = bad[static_cast<size_t>(d)];
        o.layout = false;
        o.progress = false;
        const nandjob::Image image = nandjob::SampleImage(g, blocks);
        std::string out;
        nandjob::JobHooks hooks;
        // The hook gathers differences as text and the test checks the text once after the job. It
        // captures by reference, so out, bad and image must outlive RunJob.
        hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
            for (int d = 0; d < 4; ++d) {
                if (r.dev(d).config().blocks != dev) out += "DUT " + std::to_string(d) + " not of 256 blocks\n";
                std::vector<uint32_t> b = bad[static_cast<size_t>(d)];
                std::sort(b.begin(), b.end());
                // For the first DUT, with 3 and 255 bad, the headers take 254 and 253 and user
                // block 3 goes to 252.
                const FxModel f = Map(id == kFxMv, b, dev, dev);
                for (uint32_t n = 0; n < h + 2; ++n)
                    for (uint32_t p = 0; p < rig::kPages; ++p) {
                        const uint8_t* have = r.dev(d).PageData(f.place[n], p);
                        // User blocks must hold the image data. For the headers the sample image
                        // is not consulted: page 0 must be the map page that fits this device's
                        // own bad blocks, and the other pages FF.
                        std::vector<uint8_t> want;
                        if (n < h) want.assign(image.Page(n, p), image.Page(n, p) + rig::kPageBytes);
                        else if (p == 0) want = MapPage(f.map, static_cast<int>(n - h), id == kFxMv, false, dev);
                        else want.assign(rig::kPageBytes, 0xFF);
                        const size_t from = 0;
                        // A null pointer means that the device has no data for the page. That is
                        // accepted only where FF is expected; otherwise the page counts as left
                        // blank.
                        if (have == nullptr) {
                            if (!std::all_of(want.begin(), want.end(), [](uint8_t v) { return v == 0xFF; }))
                                out += "DUT " + std::to_string(d) + " block " + std::to_string(f.place[n]) + " blank\n";
                            continue;
                        }
                        // Compares the 2048 main bytes only; the spare area is not part of this
                        // check.
                        if (std::memcmp(have + from, want.data() + from, 2048 - from) != 0)
                            out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                                   std::to_string(p) + " differs\n";
                    }
            }
            out += r.UnexpectedViolations({});
        };
        const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
        EXPECT_EQ("", out);
        for (int sk = 0; sk < 4; ++sk) EXPECT_TRUE(rep.sockets[static_cast<size_t>(sk)].passed) << sk;
    }
}

}  // namespace

// ---- FlashFX Pro 4.1 header spare areas ----

namespace {

const uint32_t kFx41 = 0xd2, kFx41Omap = 0xd4;

// One settings combination and the header spare area expected from it. ecc1, ecc2 and status_pos
// are byte offsets within the spare area, and sectors is the number of 512-byte sectors that have
// a code in both copies.
struct SpareCase {
    const char* name;
    uint32_t id;
    bool x16;
    std::vector<std::pair<std::string, uint32_t>> settings;
    int status_pos;             // -1: none
    int ecc1, ecc2, sectors;    // code copies (sectors 0: none)
    bool omap;
};

// The expected header page: the map page in buffer order, the status byte
// in buffer order, the codes and OMAP's byte 3 in device order.
std::vector<uint8_t> HeaderPage(const SpareCase& c, const std::vector<uint32_t>& map, int copy) {
    // Code is false because the 3.0 code bytes do not belong here. For x16 the page already comes
    // back with its main area in buffer order.
    std::vector<uint8_t> p = MapPage(map, copy, false, c.x16);
    auto swap = [&] {
        if (c.x16)
            for (size_t i = 0; i < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    };
    // Written before the first swap, so the offset applies to buffer order. The codes below are
    // placed between the two swaps, so their offsets apply to device order.
    if (c.status_pos >= 0) p[2048 + static_cast<size_t>(c.status_pos)] = 0x0F;
    // For x16 this turns the whole page, spare area included, into device order, and the same call
    // at the end turns it back. For x8 both calls do nothing.
    swap();
    for (int k = 0; k < c.sectors; ++k) {
        const uint32_t code = DclEccGenerate(p.data() + 512 * k, 512);
        // Packs the low 22 bits of the code high byte first: bits 21 to 14, then 13 to 6, then 5
        // to 0 followed by two one bits. A code of 0 would give 00 00 03.
        const uint8_t b[3] = {static_cast<uint8_t>(code >> 14), static_cast<uint8_t>(code >> 6),
                              static_cast<uint8_t>((code << 2) | 3)};
        std::copy(b, b + 3, p.begin() + 2048 + c.ecc1 + 3 * k);
        std::copy(b, b + 3, p.begin() + 2048 + c.ecc2 + 3 * k);
    }
    // Still in device order: in x16 this byte ends up at spare offset 2 of the buffer after the
    // last swap.
    if (c.omap) p[2048 + 3] = 0;
    swap();
    return p;
}

class FlashFx41Spare : public ::testing::TestWithParam<SpareCase> {};

TEST_P(FlashFx41Spare, HeaderSpareArea) {
    const SpareCase& c = GetParam();
    const Bad4 bad = {{{1023, 5}, {}, {7}, {1000, 1001}}};
    rig::Options o;
    o.bad = bad;
    // The settings go into the options before the rig is constructed from them, as the bad blocks
    // do.
    o.settings = c.settings;
    rig::Rig r(o);
    rig::SchemeGeometry g;
    if (c.x16) {
        g.width = 16;
        g.page_size = 1024;
        g.spare_size = 32;
    }
    BBMgrPtr s = r.SchemeUp(c.id, g);
    ASSERT_TRUE(s) << r.Errors();
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    for (int copy = 0; copy < 2; ++copy)
        for (int call = 0; call < 2; ++call) {  // the same bytes every time
            BadBlockMgr::DATA_MODE_E mode;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - M + static_cast<uint32_t>(copy), 0, mode, data, w); }));
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "DUT " << d << " copy " << copy);
                std::vector<uint32_t> sorted = bad[static_cast<size_t>(d)];
                std::sort(sorted.begin(), sorted.end());
                // FirstDifference gives an empty string for equal pages, so a failure prints where
                // they differ. Both schemes tested here follow the bottom-up rule, hence the fixed
                // false.
                EXPECT_EQ("", FirstDifference(data[d], HeaderPage(c, Map(false, sorted, D, D).map, copy)));
            }
        }
}

// The number of sectors follows the room between the two copies at three bytes per code. Offsets
// 12 and 8 are 4 apart and take one code, 40 and 8 take all four, and equal offsets take none. An
// offset of 62 would run past the 64 spare bytes, and the expected result is that of the defaults.
const SpareCase kSpareCases[] = {
    {"Defaults", kFx41, false, {}, 7, 12, 8, 1, false},
    {"Ecc1At40", kFx41, false, {{"ECC1 store from", 40}}, 7, 40, 8, 4, false},
    {"Ecc1TooHighIgnored", kFx41, false, {{"ECC1 store from", 62}}, 7, 12, 8, 1, false},
    {"SamePositions", kFx41, false, {{"ECC1 store from", 8}}, 7, 8, 8, 0, false},
    {"HardwareEcc", kFx41, false, {{"Hardware ECC", 1}}, 3, 0, 0, 0, false},
    {"StatusPosition", kFx41, false, {{"Block Status Position", 30}}, 30, 12, 8, 1, false},
    {"NoHeaderEcc", kFx41, false, {{"FlashFX: Header ECC", 0}}, -1, 0, 0, 0, false},
    {"DefaultsX16", kFx41, true, {}, 7, 12, 8, 1, false},
    {"Omap", kFx41Omap, false, {}, -1, 0, 0, 0, true},
    {"OmapX16", kFx41Omap, true, {}, -1, 0, 0, 0, true},
};
INSTANTIATE_TEST_SUITE_P(FlashFx41, FlashFx41Spare, ::testing::ValuesIn(kSpareCases),
                         [](const ::testing::TestParamInfo<SpareCase>& i) { return std::string(i.param.name); });

TEST(FlashFx41, LogLinesAndOnChipAnswers) {
    {
        rig::Rig r;
        BBMgrPtr s = r.SchemeUp(kFx41);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_TRUE(r.Logged("Two copies of ECC result stored from #12 and #8 of spare area, 0 based."));
        EXPECT_TRUE(r.Logged("Block Status is stored at #7th byte of spare area, 0 based. will be updated"));
        EXPECT_EQ(0, s->QueryExpOnChipECCState(100));
    }
    {
        rig::Options o;
        // 52 is one above the highest value allowed, so the scheme must warn and use offset 2. The
        // next block gives 51, which must be accepted.
        o.settings = {{"ECC store from", 52}};
        rig::Rig r(o);
        BBMgrPtr s = r.SchemeUp(kFx41Omap);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_TRUE(r.Logged("WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"));
        EXPECT_TRUE(r.Logged("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
        // Without the count setting the answer changes between 3 and 4, so the first four blocks
        // get 0. A count of 0, as set in the next block, gives 15 from block 0 on.
        EXPECT_EQ(0, s->QueryExpOnChipECCState(3));
        EXPECT_EQ(15, s->QueryExpOnChipECCState(4));
    }
    {
        rig::Options o;
        o.settings = {{"ECC store from", 51}, {"OMAP ECC Block Cnt", 0}};
        rig::Rig r(o);
        BBMgrPtr s = r.SchemeUp(kFx41Omap);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_TRUE(r.Logged("OMAP ECC result store from #51 byte of spare area, 0 based.\n"));
        EXPECT_EQ(15, s->QueryExpOnChipECCState(0));
    }
    // The scheme is destroyed at the end of the inner braces, while the rig that holds the trace
    // lives on. The two destructor lines are checked as one string, so the base class line must
    // follow directly after the derived one.
    rig::Rig r;
    { BBMgrPtr s = r.SchemeUp(kFx41Omap); }
    EXPECT_TRUE(r.DebugHas("BBMgrDatalight_v41_OMAP construct\n"));
    EXPECT_TRUE(r.DebugHas("BBMgrDatalight_v41_OMAP Destruct()\nBBMgrDatalight_v3: dtor\n"));
}

// The same list as even_above in Rows(): 1002, 1004, ..., 1022 bad, with 1000 and 1001 the only
// adjacent free blocks.
std::vector<uint32_t> EvenAbove() {
    std::vector<uint32_t> v;
    for (uint32_t b = D - M + 2; b < D; b += 2) v.push_back(b);
    return v;
}

const SchemeCase kRows41[] = {
    SchemeCase("Fx41FourSockets", kFx41).Bad(kFour).Blocks(D - M + 2).Model(FxPlacement(false)),
    SchemeCase("Fx41OmapFourSockets", kFx41Omap).Bad(kFour).Blocks(D - M + 2).Model(FxPlacement(false)),
    // The 3.0 pair search and its bound: no pair on D - M + 1 and D - M.
    SchemeCase("Fx41PairAtTheBound", kFx41)
        .Bad({{{}, {}, {}, EvenAbove()}})
        .Blocks(D - M)
        .Model(FxPlacement(false, 0x8))
        .Log("No free block pair for the FlashFX headers in the reserved area on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x8),
};

}  // namespace

// SchemeRows is instantiated a second time in this file, so the prefix has to differ from the
// FlashFx used for kRows.
INSTANTIATE_TEST_SUITE_P(FlashFx41, SchemeRows, ::testing::ValuesIn(kRows41), rigtest::RowName);
