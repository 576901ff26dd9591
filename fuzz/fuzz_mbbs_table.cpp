// The BCH-4 table read-back of the multi-scheme partition layout (0xf9):
// whatever page each device gives back at power-up (any bytes, or a valid
// table with some bytes changed), the scan never raises, takes a page as a
// socket's table only when its pattern and every sector's code hold, and
// names exactly that table's bad blocks; the table the next job writes
// reads back as a table again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Codecs.h"
#include "FuzzSupport.h"

namespace {

// The smallest device that holds both partitions and the table blocks: a
// table page's entries past it are the ones the scan must leave out.
const uint32_t BLOCKS = 256;
const uint32_t PAGE_BYTES = 2112;
const int kPages = 4;  // "BB-Table reserved block number"

struct Rig : fuzz::Rig {
    BadBlockMgr* scheme = nullptr;

    Rig() {
        // Sockets stay in every run whatever a power-up reports.
        host.SetFailPolicy(sim::SimHost::FailPolicy::kGoOn);
        host.SetSetting("ALG_MBBS: Partition 0 Start", 1);
        host.SetSetting("ALG_MBBS: Partition 0 Length", 6);
        host.SetSetting("ALG_MBBS: Partition 0 Size", 6);
        host.SetSetting("ALG_MBBS: Partition 1 Start", 10);
        host.SetSetting("ALG_MBBS: Partition 1 Length", 200);
        host.SetSetting("ALG_MBBS: Partition 1 Size", 240);
        host.SetSetting("Bad block handling type", 0xf9);
        BadBlockMgr::BB_SCHEME_PARAMS p = fuzz::Params(host, BLOCKS, 64, BLOCKS);
        host.Call([&] {
            scheme = BadBlockMgr::Construct(&p, nullptr);
            scheme->Initialize();
        });
        if (scheme == nullptr || !host.errors.empty()) std::abort();
    }
};

// Pattern and codes of a stored page (sector i at 520i, its code after it,
// the pattern at 2104).
bool IsTable(const uint8_t* page) {
    if (std::memcmp(page + 2104, "Bbt0", 4) != 0 && std::memcmp(page + 2104, "1tbB", 4) != 0) return false;
    for (int i = 0; i < 4; ++i) {
        unsigned char code[8];
        BCH_4bits_m13(page + 520 * i, code, 512, 8);
        if (std::memcmp(code, page + 520 * i + 512, 8) != 0) return false;
    }
    return true;
}

bool EntryBad(const uint8_t* page, uint32_t b) {
    const uint32_t byte = b / 4;
    const uint8_t v = page[520 * (byte / 512) + byte % 512];
    return ((v >> (2 * (b % 4))) & 3u) != 3u;
}

// A valid table page for `seed` (below 260), built once per seed.
const std::vector<uint8_t>& ValidTable(uint32_t seed) {
    static std::vector<uint8_t> made[260];
    std::vector<uint8_t>& p = made[seed];
    if (!p.empty()) return p;
    p.assign(PAGE_BYTES, 0xFF);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 512; ++k)
            if (((seed >> (k % 13)) & 3u) == 0 && k < 256) p[520 * i + k] = static_cast<uint8_t>(seed >> (k % 7));
        BCH_4bits_m13(&p[520 * i], &p[520 * i + 512], 512, 8);
    }
    std::memcpy(&p[2104], (seed & 1) ? "1tbB" : "Bbt0", 4);
    p[2108] = static_cast<uint8_t>(seed);
    return p;
}

// One scan over `pages[index][dut]`; answers BB_GetBadBlockInfo and fills
// `info`, and which page each DUT's table came from (-1: none).
int Scan(Rig& rig, std::vector<std::vector<uint8_t>> pages[kPages], std::vector<uint8_t>& info, int taken[4]) {
    BadBlockMgr* s = rig.scheme;
    int answer = 0;
    for (int d = 0; d < 4; ++d) taken[d] = -1;
    rig.host.Call([&] {
        s->BB_InitialHandleBBMark();
        int more = 1;
        for (int i = 0; i < s->BB_TableGetNumPages() && i < kPages && more; ++i) {
            int block = 0, pg = 0;
            s->BB_TableQueryPage(i, block, pg);
            static std::vector<uint16_t> words[4];
            uint16_t* bufs[4];
            for (int d = 0; d < 4; ++d) {
                bufs[d] = fuzz::PortWords(pages[i][d].data(), PAGE_BYTES, words[d]);
                if (taken[d] < 0 && IsTable(pages[i][d].data())) taken[d] = i;
            }
            more = s->BB_TableAnalyzeResult(i, bufs);
        }
        answer = s->BB_GetBadBlockInfo(info.data());
    });
    if (!rig.host.errors.empty()) std::abort();
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 3) return 0;
    const uint8_t kinds = data[0];  // per DUT 2 bits: erased, raw input, edited table, valid table
    const uint8_t where = data[1];  // per DUT 2 bits: the index the page sits at
    const uint8_t seed = data[2];
    data += 3;
    size -= 3;

    static std::vector<std::vector<uint8_t>> pages[kPages];
    for (auto& at : pages) {
        at.resize(4);
        for (std::vector<uint8_t>& page : at) page.assign(PAGE_BYTES, 0xFF);
    }
    for (int d = 0; d < 4; ++d) {
        std::vector<uint8_t>& page = pages[(where >> (2 * d)) & 3][static_cast<size_t>(d)];
        switch ((kinds >> (2 * d)) & 3) {
            case 0: break;
            case 1: std::memcpy(page.data(), data, size < PAGE_BYTES ? size : PAGE_BYTES); break;
            case 2:
                page = ValidTable(seed + static_cast<uint32_t>(d));
                // The input as {offset high, offset low, value} edits.
                for (size_t k = 0; k + 2 < size; k += 3)
                    page[((static_cast<size_t>(data[k]) << 8) | data[k + 1]) % PAGE_BYTES] ^= data[k + 2];
                break;
            case 3: page = ValidTable(seed + static_cast<uint32_t>(d)); break;
        }
    }

    std::vector<uint8_t> info(BLOCKS, 0);
    int taken[4];
    const int answer = Scan(rig, pages, info, taken);
    bool all = true;
    for (int d = 0; d < 4; ++d) all = all && taken[d] >= 0;
    if ((answer != 0) != all) std::abort();
    if (answer != 0)
        for (uint32_t b = 0; b < BLOCKS; ++b)
            for (int d = 0; d < 4; ++d) {
                const bool bad = EntryBad(pages[taken[d]][static_cast<size_t>(d)].data(), b);
                if (bad != (((info[b] >> d) & 1u) != 0)) std::abort();
            }

    // The rest of the power-up with those bad blocks, then the table page of
    // the next job: it must read back as that socket's table.
    std::vector<uint8_t> next[4];  // empty: the socket gets no table page
    rig.host.Call([&] {
        BadBlockMgr* s = rig.scheme;
        s->NewDevicesNotify();
        for (uint32_t b = 0; b < BLOCKS; ++b)
            if (info[b] != 0) s->ReportBadBlock(info[b], b);
        s->BadBlocksReadNotify();
        std::vector<uint8_t> image(PAGE_BYTES, 0x5A);
        ImagePageInfo w = fuzz::BlockWindow(image, static_cast<uint64_t>(BLOCKS - 1) * 64 * PAGE_BYTES, BLOCKS - 1);
        uint8_t* out[4] = {};
        fuzz::GetPage(s, BLOCKS - 1, 0, out, w);
        for (int d = 0; d < 4; ++d)
            if (out[d] != nullptr) next[d].assign(out[d], out[d] + PAGE_BYTES);
    });
    if (!rig.host.errors.empty()) std::abort();
    fuzz::ClearRecords(rig.host);
    for (int d = 0; d < 4; ++d)
        if (!next[d].empty() && !IsTable(next[d].data())) std::abort();
    return 0;
}
