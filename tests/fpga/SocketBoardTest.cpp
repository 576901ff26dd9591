// The socket board on its own, through raw bus accesses: a page written
// through the gang data port reads back through the compare and read-back
// ports on every active socket, with per-socket values under the override.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeNand.h"
#include "sim/SimBus.h"
#include "sim/SimHost.h"
#include "sim/SimSocketBoard.h"

using namespace fpgatest;
using sim::SimSocketBoard;

namespace {

const bus::Addr B = SimSocketBoard::BASE;
const bus::Addr DATA = B + SimSocketBoard::OFF_GANG_DATA;
const bus::Addr CMP = B + SimSocketBoard::OFF_GANG_CMP;
const bus::Addr MASK = B + SimSocketBoard::OFF_CMP_MASK;
const bus::Addr READBACK = B + SimSocketBoard::OFF_READBACK;
// Each strobe bit is the pin number less 160: 189 gives bit 29 for CLE, 188 gives bit 28 for ALE.
// StrobesFollowThePinsTheHostWasTold moves them elsewhere.
const uint32_t CLE = 1u << (189 - 160), ALE = 1u << (188 - 160);

// Fixture that puts four simulated devices behind the board and drives them by hand. The kind of a
// cycle comes from the strobe bits in REG_NAND_CTRL at the moment DATA is written, so the helpers
// set a strobe, write the byte and drop the strobe again.
class Board : public ::testing::Test {
protected:
    void SetUp() override {
        board.Attach(bus_);
        board.ConnectHost(&host);
        bus::Install(&bus_);
        for (int d = 0; d < 4; ++d) {
            dev[d] = std::make_unique<FakeNand>();
            board.SetSocket(d, dev[d].get());
        }
        host.SetActiveSockets(0xF);
        host.PinLevelSet(PinName(8), PIN_LOW, 0, 0);
        bus::Write16(MASK, 0xFF00);
    }
    // bus_ dies with the fixture, so the installed pointer has to be taken out before that.
    void TearDown() override { bus::Install(nullptr); }
    void Ctrl(uint32_t v) { bus::Write32(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_NAND_CTRL), v); }
    void Command(uint8_t c) {
        Ctrl(CLE);
        bus::Write16(DATA, c);
        Ctrl(0);
    }
    void Address(uint8_t a) {
        Ctrl(ALE);
        bus::Write16(DATA, a);
        Ctrl(0);
    }
    // Two zero column cycles select byte 0 of the page, then the row goes out low byte first: 321
    // is 0x141 and is sent as 0x41, 0x01. Row bits above 15 are dropped.
    void Row(uint32_t row) {
        Address(0);
        Address(0);
        Address(static_cast<uint8_t>(row));
        Address(static_cast<uint8_t>(row >> 8));
    }
    void Read(uint32_t row) {
        Command(0x00);
        Row(row);
        Command(0x30);
        Command(0x70);
        while (bus::Read16(DATA) & 0) {
        }
        for (int i = 0; i < 4; ++i) (void)bus::Read16(DATA);  // status polls
        // 0x70 left the devices putting out status; 0x00 without an address switches them back to
        // page data, so the next read of DATA gives byte 0.
        Command(0x00);
    }
    void Override(bool on) {
        bus::Write16(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_OVERRIDE), on ? 0xFFFF : 0);
    }
    void PerDut(int d, uint16_t v) { bus::Write16(SimSocketBoard::HostRegAddr(d), v); }
    void ReadSocket(int dut) {
        auto sel = SimSocketBoard::HostRegAddr(SimSocketBoard::REG_DUT_SELECT);
        // Replaces bits 8 and 9 and keeps the rest of the register; DUT 2 gives 0x200. A number
        // above 3 would spill into the bits above.
        bus::Write16(sel, static_cast<uint16_t>((bus::Read16(sel) & ~0x300) | (dut << 8)));
    }

    sim::SimBus bus_;
    sim::SimHost host;
    SimSocketBoard board;
    std::unique_ptr<FakeNand> dev[4];
};

TEST_F(Board, PageThroughTheGangPortReadsBackOnEverySocketWithAnOverride) {
    const uint32_t row = 321;
    std::vector<uint8_t> page(2112);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 5 + 1);
    Command(0x80);
    Row(row);
    // Bytes 0-15 with a value of its own on each socket, the rest common.
    for (size_t i = 0; i < page.size(); ++i) {
        if (i < 16) {
            // DUT 0 keeps the common value as d is 0. Byte 0 of the page is 1, so DUTs 0 to 3 get
            // 1, 0, 3 and 2.
            for (int d = 0; d < 4; ++d) PerDut(d, static_cast<uint16_t>(page[i] ^ d));
            Override(true);
            // With the override on, the written 0 is not what the devices get: this one write
            // cycle gives each DUT the value of its own register.
            bus::Write16(DATA, 0);
            Override(false);
        } else {
            bus::Write16(DATA, page[i]);
        }
    }
    Command(0x10);
    auto expected = [&](int d, size_t i) { return static_cast<uint8_t>(i < 16 ? page[i] ^ d : page[i]); };

    // Gang compare against the common data: sockets differ only where their
    // own bytes differ.
    Read(row);
    for (size_t i = 0; i < page.size(); ++i) {
        // The compare value must be in place before the read, since that read steps the devices on
        // by one byte and returns a bit for each DUT that differs. For bytes 0-15 this is 0xE, as
        // DUT 0 holds the common value; from byte 16 on it is 0.
        bus::Write16(CMP, page[i]);
        uint16_t m = bus::Read16(DATA);
        uint16_t want = 0;
        for (int d = 0; d < 4; ++d)
            if (expected(d, i) != page[i]) want = static_cast<uint16_t>(want | (1u << d));
        ASSERT_EQ(m, want) << i;
        // Registers 13 to 16 keep what the DUTs gave on the last gang read, so looking at them
        // costs no device cycle.
        for (int d = 0; d < 4; ++d)
            ASSERT_EQ(bus::Read16(SimSocketBoard::HostRegAddr(13 + d)), expected(d, i));
    }
    // Per-DUT compare mode: each socket against its own register.
    auto mode = SimSocketBoard::HostRegAddr(SimSocketBoard::REG_NAND_MODE);
    // The loop above read the page to its end, so it has to be opened again from byte 0.
    Read(row);
    for (size_t i = 0; i < page.size(); ++i) {
        for (int d = 0; d < 4; ++d) PerDut(d, expected(d, i));
        bus::Write16(mode, 0x8);
        ASSERT_EQ(bus::Read16(DATA), 0) << i;
        bus::Write16(mode, 0);
    }
    // Read-back port: one socket at a time.
    for (int d = 0; d < 4; ++d) {
        Read(row);
        ReadSocket(d);
        for (size_t i = 0; i < page.size(); ++i) ASSERT_EQ(bus::Read16(READBACK), expected(d, i)) << d << " " << i;
    }
    EXPECT_TRUE(board.violations.empty());
}

TEST_F(Board, InactiveAndEmptySocketsAndChipEnable) {
    host.SetActiveSockets(0x5);  // sockets 1 and 3: DUTs 3 and 1
    // Mask bit b stands for DUT 3 - b, so 0x5 turns into 0xA. The 0xF of SetUp reads the same both
    // ways.
    ASSERT_EQ(board.ActiveDuts(), 0xA);
    board.SetSocket(1, nullptr);  // DUT 1's socket is empty
    for (int d = 0; d < 4; ++d)
        if (dev[d]) dev[d]->log.clear();
    Command(0x90);
    Address(0);
    EXPECT_TRUE(dev[0]->log.empty());
    EXPECT_EQ(dev[3]->log.size(), 2u);
    // DUT 3 answers 0x98 and matches. The empty socket's ones differ, which sets bit 1; DUTs 0 and
    // 2 are inactive and add nothing.
    bus::Write16(CMP, 0x98);
    EXPECT_EQ(bus::Read16(DATA), 0x2);  // the empty socket reads all ones
    // CE high: no cycle reaches the devices.
    host.PinLevelSet(PinName(8), PIN_HIGH, 0, 0);
    EXPECT_FALSE(dev[3]->ce_low);
    size_t n = dev[3]->log.size();
    Command(0xFF);
    EXPECT_EQ(dev[3]->log.size(), n);
}

TEST_F(Board, StrobesFollowThePinsTheHostWasTold) {
    host.NandCtrlPinsSet(16, PinName(10), PinName(187), PinName(178), PinName(177));
    dev[0]->log.clear();
    // Pins 177 and 178 less 160 are bits 17 and 18, now the command and address strobes.
    Ctrl(1u << 17);
    bus::Write16(DATA, 0x70);
    Ctrl(1u << 18);
    bus::Write16(DATA, 0x12);
    Ctrl(CLE | ALE);  // the old strobe bits mean nothing now
    bus::Write16(DATA, 0x34);
    std::vector<FakeNand::Event> want = {{'C', 0x70}, {'A', 0x12}, {'W', 0x34}};
    EXPECT_EQ(dev[0]->log, want);
}

TEST_F(Board, CountersAndABoundedTrace) {
    board.EnableTrace(4);
    board.ResetCounters();
    Command(0x70);
    (void)bus::Read16(DATA);
    (void)bus::Read16(DATA);
    Command(0x00);
    (void)bus::Read16(DATA);
    Address(1);
    bus::Write16(DATA, 2);
    EXPECT_EQ(board.counters.command, 2u);
    EXPECT_EQ(board.counters.status_poll, 2u);
    EXPECT_EQ(board.counters.data_read, 1u);
    EXPECT_EQ(board.counters.address, 1u);
    EXPECT_EQ(board.counters.data_write, 1u);
    // Two commands and one address, with a strobe set and a strobe drop for each: 3 x 2 = 6.
    // Writes to DATA are not in this count.
    EXPECT_EQ(board.counters.reg_write, 6u);  // strobe register writes
    auto trace = board.Trace();
    ASSERT_EQ(trace.size(), 4u);
    // Seven cycles ran and the trace holds the last four: command 0x00, data read, address, data
    // write.
    EXPECT_EQ(trace[0].kind, SimSocketBoard::CYCLE_COMMAND);
    EXPECT_EQ(trace[3], (SimSocketBoard::Cycle{SimSocketBoard::FROM_CPU, SimSocketBoard::CYCLE_DATA_WRITE, 0xF, false, 2}));
}

TEST_F(Board, RegistersReadBackAndStatusBitsAreReadOnly) {
    for (int i : {0, 1, 2, 3, 7, 21}) {
        bus::Write16(SimSocketBoard::HostRegAddr(i), 0xA5C3);
        EXPECT_EQ(bus::Read16(SimSocketBoard::HostRegAddr(i)), 0xA5C3) << i;
    }
    bus::Write16(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_PIN_AUX), 0xA5C3);
    EXPECT_EQ(bus::Read16(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_PIN_AUX)), 0x00C3);
    bus::Write16(CMP, 0x1234);
    EXPECT_EQ(bus::Read16(CMP), 0x1234);
    board.SetVersion(0xF111, 6);
    EXPECT_EQ(bus::Read32(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_VERSION)), 0x0600F111u);
    bus::Write32(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_VERSION), 0);
    EXPECT_EQ(bus::Read32(SimSocketBoard::HostRegAddr(SimSocketBoard::REG_VERSION)), 0x0600F111u);
    // Status and start bits of the state machine.
    bus::Write32(B + SimSocketBoard::OFF_SM_CTRL, 0x200FF);
    // Bit 17 is kept; the low byte is status and ignores the write.
    EXPECT_EQ(bus::Read32(B + SimSocketBoard::OFF_SM_CTRL), 0x20000u);
    bus::Write32(B + SimSocketBoard::OFF_SM_COMP_Q, 0xF);
    EXPECT_EQ(bus::Read32(B + SimSocketBoard::OFF_SM_COMP_Q), 0u);
    // A 16-bit access is the upper half of a 32-bit register.
    bus::Write32(SimSocketBoard::HostRegAddr(21), 0x12345678);
    EXPECT_EQ(bus::Read16(SimSocketBoard::HostRegAddr(21)), 0x1234);
    // Stuck bits.
    board.StickBits16(CMP, 0x0100, 0x0000);
    EXPECT_EQ(bus::Read16(CMP), 0x1234 & ~0x0100);
}

}  // namespace
