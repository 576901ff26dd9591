// The Tarvish list read-back: whatever bytes a list sector and its code
// chunk hold, the parser answers without reading past them; it accepts a
// sector only when the chunk is the sector's code, and then every block it
// names is below the device size.  A sector built from the input's entries
// with its own code reads back as those entries, up to the first erased one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reserved/TarvishList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvish;
    if (size < 3) return 0;
    const unsigned mode = data[0] % 4;
    const uint32_t dev_blocks = 1u + ((static_cast<uint32_t>(data[1]) << 8 | data[2]) % 0xFFFFu);
    data += 3;
    size -= 3;

    // Raw bytes as a read-back page.
    std::vector<uint8_t> sector(kSectorBytes, 0xFF), chunk(kChunkBytes, 0xFF);
    std::memcpy(sector.data(), data, size < kSectorBytes ? size : kSectorBytes);
    if (size > kSectorBytes) std::memcpy(chunk.data(), data + kSectorBytes, size - kSectorBytes < kChunkBytes ? size - kSectorBytes : kChunkBytes);
    std::vector<uint32_t> bad;
    if (ParseList(sector.data(), chunk.data(), mode, dev_blocks, &bad)) {
        uint8_t code[kChunkBytes];
        SectorCode(sector.data(), code);
        if (code[0] != chunk[0]) std::abort();
        if (bad.size() > kMaxEntries) std::abort();
        for (uint32_t b : bad)
            if (b >= dev_blocks) std::abort();
    } else if (!bad.empty()) {
        std::abort();
    }

    // The same bytes as entries of a written list.
    std::vector<uint32_t> want;
    std::vector<uint8_t> built(kSectorBytes, 0xFF);
    for (size_t e = 0; e < kMaxEntries && 4 * e + 4 <= size; ++e) {
        uint32_t v = 0;
        std::memcpy(&v, data + 4 * e, 4);
        PutWord(built.data() + 4 * e, v, mode);
        if (GetWord(built.data() + 4 * e, mode) != v) std::abort();
        if ((v >> 16) == 0xFFFFu) break;
        if ((v >> 16) < dev_blocks) want.push_back(v >> 16);
    }
    uint8_t code[kChunkBytes];
    SectorCode(built.data(), code);
    if (!ParseList(built.data(), code, mode, dev_blocks, &bad) || bad != want) std::abort();
    return 0;
}
