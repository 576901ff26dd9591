// The image readers of the MediaTek style schemes: the IM file of "MTK
// RUV/PA4/NO7 Style V310" (header, boot-region and image tables, control
// info, file-system regions) and the FDM 5 block table and regions of "MTK
// RUV/PA4/NO7 Style".  The input patches u32 words of a valid image; whatever
// it gives, the scheme either refuses it (an error or a failed socket) or
// every job block of a socket lands on its own good block inside the device,
// and every page of the job can be asked for in any order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

const uint32_t kDev = 128, kPpb = 4, kMain = 2048, kPageBytes = 2112, kBlockBytes = kPpb * kPageBytes;

void Put(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    if (at + 4 > img.size()) return;
    for (int k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
size_t MainToRaw(size_t o) { return o + (o / kMain) * (kPageBytes - kMain); }

// A valid image of both kinds: the IM file in block 0 (V310) or the block
// table in block 0 (FDM 5 settings), two regions at 40 and 52.
std::vector<uint8_t> Base(bool v310) {
    std::vector<uint8_t> img(static_cast<size_t>(kDev) * kBlockBytes, 0xA5);
    std::fill(img.begin(), img.begin() + kBlockBytes, 0xFF);
    if (v310) {
        const uint32_t h[12] = {(8u << 16) | kMain, 0, 8, (3u << 16) | 0x500, 1, 0, 0, 0, 64, 256, 1024, (3u << 16) | 2};
        for (int k = 0; k < 12; ++k) Put(img, 4 * k, h[k]);
        const uint32_t boot[2][4] = {{1, 2, 0, 0}, {3, 2, 0, 4}};
        const uint32_t images[3][4] = {{5, 3, 0, 0}, {8, 4, 0x41, 6}, {40, 24, 0x04, 0}};
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 4; ++k) Put(img, 64 + 16 * i + 4 * k, boot[i][k]);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k) Put(img, 256 + 16 * i + 4 * k, images[i][k]);
        Put(img, 1024, 100);
        for (uint32_t n = 0; n < 100; ++n) Put(img, MainToRaw(1028 + 4 * n), n);
    } else {
        Put(img, 0, 100);
        for (uint32_t n = 0; n < 100; ++n) Put(img, MainToRaw(4 + 4 * n), n);
    }
    const uint32_t starts[2] = {40, 52};
    for (int r = 0; r < 2; ++r) {
        const size_t at = static_cast<size_t>(starts[r]) * kBlockBytes;
        const uint32_t hd[8] = {1, 2, 14, 10, 0, 10, 0, 64};
        for (int k = 0; k < 8; ++k) Put(img, at + 4 * k, hd[k]);
        for (uint32_t k = 0; k < 14; ++k) Put(img, at + 48 + 4 * k, ((70 + 20 * r + k) << 8) | (k % 2));
    }
    return img;
}

void Settings(sim::SimHost& host, bool v310) {
    host.SetSetting("Bad block handling type", v310 ? 0xe8 : 0xb2);
    if (v310) return;
    host.SetSetting("FMD Version", 0x500);
    host.SetSetting("ECC Version", 1);
    host.SetSetting("Feature set", 1);
    host.SetSetting("Map Table Offset", 0);
    host.SetSetting("Ex-Header Block", 3);
    host.SetSetting("Ex-Header Addr", 1000);
    const uint32_t parts[6][4] = {{2, 3, 0, 0}, {5, 4, 0, 0}, {9, 1, 0, 0}, {10, 3, 0, 0}, {13, 6, 0x01, 8}, {40, 24, 0x04, 0}};
    host.SetSetting("Max Partitions", 6);
    for (int i = 0; i < 6; ++i) {
        const std::string n = "MTK Partition " + std::to_string(i) + " ";
        host.SetSetting(n + "Start", parts[i][0]);
        host.SetSetting(n + "Size", parts[i][1]);
        host.SetSetting(n + "Attribute", parts[i][2]);
        host.SetSetting(n + "Max Blks", parts[i][3]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Rig rig;
    // Both valid images built once; each input patches a copy.
    static const std::vector<uint8_t> bases[2] = {Base(false), Base(true)};
    static std::vector<uint8_t> image(bases[0].size());
    fuzz::Input in{data, size};
    const bool v310 = (in.Le(1) & 1) != 0;
    const fuzz::BadSets bad = fuzz::BadBlocks(in, 8, 1, kDev);
    std::memcpy(image.data(), bases[v310].data(), image.size());
    // Patches: which table, which word, the value.
    const size_t areas[] = {0, 64, 256, MainToRaw(1024), 40u * kBlockBytes, 52u * kBlockBytes, 0};
    while (in.n >= 6) {
        const uint32_t where = in.Le(2);
        const uint32_t value = in.Le(4);
        Put(image, areas[where % 7] + 4 * ((where / 7) % 24), value);
    }
    Settings(rig.host, v310);
    rig.host.SetImage(image.data(), image.size());

    BadBlockMgr::BB_SCHEME_PARAMS prm = fuzz::Params(rig.host, kDev, kPpb, 10, kMain, kPageBytes - kMain);
    const fuzz::PowerUpResult up = fuzz::PowerUp(rig.host, prm, bad);
    BadBlockMgr* s = up.s;
    if (up.passed) {
        const uint8_t failed = up.failed;
        std::set<uint32_t> used[4];
        const UL blocks = s->NumBlocksProgGet();
        for (uint32_t b = 0; b < blocks; ++b) {
            if (!rig.host.Flag(1, b)) continue;
            UL phys[4] = {};
            rig.host.Call([&] { s->BlockNumTranslate(b, phys); });
            for (int d = 0; d < 4; ++d) {
                if (failed & (1u << d)) continue;
                if (phys[d] >= kDev || bad[d].count(phys[d]) || !used[d].insert(phys[d]).second) std::abort();
            }
        }
        // Every page of the job, last block first and pages backwards.
        ImagePageInfo w{};
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        for (uint32_t b = blocks; b-- > 0;) {
            if (!rig.host.Flag(1, b)) continue;
            for (uint32_t pg = kPpb; pg-- > 0;) {
                uint8_t* out[4] = {};
                rig.host.Call([&] { fuzz::GetPage(s, b, pg, out, w); });
            }
        }
    }
    fuzz::Delete(rig.host, s);
    fuzz::ClearRecords(rig.host);
    return 0;
}
