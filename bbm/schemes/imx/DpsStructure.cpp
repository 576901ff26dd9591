#include "imx/DpsStructure.h"

#include "ByteOrder.h"
#include "Codecs.h"

namespace dps {

UL Get(const uint8_t* area, UL logical) {
    // Byte by byte: a field may in principle cross a sector's data part.
    UL v = 0;
    for (UL k = 0; k < 4; ++k) v |= static_cast<UL>(area[PageOffset(logical + k)]) << (8 * k);
    return v;
}

void Put(uint8_t* area, UL logical, UL value) {
    for (UL k = 0; k < 4; ++k) area[PageOffset(logical + k)] = static_cast<uint8_t>(value >> (8 * k));
}

bool SignatureOk(const uint8_t* area) {
    return area[0] == 0xB1 && area[1] == 0xB1 && area[2] == 0x0D && area[3] == 0x40;
}

bool TopDownValue(const BadBlockMgr::BadBlkTable* list, UL listed, UL value, UL* out) {
    UL v = value;
    for (UL k = listed; k-- > 0;) {
        if (list[k].block_no < v) break;
        if (v == 0) return false;
        --v;
    }
    *out = v;
    return true;
}

bool TopDownBlock(const BadBlockMgr::BadBlkTable* list, UL listed, UL dev_blocks, UL t, UL* block) {
    if (t >= dev_blocks) return false;
    // The value the walk ends on is good: every bad block it passed lies
    // above it, every one it did not reach below.
    return TopDownValue(list, listed, dev_blocks - 1 - t, block);
}

void SectorEccWords(uint8_t* sector) {
    uint16_t words[kSectorData / 2];
    for (UL m = 0; m < kSectorData / 2; ++m) words[m] = bo::GetLE16(sector + 2 * m);
    const uint32_t ecc = make_ecc_256word(words);
    uint8_t* spare = sector + kSectorData;
    spare[6] = static_cast<uint8_t>(ecc);
    spare[7] = static_cast<uint8_t>(ecc >> 8);
    spare[8] = static_cast<uint8_t>(ecc >> 16);
}

void SectorEccBytes(uint8_t* sector) {
    const uint32_t ecc = make_ecc_512byte(sector);
    uint8_t* spare = sector + kSectorData;
    spare[6] = static_cast<uint8_t>(ecc);
    spare[7] = static_cast<uint8_t>(ecc >> 8);
    spare[8] = static_cast<uint8_t>(ecc >> 16);
    const uint32_t code = make_ecc_3byte(spare);
    spare[9] = static_cast<uint8_t>(code);
    spare[10] = static_cast<uint8_t>(code >> 8);
}

}  // namespace dps
