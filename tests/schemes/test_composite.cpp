// "Monahans_FX41_MIX": the front blocks under the Monahans table, the rest a
// FlashFX 4.1 area, both schemes built inside the composite.  Placement per
// DUT against the two rules' models, the header blocks, the map-page mark,
// the Monahans table in block 0, the order the inner schemes go, the
// aligned pool beside the algorithm, and a job onto four devices.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "job.h"
#include "rig.h"
#include "rig/SchemeTable.h"
#include "schemes/CompositeTestSupport.h"
#include "schemes/FlashFxModel.h"

namespace {

using compositetest::kHeaderSig;
using compositetest::kMapMark;
using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;

const uint32_t kMix = 0xec;
const uint32_t D = rig::kBlocks;
const uint32_t P = 6, N = 5;
const uint32_t kFxDev = D - P - N;               // 1013
const uint32_t kFxM = kFxDev * 24 / 1024;        // 23
const uint32_t G = kFxDev - kFxM + P;            // 996: first header block

// Monahans: the k-th listed block takes the k-th unlisted block below the
// device's top d.
uint32_t MonReplacement(const std::vector<uint32_t>& bad, uint32_t k, uint32_t d) {
    uint32_t c = d;
    for (uint32_t n = 0; n < k;) {
        --c;
        if (!fxmodel::In(bad, c)) ++n;
    }
    return c;
}

// On a device of d blocks (the FlashFX area the d - P - N blocks between).
rig::Model MixModel(uint32_t d = D) {
    return [d](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        std::vector<uint32_t> inner;
        for (uint32_t b : bad)
            if (b >= P && b < d - N) inner.push_back(b - P);
        const uint32_t fx_dev = d - P - N;
        const fxmodel::FxModel f = fxmodel::Map(false, inner, fx_dev, fx_dev);
        for (uint32_t n = 0; n < blocks; ++n) {
            if (n < P) {
                out[n] = n;
                for (uint32_t k = 0; k < bad.size(); ++k)
                    if (bad[k] == n) out[n] = MonReplacement(bad, k + 1, d);
            } else if (n - P < f.place.size()) {
                out[n] = f.place[n - P] + P;
            }
        }
        return out;
    };
}

// Monahans area, FlashFX area, FlashFX reserve, Monahans reserve.
const Bad4 kFour = {{{3, 100}, {}, {1000, 1010}, {2, 500, 1021}}};

const SchemeCase kRows[] = {
    SchemeCase("MixFourSockets", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Bad(kFour)
        .Blocks(G + 2)
        .Model(MixModel())
        .ProgBlocks(G + 2)
        .ReadBlocks(G + 2)
        .Flag(1, G, true)
        .Flag(1, G + 1, true)
        .Flag(1, D - N, false)
        .Log("Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks for BB(at the "
             "end of the chip)\n")
        .Log("Bad blocking scheme = Monahans BBM")
        .Log("Bad blocking scheme = Datalight FlashFX Pro 4.1"),
    // More bad blocks on the device than N: the Monahans scheme fails the
    // socket, the others go on.
    SchemeCase("MixMonahansLimit", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Bad({{{}, {10, 20, 30, 40, 50, 60}, {}, {7}}})
        .Log("Found too many bad blocks: 6, on DUT3, max allowed is 5 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    // The FlashFX area's first blocks are ordinary user blocks its map
    // replaces: device block P bad is not a bad block 0.
    SchemeCase("MixBadAtFlashFxStart", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Bad({{{P}, {}, {P, P + 1, 300}, {}}})
        .Blocks(G + 2)
        .Model(MixModel()),
    // The required good block area is the device's: blocks 0 to 3, so 8 and
    // 9 (FlashFX blocks 2 and 3) may be bad.
    SchemeCase("MixRequiredAreaBeforeFlashFx", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Set("Required good block area: Start block", 0)
        .Set("Required good block area: Number of blocks", 4)
        .Bad({{{8}, {}, {9, P}, {}}})
        .Blocks(G + 2)
        .Model(MixModel()),
    // A bad block inside it, and a bad block 0, fail the socket once.
    SchemeCase("MixRequiredAreaReportedOnce", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Set("Required good block area: Start block", 0)
        .Set("Required good block area: Number of blocks", 10)
        .Bad({{{}, {}, {}, {8}}})
        .Log("Bad block in Required good block area on Skt1")
        .Report(AlgorithmTypes::READ, 0x8),
    SchemeCase("MixBlockZeroReportedOnce", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Bad({{{}, {0}, {}, {}}})
        .Log("Block 0 is bad on Skt3")
        .Report(AlgorithmTypes::READ, 0x2),
    // An area at the device's top (past the FlashFX area's own block count).
    SchemeCase("MixRequiredAreaAtTheTop", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Set("Required good block area: Start block", D - 8)
        .Set("Required good block area: Number of blocks", 8)
        .Bad({{{}, {D - 4}, {}, {}}})
        .Log("Bad block in Required good block area on Skt3")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("MixNeedsTheReserveSetting", kMix).Fails("Missed Special Feature 'MON: Number of Reserved blocks'"),
    SchemeCase("MixNoFlashFxArea", kMix)
        .Set("MON: Number of Reserved blocks", 500)
        .Set("MONFX41_MIX: Monahans blocks", 600)
        .Fails("MONFX41_MIX: Monahans blocks and reserved blocks leave no FlashFX area"),
    SchemeCase("MixSmallPages", kMix)
        .Set("MON: Number of Reserved blocks", N)
        .Geometry([] {
            rig::SchemeGeometry g;
            g.page_size = 512;
            g.spare_size = 16;
            return g;
        }())
        .Fails("Only 2048 page devices supportted by this BBM now"),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Composite, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

TEST(Composite, HeaderPagesCarryTheMarkAndBlockZeroTheTable) {
    rig::Options o;
    o.bad = kFour;
    o.settings = {{"MON: Number of Reserved blocks", N}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kMix);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> image(rig::kPageBytes, 0x33);
    ImagePageInfo w = compositetest::PageWindow(image);
    for (uint32_t block : {G, G + 1}) {
        w.ImageOffsetSet(rig::Rig::Offset(block, 0));
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 0, mode, data, w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(0, std::memcmp(kMapMark, data[d] + 2048, 8)) << d;
            EXPECT_EQ(0, std::memcmp(kHeaderSig, data[d], 8)) << d;
            // The 4.1 code copies of sector 0 stay at spare 8 and 12.
            const uint32_t code = DclEccGenerate(data[d], 512);
            EXPECT_EQ(static_cast<uint8_t>(code >> 14), data[d][2048 + 8]) << d;
            EXPECT_EQ(static_cast<uint8_t>(code >> 14), data[d][2048 + 12]) << d;
        }
        // Page 1 of a header block: the image's own data.
        w.ImageOffsetSet(rig::Rig::Offset(block, 1));
        uint8_t* p1[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 1, mode, p1, w); })) << r.Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(image.data(), p1[0]);
    }
    // Block 0's last page: the Monahans table with every bad block of the
    // device (FlashFX area ones included).
    w.ImageOffsetSet(rig::Rig::Offset(0, 63));
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 63, mode, data, w); })) << r.Errors();
    const uint8_t dut3[] = {0x4E, 0x52, 0x03, 0x00, 0x02, 0x00, 0xFF, 0x03, 0xF4, 0x01, 0xFE, 0x03, 0xFD, 0x03, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(dut3, data[3], sizeof dut3));
    EXPECT_EQ(0, s->QueryExpOnChipECCState(P - 1));
    EXPECT_EQ(15, s->QueryExpOnChipECCState(P));
    // The Monahans reserve is outside the job.
    std::vector<uint32_t> phys(4);
    EXPECT_FALSE(r.Run([&] { s->BlockNumTranslate(D - N, phys.data()); }));
    EXPECT_EQ("BlockNumTranslate() blk over range!", r.LastError());
}

// Device block P bad: the FlashFX map of that socket replaces its block 0
// by the highest free reserve block (entry 2, below the header pair), and
// the socket passes.
TEST(Composite, BadFlashFxStartIsReplacedInTheMap) {
    rig::Options o;
    o.bad = {{{P}, {}, {}, {}}};
    o.settings = {{"MON: Number of Reserved blocks", N}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kMix);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_TRUE(r.host().fail_reports.empty());
    compositetest::ExpectFlashFxStartReplacedInTheMap(r, *s, G, 0, 1);
    std::vector<uint32_t> phys(4);
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(P, phys.data()); }));
    EXPECT_EQ(D - N - 3, phys[0]);  // FlashFX block 1010 of 1013
    EXPECT_EQ(P, phys[1]);
}

// A short image (the host flags its 64 blocks): the job is those blocks and
// the composite's two header blocks.  The FlashFX scheme's own header
// numbers (its user blocks H and H + 1, composite blocks 990 and 991) and
// the other blocks past the image stay out, the Monahans reserve too.
TEST(Composite, ShortImageFlagsOnlyItsBlocksAndTheHeaders) {
    rig::Options o;
    o.settings = {{"MON: Number of Reserved blocks", N}};
    rig::Rig r(o);
    for (uint32_t b = 64; b < D; ++b) r.host().BlockFlagSet(1, b, false);
    BBMgrPtr s = r.SchemeUp(kMix);
    ASSERT_TRUE(s) << r.Errors();
    const uint32_t fx_h = kFxDev - kFxM;  // 990
    for (uint32_t b = 0; b < D; ++b) {
        const bool want = b < 64 || b == G || b == G + 1;
        EXPECT_EQ(want, r.host().Flag(1, b)) << "block " << b;
    }
    EXPECT_FALSE(r.host().Flag(1, fx_h));
    EXPECT_FALSE(r.host().Flag(1, fx_h + 1));
    EXPECT_EQ(G + 2, s->NumBlocksProgGet());
}

TEST(Composite, InnerSchemesGoLastBuiltFirst) {
    rig::Options o;
    o.settings = {{"MON: Number of Reserved blocks", N}};
    compositetest::ExpectGoneLastBuiltFirst(o, kMix, "BBMgr_Monahans_FX41_MIX: dtor\n", "BBMgr_Monahans: dtor\n");
}

// The composite and its inner schemes beside the algorithm in the aligned
// pool: the whole algorithm builds, powers up and ends.
TEST(Composite, FitsThePoolBesideTheAlgorithm) {
    rig::Options o;
    o.scheme = kMix;
    o.settings = {{"MON: Number of Reserved blocks", N}};
    o.bad = kFour;
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_TRUE(r.Destroy());
}

// The job on devices of 256 blocks (a shorter job than the served part's
// 1024): Monahans area 0-5, FlashFX area 6-250 (its reserve 246-250, the
// header blocks image blocks 246 and 247), Monahans reserve 251-255.
TEST(CompositeJob, BothAreasOnFourDevices) {
    const uint32_t dev = 256;
    const uint32_t fx_dev = dev - P - N, g = fx_dev - fx_dev * 24 / 1024 + P;  // 245, 246
    // Monahans area, FlashFX area, FlashFX reserve, Monahans reserve.
    const Bad4 bad = {{{3, 100}, {}, {247, 250}, {2, 120, 253}}};
    nandjob::JobOptions o;
    o.scheme = kMix;
    o.settings.push_back(compositetest::NumericSetting("MON: Number of Reserved blocks", N));
    o.sockets = 0xF;
    o.bad_blocks_given = true;
    for (int d = 0; d < 4; ++d) o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = bad[static_cast<size_t>(d)];
    o.layout = false;
    o.progress = false;
    const uint32_t blocks = g + 2;
    nandjob::Geometry geometry = nandjob::ServedGeometry();
    geometry.blocks = dev;
    const nandjob::Image image = nandjob::SampleImage(geometry, blocks);
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        const rig::Placement want = rig::Expected(MixModel(dev), bad, blocks);
        for (int d = 0; d < 4; ++d) {
            if (r.dev(d).config().blocks != dev) out += "DUT " + std::to_string(d) + " not of 256 blocks\n";
        }
        for (int d = 0; d < 4; ++d)
            for (uint32_t n = 0; n < blocks; ++n)
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = r.dev(d).PageData(want[static_cast<size_t>(d)][n], p);
                    const uint8_t* exp = image.Page(n, p);
                    size_t len = rig::kPageBytes;
                    if ((n == 0 && p == 63) || (n >= g && p == 0)) len = 4;  // the scheme's own pages
                    const bool header = n >= g && p == 0;
                    if (have == nullptr) {
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " blank\n";
                        p = rig::kPages;
                        continue;
                    }
                    if (header) {
                        if (have[0] != 0xDB || std::memcmp(have + 2048, kMapMark, 8) != 0)
                            out += "DUT " + std::to_string(d) + " header " + std::to_string(n) + " not a marked map page\n";
                    } else if (n == 0 && p == 63) {
                        if (have[0] != 0x4E || have[1] != 0x52) out += "DUT " + std::to_string(d) + " no Monahans table\n";
                    } else if (std::memcmp(have, exp, len) != 0) {
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                               std::to_string(p) + " differs\n";
                        p = rig::kPages;
                    }
                }
        out += r.UnexpectedViolations({});
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ("", out);
    for (int sk = 0; sk < 4; ++sk) EXPECT_TRUE(rep.sockets[static_cast<size_t>(sk)].passed) << sk;
}

}  // namespace
