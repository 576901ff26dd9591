// The image readers of the MediaTek style schemes: one bounds-checked image
// read (GetImageData) and the file-system region walker with its checks.
//
// The image is outside input: every value read from it is checked here
// before it drives a loop, an index or an allocation, and bad input raises
// EXC_GENERAL with a message naming the region and the field.
//
// File-system regions (FsRegionHeader): a 48-byte header at raw offset 0
// of the region's first block, eight little-endian u32 fields, then at raw
// offset 48 the entry list, one u32 per physical block: (device block << 8)
// | reserve group.  A region has LeadBlkNum lead blocks (never programmed),
// Mb mapping-table blocks and DataBlknum data blocks; Mb is 1 for the style
// schemes and ceil(MapTableSize / block main bytes) for the IM-file scheme.
#pragma once

#include <cstdint>
#include <vector>

#include "AlgorithmTypes.h"
#include "BBTypes.h"

class FlashProgAPI;

struct MtkImageGeometry {
    UL dev_blocks;
    UL pages_per_block;
    UL main_bytes;  // per page
    UL page_bytes;  // main and spare
    UL word_bytes;  // 1 or 2
    uint64_t BlockBytes() const { return static_cast<uint64_t>(pages_per_block) * page_bytes; }
    uint64_t ImageBytes() const { return static_cast<uint64_t>(dev_blocks) * BlockBytes(); }
    // Raw offset of a main-area offset (the spare areas in front counted).
    uint64_t MainToRaw(uint64_t o) const { return o + (o / main_bytes) * (page_bytes - main_bytes); }
};

class MtkImageReader {
public:
    MtkImageReader(FlashProgAPI* api, const MtkImageGeometry& g, const char* file) : m_api(api), m_g(g), m_file(file) {}

    // Reads size bytes at raw image offset `offset`.  mainOnly: the spare
    // areas are skipped (the read goes on at the next page's main area).
    // swap16 exchanges the bytes of every 16-bit unit on a 16-bit device;
    // words32 reverses every 4-byte group (little-endian u32 to values read
    // back with Value()).  An offset past the image, a null buffer or size 0
    // raise "Invalid parameter for GetImageData.\n"; a short read "Size
    // unmatch.\n".
    void GetImageData(uint64_t offset, uint8_t* buffer, uint32_t size, bool mainOnly, bool words32, bool swap16) const;
    // `count` little-endian u32 values at a raw offset (16-bit swap on a
    // 16-bit device), into host values.
    std::vector<uint32_t> ReadLE32(uint64_t offset, uint32_t count, bool mainOnly) const;
    uint32_t ReadLE32(uint64_t offset, bool mainOnly) const { return ReadLE32(offset, 1, mainOnly)[0]; }

    // Raises EXC_GENERAL with the text (printf-style).
    [[noreturn]] void Fail(int line, const char* fmt, ...) const;

    const MtkImageGeometry& geometry() const { return m_g; }

private:
    FlashProgAPI* m_api;
    MtkImageGeometry m_g;
    const char* m_file;
};

struct FsRegionHeader {
    uint32_t LeadBlkNum, GroupNum, PhysicalBlkNum, DataBlknum, reserved16, RvdBlkStartAddr, RvdBlkStartLogAddr,
        MapTableSize;
};

struct MtkFsRegion {
    UL start;  // image block of the header
    FsRegionHeader h;
    UL table;         // first mapping-table block (start + LeadBlkNum)
    UL table_blocks;  // Mb
    UL data;          // first data block (table + Mb)
    UL next;          // first block after the region
    std::vector<uint32_t> entries;  // PhysicalBlkNum entries
    static UL Block(uint32_t e) { return e >> 8; }
    static UL Group(uint32_t e) { return e & 0xFF; }
};

// The regions of one file-system disk: image blocks [start, start + blocks).
// multi_block_tables: the mapping table may span several blocks (Mb from
// MapTableSize); otherwise it is one block and MapTableSize must fit it.
// Checked: the disk inside the device; GroupNum 1 to 8 (the mapping table's
// trailer holds 8 groups); a region that fits its disk (no wrap, no zero
// size); DataBlknum and RvdBlkStartAddr not beyond PhysicalBlkNum; the
// entry list inside the image; every entry's device block inside the device
// and its group below GroupNum; MapTableSize at least 16 bytes with room
// for one u16 row per data block in front of the trailer.
// Messages: `prefix` then "FS region at image block %u: <the problem>.".
std::vector<MtkFsRegion> MtkReadFsRegions(const MtkImageReader& reader, UL start, UL blocks, bool multi_block_tables,
                                          const char* prefix);
