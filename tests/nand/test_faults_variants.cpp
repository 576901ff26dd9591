// The device records' variant flags end to end, on each FPGA path: erase,
// blank check, program, verify and read back every socket, with the image on
// the devices at the places the scheme gives, no refused write into a bad
// block and no protocol error on any device.  A small test definition (16
// blocks of 8 pages) keeps each whole-device run short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <random>

#include "AdapterCatalogue.h"
#include "stdnand.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/TestDevices.h"
#include "rig/Rig.h"

using rig::Path;
using rig::PathName;

namespace {

const uint32_t V_BLOCKS = 16;
const uint32_t V_PAGES = 8;
const uint32_t V_MAIN = 2048;
const uint32_t V_SPARE = 64;
const uint32_t V_BAD_MAX = 2;
const uint32_t V_PLACED = V_BLOCKS - V_BAD_MAX;  // what "Skip Bad Blocks" places
const uint32_t V_BAD_DUT = 2;                    // socket 2
const uint32_t V_BAD_BLOCK = 5;

struct Variant {
    const char* name;
    unsigned width;
    UL option_flags;
    UL reset_flags;
    UL dev_flags;
    uint8_t device_ready_bit;
    bool legacy_ce = false;  // an adapter with one chip enable per DUT
};

// The bits the algorithm reads, several to a row.  Ready bit: OptionFlags bit
// 23 with the bit number in bits 20-22.
const UL OPT_ALL = 0x1 | 0x10 | 0x100 | 0x1000 | 0x10000;
const UL RESET_ALL = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x100;
const Variant kVariants[] = {
    {"Options8", 8, OPT_ALL | 0x800000 | (6u << 20), RESET_ALL, 0xC0000000 | 0x2 | 0x10, 0x40},
    {"Options16", 16, OPT_ALL, RESET_ALL, 0xC0000000 | 0x2 | 0x60 | 0x1, 0x40},
    {"ReadyBit20", 8, 0x1 | 0x800000 | (5u << 20), 0, 0xC0000010, 0x20},
    {"Plain16", 16, 0x1, 0, 0xC0000010, 0x40},
    {"ForcedProcessor", 8, 0x1, 0, 0xC0000014, 0x40},  // DevFlags 0x4: the served device's choice
    {"LegacyCE", 8, 0x1, 0x10 | 0x20, 0xC0000010, 0x40, true},
};

struct Job {
    Path path;
    Variant v;
};

// The variant's records and device models on the shared rig.
class VariantRig {
public:
    explicit VariantRig(const Job& j) : job(j) {
        const Variant& v = j.v;
        parms = sim::testdev::SmPathDevParms;
        parms.DataWidth = static_cast<uint8_t>(v.width);
        parms.NumSectors = V_BLOCKS;
        parms.DevSizeBytes = V_BLOCKS * V_PAGES * (V_MAIN + V_SPARE);
        parms.OptionFlags = v.option_flags;
        parms.ResetFlags = v.reset_flags;
        parms.DevFlags = v.dev_flags;
        params = sim::testdev::SmPathParams;
        params.DevBlocks = params.Blocks = V_BLOCKS;
        params.PagesPerBlock = V_PAGES;
        params.BlkBadMax = V_BAD_MAX;
        if (v.legacy_ce) {
            parms.AdapterNum = adapter::LEGACY_CE[0];
            params.PinWE = 166;
            params.PinOE = 167;
            params.PinALE = 165;
            params.PinCLE = 164;
        }
        for (uint32_t i = 0; i < V_BLOCKS; ++i) {
            sectors[i].FirstByte = i * V_PAGES * (V_MAIN + V_SPARE);
            sectors[i].LastByte = (i + 1) * V_PAGES * (V_MAIN + V_SPARE) - 1;
        }
        rig::Options o;
        o.path = j.path;
        o.scheme = rig::kSchemeSkip;
        o.parms = &parms;
        o.params = &params;
        o.sectors = sectors;
        o.bad[V_BAD_DUT] = {V_BAD_BLOCK};
        o.configure = [v](int, sim::SimNandConfig& c) {
            c.blocks = V_BLOCKS;
            c.pages_per_block = V_PAGES;
            c.bus_width = v.width;
            c.ready_bit = v.device_ready_bit;
            c.bb_mark_pages = sim::BadBlockMarkPages(v.dev_flags, V_PAGES);
            // The chip enable pulse after a command (OptionFlags 0x10000)
            // needs a device that keeps its sequence across it.
            c.ce_high_aborts_sequence = (v.option_flags & 0x10000) == 0;
        };
        r = std::make_unique<rig::Rig>(o);
        host().SetBlockFlagCount(V_BLOCKS);
    }

    bool Start() { return r->Start(); }
    sim::SimHost& host() { return r->host(); }
    const sim::SimHost& host() const { return r->host(); }
    sim::SimNandDevice& dev(int d) { return r->dev(d); }
    const sim::SimNandDevice& dev(int d) const { return r->dev(d); }
    sim::SimProgrammer& programmer() { return r->programmer(); }
    StdNand* nand() { return r->nand(); }

    uint32_t PageBytes() const { return (V_MAIN + V_SPARE) * job.v.width / 8; }
    uint32_t BlockBytes() const { return V_PAGES * PageBytes(); }

    // Random image of the blocks the scheme places, with the bad-block mark
    // word of every page erased.
    void MakeImage() {
        image.assign(static_cast<size_t>(V_PLACED) * BlockBytes(), 0xFF);
        std::mt19937 rng(0x7A51);
        for (auto& b : image) b = static_cast<uint8_t>(rng());
        const uint32_t markAt = V_MAIN * job.v.width / 8;
        for (uint32_t p = 0; p < V_PLACED * V_PAGES; ++p)
            for (uint32_t k = 0; k < job.v.width / 8; ++k) image[p * PageBytes() + markAt + k] = 0xFF;
        host().SetImage(image);
    }
    ImagePageInfo Window(uint8_t* data, IPI_SRC_KIND_E kind) {
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = data;
        w.end_data_p = data + image.size() - 1;
        w.ImageOffsetSet(0);
        w.beg_block = 0;
        w.num_blocks = V_PLACED;
        w.src_kind = kind;
        w.stream_pos = IPI_STREAM_POS_NONE;
        return w;
    }
    // The job's window; for a Super-Boost job the host first positions its
    // stream at the image start, as it does before each operation.
    ImagePageInfo JobWindow() {
        if (job.path == Path::kSuperBoost) {
            uint64_t status = 1, position = 0, aux = 0;
            host().ImageStreamCtrl(IMAGE_STREAM_SEEK, &status, &position, &aux);
        }
        return Window(image.data(), job.path == Path::kSuperBoost ? IPI_SRC_MASS_STORAGE : IPI_SRC_BUFFER);
    }

    template <typename F>
    int Op(F&& f) {
        return r->Op(std::forward<F>(f));
    }

    // Device block of image block b on DUT d: the b-th good block.
    static uint32_t DeviceBlock(int d, uint32_t b) {
        return (d == static_cast<int>(V_BAD_DUT) && b >= V_BAD_BLOCK) ? b + 1 : b;
    }
    // The device page as the image holds it (16-bit words big-endian).
    std::vector<uint8_t> DevicePageAsImage(int d, uint32_t block, uint32_t page) const {
        std::vector<uint8_t> raw = dev(d).ReadPage(block, page);
        if (job.v.width == 16)
            for (size_t k = 0; k + 1 < raw.size(); k += 2) std::swap(raw[k], raw[k + 1]);
        return raw;
    }
    std::string CompareDevices() const {
        for (int d = 0; d < 4; ++d)
            for (uint32_t b = 0; b < V_PLACED; ++b)
                for (uint32_t p = 0; p < V_PAGES; ++p) {
                    const std::vector<uint8_t> have = DevicePageAsImage(d, DeviceBlock(d, b), p);
                    if (std::memcmp(have.data(), &image[(b * V_PAGES + p) * PageBytes()], PageBytes()) != 0)
                        return "DUT " + std::to_string(d) + " image block " + std::to_string(b) + " page " +
                               std::to_string(p) + " differs";
                }
        return "";
    }
    std::string Problems() const {
        std::string out = r->UnexpectedViolations();
        for (int d = 0; d < 4; ++d)
            if (dev(d).protocol_errors() != 0) out += "DUT " + std::to_string(d) + ": " + dev(d).LastProtocolError() + "\n";
        for (const auto& v : r->programmer().board().violations) out += "board: " + v + "\n";
        for (const auto& e : host().errors) out += "raised: " + e.message + "\n";
        for (const auto& f : host().fail_reports)
            out += "fail report op " + std::to_string(f.op) + " mask " + std::to_string(f.mask) + " address " +
                   std::to_string(f.address) + "\n";
        return out;
    }

    Job job;
    DEVPARMS parms;
    StdNandParamsPins params;
    DEVSECTORS sectors[V_BLOCKS];
    std::unique_ptr<rig::Rig> r;  // goes before the records it was built from
    std::vector<uint8_t> image;
};

class Variants : public ::testing::TestWithParam<Job> {};

TEST_P(Variants, EveryOperationLeavesTheImageOnEveryDevice) {
    VariantRig rig(GetParam());
    ASSERT_TRUE(rig.Start()) << rig.Problems();
    rig.MakeImage();
    // Old data everywhere but in the bad block: the erase has to remove it.
    const std::vector<uint8_t> old(rig.dev(0).page_bytes(), 0x00);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < V_BLOCKS; ++b)
            if (!rig.dev(d).IsFactoryBad(b)) rig.dev(d).WritePage(b, 2, old);

    EXPECT_EQ(rig.Op([&] { return rig.nand()->Erase(); }), OP_PASS) << rig.Problems();
    EXPECT_EQ(rig.Op([&] { return rig.nand()->BlankCheck(); }), OP_PASS) << rig.Problems();
    ImagePageInfo w = rig.JobWindow();
    ASSERT_EQ(rig.Op([&] { return rig.nand()->Program(w); }), OP_PASS) << rig.Problems();
    EXPECT_EQ(rig.CompareDevices(), "");
    w = rig.JobWindow();
    EXPECT_EQ(rig.Op([&] { return rig.nand()->Verify(w); }), OP_PASS) << rig.Problems();
    for (int socket = 1; socket <= 4; ++socket) {
        std::vector<uint8_t> back(rig.image.size(), 0x5A);
        ImagePageInfo r = rig.Window(back.data(), IPI_SRC_BUFFER);
        rig.host().read_socket = socket;
        EXPECT_EQ(rig.Op([&] { return rig.nand()->Read(r); }), OP_PASS) << rig.Problems();
        EXPECT_TRUE(back == rig.image) << "read back from socket " << socket;
    }
    EXPECT_EQ(rig.Problems(), "");

    // The path that ran: a ready bit other than the state machine's 0x40
    // keeps the processor driving every page, and says so.
    const Job& job = GetParam();
    const bool sm_ready = job.v.device_ready_bit == 0x40;
    const bool forced = (job.v.dev_flags & 0x4) != 0;
    const char* ran = job.path == Path::kProcessor || !sm_ready || forced ? "StdNand::Program() blk"
                      : job.path == Path::kStateMachine          ? "StdNand::Program_SM() blk"
                                                                 : "StdNand::Program_SB() blk";
    EXPECT_NE(rig.programmer().DebugText().find(ran), std::string::npos) << ran;
    const bool told = std::find(rig.host().evtlog.begin(), rig.host().evtlog.end(),
                                "Ready bit 0x20 is not the state machine's 0x40: the processor drives every page") !=
                      rig.host().evtlog.end();
    EXPECT_EQ(told, !sm_ready && job.path != Path::kProcessor);
}

std::vector<Job> AllJobs() {
    std::vector<Job> jobs;
    for (Path p : {Path::kProcessor, Path::kStateMachine, Path::kSuperBoost})
        for (const Variant& v : kVariants) jobs.push_back({p, v});
    return jobs;
}

INSTANTIATE_TEST_SUITE_P(Paths, Variants, ::testing::ValuesIn(AllJobs()), [](const auto& i) {
    return std::string(PathName(i.param.path)) + i.param.v.name;
});

}  // namespace
