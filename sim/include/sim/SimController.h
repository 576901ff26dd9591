// The programmer's controller as far as the module sees it: the internal
// memory map register (SPR 638), the memory controller's base and option
// registers 0 and 3, and the counter of timer 1, which advances on reads.
#pragma once

#include <cstdint>

#include "sim/SimBus.h"

namespace sim {

class SimController : public BusRegion {
public:
    static const bus::Addr IMMR_BASE = 0xFA200000;
    static const unsigned SPR_IMMR = 638;
    static const bus::Addr BR0 = IMMR_BASE + 0x100;
    static const bus::Addr OR0 = IMMR_BASE + 0x104;
    static const bus::Addr BR3 = IMMR_BASE + 0x118;
    static const bus::Addr OR3 = IMMR_BASE + 0x11C;
    static const bus::Addr TIMER1_COUNTER = IMMR_BASE + 0x99C;
    // The FPGA's chip-select window.
    static const uint32_t FPGA_WINDOW_BR = 0xFA400001;

    enum BoardKind { BOARD_NONE = 0, BOARD_1 = 1, BOARD_2 = 2 };

    // Sets up the memory controller as the given controller board does, the
    // FPGA chip select with `wait_states` in its cycle-length field.
    void Configure(BoardKind kind, unsigned wait_states, bool or3_patch_bit = false);
    void Attach(SimBus& bus);

    uint32_t Read(bus::Addr addr, unsigned width) override;
    void Write(bus::Addr addr, uint32_t value, unsigned width) override;

    uint32_t br0 = 0, or0 = 0, br3 = 0, or3 = 0;
    uint16_t timer1 = 0;
    uint16_t timer1_step = 1;
    uint64_t timer_reads = 0;
};

}  // namespace sim
