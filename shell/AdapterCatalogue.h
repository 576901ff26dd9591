// Socket-adapter catalogue numbers the module knows by name.  They are the
// programmer's catalogue values; every comparison in the module uses these
// names, never a bare number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace adapter {

// The served device's socket adapter (130-ball TFBGA).
const uint32_t TFBGA130_NAND = 0x0000A130;
// Adapter J617: legacy chip enables, needs the SE pin on ball A9 (pin 169).
const uint32_t J617 = 0x00000617;
// The one adapter that drives pin 179 itself; the algorithm leaves it alone.
const uint32_t KEEPS_PIN179 = 0x00000A79;

// Adapters that drive one chip enable per DUT (legacy CE arrangement).
const uint32_t LEGACY_CE[24] = {
    0x00000601, 0x00000602, 0x00000603, 0x00000604, 0x00000605, 0x00000606,
    0x00000607, 0x00000608, 0x00000609, 0x00000610, 0x00000611, 0x00000612,
    0x00000613, 0x00000614, 0x00000615, 0x00000616, J617,       0x00000618,
    0x00000619, 0x00000620, 0x00000621, 0x00000622, 0x00000623, 0x00000624,
};

inline bool IsLegacyCE(uint32_t num) {
    for (uint32_t a : LEGACY_CE)
        if (a == num) return true;
    return false;
}

}  // namespace adapter
