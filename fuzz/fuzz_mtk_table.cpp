// The FDM logical block table ("MTK File Trans format"): whatever table
// values, logical block count and bad blocks the input gives, the power-up
// either refuses (an error or a failed socket) or every job block of a
// socket lands on its own good block inside the device, the file-system
// blocks inside the regions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "platform/bus.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"

namespace {

const uint32_t kDev = 1024, kFs = 20, kR = 2, kPageBytes = 2112;

struct Rig {
    sim::SimProgrammer programmer;
    sim::SimHost& host = programmer.host();
    Rig() {
        os::set_debug_sink(nullptr);
        bus::Install(&programmer.bus());
        host.SyncDutSelect();
        LM_Phapi::LMRegisterAPI(&host);
        host.SetSetting("Bad block handling type", 0x63);
    }
    void Part(int n, uint32_t start, uint32_t size, uint32_t code, uint32_t flag) {
        const std::string p = "MTK Partition " + std::to_string(n) + " ";
        host.SetSetting(p + "Start", start);
        host.SetSetting(p + "Size", size);
        host.SetSetting(p + "CodeFlag", code);
        host.SetSetting(p + "MFlag", flag);
    }
};

uint32_t Take(const uint8_t*& p, size_t& n, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned k = 0; k < bytes && n; ++k, ++p, --n) v |= static_cast<uint32_t>(*p) << (8 * k);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const uint8_t* p = data;
    size_t n = size;
    const uint32_t M = Take(p, n, 2) % 600;  // past 488 the settings are refused
    rig.Part(1, 0, 4, 1, 0);
    rig.Part(2, 4, 8, 1, 1);
    rig.Part(3, kFs, 256 * kR, 0, M);
    for (int k = 4; k <= 16; ++k) rig.Part(k, 0xFFFFFFFFu, 0, 1, 0);
    // Bad blocks: up to 20 per DUT, mostly inside the file-system area.
    std::set<uint32_t> bad[4];
    for (int d = 0; d < 4; ++d) {
        const uint32_t count = Take(p, n, 1) % 21;
        for (uint32_t k = 0; k < count; ++k) bad[d].insert(1 + Take(p, n, 2) % (kDev - 1));
    }
    // The image: one page per block; the table from the rest of the input.
    const uint32_t table = kFs + M + kR;
    std::vector<uint8_t> image(static_cast<size_t>(table) * kPageBytes, 0x5A);
    image.insert(image.end(), p, p + n);
    rig.host.SetImage(image);

    BadBlockMgr::BB_SCHEME_PARAMS prm{};
    prm.dev_blocks = kDev;
    prm.img_blocks = kDev;
    prm.pages_per_block = 1;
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
        for (uint32_t b = 0; b < table; ++b) {
            if (b >= 12 && b < kFs) continue;  // not in the job
            UL phys[4] = {};
            rig.host.Call([&] { s->BlockNumTranslate(b, phys); });
            for (int d = 0; d < 4; ++d) {
                if (failed & (1u << d)) continue;
                if (phys[d] >= kDev || bad[d].count(phys[d]) || !used[d].insert(phys[d]).second) std::abort();
                if (b >= kFs && (phys[d] < kFs || phys[d] >= kFs + 256 * kR)) std::abort();
            }
        }
    }
    if (s) rig.host.Call([&] { s->DeleteObj(); });
    return 0;
}
