// The driver's raises as the host sees them: each names the file it comes
// from (a file and a line then identify one raise), and the block-RAM test
// has given its pattern buffer back when it raises.
#include <functional>

#include "FpgaFixture.h"

using namespace fpgatest;
using sim::SimSocketBoard;

namespace {

// Notes how much host memory is still held when a raise arrives.
class SnapshotHost : public sim::SimHost {
public:
    size_t live_at_raise = ~size_t(0);
    void ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* text) override {
        live_at_raise = LiveAllocations();
        sim::SimHost::ExceptionThrow(code, line, file, text);
    }
};

TEST(DriverRaises, BlockRamTestReleasesItsBufferBeforeItRaises) {
    SnapshotHost host;  // outlives the driver, which keeps it
    FpgaEnv env(0xF110, 4);
    host.SetAddressMap(env.host.AddressMap());
    env.board.StickBits32(SimSocketBoard::BASE + SimSocketBoard::OFF_BRAM1 + 4, 0x1, 0x0);
    env.api = NANDHardwareAPI::CreateObj();
    EXPECT_FALSE(host.Call([&] { return env.api->Initialize(&host, false); }).has_value());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].message, "Reset to solve: BRAM failed - code 1");
    EXPECT_EQ(host.live_at_raise, 0u);
}

struct RaiseCase {
    const char* name;
    std::function<void(FpgaEnv&)> raise;
    const char* message;
    const char* file;
};

class DriverRaiseFile : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(DriverRaiseFile, NamesTheRaisingFile) {
    const RaiseCase& c = GetParam();
    FpgaEnv env(0xF110, 5);
    ASSERT_TRUE(env.Setup()) << env.LastError();
    EXPECT_FALSE(env.host.Call([&] { c.raise(env); }).has_value());
    ASSERT_EQ(env.host.errors.size(), 1u);
    EXPECT_EQ(env.host.errors[0].message, c.message);
    EXPECT_EQ(env.host.errors[0].file, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DriverRaiseFile,
    ::testing::Values(
        RaiseCase{"Detection",
                  [](FpgaEnv& e) {
                      e.board.SetVersion(0x0007, 0);
                      e.api->Initialize(&e.host, false);
                  },
                  "wrong FPGA version", "..\\NANDAPI"},
        RaiseCase{"Pins",
                  [](FpgaEnv& e) { e.api->InitPins(PinName(8), PinName(10), PinName(100), PinName(188), PinName(189)); },
                  "unsupported setting for OE pin", "..\\NANDAPI_Pins"},
        RaiseCase{"StateMachine",
                  [](FpgaEnv& e) {
                      NAND_API_PARMS p{2112, 4, 12, 0, 1, 0};
                      e.api->SM_InitNandParameters(&p);
                  },
                  "unsupported data width", "..\\NANDAPI_SM"}),
    [](const auto& i) { return std::string(i.param.name); });

// Each external pin owns four bits of the external-pin register, one per
// DUT: 225 bits 3-0, 226 bits 7-4, 227 bits 11-8, 228 bits 15-12, 4 and 8
// bits 19-16, 26 bits 23-20.
TEST(DriverExtPins, EachPinSetsItsOwnField) {
    struct Case {
        unsigned pin;
        uint32_t bits;
    } cases[] = {{225, 0x000009}, {226, 0x000090}, {227, 0x000900}, {228, 0x009000},
                 {4, 0x090000},   {8, 0x090000},   {26, 0x900000}};
    FpgaEnv env(0xF111, 5);
    ASSERT_TRUE(env.Init());
    const bus::Addr reg = SimSocketBoard::BASE + SimSocketBoard::OFF_EXT_PIN;
    for (const auto& c : cases) {
        bus::Reg32(reg).Write(0);
        ASSERT_TRUE(env.host.Call([&] { env.api->ExtPinSet(PinName(c.pin), PIN_HIGH, 0x9); }));
        EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_EXT_PIN), c.bits) << c.pin;
        bus::Reg32(reg).Write(0xFFFFFF);
        ASSERT_TRUE(env.host.Call([&] { env.api->ExtPinSet(PinName(c.pin), PIN_LOW, 0x9); }));
        EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_EXT_PIN), 0xFFFFFF & ~c.bits) << c.pin;
    }
}

}  // namespace
