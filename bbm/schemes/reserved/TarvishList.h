// The Tarvish reserved-block-area list: {bad block, replacement} entries in
// one 512-byte sector of block 0, protected by a Hamming code and a CRC byte
// in the sector's 16-byte spare chunk.
//
// Entry and header words are 32-bit values in one of three byte orders
// ("Trv: Data Swap Mode"): 0 most significant byte first; 1 the high 16-bit
// half first, each half least significant byte first; 2 least significant
// byte first (any other mode behaves as 0).  An entry is (bad block << 16) |
// replacement; the list ends at the first entry whose bad-block half is
// FFFF (an erased entry) or at the end of the sector.
//
// Spare chunk: byte 0 = 00, bytes 1-3 = the CRC byte three times, bytes
// 4-15 = the 32-bit Hamming word, least significant byte first, three
// times; both are computed over the sector with every group of four bytes
// reversed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvish {

constexpr size_t kSectorBytes = 512;
constexpr size_t kChunkBytes = 16;
constexpr size_t kMaxEntries = kSectorBytes / 4;

uint32_t GetWord(const uint8_t* p, unsigned mode);
void PutWord(uint8_t* p, uint32_t value, unsigned mode);

// The 16 code bytes of a 512-byte sector.
void SectorCode(const uint8_t* sector, uint8_t* chunk);

// The list of a sector read back: true when the chunk's code checks (its
// marker byte, two of the three CRC copies and two of the three Hamming
// copies equal the code of the sector as read); then `bad` holds the bad
// blocks of the entries below `dev_blocks` up to the list's end.  An erased
// or damaged sector answers false and leaves `bad` empty.
bool ParseList(const uint8_t* sector, const uint8_t* chunk, unsigned mode, uint32_t dev_blocks,
               std::vector<uint32_t>* bad);

}  // namespace tarvish
