// The i.MX51 DPS structure and BADT page read from the image: whatever the
// image holds there (or however short it is), building the per-socket
// structure pages and the BADT page either hands out pages or refuses the
// image with the scheme's error, never reading or writing out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"

namespace {

const uint32_t BLOCKS = 64;
const uint32_t PAGES = 4;
const uint32_t PAGE_BYTES = 4096 + 224;
const uint32_t BLOCK_BYTES = PAGES * PAGE_BYTES;
const uint32_t AREA = 0x4380;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Rig rig(0xb1);
    if (size < 3) return 0;
    const uint8_t opts = data[0];
    const uint8_t bad_seed = data[1];
    const uint8_t badt_at = data[2];
    data += 3;
    size -= 3;

    // The image: erased, the structure block from the input (the signature
    // put in front unless told not to), cut short when told.
    static std::vector<uint8_t> image;
    image.assign(static_cast<size_t>(BLOCKS) * BLOCK_BYTES, 0xFF);
    uint8_t* dps = &image[static_cast<size_t>(BLOCKS - 4) * BLOCK_BYTES];
    std::memcpy(dps, data, size < AREA ? size : AREA);
    if (!(opts & 1)) {
        const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::memcpy(dps, sig, 4);
    }
    if (opts & 2) image.resize(static_cast<size_t>(BLOCKS - 4) * BLOCK_BYTES + (size % AREA));
    rig.host.SetImage(image.data(), image.size());
    rig.host.SetWorkSpaceSize((opts & 4) ? 5 * AREA - 1 : 5 * AREA);
    rig.host.errors.clear();

    BadBlockMgr::BB_SCHEME_PARAMS p = fuzz::Params(rig.host, BLOCKS, PAGES, 8 + (opts >> 4), 4096, 224);
    BadBlockMgr* s = fuzz::Build(rig.host, p);
    rig.host.Call([&] {
        s->Initialize();
        s->NewDevicesNotify();
        // Bad blocks from the seed: DUT d gets blocks d + k * (seed % 7 + 1).
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            uint16_t mask = 0;
            for (int d = 0; d < 4; ++d)
                if (b != 0 && (b + d) % (bad_seed % 7 + 2) == 0) mask = static_cast<uint16_t>(mask | (1u << d));
            if (mask) s->ReportBadBlock(mask, b);
        }
        s->BadBlocksReadNotify();
        // The four top blocks' structure pages, and page 0 of a block the
        // input names (the BADT block when the structure names it so).
        std::vector<uint8_t> page(PAGE_BYTES);
        const uint32_t blocks[5] = {BLOCKS - 4, BLOCKS - 3, BLOCKS - 2, BLOCKS - 1, badt_at % BLOCKS};
        for (uint32_t block : blocks) {
            for (uint32_t pg = 0; pg < PAGES; ++pg) {
                const size_t at = static_cast<size_t>(block) * BLOCK_BYTES + static_cast<size_t>(pg) * PAGE_BYTES;
                for (size_t i = 0; i < PAGE_BYTES; ++i) page[i] = at + i < image.size() ? image[at + i] : 0xFF;
                if (size > AREA) std::memcpy(page.data(), data + AREA, size - AREA < 16 ? size - AREA : 16);
                ImagePageInfo w = fuzz::WindowAt(page, at);
                uint8_t* out[4] = {};
                fuzz::GetPage(s, block, pg, out, w);
                fuzz::TouchPages(out, PAGE_BYTES);
            }
        }
    });
    if (!fuzz::OnlyErrors(rig.host, {EXC_OUT_OF_RANGE, EXC_GENERAL, EXC_WORKSPACE})) std::abort();
    fuzz::ClearRecords(rig.host);
    fuzz::Delete(rig.host, s);
    return 0;
}
