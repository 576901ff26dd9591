// The Icera bitmap read-back: whatever bitmap pages the devices give back at
// power-up (with or without valid fragment codes), the parser never raises,
// never writes past the device's blocks, and answers with bad-block
// information only after every copy was analysed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "Codecs.h"
#include "FuzzSupport.h"

namespace {

const uint32_t BLOCKS = 1020;  // not a multiple of 8: the bitmap's last byte holds bits past the device
const UL kIds[2] = {0x98, 0xf0};

struct Rig : fuzz::Rig {
    BadBlockMgr* schemes[4] = {};  // by id and width (8, 16)

    Rig() {
        host.SetSetting("ICERA: Header Copies", 3);
        for (int i = 0; i < 4; ++i) {
            host.SetSetting("Bad block handling type", kIds[i % 2]);
            BadBlockMgr::BB_SCHEME_PARAMS p =
                fuzz::Params(host, BLOCKS, 64, 20, i < 2 ? 2048 : 1024, i < 2 ? 64 : 32, i < 2 ? 8 : 16);
            host.Call([&] {
                schemes[i] = BadBlockMgr::Construct(&p, nullptr);
                schemes[i]->Initialize();
            });
            if (schemes[i] == nullptr) std::abort();
        }
        host.errors.clear();
    }
};

// The fragment codes a programmed page carries (natural byte order).
void Code(bool bch4, std::vector<uint8_t>& page, uint32_t main) {
    if (bch4) {
        Calculate4bitECC(page.data(), static_cast<uint32_t>(page.size()), main, 8);
        return;
    }
    for (uint32_t f = 0; f < page.size() / 528; ++f) {
        uint8_t* at = &page[main + 16 * f + 8];
        at[0] = at[1] = 0;
        bo::PutLE16(at, static_cast<uint16_t>(mphalnand_ECCCalculate(&page[528 * f], 528)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 2) return 0;
    const int which = data[0] % 4;
    BadBlockMgr* s = rig.schemes[which];
    const bool wide = which >= 2;
    const bool bch4 = which % 2 == 1;
    const bool coded = data[1] & 0x80;    // give the page valid codes
    const int pages = 1 + (data[1] & 0x7);  // analyse this many indexes (some past the copies)
    data += 2;
    size -= 2;
    const uint32_t page_bytes = 2112, main = 2048;
    std::vector<uint8_t> page(page_bytes, 0xFF);
    std::memcpy(page.data(), data, size < page_bytes ? size : page_bytes);
    if (coded && !wide) Code(bch4, page, main);

    std::vector<uint16_t> words[4];
    uint16_t* bufs[4];
    for (int d = 0; d < 4; ++d) {
        if (wide) {
            words[d].resize(page_bytes / 2);
            for (size_t k = 0; k < words[d].size(); ++k)
                words[d][k] = static_cast<uint16_t>(page[2 * k] << 8 | page[2 * k + 1]);
        } else {
            words[d].assign(page.begin(), page.end());
        }
        if (d == 3 && !words[d].empty()) words[d][0] ^= 0x01;  // sockets differ a little
        bufs[d] = words[d].data();
    }
    std::vector<uint8_t> info(BLOCKS + 16, 0xEE);
    int found = 0;
    rig.host.Call([&] {
        s->BB_InitialHandleBBMark();
        for (int i = 0; i < pages; ++i) {
            int block = 0, pg = 0;
            if (!s->BB_TableQueryPage(i, block, pg)) break;
            if (!s->BB_TableAnalyzeResult(i, bufs)) break;
        }
        found = s->BB_GetBadBlockInfo(info.data());
    });
    if (!rig.host.errors.empty()) std::abort();
    for (uint32_t b = BLOCKS; b < info.size(); ++b)
        if (info[b] != 0xEE) std::abort();
    if (!found)
        for (uint32_t b = 0; b < BLOCKS; ++b)
            if (info[b] != 0xEE) std::abort();
    fuzz::ClearRecords(rig.host);
    return 0;
}
