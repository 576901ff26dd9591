// Linux-MTD-style bad-block table page: entries and patterns.

#include "MtdBBTable.h"

#include <cstring>

#include "AlgorithmTypes.h"
#include "LM_Phapi.h"

#define MTDBBTABLE_FILE "..\\MtdBBTable"

const unsigned char MtdBBTable::kClearMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};
const unsigned char MtdBBTable::kTablePattern[4] = {0x42, 0x62, 0x74, 0x30};
const unsigned char MtdBBTable::kMirrorPattern[4] = {0x31, 0x74, 0x62, 0x42};

void MtdBBTable::Clear(unsigned char* area, size_t area_bytes) { std::memset(area, 0xFF, area_bytes); }

void MtdBBTable::MarkBad(unsigned char* area, size_t area_bytes, uint32_t block) {
    if (block >= Capacity(area_bytes)) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, MTDBBTABLE_FILE, "Bad block outside the bad-block table");
        return;
    }
    area[block / 4] &= kClearMask[block % 4];
}

void MtdBBTable::Build(unsigned char* area, size_t area_bytes, const BadBlockMgr::BadBlkTable* list, size_t count) {
    Clear(area, area_bytes);
    for (size_t i = 0; i < count; ++i) MarkBad(area, area_bytes, list[i].block_no);
}

void MtdBBTable::Build(unsigned char* area, size_t area_bytes, const uint32_t* blocks, size_t count) {
    Clear(area, area_bytes);
    for (size_t i = 0; i < count; ++i) MarkBad(area, area_bytes, blocks[i]);
}

size_t MtdBBTable::ReadBadBlocks(const unsigned char* area, size_t area_bytes, uint32_t blocks, uint32_t* out) {
    if (blocks > Capacity(area_bytes)) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, MTDBBTABLE_FILE, "Device has more blocks than the bad-block table");
        return 0;
    }
    size_t n = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
        // Whole bytes of good blocks are skipped at once.
        if (b % 4 == 0 && blocks - b >= 4 && area[b / 4] == 0xFF) {
            b += 3;
            continue;
        }
        if (IsBad(area, b)) out[n++] = b;
    }
    return n;
}

void MtdBBTable::WritePattern(unsigned char* dest, Pattern pattern) {
    if (pattern == PATTERN_TABLE) std::memcpy(dest, kTablePattern, 4);
    else if (pattern == PATTERN_MIRROR) std::memcpy(dest, kMirrorPattern, 4);
}

MtdBBTable::Pattern MtdBBTable::PatternAt(const unsigned char* src) {
    if (std::memcmp(src, kTablePattern, 4) == 0) return PATTERN_TABLE;
    if (std::memcmp(src, kMirrorPattern, 4) == 0) return PATTERN_MIRROR;
    return PATTERN_NONE;
}
