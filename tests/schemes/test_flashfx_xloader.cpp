// "TI X-Loader and FFX3.0": the two boot-image partitions skip-mapped inside
// their own blocks with the padding out of the job, the FS area with the
// top-down header pair and its replacements per DUT against a model of the
// rules; the FS map page field by field (U, R, block size in words, the
// replacement entries relative to the FS start with parity, no spare code);
// the padding limits, the refused layouts, and a job onto four devices.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "job.h"
#include "rig.h"
#include "rig/SchemeTable.h"
#include "schemes/FlashFxModel.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;
using fxmodel::In;

const uint32_t kXl = 0x8d;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;  // the scheme keeps the allowance it is given: 20
const uint32_t H = D - M;              // 1004

struct Layout {
    uint32_t img1 = 0, img2 = 53, fs = 165, size1 = 52, size2 = 56;
};

uint32_t Parity31(uint32_t v) {
    v &= 0x7FFFFFFFu;
    int ones = 0;
    for (uint32_t x = v; x; x >>= 1) ones += x & 1;
    return ones % 2 == 0 ? v | 0x80000000u : v;
}

// One DUT of a device of D blocks: the device block of every image block
// and the FS map (entry e for block D - 1 - e), from the rules.
struct XlModel {
    std::vector<uint32_t> place;
    std::vector<uint32_t> map;
};

XlModel Model(const std::vector<uint32_t>& bad, const Layout& l = Layout(), const uint32_t D = ::D) {
    const uint32_t H = D - M;
    XlModel x;
    x.place.assign(H + 2, 0);
    // Partitions: the n-th good block of each, padding on block 0.
    const uint32_t parts[2][3] = {{l.img1, l.size1, l.img2}, {l.img2, l.size2, l.fs}};
    for (uint32_t n = 0; n < l.img1; ++n) x.place[n] = n;
    for (const auto& p : parts) {
        uint32_t b = p[0];
        for (uint32_t i = 0; i < p[1]; ++i, ++b) {
            while (In(bad, b)) ++b;
            x.place[p[0] + i] = b;
        }
    }
    x.map.assign(504, fxmodel::kFree);
    for (uint32_t b : bad)
        if (b >= D - M) x.map[D - 1 - b] = fxmodel::kBad;
    uint32_t c = D - 1;
    while (In(bad, c) || In(bad, c - 1)) c -= In(bad, c) ? 1 : 2;
    for (uint32_t b = c + 1; b < D; ++b) x.map[D - 1 - b] = fxmodel::kBad;  // passed over or given up
    x.map[D - 1 - c] = x.map[D - c] = fxmodel::kHeader;
    uint32_t next = c - 2;
    for (uint32_t n = l.fs; n < H; ++n) {
        x.place[n] = n;
        if (!In(bad, n)) continue;
        while (x.map[D - 1 - next] != fxmodel::kFree) --next;
        x.place[n] = next;
        x.map[D - 1 - next] = Parity31(n - l.fs);
        --next;
    }
    x.place[H] = c - 1;
    x.place[H + 1] = c;
    return x;
}

bool PartitionsFit(const std::vector<uint32_t>& bad, const Layout& l) {
    auto count = [&](uint32_t lo, uint32_t hi) {
        return std::count_if(bad.begin(), bad.end(), [&](uint32_t b) { return b >= lo && b < hi; });
    };
    return count(0, l.img1) == 0 && count(l.img1, l.img2) <= l.img2 - l.img1 - l.size1 &&
           count(l.img2, l.fs) <= l.fs - l.img2 - l.size2;
}

// Sockets in `refused` keep their own block numbers in the FS area, headers
// on D - 2, D - 1; their partitions too when those cannot hold their bad
// blocks.
rig::Model Placement(uint8_t refused = 0, Layout l = Layout()) {
    return [=](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        std::vector<uint32_t> p = Model(bad, l).place;
        if (refused & (1u << dut))
            for (uint32_t n = PartitionsFit(bad, l) ? l.fs : 0; n < H + 2; ++n) p[n] = n < H ? n : D - 2 + (n - H);
        for (uint32_t n = 0; n < blocks && n < p.size(); ++n) out[n] = p[n];
        return out;
    };
}

// Padding block of image 1, a bad block in partition 2; none; image 1 bad,
// a FS block and the top of the reserve (the header pair moves down); a
// bad block at the start of partition 2, two FS blocks and a reserve one.
const Bad4 kFour = {{{52, 60}, {}, {10, 300, 1021, 1023}, {53, 700, 701, 1010}}};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

const SchemeCase kRows[] = {
    SchemeCase("XlFourSockets", kXl)
        .Bad(kFour)
        .Blocks(H + 2)
        .Model(Placement())
        .ProgBlocks(H + 2)
        .ReadBlocks(H)
        .Flag(1, 52, false)
        .Flag(1, 109, false)
        .Flag(1, 164, false)
        .Flag(1, H, true)
        .Flag(1, H + 1, true)
        .Log("1st ptn, start at blk #0, total #52 blks\n")
        .Log("2nd ptn, start at blk #53, total #56 blks\n")
        .Log("FFX ptn, start at blk #165\n"),
    // Padding 1 is one block: a second bad block of partition 1 fails that
    // socket alone, with the padding count; a bad block at the start of
    // partition 2 counts there.
    SchemeCase("XlImage1Padding", kXl)
        .Bad({{{}, {10, 20}, {52, 53}, {}}})
        .Blocks(H + 2)
        .Model(Placement(0x2))
        .Log("There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("XlImage2Padding", kXl)
        .Set("TI Partition: 2nd Image Code Size (blocks)", 110)
        .Bad({{{53, 60}, {}, {}, {53, 60, 100}}})
        .Blocks(H + 2)
        .Model(Placement(0x8, [] {
            Layout l;
            l.size2 = 110;
            return l;
        }()))
        .Log("There are too many bad blocks in Image 2 on the device need:2 blocks of padding on DUT1 \n")
        .Report(AlgorithmTypes::READ, 0x8),
    // Blocks in front of image 1 have no padding: a bad one fails the socket.
    SchemeCase("XlFrontOfImage1", kXl)
        .Set("TI Parition: 1st Image Start Block", 4)
        .Set("TI Partition: 1st Image Code Size (blocks)", 48)
        .Bad({{{2}, {}, {5}, {}}})
        .Blocks(H + 2)
        .Model(Placement(0x1, [] {
            Layout l;
            l.img1 = 4;
            l.size1 = 48;
            return l;
        }()))
        .Log("There are bad blocks in front of Image 1 on the device on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    // 18 = M - 2 pass, 19 fail that socket alone.
    SchemeCase("XlReserveLimit", kXl)
        .Bad({{Range(200, 18), Range(400, 19), {}, {}}})
        .Blocks(H + 2)
        .Model(Placement(0x2))
        .Log("Reserved block array too small, need:19 blocks on DUT2 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("XlHostStops", kXl)
        .Bad({{{10, 20}, {}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("XlOrder", kXl).Set("TI Partition: 2nd Image Start Block", 0).Fails("Image 1 followed by 2 then File System"),
    SchemeCase("XlImage1TooLarge", kXl)
        .Set("TI Partition: 1st Image Code Size (blocks)", 54)
        .Fails("1st Image Code Size exceeds its partition"),
    SchemeCase("XlImage2TooLarge", kXl)
        .Set("TI Partition: 2nd Image Code Size (blocks)", 113)
        .Fails("2nd Image Code Size exceeds its partition"),
    SchemeCase("XlFsBeyondUserArea", kXl)
        .Set("TI Partition: FS Image Start Block", H + 1)
        .Fails("TI Partition: FS Image Start Block beyond the user area of the image"),
    SchemeCase("XlImageLargerThanDevice", kXl).Geometry([] {
        rig::SchemeGeometry g;
        g.img_blocks = D + 1;
        return g;
    }()).Fails("Image blks exceed device blks"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(FlashFxXLoader, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

void Put16(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    Put16(p, at, v);
    Put16(p, at + 2, v >> 16);
}

// The FS map page with the default layout: U = 859 - 20 = 839 (0x347, six
// ones: 47 03 00 80), block size 2048 x 64 words, low 16 bits 0 (00 80),
// R = 20 (14 80); spare area FF.  On a device of 256 blocks the FS area has
// 91 blocks: R = 91 x 3 / 128 = 2 (one one: 02 00), U = 89 (0x59, four
// ones: 59 00 00 80).
std::vector<uint8_t> MapPage(const std::vector<uint32_t>& map, int copy, bool x16, uint32_t d = D) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    const uint8_t sig[] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::copy(sig, sig + 8, p.begin());
    const bool small = d == 256;
    const uint8_t fields[] = {small ? uint8_t{0x59} : uint8_t{0x47}, small ? uint8_t{0x00} : uint8_t{0x03}, 0x00, 0x80,
                              0x00, 0x80};
    std::copy(fields, fields + 6, p.begin() + 8);
    std::copy(fields, fields + 6, p.begin() + 16);
    Put16(p, 14, copy ? 0xFFFF : 0);
    Put16(p, 22, 2048);
    Put16(p, 26, small ? 0x0002 : 0x8014);
    Put16(p, 28, small ? 0x0002 : 0x8014);
    for (size_t e = 0; e < 504; ++e) Put32(p, 32 + 4 * e, map[e]);
    if (x16)
        for (size_t i = 0; i < 2048; i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

using testsupport::FirstDifference;

TEST(FlashFxXLoader, MapPagesFieldByField) {
    for (bool x16 : {false, true}) {
        SCOPED_TRACE(x16 ? "x16" : "x8");
        rig::Options o;
        o.bad = kFour;
        rig::Rig r(o);
        rig::SchemeGeometry g;
        if (x16) {
            g.width = 16;
            g.page_size = 1024;
            g.spare_size = 32;
        }
        BBMgrPtr s = r.SchemeUp(kXl, g);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_EQ(0, s->HasSpecialBBmark());
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        for (int copy = 0; copy < 2; ++copy) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(H + static_cast<uint32_t>(copy), 0, mode, data, w); })) << r.Errors();
            ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "DUT " << d << " copy " << copy);
                std::vector<uint32_t> b = kFour[static_cast<size_t>(d)];
                std::sort(b.begin(), b.end());
                EXPECT_EQ("", FirstDifference(data[d], MapPage(Model(b).map, copy, x16)));
            }
        }
    }
    // The worked entries of DUT 3: FS blocks 700 and 701 (535, 536 from the
    // FS start) on 1021 and 1020, reserve block 1010 bad.
    const XlModel m = Model({53, 700, 701, 1010});
    EXPECT_EQ(Parity31(535), m.map[2]);
    EXPECT_EQ(0x217u, m.map[2]);  // 535 = 0x217: five ones, bit 31 stays clear
    EXPECT_EQ(fxmodel::kBad, m.map[13]);
}

TEST(FlashFxXLoader, TraceAndMemory) {
    rig::Rig r;
    const size_t before = r.host().LiveAllocations();
    {
        BBMgrPtr s = r.SchemeUp(kXl);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_FALSE(r.Logged("Max user data size = 0 bytes"));
        EXPECT_TRUE(r.LogLines("Max user data size").empty());
    }
    EXPECT_EQ(before, r.host().LiveAllocations());
    EXPECT_TRUE(r.DebugHas("BBMgr_TI_XL_FFX3: dtor\n"));
}

// On the devices: both boot images and the FS area where the model says,
// the padding blocks left blank, the map pages on the header pair.  The
// devices have 256 blocks (the FS area 165-255) to keep the job short.
TEST(FlashFxXLoaderJob, FourDevices) {
    const uint32_t D = 256, H = D - M;
    // kFour's blocks on the smaller device: the FS and reserve ones moved
    // down, each in the same area and place in it as before.
    const Bad4 bad = {{{52, 60}, {}, {10, 200, D - 3, D - 1}, {53, 200, 201, D - 14}}};
    nandjob::JobOptions o;
    o.scheme = kXl;
    o.sockets = 0xF;
    o.bad_blocks_given = true;
    for (int d = 0; d < 4; ++d) o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = bad[static_cast<size_t>(d)];
    o.layout = false;
    o.progress = false;
    const uint32_t blocks = H + 2;
    nandjob::Geometry g = nandjob::ServedGeometry();
    g.blocks = D;
    const nandjob::Image image = nandjob::SampleImage(g, blocks);
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        const Layout l;
        for (int d = 0; d < 4; ++d) {
            if (r.dev(d).config().blocks != D) out += "DUT " + std::to_string(d) + " not of 256 blocks\n";
            std::vector<uint32_t> b = bad[static_cast<size_t>(d)];
            std::sort(b.begin(), b.end());
            const XlModel x = Model(b, l, D);
            std::vector<bool> used(D, false);
            for (uint32_t n = 0; n < blocks; ++n) {
                const bool padding = (n >= l.img1 + l.size1 && n < l.img2) || (n >= l.img2 + l.size2 && n < l.fs);
                if (padding) continue;
                used[x.place[n]] = true;
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = r.dev(d).PageData(x.place[n], p);
                    std::vector<uint8_t> want;
                    if (n < H) want.assign(image.Page(n, p), image.Page(n, p) + rig::kPageBytes);
                    else if (p == 0) want = MapPage(x.map, static_cast<int>(n - H), false, D);
                    else want.assign(rig::kPageBytes, 0xFF);
                    const bool blank_ok = std::all_of(want.begin(), want.end(), [](uint8_t v) { return v == 0xFF; });
                    if (have == nullptr ? !blank_ok : std::memcmp(have, want.data(), rig::kMainBytes) != 0) {
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                               std::to_string(p) + " differs\n";
                        break;
                    }
                }
            }
            // Nothing else was written: the padding blocks stay blank.
            for (uint32_t blk = 0; blk < D; ++blk)
                if (!used[blk] && !In(b, blk))
                    for (uint32_t p = 0; p < rig::kPages; ++p)
                        if (r.dev(d).PageData(blk, p) != nullptr) {
                            out += "DUT " + std::to_string(d) + " block " + std::to_string(blk) + " written\n";
                            break;
                        }
        }
        out += r.UnexpectedViolations({});
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ("", out);
    for (int sk = 0; sk < 4; ++sk) EXPECT_TRUE(rep.sockets[static_cast<size_t>(sk)].passed) << sk;
}

}  // namespace
