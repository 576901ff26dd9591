// The socket board with four simulated NAND devices, driven through the
// FPGA driver's cycle forms: what a page program and read look like on the
// devices, per socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "fpga/FpgaFixture.h"
#include "sim/SimNandDevice.h"

namespace {

const uint32_t PAGES = 64;
const uint32_t PAGE_BYTES = 2112;

class BoardWithDevices : public ::testing::Test {
protected:
    void SetUp() override {
        for (int d = 0; d < 4; ++d) {
            sim::SimNandConfig c = sim::SimNandConfig::ServedDevice();
            c.program_busy_polls = 3;
            c.read_busy_polls = 2;
            if (d == 2) c.factory_bad_blocks = {7};
            dev[d] = std::make_unique<sim::SimNandDevice>(c);
            env.board.SetSocket(d, dev[d].get());
        }
        ASSERT_TRUE(env.Setup());
        env.ChipEnable(true);
        std::mt19937 rng(7);
        page.resize(PAGE_BYTES);
        for (auto& b : page) b = static_cast<uint8_t>(rng());
    }

    // Address cycles of the served device (two column, two row cycles), each
    // DUT getting its own row.
    void Address(const uint32_t rows[4]) {
        for (int cycle = 0; cycle < 4; ++cycle) {
            uint16_t v[4];
            for (int d = 0; d < 4; ++d)
                v[d] = cycle < 2 ? 0 : static_cast<uint16_t>((rows[d] >> (8 * (cycle - 2))) & 0xFF);
            env.api->AddrWriteSet(v);
        }
    }
    // Waits for ready on every active DUT; returns the DUTs still busy.
    uint16_t WaitReady() {
        env.api->m_COMPARE_REG.Write(0x40);
        bus::Write16(sim::SimSocketBoard::BASE + sim::SimSocketBoard::OFF_CMP_MASK, 0xFFBF);
        env.Command(0x70);
        uint16_t busy = 0;
        for (int i = 0; i < 50; ++i)
            if ((busy = env.api->m_DATA_REG.Read() & 0xF) == 0) break;
        return busy;
    }
    // The status byte's fail bit per DUT.
    uint16_t FailMask() {
        env.api->m_COMPARE_REG.Write(0x00);
        bus::Write16(sim::SimSocketBoard::BASE + sim::SimSocketBoard::OFF_CMP_MASK, 0xFFFE);
        env.Command(0x70);
        return env.api->m_DATA_REG.Read() & 0xF;
    }
    void SetCompareMask(uint16_t m) { bus::Write16(sim::SimSocketBoard::BASE + sim::SimSocketBoard::OFF_CMP_MASK, m); }

    void Program(const uint32_t rows[4], const uint8_t* data) {
        env.Command(0x80);
        Address(rows);
        env.api->DataWriteBuff8(data, PAGE_BYTES);
        env.Command(0x10);
    }
    void Read(const uint32_t rows[4]) {
        env.Command(0x00);
        Address(rows);
        env.Command(0x30);
        ASSERT_EQ(WaitReady(), 0);
        env.Command(0x00);  // back from status to data output
        SetCompareMask(0xFF00);
    }

    fpgatest::FpgaEnv env;
    std::unique_ptr<sim::SimNandDevice> dev[4];
    std::vector<uint8_t> page;
};

TEST_F(BoardWithDevices, APageWrittenThroughTheGangPortReadsBackThroughBothPorts) {
    // Each DUT gets its own row through the per-DUT address registers.
    const uint32_t rows[4] = {3 * PAGES + 1, 10 * PAGES + 2, 20 * PAGES + 3, 30 * PAGES + 4};
    Program(rows, page.data());
    EXPECT_EQ(WaitReady(), 0);
    EXPECT_EQ(FailMask(), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(dev[d]->ReadPage(rows[d] / PAGES, rows[d] % PAGES), page) << "DUT " << d;
        EXPECT_EQ(dev[d]->protocol_errors(), 0u) << dev[d]->LastProtocolError();
    }

    // The gang compare finds every DUT equal.
    Read(rows);
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), PAGE_BYTES), 0);

    // The read-back port gives the selected DUT's bytes.
    for (int d = 0; d < 4; ++d) {
        Read(rows);
        bus::Reg16 select(env.host.HWRegAddrGet(6));
        select.Write(static_cast<uint16_t>((select.Read() & ~0x0300) | (d << 8)));
        std::vector<uint8_t> got(PAGE_BYTES);
        for (auto& b : got) b = static_cast<uint8_t>(bus::Read16(env.api->m_SingleSktBase.addr()));
        EXPECT_EQ(got, page) << "DUT " << d;
    }
}

TEST_F(BoardWithDevices, FactoryBadBlockFailingProgramAndBitFlipAreSeenPerSocket) {
    // DUT 2 has block 7 bad; DUT 3 fails the program; DUT 1 reads a flipped bit.
    const uint32_t rows[4] = {7 * PAGES, 7 * PAGES, 7 * PAGES, 7 * PAGES};
    dev[3]->InjectProgramFail(7, 0);
    dev[1]->InjectBitFlips(7, 0, {5 * 8 + 3});
    Program(rows, page.data());
    EXPECT_EQ(WaitReady(), 0);
    EXPECT_EQ(FailMask(), 0x8);

    ASSERT_EQ(dev[2]->violations().size(), 1u);
    EXPECT_EQ(dev[2]->violations()[0].block, 7u);
    // The bad block keeps its factory mark and nothing else.
    std::vector<uint8_t> bad = dev[2]->ReadPage(7, 0);
    EXPECT_EQ(std::count(bad.begin(), bad.begin() + 2048, 0xFF), 2048);
    EXPECT_EQ(bad[2048], 0x00);
    EXPECT_TRUE(dev[3]->IsPageErased(7, 0));
    EXPECT_EQ(dev[0]->ReadPage(7, 0), page);
    EXPECT_EQ(dev[1]->ReadPage(7, 0), page);  // the flip is on the read path only

    Read(rows);
    // DUT 1 differs in one bit, DUTs 2 and 3 hold nothing (all 0xFF).
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), PAGE_BYTES), 0xE);
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(dev[d]->violations().size() == (d == 2 ? 1u : 0u));
}

TEST_F(BoardWithDevices, InactiveSocketsSeeNoCycles) {
    env.host.SetActiveSockets(0x7);  // sockets 1-3: DUT 0 (socket 4) out
    dev[0]->ResetCounters();
    const uint32_t rows[4] = {PAGES, PAGES, PAGES, PAGES};
    Program(rows, page.data());
    EXPECT_EQ(WaitReady(), 0);
    EXPECT_EQ(dev[0]->counters().commands, 0u);
    EXPECT_EQ(dev[0]->counters().data_writes, 0u);
    EXPECT_TRUE(dev[0]->IsPageErased(1, 0));
    EXPECT_EQ(dev[1]->ReadPage(1, 0), page);
}

}  // namespace
