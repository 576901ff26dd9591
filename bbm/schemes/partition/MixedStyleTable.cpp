#include "MixedStyleTable.h"

#include <cstring>
#include <vector>

#include "Codecs.h"
#include "MtdBBTable.h"

namespace mixedstyle {

void BuildPage(uint8_t* page, uint32_t page_bytes, uint32_t r, uint32_t main_bytes, uint32_t dev_blocks,
               const BadBlockMgr::BadBlkTable* list, uint32_t listed, bool table) {
    if (page_bytes < kSector) return;
    MtdBBTable::WritePattern(page + 514, table ? MtdBBTable::PATTERN_TABLE : MtdBBTable::PATTERN_MIRROR);
    const uint64_t first = static_cast<uint64_t>(r) * 4 * main_bytes;
    for (uint32_t k = 0; k < page_bytes / kSector; ++k) {
        uint8_t* sector = page + kSector * k;
        const uint64_t base = first + static_cast<uint64_t>(kEntriesPerSector) * k;
        std::memset(sector, 0xFF, 512);
        if (k == 1) sector[512] = 0x01;
        if (base <= dev_blocks)
            for (uint32_t i = 0; i < listed; ++i) {
                const uint64_t b = list[i].block_no;
                if (b >= base && b < base + kEntriesPerSector)
                    sector[(b - base) / 4] &= MtdBBTable::kClearMask[(b - base) % 4];
            }
        MixedStyleSectorParity(sector, sector + 518);
    }
}

bool ParsePage(const uint8_t* page, uint32_t page_bytes, uint32_t r, uint32_t main_bytes, uint32_t dev_blocks,
               uint8_t* info, uint8_t dut_bit, ParseFailure* why) {
    ParseFailure unused = kParsed;
    ParseFailure& failure = why != nullptr ? *why : unused;
    failure = kParsed;
    if (page_bytes < kSector || MtdBBTable::PatternAt(page + 514) == MtdBBTable::PATTERN_NONE) {
        failure = kNoSignature;
        return false;
    }
    const uint64_t first = static_cast<uint64_t>(r) * 4 * main_bytes;
    uint32_t sectors = 0;
    for (uint32_t k = 0; k < page_bytes / kSector; ++k, ++sectors) {
        if (first + static_cast<uint64_t>(kEntriesPerSector) * k > dev_blocks) break;
        uint8_t parity[10];
        MixedStyleSectorParity(page + kSector * k, parity);
        if (std::memcmp(parity, page + kSector * k + 518, 10) != 0) {
            failure = kBadParity;
            return false;
        }
    }
    // Every checked sector is sound: the page counts.
    for (uint32_t k = 0; k < sectors; ++k) {
        const uint8_t* sector = page + kSector * k;
        const uint64_t base = first + static_cast<uint64_t>(kEntriesPerSector) * k;
        for (uint32_t u = 0; u < 512; ++u) {
            if (sector[u] == 0xFF) continue;
            for (uint32_t e = 0; e < 4; ++e) {
                const uint64_t b = base + 4 * u + e;
                if (b < dev_blocks && ((sector[u] >> (2 * e)) & 3u) != 3u) info[b] |= dut_bit;
            }
        }
    }
    return true;
}

}  // namespace mixedstyle
