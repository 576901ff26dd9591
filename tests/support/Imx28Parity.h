// The i.MX28 boot ROM's parity byte of a data byte in its boot control
// blocks: P0 to P4 of the Hamming (13,8) code, written from the code's
// definition (independent of the scheme's own encoder).
#pragma once

#include <cstdint>

namespace testsupport {

inline uint8_t Imx28Parity(uint8_t d) {
    auto bit = [d](int i) { return (d >> i) & 1; };
    const int p0 = bit(6) ^ bit(5) ^ bit(3) ^ bit(2);
    const int p1 = bit(7) ^ bit(5) ^ bit(4) ^ bit(2) ^ bit(1);
    const int p2 = bit(7) ^ bit(6) ^ bit(5) ^ bit(1) ^ bit(0);
    const int p3 = bit(7) ^ bit(4) ^ bit(3) ^ bit(0);
    const int p4 = bit(6) ^ bit(4) ^ bit(3) ^ bit(2) ^ bit(1) ^ bit(0);
    return static_cast<uint8_t>(p0 | p1 << 1 | p2 << 2 | p3 << 3 | p4 << 4);
}

}  // namespace testsupport
