// Program, verify and read end to end: device contents under the schemes'
// block translation on the three paths, program failures, bit errors in
// verify, and the image that does not fit the scheme.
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

const std::array<std::vector<uint32_t>, 4> FACTORY_BAD = {{{3, 500}, {7, 8, 900}, {}, {1, 2, 1000}}};

rig::Options Options(Path path, uint32_t scheme) {
    rig::Options o;
    o.path = path;
    o.scheme = scheme;
    o.bad = FACTORY_BAD;
    return o;
}

}  // namespace

// The whole device on each path: tests/rig/test_whole_device.cpp.

class PathTest : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        rig = std::make_unique<Rig>(Options(GetParam(), rig::kSchemeSkip));
        ASSERT_TRUE(rig->Start()) << rig->LastError();
        rig->MakeImage(WINDOW, 77);
    }
    static const uint32_t WINDOW = 12;
    std::unique_ptr<Rig> rig;
};

// A page program that fails on one socket is reported once, at the failing
// page's own address; the other sockets complete byte-exact.
TEST_P(PathTest, ProgramFailureIsReportedOnceAtItsPage) {
    const int dut = 1;
    const uint32_t block = 5, page = 17;
    rig->dev(dut).InjectProgramFail(rig->DeviceBlock(dut, block), page);

    EXPECT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PASS) << rig->LastError();
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    const sim::FailReport& r = rig->host().fail_reports[0];
    EXPECT_EQ(r.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(r.mask, 1u << dut);
    EXPECT_EQ(r.address, (block << 12) | page);
    EXPECT_EQ(rig->CompareDevices(0, WINDOW, 0xF & ~(1u << dut)), "");
}

// The same failure on the last page of the run, found by the closing check.
TEST_P(PathTest, FailureOnTheLastPageKeepsItsAddress) {
    const int dut = 3;
    const uint32_t block = WINDOW - 1, page = rig::kPages - 1;
    rig->dev(dut).InjectProgramFail(rig->DeviceBlock(dut, block), page);

    EXPECT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PASS) << rig->LastError();
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].address, (block << 12) | page);
    EXPECT_EQ(rig->host().fail_reports[0].mask, 1u << dut);
}

TEST_P(PathTest, HostStopEndsTheRunFailed) {
    rig->host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    rig->dev(2).InjectProgramFail(rig->DeviceBlock(2, 4), 3);
    EXPECT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PROGRAM_FAIL) << rig->LastError();
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].address, (4u << 12) | 3);
    // Nothing past the failing block was written.
    EXPECT_TRUE(rig->dev(0).IsPageErased(rig->DeviceBlock(0, 6), 0));
}

// Bit flips within the page allowance pass; one over fails exactly that
// socket at the page's address.
TEST_P(PathTest, VerifyToleratesTheAllowedBitErrors) {
    ASSERT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PASS);
    // A new job set-up with the allowance.
    rig->host().SetSetting("Error bits allowed in one page", 2);
    ASSERT_TRUE(rig->host()
                    .Call([&] {
                        rig->nand()->PowerDown();
                        rig->nand()->Initialize();
                        rig->nand()->PowerUp();
                    })
                    .has_value())
        << rig->LastError();

    const uint32_t block = 6, page = 9;
    rig->dev(1).InjectBitFlips(rig->DeviceBlock(1, block), page, {100, 5000});
    rig->dev(2).InjectBitFlips(rig->DeviceBlock(2, 2), 40, {8, 9});
    EXPECT_EQ(rig->Verify(rig->Window(0, WINDOW)), OP_PASS);
    EXPECT_TRUE(rig->host().fail_reports.empty());

    rig->dev(1).ClearFaults();
    rig->dev(1).InjectBitFlips(rig->DeviceBlock(1, block), page, {100, 5000, 16000});
    EXPECT_EQ(rig->Verify(rig->Window(0, WINDOW)), OP_PASS);
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(rig->host().fail_reports[0].mask, 0x2u);
    EXPECT_EQ(rig->host().fail_reports[0].address, (block << 12) | page);
    EXPECT_TRUE(rig->Logged("Verify blk 6 page 9 - fail Skt3 (3 bit-errors)"));
}

TEST_P(PathTest, VerifyWithoutAllowanceFailsOnOneBit) {
    ASSERT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_PASS);
    rig->host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    rig->dev(3).InjectBitFlips(rig->DeviceBlock(3, 3), 0, {7});
    EXPECT_EQ(rig->Verify(rig->Window(0, WINDOW)), OP_VERIFY_FAIL);
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].mask, 0x8u);
    EXPECT_EQ(rig->host().fail_reports[0].address, 3u << 12);
    for (const auto& line : rig->host().evtlog) EXPECT_EQ(line.find("Dut#"), std::string::npos) << line;
}

TEST_P(PathTest, AbortEndsTheRun) {
    rig->host().AbortAfterChecks(rig->host().sys_evt_checks + 4);
    EXPECT_EQ(rig->Program(rig->Window(0, WINDOW)), OP_ABORTED);
    EXPECT_TRUE(rig->dev(0).IsPageErased(rig->DeviceBlock(0, WINDOW - 1), 0));
    rig->host().AbortAfterChecks(rig->host().sys_evt_checks + 4);
    EXPECT_EQ(rig->Verify(rig->Window(0, WINDOW)), OP_ABORTED);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::Values(Path::kProcessor, Path::kStateMachine, Path::kSuperBoost),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

// Read gives back, socket by socket, what verify compared.
TEST(ReadBack, ReturnsWhatVerifyCompared) {
    Rig rig(Options(Path::kProcessor, rig::kSchemeSkip));
    ASSERT_TRUE(rig.Start());
    rig.MakeImage(6, 3);
    ASSERT_EQ(rig.Program(rig.Window(0, 6)), OP_PASS);
    ASSERT_EQ(rig.Verify(rig.Window(0, 6)), OP_PASS);
    const std::vector<uint8_t> programmed = rig.image;
    for (int socket : {1, 4}) {
        rig.host().read_socket = socket;
        std::fill(rig.image.begin(), rig.image.end(), 0);
        EXPECT_EQ(rig.Read(rig.Window(0, 6)), OP_PASS);
        EXPECT_TRUE(rig.image == programmed) << "socket " << socket;
    }
}

// Image data beyond the blocks the scheme places (device blocks less the
// reserve) are refused instead of dropped.
class TooLarge : public ::testing::TestWithParam<Path> {};

TEST_P(TooLarge, DataBeyondTheSchemeCountIsRefused) {
    Rig rig(Options(GetParam(), rig::kSchemeSkip));
    ASSERT_TRUE(rig.Start());
    rig.MakeImage(rig::kBlocks, 11, rig::kBlocks - rig::kSkipReserve + 1);  // block 1004 holds data
    const uint32_t first = rig::kBlocks - 30;
    EXPECT_EQ(rig.Program(rig.Window(first, 30)), -1);
    ASSERT_FALSE(rig.host().errors.empty());
    EXPECT_EQ(rig.host().errors.back().code, static_cast<unsigned>(EXC_IMAGE_TOO_LARGE));
    EXPECT_EQ(rig.LastError(),
              "Image block 1004 holds data, but the bad block scheme places only 1004 blocks on the device");
}

TEST_P(TooLarge, ErasedTailPasses) {
    Rig rig(Options(GetParam(), rig::kSchemeSkip));
    ASSERT_TRUE(rig.Start());
    rig.MakeImage(rig::kBlocks, 11, rig::kBlocks - rig::kSkipReserve);
    const uint32_t first = rig::kBlocks - 30;
    EXPECT_EQ(rig.Program(rig.Window(first, 30)), OP_PASS) << rig.LastError();
    EXPECT_EQ(rig.CompareDevices(first, rig::kBlocks - rig::kSkipReserve), "");
    if (GetParam() == Path::kSuperBoost) {
        EXPECT_TRUE(rig.DebugHas("StdNand::Program_SB() blk 1004 to 1023 - Calc CRC\n"));
        EXPECT_TRUE(rig.board().violations.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, TooLarge, ::testing::Values(Path::kProcessor, Path::kStateMachine, Path::kSuperBoost),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

// In a program-and-verify job with "Verify After Programming" the verify
// still compares: the program run's interleaved compare results are never
// read, so skipping would pass data nobody checked.
TEST(VerifyAfterProgramming, TheSeparateVerifyStillCompares) {
    Rig rig(Options(Path::kStateMachine, rig::kSchemeSkip));
    rig.host().SetSetting("Verify After Programming", 1);
    rig.host().SetCurOpCode(CUR_OP_PROGRAM_VERIFY);
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    rig.MakeImage(4, 21);
    ASSERT_EQ(rig.Program(rig.Window(0, 4)), OP_PASS);
    rig.host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    rig.dev(0).InjectBitFlips(rig.DeviceBlock(0, 1), 1, {77});
    EXPECT_EQ(rig.Verify(rig.Window(0, 4)), OP_VERIFY_FAIL);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].address, (1u << 12) | 1);
    EXPECT_FALSE(rig.DebugHas("Skip separate Verify"));
}
