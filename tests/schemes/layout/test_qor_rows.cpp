// "QOR No Map style" (0x7f) and "QOR No Map Config style" (0xa9): only the
// boot area takes part; each bad data block is replaced by the next good
// block from the top of the boot area downwards.
#include "LayoutTestUtil.h"
#include "rig/SchemeTable.h"

namespace {

using layouttest::IsIn;
using layouttest::Range;
using rigtest::SchemeCase;

const uint32_t kQor = 0x7f;
const uint32_t kQorConfig = 0xa9;

// Data blocks [0, B - R) in place; the k-th bad one on the k-th good block
// counted down from B - 1 (kNoBlock when the reserve is used up).
rig::Model QorModel(uint32_t B, uint32_t R) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        int64_t next = B - 1;
        for (uint32_t j = 0; j < blocks && j < B - R; ++j) {
            if (!IsIn(bad, j)) {
                out[j] = j;
                continue;
            }
            while (next >= int64_t(B - R) && IsIn(bad, static_cast<uint32_t>(next))) --next;
            if (next < int64_t(B - R)) out[j] = j;  // socket refused: the map keeps the block
            else out[j] = static_cast<uint32_t>(next--);
        }
        return out;
    };
}

rig::SchemeGeometry Geo(uint32_t main, uint32_t pages, uint32_t max_bad = rig::kSkipReserve,
                        uint32_t blocks = rig::kBlocks) {
    rig::SchemeGeometry g;
    g.page_size = main;
    g.spare_size = main / 32;
    g.pages_per_block = pages;
    g.blk_bad_max = max_bad;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    return g;
}

// Bad data block 5; 5 and 6 with 511 bad; none; data and reserve blocks and
// blocks above the boot area.
const std::array<std::vector<uint32_t>, 4> kFour = {{{5}, {5, 6, 511}, {}, {100, 479, 480, 500, 700, 900}}};

const SchemeCase kRows[] = {
    SchemeCase("NoMapFourSockets", kQor)
        .Bad(kFour)
        .Blocks(480)
        .Model(QorModel(512, 32))
        .ProgBlocks(480)
        .ReadBlocks(480)
        .Flag(1, 479, true)
        .Flag(1, 480, false)
        .Flag(1, 511, false)
        .Flag(1, 1023, false),
    SchemeCase("ConfigFourSockets", kQorConfig).Bad(kFour).Blocks(480).Model(QorModel(512, 32)).ProgBlocks(480),
    // The geometry of 4096-byte pages: B = 256, R = 16, 2048 blocks.
    SchemeCase("NoMap4kPages", kQor)
        .Geometry(Geo(4096, 64, 20, 2048))
        .Bad({{{3, 255}, {}, {16, 17, 254, 1000}, {239}}})
        .Blocks(240)
        .Model(QorModel(256, 16))
        .ProgBlocks(240)
        .Flag(1, 240, false)
        .Flag(1, 2047, false),
    SchemeCase("NoMap512Pages", kQor)
        .Geometry(Geo(512, 32, 40))
        .Bad({{{1000}, {}, {2, 3}, {}}})
        .Blocks(992)
        .Model(QorModel(1024, 32)),
    // Every listed block counts for the plain style, only the boot area's
    // for the configurable one.
    SchemeCase("NoMapTooMany", kQor)
        .Geometry(Geo(2048, 64, 40))
        .Bad({{{}, {}, Range(600, 33), {}}})
        .Log("Too many bad blocks in SKT2 (33 bad blks)")
        .Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("ConfigBadBlocksAboveTheBootArea", kQorConfig)
        .Geometry(Geo(2048, 64, 40))
        .Bad({{{}, {}, Range(600, 33), {7}}})
        .Blocks(480)
        .Model(QorModel(512, 32)),
    SchemeCase("ConfigTooManyInBootArea", kQorConfig)
        .Geometry(Geo(2048, 64, 40))
        .Bad({{{}, Range(10, 33), {}, {}}})
        .Log("Too many bad blocks in Boot Storage Area of SKT3 (33 bad blks)")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("ConfigAllowedSetting", kQorConfig)
        .Geometry(Geo(2048, 64, 40))
        .Set("# of Allowable Bad Blocks in Boot Area", 2)
        .Bad({{{1, 2, 3}, {}, {}, {}}})
        .Log("Too many bad blocks in Boot Storage Area of SKT4 (3 bad blks)")
        .Report(AlgorithmTypes::READ, 0x1),
    // An allowance above the reserve: the socket whose replacements run out
    // fails, the others are served.
    SchemeCase("ConfigReplacementsOutrunTheReserve", kQorConfig)
        .Geometry(Geo(2048, 64, 40))
        .Set("# of Allowable Bad Blocks in Boot Area", 40)
        .Bad({{{}, {}, {9}, Range(20, 33)}})
        .Blocks(480)
        .Model(QorModel(512, 32))
        .Log("Too many bad blocks in Device SKT1")
        .Report(AlgorithmTypes::READ, 0x8),
    SchemeCase("GeometryNotInTable", kQor)
        .Geometry(Geo(2048, 128))
        .Fails("Device with these parameters is not found in table"),
    SchemeCase("Job", kQor).Bad({{{5}, {5, 6, 511}, {}, {2, 510}}}).Blocks(16).Model(QorModel(512, 32)).EndToEnd(16),
    SchemeCase("ConfigJob", kQorConfig)
        .Bad({{{}, {1}, {3, 511}, {}}})
        .Blocks(16)
        .Model(QorModel(512, 32))
        .EndToEnd(16),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Qor, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Qor, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)), rigtest::RowName);

namespace {

// A geometry the boot-area table lacks: the half-built scheme gives its pool
// slot back.
TEST(Qor, ConstructorRaiseReturnsThePoolSlot) {
    for (uint32_t id : {kQor, kQorConfig}) {
        rig::Rig r;
        const int before = LM_Phapi::pPSCurPtrNum;
        SchemeCase row("t", id);
        row.Geometry(Geo(512, 64));
        rigtest::BuiltScheme b = rigtest::BuildRow(row);
        EXPECT_FALSE(b.scheme);
        EXPECT_TRUE(b.raised);
        EXPECT_EQ(before, LM_Phapi::pPSCurPtrNum);
        EXPECT_EQ("Device with these parameters is not found in table", b.rig->LastError());
    }
}

}  // namespace
