// The "MPF MECC" table read back from flash: whatever the four pages of
// each socket hold (with a correct code or not), the read-back hands the
// algorithm bad-block flags of the sockets that carry a table only, for
// blocks of the device only, and the power-up that follows either refuses
// or places every job block of a socket that was not failed on its own
// good block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "Codecs.h"
#include "FuzzSupport.h"

namespace {

// A small device: its table entries sit in the first bytes of the page, so
// that the input's edits reach them, and the entries past it are the ones
// the read-back must leave out.
const uint32_t kDev = 128, kPageBytes = 2112;

struct Rig : fuzz::Rig {
    Rig() : fuzz::Rig(0xea) {
        host.SetSetting("BBT Enabled", 0);
        host.SetSetting("Debug Messages in Eventlog", 2);
        const uint32_t parts[3][3] = {{0, 11, 10}, {12, 111, 90}, {120, 127, 2}};
        fuzz::SetQmpPartitions(host, parts, 3);
    }
};

// DUT d sits in socket 4 - d (bit 3 - d of the host's socket bits).
uint8_t SocketBits(uint8_t duts) {
    uint8_t bits = 0;
    for (int d = 0; d < 4; ++d)
        if (duts & (1u << d)) bits = static_cast<uint8_t>(bits | (1u << (3 - d)));
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    fuzz::Input in{data, size};
    const uint8_t active = static_cast<uint8_t>(1 + in.Le(1) % 15);
    rig.host.SetActiveSockets(SocketBits(active));

    BadBlockMgr::BB_SCHEME_PARAMS prm = fuzz::Params(rig.host, kDev, 64, 20);
    BadBlockMgr* s = nullptr;
    const size_t raises = rig.host.errors.size();
    const size_t reports = rig.host.fail_reports.size();
    static std::vector<uint8_t> info;
    info.assign(kDev, 0);
    int found = 0, stop = 0;
    rig.host.Call([&] {
        s = BadBlockMgr::Construct(&prm, nullptr);
        s->Initialize();
        s->BB_InitialHandleBBMark();
        for (int i = 0; i < s->BB_TableGetNumPages(); ++i) {
            static std::vector<uint16_t> words[4];
            static std::vector<uint8_t> page;
            uint16_t* bufs[4];
            for (int d = 0; d < 4; ++d) {
                // A table page: signature and version, entries from the
                // input, the code right or not.
                page.assign(kPageBytes, 0xFF);
                const uint32_t kind = in.Le(1);
                if (kind & 1u) {
                    std::memcpy(&page[512], (kind & 2u) ? "Bbt0" : "1tbB", 4);
                    page[516] = 0x01;
                    const uint32_t entries = in.Le(1) % 40;
                    for (uint32_t k = 0; k < entries; ++k) page[in.Le(2) % 1040] = static_cast<uint8_t>(in.Le(1));
                    if (kind & 4u) {
                        EccGenRs9(&page[0], &page[519]);
                        EccGenRs9(&page[528], &page[1047]);
                    }
                } else {
                    const uint32_t raw = in.Le(1) % 32;
                    for (uint32_t k = 0; k < raw; ++k) page[in.Le(2) % kPageBytes] = static_cast<uint8_t>(in.Le(1));
                }
                bufs[d] = fuzz::PortWords(page.data(), kPageBytes, words[d]);
            }
            int block = 0, pg = 0;
            s->BB_TableQueryPage(i, block, pg);
            if (block < 0 || static_cast<uint32_t>(block) >= kDev || pg != 0) std::abort();
            s->BB_TableAnalyzeResult(i, bufs);
        }
        found = s->BB_GetBadBlockInfo(info.data());
    });
    if (rig.host.errors.size() == raises && found) {
        for (uint32_t b = 0; b < kDev; ++b)
            if (info[b] & ~active) std::abort();
        // The algorithm's report of those flags.
        rig.host.Call([&] {
            s->NewDevicesNotify();
            for (uint32_t b = 0; b < kDev; ++b)
                if (info[b] != 0) s->ReportBadBlock(info[b], b);
            stop = s->BadBlocksReadNotify();
        });
        if (rig.host.errors.size() == raises && stop == 0) {
            const uint8_t failed = fuzz::FailedSince(rig.host, reports, static_cast<uint8_t>(~active & 0xF));
            std::set<uint32_t> used[4];
            for (uint32_t b = 0; b < kDev; ++b) {
                if (!rig.host.Flag(1, b)) continue;
                UL phys[4] = {};
                if (!rig.host.Call([&] { s->BlockNumTranslate(b, phys); }).has_value()) continue;
                for (int d = 0; d < 4; ++d) {
                    if (failed & (1u << d)) continue;
                    const bool bad = phys[d] < kDev && (info[phys[d]] & (1u << d));
                    if (phys[d] >= kDev || (!bad && !used[d].insert(phys[d]).second)) std::abort();
                }
            }
        }
    }
    rig.host.SetActiveSockets(0xF);
    fuzz::Delete(rig.host, s);
    fuzz::ClearRecords(rig.host);
    return 0;
}
