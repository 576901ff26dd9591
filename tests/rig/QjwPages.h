// The pages of the two-page QJW bad-block table as the format lays them out,
// written from the format for the table schemes' tests (never from the
// scheme): the header page, the 2-bit table page, the 16-bit code of each
// 256-byte piece in the spare area (with the shared page helpers), the two
// blocks the copies go on, and the check of both copies on a device.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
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

// Where the two copies go: the highest good block of a device of `dev`
// blocks and the next good one below it.
inline std::pair<uint32_t, uint32_t> TableBlocks(const std::vector<uint32_t>& bad, uint32_t dev = rig::kBlocks) {
    uint32_t b = dev - 1;
    while (std::binary_search(bad.begin(), bad.end(), b)) --b;
    uint32_t c = b - 1;
    while (std::binary_search(bad.begin(), bad.end(), c)) --c;
    return {b, c};
}

// Both copies on a DUT's device, header and table page of copy 0 on
// `blocks.first` and of copy 1 on `blocks.second`: "" when each is as the
// format lays it out for the DUT's bad blocks, else what differs.
inline std::string TablesOnDevice(const rig::Rig& r, int dut, const std::vector<uint32_t>& bad,
                                  std::pair<uint32_t, uint32_t> blocks) {
    std::string out;
    for (uint32_t copy = 0; copy < 2; ++copy) {
        const uint32_t block = copy == 0 ? blocks.first : blocks.second;
        const std::string where = "copy " + std::to_string(copy) + " (block " + std::to_string(block) + ")";
        const std::string header = testsupport::FirstDifference(r.dev(dut).PageData(block, 0),
                                                                HeaderPage(copy, static_cast<uint32_t>(bad.size())));
        const std::string table = testsupport::FirstDifference(r.dev(dut).PageData(block, 1), TablePage(bad));
        if (!header.empty()) out += where + " header page: " + header + "\n";
        if (!table.empty()) out += where + " table page: " + table + "\n";
    }
    return out;
}

// Shared with the other scheme tests.
using testsupport::FirstDifference;
using testsupport::OnePageWindow;

}  // namespace qjwpages
