// SetFPGADefaults, SM_Clear, RestoreHWDefaults and the strobe pins.
#include <gtest/gtest.h>

#include <algorithm>

#include "FpgaFixture.h"

using namespace fpgatest;
using sim::SimSocketBoard;

namespace {

bus::Addr At(uint32_t off) { return SimSocketBoard::BASE + off; }

struct ClearCase {
    uint32_t offset;
    uint32_t mask;
    bool stuck_busy;
    const char* message;
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.message; }

class SmClearFailure : public ::testing::TestWithParam<ClearCase> {};

TEST_P(SmClearFailure, RaisesItsMessage) {
    const ClearCase& c = GetParam();
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Init());
    if (c.stuck_busy) env.board.faults.sm_stuck_busy = true;
    if (c.mask) env.board.StickBits32(At(c.offset), c.mask, c.mask);
    EXPECT_TRUE(env.Raises([&] { env.api->SetFPGADefaults(); }, EXC_ASSERT, c.message)) << env.LastError();
}

const ClearCase kClear[] = {
    {0, 0, true, "Clear: SM busy fail"},
    {SimSocketBoard::OFF_SM_CTRL, 0x800, false, "Clear: SM reset failed"},
    {SimSocketBoard::OFF_SM_COMP_Q, 0x2, false, "Clear: Compare result reset failed"},
    {SimSocketBoard::OFF_SM_BITERR, 0x10, false, "Clear: BitError result reset failed"},
    {SimSocketBoard::OFF_SM_CONFIG, 0x1, false, "SetFPGADefaults: Register reset fail"},
    {SimSocketBoard::OFF_PIN_SELECT, 0x100, false, "SetFPGADefaults: Register reset fail"},
};
INSTANTIATE_TEST_SUITE_P(Checks, SmClearFailure, ::testing::ValuesIn(kClear));

TEST(SmClear, HoldsTheResetForOneTimerTickAndLeavesAllZero) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Init());
    bus::Write32(At(SimSocketBoard::OFF_SM_COUNT), 0x1234);
    const uint64_t reads = env.prog.controller().timer_reads;
    ASSERT_TRUE(env.host.Call([&] { env.api->SM_Clear(); }));
    EXPECT_EQ(env.prog.controller().timer_reads, reads + 2);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_CTRL), 0u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_COUNT), 0u);
}

TEST(SetFPGADefaults, ZeroesTheStateMachineAndSwitchesExternalPinsOff) {
    FpgaEnv env(0xF111, 5);
    ASSERT_TRUE(env.Init());
    for (uint32_t off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u}) bus::Write32(At(off), 0xFFFF);
    bus::Write16(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_MODE), 0x4000 | 0x8);
    ASSERT_TRUE(env.host.Call([&] { env.api->SetFPGADefaults(); })) << env.LastError();
    for (uint32_t off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u}) EXPECT_EQ(env.board.Reg32At(off), 0u) << off;
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_MODE), 0x8);
}

TEST(RestoreHWDefaults, HandsTheHardwareBack) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup(8, true));
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_NAND_MODE) & 0x110, 0x110);
    env.prog.controller().or3 = (env.prog.controller().or3 & ~0xF0u) | (7u << 4);
    bus::Write32(At(SimSocketBoard::OFF_SM_SWITCH1), 5);
    env.host.calls.clear();
    ASSERT_TRUE(env.host.Call([&] { env.api->RestoreHWDefaults(); }));
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_NAND_MODE) & 0x110, 0);
    EXPECT_EQ((env.prog.controller().or3 >> 4) & 0xF, 3u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_SWITCH1), 0u);
    EXPECT_NE(std::find(env.host.calls.begin(), env.host.calls.end(), "BusTimingSet(0)"), env.host.calls.end());
}

TEST(RestoreHWDefaults, DestructorSwallowsARaiseAndStillFreesThePool) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Init());
    const int live = LM_Phapi::pPSCurPtrNum;
    env.board.faults.sm_stuck_busy = true;  // SM_Clear raises in the destructor
    ASSERT_TRUE(env.host.Call([&] { env.api->DeleteObj(); }));
    env.api = nullptr;
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, live - 1);
    EXPECT_TRUE(Contains(env.prog.DebugText(), "NANDHardwareAPI: dtor: hardware restore failed\n"));
}

// ---------------------------------------------------------------------------
// Pins.

struct PinCase {
    uint16_t version;
    uint8_t revision;
    unsigned we, oe, ale, cle;
    const char* error;  // nullptr: accepted
    uint32_t switch_ctrl, switch_aux, pin_select, ale_mask, cle_mask;
    uint16_t route;
};
void PrintTo(const PinCase& c, std::ostream* os) {
    *os << std::hex << c.version << " WE" << std::dec << c.we << " OE" << c.oe << " ALE" << c.ale << " CLE" << c.cle;
}

class PinChoice : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinChoice, SetsMasksAndRegisters) {
    const PinCase& c = GetParam();
    FpgaEnv env(c.version, c.revision);
    ASSERT_TRUE(env.Init());
    bus::Write16(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_PIN_ROUTE), 0xA5FF);
    bus::Write32(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_NAND_CTRL), 0xFFFFFFFF);
    env.host.calls.clear();
    auto ok = env.host.Call([&] {
        env.api->InitPins(PinName(8), PinName(c.we), PinName(c.oe), PinName(c.ale), PinName(c.cle));
    });
    if (c.error) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(env.host.errors.back().code, static_cast<unsigned>(EXC_NOT_IMPLEMENTED));
        EXPECT_EQ(env.LastError(), c.error);
        return;
    }
    ASSERT_TRUE(ok) << env.LastError();
    EXPECT_EQ(env.api->m_SwitchMaskCtrl, c.switch_ctrl);
    EXPECT_EQ(env.api->m_SwitchMaskAux, c.switch_aux);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_PIN_SELECT), c.pin_select);
    EXPECT_EQ(env.api->m_ALE_Mask, c.ale_mask);
    EXPECT_EQ(env.api->m_CLE_Mask, c.cle_mask);
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_PIN_ROUTE), c.route);
    // Both strobes inactive, everything else as it was.
    EXPECT_EQ(env.board.HostReg32(SimSocketBoard::REG_NAND_CTRL), ~(c.ale_mask | c.cle_mask));
    char pins[64];
    std::snprintf(pins, sizeof pins, "NandCtrlPinsSet(16,%u,%u,%u,%u)", c.we, c.oe, c.ale, c.cle);
    std::vector<std::string> expected = {pins};
    for (auto m : {std::make_pair(c.ale, "1,0"), std::make_pair(c.cle, "1,0"), std::make_pair(8u, "1,1"),
                   std::make_pair(c.we, "4,1"), std::make_pair(c.oe, "4,1")})
        expected.push_back("PinModeSet(" + std::to_string(m.first) + "," + m.second + ")");
    EXPECT_EQ(env.host.calls, expected);
}

const PinCase kPins[] = {
    // The served device's pins on an accelerated FPGA.
    {0xF110, 5, 10, 187, 188, 189, nullptr, 0x08000000 | 0x10000000 | 0x20000000, 2,
     0x00400000 | 0x02000000 | 0x0C000000, 0x10000000, 0x20000000, 0xA800},
    {0xF110, 5, 186, 5, 190, 177, nullptr, 0x04000000 | 0x40000000 | 0x00020000, 1, 0x20000000, 0x40000000,
     0x00020000, 0xA500 | 0x0100},
    {0xF112, 2, 6, 9, 178, 189, nullptr, 0x00040000 | 0x20000000, 3, 0x0C000000, 0x00040000, 0x20000000, 0xA5FF},
    {0xF110, 5, 186, 187, 188, 189, nullptr, 0x0C000000 | 0x30000000, 0, 0x00400000 | 0x0E000000, 0x10000000,
     0x20000000, 0xA900},
    // The same pins on a standard FPGA: strobe bits of the pins, no switch bits for ALE and CLE.
    {0x0100, 0, 10, 187, 188, 189, nullptr, 0x08000000, 2, 0x00400000, 1u << 28, 1u << 29, 0xA800},
    {0x0100, 0, 10, 5, 178, 160, nullptr, 0, 3, 0, 1u << 18, 1u << 0, 0xA5FF},
    {0x0100, 0, 10, 5, 200, 189, "unsupported setting for ALE pin", 0, 0, 0, 0, 0, 0},
    {0x0100, 0, 10, 5, 188, 192, "unsupported setting for CLE pin", 0, 0, 0, 0, 0, 0},
    {0xF110, 5, 10, 187, 189, 189, "unsupported setting for ALE pin", 0, 0, 0, 0, 0, 0},
    {0xF110, 5, 10, 187, 188, 188, "unsupported setting for CLE pin", 0, 0, 0, 0, 0, 0},
    {0xF110, 5, 10, 188, 188, 189, "unsupported setting for OE pin", 0, 0, 0, 0, 0, 0},
    {0xF110, 5, 11, 187, 188, 189, "unsupported setting for WE pin", 0, 0, 0, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Pins, PinChoice, ::testing::ValuesIn(kPins));

TEST(LegacyPins, FixedPinsDriveRegistersAndWrongPinsAssertAfterThem) {
    FpgaEnv env(0x0100, 0);
    ASSERT_TRUE(env.Init(true));
    bus::Write32(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_PIN_DRIVE), 0x000000C0);
    bus::Write16(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_PIN_AUX), 0x00FF);
    env.host.calls.clear();
    ASSERT_TRUE(env.host.Call(
        [&] { env.api->InitPins(PinName(8), PinName(166), PinName(167), PinName(165), PinName(164)); }));
    EXPECT_EQ(env.board.HostReg32(SimSocketBoard::REG_PIN_DRIVE), 0x3Fu);
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_PIN_AUX), 0xFC);
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_NAND_MODE), 0x110);
    EXPECT_EQ(env.api->m_CLE_Mask, 0x10u);
    EXPECT_EQ(env.api->m_ALE_Mask, 0x20u);
    EXPECT_EQ(env.api->m_SwitchMaskCtrl, 0xF0u);
    EXPECT_EQ(env.host.calls, std::vector<std::string>{"NandCtrlPinsSet(16,166,167,165,164)"});

    EXPECT_TRUE(env.Raises([&] { env.api->InitPins(PinName(8), PinName(10), PinName(167), PinName(165), PinName(164)); },
                           EXC_ASSERT, ""));
    EXPECT_FALSE(env.host.errors.back().has_message);
}

TEST(LegacyPins, ChipEnableFollowsTheActiveDuts) {
    FpgaEnv env(0x0100, 0);
    ASSERT_TRUE(env.Setup(8, true));
    env.host.SetActiveSockets(0x0A);  // sockets 2 and 4: DUTs 2 and 0
    ASSERT_EQ(env.board.ActiveDuts(), 0x5);
    env.ChipEnable(false);
    EXPECT_EQ(env.board.HostReg32(SimSocketBoard::REG_NAND_CTRL) & 0xF, 0xFu);
    env.ChipEnable(true);
    EXPECT_EQ(env.board.HostReg32(SimSocketBoard::REG_NAND_CTRL) & 0xF, 0xAu);
    EXPECT_EQ(env.board.CeLowDuts(), 0x5);
    EXPECT_TRUE(env.dev[0]->ce_low && env.dev[2]->ce_low);
    EXPECT_FALSE(env.dev[1]->ce_low || env.dev[3]->ce_low);
    EXPECT_TRUE(env.Raises([&] { env.api->PinSet(PinName(8), static_cast<PIN_LEVEL_E>(2)); }, EXC_GENERAL, ""));
}

TEST(LegacyPins, SetDataPinsDrivesTheBusWithoutACycle) {
    FpgaEnv env(0x0100, 0);
    ASSERT_TRUE(env.Setup(8, true));
    env.ChipEnable(true);
    env.board.ResetCounters();
    env.dev[0]->log.clear();
    ASSERT_TRUE(env.host.Call([&] { env.api->SetDataPins(0xFFFF, true); }));
    EXPECT_EQ(env.board.counters.bus_drive, 1u);
    EXPECT_EQ(env.board.counters.data_write, 0u);
    EXPECT_TRUE(env.dev[0]->log.empty());
    EXPECT_EQ(env.board.HostReg32(SimSocketBoard::REG_NAND_CTRL) & 0x40, 0x40u);
    EXPECT_EQ(env.board.HostReg32(SimSocketBoard::REG_PIN_DRIVE) & 0x40, 0u);
    ASSERT_TRUE(env.host.Call([&] { env.api->SetDataPins(0, false); }));
    EXPECT_EQ(env.board.counters.data_read, 1u);
}

TEST(Pins, SetDataPinsOutsideLegacyModeTouchesNothingAndPinSetGoesToTheHost) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup());
    env.board.ResetCounters();
    env.host.calls.clear();
    ASSERT_TRUE(env.host.Call([&] { env.api->SetDataPins(0x1234, true); }));
    EXPECT_EQ(env.board.counters.reg_read + env.board.counters.reg_write + env.board.counters.data_write, 0u);
    env.ChipEnable(true);
    EXPECT_EQ(env.host.calls, std::vector<std::string>{"PinLevelSet(8,0,0,0)"});
    EXPECT_EQ(env.board.CeLowDuts(), 0xF);
}

TEST(ExtPins, EnableBuildsTheMaskFromTheMode) {
    FpgaEnv env(0xF111, 5);
    ASSERT_TRUE(env.Init());
    bus::Write16(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_MODE), 0x8000 | 0x0004 | 0x0010);
    ASSERT_TRUE(env.host.Call([&] { env.api->ExtPinEnable(true); }));
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_EXT_PIN), 0xFF00F0u);
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_MODE), 0xC014);
    ASSERT_TRUE(env.host.Call([&] {
        env.api->ExtPinSet(PinName(8), PIN_LOW, 0x5);
        env.api->ExtPinSet(PinName(226), PIN_LOW, 0xF);
        env.api->ExtPinSet(PinName(228), PIN_HIGH, 0x2);
    }));
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_EXT_PIN), 0xFA2000u);
    // With DUT-specific pins on, pin 8 is each DUT's chip enable.
    EXPECT_EQ(env.board.CeLowDuts(), 0x5);
    EXPECT_TRUE(env.Raises([&] { env.api->ExtPinSet(PinName(9), PIN_LOW, 1); }, EXC_BAD_PARAM, ""));
    EXPECT_TRUE(env.Raises([&] { env.api->ExtPinSet(PinName(8), static_cast<PIN_LEVEL_E>(3), 1); }, EXC_BAD_PARAM, ""));
    ASSERT_TRUE(env.host.Call([&] { env.api->ExtPinEnable(false); }));
    EXPECT_EQ(env.board.HostReg16(SimSocketBoard::REG_MODE), 0x8014);
}

TEST(ExtPins, NeedDutSpecificChipEnables) {
    for (auto v : {std::make_pair(uint16_t(0xF110), uint8_t(4)), std::make_pair(uint16_t(0xF112), uint8_t(9))}) {
        FpgaEnv env(v.first, v.second);
        ASSERT_TRUE(env.Init());
        EXPECT_TRUE(env.Raises([&] { env.api->ExtPinEnable(true); }, EXC_ASSERT,
                               "assert failed: IsDUTSpecificCESupported()==true"));
        EXPECT_TRUE(env.Raises([&] { env.api->ExtPinSet(PinName(8), PIN_LOW, 1); }, EXC_ASSERT,
                               "assert failed: IsDUTSpecificCESupported()==true"));
    }
}

}  // namespace
