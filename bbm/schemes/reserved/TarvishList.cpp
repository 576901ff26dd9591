#include "reserved/TarvishList.h"

#include <cstring>

#include "Codecs.h"

namespace tarvish {

uint32_t GetWord(const uint8_t* p, unsigned mode) {
    switch (mode) {
        case 1:
            return (static_cast<uint32_t>(p[1]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
                   (static_cast<uint32_t>(p[3]) << 8) | p[2];
        case 2:
            return (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
                   (static_cast<uint32_t>(p[1]) << 8) | p[0];
        default:
            return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                   (static_cast<uint32_t>(p[2]) << 8) | p[3];
    }
}

void PutWord(uint8_t* p, uint32_t v, unsigned mode) {
    const uint8_t b3 = static_cast<uint8_t>(v >> 24), b2 = static_cast<uint8_t>(v >> 16),
                  b1 = static_cast<uint8_t>(v >> 8), b0 = static_cast<uint8_t>(v);
    switch (mode) {
        case 1: p[0] = b2, p[1] = b3, p[2] = b0, p[3] = b1; break;
        case 2: p[0] = b0, p[1] = b1, p[2] = b2, p[3] = b3; break;
        default: p[0] = b3, p[1] = b2, p[2] = b1, p[3] = b0; break;
    }
}

void SectorCode(const uint8_t* sector, uint8_t* chunk) {
    uint8_t reversed[kSectorBytes];
    for (size_t i = 0; i < kSectorBytes; i += 4)
        for (size_t k = 0; k < 4; ++k) reversed[i + k] = sector[i + 3 - k];
    uint32_t ecc = 0;
    unsigned char crc = 0;
    GenerateECCandCRC_512(reversed, &ecc, &crc);
    chunk[0] = 0x00;
    for (size_t k = 1; k < 4; ++k) chunk[k] = crc;
    for (size_t c = 0; c < 3; ++c) PutWord(chunk + 4 + 4 * c, ecc, 2);
}

bool ParseList(const uint8_t* sector, const uint8_t* chunk, unsigned mode, uint32_t dev_blocks,
               std::vector<uint32_t>* bad) {
    bad->clear();
    uint8_t want[kChunkBytes];
    SectorCode(sector, want);
    if (chunk[0] != want[0]) return false;
    int crc_ok = 0, ecc_ok = 0;
    for (size_t k = 1; k < 4; ++k) crc_ok += chunk[k] == want[1];
    for (size_t c = 0; c < 3; ++c) ecc_ok += std::memcmp(chunk + 4 + 4 * c, want + 4, 4) == 0;
    if (crc_ok < 2 || ecc_ok < 2) return false;
    for (size_t e = 0; e < kMaxEntries; ++e) {
        const uint32_t block = GetWord(sector + 4 * e, mode) >> 16;
        if (block == 0xFFFFu) break;
        if (block < dev_blocks) bad->push_back(block);
    }
    return true;
}

}  // namespace tarvish
