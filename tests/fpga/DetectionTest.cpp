// FPGA variant detection: the variant lines, the revision limits and the
// capabilities each variant gives.
#include <gtest/gtest.h>

#include "FpgaFixture.h"

using namespace fpgatest;

namespace {

// Runs the driver's Initialize against a simulated board that reports a chosen FPGA version and
// revision, then checks the log lines, the errors raised and the capability flags. A table of
// cases feeds one parameterised test, which builds a fresh FpgaEnv per case and compares the
// host's event log, error list and the debug text with the row. The separate tests cover a null
// host, construction without initialisation, the addresses used on a Super-Boost variant and the
// access timing. FpgaEnv starts without a driver and Init creates it on first use, so a test can
// look at the state before that.
struct VariantCase {
    uint16_t version;
    uint8_t revision;
    const char* variant_line;  // nullptr: no variant line
    unsigned error_code;       // 0: Initialize returns 0
    const char* error;
    bool speed_up;
    bool sb;
    bool dut_ce;
};

// googletest finds this overload by argument-dependent lookup and uses it to print the parameter.
// The int cast is needed because a uint8_t would stream as a character; {0xF110, 3} prints as
// "f110 rev 3".
void PrintTo(const VariantCase& c, std::ostream* os) { *os << std::hex << c.version << " rev " << std::dec << int(c.revision); }

class Detection : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Detection, LogsTheVariantAndGivesItsCapabilities) {
    const VariantCase& c = GetParam();
    FpgaEnv env(c.version, c.revision);
    bool ok = env.Init();
    char first[80];
    std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", c.version, c.revision);
    ASSERT_FALSE(env.host.evtlog.empty());
    EXPECT_EQ(env.host.evtlog[0], first);
    EXPECT_TRUE(Contains(env.prog.DebugText(), first));
    if (c.variant_line) {
        // The ASSERT ends the test before evtlog[1] is read from a log that is too short.
        ASSERT_GE(env.host.evtlog.size(), 2u);
        EXPECT_EQ(env.host.evtlog[1], c.variant_line);
    } else {
        EXPECT_EQ(env.host.evtlog.size(), 1u);
    }
    if (c.error_code) {
        EXPECT_FALSE(ok);
        ASSERT_EQ(env.host.errors.size(), 1u);
        EXPECT_EQ(env.host.errors[0].code, c.error_code);
        EXPECT_EQ(env.host.errors[0].message, c.error);
        EXPECT_EQ(env.host.errors[0].file, "..\\NANDAPI");
    } else {
        EXPECT_TRUE(ok) << env.LastError();
        EXPECT_TRUE(env.host.errors.empty());
    }
    // The capabilities are checked after a refused variant too: 0xF110 revision 2 must end with
    // all three false.
    EXPECT_EQ(env.api->SpeedUpInstalled(), c.speed_up);
    EXPECT_EQ(env.api->IsSBSupported(), c.sb);
    EXPECT_EQ(env.api->IsDUTSpecificCESupported(), c.dut_ce);
    // The self-tests run exactly on the accelerated variants that passed.
    EXPECT_EQ(Contains(env.prog.DebugText(), "FPGARegisterTest\n"), c.speed_up && c.error_code == 0);
}

const VariantCase kCases[] = {
    {0x0007, 0, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", EXC_GENERAL,
     "wrong FPGA version", false, false, false},
    {0x0008, 0, "Using standard FPGA (0x8)\n", 0, nullptr, false, false, false},
    {0x0FFF, 9, "Using standard FPGA (0xFFF)\n", 0, nullptr, false, false, false},
    {0xF019, 1, "Using Nandx16 TSOP FPGA (0xF019)\n", 0, nullptr, false, false, false},
    {0x1234, 0, nullptr, 0, nullptr, false, false, false},
    {0xF110, 3, "Using Nand accelerated FPGA (0xF110; revision 3)\n", 0, nullptr, true, false, false},
    {0xF110, 2, "Using Nand accelerated FPGA (0xF110; revision 2)\n", EXC_ASSERT, "obsolete FPGA revision 0x2",
     false, false, false},
    {0xF111, 5, "Using Nand accelerated FPGA (0xF111; revision 5)\n", 0, nullptr, true, false, true},
    {0xF112, 2, "Using Nand-SB FPGA (0xF112; revision 2)\n", 0, nullptr, true, true, false},
    {0xF112, 7, "Using Nand-SB FPGA (0xF112; revision 7)\n", 0, nullptr, true, true, false},
    // The speed-up flag stays set on an obsolete Super-Boost FPGA.
    {0xF112, 1, "Using Nand-SB FPGA (0xF112; revision 1)\n", EXC_ASSERT, "obsolete FPGA revision 0x1", true,
     false, false},
};
INSTANTIATE_TEST_SUITE_P(Variants, Detection, ::testing::ValuesIn(kCases));

TEST(Detection, NullHostReturnsOneAndTouchesNothing) {
    FpgaEnv env(0xF110, 5);
    // Stored in env.api so that the environment's destructor deletes the driver.
    env.api = NANDHardwareAPI::CreateObj();
    // Reset after construction, so the counters cover Initialize alone.
    env.board.ResetCounters();
    EXPECT_EQ(env.api->Initialize(nullptr, false), 1);
    EXPECT_EQ(env.board.counters.reg_read + env.board.counters.reg_write, 0u);
    EXPECT_TRUE(env.host.evtlog.empty());
}

TEST(Detection, ConstructorDefaultsAndPoolPlacement) {
    FpgaEnv env;
    // FpgaEnv has not built a driver at this point, so the count is a baseline that CreateObj must
    // raise by one and DeleteObj must bring back.
    int before = LM_Phapi::pPSCurPtrNum;
    NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, before + 1);
    EXPECT_EQ(api->m_FPGAVersion, 12);
    EXPECT_EQ(api->m_DataWidth, 8);
    EXPECT_FALSE(api->SpeedUpInstalled());
    // Destroying a driver that never found its hardware touches none.
    env.board.ResetCounters();
    api->DeleteObj();
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, before);
    EXPECT_EQ(env.board.counters.reg_write, 0u);
}

TEST(Detection, SuperBoostMovesThePageBuffersIntoThePageRam) {
    FpgaEnv env(0xF112, 3);
    ASSERT_TRUE(env.Init()) << env.LastError();
    EXPECT_EQ(env.api->m_FPGA_BRAM_p.addr(), 0xFA818000u);
    EXPECT_EQ(env.api->m_FPGA_BRAM3_p.addr(), 0xFA818000u + SB_PAGE_RAM_SIZE / 2);
    // On this variant the board's revision 3 is kept in m_SBRevision, and m_FPGARevision stays 0.
    EXPECT_EQ(env.api->m_FPGARevision, 0);
    EXPECT_EQ(env.api->m_SBRevision, 3);
    EXPECT_EQ(env.api->m_MS_CTRL_REG.addr(), 0xFA800218u);
    EXPECT_EQ(env.api->m_MS_BRAM_ADDR_REG.addr(), 0xFA800250u);
}

TEST(Detection, InitializeRestoresTheAccessWaitStates) {
    FpgaEnv env;
    // Bits 4 to 7 are cleared and set to 9, which differs from the expected 3, so the check cannot
    // pass on a field that Init left alone.
    env.prog.controller().or3 = (env.prog.controller().or3 & ~0xF0u) | (9u << 4);
    ASSERT_TRUE(env.Init());
    EXPECT_EQ((env.prog.controller().or3 >> 4) & 0xF, 3u);  // the value found at initialisation
}

}  // namespace
