// "Qualcomm V2.1 FlashFXPro 4": QMP v2.1 partitions in front, a FlashFX 4.1
// area from the last partition's start F, both schemes built inside the
// composite.  Placement per DUT against models of the two rules (with the
// data offset: FlashFX block 0 at composite block F + d), the job's flags in
// the composite's numbering, the header blocks and their mark, the order the
// inner schemes go, the pool beside the algorithm, and a job onto four
// devices.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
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

const uint32_t kFx4 = 0x117;
const uint32_t D = rig::kBlocks;
const uint32_t F = 600, Off = 2;
const uint32_t kFxDev = D - F;             // 424
const uint32_t kFxM = kFxDev * 24 / 1024;  // 9
const uint32_t kFxUser = kFxDev - kFxM;    // 415
const uint32_t G = kFxUser + F;            // 1015: first header block
struct Part {
    uint32_t start, end, length;
};
// The device and its partitions, the last one the FlashFX area.
struct Layout {
    uint32_t d, f;
    Part parts[4];
    uint32_t FxDev() const { return d - f; }
    uint32_t FxUser() const { return FxDev() - FxDev() * 24 / 1024; }
    uint32_t G() const { return FxUser() + f; }
};
// Partition 1's reserve holds composite blocks 415 and 416: the FlashFX
// scheme's own header numbers, which must stay out of the job.
const Layout kServed = {D, F, {{0, 99, 90}, {100, 450, 300}, {451, 599, 140}, {F, D - 1, 400}}};

std::vector<std::pair<std::string, uint32_t>> Settings(const Layout& l = kServed) {
    std::vector<std::pair<std::string, uint32_t>> s = {{"QMP Max Partitions", 4},
                                                       {"QMP Data Offset", Off * rig::kBlockBytes}};
    for (int i = 0; i < 4; ++i) {
        const std::string n = "QMP Partition " + std::to_string(i) + " ";
        s.push_back({n + "Start", l.parts[i].start});
        s.push_back({n + "End", l.parts[i].end});
        s.push_back({n + "Length", l.parts[i].length});
    }
    return s;
}

// QMP v2.1 with a data offset: image block Start + d + k on the k-th good
// block from Start; the d image blocks in front of a partition's data on
// the d blocks below Start, unskipped (none in front of block 0).
uint32_t QmpBlock(const std::vector<uint32_t>& bad, uint32_t n, const Layout& l = kServed) {
    for (const Part& p : l.parts) {
        if (n < p.start || n > p.end) continue;
        int64_t cand = static_cast<int64_t>(p.start) - Off;
        for (uint32_t l = p.start;; ++l, ++cand) {
            if (cand >= p.start)
                while (fxmodel::In(bad, static_cast<uint32_t>(cand))) ++cand;
            if (l == n) return cand < 0 ? rig::kNoBlock : static_cast<uint32_t>(cand);
        }
    }
    return rig::kNoBlock;
}

rig::Model Fx4Model(const Layout& l = kServed) {
    return [l](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        const uint32_t F = l.f, G = l.G();
        std::vector<uint32_t> out(blocks, rig::kNoBlock), front, inner;
        for (uint32_t b : bad) (b < F ? front : inner).push_back(b < F ? b : b - F);
        const fxmodel::FxModel f = fxmodel::Map(false, inner, l.FxDev(), l.FxDev());
        for (uint32_t n = 0; n < blocks; ++n) {
            if (n < F + Off) out[n] = QmpBlock(front, n, l);
            else if (n < G) out[n] = f.place[n - F - Off] + F;
            else if (n < G + 2) out[n] = f.place[n - F] + F;
        }
        return out;
    };
}

// The job's blocks: the partitions' data (the last partition's Length
// counts the FlashFX data blocks) and the two header blocks.
bool InJob(uint32_t n, const Layout& l = kServed) {
    if (n == l.G() || n == l.G() + 1) return true;
    for (const Part& p : l.parts)
        if (n >= p.start + Off && n < p.start + Off + p.length) return true;
    return false;
}

// QMP partitions 0 and 1 (one in partition 1's reserve); none; FlashFX user
// blocks and the top reserve block; a QMP block, a FlashFX block and two
// FlashFX reserve blocks.
const Bad4 kFour = {{{5, 150, 420}, {}, {601, 700, 1023}, {460, 603, 1016, 1017}}};

SchemeCase Row(const std::string& name) {
    SchemeCase c(name, kFx4);
    for (const auto& s : Settings()) c.Set(s.first, s.second);
    return c;
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    rows.push_back(Row("Fx4FourSockets")
                       .Bad(kFour)
                       .Blocks(G + 2)
                       .Model(Fx4Model())
                       .ProgBlocks(G + 2)
                       .ReadBlocks(G + 2)
                       .Flag(1, 0, false)
                       .Flag(1, 2, true)
                       .Flag(1, 92, false)
                       .Flag(1, 415, false)
                       .Flag(1, 416, false)
                       .Flag(1, F, false)
                       .Flag(1, F + 1, false)
                       .Flag(1, F + Off, true)
                       .Flag(1, F + Off + 399, true)
                       .Flag(1, F + Off + 400, false)
                       .Flag(1, G - 1, false)
                       .Flag(1, G, true)
                       .Flag(1, G + 1, true)
                       .Log("m_FXstartBlock= #600 \n")
                       .Log("Bad blocking scheme = Qualcomm Multiple Partition v2.1")
                       .Log("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    // A QMP partition short of blocks fails that socket alone through the
    // QMP scheme; the FlashFX area of the others is built.
    std::vector<uint32_t> many;
    for (uint32_t b = 10; b < 21; ++b) many.push_back(b);
    rows.push_back(Row("Fx4QmpPartitionShort")
                       .Bad({{{}, many, {700}, {}}})
                       .Log("Not enough blocks in partition 0 on DUT3 \n")
                       .Report(AlgorithmTypes::READ, 0x2));
    // The FlashFX area's first blocks are ordinary user blocks its map
    // replaces: device block F bad is not a bad block 0.
    rows.push_back(Row("Fx4BadAtFlashFxStart").Bad({{{F}, {}, {F, F + 1, 700}, {}}}).Blocks(G + 2).Model(Fx4Model()));
    // The required good block area is the device's: blocks 0 to 3, so F + 2
    // (FlashFX block 2) may be bad; one inside it, or past the FlashFX
    // area's own block count, fails the socket once.
    rows.push_back(Row("Fx4RequiredAreaBeforeFlashFx")
                       .Set("Required good block area: Start block", 0)
                       .Set("Required good block area: Number of blocks", 4)
                       .Bad({{{F + 2}, {}, {8, F + 3}, {}}})
                       .Blocks(G + 2)
                       .Model(Fx4Model()));
    rows.push_back(Row("Fx4RequiredAreaReportedOnce")
                       .Set("Required good block area: Start block", 0)
                       .Set("Required good block area: Number of blocks", 10)
                       .Bad({{{}, {}, {}, {8}}})
                       .Log("Bad block in Required good block area on Skt1")
                       .Report(AlgorithmTypes::READ, 0x8));
    rows.push_back(Row("Fx4RequiredAreaInFlashFx")
                       .Set("Required good block area: Start block", 700)
                       .Set("Required good block area: Number of blocks", 8)
                       .Bad({{{}, {703}, {}, {}}})
                       .Log("Bad block in Required good block area on Skt3")
                       .Report(AlgorithmTypes::READ, 0x2));
    // The FlashFX area's reserve is composite 1015 to 1023 (M = 9): with
    // 1022, 1020, 1018 and 1017 bad only 1016 and 1015 (entries 7 and 8)
    // are free together, and the pair's first entry is at most M - 3 = 6.
    rows.push_back(Row("Fx4HeaderPairAtTheBound")
                       .Bad({{{}, {1022, 1020, 1018, 1017}, {}, {}}})
                       .Log("No free block pair for the FlashFX headers in the reserved area on DUT2 \n")
                       .Report(AlgorithmTypes::READ, 0x2));
    rows.push_back(Row("Fx4BlockZeroReportedOnce")
                       .Bad({{{0}, {}, {}, {}}})
                       .Log("Block 0 is bad on Skt4")
                       .Report(AlgorithmTypes::READ, 0x1));
    rows.push_back(SchemeCase("Fx4NeedsThePartitionCount", kFx4).Fails("Missing parameter: QMP Max Partitions"));
    rows.push_back(Row("Fx4NoPartitions").Set("QMP Max Partitions", 0).Fails("Image Error: Number of Partitions set to 0."));
    rows.push_back(Row("Fx4NoFlashFxArea")
                       .Set("QMP Partition 3 Start", D)
                       .Fails("The last QMP partition starts beyond the device or the image: no FlashFX area"));
    rows.push_back(Row("Fx4SmallPages").Geometry([] {
        rig::SchemeGeometry g;
        g.page_size = 512;
        g.spare_size = 16;
        return g;
    }()).Fails("Only 2048 page devices supportted by this BBM now"));
    return rows;
}

const std::vector<SchemeCase> kRows = Rows();

}  // namespace

INSTANTIATE_TEST_SUITE_P(CompositeFx4, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

rig::Options Opts() {
    rig::Options o;
    o.bad = kFour;
    o.settings = Settings();
    return o;
}

TEST(CompositeFx4, HeaderPagesCarryTheMark) {
    rig::Rig r(Opts());
    BBMgrPtr s = r.SchemeUp(kFx4);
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
            // The copy flag and the FlashFX area's reserve start (415).
            EXPECT_EQ(block == G ? 0x00 : 0xFF, data[d][14]) << d;
            EXPECT_EQ(0x9F, data[d][8]) << d;
            EXPECT_EQ(0x01, data[d][9]) << d;
        }
        // Page 1: the image's own data.
        w.ImageOffsetSet(rig::Rig::Offset(block, 1));
        uint8_t* p1[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 1, mode, p1, w); })) << r.Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(image.data(), p1[0]);
    }
    EXPECT_EQ(0, s->QueryExpOnChipECCState(0));
    EXPECT_EQ(0, s->QueryExpOnChipECCState(700));
    std::vector<uint32_t> phys(4);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_FALSE(r.Run([&] { s->PageDataGet(G + 2, 0, mode, data, w); }));
    EXPECT_FALSE(r.Run([&] { s->BlockNumTranslate(D, phys.data()); }));
    EXPECT_EQ("BlockNumTranslate() blk over range!", r.LastError());
}

// Device block F bad: FlashFX block 0 (composite F + d) is replaced by the
// highest free reserve block (entry 2, below the header pair), and the
// socket passes.
TEST(CompositeFx4, BadFlashFxStartIsReplacedInTheMap) {
    rig::Options o = Opts();
    o.bad = {{{}, {}, {F}, {}}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kFx4);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_TRUE(r.host().fail_reports.empty());
    compositetest::ExpectFlashFxStartReplacedInTheMap(r, *s, G, 2, 0);
    std::vector<uint32_t> phys(4);
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(F + Off, phys.data()); }));
    EXPECT_EQ(D - 3, phys[2]);
    EXPECT_EQ(F, phys[0]);
}

// A short image (the host flags its 64 blocks) with a last partition of
// 40 FlashFX data blocks: the job is the QMP partitions' data within the
// image and the two header blocks; the FlashFX scheme's own header numbers
// (415 and 416, in partition 1's reserve) and the FlashFX area past the
// partition's data stay out.
TEST(CompositeFx4, ShortImageFlagsOnlyTheDataAndTheHeaders) {
    Layout l = kServed;
    l.parts[3].length = 40;
    rig::Options o;
    o.settings = Settings(l);
    rig::Rig r(o);
    for (uint32_t b = 64; b < D; ++b) r.host().BlockFlagSet(1, b, false);
    BBMgrPtr s = r.SchemeUp(kFx4);
    ASSERT_TRUE(s) << r.Errors();
    for (uint32_t b = 0; b < D; ++b) {
        const bool want = (b < 64 && InJob(b, l)) || b == G || b == G + 1;
        EXPECT_EQ(want, r.host().Flag(1, b)) << "block " << b;
    }
    EXPECT_EQ(G + 2, s->NumBlocksProgGet());
}

// The QMP scheme judges the image once the composite's header blocks are
// in the job: on a 256-block device (the last partition's data 44-243, the
// header blocks 251 and 252) image data in the header blocks' pages passes,
// data in the FlashFX area past the last partition's data (the partition's
// reserve in the QMP layout) is refused, and so is data in a QMP reserve.
TEST(CompositeFx4, ImageDataOutsideTheJobIsRefused) {
    const Layout l = {256, 42, {{0, 9, 6}, {10, 29, 15}, {30, 41, 8}, {42, 255, 200}}};
    const uint32_t G = l.G();
    rig::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = l.d;
    struct Case {
        std::vector<uint32_t> data;
        const char* error;  // "" passes
    } cases[] = {
        {{2, 44, 243, G, G + 1}, ""},
        {{2, 245}, "Image block 245 lies in the reserve of partition 3 and holds data"},
        {{9}, "Image block 9 lies in the reserve of partition 0 and holds data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.back());
        rig::Options o;
        o.settings = Settings(l);
        rig::Rig r(o);
        std::vector<uint8_t> image(static_cast<size_t>(G + 2) * rig::kBlockBytes, 0xFF);
        for (uint32_t b : c.data) image[rig::Rig::Offset(b, 1) + 10] = 0x00;
        r.SetImage(std::move(image));
        BBMgrPtr s = r.SchemeUp(kFx4, g);
        if (*c.error) {
            EXPECT_FALSE(s);
            EXPECT_EQ(c.error, r.LastError());
        } else {
            EXPECT_TRUE(s) << r.Errors();
        }
    }
}

TEST(CompositeFx4, InnerSchemesGoLastBuiltFirst) {
    compositetest::ExpectGoneLastBuiltFirst(Opts(), kFx4, "BBMgr_QualcommMPF_21_FX4: dtor\n",
                                            "BBMgr_QualcommMPF_21: dtor\n");
}

TEST(CompositeFx4, FitsThePoolBesideTheAlgorithm) {
    rig::Options o = Opts();
    o.scheme = kFx4;
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_TRUE(r.Destroy());
}

// The job on devices of 256 blocks (a shorter job than the served part's
// 1024): QMP partitions 0-9, 10-29 and 30-41, a FlashFX area of 214 blocks
// from 42 (M = 5, the header blocks image blocks 251 and 252).
TEST(CompositeFx4Job, BothAreasOnFourDevices) {
    const Layout l = {256, 42, {{0, 9, 6}, {10, 29, 15}, {30, 41, 8}, {42, 255, 200}}};
    const uint32_t G = l.G();
    // As kFour: QMP partitions 0 and 1 (one in partition 1's reserve);
    // none; FlashFX user blocks and the top reserve block; a QMP block, a
    // FlashFX block and two FlashFX reserve blocks.
    const Bad4 bad = {{{5, 20, 28}, {}, {43, 142, 255}, {33, 45, 252, 253}}};
    nandjob::JobOptions o;
    o.scheme = kFx4;
    for (const auto& s : Settings(l)) o.settings.push_back(compositetest::NumericSetting(s.first, s.second));
    o.sockets = 0xF;
    o.bad_blocks_given = true;
    for (int d = 0; d < 4; ++d) o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = bad[static_cast<size_t>(d)];
    o.layout = false;
    o.progress = false;
    const uint32_t blocks = G + 2;
    nandjob::Geometry geometry = nandjob::ServedGeometry();
    geometry.blocks = l.d;
    // The blocks out of the job erased (the two in front of device block 0
    // are not the device's and keep their data).
    nandjob::Image image = nandjob::SampleImage(geometry, blocks);
    for (uint32_t n = Off; n < blocks; ++n)
        if (!InJob(n, l))
            std::memset(const_cast<uint8_t*>(image.Page(n, 0)), 0xFF, rig::kBlockBytes);
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        const rig::Placement want = rig::Expected(Fx4Model(l), bad, blocks);
        for (int d = 0; d < 4; ++d)
            if (r.dev(d).config().blocks != l.d) out += "DUT " + std::to_string(d) + " not of 256 blocks\n";
        for (int d = 0; d < 4; ++d)
            for (uint32_t n = 0; n < blocks; ++n) {
                if (!InJob(n, l)) continue;
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = r.dev(d).PageData(want[static_cast<size_t>(d)][n], p);
                    const std::string at = "DUT " + std::to_string(d) + " image block " + std::to_string(n) +
                                           " page " + std::to_string(p);
                    if (have == nullptr) {
                        out += at + " blank\n";
                        break;
                    }
                    if (n >= G && p == 0) {
                        if (have[0] != 0xDB || std::memcmp(have + 2048, kMapMark, 8) != 0)
                            out += at + " not a marked map page\n";
                    } else if (std::memcmp(have, image.Page(n, p), rig::kPageBytes) != 0) {
                        out += at + " differs\n";
                        break;
                    }
                }
            }
        out += r.UnexpectedViolations({});
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ("", out);
    for (int sk = 0; sk < 4; ++sk) EXPECT_TRUE(rep.sockets[static_cast<size_t>(sk)].passed) << sk;
}

}  // namespace
