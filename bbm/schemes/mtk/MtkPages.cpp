/*
 * Fills the spare codes and the fixed main-area fields of pages in buffers the caller owns, and
 * reads u32 values from the image for the schemes. The page functions keep no state and return
 * nothing. They overwrite just their own fields, so the caller puts the image's page into the
 * buffer first. The spare functions compute their codes from the main area, so they must run after
 * the last change to it.
 */
#include "MtkPages.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ByteOrder.h"

using bo::GetLE32;
using bo::PutBE32;
using bo::PutLE16;
using bo::PutLE32;
#include "Codecs.h"
#include "FlashProgAPI.h"

namespace {

// A 16-bit page of 1024 main words has 2048 main bytes: it is large when counted by bytes and
// small when counted by words.
bool LargePage(const MtkPageGeometry& g, const MtkSpareStyle& style) {
    return (style.large_by_bytes ? g.MainBytes() : g.main_words) == 2048;
}

}  // namespace

void MtkSpareV1(const MtkPageGeometry& g, const uint8_t* main, uint8_t* spare, bool region_page, uint32_t value,
                const MtkSpareStyle& style) {
    const bool large = LargePage(g, style);
    if (!region_page) {
        if (large) {
            for (UL i = 0; i < 4; ++i) GetECCVal(main + 512 * i, spare + 44 + 4 * i);
        } else {
            GetECCVal(main, spare + 8);
        }
        // The sum goes into the spare area's last word: bytes (spare words
        // - 2) and (spare words - 1), as the target's driver reads it.
        const UL n = g.SpareBytes();
        if (g.spare_words >= 2) {
            // The sum is taken after the codes are stored, because it is computed over the spare
            // area that now holds them.
            const uint16_t sum = MtkSpareSum(spare, n);
            PutLE16(spare + g.spare_words - 2, sum);
        }
        return;
    }
    if (large) {
        // With four sectors the codes start at spare 8, 24, 40 and 56, which leaves bytes 4 to 7
        // free for the value.
        for (UL i = 0; i < style.region_sectors; ++i) GetECCVal(main + 512 * i, spare + 16 * i + 8);
        if (style.region_value) PutLE32(spare + 4, value);
    } else {
        GetECCVal(main, spare);
        if (style.region_value) PutLE32(spare + 12, value);
    }
}

void MtkSpareV2(const MtkPageGeometry& g, const uint8_t* main, uint8_t* spare, bool region_page,
                const MtkSpareStyle& style) {
    const bool large = LargePage(g, style);
    const UL sectors = large ? (region_page ? style.region_sectors : 4) : 1;
    for (UL i = 0; i < sectors; ++i) {
        uint8_t* chunk = spare + 16 * i;
        make_ecc_256_ECC2(chunk + 8, main + 512 * i);
        make_ecc_256_ECC2(chunk + 11, main + 512 * i + 256);
        // This code covers spare bytes rather than main data, so the chunk's first eight bytes
        // must be final before the call.
        if (region_page) make_ecc_8_ECC2(chunk + 14, chunk);
    }
}

void MtkFotaHeader(uint8_t* page) {
    static const char kHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    std::memcpy(page, kHeader, 31);
}

void MtkPartitionInfoPage(uint8_t* page, uint32_t count, const MtkInfoRecord (&records)[14],
                          const uint8_t (&slot)[16]) {
    PutLE32(page + 4, count);
    for (int k = 0; k < 14; ++k) {
        // Record 9 ends at byte 127 and record 10 starts at 144; the slot fills the gap between
        // them.
        uint8_t* at = page + (k < 10 ? 8 + 12 * k : 144 + 12 * (k - 10));
        const MtkInfoRecord& r = records[k];
        PutLE32(at, r.used ? r.first : 0);
        PutLE32(at + 4, r.used ? r.last : 0);
        PutLE32(at + 8, r.used ? r.reserve_end : 0);
    }
    std::memcpy(page + 128, slot, 16);
    std::memset(page + 192, 0, 76);
    // The checksum must come last, since it covers the count, the records, the slot and the zeroed
    // bytes.
    PutLE32(page + 268, FotaPartitionInfoChecksum(page));
}

void MtkPartitionTable(uint8_t* page, const MtkTableEntry (&entries)[10], uint32_t count, unsigned count_bytes) {
    for (int k = 0; k < 10; ++k) {
        uint8_t* at = page + 8 + 8 * k;
        PutLE32(at, entries[k].block);
        if (entries[k].mark == MtkMark::kEnfb) std::memcpy(at + 4, "ENFB", 4);
        if (entries[k].mark == MtkMark::kResb) std::memcpy(at + 4, "RESB", 4);
    }
    // The 2-byte form leaves bytes 90 and 91 as the page had them.
    if (count_bytes == 2)
        PutLE16(page + 88, static_cast<uint16_t>(count));
    else
        PutLE32(page + 88, count);
}

void MtkImageGetLE32(FlashProgAPI* api, uint64_t offset, uint32_t* values, uint32_t count, const char* what,
                     int line, const char* file) {
    if (count == 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
    const uint64_t want = bytes.size();
    uint64_t got = 0;
    // The host copies at most 4 GiB - 1 per call; the tables here are far
    // smaller, but the length is checked, not assumed.
    if (want <= 0xFFFFFFFFu) got = api->ImageBufGet(offset, bytes.data(), static_cast<uint32_t>(want));
    // On a short read values stays untouched, even if the host's throw call returns.
    if (got != want) {
        char text[128];
        std::snprintf(text, sizeof text, "The image does not hold %s", what);
        api->ExceptionThrow(EXC_GENERAL, static_cast<uint16_t>(line), file, text);
        return;
    }
    for (uint32_t k = 0; k < count; ++k) values[k] = GetLE32(&bytes[static_cast<size_t>(k) * 4]);
}
