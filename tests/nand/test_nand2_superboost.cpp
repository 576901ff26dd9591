// Super-Boost: image pages stream from the host's mass storage through the
// page RAM; fresh and repeated streams, failures, blocks outside the job,
// and schemes that cannot run this way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "KnobScheme.h"
#include "stdnand.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/TestDevices.h"
#include "rig/Rig.h"

using namespace nand2test;
using rig::Path;
using rig::PathName;
using rig::Rig;

namespace {

class SbRun : public ::testing::Test {
protected:
    void SetUp() override { Begin(rig::kSchemeSkip); }
    void Begin(uint32_t scheme) {
        rig::Options o;
        o.path = Path::kSuperBoost;
        o.scheme = scheme;
        o.bad = {{{3}, {}, {5, 6}, {}}};
        rig = std::make_unique<Rig>(o);
        ASSERT_TRUE(rig->Start()) << rig->LastError();
        rig->MakeImage(WINDOW, 99);
    }
    static const uint32_t WINDOW = 12;
    std::unique_ptr<Rig> rig;
};

}  // namespace

TEST_F(SbRun, ProgramsInSuccessiveWindows) {
    EXPECT_EQ(rig->Program(rig->Window(0, 5)), OP_PASS) << rig->LastError();
    EXPECT_EQ(rig->Program(rig->Window(5, 7)), OP_PASS) << rig->LastError();
    EXPECT_EQ(rig->CompareDevices(0, WINDOW), "");
    EXPECT_EQ(rig->Verify(rig->Window(0, WINDOW)), OP_PASS);
    EXPECT_TRUE(rig->board().violations.empty());
    EXPECT_TRUE(rig->host().fail_reports.empty());
}

// The verify right after the program of the same window is not a fresh
// stream: no pass through the rest of the window, and a failing page the
// host does not let pass ends it failed.
TEST_F(SbRun, VerifyAfterProgramIsARepeatedStream) {
    ASSERT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PASS);
    rig->programmer().ClearDebugText();
    rig->host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    rig->dev(1).InjectBitFlips(rig->DeviceBlock(1, 8), 30, {3});
    EXPECT_EQ(rig->Verify(rig->Window(0, WINDOW)), OP_VERIFY_FAIL);
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(rig->host().fail_reports[0].mask, 0x2u);
    EXPECT_EQ(rig->host().fail_reports[0].address, (8u << 12) | 30);
    EXPECT_TRUE(rig->DebugHas("StdNand::PV_SB: runnning Seek\n"));
    EXPECT_FALSE(rig->DebugHas("Calc CRC"));
    EXPECT_TRUE(rig->board().violations.empty());
}

// On a fresh stream a failure the host does not let pass ends the run
// failed; the rest of the window still passes through the page RAM so the
// stream ends where the host expects it.
TEST_F(SbRun, FreshStreamFailureWithStopEndsFailed) {
    rig->host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    rig->dev(0).InjectProgramFail(rig->DeviceBlock(0, 2), 5);
    EXPECT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PROGRAM_FAIL);
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(rig->host().fail_reports[0].address, (2u << 12) | 5);
    EXPECT_TRUE(rig->DebugHas("StdNand::Program_SB() blk 3 to 11 - Calc CRC\n"));
    EXPECT_TRUE(rig->board().violations.empty());
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig->dev(d).IsPageErased(rig->DeviceBlock(d, 3), 0));
    // The next program of the window starts from the stream again.
    rig->dev(0).ClearFaults();
    rig->host().SetFailPolicy(sim::SimHost::FailPolicy::kGoOnWhileActive);
}

// A block outside the job still has its pages in the stream: the blocks
// after it get their own data.
TEST_F(SbRun, BlockOutsideTheJobKeepsTheStreamInStep) {
    rig->host().BlockFlagSet(1, 4, false);
    EXPECT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PASS) << rig->LastError();
    EXPECT_EQ(rig->CompareDevices(0, WINDOW), "");
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig->dev(d).IsPageErased(rig->DeviceBlock(d, 4), 0));
    EXPECT_EQ(rig->Verify(rig->Window(0, WINDOW)), OP_PASS);
    EXPECT_TRUE(rig->board().violations.empty());
}

TEST(SbScheme, OwnCommonBufferIsRefused) {
    TestSchemeKnobs::Reset().own_common = true;
    rig::Options o;
    o.path = Path::kSuperBoost;
    o.scheme = TestScheme::ID;
    Rig rig(o);
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    rig.MakeImage(2, 1);
    EXPECT_EQ(rig.Program(rig.Window(0, 2)), -1);
    EXPECT_EQ(rig.host().errors.back().code, static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(rig.LastError(), "buf_p != data_pp[0]");
    EXPECT_TRUE(rig.DebugHas("This special BBM might can't run with SB\n"));
}

TEST(SbScheme, PerSocketPageThatIgnoresItsWindowIsRefused) {
    TestSchemeKnobs& k = TestSchemeKnobs::Reset();
    k.per_socket = true;
    k.ps_block = 1;
    k.ps_page = 2;
    for (auto& v : k.ps_data) v.assign(rig::kPageBytes, 0x5A);
    rig::Options o;
    o.path = Path::kSuperBoost;
    o.scheme = TestScheme::ID;
    Rig rig(o);
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    rig.MakeImage(2, 1);
    const size_t live = rig.host().LiveAllocations();
    EXPECT_EQ(rig.Program(rig.Window(0, 2)), -1);
    EXPECT_EQ(rig.host().errors.back().code, static_cast<unsigned>(EXC_UNSUPPORTED));
    EXPECT_EQ(rig.LastError(), "SB not compatible with this BBM\n");
    EXPECT_TRUE(rig.DebugHas("blk_idx = #1 page_idx = #2 i = 0x"));
    EXPECT_EQ(rig.host().LiveAllocations(), live);
}
