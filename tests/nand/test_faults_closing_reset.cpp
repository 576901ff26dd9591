// Which result the host gets when the closing reset of an operation fails
// after the operation was aborted: the reset failure's own result, not
// OP_ABORTED.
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

enum class Op { kErase, kBlankCheck, kProgram, kVerify, kRead };

struct Case {
    const char* name;
    Path path;
    Op op;
    OP_RESULT_E expected;
};

class ClosingResetFails : public ::testing::TestWithParam<Case> {};

TEST_P(ClosingResetFails, AfterAnAbortGivesTheResetFailure) {
    const Case c = GetParam();
    // The erase resets at its end only with ResetFlags 0x8.
    DEVPARMS parms =
        c.path == Path::kProcessor ? TOS_TY9A0A111582KA_TFBGA130_DevParms : sim::testdev::SmPathDevParms;
    parms.ResetFlags |= 0x8;
    rig::Options o;
    o.path = c.path;
    o.parms = &parms;
    o.params = c.path == Path::kProcessor ? &TOS_TY9A0A111582KA_TFBGA130_Params : &sim::testdev::SmPathParams;
    Rig rig(o);
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    const uint32_t blocks = 3;
    rig.MakeImage(blocks, 0xC105E);
    if (c.op == Op::kVerify) {
        ASSERT_EQ(rig.Program(rig.Window(0, blocks)), OP_PASS) << rig.LastError();
    }

    // From the operation's first block look-up on: every device hangs in its
    // next reset, the host stops at the first failure report and asks the
    // operation to abort at its next check.
    bool armed = false;
    auto arm = [&] {
        if (armed) return;
        armed = true;
        for (int d = 0; d < 4; ++d) rig.dev(d).InjectStuckBusy(sim::SimNandDevice::kStuckReset);
        rig.host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
        rig.host().AbortAfterChecks(rig.host().sys_evt_checks + 1);
    };
    rig.host().block_flag_observer = [&](int, uint32_t) { arm(); };
    if (c.op == Op::kRead) arm();  // the read asks for no block flags

    int result = -1;
    switch (c.op) {
        case Op::kErase: result = rig.Erase(); break;
        case Op::kBlankCheck: result = rig.BlankCheck(); break;
        case Op::kProgram: result = rig.Program(rig.Window(0, blocks)); break;
        case Op::kVerify: result = rig.Verify(rig.Window(0, blocks)); break;
        case Op::kRead: {
            std::vector<uint8_t> back(rig.image.size());
            ImagePageInfo w = rig.Window(0, blocks);
            w.beg_data_p = back.data();
            w.end_data_p = back.data() + back.size() - 1;
            w.src_kind = IPI_SRC_BUFFER;
            result = rig.Read(w);
            break;
        }
    }
    EXPECT_TRUE(armed);
    EXPECT_EQ(result, c.expected) << rig.LastError();
    // The hanging reset was reported to the host.
    ASSERT_FALSE(rig.host().fail_reports.empty());
    EXPECT_EQ(rig.host().fail_reports.back().op, AlgorithmTypes::READ);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ClosingResetFails,
    ::testing::Values(Case{"EraseStd", Path::kProcessor, Op::kErase, OP_ERASE_FAIL},
                      Case{"BlankCheckStd", Path::kProcessor, Op::kBlankCheck, OP_DEVICE_FAIL},
                      Case{"BlankCheckSM", Path::kStateMachine, Op::kBlankCheck, OP_BLANK_FAIL},
                      Case{"ProgramStd", Path::kProcessor, Op::kProgram, OP_PROGRAM_FAIL},
                      Case{"ProgramSM", Path::kStateMachine, Op::kProgram, OP_PROGRAM_FAIL},
                      Case{"VerifyStd", Path::kProcessor, Op::kVerify, OP_VERIFY_FAIL},
                      Case{"VerifySM", Path::kStateMachine, Op::kVerify, OP_VERIFY_FAIL},
                      Case{"ProgramSB", Path::kSuperBoost, Op::kProgram, OP_PROGRAM_FAIL},
                      Case{"VerifySB", Path::kSuperBoost, Op::kVerify, OP_VERIFY_FAIL},
                      Case{"Read", Path::kProcessor, Op::kRead, OP_DEVICE_FAIL}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
