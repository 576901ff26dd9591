// The base schemes on the rig's table: "None" (image block n on device
// block n, nothing checked), "Skip Bad Blocks" and "Qualcomm MSM6100 style"
// (image block n on the n-th good block, room kept for the definition's
// maximum of bad blocks, the base checks of the bad-block lists).
#include "rig/SchemeTable.h"

namespace {

using rig::kSchemeNone;
using rig::kSchemeQualcomm;
using rig::kSchemeSkip;
using rigtest::SchemeCase;

// Bad blocks that differ per DUT, none within the first 16 blocks on DUT 2.
const std::array<std::vector<uint32_t>, 4> kMixed = {{{3, 500}, {7, 8, 900}, {}, {1, 2, 1000}}};
// Beyond a small image: "None" would write straight over them.
const std::array<std::vector<uint32_t>, 4> kBeyondImage = {{{40, 41}, {}, {100}, {1000}}};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

const SchemeCase kRows[] = {
    SchemeCase("NoneSameNumbers", kSchemeNone)
        .Bad(kMixed)
        .Blocks(rig::kBlocks)
        .Model(rig::SameNumberModel())
        .ProgBlocks(1024)
        .ReadBlocks(1024)
        .Log("Skt4 bad blocks= < 2> 3, 500,")
        .Log("Skt2 bad blocks= < 0>"),
    SchemeCase("NoneChecksNothing", kSchemeNone)
        .Bad({{Range(0, 30), {}, {0}, {}}})
        .Blocks(64)
        .Model(rig::SameNumberModel()),
    // The job erases every block, the factory bad ones too: "None" leaves
    // no block out.
    SchemeCase("NoneEndToEnd", kSchemeNone)
        .Bad(kBeyondImage)
        .Blocks(32)
        .Model(rig::SameNumberModel())
        .EndToEnd(32)
        .AllowBadBlockErase(),

    SchemeCase("SkipNthGood", kSchemeSkip)
        .Bad(kMixed)
        .Blocks(1004)
        .Model(rig::SkipModel())
        .ProgBlocks(1004)
        .ReadBlocks(1004)
        .Log("Skt1 bad blocks= < 3> 1, 2, 1000,")
        .EndToEnd(),
    SchemeCase("SkipToTheLastBlock", kSchemeSkip)
        .Bad({{Range(1004, 20), {}, {0 + 10, 11}, {}}})
        .Blocks(1004)
        .Model(rig::SkipModel()),
    SchemeCase("SkipOnlyActiveSocketsCount", kSchemeSkip)
        .Bad({{{5}, Range(2, 25), {9}, {}}})
        .Active(0xD)
        .Blocks(200)
        .Model(rig::SkipModel()),
    SchemeCase("SkipTooManyBadBlocks", kSchemeSkip)
        .Bad({{{}, {}, Range(100, 21), {4}}})
        .Log("To many bad blocks on Skt2, need:22 blocks")
        .Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("SkipBlockZeroBad", kSchemeSkip)
        .Bad({{{}, {}, {}, {0, 9}}})
        .Log("Block 0 is bad on Skt1")
        .Report(AlgorithmTypes::READ, 0x8),
    // End to end the socket fails at power-up and the others hold the image.
    SchemeCase("SkipBlockZeroBadFailsItsSocketOnly", kSchemeSkip)
        .Bad({{{4}, {}, {}, {0, 9}}})
        .Model(rig::SkipModel())
        .JobFails(0x8)
        .Log("Block 0 is bad on Skt1")
        .Report(AlgorithmTypes::READ, 0x8)
        .EndToEnd(12),
    // A page that fails to program fails its socket only.
    SchemeCase("SkipProgramFailureFailsItsSocketOnly", kSchemeSkip)
        .Bad(kMixed)
        .Model(rig::SkipModel())
        .Fault(rigtest::ProgramFail(2, 10, 5))
        .JobFails(0x4)
        .EndToEnd(12),
    SchemeCase("SkipBlockZeroBadHostStops", kSchemeSkip)
        .Bad({{{0}, {}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("Block 0 is bad on Skt4")
        .Report(AlgorithmTypes::READ, 0x1),

    SchemeCase("QualcommNthGood", kSchemeQualcomm)
        .Bad(kMixed)
        .Blocks(1004)
        .Model(rig::SkipModel())
        .ProgBlocks(1004)
        .EndToEnd(),
    SchemeCase("QualcommTooManyBadBlocks", kSchemeQualcomm)
        .Bad({{Range(300, 21), {}, {}, {}}})
        .Log("To many bad blocks on Skt4, need:22 blocks")
        .Report(AlgorithmTypes::READ, 0x1),
};

// The placement of each DUT does not depend on which other DUTs take part.
const SchemeCase kEveryMask[] = {
    SchemeCase("None", kSchemeNone).Bad(kMixed).Blocks(1024).Model(rig::SameNumberModel()),
    SchemeCase("Skip", kSchemeSkip).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()),
    SchemeCase("Qualcomm", kSchemeQualcomm).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BaseSchemes, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(BaseSchemeMasks, SchemeRows,
                         ::testing::ValuesIn(rigtest::ForMasks(kEveryMask, {0x1, 0x6, 0x9, 0xE})), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(BaseSchemes, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)),
                         rigtest::RowName);
