// "EMP File System for SDKR2A" (0x92): the skip from block 0, blocks 0 and 1
// required good, the special mark in the low bytes of spare words 0, 1, 5.
#include "bbm/BBTestSupport.h"
#include "rig/SchemeTable.h"
#include "support/SpareDataImage.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kEmp = 0x92;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;

using testsupport::SpareDataImage;

const SchemeCase kRows[] = {
    SchemeCase("FourSockets", kEmp)
        .Bad({{{5, 6}, {}, {300, 301, 1023}, {2}}})
        .Blocks(D - M)
        .Model(rig::SkipModel())
        .ProgBlocks(D - M)
        .ReadBlocks(D - M),
    SchemeCase("IfbsBad", kEmp)
        .Bad({{{}, {}, {1}, {}}})
        .Log("\tIFBS block of DUT3\tis bad\n")
        .Report(AlgorithmTypes::READ, 0x4),
    // Block 0: the framework's line and the file system's.
    SchemeCase("MbbsBad", kEmp)
        .Bad({{{0, 1}, {}, {}, {}}})
        .Log("Block 0 is bad on Skt4")
        .Log("\tMBBS block of DUT1\tis bad\n")
        .Log("\tIFBS block of DUT1\tis bad\n")
        .Report(AlgorithmTypes::READ, 0x1)
        .Report(AlgorithmTypes::READ, 0x1)
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("MbbsBadHostStops", kEmp)
        .Bad({{{}, {0}, {}, {}}})
        .Answers({1, 0})
        .ScanStops()
        .Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x2),
    // The image mark check on: every page holds data at spare bytes 1 to
    // 7 and keeps byte 0 erased, which the mark accepts (bad only where
    // bytes 0, 1 and 5 all differ; byte 0 is the device's own mark).
    SchemeCase("Job", kEmp)
        .Bad({{{5, 6}, {}, {9}, {3}}})
        .JobImage([] { return SpareDataImage(16); }, 16)
        .EndToEnd(16),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Emp, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Emp, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)), rigtest::RowName);

namespace bbtest {
namespace {

struct EmpTable {
    bool device_mark;
    std::vector<uint16_t> codes;
};

class EmpMarkTable : public SchemeTest, public ::testing::WithParamInterface<EmpTable> {};

// Words 0, 1 and 5 in their low byte; with the device's own mark told at
// word 0, that mark decides alone (all three differing implies it differs).
TEST_P(EmpMarkTable, Codes) {
    BBMgrPtr s = BuildById(kEmp);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->HasSpecialBBmark());
    EXPECT_EQ(nullptr, s->GetSpecialBBmark());
    if (GetParam().device_mark) s->DeviceMarkSet(0, 4);
    NoRaise([&] { s->Initialize(); });
    const unsigned short* t = s->GetSpecialBBmark();
    ASSERT_NE(nullptr, t);
    for (size_t i = 0; i < GetParam().codes.size(); ++i) EXPECT_EQ(GetParam().codes[i], t[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Emp, EmpMarkTable,
                         ::testing::Values(EmpTable{false, {3, 3, 0, 0, 0, 3, 15}},
                                           EmpTable{true, {4, 0, 0, 0, 0, 0, 15}}));

TEST_F(SchemeTest, EmpMarkTableWithoutHostMemoryRaises) {
    BBMgrPtr s = BuildById(kEmp);
    ASSERT_TRUE(s);
    host.mem_alloc_failures = 3;
    sim::HostException e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(static_cast<unsigned>(EXC_GENERAL), e.code);
    EXPECT_EQ(nullptr, s->GetSpecialBBmark());
}

}  // namespace
}  // namespace bbtest
