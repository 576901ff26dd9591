// The pages of the two-page QJW bad-block table as the format lays them out,
// written from the format for the table schemes' tests (never from the
// scheme): the header page, the 2-bit table page, the 16-bit code of each
// 256-byte piece in the spare area (with the shared page helpers).
#pragma once

#include <cstdint>
#include <vector>

#include "rig/Rig.h"
#include "support/PageWindow.h"

namespace qjwpages {

// The page code: bits 0-10 the XOR of the bit numbers 8 x offset + bit of
// the set bits, bit 12 bits 0, 2, 4, 6, bit 13 bits 0, 1, 4, 5, bit 15 the
// XOR of bits 1-10 and 13.
inline uint16_t PageCode(const uint8_t* d) {
    uint32_t numbers = 0, b12 = 0, b13 = 0;
    for (unsigned i = 0; i < 2048; ++i) {
        if (((d[i / 8] >> (i % 8)) & 1u) == 0) continue;
        numbers ^= i;
        const unsigned bit = i % 8;
        b12 ^= (bit % 2 == 0) ? 1u : 0u;
        b13 ^= (bit == 0 || bit == 1 || bit == 4 || bit == 5) ? 1u : 0u;
    }
    uint32_t code = (numbers & 0x7FF) | (b12 << 12) | (b13 << 13);
    uint32_t b15 = b13;
    for (int k = 1; k <= 10; ++k) b15 ^= (code >> k) & 1u;
    return static_cast<uint16_t>(code | (b15 << 15));
}

inline void Codes(std::vector<uint8_t>& page) {
    for (int m = 0; m < 8; ++m) {
        const uint16_t c = PageCode(&page[256 * static_cast<size_t>(m)]);
        page[rig::kMainBytes + 2 * static_cast<size_t>(m)] = static_cast<uint8_t>(c);
        page[rig::kMainBytes + 2 * static_cast<size_t>(m) + 1] = static_cast<uint8_t>(c >> 8);
    }
}

inline std::vector<uint8_t> HeaderPage(uint32_t copy, uint32_t count) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    std::fill(p.begin(), p.begin() + 31, 0x00);
    p[0] = 'B';
    p[1] = 'B';
    p[2] = 'T';
    p[8] = static_cast<uint8_t>(copy);
    p[13] = 0x02;
    p[16] = static_cast<uint8_t>(count);
    p[17] = static_cast<uint8_t>(count >> 8);
    Codes(p);
    return p;
}

inline std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (uint32_t b : bad) p[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    Codes(p);
    return p;
}

// Shared with the other scheme tests.
using testsupport::FirstDifference;
using testsupport::OnePageWindow;

}  // namespace qjwpages
