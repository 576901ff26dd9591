// A job rig for the device operations: the simulated programmer with a
// socket board of the chosen FPGA variant, four simulated devices with their
// own factory bad blocks, and a StdNand built from a device definition and
// taken through the host's hand-over, Initialize and PowerUp.  The test
// thread is the host's calling thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/SimNandDevice.h"
#include "sim/SimProgrammer.h"
#include "sim/TestDevices.h"
#include "stdnand.h"

// Kept apart from the rig-based knob scheme (KnobScheme.h) of the same
// names in other test files: one program, two definitions.
namespace nand2faults {

// A "Skip Bad Blocks" scheme with knobs, registered at run time under its own
// id (so that no other test binary's registry count sees it).
struct TestSchemeKnobs {
    UL per_sector = 0xFFFFFFFFu;  // ErrorBitsAllowedPerSector
    UL per_block = 0xFFFFFFFFu;   // TotallyErrorBitsAllowedInBlock
    // One page handed out per socket: its block and page, and the data of
    // each DUT (an empty vector = null pointer on that socket).
    bool per_socket = false;
    UL ps_block = 0, ps_page = 0;
    std::array<std::vector<uint8_t>, 4> ps_data;
    // A common page handed out from the scheme's own buffer.
    bool own_common = false;
    // Blocks pre-programmed before the image: image block (or one beyond
    // the image) and the device block per DUT.
    std::vector<std::pair<UL, std::array<UL, 4>>> pre_prog;
    // Blank check asked per block: sockets whose pointer is null.
    bool disturb_blank = false;
    UL db_block = 0;
    uint8_t db_null_duts = 0;
    static TestSchemeKnobs& Get() {
        static TestSchemeKnobs k;
        return k;
    }
    // Fresh knobs for a test.
    static TestSchemeKnobs& Reset() { return Get() = TestSchemeKnobs(); }
};

class TestScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static const UL ID = 0x7E57;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<TestScheme>(p); }
    static bool Query(BB_SUPPORT_QUERY_E q, void** a) {
        return BBSchemeQueryAnswer(q, a, "Test scheme", ID, "..\\TestScheme", &TestScheme::Construct);
    }
    static void Register() { BadBlockMgr::AddBBScheme(&TestScheme::Query); }

    UL ErrorBitsAllowedPerSector(int) override { return K().per_sector; }
    UL TotallyErrorBitsAllowedInBlock(int) override { return K().per_block; }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& w) override {
        if (block >= NumBlocksProgGet()) {
            // A pre-programmed block past the image's blocks: its own window.
            mode = DATA_MODE_COMMON;
            const uint64_t at = (static_cast<uint64_t>(block) * m_pages_per_block + page) * m_page_sz_bytes;
            for (int d = 0; d < 4; ++d) data[d] = w.beg_data_p + (at - w.ImageOffset());
            return;
        }
        BBMgr_Skip::PageDataGet(block, page, mode, data, w);
        if (K().per_socket && block == K().ps_block && page == K().ps_page) {
            mode = DATA_MODE_PER_SOCKET;
            for (int d = 0; d < 4; ++d) data[d] = K().ps_data[d].empty() ? nullptr : K().ps_data[d].data();
        } else if (K().own_common) {
            m_own.assign(data[0], data[0] + m_page_sz_bytes);
            data[0] = m_own.data();
        }
        if (K().disturb_blank && block == K().db_block && page == 0) {
            mode = DATA_MODE_PER_SOCKET;
            for (int d = 1; d < 4; ++d) data[d] = data[0];
            for (int d = 0; d < 4; ++d)
                if (K().db_null_duts & (1u << d)) data[d] = nullptr;
        }
    }
    UL GetNumBlocksPreProg() override { return static_cast<UL>(K().pre_prog.size()); }
    UL GetPreProgBlock(UL i, UL* phys) override {
        for (int d = 0; d < 4; ++d) phys[d] = K().pre_prog[i].second[d];
        return K().pre_prog[i].first;
    }
    int BBMDisturbBlankCheck() override { return K().disturb_blank ? 1 : 0; }

private:
    static TestSchemeKnobs& K() { return TestSchemeKnobs::Get(); }
    std::vector<uint8_t> m_own;
};

enum class Path { kProcessor, kStateMachine, kSuperBoost };

inline const char* PathName(Path p) {
    switch (p) {
        case Path::kProcessor:
            return "Processor";
        case Path::kStateMachine:
            return "StateMachine";
        default:
            return "SuperBoost";
    }
}

const uint32_t BLOCKS = 1024;
const uint32_t PAGES = 64;
const uint32_t PAGE_BYTES = 2112;
const uint32_t BLOCK_BYTES = PAGES * PAGE_BYTES;
const uint32_t SCHEME_NONE = 0;
const uint32_t SCHEME_SKIP = 1;
const uint32_t SKIP_RESERVE = 20;  // the definition's maximum bad blocks

struct RigOptions {
    Path path = Path::kProcessor;
    uint32_t scheme = SCHEME_SKIP;
    std::array<std::vector<uint32_t>, 4> bad;  // factory bad blocks per DUT
    // Device definition records; default: the served device on the
    // processor path, the test definition without the processor flag else.
    DEVPARMS* parms = nullptr;
    StdNandParamsPins* params = nullptr;
    DEVSECTORS* sectors = nullptr;
    NAND_OTP_Info* otp = nullptr;
    std::vector<sim::SimNandOtpArea> device_otp;
    bool power_up = true;
};

class Rig {
public:
    explicit Rig(const RigOptions& o) : opt(o), prog(BoardOptions(o.path)), host(prog.host()), board(prog.board()) {
        for (int d = 0; d < 4; ++d) {
            sim::SimNandConfig c = sim::SimNandConfig::ServedDevice();
            c.factory_bad_blocks = o.bad[d];
            c.otp = o.device_otp;
            dev[d] = std::make_unique<sim::SimNandDevice>(c);
            board.SetSocket(d, dev[d].get());
        }
        host.SetSetting("Bad block handling type", o.scheme);
        prog.InstallBus();
        LM_Phapi::LMRegisterAPI(&host);
    }
    ~Rig() {
        if (nand) host.Call([&] { delete nand; });
        prog.Unload();
        ModuleStateReset::RunAll();
    }

    static sim::SimProgrammer::Options BoardOptions(Path p) {
        sim::SimProgrammer::Options o;
        if (p == Path::kStateMachine) {
            o.fpga_version = 0xF110;
            o.fpga_revision = 5;
        } else if (p == Path::kSuperBoost) {
            o.fpga_version = 0xF112;
            o.fpga_revision = 2;
        }
        return o;
    }

    // Builds the algorithm, hands it the host and initialises it; powers the
    // devices up unless told not to.  False when a step raised.
    bool Start() {
        DEVPARMS* parms = opt.parms;
        StdNandParamsPins* params = opt.params;
        if (parms == nullptr) {
            parms =
                opt.path == Path::kProcessor ? &TOS_TY9A0A111582KA_TFBGA130_DevParms : &sim::testdev::SmPathDevParms;
            params = opt.path == Path::kProcessor ? &TOS_TY9A0A111582KA_TFBGA130_Params : &sim::testdev::SmPathParams;
        }
        DEVSECTORS* sectors = opt.sectors ? opt.sectors : sim::testdev::DevSectors();
        bool built =
            host.Call([&] {
                    nand = new StdNand(parms, sim::testdev::DevPins(), sectors, params, opt.otp, 0, 0, 0, 0, 0, false);
                    nand->ProgApiPtrSet(&host);
                    nand->Initialize();
                })
                .has_value();
        if (!built || !opt.power_up) return built;
        return PowerUp();
    }
    bool PowerUp() {
        return host.Call([&] { nand->PowerUp(); }).has_value();
    }

    // ---- The image ----
    // Random data, with the bytes where the image's own bad-block mark would
    // sit left erased, and the blocks from `blank_from` on all 0xFF.
    void MakeImage(uint32_t blocks, uint32_t seed, uint32_t blank_from = ~0u) {
        image.assign(static_cast<size_t>(blocks) * BLOCK_BYTES, 0xFF);
        std::mt19937 rng(seed);
        const uint32_t data_blocks = std::min(blocks, blank_from);
        for (size_t i = 0; i < static_cast<size_t>(data_blocks) * BLOCK_BYTES; i += 4) {
            const uint32_t v = rng();
            std::memcpy(&image[i], &v, 4);
        }
        for (uint32_t b = 0; b < data_blocks; ++b)
            for (uint32_t p : {0u, 1u, PAGES - 1}) image[Offset(b, p) + 2048] = 0xFF;
        host.SetImage(image);
    }
    static size_t Offset(uint32_t block, uint32_t page) {
        return (static_cast<size_t>(block) * PAGES + page) * PAGE_BYTES;
    }
    const uint8_t* ImagePage(uint32_t block, uint32_t page) const { return &image[Offset(block, page)]; }

    // A window over image blocks [first, first + count).
    ImagePageInfo Window(uint32_t first, uint32_t count) {
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        const size_t from = static_cast<size_t>(first) * BLOCK_BYTES;
        w.beg_data_p = image.data() + from;
        w.end_data_p = image.data() + std::min(image.size(), from + static_cast<size_t>(count) * BLOCK_BYTES) - 1;
        w.ImageOffsetSet(from);
        w.beg_block = first;
        w.num_blocks = count;
        w.src_kind = opt.path == Path::kSuperBoost ? IPI_SRC_MASS_STORAGE : IPI_SRC_BUFFER;
        w.stream_pos = IPI_STREAM_POS_NONE;
        return w;
    }

    // ---- Operations as host calls; -1 when the call raised ----
    template <typename F>
    int Op(F&& f) {
        auto r = host.Call(std::forward<F>(f));
        return r ? static_cast<int>(*r) : -1;
    }
    int Program(ImagePageInfo w) {
        return Op([&] { return nand->Program(w); });
    }
    int Verify(ImagePageInfo w) {
        return Op([&] { return nand->Verify(w); });
    }
    int Read(ImagePageInfo w) {
        return Op([&] { return nand->Read(w); });
    }
    int Erase() {
        return Op([&] { return nand->Erase(); });
    }
    int BlankCheck() {
        return Op([&] { return nand->BlankCheck(); });
    }

    // ---- Expectations ----
    // The device block of image block b on DUT d: the same number under
    // "None", the b-th good block under "Skip Bad Blocks".
    uint32_t DeviceBlock(int d, uint32_t b) const {
        if (opt.scheme == SCHEME_NONE) return b;
        uint32_t good = 0;
        for (uint32_t blk = 0; blk < BLOCKS; ++blk) {
            if (std::find(opt.bad[d].begin(), opt.bad[d].end(), blk) != opt.bad[d].end()) continue;
            if (good++ == b) return blk;
        }
        return ~0u;
    }
    // Blocks [first, end) of the image on every DUT whose socket is in
    // `duts`, page for page; the first difference as text, "" when equal.
    std::string CompareDevices(uint32_t first, uint32_t end, uint8_t duts = 0xF) const {
        for (int d = 0; d < 4; ++d) {
            if (!(duts & (1u << d))) continue;
            for (uint32_t b = first; b < end; ++b) {
                if (!host.Flag(1, b)) continue;
                const uint32_t db = DeviceBlock(d, b);
                for (uint32_t p = 0; p < PAGES; ++p) {
                    const uint8_t* want = ImagePage(b, p);
                    const uint8_t* have = dev[d]->PageData(db, p);
                    bool same = have ? std::memcmp(have, want, PAGE_BYTES) == 0
                                     : std::all_of(want, want + PAGE_BYTES, [](uint8_t v) { return v == 0xFF; });
                    if (!same)
                        return "DUT " + std::to_string(d) + " image block " + std::to_string(b) + " (device block " +
                               std::to_string(db) + ") page " + std::to_string(p) + " differs";
                }
            }
        }
        return "";
    }
    size_t Violations() const {
        size_t n = 0;
        for (const auto& d : dev) n += d->violations().size();
        return n;
    }
    bool EvtLogHas(const std::string& text) const {
        return std::find(host.evtlog.begin(), host.evtlog.end(), text) != host.evtlog.end();
    }
    bool DebugHas(const std::string& text) const { return prog.DebugText().find(text) != std::string::npos; }
    std::string LastError() const { return host.errors.empty() ? "" : host.errors.back().message; }

    RigOptions opt;
    sim::SimProgrammer prog;
    sim::SimHost& host;
    sim::SimSocketBoard& board;
    std::unique_ptr<sim::SimNandDevice> dev[4];
    StdNand* nand = nullptr;
    std::vector<uint8_t> image;
};

}  // namespace nand2faults

namespace nand2test {
using namespace nand2faults;
}  // namespace nand2test
