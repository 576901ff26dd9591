// The read-back of a mixed-style bad-block map page: whatever the page, its
// size, the page index and the geometry, the parser reads inside the page,
// writes only the device's bytes of the block information, sets only the
// socket's bit, and answers false (with nothing set) unless sector 0 holds a
// signature and every checked sector's parity is sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Codecs.h"
#include "schemes/partition/MixedStyleTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint32_t dev_blocks = 1 + ((data[0] << 8 | data[1]) % 16384);
    const uint32_t main_bytes = 512u << (data[2] % 4);
    const uint32_t r = data[3] % 4;
    const uint8_t bit = static_cast<uint8_t>(1u << (data[4] % 4));
    const bool seal = data[5] & 1;  // give the page valid parities
    std::vector<uint8_t> page(data + 6, data + size);
    const uint32_t page_bytes = static_cast<uint32_t>(page.size());
    if (seal)
        for (uint32_t k = 0; k + 1 <= page_bytes / mixedstyle::kSector; ++k)
            MixedStyleSectorParity(&page[mixedstyle::kSector * k], &page[mixedstyle::kSector * k + 518]);
    std::vector<uint8_t> info(dev_blocks + 16, 0);
    const bool ok = mixedstyle::ParsePage(page.data(), page_bytes, r, main_bytes, dev_blocks, info.data(), bit);
    for (size_t b = 0; b < info.size(); ++b) {
        if (info[b] & static_cast<uint8_t>(~bit)) std::abort();
        if (info[b] && (!ok || b >= dev_blocks)) std::abort();
    }
    if (ok && (page_bytes < mixedstyle::kSector || std::memcmp(&page[514], "Bbt0", 4) != 0) &&
        (page_bytes < mixedstyle::kSector || std::memcmp(&page[514], "1tbB", 4) != 0))
        std::abort();
    return 0;
}
