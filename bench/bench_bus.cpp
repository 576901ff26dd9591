// Simulated bus accesses per second on the gang data port with four
// devices: the cost that bounds every processor-path run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/bus.h"
#include "sim/NandBusDevice.h"
#include "sim/SimBus.h"
#include "sim/SimController.h"
#include "sim/SimHost.h"
#include "sim/SimSocketBoard.h"

namespace {

// A device that takes every cycle and answers a fixed byte.
class NullNand : public sim::NandBusDevice {
public:
    void ChipEnable(bool low) override { ce = low; }
    void CommandCycle(uint8_t c) override { last = c; }
    void AddressCycle(uint8_t a) override { last = a; }
    void DataWriteCycle(uint16_t v) override { last = static_cast<uint8_t>(v); }
    uint16_t DataReadCycle() override { return last; }
    bool Busy() const override { return false; }
    unsigned BusWidth() const override { return 8; }
    bool ce = false;
    uint8_t last = 0;
};

struct Rig {
    Rig() {
        controller.Configure(sim::SimController::BOARD_1, 3);
        controller.Attach(bus_);
        board.Attach(bus_);
        board.ConnectHost(&host);
        for (int d = 0; d < 4; ++d) board.SetSocket(d, &dev[d]);
        bus::Install(&bus_);
        host.SetActiveSockets(0xF);
        host.PinLevelSet(PinName(8), PIN_LOW, 0, 0);
    }
    ~Rig() { bus::Install(nullptr); }
    sim::SimBus bus_;
    sim::SimController controller;
    sim::SimHost host;
    sim::SimSocketBoard board;
    NullNand dev[4];
};

const bus::Addr DATA = sim::SimSocketBoard::BASE + sim::SimSocketBoard::OFF_GANG_DATA;
const bus::Addr CMP = sim::SimSocketBoard::BASE + sim::SimSocketBoard::OFF_GANG_CMP;

void BM_GangWrite16(benchmark::State& state) {
    Rig rig;
    uint16_t v = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) bus::Write16(DATA, static_cast<uint16_t>(v++ & 0xFF));
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_GangWrite16);

void BM_GangRead16(benchmark::State& state) {
    Rig rig;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) sum += bus::Read16(DATA);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_GangRead16);

// One compared element: compare value written, gang data port read.
void BM_GangCompareElement(benchmark::State& state) {
    Rig rig;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) {
            bus::Write16(CMP, static_cast<uint16_t>(i & 0xFF));
            sum += bus::Read16(DATA);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 2048);  // bus accesses
}
BENCHMARK(BM_GangCompareElement);

}  // namespace
