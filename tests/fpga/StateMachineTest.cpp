// The page state machine: configuration, double buffers, switch masks and
// the results of page programs and compares on the simulated devices.
#include <gtest/gtest.h>

#include <vector>

#include "FpgaFixture.h"

using namespace fpgatest;
using sim::SimSocketBoard;

namespace {

bus::Addr At(uint32_t off) { return SimSocketBoard::BASE + off; }

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // The i >> 7 term keeps 256-byte stretches from repeating: bytes 0 and 256 are seed and seed ^
    // 2, where i * 13 alone would give the same low byte.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed ^ (i * 13) ^ (i >> 7));
    return v;
}

// Address set of the served device's style: two column cycles, then the row
// bytes, byte d of each word for DUT d.
void AddressSet(UL set[5], const uint32_t rows[4]) {
    set[0] = set[1] = 0;
    for (int k = 0; k < 3; ++k) {
        set[2 + k] = 0;
        // With the rows of SmPage, 0x1C1, 0x242, 0x4B03 and 0xFA3F, set[2] becomes 0x3F0342C1,
        // set[3] 0xFA4B0201 and set[4] zero.
        for (int d = 0; d < 4; ++d) set[2 + k] |= ((rows[d] >> (8 * k)) & 0xFFu) << (8 * d);
    }
}

// One FPGA version, revision and bus width with what SM_InitNandParameters has to leave behind.
// The offsets count bus words, so x16 halves them: at revision 3 second_offset goes from 0x1000 to
// 0x800 and sb_half from 0x2400 to 0x1200.
struct InitCase {
    uint16_t version;
    uint8_t revision;
    UL width;
    UL config;  // expected configuration register
    UL data_mask, second_offset, sb_half;
};
// GoogleTest finds this by argument type and uses it to print the parameter. The int cast keeps
// the revision from printing as a character, and std::dec takes the stream out of hex for the
// width.
void PrintTo(const InitCase& c, std::ostream* os) { *os << std::hex << c.version << " rev " << int(c.revision) << " x" << std::dec << c.width; }

class SmInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(SmInit, ConfiguresTheStateMachineForTheWidth) {
    const InitCase& c = GetParam();
    FpgaEnv env(c.version, c.revision);
    ASSERT_TRUE(env.Init());
    // The fields are page size, address bytes, data width, wait states, two-byte read command and
    // busy-poll delay in microseconds. In the expected 0x314 the low digit is the address byte
    // count, 0x10 the two-byte read and 0x300 the x8 bus; x16 has 0x400 instead.
    NAND_API_PARMS p{2112, 4, c.width, 0, 1, 0};
    ASSERT_TRUE(env.host.Call([&] { env.api->SM_InitNandParameters(&p); })) << env.LastError();
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_CONFIG), c.config);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_COUNT), 2112u);
    EXPECT_EQ(env.api->m_SwitchMaskData, c.data_mask);
    EXPECT_EQ(env.api->m_SecondBufOffset, c.second_offset);
    EXPECT_EQ(env.api->m_SBSecondHalfAddr, c.sb_half);
    EXPECT_EQ(env.api->m_DataWidth, c.width);
    EXPECT_TRUE(Contains(env.prog.DebugText(),
                         "NandAPI params: PageSize=2112\tNumAddrBytes=4\tTwoByteReadCmd=1\tWaitStates=0\n"));
}

const InitCase kInit[] = {
    {0xF110, 5, 8, 0x314, 0xFF, 0x4000, 0x2400},
    {0xF110, 3, 8, 0x314, 0xFF, 0x1000, 0x2400},
    {0xF111, 4, 16, 0x414, 0xFFFF, 0x1000, 0x1200},
    {0xF110, 3, 16, 0x414, 0xFFFF, 0x800, 0x1200},
    {0xF112, 2, 8, 0x314, 0xFF, 0x1000, 0x2400},  // the Super-Boost FPGA's ordinary revision is 0
};
INSTANTIATE_TEST_SUITE_P(Widths, SmInit, ::testing::ValuesIn(kInit));

TEST(SmInit, WaitStatesAndUnsupportedWidth) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Init());
    // Values wider than their fields are cut: 0xF wait states leave 7 in bits 12-14, and page size
    // 0x12840 loses bit 16 to give 0x2840. Without the two-byte read the 0x10 is gone as well, so
    // the register is 0x7305.
    NAND_API_PARMS p{0x12840, 5, 8, 0xF, 0, 0};
    ASSERT_TRUE(env.host.Call([&] { env.api->SM_InitNandParameters(&p); }));
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_CONFIG), 0x7305u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_COUNT), 0x2840u);
    p.DataWidth = 12;
    EXPECT_TRUE(env.Raises([&] { env.api->SM_InitNandParameters(&p); }, EXC_ASSERT, "unsupported data width"));
}

TEST(SmInit, ReadBackChecksNameTheirRegisters) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Init());
    NAND_API_PARMS p{2112, 4, 8, 0, 1, 0};
    // The stuck bit has to differ from what the driver writes or the check would pass: 0x314 has
    // bit 3 clear and reads back as 0x31C.
    env.board.StickBits32(At(SimSocketBoard::OFF_SM_CONFIG), 0x8, 0x8);
    EXPECT_TRUE(env.Raises([&] { env.api->SM_InitNandParameters(&p); }, EXC_ASSERT, "SM_COUNT_REG verify fail"));
    // The configuration check comes first, so its bit must be freed before the count check can be
    // reached; 2112 then reads back as 2113.
    env.board.ClearStuckBits();
    env.board.StickBits32(At(SimSocketBoard::OFF_SM_COUNT), 0x1, 0x1);
    EXPECT_TRUE(
        env.Raises([&] { env.api->SM_InitNandParameters(&p); }, EXC_ASSERT, "m_SM_START_ADDR_REG verify fail"));
}

TEST(SmInit, BusyPollDelayFromRevision6) {
    {
        FpgaEnv env(0xF110, 6);
        ASSERT_TRUE(env.Init());
        NAND_API_PARMS p{2112, 4, 8, 0, 1, 350};
        ASSERT_TRUE(env.host.Call([&] { env.api->SM_InitNandParameters(&p); }));
        // 350 us at 48 clocks per microsecond is 16800.
        EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_BUSYWAIT), 16800u);
        EXPECT_TRUE(Contains(env.prog.DebugText(), "*m_SM_BUSYWAIT_REG = #16800(clks at 48Mhz)\n"));
    }
    {
        FpgaEnv env(0xF110, 5);
        ASSERT_TRUE(env.Init());
        NAND_API_PARMS p{2112, 4, 8, 0, 1, 350};
        // Revision 5 gets a warning in place of the delay: the call succeeds and the register
        // stays 0.
        ASSERT_TRUE(env.host.Call([&] { env.api->SM_InitNandParameters(&p); }));
        EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_BUSYWAIT), 0u);
        EXPECT_TRUE(Contains(env.prog.DebugText(),
                             "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #350!!!!!\n"));
    }
}

TEST(SmSwitchMask, SetAndResetDriveTheSelectors) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup());
    ASSERT_TRUE(env.host.Call([&] { env.api->SM_SetSwitchMask(2, 1); }));
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_SWITCH0), 0xFFu);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_SWITCH1), 0x38000000u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_SWITCH2), 0x2u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_CTRL) & 0x20000, 0x20000u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_MS_CTRL) & 0xC0000000, 0x80000000u);
    ASSERT_TRUE(env.host.Call([&] { env.api->SM_ResetSwitchMask(); }));
    for (uint32_t off : {0x90u, 0x94u, 0x98u}) EXPECT_EQ(env.board.Reg32At(off), 0u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_CTRL) & 0x20000, 0u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_MS_CTRL) & 0xC0000000, 0u);
    EXPECT_TRUE(env.Raises([&] { env.api->SB_DataInputSel(2); }, EXC_ASSERT, "assert failed: false"));
    EXPECT_TRUE(env.Raises([&] { env.api->SB_SetBRAM_Mux(1); }, EXC_ASSERT, "assert failed: false"));
}

TEST(SmCopy, WholeWordsWithTheTailPadded) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup());
    auto page = Pattern(2113, 1);
    env.board.ResetCounters();
    // 2112 / 4 = 528 word writes. One byte more takes a 529th word, whose last three bytes are
    // filled with 0xFF.
    env.api->CopyData2BRAM(page.data(), false, 2112);
    EXPECT_EQ(env.board.counters.mem_write, 528u);
    env.board.ResetCounters();
    env.api->CopyData2BRAM(page.data(), true, 2113);
    EXPECT_EQ(env.board.counters.mem_write, 529u);
    const auto& b3 = env.board.Bram(3);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), b3.begin()));
    EXPECT_EQ(b3[2113], 0xFF);
    EXPECT_EQ(b3[2115], 0xFF);
}

// ---------------------------------------------------------------------------
// Page operations.

class SmPage : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    // Runs for revisions 3 and 5 with either buffer. The switch mask hands the device pins to the
    // state machine, so chip enable and compare mask are set before it, and the cases leave the
    // strobes alone afterwards; the first case checks that no CPU cycle ran with the pins
    // switched.
    void SetUp() override {
        revision = std::get<0>(GetParam());
        second = std::get<1>(GetParam());
        env = std::make_unique<FpgaEnv>(0xF110, static_cast<uint8_t>(revision));
        ASSERT_TRUE(env->Setup());
        env->board.faults.sm_ready_polls = 200;
        env->ChipEnable(true);
        bus::Write16(At(SimSocketBoard::OFF_CMP_MASK), 0xFF00);
        ASSERT_TRUE(env->host.Call([&] {
            env->api->SM_Clear();
            env->api->SM_SetSwitchMask(2, 1);
        }));
    }
    // Puts the page and its addresses into the buffer chosen by second; the start that follows
    // must name the same buffer.
    void Load(const std::vector<uint8_t>& page) {
        UL set[5];
        AddressSet(set, rows);
        env->api->SM_SetNandAddr(set, second);
        env->api->CopyData2BRAM(page.data(), second, static_cast<UL>(page.size()));
    }
    // Loads, starts and waits for the result. 0xEE stands for a call that raised; it equals none
    // of the results the cases expect.
    uint8_t Program(const std::vector<uint8_t>& page) {
        Load(page);
        env->api->SM_DataWriteBuff8(static_cast<UL>(page.size()), second);
        return env->host.Call([&] { return env->api->SM_ProgData_GetResult(); }).value_or(0xEE);
    }
    uint8_t Compare(const std::vector<uint8_t>& page) {
        Load(page);
        env->api->SM_DataCompareBuff8(static_cast<UL>(page.size()), second, true);
        return env->host.Call([&] { return env->api->SM_VerData_GetResult(); }).value_or(0xEE);
    }
    int revision = 5;
    bool second = false;
    // The rows differ in their low and in their second byte, so a swapped byte lane would put a
    // page in the wrong place.
    const uint32_t rows[4] = {64 * 7 + 1, 64 * 9 + 2, 64 * 300 + 3, 64 * 1000 + 63};
    std::unique_ptr<FpgaEnv> env;
};

TEST_P(SmPage, ProgramsAndComparesEachDutAtItsOwnAddress) {
    auto page = Pattern(2112, 0x5A);
    env->board.ResetCounters();
    EXPECT_EQ(Program(page), 0);
    EXPECT_EQ(env->board.counters.sm_ops, 1u);
    // One start writes the page to the four DUTs together, so the counts are those of one page:
    // 2112 data cycles, and two column plus two row cycles.
    EXPECT_EQ(env->board.counters.data_write, 2112u);
    EXPECT_EQ(env->board.counters.address, 4u);
    for (int d = 0; d < 4; ++d) {
        auto& got = env->dev[d]->Page(rows[d]);
        ASSERT_TRUE(std::equal(page.begin(), page.end(), got.begin(),
                               [](uint8_t a, uint16_t b) { return a == b; }))
            << "DUT " << d;
        EXPECT_EQ(env->dev[d]->programs, 1u);
    }
    EXPECT_EQ(Compare(page), 0);
    EXPECT_EQ(env->board.Reg32At(SimSocketBoard::OFF_SM_BITERR), 0u);
    // Three differing bits on DUT 1, one on DUT 3.
    env->dev[1]->Page(rows[1])[17] ^= 0x07;
    env->dev[3]->Page(rows[3])[2000] ^= 0x40;
    EXPECT_EQ(Compare(page), 0x0A);
    // Four bits per DUT hold its number of wrong bits: 3 for DUT 1 at bits 4-7 and 1 for DUT 3 at
    // bits 12-15.
    EXPECT_EQ(env->board.Reg32At(SimSocketBoard::OFF_SM_BITERR), 0x1030u);
    EXPECT_TRUE(env->board.violations.empty()) << env->board.violations.front();
    EXPECT_EQ(env->board.counters.cpu_cycles_with_sm_pins, 0u);
}
INSTANTIATE_TEST_SUITE_P(Buffers, SmPage,
                         ::testing::Combine(::testing::Values(3, 5), ::testing::Values(false, true)));

TEST_P(SmPage, DutTimeoutAndProgramFailure) {
    auto page = Pattern(2112, 1);
    ASSERT_EQ(Program(page), 0);
    env->dev[2]->stuck_busy = true;
    // The low four bits are DUTs that failed the compare, the high four those that timed out; DUT
    // 2 is in both, 0x04 | 0x40.
    EXPECT_EQ(Compare(page), 0x44);
    EXPECT_TRUE(Contains(env->prog.DebugText(), "VerData_GetResult: DUT timeout, mask 0x4\n"));
    // The reset pulse cleared the status.
    EXPECT_EQ(env->board.Reg32At(SimSocketBoard::OFF_SM_CTRL) & 0xFF, 0u);
    env->dev[2]->stuck_busy = false;
    env->dev[0]->program_fails = true;
    // A program failure shows in the compare result, which the program
    // result does not look at.
    Load(page);
    env->api->SM_DataWriteBuff8(2112, second);
    EXPECT_EQ(env->host.Call([&] { return env->api->SM_VerData_GetResult(); }).value(), 0x1);
}

TEST_P(SmPage, InterleavedVerifyComparesTheProgrammedPage) {
    auto page = Pattern(2112, 0x33);
    page[7] = 0xF0;
    // A cell at 0x0F programmed with 0xF0 ends at 0x00. That differs from the page in four bits,
    // hence result 0x8 for DUT 3 and an error count of 4 in its nibble, 0x4000.
    env->dev[3]->Page(rows[3])[7] = 0x0F;  // programming can only clear bits
    env->api->SM_SetInterleavedVerify(true);
    EXPECT_EQ(env->board.Reg32At(SimSocketBoard::OFF_SM_CONFIG) & 0x20, 0x20u);
    Load(page);
    env->api->SM_DataWriteBuff8(2112, second);
    EXPECT_EQ(env->host.Call([&] { return env->api->SM_VerData_GetResult(); }).value(), 0x8);
    EXPECT_EQ(env->board.Reg32At(SimSocketBoard::OFF_SM_BITERR), 0x4000u);
    env->api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(env->board.Reg32At(SimSocketBoard::OFF_SM_CONFIG) & 0x20, 0u);
}

TEST(SmResult, StateMachineTimeoutFailsEveryDut) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup());
    env.board.faults.sm_stuck_busy = true;
    // A timeout is returned, not raised: 0xFF marks the four DUTs as failed and as timed out.
    EXPECT_EQ(env.host.Call([&] { return env.api->SM_ProgData_GetResult(); }).value(), 0xFF);
    EXPECT_TRUE(Contains(env.prog.DebugText(), "ProgData_GetResult: SM timeout\n"));
    EXPECT_EQ(env.host.Call([&] { return env.api->SM_VerData_GetResult(); }).value(), 0xFF);
    EXPECT_TRUE(Contains(env.prog.DebugText(), "VerData_GetResult: SM timeout\n"));
}

TEST(SmResult, CompareResultAboveOneByteIsInvalid) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup());
    // Bit 8 lies above the eight result bits, so the register reads 0x100 even with no DUT
    // failing.
    env.board.StickBits32(At(SimSocketBoard::OFF_SM_COMP_Q), 0x100, 0x100);
    EXPECT_TRUE(
        env.Raises([&] { env.api->SM_VerData_GetResult(); }, EXC_ASSERT, "VerData_GetResult: invalid SM_COMP_Q_REG"));
    EXPECT_TRUE(Contains(env.prog.DebugText(), "VerData_GetResult: SM_COMP_Q_REG return 0x100\n"));
}

TEST(SmResult, CountRegisterCarriesTheSecondBufferCode) {
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup());
    env.board.WatchWrites(At(SimSocketBoard::OFF_SM_COUNT));
    env.api->SM_DataWriteBuff8(2112, true);
    env.api->SM_DataCompareBuff8(0x12345, false, true);
    ASSERT_EQ(env.board.watched_writes.size(), 2u);
    // Bit 29 marks the second buffer, and its offset, 0x4000 at this revision and width, goes into
    // the upper half: 0x60000840 in all. The first buffer adds nothing, and 0x12345 is cut to
    // 0x2345.
    EXPECT_EQ(env.board.watched_writes[0], 0x20000000u | (0x4000u << 16) | 2112u);
    EXPECT_EQ(env.board.watched_writes[1], 0x2345u);
}

}  // namespace
