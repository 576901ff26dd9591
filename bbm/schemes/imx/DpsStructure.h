// The i.MX DPS boot structure as the DPS schemes patch it per socket.
//
// The structure is a little-endian byte stream laid over the data parts of
// consecutive 528-byte sectors (512 data bytes, then 16 spare bytes), four
// to a page of 2048 + 64 bytes: logical offset x sits at x + 16 * (x / 512).
// Fields (logical offsets): signature B1 B1 0D 40 at 0, a block number at
// 52, the socket's bad-block count at 68, sixteen 48-byte entries from 96,
// each with its kind at + 4 (0xFF unused) and its block number at + 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BadBlockMgr.h"

namespace dps {

const UL kSectorData = 512;
const UL kSectorSpare = 16;
const UL kSectorBytes = kSectorData + kSectorSpare;
const UL kSectorsPerPage = 4;
const UL kMainBytes = 2048;  // the one page geometry the sectors fill
const UL kSpareBytes = 64;

const UL kBlockField = 52;
const UL kBadCountField = 68;
const UL kEntries = 16;
const UL kUnusedKind = 0xFF;

inline size_t PageOffset(UL logical) { return logical + kSectorSpare * (logical / kSectorData); }
inline UL EntryKindField(UL j) { return 96 + 48 * j + 4; }
inline UL EntryBlockField(UL j) { return 96 + 48 * j + 8; }

// The u32 at a logical offset of a structure area (little-endian).
UL Get(const uint8_t* area, UL logical);
void Put(uint8_t* area, UL logical, UL value);

// Bytes 0 to 3 are B1 B1 0D 40.
bool SignatureOk(const uint8_t* area);

// The t-th good block (t = 0: the highest) counted downward from the last
// device block, from a DUT's ascending bad-block list: false when the
// device has no such block.
bool TopDownBlock(const BadBlockMgr::BadBlkTable* list, UL listed, UL dev_blocks, UL t, UL* block);

// A value lowered by one for each bad block at or above it, the list taken
// from the highest down until a bad block below the value: the top-down
// rule for one block number.  False when it would go below block 0.
bool TopDownValue(const BadBlockMgr::BadBlkTable* list, UL listed, UL value, UL* out);

// Spare bytes 6 to 8 of a 528-byte sector: the make_ecc_256word value of its
// 512 data bytes taken as little-endian 16-bit words, least significant
// byte first.
void SectorEccWords(uint8_t* sector);
// The same from make_ecc_512byte, and spare bytes 9 and 10 the make_ecc_3byte
// code of spare bytes 0 to 2, little-endian.
void SectorEccBytes(uint8_t* sector);

}  // namespace dps
