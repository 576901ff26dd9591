// The i.MX table read-back and image checks: whatever page a device gives
// back at power-up, the scan takes blocks only from a page whose signature,
// code and counts hold, and never raises; whatever table page or boot
// control block the image holds, the page build either hands out pages or
// refuses the image with its own error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"

namespace {

const uint32_t BLOCKS = 1024;
const uint32_t PAGE_BYTES = 2112;
const UL kIds[4] = {0xdc, 0xfc, 0xad, 0x119};

struct Rig : fuzz::Rig {
    BadBlockMgr* schemes[4] = {};

    Rig() {
        const UL parts[3][3] = {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 4}};
        fuzz::SetQmpPartitions(host, parts, 3);
        for (int i = 0; i < 4; ++i) {
            host.SetSetting("Bad block handling type", kIds[i]);
            BadBlockMgr::BB_SCHEME_PARAMS p = fuzz::Params(host, BLOCKS, 64, 20);
            host.Call([&] {
                schemes[i] = BadBlockMgr::Construct(&p, nullptr);
                schemes[i]->Initialize();
                schemes[i]->NewDevicesNotify();
                schemes[i]->ReportBadBlock(0x1, 3);
                schemes[i]->ReportBadBlock(0x5, 700);
                schemes[i]->BadBlocksReadNotify();
            });
            if (schemes[i] == nullptr) std::abort();
        }
        host.errors.clear();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 2) return 0;
    BadBlockMgr* s = rig.schemes[data[0] % 4];
    const bool image_check = data[1] & 0x80;
    const int index = data[1] & 0x1F;
    data += 2;
    size -= 2;
    // The page: the input over an erased page, the same for every socket
    // except that socket d sees byte d flipped (so sockets differ).
    std::vector<uint8_t> page(PAGE_BYTES, 0xFF);
    std::memcpy(page.data(), data, size < PAGE_BYTES ? size : PAGE_BYTES);

    if (image_check) {
        // The image's own table page (block D - 1) or boot control blocks
        // (blocks 0 and 4, pages 0 and 4).
        const uint32_t blocks[3] = {BLOCKS - 1, 0, 4};
        const uint32_t block = blocks[index % 3];
        const uint32_t pg = (index & 0x10) ? 4 : 0;
        ImagePageInfo w = fuzz::BlockWindow(page, (static_cast<uint64_t>(block) * 64 + pg) * PAGE_BYTES, block);
        uint8_t* out[4] = {};
        rig.host.Call([&] { fuzz::GetPage(s, block, pg, out, w); });
        if (!rig.host.errors.empty() && rig.host.errors.back().code != EXC_UNSUPPORTED) std::abort();
        fuzz::ClearRecords(rig.host);
        return 0;
    }

    std::vector<uint16_t> words[4];
    uint16_t* bufs[4];
    for (int d = 0; d < 4; ++d) {
        words[d].assign(page.begin(), page.end());
        words[d][static_cast<size_t>(d)] ^= 0xFF;
        bufs[d] = words[d].data();
    }
    std::vector<uint8_t> info(BLOCKS, 0);
    rig.host.Call([&] {
        s->BB_InitialHandleBBMark();
        int block = 0, pg = 0;
        if (s->BB_TableQueryPage(index, block, pg)) s->BB_TableAnalyzeResult(index, bufs);
        s->BB_GetBadBlockInfo(info.data());
    });
    if (!rig.host.errors.empty()) std::abort();
    fuzz::ClearRecords(rig.host);
    return 0;
}
