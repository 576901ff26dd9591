// What the fuzz targets that drive a scheme on the simulated programmer
// share: the rig, the input reader, the scheme parameters, the power-up with
// each DUT's bad blocks, page windows and page look-ups, and the host's
// records.  Header only; every target includes it once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ImagePageInfo.h"
#include "LM_Phapi.h"
#include "platform/bus.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"

namespace fuzz {

// The simulated programmer with the module registered on its host.  A target
// keeps one for all its inputs (a function-local static), so a scheme built
// once stays valid from input to input.
struct Rig {
    sim::SimProgrammer programmer;
    sim::SimHost& host = programmer.host();

    Rig() {
        os::set_debug_sink(nullptr);
        bus::Install(&programmer.bus());
        host.SyncDutSelect();
        // The schemes drive no pins and read the image through the host, not
        // the Super-Boost stream: without the board link a new image does not
        // prime the stream's page RAM.
        host.SetBoardLink(nullptr);
        LM_Phapi::LMRegisterAPI(&host);
    }
    // The same, with the scheme the host's "Bad block handling type" names.
    explicit Rig(UL scheme_id) : Rig() { host.SetSetting("Bad block handling type", scheme_id); }
};

// The fuzz input, read front to back; past its end every byte reads as 0.
struct Input {
    const uint8_t* p;
    size_t n;

    // `bytes` bytes (at most 4), least significant first.
    uint32_t Le(unsigned bytes) {
        uint32_t v = 0;
        for (unsigned k = 0; k < bytes && n; ++k, ++p, --n) v |= static_cast<uint32_t>(*p) << (8 * k);
        return v;
    }
    // Four bytes, most significant first.
    uint32_t Be32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
};

// Each DUT's bad blocks (DUT d at index d).
using BadSets = std::array<std::set<uint32_t>, 4>;

// Bad blocks from the input: for each DUT a count below `most`, then that
// many blocks in 1 .. dev_blocks - 1, each taken from `bytes` input bytes.
inline BadSets BadBlocks(Input& in, uint32_t most, unsigned bytes, uint32_t dev_blocks) {
    BadSets bad;
    for (int d = 0; d < 4; ++d) {
        const uint32_t count = in.Le(1) % most;
        for (uint32_t k = 0; k < count; ++k) bad[d].insert(1 + in.Le(bytes) % (dev_blocks - 1));
    }
    return bad;
}

// A device of `blocks` blocks, the image as large as the device.
inline BadBlockMgr::BB_SCHEME_PARAMS Params(sim::SimHost& host, UL blocks, UL pages_per_block, UL bad_max,
                                            UL page_size = 2048, UL spare_size = 64, uint8_t data_width = 8) {
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = blocks;
    p.img_blocks = blocks;
    p.pages_per_block = pages_per_block;
    p.blk_bad_max = bad_max;
    p.page_size = page_size;
    p.spare_size = spare_size;
    p.flashapi_p = &host;
    p.data_width = data_width;
    return p;
}

// The scheme the host's settings name; a set-up the module refuses to
// construct at all is a fault of the target.
inline BadBlockMgr* Build(sim::SimHost& host, BadBlockMgr::BB_SCHEME_PARAMS& p) {
    BadBlockMgr* s = nullptr;
    host.Call([&] { s = BadBlockMgr::Construct(&p, nullptr); });
    if (s == nullptr) std::abort();
    return s;
}

// The sockets the host was told failed since it had `reports` reports,
// added to `failed`.
inline uint8_t FailedSince(const sim::SimHost& host, size_t reports, uint8_t failed = 0) {
    for (size_t k = reports; k < host.fail_reports.size(); ++k) failed |= host.fail_reports[k].mask;
    return failed;
}

// What a power-up left: the scheme once it was constructed (nullptr before),
// whether the power-up went through (nothing raised, BadBlocksReadNotify
// answered 0), and the sockets the host was told failed meanwhile.
struct PowerUpResult {
    BadBlockMgr* s = nullptr;
    bool passed = false;
    uint8_t failed = 0;
};

// A power-up as the algorithm runs it: construct the scheme, initialize it,
// report each DUT's bad blocks and end the read.
inline PowerUpResult PowerUp(sim::SimHost& host, BadBlockMgr::BB_SCHEME_PARAMS& p, const BadSets& bad) {
    PowerUpResult r;
    const size_t raises = host.errors.size();
    const size_t reports = host.fail_reports.size();
    int stop = 0;
    host.Call([&] {
        r.s = BadBlockMgr::Construct(&p, nullptr);
        r.s->Initialize();
        r.s->NewDevicesNotify();
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : bad[d]) r.s->ReportBadBlock(static_cast<uint16_t>(1u << d), b);
        stop = r.s->BadBlocksReadNotify();
    });
    r.passed = host.errors.size() == raises && stop == 0;
    r.failed = FailedSince(host, reports);
    return r;
}

// A page window from `beg` to `last` (both inside the window), at image
// offset 0 unless set, the stream position unused.
inline ImagePageInfo Window(uint8_t* beg, uint8_t* last) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = beg;
    w.end_data_p = last;
    w.stream_pos = IPI_STREAM_POS_NONE;
    return w;
}

// A window over all of `bytes`, which sit at image offset `offset`.
inline ImagePageInfo WindowAt(std::vector<uint8_t>& bytes, uint64_t offset) {
    ImagePageInfo w = Window(bytes.data(), bytes.data() + bytes.size() - 1);
    w.ImageOffsetSet(offset);
    return w;
}

// The same as a buffer window of one image block, `block`.
inline ImagePageInfo BlockWindow(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t block) {
    ImagePageInfo w = WindowAt(bytes, offset);
    w.beg_block = block;
    w.num_blocks = 1;
    w.src_kind = IPI_SRC_BUFFER;
    return w;
}

// One page of the job from the scheme, asked for in the common mode; returns
// the mode the scheme answered with, `out` the pages it handed out.
inline BadBlockMgr::DATA_MODE_E GetPage(BadBlockMgr* s, UL block, UL page, uint8_t* out[4], ImagePageInfo& w) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    s->PageDataGet(block, page, mode, out, w);
    return mode;
}

// Reads the first and the last byte of every page handed out, so that a
// page that is not all there shows under the address sanitizer.
inline void TouchPages(uint8_t* const out[4], size_t page_bytes) {
    volatile uint8_t sink = 0;
    for (int d = 0; d < 4; ++d)
        if (out[d] != nullptr) sink = static_cast<uint8_t>(sink + out[d][0] + out[d][page_bytes - 1]);
    (void)sink;
}

// A page as the read port hands it to a scheme: one 16-bit word per byte of
// an 8-bit device, into `words` (its storage kept from input to input).
// Without coverage: a copy loop is no ground for libFuzzer to gain, and the
// trace of its every compare costs more than the copy.
__attribute__((no_sanitize("coverage"))) inline uint16_t* PortWords(const uint8_t* bytes, size_t n,
                                                                     std::vector<uint16_t>& words) {
    words.resize(n);
    uint16_t* w = words.data();
    for (size_t k = 0; k < n; ++k) w[k] = bytes[k];
    return w;
}

// Every error the host recorded has one of `codes`.
inline bool OnlyErrors(const sim::SimHost& host, std::initializer_list<unsigned> codes) {
    for (const auto& e : host.errors) {
        bool known = false;
        for (unsigned c : codes) known = known || e.code == c;
        if (!known) return false;
    }
    return true;
}

// Forgets the host's records of the last input.  Every target that keeps a
// rig calls it at the end of each input: records that grow from input to
// input cost memory and make libFuzzer take every input for a leak (it runs
// the input again and scans the heap).
inline void ClearRecords(sim::SimHost& host) {
    host.errors.clear();
    host.fail_reports.clear();
    host.evtlog.clear();
    host.calls.clear();
    host.stream_calls.clear();
}

inline void Delete(sim::SimHost& host, BadBlockMgr* s) {
    if (s) host.Call([&] { s->DeleteObj(); });
}

// The first `count` of the sixteen "QMP Partition n" settings from `rows`
// ({start, end, length}), the others unset.
inline void SetQmpPartitions(sim::SimHost& host, const uint32_t (*rows)[3], int count) {
    for (int j = 0; j < 16; ++j) {
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        host.SetSetting(n + " Start", j < count ? rows[j][0] : 0xFFFFFFFFu);
        host.SetSetting(n + " End", j < count ? rows[j][1] : 0xFFFFFFFFu);
        host.SetSetting(n + " Length", j < count ? rows[j][2] : 0);
    }
}

}  // namespace fuzz
