// "Samsung Windows CE style" (0x10): the image one page early, its first
// page and the BBFI in the table block; placement against a model, the BBFI
// pages byte for byte, the page shift, the refusals.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "rig.h"
#include "rig/SchemeTable.h"

namespace {


const uint32_t kSam = 0x10;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;
const uint32_t kTableLogical = D - M - 1;  // 1003
const uint32_t kNo = rig::kNoBlock;

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

struct Expect {
    uint32_t table = 0;
    uint32_t count = 0;
    std::vector<uint32_t> slot;  // per device block, 0xFFFF none
    bool refused = false;
};

Expect Model(const std::vector<uint32_t>& bad) {
    Expect e;
    uint32_t b = D - 1;
    while (Has(bad, b)) {
        ++e.count;
        --b;
    }
    e.table = b;
    uint32_t k = b - 1;
    e.slot.assign(D, 0xFFFF);
    for (uint32_t j = 0; j < D; ++j) {
        if (!Has(bad, j)) continue;
        ++e.count;
        while (Has(bad, k) && e.count <= M) {
            ++e.count;
            --k;
        }
        e.slot[j] = k--;
    }
    e.refused = e.count >= M;
    return e;
}

rig::Model Placement() {
    return [](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        const Expect e = Model(bad);
        std::vector<uint32_t> m(blocks, kNo);
        if (e.refused) return m;
        for (uint32_t b = 0; b < blocks; ++b) m[b] = e.slot[b] != 0xFFFF ? e.slot[b] : b;
        if (blocks > kTableLogical) m[kTableLogical] = e.table;
        return m;
    };
}

const std::array<std::vector<uint32_t>, 4> kBad = {{{}, {5, 1023}, {100, 1022, 1023}, {3}}};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

}  // namespace

namespace {

TEST(SamsungWinCe, BbfiPagesAndThePageShift) {
    rig::Options o;
    o.bad = kBad;
    rig::Rig r(o);
    r.MakeImage(D - M, 3);
    BBMgrPtr s = r.SchemeUp(kSam);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(2u, s->GetBadBlockMarkOffset());
    // The worked example: bad blocks 5 and 1023.
    const Expect ex = Model(kBad[1]);
    EXPECT_EQ(1022u, ex.table);
    EXPECT_EQ(1021u, ex.slot[5]);
    EXPECT_EQ(1020u, ex.slot[1023]);
    EXPECT_EQ(3u, ex.count);
    const rig::Placement want = rig::Expected(Placement(), kBad, D - M);
    EXPECT_EQ(want, r.Translate(*s, D - M));
    EXPECT_EQ(D - M, s->NumBlocksProgGet());

    ImagePageInfo w = r.Window(0, D - M);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    const uint8_t* page0 = r.ImagePage(0, 0);
    for (uint32_t p = 0; p < 3; ++p) {
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(kTableLogical, p, mode, data, w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " page " << p);
            if (p == 0) {
                EXPECT_EQ(0, std::memcmp(page0, data[d], rig::kPageBytes));
                continue;
            }
            const Expect e = Model(kBad[size_t(d)]);
            std::vector<uint8_t> want(rig::kPageBytes, 0xFF);
            // Slots 1024 (p - 1) .. of the count and the blocks.
            for (uint32_t i = 0; i < 1024; ++i) {
                const uint32_t t = 1024 * (p - 1) + i;
                if (t > D) break;
                const uint32_t v = t == 0 ? e.count : e.slot[t - 1];
                want[2 * i] = static_cast<uint8_t>(v);
                want[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
            if (p == 1) {
                std::copy(page0 + rig::kMainBytes, page0 + rig::kPageBytes, want.begin() + rig::kMainBytes);
                make_ecc_512(want.data());
                std::copy(ecc_gen, ecc_gen + 3, want.begin() + rig::kMainBytes + 8);
            }
            EXPECT_EQ(0, std::memcmp(want.data(), data[d], rig::kPageBytes));
        }
    }
    // The image one page early.
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(5, 0, mode, data, w); }));
    EXPECT_EQ(0, std::memcmp(r.ImagePage(5, 1), data[0], rig::kPageBytes));
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(kTableLogical - 1, rig::kPages - 1, mode, data, w); }));
    EXPECT_EQ(0, std::memcmp(r.ImagePage(kTableLogical, 0), data[0], rig::kPageBytes));
    // The last page of a window's last block: the image page after it.
    ImagePageInfo w2 = r.Window(0, 10);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(9, rig::kPages - 1, mode, data, w2); })) << r.Errors();
    EXPECT_EQ(0, std::memcmp(r.ImagePage(10, 0), data[0], rig::kPageBytes));
}

// A page beyond the table block's BBFI is refused with the line the host
// shows it with.
TEST(SamsungWinCe, PageBeyondTheBbfiCarriesItsLine) {
    rig::Rig r;
    r.MakeImage(D - M, 3);
    BBMgrPtr s = r.SchemeUp(kSam);
    ASSERT_TRUE(s) << r.Errors();
    ImagePageInfo w = r.Window(0, D - M);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_FALSE(r.Run([&] { s->PageDataGet(kTableLogical, rig::kPages, mode, data, w); }));
    ASSERT_EQ(1u, r.host().errors.size());
    EXPECT_EQ(unsigned(EXC_GENERAL), r.host().errors[0].code);
    EXPECT_EQ("Bad pBFFI", r.host().errors[0].message);
    EXPECT_EQ("..\\BBMgr_SamMS", r.host().errors[0].file);
    EXPECT_EQ(534, r.host().errors[0].line);
}

// Ten listed blocks at the top of the device count twice: the socket is
// refused and gets no device block.
TEST(SamsungWinCe, TooManyCountedRefusesTheSocket) {
    rig::Options o;
    o.bad = {{{}, {}, Range(1014, 10), {}}};
    rig::Rig r(o);
    r.MakeImage(2, 3);
    BBMgrPtr s = r.SchemeUp(kSam);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_TRUE(r.Logged("Number of bad blocks exceeds maximum on dut2"));
    ASSERT_EQ(1u, r.host().fail_reports.size());
    EXPECT_EQ(0x4, r.host().fail_reports[0].mask);
    EXPECT_EQ(rig::Expected(Placement(), o.bad, 50), r.Translate(*s, 50));
    EXPECT_EQ(kNo, r.Translate(*s, 50)[2][7]);
}

// An image shorter than D - M blocks is valid: the page after its last
// block, past the image's end, reads as erased.  A page the host should
// have and does not deliver is still an error.
TEST(SamsungWinCe, PageAfterAShortImageReadsErased) {
    rig::Rig r;
    r.MakeImage(10, 3);
    BBMgrPtr s = r.SchemeUp(kSam);
    ASSERT_TRUE(s) << r.Errors();
    ImagePageInfo w = r.Window(0, 10);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(9, rig::kPages - 1, mode, data, w); })) << r.Errors();
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(std::all_of(data[d], data[d] + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; })) << d;
    // The rest of the last block is the image's, one page early.
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(9, rig::kPages - 2, mode, data, w); })) << r.Errors();
    EXPECT_EQ(0, std::memcmp(r.ImagePage(9, rig::kPages - 1), data[0], rig::kPageBytes));

    // The host says the image has 20 blocks but delivers 10.
    r.host().SetInfoString(18, std::to_string(20u * rig::kBlockBytes));
    EXPECT_FALSE(r.Run([&] { s->PageDataGet(9, rig::kPages - 1, mode, data, w); }));
    EXPECT_EQ("Image page after the window could not be read", r.LastError());
}

// The whole algorithm with a 100-block image on four devices: every image
// page one page early on its block, the last page of block 99 left erased,
// the table block not reached, nothing else written.
TEST(SamsungWinCe, ShortImageJobOnFourDevices) {
    rig::Options o;
    o.scheme = kSam;
    o.bad = {{{}, {5, 1023}, {40, 99}, {3}}};
    // The scheme reads the factory marks at spare byte 2, where the
    // devices it serves carry them.
    o.configure = [](int, sim::SimNandConfig& c) { c.bb_mark_offset = 2; };
    rig::Rig r(o);
    const uint32_t n = 100;
    r.MakeImage(n, 11);
    // The device's mark (spare byte 2) erased on the image pages that land
    // on device pages 0, 1 and the last: image pages 1, 2 and 0.
    std::vector<uint8_t> image = r.image;
    for (uint32_t b = 0; b < n; ++b)
        for (uint32_t p : {0u, 1u, 2u}) image[rig::Rig::Offset(b, p) + rig::kMainBytes + 2] = 0xFF;
    r.SetImage(image);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, n))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, n))) << r.Errors();
    const rig::Placement at = rig::Expected(Placement(), o.bad, n);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        for (uint32_t b = 0; b < n; ++b) {
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                const uint8_t* got = r.dev(d).PageData(at[size_t(d)][b], p);
                if (p + 1 == rig::kPages && b + 1 == n) {
                    EXPECT_TRUE(got == nullptr ||
                                std::all_of(got, got + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; }))
                        << "block " << b << " page " << p;
                    continue;
                }
                const uint8_t* want = p + 1 < rig::kPages ? r.ImagePage(b, p + 1) : r.ImagePage(b + 1, 0);
                ASSERT_TRUE(got != nullptr && std::memcmp(got, want, rig::kPageBytes) == 0)
                    << "block " << b << " page " << p;
            }
        }
        EXPECT_EQ("", r.WrittenOutside(at, static_cast<uint8_t>(1u << d)));
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

// The same through the job runner: a 100-block image file, erase, blank
// check, program and verify on four sockets whose devices carry their
// factory marks at spare byte 2, where the scheme reads them; every socket
// passes with the image one page early on its blocks 0-99 (or their
// replacements), the last page of block 99 erased, nothing else written.
TEST(SamsungWinCe, RunnerJobWithAShortImage) {
    const uint32_t n = 100;
    const std::array<std::vector<uint32_t>, 4> bad = {{{}, {5, 1023}, {40, 99}, {3}}};  // by DUT
    nandjob::JobOptions o;
    o.scheme = kSam;
    o.layout = false;
    o.progress = false;
    o.factory_mark_byte = 2;
    o.bad_blocks_given = true;
    for (int d = 0; d < 4; ++d) o.bad_blocks[size_t(rig::SocketOfDut(d) - 1)] = bad[size_t(d)];
    const nandjob::Image image = nandjob::SampleImage(nandjob::ServedGeometry(), n);
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        const rig::Placement at = rig::Expected(Placement(), bad, n);
        for (int d = 0; d < 4; ++d) {
            for (uint32_t b = 0; b < n; ++b)
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = r.dev(d).PageData(at[size_t(d)][b], p);
                    const bool last = p + 1 == rig::kPages && b + 1 == n;
                    const uint8_t* want = last ? nullptr : p + 1 < rig::kPages ? image.Page(b, p + 1) : image.Page(b + 1, 0);
                    const bool same = want ? have && std::memcmp(have, want, rig::kPageBytes) == 0
                                           : !have || std::all_of(have, have + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; });
                    if (!same) {
                        out += "DUT " + std::to_string(d) + " block " + std::to_string(b) + " page " + std::to_string(p) + "\n";
                        p = rig::kPages;
                        b = n;
                    }
                }
        }
        out += r.WrittenOutside(at, 0xF);
        const std::string v = r.UnexpectedViolations();
        if (!v.empty()) out += "violations:\n" + v;
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ(nandjob::kExitPass, rep.status) << rep.cause;
    for (const auto& sk : rep.sockets) EXPECT_TRUE(sk.passed);
    for (const auto& op : rep.operations)
        if (op.raised) ADD_FAILURE() << op.name << " raised: " << op.error.message;
    EXPECT_EQ("", out);
}

}  // namespace
