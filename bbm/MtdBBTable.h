// The bad-block table page of the Linux MTD convention, as the partition
// schemes write it for a target's boot loader or flash driver and read it
// back from a device programmed earlier.
//
// The table area is a run of bytes inside one page: block b has the bit
// pair at bits 2 (b mod 4) + 1 and 2 (b mod 4) of byte b / 4, 11 for a good
// block and 00 for a bad one; an area of N bytes describes 4N blocks.  The
// table carries the pattern "Bbt0", its mirror "1tbB", outside the area,
// usually followed by a version byte; where pattern, version and code bytes
// lie is each scheme's own layout.
//
//   table byte i:   bits 7-6 | bits 5-4 | bits 3-2 | bits 1-0
//   describes:      4i + 3   | 4i + 2   | 4i + 1   | 4i
//   entry:          11 good, 00 bad (written); anything but 11 bad (read)
//   clearing mask:  FC (4i), F3 (4i+1), CF (4i+2), 3F (4i+3)
//   patterns:       42 62 74 30 "Bbt0" (table), 31 74 62 42 "1tbB" (mirror)
//
// Reading follows the Linux reader of the format: only 11 is a good block,
// so a pair of 01 or 10 (a worn or half-written entry) counts as bad rather
// than handing a doubtful block to the image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BadBlockMgr.h"

class MtdBBTable {
public:
    // Table byte AND mask clears the entry of block b: mask[b mod 4].
    static const unsigned char kClearMask[4];     // FC F3 CF 3F
    static const unsigned char kTablePattern[4];  // "Bbt0"
    static const unsigned char kMirrorPattern[4]; // "1tbB"

    enum Pattern { PATTERN_NONE = 0, PATTERN_TABLE = 1, PATTERN_MIRROR = 2 };

    // Blocks an area of `area_bytes` describes.
    static size_t Capacity(size_t area_bytes) { return 4 * area_bytes; }

    // Every block good: the area all 0xFF.
    static void Clear(unsigned char* area, size_t area_bytes);
    // Clears the entry of `block` (00, bad).  A block outside the area
    // raises EXC_BAD_PARAM: the table would not describe it.
    static void MarkBad(unsigned char* area, size_t area_bytes, uint32_t block);
    // Clear, then MarkBad of every listed block in list order.
    static void Build(unsigned char* area, size_t area_bytes, const BadBlockMgr::BadBlkTable* list, size_t count);
    static void Build(unsigned char* area, size_t area_bytes, const uint32_t* blocks, size_t count);

    // The 2-bit entry of `block` (3 good, 0 bad; 1 and 2 read as bad).  The
    // caller keeps block below Capacity.
    static unsigned Entry(const unsigned char* area, uint32_t block) {
        return (area[block / 4] >> (2 * (block % 4))) & 3u;
    }
    static bool IsBad(const unsigned char* area, uint32_t block) { return Entry(area, block) != 3u; }

    // The bad blocks among blocks 0 .. blocks - 1, ascending, into out (room
    // for `blocks` entries); answers their number.  More blocks than the area
    // describes raise EXC_BAD_PARAM.
    static size_t ReadBadBlocks(const unsigned char* area, size_t area_bytes, uint32_t blocks, uint32_t* out);

    // The four pattern bytes of the table or the mirror at dest.
    static void WritePattern(unsigned char* dest, Pattern pattern);
    // Which pattern the four bytes at src hold.
    static Pattern PatternAt(const unsigned char* src);
};
