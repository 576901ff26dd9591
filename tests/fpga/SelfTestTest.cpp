// Register and block-RAM self-tests: every failure code by a stuck bit on
// the board, clean-up on failure, and the pattern table that keeps its
// increments.
#include <gtest/gtest.h>

#include "FpgaFixture.h"

using namespace fpgatest;
using sim::SimSocketBoard;

namespace {

// Test register j of the register test (1-7) as a bus address.
bus::Addr TestRegister(int j) {
    switch (j) {
        case 1: return SimSocketBoard::BASE + SimSocketBoard::OFF_GANG_CMP;
        case 2: case 3: case 4: case 5: return SimSocketBoard::HostRegAddr(j - 2);
        case 6: return SimSocketBoard::HostRegAddr(SimSocketBoard::REG_OVERRIDE);
        default: return SimSocketBoard::HostRegAddr(SimSocketBoard::REG_PIN_AUX);
    }
}

class RegisterTestCode : public ::testing::TestWithParam<int> {};

TEST_P(RegisterTestCode, StuckBitGivesTheRegisterNumberAndRestoresTheRegisters) {
    const int j = GetParam();
    FpgaEnv env(0xF110, 4);
    // Values the registers hold before the test (bit 0 clear: the stuck bit
    // reads as it is).
    bus::Write16(TestRegister(1), 0x0042);
    for (int d = 0; d < 4; ++d) bus::Write16(TestRegister(2 + d), static_cast<uint16_t>(0x10 + 2 * d));
    env.board.StickBits16(TestRegister(j), 0x0001, 0x0000);
    EXPECT_FALSE(env.Init());
    char text[64];
    std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", j);
    ASSERT_EQ(env.host.errors.size(), 1u);
    EXPECT_EQ(env.host.errors[0].code, static_cast<unsigned>(EXC_ASSERT));
    EXPECT_EQ(env.host.errors[0].message, text);
    EXPECT_FALSE(Contains(env.prog.DebugText(), "FPGATest_BRAM"));
    env.board.ClearStuckBits();
    EXPECT_EQ(bus::Read16(TestRegister(1)), 0x0042);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(bus::Read16(TestRegister(2 + d)), 0x10 + 2 * d);
}
INSTANTIATE_TEST_SUITE_P(Registers, RegisterTestCode, ::testing::Range(1, 8));

TEST(RegisterTest, ChangedUpperBytePassesOnlyOnThe8BitRegister) {
    {
        FpgaEnv env(0xF110, 4);
        env.board.StickBits16(TestRegister(7), 0xFF00, 0x5A00);
        EXPECT_TRUE(env.Init()) << env.LastError();
    }
    {
        FpgaEnv env(0xF110, 4);
        env.board.StickBits16(TestRegister(6), 0x0100, 0x0100);
        EXPECT_FALSE(env.Init());
        EXPECT_EQ(env.LastError(), "FPGARegisterTest failed - code 6\n");
    }
}

TEST(RegisterTest, PatternTableKeepsItsIncrements) {
    FpgaEnv env(0xF110, 4);
    ASSERT_TRUE(env.Init());
    env.board.WatchWrites(TestRegister(1));
    ASSERT_TRUE(env.host.Call([&] { env.api->FPGARegisterTest(); }));
    ASSERT_GE(env.board.watched_writes.size(), 4u);
    // Two runs so far (Initialize and this one): the table is 2000 on.
    EXPECT_EQ(env.board.watched_writes[0], 0x1234u + 1000u);
    EXPECT_EQ(env.board.watched_writes[1], 0x0000u + 1000u);  // window k = 1 starts at word 1
    // A driver built afterwards continues from the table as it stands.
    env.board.WatchWrites(TestRegister(1));
    ASSERT_TRUE(env.host.Call([&] { env.api->FPGARegisterTest(); }));
    EXPECT_EQ(env.board.watched_writes[0], 0x1234u + 2000u);
    EXPECT_EQ(NANDHardwareAPI::s_RegTestPatterns[10], static_cast<uint16_t>(0xBEEF + 3000));
}

struct BramCase {
    uint16_t version;
    uint8_t revision;
    uint32_t offset;  // word address on the board
    uint32_t mask;
    uint32_t value;
    int code;
};
void PrintTo(const BramCase& c, std::ostream* os) { *os << "code " << c.code; }

class BramTestCode : public ::testing::TestWithParam<BramCase> {};

TEST_P(BramTestCode, StuckBitGivesItsCodeCleansUpAndReleasesTheBuffer) {
    const BramCase& c = GetParam();
    FpgaEnv env(c.version, c.revision);
    const size_t live = env.host.LiveAllocations();
    env.board.StickBits32(SimSocketBoard::BASE + c.offset, c.mask, c.value);
    EXPECT_FALSE(env.Init());
    char text[64];
    std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", c.code);
    EXPECT_EQ(env.LastError(), text);
    EXPECT_EQ(env.host.errors.back().code, static_cast<unsigned>(EXC_ASSERT));
    EXPECT_EQ(env.host.LiveAllocations(), live);
    // The RAM is zeroed on the way out.
    for (int n = 1; n <= 3; ++n)
        for (uint8_t b : env.board.Bram(n)) ASSERT_EQ(b, 0);
    if (c.version == 0xF112) {
        for (uint8_t b : env.board.PageRam()) ASSERT_EQ(b, 0);
    }
}

const BramCase kBram[] = {
    // Word 1 holds 1 * r in the address phase: a stuck-at-0 bit 0 shows at once.
    {0xF110, 4, SimSocketBoard::OFF_BRAM1 + 4, 0x1, 0x0, 1},
    {0xF110, 4, SimSocketBoard::OFF_BRAM3 + 4, 0x1, 0x0, 2},
    // Word 0 always holds 0 in the address phase; the patterns find it.
    {0xF110, 4, SimSocketBoard::OFF_BRAM1, 0x8, 0x0, 50},
    {0xF110, 4, SimSocketBoard::OFF_BRAM2 + 4 * 15, 0x80000000, 0x0, 51},
    {0xF110, 4, SimSocketBoard::OFF_BRAM3, 0x8, 0x0, 52},
    {0xF112, 2, SimSocketBoard::OFF_PAGE_RAM + 4 * 4607, 0x1, 0x1, 2},
    {0xF112, 2, SimSocketBoard::OFF_PAGE_RAM, 0x8, 0x0, 3},
};
INSTANTIATE_TEST_SUITE_P(Codes, BramTestCode, ::testing::ValuesIn(kBram));

TEST(BramTest, BelowRevision4TheThirdBufferIsNotTested) {
    FpgaEnv env(0xF110, 3);
    env.board.ResetCounters();
    ASSERT_TRUE(env.Init()) << env.LastError();
    // 1000 address rounds and 100 pattern rounds over BRAM1 (2048 words) and
    // 16 words of BRAM2, written and read, plus the clean-up.
    const uint64_t bram1 = 1000ull * 2048 + 100ull * 2048 + 2048;
    const uint64_t bram2 = 100ull * 16 + 16;
    EXPECT_EQ(env.board.counters.mem_write, bram1 + bram2);
    EXPECT_EQ(env.board.counters.mem_read, 1000ull * 2048 + 100ull * (2048 + 16));
}

}  // namespace
