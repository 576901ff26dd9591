// The MediaTek page layouts shared by the FDM 4.x, FDM 4.5 and style schemes:
// the two spare-area layouts, the FOTA super-block header, the partition-info
// page with its sum, the 8-byte-entry partition table, and the one reader of
// little-endian values from the image.
//
// Spare layouts (the codes come from the codec library):
//   first version  (MtkSpareV1): GetECCVal of every 512-byte sector at spare
//                  44 + 4i on a large page (sector 0 at spare 8 otherwise),
//                  then the 16-bit spare sum in the last two spare bytes; a
//                  region page holds the codes of its first `region_sectors`
//                  sectors at 16i + 8 and the value at spare 4 (spare 12 on
//                  a small page, its code then at spare 0) and no sum.
//   second version (MtkSpareV2): two make_ecc_256_ECC2 codes per sector at
//                  spare 16i + 8; a region page adds make_ecc_8_ECC2 of the
//                  chunk's first eight spare bytes at 16i + 14; no sum.
// A large page holds 2048 main words (MtkSpareStyle::large_by_bytes: 2048
// main bytes).  Only the spare bytes named are written.
#pragma once

#include <cstdint>

#include "BBTypes.h"
#include "AlgorithmTypes.h"

class FlashProgAPI;

struct MtkPageGeometry {
    UL main_words;
    UL spare_words;
    UL word_bytes;  // 1 or 2
    UL MainBytes() const { return main_words * word_bytes; }
    UL SpareBytes() const { return spare_words * word_bytes; }
};

// Where the layouts of a scheme family differ.
struct MtkSpareStyle {
    bool large_by_bytes = false;  // large page = 2048 main bytes (else 2048 main words)
    UL region_sectors = 2;        // sectors coded on a large region page
    bool region_value = true;     // a region page stores its value (first layout)
};

void MtkSpareV1(const MtkPageGeometry& g, const uint8_t* main, uint8_t* spare, bool region_page, uint32_t value,
                const MtkSpareStyle& style = MtkSpareStyle());
void MtkSpareV2(const MtkPageGeometry& g, const uint8_t* main, uint8_t* spare, bool region_page,
                const MtkSpareStyle& style = MtkSpareStyle());

// FOTA super-block header: bytes 0 to 30 of the page become the 31
// characters "MTK_FOTA_SUPER_BLOCK_HEADER_V01" (no terminating zero).
void MtkFotaHeader(uint8_t* page);

// Partition-info page: u32 count at byte 4, fourteen 12-byte records (ten
// at bytes 8 to 127, four at 144 to 191), the 16-byte slot at 128 to 143, 76
// zero bytes at 192 to 267 and the sum of the 67 words at bytes 0 to 267 at
// byte 268.  Bytes 0 to 3 and from 272 on keep the page's content.
struct MtkInfoRecord {
    bool used;  // false: 12 zero bytes
    uint32_t first, last, reserve_end;
};
void MtkPartitionInfoPage(uint8_t* page, uint32_t count, const MtkInfoRecord (&records)[14],
                          const uint8_t (&slot)[16]);

// Partition table of ten 8-byte entries from byte 8: a u32 block, then the
// entry's mark ("ENFB", "RESB" or the page's own bytes), and the count at
// byte 88 as a 16- or 32-bit little-endian value.
enum class MtkMark { kNone, kEnfb, kResb };
struct MtkTableEntry {
    uint32_t block;
    MtkMark mark;
};
void MtkPartitionTable(uint8_t* page, const MtkTableEntry (&entries)[10], uint32_t count, unsigned count_bytes);

// Reads `count` little-endian u32 values at image byte `offset` through the
// host; raises EXC_GENERAL "The image does not hold <what>" when the image
// delivers fewer bytes than asked for (a short read is never taken as 0).
void MtkImageGetLE32(FlashProgAPI* api, uint64_t offset, uint32_t* values, uint32_t count, const char* what,
                     int line, const char* file);
