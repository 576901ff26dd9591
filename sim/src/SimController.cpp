/*
 * Answers bus reads and writes for two BR/OR register pairs and a 16-bit timer: Configure presets
 * the pairs for a board, Attach maps the object on the bus, and Read and Write then pick a
 * register by address.
 */
#include "sim/SimController.h"

namespace sim {

void SimController::Configure(BoardKind kind, unsigned wait_states, bool or3_patch_bit) {
    // The last branch sets no OR register, so both stay at this zero there.
    br0 = or0 = br3 = or3 = 0;
    // The low four bits of wait_states land in bits 4 to 7: 3 gives 0xFFFF0030.
    uint32_t option = 0xFFFF0000u | ((wait_states & 0xF) << 4);
    if (kind == BOARD_1) {
        br3 = FPGA_WINDOW_BR;
        or3 = option | (or3_patch_bit ? 0x8000u : 0u);
        br0 = 0xFE000001;  // boot flash elsewhere
        or0 = 0xFF800000 | 0x40;
    } else if (kind == BOARD_2) {
        br0 = FPGA_WINDOW_BR;
        or0 = option;
        br3 = 0xF0000001;
        or3 = 0xFFF00000 | 0x20;
    } else {
        br0 = 0xFE000001;
        br3 = 0xF0000001;
    }
}

void SimController::Attach(SimBus& bus) {
    bus.Map(IMMR_BASE, 0x10000, this);
    bus.SprSet(SPR_IMMR, IMMR_BASE | 0x0000);
}

uint32_t SimController::Read(bus::Addr addr, unsigned width) {
    switch (addr) {
        case BR0: return br0;
        case OR0: return or0;
        case BR3: return br3;
        case OR3: return or3;
        case TIMER1_COUNTER:
            ++timer_reads;
            // Reading moves the timer on, so a polling loop sees time pass; the sum wraps at 16
            // bits.
            timer1 = static_cast<uint16_t>(timer1 + timer1_step);
            return width == 1 ? (timer1 >> 8) : timer1;
        default: return 0;
    }
}

void SimController::Write(bus::Addr addr, uint32_t value, unsigned) {
    switch (addr) {
        case BR0: br0 = value; break;
        case OR0: or0 = value; break;
        case BR3: br3 = value; break;
        case OR3: or3 = value; break;
        case TIMER1_COUNTER: timer1 = static_cast<uint16_t>(value); break;
        default: break;
    }
}

}  // namespace sim
