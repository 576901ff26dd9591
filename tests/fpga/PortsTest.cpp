// The data write and compare ports: page data through the gang data port,
// plain and counting compares with the bit-error record, and the fast forms
// giving the cycles of the element-by-element forms.
#include <gtest/gtest.h>

#include <vector>

#include "FpgaFixture.h"

using namespace fpgatest;
using sim::SimSocketBoard;

namespace {

// Exercises the driver's buffer write and compare calls against four fake devices that share one
// data port. The fixture sets up the driver, enables the chips and masks the unused upper byte; a
// test then fills pages directly or through Program, flips chosen bits, loads the page with
// ReadPage and compares. A compare returns one bit per failing DUT, and the counting form also
// fills a record with the element index in the low 24 bits and the bit count above. Comparing
// consumes the devices' read position, so a page is loaded again before the next compare.
const uint32_t ROW = 6405;  // page 5 of block 100

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // i * 7 alone repeats every 256 bytes, which would hide a wrong 256-byte offset. The i >> 8
    // term shifts each block: with seed 3, byte 0 is 3 and byte 256 is 4.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// A copy of `data` at an address that is not a multiple of 4.
struct Misaligned {
    // The 8 spare bytes leave room for the shift of one or two. p points into store, so a copied
    // Misaligned would still point into the source's buffer.
    explicit Misaligned(const std::vector<uint8_t>& data) : store(data.size() + 8) {
        p = store.data() + 1;
        if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) ++p;
        std::copy(data.begin(), data.end(), p);
    }
    std::vector<uint8_t> store;
    uint8_t* p;
};

class Ports : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // driver that is not set up.
        ASSERT_TRUE(env.Setup());
        env.ChipEnable(true);
        // A set mask bit takes that bit out of the compare; 0xFF00 leaves the eight bits in use.
        bus::Write16(SimSocketBoard::BASE + SimSocketBoard::OFF_CMP_MASK, 0xFF00);
    }
    void Program(const uint8_t* data, UL n) {
        env.Command(0x80);
        env.PageAddress(ROW);
        env.api->DataWriteBuff8(data, n);
        // Leaves the devices in status mode, so the page must be loaded with ReadPage before its
        // data can be compared.
        env.Command(0x10);
    }
    FpgaEnv env;
};

TEST_F(Ports, PageWrittenThroughTheGangPortLandsOnEveryDut) {
    auto page = Pattern(2112, 3);
    Program(page.data(), 2112);
    for (int d = 0; d < 4; ++d) {
        auto& got = env.dev[d]->Page(ROW);
        for (size_t i = 0; i < page.size(); ++i) ASSERT_EQ(got[i], page[i]) << "DUT " << d << " byte " << i;
    }
    env.ReadPage(ROW);
    // Call returns an optional, and value() throws if it is empty, so a call without a result
    // cannot pass as 0.
    EXPECT_EQ(env.host.Call([&] { return env.api->DataCompareBuff8(page.data(), 2112); }).value(), 0);
}

TEST_F(Ports, CompareOfEqualBytesLeavesTheRecordsAlone) {
    auto page = Pattern(2048, 9);
    for (int d = 0; d < 4; ++d) env.dev[d]->SetPageBytes(ROW, page);
    env.ReadPage(ROW);
    // A non-zero filler shows up a record that is cleared as well as one that is filled.
    UL records[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), 2048, 0, records), 0);
    for (UL r : records) EXPECT_EQ(r, 0xDEADBEEFu);
}

TEST_F(Ports, OneBitOverTheLimitOfZero) {
    auto page = Pattern(2048, 1);
    for (int d = 0; d < 4; ++d) env.dev[d]->SetPageBytes(ROW, page);
    env.dev[2]->Page(ROW)[5] ^= 0x10;
    env.ReadPage(ROW);
    UL records[4] = {0, 0, 0, 0};
    // DUT 2 fails, so the result is 1 << 2. With a limit of 0 a single wrong bit is already too
    // many.
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), 2048, 0, records), 0x4);
    EXPECT_EQ(records[2], 5u | (1u << 24));
    EXPECT_EQ(records[0] | records[1] | records[3], 0u);
    // The first compare has read through the data, so the page is loaded again for the form
    // without a limit or records.
    env.ReadPage(ROW);
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), 2048), 0x4);
}

TEST_F(Ports, CountStopsAtTheElementWhereItWentOver) {
    auto page = Pattern(2048, 2);
    for (int d = 0; d < 4; ++d) env.dev[d]->SetPageBytes(ROW, page);
    auto& p1 = env.dev[1]->Page(ROW);
    // The limit below is 3. Byte 10 adds two bits, which still passes, and byte 700 adds two more,
    // so the count of 4 goes over there.
    p1[10] ^= 0x03;
    p1[700] ^= 0x81;
    p1[900] ^= 0xFF;  // past the point of failure: not counted
    env.ReadPage(ROW);
    UL records[4] = {7, 7, 7, 7};
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), 2048, 3, records), 0x2);
    EXPECT_EQ(records[1], 700u | (4u << 24));
    EXPECT_EQ(records[0], 7u);
    // Within the limit: the DUT passes and keeps the caller's record.
    env.ReadPage(ROW);
    // All three bytes now count: 2 + 2 + 8 = 12. That equals the limit, and only a count above it
    // fails.
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), 2048, 12, records), 0);
    EXPECT_EQ(records[1], 700u | (4u << 24));
}

TEST_F(Ports, MaskedBitsAreNotFlaggedButAFlaggedElementCountsAllBits) {
    auto page = Pattern(16, 4);
    for (int d = 0; d < 4; ++d) env.dev[d]->SetPageBytes(ROW, page);
    env.dev[0]->Page(ROW)[3] ^= 0x01;
    env.dev[0]->Page(ROW)[4] ^= 0x0F;
    bus::Write16(SimSocketBoard::BASE + SimSocketBoard::OFF_CMP_MASK, 0xFF01);
    env.ReadPage(ROW);  // leaves the mask at 0xFF00 again
    bus::Write16(SimSocketBoard::BASE + SimSocketBoard::OFF_CMP_MASK, 0xFF01);
    UL records[4] = {0, 0, 0, 0};
    // The limit of 3 tells the two ways of counting apart: byte 4 has four differing bits but only
    // three outside the mask, so counting just those would pass.
    EXPECT_EQ(env.api->DataCompareBuff8(page.data(), 16, 3, records), 0x1);
    // Byte 3 differs only in the masked bit; byte 4 is flagged and all four
    // of its differing bits count (one of them in the masked bit).
    EXPECT_EQ(records[0], 4u | (4u << 24));
}

TEST_F(Ports, FastAndElementFormsGiveTheSameCycles) {
    auto page = Pattern(2112, 5);
    for (int d = 0; d < 4; ++d) env.dev[d]->SetPageBytes(ROW, page);
    env.dev[3]->Page(ROW)[100] ^= 0x22;
    env.dev[1]->Page(ROW)[2049] ^= 0x01;
    Misaligned slow(page);
    env.board.EnableTrace(20000);
    struct Run {
        std::vector<SimSocketBoard::Cycle> trace;
        SimSocketBoard::Counters counters;
        uint16_t plain, counted;
        UL records[4];
    };
    auto run = [&](const uint8_t* data, UL n) {
        Run r{};
        // Loaded before the trace and counters are reset, so this first load is not part of the
        // measurement. The second load below is, and it is the same in both runs.
        env.ReadPage(ROW);
        env.board.ClearTrace();
        env.board.ResetCounters();
        // ReadPage ends with command 0x00, and the fake device ignores data writes unless the last
        // set-up was 0x80. The cycles are therefore traced without changing the page or the read
        // position.
        env.api->DataWriteBuff8(data, n);
        r.plain = env.api->DataCompareBuff8(data, n);
        env.ReadPage(ROW);
        for (UL& x : r.records) x = 0;
        r.counted = env.api->DataCompareBuff8(data, n, 0, r.records);
        r.trace = env.board.Trace();
        r.counters = env.board.counters;
        return r;
    };
    // The two lengths also differ in result: DUT 1's wrong byte at 2049 lies inside 2112 but
    // outside 2048.
    for (UL n : {2112u, 2048u}) {
        Run fast = run(page.data(), n);
        Run elem = run(slow.p, n);
        EXPECT_EQ(fast.trace, elem.trace) << n;
        EXPECT_EQ(fast.counters.data_write, n);
        EXPECT_EQ(fast.counters.data_write, elem.counters.data_write);
        EXPECT_EQ(fast.counters.data_read, elem.counters.data_read);
        EXPECT_EQ(fast.counters.reg_read, elem.counters.reg_read);
        EXPECT_EQ(fast.counters.reg_write, elem.counters.reg_write);
        EXPECT_EQ(fast.plain, elem.plain);
        EXPECT_EQ(fast.counted, elem.counted);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(fast.records[d], elem.records[d]);
    }
    Run fast = run(page.data(), 2048);
    EXPECT_EQ(fast.counted, 0x8);
    EXPECT_EQ(fast.records[3], 100u | (2u << 24));
    // A length that is not a multiple of 4 takes the element form.
    Run odd = run(page.data(), 2050);
    // 2050 bytes just reach byte 2049, so DUT 1 fails along with DUT 3.
    EXPECT_EQ(odd.counted, 0x8 | 0x2);
    EXPECT_EQ(odd.records[3], 100u | (2u << 24));
    EXPECT_EQ(odd.records[1], 2049u | (1u << 24));
    EXPECT_EQ(odd.counters.data_write, 2050u);
}

TEST_F(Ports, AddrWriteSetGivesEachDutItsByteAndRestoresTheRegisters) {
    const bus::Addr override_reg = SimSocketBoard::HostRegAddr(SimSocketBoard::REG_OVERRIDE);
    // A non-zero start value distinguishes restoring the register from clearing it.
    bus::Write16(override_reg, 0x1234);
    // SetUp's chip enable is already in the logs; clearing them lets the size check prove that
    // exactly one cycle reached each device.
    for (int d = 0; d < 4; ++d) env.dev[d]->log.clear();
    const uint16_t values[4] = {0x11, 0x22, 0x33, 0x44};
    env.api->AddrWriteSet(values);
    for (int d = 0; d < 4; ++d) {
        ASSERT_EQ(env.dev[d]->log.size(), 1u);
        EXPECT_EQ(env.dev[d]->log[0], (FakeNand::Event{'A', values[d]}));
        EXPECT_EQ(env.board.HostReg16(d), 0);
    }
    EXPECT_EQ(bus::Read16(override_reg), 0x1234);
}

TEST(Ports16, WordFormsReadBigEndianWordsAndMatchTheirFastForms) {
    FpgaEnv env(0x0100, 0, 16);
    ASSERT_TRUE(env.Setup(16));
    env.ChipEnable(true);
    // All sixteen bits are in use here, so nothing is masked.
    bus::Write16(SimSocketBoard::BASE + SimSocketBoard::OFF_CMP_MASK, 0);
    auto bytes = Pattern(2 * 2112, 11);
    Misaligned slow(bytes);
    env.board.EnableTrace(20000);
    std::vector<SimSocketBoard::Cycle> traces[2];
    const uint8_t* bufs[2] = {bytes.data(), slow.p};
    for (int k = 0; k < 2; ++k) {
        env.Command(0x80);
        // The two buffers go to neighbouring rows so that both results can be inspected
        // afterwards.
        env.PageAddress(ROW + static_cast<uint32_t>(k));
        // The address cycles differ between the rows, so they are dropped before the data cycles
        // are compared.
        env.board.ClearTrace();
        env.api->DataWriteBuff16(bufs[k], 2112);
        traces[k] = env.board.Trace();
        env.Command(0x10);
    }
    EXPECT_EQ(traces[0], traces[1]);
    // The first byte is the high half: 11 and 18 make 0x0B12.
    EXPECT_EQ(env.dev[0]->Page(ROW)[0], (bytes[0] << 8) | bytes[1]);
    EXPECT_EQ(env.dev[2]->Page(ROW + 1)[2111], (bytes[4222] << 8) | bytes[4223]);
    // Flips one bit in each half of the word, two in total, which is over the limit of 1 used
    // below.
    env.dev[2]->Page(ROW)[9] ^= 0x8001;
    env.ReadPage(ROW);
    // ReadPage leaves the mask at 0xFF00, which would hide differences in the upper byte.
    bus::Write16(SimSocketBoard::BASE + SimSocketBoard::OFF_CMP_MASK, 0);
    UL records[4] = {0, 0, 0, 0};
    EXPECT_EQ(env.api->DataCompareBuff16(bytes.data(), 2112, 1, records), 0x4);
    // The index counts words, not bytes: word 9 is bytes 18 and 19 of the buffer.
    EXPECT_EQ(records[2], 9u | (2u << 24));
    env.ReadPage(ROW);
    bus::Write16(SimSocketBoard::BASE + SimSocketBoard::OFF_CMP_MASK, 0);
    // The misaligned copy holds the same data, so it must report the same DUT.
    EXPECT_EQ(env.api->DataCompareBuff16(slow.p, 2112), 0x4);
}

}  // namespace
