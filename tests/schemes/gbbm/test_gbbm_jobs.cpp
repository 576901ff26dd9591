// "GBBM v2.2 for SMD Image Format" end to end through the job runner on the
// served device (8-bit, 2048-byte pages): erase, blank check, program and
// verify on four sockets with different bad blocks; the data blocks where
// the layout model puts them, the control pages in the control blocks the
// model names, nothing else written, no violation of the device models.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "GbbmModel.h"
#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "rig.h"

namespace {

TEST(GbbmJobs, SmdImageFormatOnTheServedDevice) {
    gbbmtest::Layout l;
    l.six = true;
    // The UBA starts high so that the job's blocks (14 data blocks, then
    // the six control blocks) fit a short image of the served device.
    l.U = 1000;
    l.L = 1005;
    l.R = 1014;
    l.N = 10;
    const std::array<std::vector<uint32_t>, 4> bad = {{{2, 1003, 1014}, {1008, 1023}, {}, {1001, 1011, 1015, 1022}}};
    rigtest::SchemeCase c("Smd", 0x5f);
    gbbmtest::Settings(c, l).Set("NumOfPartEntry", 0).Set("EPIAID", 1).Set("EPIASize", 0x2000);

    nandjob::JobOptions o;
    o.scheme = 0x5f;
    for (const auto& s : c.settings) {
        nandjob::Setting set;
        set.name = s.first;
        set.value = s.second;
        set.text = std::to_string(s.second);
        set.numeric = true;
        set.origin = "the test";
        o.settings.push_back(set);
    }
    o.bad_blocks_given = true;
    for (int d = 0; d < 4; ++d) o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = bad[static_cast<size_t>(d)];
    o.layout = false;
    o.progress = false;
    const nandjob::Image image = nandjob::SampleImage(nandjob::ServedGeometry(), l.B() + 6);
    const uint32_t B = l.B();
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        rig::Placement placement;
        for (int d = 0; d < 4; ++d) {
            const size_t dd = static_cast<size_t>(d);
            const std::vector<uint32_t> want = gbbmtest::Model(l)(d, bad[dd], B + 6);
            placement[dd] = want;
            const sim::SimNandDevice& dv = r.dev(d);
            for (uint32_t n = 0; n < B; ++n)
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = dv.PageData(want[n], p);
                    if (!have || std::memcmp(have, image.Page(n, p), rig::kPageBytes) != 0) {
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                               std::to_string(p) + " not on block " + std::to_string(want[n]) + "\n";
                        p = rig::kPages;
                    }
                }
            // The first UPCB names the second, the second the first, the LPCB the second LPCB.
            const uint32_t upcb1 = want[B + 2], upcb2 = want[B + 3], lpcb1 = want[B + 4], lpcb2 = want[B + 5];
            struct Head {
                uint32_t block;
                const char* sig;
                uint32_t names;
            };
            for (const Head& h : {Head{upcb1, "ULOCKPCH", upcb2}, Head{upcb2, "ULOCKPCH", upcb1}, Head{lpcb1, "LOCKPCHD", lpcb2}}) {
                const uint8_t* page = dv.PageData(h.block, 0);
                if (!page || std::memcmp(page, h.sig, 8) != 0 || page[8] != 1 || page[9] != 0 ||
                    (page[10] | (page[11] << 8)) != static_cast<int>(h.names))
                    out += "DUT " + std::to_string(d) + " block " + std::to_string(h.block) + " lacks its header\n";
            }
            // The EPIA page in sectors 2-3 of both UPCBs' page 0.
            for (uint32_t b : {upcb1, upcb2}) {
                const uint8_t* page = dv.PageData(b, 0);
                if (!page || page[1024] != 1 || page[1029] != 0x20 || page[1536] != 1)
                    out += "DUT " + std::to_string(d) + " block " + std::to_string(b) + " lacks the EPIA page\n";
            }
        }
        out += r.WrittenOutside(placement, 0xF);
        const std::string v = r.UnexpectedViolations();
        if (!v.empty()) out += "violations:\n" + v;
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ(nandjob::kExitPass, rep.status);
    for (const auto& s : rep.sockets) EXPECT_TRUE(s.passed);
    for (const auto& op : rep.operations)
        if (op.raised) ADD_FAILURE() << op.name << " raised: " << op.error.message;
    EXPECT_EQ("", out);
    if (!out.empty()) {
        for (const auto& n : rep.notes) std::cerr << "note: " << n << "\n";

        for (const auto& n : rep.evtlog) std::cerr << "log: " << n << "\n";
    }
}

}  // namespace
