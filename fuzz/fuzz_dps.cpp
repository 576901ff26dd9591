// The DPS boot-structure schemes against whatever structure the image holds:
// "Skip with DPS" patches page 0 of its top blocks from the image page, and
// "Skip_MX31" reads the eight structure pages from the image at Initialize.
// Either hands out patched pages inside its own buffers, never writing the
// image, or refuses the image with its own error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"

namespace {

const uint32_t PAGE_BYTES = 2112;
// Skip_MX31 on a small device: 16 blocks of 8 pages, 4 allowed bad blocks,
// the structure in image block 12.
const uint32_t MX_BLOCKS = 16;
const uint32_t MX_PAGES = 8;
const uint32_t MX_AREA = 0x4200;

struct Rig : fuzz::Rig {
    BadBlockMgr* dps = nullptr;
    BadBlockMgr* mx31 = nullptr;

    BadBlockMgr* Build(UL id, UL blocks, UL pages, UL bad_max) {
        host.SetSetting("Bad block handling type", id);
        BadBlockMgr::BB_SCHEME_PARAMS p = fuzz::Params(host, blocks, pages, bad_max);
        return fuzz::Build(host, p);
    }

    Rig() {
        dps = Build(0x54, 1024, 64, 20);
        host.Call([&] {
            dps->Initialize();
            dps->NewDevicesNotify();
            dps->ReportBadBlock(0x1, 3);
            dps->ReportBadBlock(0x4, 700);
            dps->ReportBadBlock(0x5, 1022);
            dps->ReportBadBlock(0x1, 1023);
            dps->BadBlocksReadNotify();
        });
        mx31 = Build(0x86, MX_BLOCKS, MX_PAGES, 4);
        if (!host.errors.empty()) std::abort();
    }
};

bool OnlyImageErrors(const sim::SimHost& host) { return fuzz::OnlyErrors(host, {EXC_OUT_OF_RANGE, EXC_GENERAL}); }

void FuzzDps(Rig& rig, const uint8_t* data, size_t size) {
    std::vector<uint8_t> page(PAGE_BYTES, 0xFF);
    std::memcpy(page.data(), data, size < PAGE_BYTES ? size : PAGE_BYTES);
    const std::vector<uint8_t> before = page;
    const uint32_t block = 1000 + (size % 4);
    ImagePageInfo w = fuzz::BlockWindow(page, static_cast<uint64_t>(block) * 64 * PAGE_BYTES, block);
    uint8_t* out[4] = {};
    const bool ok = rig.host.Call([&] { fuzz::GetPage(rig.dps, block, 0, out, w); }).has_value();
    if (!OnlyImageErrors(rig.host) || page != before) std::abort();
    if (ok) {
        uint32_t sum = 0;
        for (int d = 0; d < 4; ++d)
            for (uint32_t i = 0; i < PAGE_BYTES; ++i) sum += out[d][i];
        if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
    }
}

void FuzzMx31(Rig& rig, const uint8_t* data, size_t size) {
    // The image: erased blocks up to the structure, then the input as far as
    // it goes (a short input gives a short image).
    const size_t start = static_cast<size_t>(MX_BLOCKS - 4) * MX_PAGES * PAGE_BYTES;
    static std::vector<uint8_t> image;
    image.assign(start, 0xFF);
    image.insert(image.end(), data, data + (size < MX_AREA ? size : MX_AREA));
    rig.host.SetImage(image.data(), image.size());
    BadBlockMgr* s = rig.mx31;
    const bool ok = rig.host.Call([&] { s->Initialize(); }).has_value();
    if (!OnlyImageErrors(rig.host)) std::abort();
    if (!ok) return;
    const uint8_t bad = size > MX_AREA ? data[MX_AREA] : 0;
    std::vector<uint8_t> pages(PAGE_BYTES, 0x5A);
    rig.host.Call([&] {
        s->NewDevicesNotify();
        for (UL b = 0; b < 8; ++b)
            if (bad & (1u << b)) s->ReportBadBlock(static_cast<uint16_t>(1u << (b % 4)), b < 4 ? b + 1 : MX_BLOCKS - 9 + b);
        s->BadBlocksReadNotify();
        UL phys[4];
        for (UL b = 0; b < MX_BLOCKS; ++b) s->BlockNumTranslate(b, phys);
        for (UL b = MX_BLOCKS - 4; b < MX_BLOCKS; ++b)
            for (UL p = 0; p < MX_PAGES; ++p) {
                ImagePageInfo w = fuzz::BlockWindow(pages, (static_cast<uint64_t>(b) * MX_PAGES + p) * PAGE_BYTES, b);
                uint8_t* out[4] = {};
                fuzz::GetPage(s, b, p, out, w);
            }
    });
    if (!rig.host.errors.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 1) return 0;
    if (data[0] & 1)
        FuzzMx31(rig, data + 1, size - 1);
    else
        FuzzDps(rig, data + 1, size - 1);
    fuzz::ClearRecords(rig.host);
    return 0;
}
