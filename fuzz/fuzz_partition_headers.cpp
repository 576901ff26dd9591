// The partition settings of the schemes that write partition headers and
// tables ("Skip MPF VQRR", "Skip Qevra", "Skip_iMX51_2Kpage"): whatever the
// settings and bad blocks, the scheme builds its maps and pages or refuses
// with its error; no translation, flag or page touches memory out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

const uint32_t BLOCKS = 1024;
const uint32_t PAGE_BYTES = 2112;
const UL kIds[3] = {0xed, 0x10b, 0xc5};

// A value near the interesting ranges: small block numbers, byte addresses,
// unset.
uint32_t Value(fuzz::Input& r, bool bytes) {
    const uint8_t kind = r.Byte();
    const uint32_t v = r.Be32();
    switch (kind % 4) {
        case 0: return 0xFFFFFFFFu;
        case 1: return v % (bytes ? BLOCKS * 131072u + 262144u : BLOCKS + 4);
        case 2: return v;
        default: return (v % (BLOCKS + 4)) * (bytes ? 131072u : 1u) - (kind & 4 ? 1 : 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Rig rig;
    fuzz::Input in{data, size};
    const UL id = kIds[in.Byte() % 3];
    rig.host.SetSetting("Bad block handling type", id);
    const bool smp = id == 0xc5;
    const uint32_t count = in.Byte() % 20;
    if (smp) rig.host.SetSetting("SMP Partition Number", count);
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string q = (smp ? "SMP Partition " : "QMP Partition ") + std::to_string(n);
        rig.host.SetSetting(q + " Start", Value(in, smp));
        rig.host.SetSetting(q + " End", Value(in, smp));
        rig.host.SetSetting(q + " Length", Value(in, smp));
        if (id == 0xed) rig.host.SetSetting(q + " Attribute", 0);
    }
    rig.host.errors.clear();

    BadBlockMgr::BB_SCHEME_PARAMS p = fuzz::Params(rig.host, BLOCKS, 64, 20);
    BadBlockMgr* s = fuzz::Build(rig.host, p);
    std::vector<uint8_t> page(PAGE_BYTES, 0xA5);
    rig.host.Call([&] {
        s->Initialize();
        s->NewDevicesNotify();
        // Up to 24 bad blocks, ascending, each on some DUTs.
        uint32_t b = 0;
        for (int k = 0; k < 24 && in.n; ++k) {
            b += 1 + in.Byte() % 64;
            if (b >= BLOCKS) break;
            const uint16_t mask = static_cast<uint16_t>(in.Byte() & 0xF);
            if (mask) s->ReportBadBlock(mask, b);
        }
        s->BadBlocksReadNotify();
        UL phys[4];
        for (UL blk = 0; blk < BLOCKS; ++blk) s->BlockNumTranslate(blk, phys);
        const uint32_t blocks[3] = {0, BLOCKS - 2, BLOCKS - 1};
        for (uint32_t blk : blocks)
            for (uint32_t pg = 0; pg < 5; ++pg) {
                ImagePageInfo w = fuzz::WindowAt(page, (static_cast<uint64_t>(blk) * 64 + pg) * PAGE_BYTES);
                uint8_t* out[4] = {};
                fuzz::GetPage(s, blk, pg, out, w);
                fuzz::TouchPages(out, PAGE_BYTES);
            }
    });
    if (!fuzz::OnlyErrors(rig.host, {EXC_OUT_OF_RANGE, EXC_GENERAL, EXC_WORKSPACE, EXC_ASSERT})) std::abort();
    fuzz::ClearRecords(rig.host);
    fuzz::Delete(rig.host, s);
    return 0;
}
