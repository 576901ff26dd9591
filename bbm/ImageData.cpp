/*
 * Searches the host's image for the first block that holds anything but 0xFF, and words the
 * messages for such a finding. One page-by-page scan does the reading; the two narrower searches
 * only give it a predicate choosing which blocks to judge. Finding nothing is answered with the
 * block limit, so callers compare the result against it.
 */
#include "ImageData.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

UL FirstImageBlockWithData(const BadBlockMgr& s, UL blocks, const std::function<bool(UL)>& judged) {
    const uint64_t block_bytes = static_cast<uint64_t>(s.m_pages_per_block) * s.m_page_bytes;
    // Also keeps the division below from dividing by zero.
    if (block_bytes == 0) return blocks;
    // The host's image ends at its size: the blocks past it hold nothing.
    UL held = blocks;
    const char* size = s.m_flashapi_p->InfoStrGet(18);
    if (size != nullptr && *size != '\0') {
        const uint64_t bytes = std::strtoull(size, nullptr, 10);
        // Rounds up so that a partly filled last block is still searched: 2500 bytes in blocks of
        // 1000 give 3.
        const uint64_t n = (bytes + block_bytes - 1) / block_bytes;
        if (n < held) held = static_cast<UL>(n);
    }
    // Spare bytes count as data only when the spare area is programmed.
    const UL programmed = s.m_prog_spare ? s.m_page_bytes : s.m_mainarea_sz_bytes;
    std::vector<uint8_t> page(s.m_page_bytes);
    for (UL b = 0; b < held; ++b) {
        if (!judged(b)) continue;
        for (UL p = 0; p < s.m_pages_per_block; ++p) {
            const uint64_t at = (static_cast<uint64_t>(b) * s.m_pages_per_block + p) * s.m_page_bytes;
            const UL got = s.m_flashapi_p->ImageBufGet(at, page.data(), s.m_page_bytes);
            // A short read leaves old bytes in the rest of the buffer, so only the bytes just
            // delivered are compared.
            const UL n = got < programmed ? got : programmed;
            if (!std::all_of(page.begin(), page.begin() + n, [](uint8_t v) { return v == 0xFF; })) return b;
            if (got < s.m_page_bytes) break;  // the image ends here
        }
    }
    return blocks;
}

UL FirstExcludedBlockWithData(const BadBlockMgr& s, const std::vector<uint8_t>& excluded, UL img_blocks) {
    const UL blocks = std::min<UL>(static_cast<UL>(excluded.size()), img_blocks);
    const UL b = FirstImageBlockWithData(
        s, blocks, [&](UL k) { return excluded[k] != 0 && !s.m_flashapi_p->BlockFlagGet(1, k); });
    // The search's own limit may be the shorter list: with 10 entries and 50 image blocks, a
    // result of 10 means none and becomes 50.
    return b < blocks ? b : img_blocks;
}

UL FirstOutOfJobBlockWithData(const BadBlockMgr& s, UL first, UL top) {
    // Blocks below first are passed over by the predicate; top itself means none found.
    return FirstImageBlockWithData(s, top, [&](UL k) { return k >= first && !s.m_flashapi_p->BlockFlagGet(1, k); });
}

std::string DataOutsideJobText(UL block, UL partition) {
    char msg[112];
    if (partition == kNoPartition)
        std::snprintf(msg, sizeof msg, "Image block %u lies outside the partitions' data and holds data",
                      static_cast<unsigned>(block));
    else
        std::snprintf(msg, sizeof msg, "Image block %u lies in the reserve of partition %u and holds data",
                      static_cast<unsigned>(block), static_cast<unsigned>(partition));
    return msg;
}

std::string DataInDpsReserveText(UL block) {
    char msg[112];
    std::snprintf(msg, sizeof msg, "Image block %u lies in the bad-block reserve below the DPS blocks and holds data",
                  static_cast<unsigned>(block));
    return msg;
}
