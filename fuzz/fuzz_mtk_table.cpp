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

#include "FuzzSupport.h"

namespace {

const uint32_t kDev = 1024, kFs = 20, kR = 2, kPageBytes = 2112;

struct Rig : fuzz::Rig {
    Rig() : fuzz::Rig(0x63) {}
    void Part(int n, uint32_t start, uint32_t size, uint32_t code, uint32_t flag) {
        const std::string p = "MTK Partition " + std::to_string(n) + " ";
        host.SetSetting(p + "Start", start);
        host.SetSetting(p + "Size", size);
        host.SetSetting(p + "CodeFlag", code);
        host.SetSetting(p + "MFlag", flag);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    fuzz::Input in{data, size};
    const uint32_t M = in.Le(2) % 600;  // past 488 the settings are refused
    rig.Part(1, 0, 4, 1, 0);
    rig.Part(2, 4, 8, 1, 1);
    rig.Part(3, kFs, 256 * kR, 0, M);
    for (int k = 4; k <= 16; ++k) rig.Part(k, 0xFFFFFFFFu, 0, 1, 0);
    // Bad blocks: up to 20 per DUT, mostly inside the file-system area.
    const fuzz::BadSets bad = fuzz::BadBlocks(in, 21, 2, kDev);
    // The image: one page per block; the table from the rest of the input.
    const uint32_t table = kFs + M + kR;
    static std::vector<uint8_t> image;
    image.assign(static_cast<size_t>(table) * kPageBytes, 0x5A);
    image.insert(image.end(), in.p, in.p + in.n);
    rig.host.SetImage(image.data(), image.size());

    BadBlockMgr::BB_SCHEME_PARAMS prm = fuzz::Params(rig.host, kDev, 1, 20);
    const fuzz::PowerUpResult up = fuzz::PowerUp(rig.host, prm, bad);
    BadBlockMgr* s = up.s;
    if (up.passed) {
        const uint8_t failed = up.failed;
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
    fuzz::Delete(rig.host, s);
    fuzz::ClearRecords(rig.host);
    return 0;
}
