#include "reserved/HiFFSMapSector.h"

#include <cstring>

#include "ByteOrder.h"

namespace hiffs {

void WriteMapSector(uint8_t* out, uint32_t sequence, uint32_t page_index, const uint32_t* entries, uint32_t count,
                    uint32_t first) {
    static const uint8_t kSignature[4] = {0x0E, 0xC7, 0xB3, 0x5D};
    std::memcpy(out, kSignature, 4);
    bo::PutLE32(out + 4, sequence);
    bo::PutLE32(out + 8, page_index);
    for (uint32_t j = 0; j < kEntriesPerSector; ++j) {
        const uint32_t i = first + j;
        bo::PutLE32(out + 12 + 4 * j, i < count ? entries[i] : 0xFFFFFFFFu);
    }
    std::memset(out + 492, 0, 16);
    uint32_t sum = 0;
    for (uint32_t w = 0; w < 127; ++w) sum += bo::GetLE32(out + 4 * w);
    bo::PutLE32(out + 508, sum);
}

}  // namespace hiffs
