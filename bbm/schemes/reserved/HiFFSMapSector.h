// The HiFFS map sector: 512 bytes that a HiFFS target reads to learn what
// each block of its reserved area holds.
//
//   0    signature 0E C7 B3 5D
//   4    u32 sequence
//   8    u32 page index (page of the map block that holds the sector)
//   12   120 u32 map entries (FFFFFFFF past the last one)
//   492  16 zero bytes
//   508  u32 sum of the 127 words before it
// All words little-endian.  Entry i describes reserved block start + i.
#pragma once

#include <cstdint>

namespace hiffs {

const uint32_t kSectorBytes = 512;
const uint32_t kEntriesPerSector = 120;
const uint32_t kFree = 0x00FFFFFFu;
const uint32_t kBad = 0x00FFFFF9u;
const uint32_t kMapCopy = 0x00FFFFFCu;

// Writes the sector holding entries[first .. first + 119] (those below
// `count`) into out[0 .. 511].
void WriteMapSector(uint8_t* out, uint32_t sequence, uint32_t page_index, const uint32_t* entries, uint32_t count,
                    uint32_t first);

}  // namespace hiffs
