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
#include "sim/TestDevices.h"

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

// "Samsung GBBM2_UPCB" with "LPCB location in image file" 1 through the
// whole algorithm, on 128-block 8-bit devices of 512 + 16 and of 2048 + 64
// bytes per page (32 pages per block), programmed and verified from a window
// over the whole image as the runner hands it.  On 2048-byte pages the
// image's last block is the LPCB's source: it holds data, the job passes,
// and the LPCB's page 0 carries its sectors 2-3 and spare pieces 2-3.  On
// 512-byte pages the location plays no part: the LPCB's pages 2-3 are the
// image's pages 2-3 of the LPCB's own job block.
struct UpcbGeometry {
    const char* name;
    uint32_t main, spare;
};

class UpcbLocationJob : public ::testing::TestWithParam<UpcbGeometry> {};

TEST_P(UpcbLocationJob, LpcbFromTheLocation) {
    const UpcbGeometry& g = GetParam();
    const uint32_t D = 128, P = 32, page_bytes = g.main + g.spare, block_bytes = P * page_bytes;
    gbbmtest::Layout l;
    l.D = l.img = D;
    l.L = 10;
    l.R = 114;
    l.N = 14;
    const uint32_t B = l.B();  // 114: data blocks 0-113, control blocks 114-116
    const std::array<std::vector<uint32_t>, 4> bad = {{{3}, {114, 127}, {}, {12, 115}}};

    DEVPARMS parms = sim::testdev::SmPathDevParms;
    parms.NumSectors = D;
    parms.DevSizeBytes = D * block_bytes;
    StdNandParamsPins params = sim::testdev::SmPathParams;
    params.DevBlocks = params.Blocks = D;
    params.PagesPerBlock = P;
    params.BlkBadMax = l.N - 3;
    params.PageMainBytes = g.main;
    params.PageSpareBytes = g.spare;
    std::vector<DEVSECTORS> sectors(D);
    for (uint32_t i = 0; i < D; ++i) {
        sectors[i].FirstByte = i * block_bytes;
        sectors[i].LastByte = (i + 1) * block_bytes - 1;
    }
    rigtest::SchemeCase c("Upcb", 0x1c);
    gbbmtest::Settings(c, l).Set("LPCB location in image file", 1);
    rig::Options o;
    o.scheme = 0x1c;
    o.settings = c.settings;
    // The control pages are the scheme's: their spare byte 0 holds a page
    // number on 512-byte pages, so the image's marks are not checked here.
    o.settings.emplace_back("Check BB Marker In DataFile", 0);
    o.bad = bad;
    o.parms = &parms;
    o.params = &params;
    o.sectors = sectors.data();
    o.configure = [&](int, sim::SimNandConfig& cfg) {
        cfg.blocks = D;
        cfg.pages_per_block = P;
        cfg.main_words = g.main;
        cfg.spare_words = g.spare;
        cfg.bb_mark_pages = sim::BadBlockMarkPages(parms.DevFlags, P);
    };
    rig::Rig r(o);
    r.host().SetBlockFlagCount(D);
    // Data in the job's blocks and, on 2048-byte pages, in the image's last
    // block; the blocks between erased (on 512-byte pages the last block
    // too: data there is no job's and would be refused).
    const bool large = g.main == 2048;
    std::vector<uint8_t> image(static_cast<size_t>(D) * block_bytes, 0xFF);
    uint32_t x = 0x1C0DE;
    for (uint32_t b = 0; b < D; ++b) {
        if (b >= B + 3 && (b + 1 < D || !large)) continue;
        for (size_t i = 0; i < block_bytes; ++i) {
            x = x * 1103515245u + 12345u;
            image[b * block_bytes + i] = static_cast<uint8_t>(x >> 16);
        }
    }
    r.host().SetImage(image);
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.ImageOffsetSet(0);
    w.beg_block = 0;
    w.num_blocks = D;
    w.src_kind = IPI_SRC_BUFFER;
    w.stream_pos = IPI_STREAM_POS_NONE;

    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(w)) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(w)) << r.Errors();
    auto page_of = [&](uint32_t block, uint32_t page) { return &image[block * block_bytes + page * page_bytes]; };
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const std::vector<uint32_t> at = gbbmtest::Model(l)(d, bad[size_t(d)], B + 3);
        for (uint32_t n = 0; n < B; ++n)
            for (uint32_t p = 0; p < P; ++p) {
                const uint8_t* have = r.dev(d).PageData(at[n], p);
                ASSERT_TRUE(have && std::memcmp(have, page_of(n, p), page_bytes) == 0) << "block " << n << " page " << p;
            }
        const uint32_t lpcb = at[B + 2];
        const uint8_t* head = r.dev(d).PageData(lpcb, 0);
        ASSERT_NE(nullptr, head);
        EXPECT_EQ(0, std::memcmp(head, "LOCKPCHD", 8));
        if (large) {
            const uint8_t* src = page_of(D - 1, 0);
            EXPECT_EQ(0, std::memcmp(head + 1024, src + 1024, 1024)) << "sectors 2-3";
            EXPECT_EQ(0, std::memcmp(head + 2048 + 32, src + 2048 + 32, 32)) << "spare pieces 2-3";
        } else {
            for (uint32_t p : {2u, 3u}) {
                const uint8_t* have = r.dev(d).PageData(lpcb, p);
                EXPECT_TRUE(have && std::memcmp(have, page_of(B + 2, p), page_bytes) == 0) << "page " << p;
            }
        }
    }
    EXPECT_EQ("", r.UnexpectedViolations());

    // A read-back (socket 1, DUT 3) stores the LPCB's pages where its image
    // data came from: the image's last block, or its own job block.
    std::vector<uint8_t> back(image.size(), 0xFF);
    ImagePageInfo rw = w;
    rw.beg_data_p = back.data();
    rw.end_data_p = back.data() + back.size() - 1;
    EXPECT_EQ(OP_PASS, r.Read(rw)) << r.Errors();
    const uint32_t lpcb = gbbmtest::Model(l)(3, bad[3], B + 3)[B + 2];
    const uint32_t into = large ? D - 1 : B + 2;
    for (uint32_t p : {0u, large ? 1u : 2u}) {
        const uint8_t* dev = r.dev(3).PageData(lpcb, p);
        ASSERT_NE(nullptr, dev) << p;
        EXPECT_EQ(0, std::memcmp(dev, &back[into * block_bytes + p * page_bytes], page_bytes)) << "page " << p;
    }
}

void PrintTo(const UpcbGeometry& g, std::ostream* os) { *os << g.name; }

INSTANTIATE_TEST_SUITE_P(Gbbm, UpcbLocationJob,
                         ::testing::Values(UpcbGeometry{"Pages512", 512, 16}, UpcbGeometry{"Pages2048", 2048, 64}),
                         [](const ::testing::TestParamInfo<UpcbGeometry>& i) { return std::string(i.param.name); });

}  // namespace
