// The module's page-data window bounds: whatever window, block and page the
// host hands in, the scheme's page data either lies wholly inside the
// window or the look-up raises.  The windows lie inside one real buffer,
// so a pointer the scheme hands out can be checked against it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BadBlockMgr.h"
#include "ImagePageInfo.h"
#include "LM_Phapi.h"
#include "platform/bus.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"

namespace {

const uint32_t PAGE_BYTES = 2112;
const size_t BUFFER_BYTES = 8 * PAGE_BYTES;

struct Rig {
    sim::SimProgrammer programmer;
    sim::SimHost& host = programmer.host();
    BadBlockMgr* schemes[3] = {};
    std::vector<uint8_t> buffer = std::vector<uint8_t>(BUFFER_BYTES, 0x5A);

    Rig() {
        os::set_debug_sink(nullptr);
        bus::Install(&programmer.bus());
        host.SyncDutSelect();
        LM_Phapi::LMRegisterAPI(&host);
        const UL ids[3] = {0x0, 0x1, 0x6};
        for (int i = 0; i < 3; ++i) {
            host.SetSetting("Bad block handling type", ids[i]);
            BadBlockMgr::BB_SCHEME_PARAMS p{};
            p.dev_blocks = 1024;
            p.img_blocks = 1024;
            p.pages_per_block = 64;
            p.blk_bad_max = 20;
            p.page_size = 2048;
            p.spare_size = 64;
            p.flashapi_p = &host;
            p.data_width = 8;
            host.Call([&] {
                schemes[i] = BadBlockMgr::Construct(&p, nullptr);
                schemes[i]->Initialize();
                schemes[i]->NewDevicesNotify();
                schemes[i]->ReportBadBlock(0x1, 3);
                schemes[i]->ReportBadBlock(0x5, 7);
            });
            if (schemes[i] == nullptr) std::abort();
        }
    }
};

uint32_t Take32(const uint8_t*& p, size_t& n) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = (v << 8) | (n ? *p : 0);
        if (n) {
            ++p;
            --n;
        }
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const uint8_t* p = data;
    size_t n = size;
    BadBlockMgr* scheme = rig.schemes[Take32(p, n) % 3];
    // Small numbers are the interesting ones: fold most inputs near the
    // window, keep some of the full range.
    const uint32_t raw_block = Take32(p, n), raw_page = Take32(p, n), raw_offset = Take32(p, n);
    const uint32_t block = (raw_block & 0x80000000u) ? raw_block : raw_block % 1100;
    const uint32_t page = (raw_page & 0x80000000u) ? raw_page : raw_page % 70;
    const uint32_t beg = Take32(p, n) % BUFFER_BYTES;
    const uint32_t end = Take32(p, n) % BUFFER_BYTES;
    const uint32_t offset = (raw_offset & 0x80000000u) ? raw_offset : (raw_offset % (1100 * 64)) * PAGE_BYTES + raw_offset % 3;

    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = rig.buffer.data() + beg;
    w.end_data_p = rig.buffer.data() + end;
    w.img_offset_lo = offset;
    w.img_offset_hi = Take32(p, n) & 1;
    w.beg_block = block;
    w.num_blocks = 1;
    w.src_kind = IPI_SRC_BUFFER;
    w.stream_pos = IPI_STREAM_POS_NONE;

    uint8_t* out[4] = {};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    const size_t raises = rig.host.errors.size();
    rig.host.Call([&] { scheme->PageDataGet(block, page, mode, out, w); });
    if (rig.host.errors.size() == raises) {
        const int sockets = mode == BadBlockMgr::DATA_MODE_COMMON ? 1 : 4;
        for (int i = 0; i < sockets; ++i) {
            if (out[i] == nullptr) continue;
            if (out[i] < w.beg_data_p || out[i] + PAGE_BYTES - 1 > w.end_data_p) std::abort();
        }
    } else if (rig.host.errors.back().code != EXC_OUT_OF_RANGE) {
        std::abort();
    }
    uint8_t* read = nullptr;
    const size_t raises2 = rig.host.errors.size();
    rig.host.Call([&] { scheme->PageDataGetRead(block, page, read, w); });
    if (rig.host.errors.size() == raises2 && read != nullptr &&
        (read < w.beg_data_p || read + PAGE_BYTES - 1 > w.end_data_p))
        std::abort();
    rig.host.errors.clear();
    return 0;
}
