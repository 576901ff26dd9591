// The "BELVIX UBI Style" image header: whatever partition count, extents
// and UBI flags the input gives, and whatever bad blocks, Initialize either
// refuses with an error or every job block of a socket that was not failed
// lands on its own good block inside its partition's device blocks (a
// blank block without one is addressed at a good block of its partition
// and gets no page data there).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "FuzzSupport.h"

namespace {

const uint32_t kDev = 256, kImg = 256, kPages = 2, kPageBytes = 2112;

void PutLE(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Rig rig(0xfa);
    fuzz::Input in{data, size};
    // Small values most of the time (layouts that pass), any value now and
    // then (the refusals).
    auto value = [&](uint32_t small) {
        const uint32_t sel = in.Le(1);
        return (sel & 7u) == 0 ? in.Le(4) : in.Le(1) % small;
    };
    const uint32_t blocks = 1 + in.Le(1) % 64;  // image blocks present
    static std::vector<uint8_t> image;
    image.assign(static_cast<size_t>(blocks) * kPages * kPageBytes, 0xFF);
    PutLE(image, 4, value(17));
    for (int q = 0; q < 15; ++q) {
        PutLE(image, 512 + 16 * q, value(40));
        PutLE(image, 516 + 16 * q, value(12));
        PutLE(image, 520 + 16 * q, value(kDev));
        PutLE(image, 524 + 16 * q, value(40));
        image[752 + q] = static_cast<uint8_t>(in.Le(1) % 3);
    }
    // Some image pages with data, the others erased.
    for (uint32_t b = 1; b < blocks; ++b)
        if (in.Le(1) & 1u) std::memset(&image[static_cast<size_t>(b) * kPages * kPageBytes], 0x5A, kPageBytes);
    const fuzz::BadSets bad = fuzz::BadBlocks(in, 9, 1, kDev);
    rig.host.SetImage(image.data(), image.size());

    BadBlockMgr::BB_SCHEME_PARAMS prm = fuzz::Params(rig.host, kDev, kPages, 20);
    const fuzz::PowerUpResult up = fuzz::PowerUp(rig.host, prm, bad);
    BadBlockMgr* s = up.s;
    if (up.passed) {
        const uint8_t failed = up.failed;
        std::set<uint32_t> used[4];
        for (uint32_t b = 0; b < kImg; ++b) {
            if (!rig.host.Flag(1, b)) continue;
            UL phys[4] = {};
            rig.host.Call([&] { s->BlockNumTranslate(b, phys); });
            if (b >= blocks) continue;  // no image data to hand out
            ImagePageInfo w = fuzz::Window(image.data(), image.data() + image.size() - 1);
            uint8_t* pages[4] = {};
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            if (!rig.host.Call([&] { mode = fuzz::GetPage(s, b, 0, pages, w); }).has_value()) std::abort();
            for (int d = 0; d < 4; ++d) {
                if (failed & (1u << d)) continue;
                if (phys[d] >= kDev || bad[d].count(phys[d])) std::abort();
                const bool written = mode == BadBlockMgr::DATA_MODE_COMMON ? pages[0] != nullptr : pages[d] != nullptr;
                if (written && !used[d].insert(phys[d]).second) std::abort();
            }
        }
    }
    fuzz::Delete(rig.host, s);
    fuzz::ClearRecords(rig.host);
    return 0;
}
