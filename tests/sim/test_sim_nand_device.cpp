// The simulated NAND device, driven through its bus-cycle interface the way
// the socket board drives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/SimNandDevice.h"

namespace {

using sim::SimNandConfig;
using sim::SimNandDevice;
using sim::SimNandViolation;

// Address layout of each style, written out here independently of the model:
// {column cycles, row cycles}.
struct StyleLayout {
    unsigned col;
    unsigned row;
};
// The style indexes the table directly, so it must lie in 0 to 7. Style 3, for example, gives two
// column and three row cycles.
StyleLayout Layout(unsigned style) {
    static const StyleLayout kTable[8] = {{1, 2}, {1, 3}, {2, 2}, {2, 3}, {2, 2}, {2, 3}, {2, 3}, {2, 3}};
    return kTable[style];
}

// The geometry for the styles with one column cycle. Its 512 x 32 = 16384 rows fit into the two
// row cycles of style 0.
SimNandConfig SmallPage(unsigned style) {
    SimNandConfig c;
    c.ale_style = style;
    c.blocks = 512;
    c.pages_per_block = 32;
    c.main_words = 512;
    c.spare_words = 16;
    return c;
}

// Styles 0 and 1 cannot address the default 2112-byte page with a single column byte, so they get
// the small page. The others keep the default geometry.
SimNandConfig ForStyle(unsigned style) {
    if (style <= 1) return SmallPage(style);
    SimNandConfig c;
    c.ale_style = style;
    return c;
}

// A socket seen from the board: cycles and the few sequences built from them.
class Bus {
public:
    // Raises chip enable at once, as cycles with CE high are errors. Only a reference is kept, so
    // the device must outlive the Bus.
    explicit Bus(SimNandDevice& d) : d_(d) { d_.ChipEnable(true); }

    void Cmd(uint8_t c) { d_.CommandCycle(c); }
    void Addr(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) d_.AddressCycle(b);
    }
    uint16_t Read() { return d_.DataReadCycle(); }
    void Write(uint16_t v) { d_.DataWriteCycle(v); }

    // Rows count pages through the whole device: block 100, page 5 at 64 pages per block is row
    // 6405.
    uint32_t Row(uint32_t block, uint32_t page) const { return block * d_.config().pages_per_block + page; }
    bool LargePage() const { return d_.config().ale_style >= 2; }

    // Columns go before rows, each with the low byte first. Column 0x134 and row 0x1905 in style 3
    // become 0x34, 0x01, 0x05, 0x19, 0x00.
    void FullAddress(uint32_t col, uint32_t row) {
        const StyleLayout l = Layout(d_.config().ale_style);
        for (unsigned i = 0; i < l.col; ++i) d_.AddressCycle(uint8_t(col >> (8 * i)));
        for (unsigned i = 0; i < l.row; ++i) d_.AddressCycle(uint8_t(row >> (8 * i)));
    }
    // The row part alone, as the erase command takes it; a column cycle here would count as a row
    // byte.
    void RowAddress(uint32_t row) {
        const StyleLayout l = Layout(d_.config().ale_style);
        for (unsigned i = 0; i < l.row; ++i) d_.AddressCycle(uint8_t(row >> (8 * i)));
    }

    // Status command, then polls until the ready bit; `busy` gets the number
    // of polls that read busy.
    uint8_t WaitReady(unsigned* busy = nullptr, unsigned limit = 100000) {
        // The device stays in status output afterwards, so a caller that wants page data must send
        // a read command first.
        Cmd(0x70);
        unsigned n = 0;
        uint8_t s = 0;
        // The limit lets the loop end on a device that stays busy; then the last status is
        // returned and the count equals the limit.
        for (; n < limit; ++n) {
            s = uint8_t(Read());
            // Leaving before the increment keeps the final, ready poll out of the count. A device
            // ready at once gives 0.
            if (s & d_.config().ready_bit) break;
        }
        if (busy) *busy = n;
        return s;
    }

    // Runs the complete sequence and returns the final status byte. Fewer words than a page make a
    // partial program that starts at the given column.
    uint8_t Program(uint32_t block, uint32_t page, const std::vector<uint16_t>& words, uint32_t col = 0) {
        Cmd(0x80);
        FullAddress(col, Row(block, page));
        for (uint16_t w : words) Write(w);
        Cmd(0x10);
        return WaitReady();
    }

    // Page into the register, status wait, back to data output, n reads.
    std::vector<uint16_t> ReadPage(uint32_t block, uint32_t page, uint32_t col, size_t n) {
        Cmd(0x00);
        FullAddress(col, Row(block, page));
        // A small page device starts the read after its last address cycle and takes no confirm.
        if (LargePage()) Cmd(0x30);
        WaitReady();
        // Without this command the reads below would return the status byte instead of the page.
        Cmd(0x00);
        std::vector<uint16_t> out(n);
        for (uint16_t& w : out) w = Read();
        return out;
    }

    // Any row of the block would carry its number; page 0 is used.
    uint8_t Erase(uint32_t block) {
        Cmd(0x60);
        RowAddress(Row(block, 0));
        Cmd(0xD0);
        return WaitReady();
    }

    // Restarts the ID output on each call, so n counts from the first ID byte.
    std::vector<uint8_t> Id(size_t n) {
        Cmd(0x90);
        Addr({0x00});
        std::vector<uint8_t> out(n);
        for (uint8_t& b : out) b = uint8_t(Read());
        return out;
    }

private:
    SimNandDevice& d_;
};

// The term i >> 8 keeps the pattern from repeating every 256 words: with seed 0, word 0 is 0 and
// word 256 is 1793 & 0xFF = 1. The default mask keeps the values within an 8-bit bus.
std::vector<uint16_t> Pattern(size_t n, unsigned seed, uint16_t mask = 0xFF) {
    std::vector<uint16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint16_t((i * 7 + seed * 13 + (i >> 8)) & mask);
    return v;
}

// Narrows each word to its low byte, so it suits 8-bit data only.
std::vector<uint8_t> Bytes(const std::vector<uint16_t>& words) { return std::vector<uint8_t>(words.begin(), words.end()); }

// ---------------------------------------------------------------------------

class AleStyleTest : public ::testing::TestWithParam<unsigned> {};

// The counters add up over the test, so each expectation contains the earlier steps. For style 0
// the address cycles go 3 after the program, 6 after the read and 8 after the erase, which sends
// rows only.
TEST_P(AleStyleTest, ProgramReadBackAndEraseAtEveryStyle) {
    const unsigned style = GetParam();
    SimNandDevice dev(ForStyle(style));
    Bus bus(dev);
    const StyleLayout l = Layout(style);
    const std::vector<uint16_t> data = Pattern(dev.page_words(), style);

    // The mask picks the ready bit 0x40 and the fail bit 0x01; the result must be ready and not
    // failed.
    EXPECT_EQ(bus.Program(100 % dev.config().blocks, 5, data) & 0x41, 0x40);
    EXPECT_EQ(dev.counters().address_cycles, l.col + l.row);
    EXPECT_EQ(dev.ReadPage(100, 5), Bytes(data));
    EXPECT_TRUE(dev.IsPageErased(100, 4));

    EXPECT_EQ(bus.ReadPage(100, 5, 0, dev.page_words()), data);
    EXPECT_EQ(dev.counters().address_cycles, 2 * (l.col + l.row));
    EXPECT_EQ(dev.counters().page_reads, 1u);

    EXPECT_EQ(bus.Erase(100) & 0x41, 0x40);
    EXPECT_EQ(dev.counters().address_cycles, 2 * (l.col + l.row) + l.row);
    EXPECT_TRUE(dev.IsPageErased(100, 5));
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();
}

// The upper end of Range is exclusive, so styles 0 to 7 are run.
INSTANTIATE_TEST_SUITE_P(Styles, AleStyleTest, ::testing::Range(0u, 8u));

// The raw cycles of the algorithm's own examples: style 2, page 5 of block 100
// is row 6405 = 0x1905 (cycles 0, 0, 0x05, 0x19); style 0 sends three cycles.
TEST(SimNandDevice, RawAddressCyclesLandOnTheRightPage) {
    struct Case {
        SimNandConfig cfg;
        // The address bytes in the order in which they go over the bus, written out by hand so
        // that the helper's own address arithmetic plays no part.
        std::vector<uint8_t> cycles;
        uint32_t block, page, col;
    };
    SimNandConfig style0 = SmallPage(0);
    const Case cases[] = {
        {ForStyle(2), {0x00, 0x00, 0x05, 0x19}, 100, 5, 0},
        {ForStyle(2), {0x00, 0x08, 0x05, 0x19}, 100, 5, 2048},
        {ForStyle(3), {0x34, 0x01, 0x05, 0x19, 0x00}, 100, 5, 0x134},
        {style0, {0x00, 0x85, 0x0C}, 100, 5, 0},  // 100 x 32 + 5 = 0x0C85
    };
    for (const Case& c : cases) {
        SimNandDevice dev(c.cfg);
        Bus bus(dev);
        bus.Cmd(0x80);
        for (uint8_t a : c.cycles) bus.Addr({a});
        bus.Write(0x5A);
        bus.Cmd(0x10);
        // The page is read from storage directly, which leaves the read cycles out of the proof.
        EXPECT_EQ(dev.ReadPage(c.block, c.page)[c.col], 0x5A);
        // One written page in total shows that the byte landed nowhere else as well.
        EXPECT_EQ(dev.WrittenPages(), 1u);
        EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();
    }
}

TEST(SimNandDevice, ProgrammingOnlyClearsBits) {
    SimNandDevice dev;
    Bus bus(dev);
    // Two programs of the same page combine as an AND: 0xF0 & 0x3C = 0x30.
    bus.Program(3, 0, std::vector<uint16_t>(dev.page_words(), 0xF0));
    bus.Program(3, 0, std::vector<uint16_t>(dev.page_words(), 0x3C));
    EXPECT_EQ(dev.ReadPage(3, 0), std::vector<uint8_t>(dev.page_bytes(), 0x30));

    // A partial program from a column leaves every other byte as it was.
    bus.Program(3, 1, {0x00, 0x11, 0x22}, 2050);
    std::vector<uint8_t> want(dev.page_bytes(), 0xFF);
    want[2050] = 0x00;
    want[2051] = 0x11;
    want[2052] = 0x22;
    EXPECT_EQ(dev.ReadPage(3, 1), want);
    // Again an AND, now starting one column later: 0x11 & 0xFF stays 0x11, and 0x22 & 0x0F becomes
    // 0x02.
    bus.Program(3, 1, {0xFF, 0x0F}, 2051);
    want[2052] = 0x02;
    EXPECT_EQ(dev.ReadPage(3, 1), want);
    EXPECT_EQ(dev.counters().programs, 4u);
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();
}

TEST(SimNandDevice, StorageIsSparseAndEraseFreesIt) {
    SimNandDevice dev;
    Bus bus(dev);
    // A program of all ones still counts as a program but creates no stored page.
    bus.Program(7, 0, std::vector<uint16_t>(dev.page_words(), 0xFF));  // nothing to clear
    EXPECT_EQ(dev.WrittenPages(), 0u);
    for (uint32_t p = 0; p < 3; ++p) bus.Program(7, p, Pattern(100, p));
    bus.Program(8, 0, Pattern(10, 9));
    // Three pages in block 7 and one in block 8. Erasing block 7 must then leave the single page
    // of block 8.
    EXPECT_EQ(dev.WrittenPages(), 4u);

    bus.Erase(7);
    EXPECT_EQ(dev.WrittenPages(), 1u);
    EXPECT_EQ(bus.ReadPage(7, 1, 0, 4), std::vector<uint16_t>(4, 0xFF));
    EXPECT_FALSE(dev.IsPageErased(8, 0));
    EXPECT_EQ(dev.counters().erases, 1u);

    // Direct access bypasses the counters.
    dev.WritePage(9, 2, {0x01, 0x02});
    EXPECT_EQ(dev.ReadWord(9, 2, 1), 0x02);
    EXPECT_EQ(dev.ReadWord(9, 2, 2), 0xFF);
    dev.EraseBlockDirect(9);
    EXPECT_TRUE(dev.IsPageErased(9, 2));
    // One all-ones program, three in block 7 and one in block 8 make 5; the WritePage call adds
    // nothing.
    EXPECT_EQ(dev.counters().programs, 5u);
    EXPECT_EQ(dev.counters().erases, 1u);
}

TEST(SimNandDevice, IdBytesExtraBytesAndWrongIdFault) {
    SimNandConfig cfg;
    cfg.extra_id = {0x15, 0x72};
    SimNandDevice dev(cfg);
    Bus bus(dev);
    // Two ID bytes come first, then the configured extra bytes, and a position beyond them reads
    // 0x00.
    EXPECT_EQ(bus.Id(5), (std::vector<uint8_t>{0x98, 0xA1, 0x15, 0x72, 0x00}));

    // Command and address twice (the repeat form): the second restarts.
    bus.Cmd(0x90);
    bus.Addr({0x00});
    EXPECT_EQ(bus.Id(2), (std::vector<uint8_t>{0x98, 0xA1}));

    // The first argument is the position in the ID output, counted from 0, and the extra bytes can
    // be replaced as well.
    dev.InjectWrongId(1, 0xA2);
    dev.InjectWrongId(3, 0x99);
    EXPECT_EQ(bus.Id(4), (std::vector<uint8_t>{0x98, 0xA2, 0x15, 0x99}));
    dev.ClearFaults();
    EXPECT_EQ(bus.Id(4), (std::vector<uint8_t>{0x98, 0xA1, 0x15, 0x72}));
    // The four Id calls read 5 + 2 + 4 + 4 = 15 bytes. The command and address sent by hand read
    // none.
    EXPECT_EQ(dev.counters().id_reads, 15u);
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();

    bus.Cmd(0x90);
    bus.Addr({0x20});
    EXPECT_EQ(dev.protocol_errors(), 1u);
    EXPECT_NE(dev.LastProtocolError().find("unsupported ID address"), std::string::npos);
}

struct BusyCase {
    const char* name;
    // The base count; the test adds 0 to 3 to it for the different operations.
    uint32_t polls;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyTest : public ::testing::TestWithParam<BusyCase> {};

// Each operation gets its own count, n to n + 3, so a device that mixed up two of the settings
// would fail even when n is 0.
TEST_P(BusyTest, EachOperationIsBusyForItsPollCount) {
    const uint32_t n = GetParam().polls;
    SimNandConfig cfg;
    cfg.reset_busy_polls = n;
    cfg.read_busy_polls = n + 1;
    cfg.program_busy_polls = n + 2;
    cfg.erase_busy_polls = n + 3;
    SimNandDevice dev(cfg);
    Bus bus(dev);
    unsigned busy = 0;

    bus.Cmd(0xFF);
    // 0xC0 is the ready bit 0x40 together with 0x80, the bit that goes out under write protection.
    EXPECT_EQ(bus.WaitReady(&busy), 0xC0);
    EXPECT_EQ(busy, n);
    bus.Program(1, 2, {0x12});
    // The program is spelled out because Bus::Program waits by itself and does not hand out its
    // poll count.
    bus.Cmd(0x80);
    bus.FullAddress(0, bus.Row(1, 3));
    bus.Write(0x34);
    bus.Cmd(0x10);
    EXPECT_EQ(bus.WaitReady(&busy), 0xC0);
    EXPECT_EQ(busy, n + 2);
    bus.Cmd(0x00);
    bus.FullAddress(0, bus.Row(1, 3));
    bus.Cmd(0x30);
    EXPECT_EQ(bus.WaitReady(&busy), 0xC0);
    EXPECT_EQ(busy, n + 1);
    bus.Cmd(0x00);
    EXPECT_EQ(bus.Read(), 0x34);
    bus.Cmd(0x60);
    bus.RowAddress(bus.Row(1, 0));
    bus.Cmd(0xD0);
    EXPECT_EQ(bus.WaitReady(&busy), 0xC0);
    EXPECT_EQ(busy, n + 3);

    // The ready/busy line counts its samples as polls too.
    bus.Cmd(0xFF);
    // Asking Busy uses up a poll, so n samples read true and the next one reads false.
    for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(dev.Busy());
    EXPECT_FALSE(dev.Busy());
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();
}

INSTANTIATE_TEST_SUITE_P(Polls, BusyTest,
                         ::testing::Values(BusyCase{"ReadyAtOnce", 0}, BusyCase{"One", 1}, BusyCase{"Several", 7}),
                         [](const ::testing::TestParamInfo<BusyCase>& i) { return std::string(i.param.name); });

TEST(SimNandDevice, StatusByteBits) {
    SimNandConfig cfg;
    // Moves the ready bit away from 0x40. WaitReady takes the bit from the configuration and so
    // still works.
    cfg.ready_bit = 0x20;
    SimNandDevice dev(cfg);
    Bus bus(dev);
    EXPECT_EQ(bus.WaitReady(), 0xA0);
    dev.SetWriteProtected(true);
    // Write protection takes 0x80 away and the refused program sets no fail bit, which leaves only
    // ready, 0x20.
    EXPECT_EQ(bus.Program(0, 0, {0x00}), 0x20);
    EXPECT_TRUE(dev.IsPageErased(0, 0));
    EXPECT_EQ(dev.counters().write_protect_refusals, 1u);
}

// Status output lasts until a read command; the read command alone returns
// to data output where it left off, as do the 0x00 0x30 form and, on a small
// page device, the spare-area command 0x50.
TEST(SimNandDevice, ReadCommandAfterStatusResumesDataOutput) {
    SimNandDevice dev;
    Bus bus(dev);
    const std::vector<uint16_t> data = Pattern(dev.page_words(), 4);
    bus.Program(20, 9, data);
    EXPECT_EQ(bus.ReadPage(20, 9, 10, 3), (std::vector<uint16_t>{data[10], data[11], data[12]}));
    bus.WaitReady();
    EXPECT_EQ(bus.Read(), 0xC0);  // still status
    bus.Cmd(0x00);
    EXPECT_EQ(bus.Read(), data[13]);
    bus.WaitReady();
    bus.Cmd(0x00);
    bus.Cmd(0x30);
    EXPECT_EQ(bus.Read(), data[14]);

    // The bad-block mark read of the two-cycle form: column main size.
    dev.WritePage(21, 63, std::vector<uint8_t>(2049, 0x00));
    bus.Cmd(0x00);
    bus.FullAddress(2048, bus.Row(21, 63));
    bus.Cmd(0x30);
    bus.WaitReady();
    bus.Cmd(0x00);
    bus.Cmd(0x30);
    // The page was written with 2049 zero bytes, so column 2048 is the last zero and the byte
    // after it is still erased.
    EXPECT_EQ(bus.Read(), 0x00);
    EXPECT_EQ(bus.Read(), 0xFF);
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();

    SimNandConfig cfg = SmallPage(0);
    cfg.factory_bad_blocks = {6};
    SimNandDevice small(cfg);
    Bus sbus(small);
    // After 0x50 the column counts from the start of the spare area, so column 0 is where the
    // factory mark lies.
    sbus.Cmd(0x50);
    sbus.FullAddress(0, sbus.Row(6, 1));  // the read starts after the last cycle
    sbus.WaitReady();
    sbus.Cmd(0x50);
    EXPECT_EQ(sbus.Read(), 0x00);
    EXPECT_EQ(sbus.Read(), 0xFF);
    EXPECT_EQ(small.protocol_errors(), 0u) << small.LastProtocolError();
}

// The reset sequence of the algorithm: 0xFF, status polls, then a read set-up
// of page 0 without its confirm, status again, 0x00, CE high.
TEST(SimNandDevice, ResetSequenceOfTheAlgorithmIsAccepted) {
    SimNandConfig cfg;
    cfg.reset_busy_polls = 3;
    SimNandDevice dev(cfg);
    Bus bus(dev);
    // The second round shows that an abandoned read set-up leaves nothing behind that would
    // disturb the next reset.
    for (int round = 0; round < 2; ++round) {
        dev.ChipEnable(false);
        dev.ChipEnable(true);
        bus.Cmd(0xFF);
        bus.WaitReady();
        bus.WaitReady();
        bus.Cmd(0x00);
        bus.FullAddress(0, 0);
        bus.WaitReady();
        bus.Cmd(0x00);
        dev.ChipEnable(false);
    }
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();
    EXPECT_EQ(dev.counters().resets, 2u);
    // The set-up is never confirmed with 0x30, so it must not count as a page read.
    EXPECT_EQ(dev.counters().page_reads, 0u);
}

TEST(SimNandDevice, ProgramFailSetsFailBitAndWritesNothingOrAPart) {
    SimNandDevice dev;
    Bus bus(dev);
    dev.InjectProgramFail(4, 1);
    // The third argument is the number of words that still get written before the failure. Without
    // it, as in the line above, nothing is written.
    dev.InjectProgramFail(4, 2, 3);
    // 0xC1 is the usual 0xC0 with the fail bit 0x01 added.
    EXPECT_EQ(bus.Program(4, 1, Pattern(dev.page_words(), 1)), 0xC1);
    EXPECT_TRUE(dev.IsPageErased(4, 1));
    EXPECT_EQ(bus.Program(4, 2, {0x01, 0x02, 0x03, 0x04}), 0xC1);
    std::vector<uint8_t> want(dev.page_bytes(), 0xFF);
    want[0] = 0x01;
    want[1] = 0x02;
    want[2] = 0x03;
    EXPECT_EQ(dev.ReadPage(4, 2), want);
    bus.Cmd(0xFF);
    EXPECT_EQ(bus.WaitReady(), 0xC0);  // a reset clears the fail bit
    EXPECT_EQ(bus.Program(4, 3, {0x00}), 0xC0);  // other pages pass
    EXPECT_EQ(dev.counters().fault_hits, 2u);
}

TEST(SimNandDevice, EraseFailKeepsTheBlock) {
    SimNandDevice dev;
    Bus bus(dev);
    bus.Program(11, 0, {0x00});
    // The fault is armed after the program, so there is data whose survival can be checked.
    dev.InjectEraseFail(11);
    EXPECT_EQ(bus.Erase(11), 0xC1);
    EXPECT_FALSE(dev.IsPageErased(11, 0));
    dev.ClearFaults();
    EXPECT_EQ(bus.Erase(11), 0xC0);
    EXPECT_TRUE(dev.IsPageErased(11, 0));
}

TEST(SimNandDevice, BitFlipsChangeTheOutputNotTheStorage) {
    SimNandDevice dev;
    Bus bus(dev);
    const std::vector<uint16_t> data = Pattern(dev.page_words(), 2);
    bus.Program(30, 7, data);
    // Bits are numbered through the page, lowest bit of a byte first. Number 3 is mask 0x08 in
    // byte 0, and 8 * 2048 + 7 is mask 0x80 in byte 2048.
    dev.InjectBitFlips(30, 7, {3, 8 * 2048 + 7});
    // The second pass must show the same flips; had they been stored, a second XOR would have
    // undone them.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint16_t> got = bus.ReadPage(30, 7, 0, dev.page_words());
        std::vector<uint16_t> want = data;
        want[0] ^= 0x08;
        want[2048] ^= 0x80;
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(dev.ReadPage(30, 7), Bytes(data));
    EXPECT_EQ(bus.ReadPage(30, 6, 0, 1)[0], 0xFF);  // other pages clean
}

TEST(SimNandDevice, StuckBusyNeverBecomesReady) {
    SimNandDevice dev;
    Bus bus(dev);
    // Only a program triggers the stuck state, so the ID read before it still succeeds.
    dev.InjectStuckBusy(SimNandDevice::kStuckProgram);
    EXPECT_EQ(bus.Id(2), (std::vector<uint8_t>{0x98, 0xA1}));  // fine until a program
    bus.Cmd(0x80);
    bus.FullAddress(0, 0);
    bus.Write(0x00);
    bus.Cmd(0x10);
    unsigned busy = 0;
    EXPECT_EQ(bus.WaitReady(&busy, 5000) & 0x40, 0);
    // The count equals the limit, which means that no poll saw the ready bit.
    EXPECT_EQ(busy, 5000u);
    EXPECT_TRUE(dev.Busy());
    bus.Cmd(0xFF);
    EXPECT_TRUE(dev.Busy());  // a reset does not help
    bus.Cmd(0x90);            // refused while busy
    // Status polls and the reset do not count as errors while busy; the ID command is the one that
    // does.
    EXPECT_EQ(dev.protocol_errors(), 1u);
    EXPECT_NE(dev.LastProtocolError().find("command while busy"), std::string::npos);
    dev.ClearFaults();
    EXPECT_FALSE(dev.Busy());

    // Makes the device busy directly, with no operation needed to trigger it.
    dev.SetStuckBusy();
    EXPECT_TRUE(dev.Busy());
    EXPECT_EQ(bus.WaitReady(nullptr, 10) & 0x40, 0);
}

TEST(SimNandDevice, EmptySocketDrivesNothing) {
    for (unsigned width : {8u, 16u}) {
        SimNandConfig cfg;
        cfg.bus_width = width;
        cfg.main_words = 1024;
        cfg.spare_words = 32;
        cfg.present = false;
        SimNandDevice dev(cfg);
        Bus bus(dev);
        // Undriven lines read as ones over the full bus width.
        const uint16_t ones = width == 8 ? 0x00FF : 0xFFFF;
        EXPECT_EQ(bus.Id(2), (std::vector<uint8_t>{0xFF, 0xFF}));
        bus.Cmd(0x90);
        bus.Addr({0});
        EXPECT_EQ(bus.Read(), ones);
        bus.Program(0, 0, {0x00});
        bus.Erase(0);
        EXPECT_TRUE(dev.IsPageErased(0, 0));
        EXPECT_FALSE(dev.Busy());
        // All ones contain the ready bit, so the wait ends at its first poll and returns 0xFF. An
        // empty socket looks ready, and with 0x01 set it also looks failed.
        EXPECT_EQ(bus.WaitReady(nullptr, 3), 0xFF);
        EXPECT_EQ(dev.protocol_errors(), 0u);
        EXPECT_EQ(dev.counters().programs, 0u);

        // The same device object starts to answer once it is present, and the new Bus raises chip
        // enable again.
        dev.SetPresent(true);
        Bus again(dev);
        EXPECT_EQ(again.Id(2), (std::vector<uint8_t>{0x98, 0xA1}));
    }
}

// With 64 pages per block, 0x40 selects page 0, 0x20 page 62 and 0x10 page 63, and they combine.
// With none of these bits set, pages 0 and 1 are used.
TEST(SimNandDevice, MarkPagesFollowDevFlags) {
    struct Case {
        uint32_t dev_flags;
        std::vector<uint32_t> pages;
    };
    const Case cases[] = {
        {0x00000000, {0, 1}},  {0xC0000014, {63}}, {0x40, {0}},         {0x20, {62}},
        {0x30, {62, 63}},      {0x50, {0, 63}},    {0x70, {0, 62, 63}}, {0x60, {0, 62}},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::BadBlockMarkPages(c.dev_flags, 64), c.pages) << c.dev_flags;
}

TEST(SimNandDevice, FactoryBadBlocksCarryTheirMarks) {
    SimNandConfig cfg;
    cfg.factory_bad_blocks = {2, 900};
    SimNandDevice dflt(cfg);
    for (uint32_t p : {0u, 1u}) {
        std::vector<uint8_t> want(dflt.page_bytes(), 0xFF);
        // By default the mark is one byte at the start of the spare area, and the rest of the page
        // stays erased.
        want[2048] = 0x00;
        EXPECT_EQ(dflt.ReadPage(900, p), want);
    }
    EXPECT_TRUE(dflt.IsPageErased(900, 2));
    EXPECT_TRUE(dflt.IsPageErased(3, 0));
    EXPECT_TRUE(dflt.IsFactoryBad(2));
    EXPECT_FALSE(dflt.IsFactoryBad(3));

    // The served part: the algorithm reads the last page of each block.
    SimNandConfig served = SimNandConfig::ServedDevice();
    served.factory_bad_blocks = {17};
    SimNandDevice dev(served);
    Bus bus(dev);
    EXPECT_EQ(bus.ReadPage(17, 63, 2048, 2), (std::vector<uint16_t>{0x00, 0xFF}));
    EXPECT_EQ(bus.ReadPage(17, 0, 2048, 1)[0], 0x00);
    EXPECT_EQ(bus.ReadPage(18, 63, 2048, 1)[0], 0xFF);

    SimNandConfig variant;
    variant.factory_bad_blocks = {5};
    variant.bb_mark_pages = sim::BadBlockMarkPages(0x30, 64);
    // The offset counts from the start of the spare area: 2048 + 5 = 2053, and two words cover
    // 2053 and 2054.
    variant.bb_mark_offset = 5;
    variant.bb_mark_words = 2;
    SimNandDevice var(variant);
    for (uint32_t p : {62u, 63u}) {
        std::vector<uint8_t> want(var.page_bytes(), 0xFF);
        want[2053] = want[2054] = 0x00;
        EXPECT_EQ(var.ReadPage(5, p), want);
    }
    EXPECT_TRUE(var.IsPageErased(5, 0));
    // Marks take up storage, so the two marked pages count as written.
    EXPECT_EQ(var.WrittenPages(), 2u);
}

// A refused operation on a bad block still reports 0xC0, like a success. Only the violation list
// and the unchanged contents give it away.
TEST(SimNandDevice, ProgramAndEraseOfFactoryBadBlocksAreRefusedAndRecorded) {
    SimNandConfig cfg = SimNandConfig::ServedDevice();
    cfg.factory_bad_blocks = {40};
    SimNandDevice dev(cfg);
    Bus bus(dev);
    // Taken before the operations, to prove later that the marked page was not altered.
    const std::vector<uint8_t> marked = dev.ReadPage(40, 63);

    EXPECT_EQ(bus.Program(40, 3, {0x00, 0x00}), 0xC0);
    EXPECT_EQ(bus.Program(40, 63, std::vector<uint16_t>(dev.page_words(), 0x00)), 0xC0);
    EXPECT_EQ(bus.Erase(40), 0xC0);
    EXPECT_EQ(bus.Program(41, 0, {0x00}), 0xC0);  // the neighbour is fine

    // The loop below indexes three entries, so the size must hold first. An erase is recorded with
    // page 0.
    ASSERT_EQ(dev.violations().size(), 3u);
    EXPECT_EQ(dev.counters().violations, 3u);
    const SimNandViolation want[] = {
        {SimNandViolation::kProgram, 40, 3}, {SimNandViolation::kProgram, 40, 63}, {SimNandViolation::kErase, 40, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dev.violations()[i].op, want[i].op);
        EXPECT_EQ(dev.violations()[i].block, want[i].block);
        EXPECT_EQ(dev.violations()[i].page, want[i].page);
    }
    EXPECT_TRUE(dev.IsPageErased(40, 3));
    EXPECT_EQ(dev.ReadPage(40, 63), marked);
    EXPECT_EQ(bus.ReadPage(40, 63, 2048, 1)[0], 0x00);
    // Just the program of block 41 counts; refused operations go into the violations instead.
    EXPECT_EQ(dev.counters().programs, 1u);
    EXPECT_EQ(dev.counters().erases, 0u);

    SimNandConfig failing = cfg;
    // With this option the status tells of the refusal through the fail bit, and the violation is
    // recorded as before.
    failing.bad_block_ops_fail = true;
    SimNandDevice dev2(failing);
    Bus bus2(dev2);
    EXPECT_EQ(bus2.Erase(40), 0xC1);
    EXPECT_EQ(dev2.violations().size(), 1u);
}

struct ProtocolCase {
    const char* name;
    // Gets the device as well as the bus, because some cases switch chip enable or set faults.
    std::function<void(SimNandDevice&, Bus&)> run;
    // A part of the expected text; it is looked up in the last recorded error, so a case must end
    // with the error it is about.
    const char* error;
};

void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class ProtocolErrorTest : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(ProtocolErrorTest, IsRecordedAndIgnored) {
    SimNandConfig cfg;
    // A program must stay busy for a few polls, or the command-while-busy case would find the
    // device ready.
    cfg.program_busy_polls = 4;
    SimNandDevice dev(cfg);
    Bus bus(dev);
    GetParam().run(dev, bus);
    // At least one, because a single wrong sequence may record several errors.
    EXPECT_GE(dev.protocol_errors(), 1u);
    EXPECT_NE(dev.LastProtocolError().find(GetParam().error), std::string::npos) << dev.LastProtocolError();
    EXPECT_EQ(dev.WrittenPages(), 0u);
    EXPECT_EQ(dev.counters().erases, 0u);
    // The device still works afterwards.
    bus.Cmd(0xFF);
    // The reset and this wait bring the device back to a known state, whatever the case left
    // behind.
    bus.WaitReady();
    EXPECT_EQ(bus.Program(1, 1, {0x42}), 0xC0);
    EXPECT_EQ(bus.ReadPage(1, 1, 0, 1)[0], 0x42);
}

const ProtocolCase kProtocolCases[] = {
    {"DataWithout80", [](SimNandDevice&, Bus& b) { b.Write(0x12); }, "data input without 0x80"},
    {"DataAfterReadSetUp",
     [](SimNandDevice&, Bus& b) {
         b.Cmd(0x00);
         b.Write(0x12);
     },
     "data input without 0x80"},
    {"ConfirmWithout80", [](SimNandDevice&, Bus& b) { b.Cmd(0x10); }, "0x10 without 0x80"},
    {"ConfirmBeforeAddressDone",
     [](SimNandDevice&, Bus& b) {
         b.Cmd(0x80);
         // Three of the four address cycles of the default style, so the confirm finds the address
         // incomplete.
         b.Addr({0, 0, 1});
         b.Cmd(0x10);
     },
     "0x10 without 0x80"},
    {"AddressOutsideCommand", [](SimNandDevice&, Bus& b) { b.Addr({0x00}); }, "address cycle outside a command"},
    {"TooManyAddressCycles",
     [](SimNandDevice&, Bus& b) {
         b.Cmd(0x80);
         // One cycle more than the default style takes.
         b.Addr({0, 0, 1, 0, 0});
     },
     "too many address cycles"},
    {"UnknownCommand", [](SimNandDevice&, Bus& b) { b.Cmd(0x42); }, "unknown command"},
    {"SmallPageCommandOnLargePage", [](SimNandDevice&, Bus& b) { b.Cmd(0x50); }, "unknown command"},
    {"EraseConfirmWithout60", [](SimNandDevice&, Bus& b) { b.Cmd(0xD0); }, "0xD0 without 0x60"},
    {"ReadConfirmWithoutAddress",
     [](SimNandDevice&, Bus& b) {
         b.Cmd(0x00);
         b.Addr({0, 0});
         b.Cmd(0x30);
     },
     "0x30 without a complete read address"},
    {"WritePastThePage",
     [](SimNandDevice&, Bus& b) {
         b.Cmd(0x80);
         // Column 2111 is the last byte of the page: the first write fits and the second falls
         // beyond it.
         b.FullAddress(2111, 0);
         b.Write(0x00);
         b.Write(0x00);
         b.Cmd(0xFF);  // abandon it
     },
     "data input past the end of the page"},
    {"ProgramAbandonedForStatus",
     [](SimNandDevice&, Bus& b) {
         b.Cmd(0x80);
         b.FullAddress(0, 0);
         b.Write(0x00);
         b.Cmd(0x70);
     },
     "ended before its confirm"},
    {"CommandWhileBusy",
     [](SimNandDevice&, Bus& b) {
         b.Cmd(0x80);
         b.FullAddress(0, 0);
         // All ones clear no bits, so the program can run and the check for no written pages still
         // holds.
         b.Write(0xFF);
         b.Cmd(0x10);
         b.Cmd(0x00);  // refused: the program is still running
         b.WaitReady();
         b.Cmd(0x60);  // this one is accepted, erases nothing
         b.RowAddress(0);
         // The reset drops the erase before its 0xD0, which keeps the erase counter at 0.
         b.Cmd(0xFF);
     },
     "command while busy"},
    {"DataReadWhileBusy",
     [](SimNandDevice& d, Bus& b) {
         b.Cmd(0x00);
         b.FullAddress(0, 0);
         b.Cmd(0x30);
         // Holds the device busy for certain, whatever number of polls the read itself would take.
         d.SetStuckBusy();
         b.Read();
         // Needed for the checks that follow the case, since a reset does not end a stuck busy.
         d.ClearFaults();
     },
     "data read while busy"},
    {"CycleWithCeHigh",
     [](SimNandDevice& d, Bus& b) {
         d.ChipEnable(false);
         b.Cmd(0x90);
         // Chip enable is restored, or the closing program and read would be refused too.
         d.ChipEnable(true);
     },
     "command cycle with CE high"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolErrorTest, ::testing::ValuesIn(kProtocolCases),
                         [](const ::testing::TestParamInfo<ProtocolCase>& i) { return std::string(i.param.name); });

// Reads with nothing to give (no output selected, or past the page
// register) answer all ones and are counted apart: a real part drives
// undefined data there, and the algorithm's dummy reads do exactly that.
TEST(SimNandDevice, StrayReadsAreCountedNotErrors) {
    SimNandDevice dev(SimNandConfig::ServedDevice());
    Bus bus(dev);
    EXPECT_EQ(bus.Read(), 0xFF);
    bus.ReadPage(0, 0, 0, dev.page_words() + 2);
    // One read before any command and two beyond the end of the page make 3.
    EXPECT_EQ(dev.counters().stray_reads, 3u);
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();
}

TEST(SimNandDevice, RowBeyondTheDeviceIsRefused) {
    SimNandConfig cfg = ForStyle(3);  // three row cycles reach past 65536 rows
    SimNandDevice dev(cfg);
    Bus bus(dev);
    bus.Cmd(0x80);
    // The device has 1024 x 64 = 65536 rows, so 0x10000 is the first row that does not exist.
    bus.FullAddress(0, 0x10000);
    bus.Write(0x00);
    bus.Cmd(0x10);
    EXPECT_EQ(dev.protocol_errors(), 3u);  // the row, the data, the confirm
    EXPECT_EQ(dev.WrittenPages(), 0u);
    EXPECT_EQ(dev.counters().programs, 0u);
}

TEST(SimNandDevice, ChipEnableHighAbortsAnUnfinishedSequence) {
    SimNandDevice dev;
    Bus bus(dev);
    bus.Cmd(0x80);
    bus.FullAddress(0, 0);
    bus.Write(0x00);
    dev.ChipEnable(false);
    dev.ChipEnable(true);
    bus.Cmd(0x10);
    // The confirm alone is the error; the aborted sequence has its own counter.
    EXPECT_EQ(dev.protocol_errors(), 1u);
    EXPECT_TRUE(dev.IsPageErased(0, 0));
    EXPECT_EQ(dev.counters().aborted_sequences, 1u);

    // Data output survives a CE pulse; only the sequence is dropped.
    bus.Program(0, 1, {0x11, 0x22});
    // Only the first of two bytes is read, so the 0x22 further down proves that the position was
    // kept and that the read with CE high did not advance it.
    bus.ReadPage(0, 1, 0, 1);
    dev.ChipEnable(false);
    EXPECT_EQ(dev.DataReadCycle(), 0xFF);  // not delivered, and a board fault
    EXPECT_EQ(dev.protocol_errors(), 2u);
    dev.ChipEnable(true);
    EXPECT_EQ(bus.Read(), 0x22);

    // A device that keeps its sequence across CE (the CE-pulse read form).
    SimNandConfig keep;
    keep.ce_high_aborts_sequence = false;
    SimNandDevice dev2(keep);
    Bus bus2(dev2);
    bus2.Program(2, 2, {0x77});
    bus2.Cmd(0x00);
    // The pulse falls between the read command and its address, the point where the default
    // setting would drop the sequence.
    dev2.ChipEnable(false);
    dev2.ChipEnable(true);
    bus2.FullAddress(0, bus2.Row(2, 2));
    bus2.Cmd(0x30);
    bus2.WaitReady();
    bus2.Cmd(0x00);
    EXPECT_EQ(bus2.Read(), 0x77);
    EXPECT_EQ(dev2.protocol_errors(), 0u) << dev2.LastProtocolError();
}

TEST(SimNandDevice, SixteenBitGeometry) {
    SimNandConfig cfg;
    cfg.bus_width = 16;
    cfg.main_words = 1024;
    cfg.spare_words = 32;
    cfg.factory_bad_blocks = {9};
    SimNandDevice dev(cfg);
    Bus bus(dev);
    EXPECT_EQ(dev.BusWidth(), 16u);
    // Page sizes are set in words: (1024 + 32) x 2 = 2112 bytes.
    EXPECT_EQ(dev.page_bytes(), 2112u);
    const std::vector<uint16_t> data = Pattern(dev.page_words(), 5, 0xFFFF);
    EXPECT_EQ(bus.Program(3, 4, data), 0xC0);
    EXPECT_EQ(bus.ReadPage(3, 4, 0, dev.page_words()), data);
    EXPECT_EQ(dev.ReadWord(3, 4, 1000), data[1000]);
    const std::vector<uint8_t> raw = dev.ReadPage(3, 4);
    // Words are stored low byte first, so word 7 occupies bytes 14 and 15.
    EXPECT_EQ(raw[2 * 7], uint8_t(data[7]));
    EXPECT_EQ(raw[2 * 7 + 1], uint8_t(data[7] >> 8));

    dev.InjectBitFlips(3, 4, {16 + 9});  // word 1, bit 9
    EXPECT_EQ(bus.ReadPage(3, 4, 1, 1)[0], uint16_t(data[1] ^ 0x0200));

    // On a 16-bit part the mark covers a whole word, and the column counts words, so the spare
    // area starts at 1024.
    EXPECT_EQ(bus.ReadPage(9, 0, 1024, 2), (std::vector<uint16_t>{0x0000, 0xFFFF}));
    EXPECT_EQ(bus.ReadPage(10, 0, 0, 1)[0], 0xFFFF);
    EXPECT_EQ(bus.Id(2), (std::vector<uint8_t>{0x98, 0xA1}));
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();
}

TEST(SimNandDevice, OtpPagesLieApartFromTheArray) {
    SimNandConfig cfg;
    sim::SimNandOtpArea area;
    area.entry_commands = {0x29, 0x17, 0x04};
    area.rows = {2, 3};
    cfg.otp.push_back(area);
    SimNandDevice dev(cfg);
    Bus bus(dev);
    // The entry starts with a reset and its wait, so it can be repeated from whatever state the
    // previous step left.
    auto enter = [&] {
        bus.Cmd(0xFF);
        bus.WaitReady();
        bus.Cmd(0x29);
        bus.Cmd(0x17);
        bus.Cmd(0x04);
    };

    enter();
    EXPECT_TRUE(dev.InOtpMode());
    bus.Cmd(0x80);
    bus.FullAddress(16, 2);
    for (uint16_t v : {0x01, 0x02, 0x03}) bus.Write(v);
    bus.Cmd(0x10);
    EXPECT_EQ(dev.counters().otp_programs, 1u);
    // Row 2 exists both in the array and in the OTP area; the program must have changed only the
    // latter.
    EXPECT_TRUE(dev.IsPageErased(0, 2));
    // The first argument picks the OTP area by its place in the configuration, the second is the
    // row.
    std::vector<uint8_t> otp = dev.ReadOtpPage(0, 2);
    EXPECT_EQ(otp[16], 0x01);
    EXPECT_EQ(otp[18], 0x03);
    EXPECT_EQ(otp[19], 0xFF);

    enter();
    bus.Cmd(0x00);
    bus.FullAddress(16, 2);
    bus.Cmd(0x30);
    EXPECT_EQ(bus.Read(), 0x01);
    EXPECT_EQ(bus.Read(), 0x02);

    // Out of OTP mode after a reset: the same row is the array's.
    bus.Cmd(0xFF);
    EXPECT_FALSE(dev.InOtpMode());
    EXPECT_EQ(bus.ReadPage(0, 2, 16, 1)[0], 0xFF);
    EXPECT_EQ(dev.protocol_errors(), 0u) << dev.LastProtocolError();

    enter();
    bus.Cmd(0x00);
    bus.FullAddress(0, 7);  // not an OTP page
    EXPECT_NE(dev.LastProtocolError().find("no OTP page"), std::string::npos);
    bus.Cmd(0xFF);
    // The entry is broken off after its first command by a command that does not belong to it, so
    // OTP mode must not start.
    bus.Cmd(0x29);
    bus.Cmd(0x00);
    EXPECT_NE(dev.LastProtocolError().find("incomplete OTP entry"), std::string::npos);
    EXPECT_FALSE(dev.InOtpMode());
}

TEST(SimNandDevice, TraceKeepsTheLastCycles) {
    SimNandDevice dev;
    Bus bus(dev);
    bus.Id(2);  // untraced
    EXPECT_TRUE(dev.Trace().empty());
    dev.SetTraceDepth(4);
    bus.Cmd(0x90);
    bus.Addr({0x00});
    bus.Read();
    bus.Read();
    dev.ChipEnable(false);
    // Five events happen after tracing begins. With a depth of 4 the oldest, the 0x90 command, has
    // dropped out.
    EXPECT_EQ(dev.TraceText(), "ADDR 0x00\nDR 0x98\nDR 0xA1\nCE high\n");
    // Counting does not depend on tracing: the untraced ID command is included.
    EXPECT_EQ(dev.counters().commands, 2u);
}

TEST(SimNandDevice, RefusesConfigurationsItCannotServe) {
    // Changes one aspect of an otherwise valid default configuration, so a refusal can be put down
    // to that change.
    auto with = [](std::function<void(SimNandConfig&)> f) {
        SimNandConfig c;
        f(c);
        return c;
    };
    // The limits follow from the geometry: 2048 blocks of 64 pages are 131072 rows, too many for
    // two row cycles, and 1024 is one past the last block number.
    const SimNandConfig bad[] = {
        with([](SimNandConfig& c) { c.bus_width = 12; }),
        with([](SimNandConfig& c) { c.ale_style = 8; }),
        with([](SimNandConfig& c) { c.blocks = 2048; }),  // 2 row cycles reach 65536 rows
        with([](SimNandConfig& c) { c.ale_style = 0; }),  // one column byte, 2112-byte page
        with([](SimNandConfig& c) {
            c.factory_bad_blocks = {1};
            c.bb_mark_offset = 64;
        }),
        with([](SimNandConfig& c) { c.factory_bad_blocks = {1024}; }),
        with([](SimNandConfig& c) { c.otp.push_back(sim::SimNandOtpArea{{0x00, 0x29}, 0x30, 0x10, {}}); }),
    };
    for (const SimNandConfig& c : bad) EXPECT_THROW(SimNandDevice{c}, std::invalid_argument);
    SimNandDevice ok;
    EXPECT_THROW(ok.ReadPage(1024, 0), std::out_of_range);
    // A page has 2112 x 8 = 16896 bits, numbered from 0, so this number is the first one outside.
    EXPECT_THROW(ok.InjectBitFlips(0, 0, {2112 * 8}), std::out_of_range);
}

}  // namespace
