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

#include "BadBlockMgr.h"
#include "ImagePageInfo.h"
#include "LM_Phapi.h"
#include "platform/bus.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"

namespace {

const uint32_t BLOCKS = 1024;
const uint32_t PAGE_BYTES = 2112;
const UL kIds[3] = {0xed, 0x10b, 0xc5};

struct Rig {
    sim::SimProgrammer programmer;
    sim::SimHost& host = programmer.host();
    Rig() {
        os::set_debug_sink(nullptr);
        bus::Install(&programmer.bus());
        host.SyncDutSelect();
        LM_Phapi::LMRegisterAPI(&host);
    }
};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t Next32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | (n ? (--n, *p++) : 0);
        return v;
    }
    uint8_t Next8() { return n ? (--n, *p++) : 0; }
};

// A value near the interesting ranges: small block numbers, byte addresses,
// unset.
uint32_t Value(Reader& r, bool bytes) {
    const uint8_t kind = r.Next8();
    const uint32_t v = r.Next32();
    switch (kind % 4) {
        case 0: return 0xFFFFFFFFu;
        case 1: return v % (bytes ? BLOCKS * 131072u + 262144u : BLOCKS + 4);
        case 2: return v;
        default: return (v % (BLOCKS + 4)) * (bytes ? 131072u : 1u) - (kind & 4 ? 1 : 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    Reader in{data, size};
    const UL id = kIds[in.Next8() % 3];
    rig.host.SetSetting("Bad block handling type", id);
    const bool smp = id == 0xc5;
    const uint32_t count = in.Next8() % 20;
    if (smp) rig.host.SetSetting("SMP Partition Number", count);
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string q = (smp ? "SMP Partition " : "QMP Partition ") + std::to_string(n);
        rig.host.SetSetting(q + " Start", Value(in, smp));
        rig.host.SetSetting(q + " End", Value(in, smp));
        rig.host.SetSetting(q + " Length", Value(in, smp));
        if (id == 0xed) rig.host.SetSetting(q + " Attribute", 0);
    }
    rig.host.errors.clear();

    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = BLOCKS;
    p.img_blocks = BLOCKS;
    p.pages_per_block = 64;
    p.blk_bad_max = 20;
    p.page_size = 2048;
    p.spare_size = 64;
    p.flashapi_p = &rig.host;
    p.data_width = 8;
    BadBlockMgr* s = nullptr;
    rig.host.Call([&] { s = BadBlockMgr::Construct(&p, nullptr); });
    if (s == nullptr) std::abort();
    std::vector<uint8_t> page(PAGE_BYTES, 0xA5);
    rig.host.Call([&] {
        s->Initialize();
        s->NewDevicesNotify();
        // Up to 24 bad blocks, ascending, each on some DUTs.
        uint32_t b = 0;
        for (int k = 0; k < 24 && in.n; ++k) {
            b += 1 + in.Next8() % 64;
            if (b >= BLOCKS) break;
            const uint16_t mask = static_cast<uint16_t>(in.Next8() & 0xF);
            if (mask) s->ReportBadBlock(mask, b);
        }
        s->BadBlocksReadNotify();
        UL phys[4];
        for (UL blk = 0; blk < BLOCKS; ++blk) s->BlockNumTranslate(blk, phys);
        const uint32_t blocks[3] = {0, BLOCKS - 2, BLOCKS - 1};
        for (uint32_t blk : blocks)
            for (uint32_t pg = 0; pg < 5; ++pg) {
                ImagePageInfo w;
                std::memset(&w, 0, sizeof w);
                w.beg_data_p = page.data();
                w.end_data_p = page.data() + page.size() - 1;
                w.ImageOffsetSet((static_cast<uint64_t>(blk) * 64 + pg) * PAGE_BYTES);
                w.stream_pos = IPI_STREAM_POS_NONE;
                uint8_t* out[4] = {};
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
                s->PageDataGet(blk, pg, mode, out, w);
                volatile uint8_t sink = 0;
                for (int d = 0; d < 4; ++d)
                    if (out[d] != nullptr) sink = static_cast<uint8_t>(sink + out[d][0] + out[d][PAGE_BYTES - 1]);
                (void)sink;
            }
    });
    for (const auto& e : rig.host.errors)
        if (e.code != EXC_OUT_OF_RANGE && e.code != EXC_GENERAL && e.code != EXC_WORKSPACE && e.code != EXC_ASSERT)
            std::abort();
    rig.host.errors.clear();
    rig.host.fail_reports.clear();
    rig.host.evtlog.clear();
    rig.host.Call([&] { s->DeleteObj(); });
    return 0;
}
