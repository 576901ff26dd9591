// The Murmexton2 address-table walk: whatever the table bytes, the block
// size and the targets, every entry is read inside the block, an unused or
// unmoved entry keeps the copy's bytes, and a moved one gets its new address
// and that address's code; nothing is written outside the copies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "Codecs.h"
#include "schemes/layout/Murmexton2.h"

namespace {

struct Targets {
    std::vector<uint8_t> shift;  // target of blk: blk + shift[blk % n] - 128, or blk when 128
    uint32_t dev_blocks;
};

uint32_t Target(void* context, uint32_t blk) {
    const Targets& t = *static_cast<Targets*>(context);
    if (blk >= t.dev_blocks || t.shift.empty()) return blk;
    return blk + t.shift[blk % t.shift.size()] - 128u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const uint32_t A = bo::GetBE32(data) % 0x100000u;  // 0 included
    Targets t;
    t.dev_blocks = 1 + bo::GetBE16(data + 4);
    const size_t shifts = data[6] % 16;
    size_t at = 7;
    for (size_t i = 0; i < shifts && at < size; ++i) t.shift.push_back(data[at++]);
    const std::vector<uint8_t> source(data + at, data + size);
    const uint32_t bytes = static_cast<uint32_t>(source.size());
    std::vector<uint8_t> address(bytes + 8, 0xA5), code(bytes + 8, 0x5A);
    Murmexton2PatchTable(source.data(), address.data() + 4, code.data() + 4, bytes, A, Target, &t);
    for (int i = 0; i < 4; ++i)
        if (address[static_cast<size_t>(i)] != 0xA5 || code[static_cast<size_t>(i)] != 0x5A ||
            address[bytes + 4 + static_cast<size_t>(i)] != 0xA5 || code[bytes + 4 + static_cast<size_t>(i)] != 0x5A)
            std::abort();
    for (uint32_t o = 0; o + 4 <= bytes; o += 4) {
        const uint32_t v = bo::GetBE32(&source[o]);
        const uint32_t got = bo::GetBE32(&address[4 + o]);
        const uint32_t got_code = bo::GetBE32(&code[4 + o]);
        const bool moved = A != 0 && v != 0xFFFFFFFFu && Target(&t, v / A) != v / A;
        if (!moved) {
            if (got != 0xA5A5A5A5u || got_code != 0x5A5A5A5Au) std::abort();
            continue;
        }
        const uint32_t want = v + A * (Target(&t, v / A) - v / A);
        uint8_t raw[4];
        bo::PutBE32(raw, want);
        if (got != want || got_code != tools_calculate_ecc(raw, 4)) std::abort();
    }
    return 0;
}
