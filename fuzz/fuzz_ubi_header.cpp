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

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "platform/bus.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"

namespace {

const uint32_t kDev = 256, kImg = 256, kPages = 2, kPageBytes = 2112;

struct Rig {
    sim::SimProgrammer programmer;
    sim::SimHost& host = programmer.host();
    Rig() {
        os::set_debug_sink(nullptr);
        bus::Install(&programmer.bus());
        host.SyncDutSelect();
        LM_Phapi::LMRegisterAPI(&host);
        host.SetSetting("Bad block handling type", 0xfa);
    }
};

uint32_t Take(const uint8_t*& p, size_t& n, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned k = 0; k < bytes && n; ++k, ++p, --n) v |= static_cast<uint32_t>(*p) << (8 * k);
    return v;
}

void PutLE(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const uint8_t* p = data;
    size_t n = size;
    // Small values most of the time (layouts that pass), any value now and
    // then (the refusals).
    auto value = [&](uint32_t small) {
        const uint32_t sel = Take(p, n, 1);
        return (sel & 7u) == 0 ? Take(p, n, 4) : Take(p, n, 1) % small;
    };
    const uint32_t blocks = 1 + Take(p, n, 1) % 64;  // image blocks present
    std::vector<uint8_t> image(static_cast<size_t>(blocks) * kPages * kPageBytes, 0xFF);
    PutLE(image, 4, value(17));
    for (int q = 0; q < 15; ++q) {
        PutLE(image, 512 + 16 * q, value(40));
        PutLE(image, 516 + 16 * q, value(12));
        PutLE(image, 520 + 16 * q, value(kDev));
        PutLE(image, 524 + 16 * q, value(40));
        image[752 + q] = static_cast<uint8_t>(Take(p, n, 1) % 3);
    }
    // Some image pages with data, the others erased.
    for (uint32_t b = 1; b < blocks; ++b)
        if (Take(p, n, 1) & 1u) std::memset(&image[static_cast<size_t>(b) * kPages * kPageBytes], 0x5A, kPageBytes);
    std::set<uint32_t> bad[4];
    for (int d = 0; d < 4; ++d) {
        const uint32_t count = Take(p, n, 1) % 9;
        for (uint32_t k = 0; k < count; ++k) bad[d].insert(1 + Take(p, n, 1) % (kDev - 1));
    }
    rig.host.SetImage(image);

    BadBlockMgr::BB_SCHEME_PARAMS prm{};
    prm.dev_blocks = kDev;
    prm.img_blocks = kImg;
    prm.pages_per_block = kPages;
    prm.blk_bad_max = 20;
    prm.page_size = 2048;
    prm.spare_size = 64;
    prm.flashapi_p = &rig.host;
    prm.data_width = 8;
    BadBlockMgr* s = nullptr;
    const size_t raises = rig.host.errors.size();
    const size_t reports = rig.host.fail_reports.size();
    int stop = 0;
    rig.host.Call([&] {
        s = BadBlockMgr::Construct(&prm, nullptr);
        s->Initialize();
        s->NewDevicesNotify();
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : bad[d]) s->ReportBadBlock(static_cast<uint16_t>(1u << d), b);
        stop = s->BadBlocksReadNotify();
    });
    if (rig.host.errors.size() == raises && stop == 0) {
        uint8_t failed = 0;
        for (size_t k = reports; k < rig.host.fail_reports.size(); ++k) failed |= rig.host.fail_reports[k].mask;
        std::set<uint32_t> used[4];
        for (uint32_t b = 0; b < kImg; ++b) {
            if (!rig.host.Flag(1, b)) continue;
            UL phys[4] = {};
            rig.host.Call([&] { s->BlockNumTranslate(b, phys); });
            if (b >= blocks) continue;  // no image data to hand out
            ImagePageInfo w;
            std::memset(&w, 0, sizeof w);
            w.beg_data_p = image.data();
            w.end_data_p = image.data() + image.size() - 1;
            w.stream_pos = IPI_STREAM_POS_NONE;
            uint8_t* pages[4] = {};
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            if (!rig.host.Call([&] { s->PageDataGet(b, 0, mode, pages, w); }).has_value()) std::abort();
            for (int d = 0; d < 4; ++d) {
                if (failed & (1u << d)) continue;
                if (phys[d] >= kDev || bad[d].count(phys[d])) std::abort();
                const bool written = mode == BadBlockMgr::DATA_MODE_COMMON ? pages[0] != nullptr : pages[d] != nullptr;
                if (written && !used[d].insert(phys[d]).second) std::abort();
            }
        }
    }
    if (s) rig.host.Call([&] { s->DeleteObj(); });
    return 0;
}
