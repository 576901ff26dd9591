// The module's page-data window bounds: whatever window, block and page the
// host hands in, the scheme's page data either lies wholly inside the
// window or the look-up raises.  The windows lie inside one real buffer,
// so a pointer the scheme hands out can be checked against it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"

namespace {

const uint32_t PAGE_BYTES = 2112;
const size_t BUFFER_BYTES = 8 * PAGE_BYTES;

struct Rig : fuzz::Rig {
    BadBlockMgr* schemes[3] = {};
    std::vector<uint8_t> buffer = std::vector<uint8_t>(BUFFER_BYTES, 0x5A);

    Rig() {
        const UL ids[3] = {0x0, 0x1, 0x6};
        for (int i = 0; i < 3; ++i) {
            host.SetSetting("Bad block handling type", ids[i]);
            BadBlockMgr::BB_SCHEME_PARAMS p = fuzz::Params(host, 1024, 64, 20);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    fuzz::Input in{data, size};
    BadBlockMgr* scheme = rig.schemes[in.Be32() % 3];
    // Small numbers are the interesting ones: fold most inputs near the
    // window, keep some of the full range.
    const uint32_t raw_block = in.Be32(), raw_page = in.Be32(), raw_offset = in.Be32();
    const uint32_t block = (raw_block & 0x80000000u) ? raw_block : raw_block % 1100;
    const uint32_t page = (raw_page & 0x80000000u) ? raw_page : raw_page % 70;
    const uint32_t beg = in.Be32() % BUFFER_BYTES;
    const uint32_t end = in.Be32() % BUFFER_BYTES;
    const uint32_t offset = (raw_offset & 0x80000000u) ? raw_offset : (raw_offset % (1100 * 64)) * PAGE_BYTES + raw_offset % 3;

    ImagePageInfo w = fuzz::Window(rig.buffer.data() + beg, rig.buffer.data() + end);
    w.img_offset_lo = offset;
    w.img_offset_hi = in.Be32() & 1;
    w.beg_block = block;
    w.num_blocks = 1;
    w.src_kind = IPI_SRC_BUFFER;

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
    fuzz::ClearRecords(rig.host);
    return 0;
}
