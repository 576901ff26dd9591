// One whole-device run per FPGA path, with every check of what a user gets
// made on that one run (a whole-device run is millions of bus cycles, so
// each path gets exactly one), plus the runner's job on the same path:
//
// - "Skip Bad Blocks" over the whole device (the definition's part with 256
//   blocks, to keep the run short): four DUTs with their own bad blocks, one
//   of them with the definition's maximum so that its last image block lands
//   on the last device block, a few image blocks the host leaves out of the
//   job, and the image's blank tail past the blocks the scheme places.  Program and verify pass with no failure report, no error, no
//   violation of the device or board models and no protocol error; every
//   flagged image block is on its device block page for page, and every
//   other good block is still erased.
// - "None" at both ends of the device: the host leaves the bad blocks out;
//   image block n is on device block n up to the last one.
// - The runner's job (erase, blank check, program, verify, read back every
//   socket): it passes, every socket reads back the image, Super-Boost
//   streams it, and every device holds the image where the model says, so
//   the paths leave identical devices.  On the processor path also with the
//   test definition on the standard FPGA.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "job_options.h"
#include "report.h"
#include "rig.h"
#include "rig/Models.h"
#include "rig/Rig.h"

namespace {

using rig::Path;

const uint32_t kDevice = 256;

std::vector<uint32_t> WithMaximum() {
    // 20 bad blocks, the definition's maximum: 236 image blocks take every
    // good block up to 255.
    std::vector<uint32_t> v = {1, 2, kDevice - 6};
    for (uint32_t b = 25; v.size() < rig::kSkipReserve; b += 11) v.push_back(b);
    return v;
}

const std::array<std::vector<uint32_t>, 4> kBad = {{{3, 125}, {7, 8, 225}, {}, WithMaximum()}};
const uint32_t kPlaced = kDevice - rig::kSkipReserve;
// Image blocks the host leaves out of the program and verify.
const uint32_t kLeftOut[] = {10, 127, kPlaced - 2};

void SkipOverTheWholeDevice(Path path) {
    rig::Options o;
    o.path = path;
    o.scheme = rig::kSchemeSkip;
    o.bad = kBad;
    o.blocks = kDevice;
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (int d = 0; d < 4; ++d) ASSERT_EQ(r.dev(d).config().blocks, kDevice);
    r.MakeImage(kDevice, 0x5EED, kPlaced);
    for (uint32_t b : kLeftOut) r.host().BlockFlagSet(1, b, false);
    const rig::Placement placement = rig::Expected(rig::SkipModel(), kBad, kPlaced);
    ASSERT_EQ(placement[3][kPlaced - 1], kDevice - 1);

    ASSERT_EQ(r.Program(r.Window(0, kDevice)), OP_PASS) << r.Errors();
    EXPECT_EQ(r.Verify(r.Window(0, kDevice)), OP_PASS) << r.Errors();
    EXPECT_TRUE(r.host().fail_reports.empty());
    EXPECT_EQ(r.Errors(), "");
    EXPECT_EQ(r.UnexpectedViolations(), "");
    EXPECT_TRUE(r.board().violations.empty());
    EXPECT_EQ(r.ProtocolErrors(), 0u);
    EXPECT_EQ(r.CompareDevices(0, kPlaced, 0xF, &placement), "");
    EXPECT_EQ(r.WrittenOutside(placement), "");
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : kLeftOut) EXPECT_TRUE(r.dev(d).IsPageErased(placement[d][b], 0)) << d << " " << b;
}

void NoneAtBothEnds(Path path) {
    rig::Options o;
    o.path = path;
    o.scheme = rig::kSchemeNone;
    o.bad = {{{3, 1020}, {5}, {}, {1, 2, 1018}}};
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    // Data in the first and the last eight blocks only (the rest is never
    // handed in).
    r.MakeImage(rig::kBlocks, 0xD0E, 8);
    std::copy(r.image.begin(), r.image.begin() + 8 * rig::kBlockBytes, r.image.end() - 8 * rig::kBlockBytes);
    r.SetImage(r.image);
    // The host leaves out of the job every block bad on some socket.
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : r.Bad(d)) r.host().BlockFlagSet(1, b, false);
    for (uint32_t first : {0u, rig::kBlocks - 8}) {
        ASSERT_EQ(r.Program(r.Window(first, 8)), OP_PASS) << r.Errors();
        EXPECT_EQ(r.Verify(r.Window(first, 8)), OP_PASS) << r.Errors();
        EXPECT_EQ(r.CompareDevices(first, first + 8), "");
    }
    EXPECT_TRUE(r.host().fail_reports.empty());
    EXPECT_EQ(r.UnexpectedViolations(), "");
    EXPECT_TRUE(r.board().violations.empty());
    rig::Placement ends;
    for (int d = 0; d < 4; ++d) {
        ends[d].assign(rig::kBlocks, rig::kNoBlock);
        for (uint32_t b = 0; b < 8; ++b) ends[d][b] = b;
        for (uint32_t b = rig::kBlocks - 8; b < rig::kBlocks; ++b) ends[d][b] = b;
    }
    EXPECT_EQ(r.WrittenOutside(ends), "");
}

// The runner's job of the sample image with read-back, as
// `nandjob -q --no-layout --fpga F --device D --sample-blocks 24 --read`.
void RunnerJob(const char* fpga, const char* device) {
    SCOPED_TRACE(std::string(fpga) + " FPGA, " + device + " device");
    const char* argv[] = {"nandjob", "-q", "--no-layout", "--fpga", fpga, "--device", device,
                          "--sample-blocks", "24", "--read"};
    std::ostringstream text;
    int status = 0;
    const std::optional<nandjob::JobOptions> o =
        nandjob::ParseCommandLine(static_cast<int>(std::size(argv)), argv, text, &status);
    ASSERT_TRUE(o);
    const nandjob::Image image = nandjob::SampleImage(nandjob::ServedGeometry(), 24);
    std::array<std::vector<uint32_t>, 4> bad;  // by DUT
    for (int s = 1; s <= 4; ++s) bad[rig::DutOfSocket(s)] = o->bad_blocks[s - 1];
    const rig::Placement placement = rig::Expected(rig::SkipModel(), bad, 24);
    std::string devices;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        for (int d = 0; d < 4; ++d)
            for (uint32_t n = 0; n < 24; ++n)
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = r.dev(d).PageData(placement[d][n], p);
                    if (!have || !std::equal(have, have + rig::kPageBytes, image.Page(n, p))) {
                        devices += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                                   std::to_string(p) + " differs\n";
                        p = rig::kPages;
                        n = 24;
                    }
                }
        devices += r.WrittenOutside(placement);
        devices += r.UnexpectedViolations();
    };
    const nandjob::JobReport report = nandjob::RunJob(*o, image, hooks);
    nandjob::PrintSummary(report, *o, text);
    const std::string out = text.str();
    EXPECT_EQ(report.status, nandjob::kExitPass) << out;
    size_t matches = 0;
    for (size_t at = out.find("read back: matches the image"); at != std::string::npos;
         at = out.find("read back: matches the image", at + 1))
        ++matches;
    EXPECT_EQ(matches, 4u) << out;
    if (std::string(fpga) == "super-boost") {
        EXPECT_NE(out.find("(image streamed)"), std::string::npos) << out;
    }
    EXPECT_EQ(devices, "");
}

}  // namespace

TEST(WholeDevice, Processor) {
    SkipOverTheWholeDevice(Path::kProcessor);
    NoneAtBothEnds(Path::kProcessor);
    RunnerJob("standard", "served");
    RunnerJob("standard", "test");
}

TEST(WholeDevice, StateMachine) {
    SkipOverTheWholeDevice(Path::kStateMachine);
    NoneAtBothEnds(Path::kStateMachine);
    RunnerJob("accelerated", "test");
}

TEST(WholeDevice, SuperBoost) {
    SkipOverTheWholeDevice(Path::kSuperBoost);
    NoneAtBothEnds(Path::kSuperBoost);
    RunnerJob("super-boost", "test");
}
