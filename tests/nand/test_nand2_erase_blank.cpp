// Erase (whole device and scheme-translated) and blank check on the
// processor path and on the page state machine.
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

rig::Options Options(Path path, uint32_t scheme = rig::kSchemeSkip) {
    rig::Options o;
    o.path = path;
    o.scheme = scheme;
    o.bad = {{{40}, {41}, {}, {42, 43}}};
    return o;
}

// Writes a page of zeros straight into the device (set-up, no host call).
void Dirty(Rig& rig, int dut, uint32_t device_block, uint32_t page) {
    rig.dev(dut).WritePage(device_block, page, std::vector<uint8_t>(rig::kPageBytes, 0));
}

// Only blocks [first, end) take part in blank check and program (list 1)
// and erase (list 0).
void JobBlocks(Rig& rig, uint32_t first, uint32_t end) {
    for (uint32_t b = 0; b < rig::kBlocks; ++b) {
        rig.host().BlockFlagSet(0, b, b >= first && b < end);
        rig.host().BlockFlagSet(1, b, b >= first && b < end);
    }
}

}  // namespace

class EraseBlank : public ::testing::TestWithParam<Path> {};

TEST_P(EraseBlank, BlankCheckPassesErasedDevicesAndFailsAProgrammedPage) {
    Rig rig(Options(GetParam()));
    ASSERT_TRUE(rig.Start());
    JobBlocks(rig, 30, 50);
    EXPECT_EQ(rig.BlankCheck(), OP_PASS);
    EXPECT_TRUE(rig.host().fail_reports.empty());

    // A programmed page in a flagged block fails its socket only (the host
    // takes it out and the check goes on); one outside the job is not seen.
    Dirty(rig, 2, rig.DeviceBlock(2, 45), 7);
    Dirty(rig, 1, rig.DeviceBlock(1, 60), 0);
    EXPECT_EQ(rig.BlankCheck(), OP_PASS);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].op, AlgorithmTypes::BLANK_CHECK);
    EXPECT_EQ(rig.host().fail_reports[0].mask, 0x4u);
    EXPECT_EQ(rig.host().fail_reports[0].address, (45u << 12) | 7);
    EXPECT_FALSE(rig.host().SocketActive(2));
}

TEST_P(EraseBlank, BlankCheckStopsWhenTheHostSaysSo) {
    Rig rig(Options(GetParam()));
    ASSERT_TRUE(rig.Start());
    JobBlocks(rig, 30, 50);
    rig.host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    Dirty(rig, 0, rig.DeviceBlock(0, 33), 63);
    EXPECT_EQ(rig.BlankCheck(), OP_BLANK_FAIL);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].mask, 0x1u);
}

TEST_P(EraseBlank, EraseSparesBadBlocksOnTheirSocketsOnly) {
    Rig rig(Options(GetParam()));
    ASSERT_TRUE(rig.Start());
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : {0u, 40u, 41u, 42u, 43u, 1010u}) Dirty(rig, d, b, 5);
    rig.host().calls.clear();
    EXPECT_EQ(rig.Erase(), OP_PASS);
    EXPECT_EQ(rig.UnexpectedViolations(), "");
    for (int d = 0; d < 4; ++d) {
        for (uint32_t b : {0u, 40u, 41u, 42u, 43u, 1010u}) {
            const bool bad = std::find(rig.Bad(d).begin(), rig.Bad(d).end(), b) != rig.Bad(d).end();
            EXPECT_EQ(rig.dev(d).IsPageErased(b, 5), !bad) << "DUT " << d << " block " << b;
        }
    }
    // Block 41 is bad on DUT 1 (socket 3): that socket sat out and came back.
    const auto& c = rig.host().calls;
    auto out = std::find(c.begin(), c.end(), "SocketStateSet(4,3)");
    ASSERT_NE(out, c.end());
    EXPECT_NE(std::find(out, c.end(), "SocketStateSet(1,3)"), c.end());
    EXPECT_TRUE(rig.host().SocketActive(3));
}

TEST_P(EraseBlank, EraseFailureReportsTheBlock) {
    Rig rig(Options(GetParam()));
    ASSERT_TRUE(rig.Start());
    rig.dev(3).InjectEraseFail(100);
    EXPECT_EQ(rig.Erase(), OP_PASS);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].op, AlgorithmTypes::ERASE);
    EXPECT_EQ(rig.host().fail_reports[0].mask, 0x8u);
    EXPECT_EQ(rig.host().fail_reports[0].address, 100u << 12);
    EXPECT_TRUE(
        rig.DebugHas("StdNand::EraseBlock(): Erase fail on logblock = #100, die blocks num: DUT1=#100, "
                     "DUT2=#100, DUT3=#100, DUT4=#100\n"));
}

// A failure the host does not let pass ends the erase failed, also on a
// block where another socket sat out because the block is bad there.
TEST_P(EraseBlank, EraseFailureNextToABadBlockIsNotIgnored) {
    Rig rig(Options(GetParam()));
    ASSERT_TRUE(rig.Start());
    rig.host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    rig.dev(2).InjectEraseFail(40);  // block 40 is bad on DUT 0
    EXPECT_EQ(rig.Erase(), OP_ERASE_FAIL);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].mask, 0x4u);
    EXPECT_TRUE(rig.host().SocketActive(4));  // DUT 0 came back
}

TEST_P(EraseBlank, AbortEndsEraseAndBlankCheck) {
    Rig rig(Options(GetParam()));
    ASSERT_TRUE(rig.Start());
    rig.host().AbortAfterChecks(rig.host().sys_evt_checks + 10);
    EXPECT_EQ(rig.Erase(), OP_ABORTED);
    rig.host().AbortAfterChecks(rig.host().sys_evt_checks + 10);
    EXPECT_EQ(rig.BlankCheck(), OP_ABORTED);
}

INSTANTIATE_TEST_SUITE_P(Paths, EraseBlank, ::testing::Values(Path::kProcessor, Path::kStateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

// Blocks the scheme does not program are erased whatever the host's erase
// list says; "None" erases bad blocks too.
TEST(EraseSkip, BlocksBeyondTheSchemeCountAreAlwaysErased) {
    Rig rig(Options(Path::kProcessor, rig::kSchemeSkip));
    ASSERT_TRUE(rig.Start());
    JobBlocks(rig, 0, 0);
    for (uint32_t b : {1003u, 1004u, 1023u}) Dirty(rig, 0, b, 0);
    EXPECT_EQ(rig.Erase(), OP_PASS);
    EXPECT_FALSE(rig.dev(0).IsPageErased(1003, 0));
    EXPECT_TRUE(rig.dev(0).IsPageErased(1004, 0));
    EXPECT_TRUE(rig.dev(0).IsPageErased(1023, 0));
}

TEST(EraseNone, BadBlocksAreErasedUnderNone) {
    Rig rig(Options(Path::kProcessor, rig::kSchemeNone));
    ASSERT_TRUE(rig.Start());
    JobBlocks(rig, 40, 41);
    EXPECT_EQ(rig.Erase(), OP_PASS);
    // The device refuses an erase of its factory bad block and records it.
    ASSERT_EQ(rig.dev(0).violations().size(), 1u);
    EXPECT_EQ(rig.dev(0).violations()[0].block, 40u);
}

// The state-machine blank check examines pages 0 to n - 1 by "Verify Level".
TEST(BlankCheckSm, VerifyLevelLimitsTheCheckedPages) {
    rig::Options o = Options(Path::kStateMachine);
    Rig rig(o);
    rig.host().SetSetting("Verify Level", 50);
    ASSERT_TRUE(rig.Start());
    JobBlocks(rig, 10, 11);
    Dirty(rig, 1, rig.DeviceBlock(1, 10), 32);
    EXPECT_EQ(rig.BlankCheck(), OP_PASS);
    EXPECT_TRUE(rig.host().fail_reports.empty());
    EXPECT_TRUE(rig.DebugHas("StdNand::BlankCheck_SM() - Checking 32 device pages per device block\n"));
    Dirty(rig, 1, rig.DeviceBlock(1, 10), 31);
    EXPECT_EQ(rig.BlankCheck(), OP_PASS);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].address, (10u << 12) | 31);
    EXPECT_TRUE(rig.DebugHas("BlankCheck fail, blk 10, page 31\n"));
}

// A scheme that disturbs the blank check names per block the sockets that
// check it.
TEST(BlankCheckScheme, NullPageDataLeavesASocketOut) {
    TestSchemeKnobs& k = TestSchemeKnobs::Reset();
    k.disturb_blank = true;
    k.db_block = 7;
    k.db_null_duts = 0x8;  // socket 1
    rig::Options o = Options(Path::kProcessor, TestScheme::ID);
    Rig rig(o);
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    JobBlocks(rig, 6, 9);
    Dirty(rig, 3, rig.DeviceBlock(3, 7), 2);  // not checked there
    Dirty(rig, 0, rig.DeviceBlock(0, 7), 3);  // checked
    EXPECT_EQ(rig.BlankCheck(), OP_PASS);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].mask, 0x1u);
    EXPECT_EQ(rig.host().fail_reports[0].address, (7u << 12) | 3);
    EXPECT_TRUE(rig.host().SocketActive(1));
}
