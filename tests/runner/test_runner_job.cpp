// Whole jobs through the runner, checked on what a user gets: the exit
// status, the summary, the event log and the nanddump-layout dumps of the
// four sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "RunnerSupport.h"
#include "geometry.h"
#include "image_file.h"
#include "job_options.h"

namespace {

using runnertest::CommandResult;
using runnertest::Contains;
using runnertest::ReadBytes;
using runnertest::RunNandJobOn;
using runnertest::ScratchDir;

// The jobs run on the served part with fewer blocks (the dumps are whole
// devices); the default run keeps the whole part.
const uint32_t kBlocks = 128;
const nandjob::Geometry G = [] {
    nandjob::Geometry g = nandjob::ServedGeometry();
    g.blocks = kBlocks;
    return g;
}();

CommandResult RunNandJob(std::vector<std::string> args) { return RunNandJobOn(kBlocks, std::move(args)); }

// The block-th block of a dump.
std::vector<uint8_t> DumpBlock(const std::vector<uint8_t>& dump, uint32_t block) {
    const size_t at = static_cast<size_t>(block) * G.block_bytes();
    if (dump.size() < at + G.block_bytes()) return {};
    return std::vector<uint8_t>(dump.begin() + static_cast<std::ptrdiff_t>(at),
                                dump.begin() + static_cast<std::ptrdiff_t>(at + G.block_bytes()));
}

std::vector<uint8_t> ImageBlock(const nandjob::Image& image, uint32_t block) {
    const uint8_t* p = image.Page(block, 0);
    return std::vector<uint8_t>(p, p + G.block_bytes());
}

bool Erased(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// The n-th good block (from 0) of a device with the given bad blocks.
uint32_t NthGood(const std::vector<uint32_t>& bad, uint32_t n) {
    for (uint32_t b = 0;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (n-- == 0) return b;
    }
}

std::string SocketLine(const std::string& out, int socket) {
    const std::string key = "  socket " + std::to_string(socket) + ": ";
    const size_t at = out.find(key);
    if (at == std::string::npos) return "";
    return out.substr(at, out.find('\n', at) - at);
}

TEST(RunnerJob, TheDefaultRunPassesOnFourSocketsWellUnderAMinute) {
    const auto t0 = std::chrono::steady_clock::now();
    CommandResult r = runnertest::RunNandJob({});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LT(seconds, 30.0);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(SocketLine(r.out, s), "  socket " + std::to_string(s) + ": PASS") << r.out;
    }
    EXPECT_TRUE(Contains(r.out, "results  : Initialize pass, PowerUp pass, Erase OP_PASS, BlankCheck OP_PASS, "
                                "Program OP_PASS, Verify OP_PASS, PowerDown pass"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "Bad blocking scheme = Skip Bad Blocks")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Skt1 bad blocks=")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Result: PASS")) << r.out;
    EXPECT_TRUE(Contains(r.err, "nandjob: Program ...")) << r.err;
}

TEST(RunnerJob, SkipBadBlocksPutsEachImageBlockOnTheNthGoodBlockOfItsSocket) {
    ScratchDir dir;
    const std::array<std::vector<uint32_t>, 4> bad = {{{3, 5}, {}, {17, 18, 40}, {9, 10, 11, 101}}};
    CommandResult r = RunNandJob({"-q", "--dump", dir.path(), "--sample-blocks", "48", "--bad-blocks", "1:3,5",
                                  "--bad-blocks", "3:17,18,40", "--bad-blocks", "4:9-11,101"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nandjob::Image image = nandjob::SampleImage(G, 48);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<uint8_t> dump = ReadBytes(dir.File("socket" + std::to_string(s) + ".bin"));
        ASSERT_EQ(dump.size(), G.device_bytes());
        const std::vector<uint32_t>& b = bad[static_cast<size_t>(s - 1)];
        std::vector<bool> holds(G.blocks, false);
        for (uint32_t n = 0; n < image.blocks; ++n) {
            const uint32_t d = NthGood(b, n);
            holds[d] = true;
            ASSERT_EQ(DumpBlock(dump, d), ImageBlock(image, n)) << "image block " << n << " on device block " << d;
        }
        // Everything else is erased, but for the factory marks of the bad
        // blocks, which nothing wrote over.
        for (uint32_t d = 0; d < G.blocks; ++d) {
            if (holds[d]) continue;
            const std::vector<uint8_t> blk = DumpBlock(dump, d);
            const bool is_bad = std::find(b.begin(), b.end(), d) != b.end();
            ASSERT_EQ(Erased(blk), !is_bad) << "device block " << d;
        }
    }
    EXPECT_TRUE(Contains(r.out, "image block -> device block: 0-2 -> 0-2, 3 -> 4, 4-47 -> 6-49")) << r.out;
}

TEST(RunnerJob, NoneKeepsImageBlocksAtTheirOwnNumbers) {
    ScratchDir dir;
    // Bad blocks beyond the image: "None" would write straight over them.
    CommandResult r = RunNandJob({"-q", "--scheme", "None", "--dump", dir.path(), "--sample-blocks", "32",
                                  "--bad-blocks", "1:40,41", "--bad-blocks", "2:100", "--bad-blocks", "4:120",
                                  "--ops", "program,verify"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Bad blocking scheme = None")) << r.out;
    const nandjob::Image image = nandjob::SampleImage(G, 32);
    for (int s = 1; s <= 4; ++s) {
        const std::vector<uint8_t> dump = ReadBytes(dir.File("socket" + std::to_string(s) + ".bin"));
        for (uint32_t n = 0; n < image.blocks; ++n)
            ASSERT_EQ(DumpBlock(dump, n), ImageBlock(image, n)) << "socket " << s << " block " << n;
        ASSERT_TRUE(Erased(DumpBlock(dump, image.blocks)));
    }
}

// The three paths' jobs, with read-back, are in tests/rig/test_whole_device.cpp.

TEST(RunnerJob, WindowsOfAFewBlocksGiveTheSameDevices) {
    ScratchDir one, split;
    CommandResult a = RunNandJob({"--no-layout", "--sample-blocks", "12", "--dump", one.path()});
    CommandResult b = RunNandJob({"--no-layout", "--sample-blocks", "12", "--window-blocks", "5", "--dump", split.path()});
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    EXPECT_TRUE(Contains(b.err, "nandjob: program: blocks 10-11 of 12")) << b.err;
    for (int s = 1; s <= 4; ++s) {
        const std::string f = "socket" + std::to_string(s) + ".bin";
        EXPECT_TRUE(ReadBytes(one.File(f)) == ReadBytes(split.File(f))) << f;
    }
}

TEST(RunnerJob, AFailingSocketAmongPassingOnes) {
    ScratchDir dir;
    // Socket 2 has no bad blocks, so image block 10 is its device block 10.
    CommandResult r = RunNandJob({"-q", "--dump", dir.path(), "--sample-blocks", "16", "--fault", "2:program-fail:10:5"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(SocketLine(r.out, 2), "  socket 2: FAIL") << r.out;
    for (int s : {1, 3, 4}) EXPECT_EQ(SocketLine(r.out, s), "  socket " + std::to_string(s) + ": PASS") << r.out;
    EXPECT_TRUE(Contains(r.out, "failure report: PROGRAM socket(s) 2 ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Program OP_PROGRAM_FAIL, Verify out")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Result: FAIL (a socket failed)")) << r.out;
    // The passing sockets hold the whole image.
    const nandjob::Image image = nandjob::SampleImage(G, 16);
    const std::vector<uint32_t> bad1 = {3, 5};
    const std::vector<uint8_t> dump1 = ReadBytes(dir.File("socket1.bin"));
    for (uint32_t n = 0; n < image.blocks; ++n) ASSERT_EQ(DumpBlock(dump1, NthGood(bad1, n)), ImageBlock(image, n));
}

TEST(RunnerJob, TheHostAnsweringStopEndsTheOperationFailed) {
    CommandResult r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "16", "--on-fail", "stop", "--fault",
                                  "2:program-fail:10:5"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "OP_PROGRAM_FAIL")) << r.out;
    EXPECT_TRUE(Contains(r.out, "host answered stop")) << r.out;
    EXPECT_TRUE(Contains(r.out, "note: Program did not pass")) << r.out;
}

TEST(RunnerJob, BitFlipsWithinTheAllowancePassAndOneOverFailsThatSocket) {
    // Socket 3's bad blocks (17, 18, 40) lie above device block 5, so its
    // block 5 holds image block 5.
    // Blank check is left out: it would see the flips on the erased page.
    CommandResult within = RunNandJob({"-q", "--no-layout", "--sample-blocks", "8", "--ops", "erase,program,verify", "--set",
                                       "Error bits allowed in one page=2", "--fault", "3:bit-flips:5:7:100,9000"});
    EXPECT_EQ(within.status, 0) << within.out << within.err;
    CommandResult over = RunNandJob({"-q", "--no-layout", "--sample-blocks", "8", "--ops", "erase,program,verify", "--set",
                                     "Error bits allowed in one page=2", "--fault", "3:bit-flips:5:7:100,9000,16000"});
    EXPECT_EQ(over.status, 1) << over.out << over.err;
    EXPECT_EQ(SocketLine(over.out, 3), "  socket 3: FAIL") << over.out;
    for (int s : {1, 2, 4}) EXPECT_EQ(SocketLine(over.out, s), "  socket " + std::to_string(s) + ": PASS") << over.out;
    EXPECT_TRUE(Contains(over.out, "failure report: VERIFY socket(s) 3 at block 5, page 7 (address 0x00005007)")) << over.out;
    EXPECT_TRUE(Contains(over.out, "Verify blk 5 page 7 - fail Skt3 (3 bit-errors)")) << over.out;
}

TEST(RunnerJob, ReadBackGivesTheImageOfEverySocket) {
    ScratchDir dir;
    CommandResult r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "8", "--read", "--read-dir", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nandjob::Image image = nandjob::SampleImage(G, 8);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(ReadBytes(dir.File("read" + std::to_string(s) + ".bin")) == image.bytes) << "socket " << s;
        EXPECT_TRUE(Contains(r.out, "Read socket " + std::to_string(s))) << r.out;
    }
    EXPECT_TRUE(Contains(r.out, "read back: matches the image")) << r.out;
}

TEST(RunnerJob, AnEmptySocketFailsAloneAndGetsNoDump) {
    ScratchDir dir;
    CommandResult r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "8", "--dump", dir.path(), "--fault", "4:empty"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(SocketLine(r.out, 4), "  socket 4: FAIL (empty socket)") << r.out;
    for (int s : {1, 2, 3}) EXPECT_EQ(SocketLine(r.out, s), "  socket " + std::to_string(s) + ": PASS") << r.out;
    EXPECT_TRUE(ReadBytes(dir.File("socket4.bin")).empty());
    EXPECT_EQ(ReadBytes(dir.File("socket1.bin")).size(), G.device_bytes());
}

TEST(RunnerJob, OnlyTheChosenSocketsTakePart) {
    CommandResult r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "4", "--sockets", "1,3"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(SocketLine(r.out, 2), "  socket 2: does not take part");
    EXPECT_EQ(SocketLine(r.out, 4), "  socket 4: does not take part");
    EXPECT_TRUE(Contains(r.out, "Skt2 bad blocks= <disabled>")) << r.out;
}

TEST(RunnerJob, AnUnknownSchemeIdHandedOnUncheckedIsTheModulesError) {
    CommandResult r = RunNandJob({"-q", "--no-layout", "--unchecked-settings", "--scheme", "0x1FF"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Unsupported Bad block handling type ID=0x1FF")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Result: ERROR")) << r.out;
}

TEST(RunnerJob, TheEventLogAndTheDebugOutputGoToFiles) {
    ScratchDir dir;
    CommandResult r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "4", "--evtlog", dir.File("evt.txt"),
                                  "--debug-file", dir.File("debug.txt")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(Contains(r.out, "Event log (")) << r.out;
    const std::vector<uint8_t> evt = ReadBytes(dir.File("evt.txt"));
    const std::string evt_text(evt.begin(), evt.end());
    EXPECT_TRUE(Contains(evt_text, "Bad blocking scheme = Skip Bad Blocks\n")) << evt_text;
    const std::vector<uint8_t> dbg = ReadBytes(dir.File("debug.txt"));
    const std::string dbg_text(dbg.begin(), dbg.end());
    EXPECT_TRUE(Contains(dbg_text, "StdNand::PowerUp\n")) << dbg_text.substr(0, 400);
}

}  // namespace

namespace {

struct FaultCase {
    const char* fault;
    int socket;          // the socket that fails
    const char* report;  // its failure report
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class RunnerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RunnerFault, FailsItsSocketOnlyWithTheRightReport) {
    const FaultCase& c = GetParam();
    CommandResult r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "4", "--fault", c.fault});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(SocketLine(r.out, s), "  socket " + std::to_string(s) + (s == c.socket ? ": FAIL" : ": PASS")) << r.out;
    EXPECT_TRUE(Contains(r.out, c.report)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunnerFault,
    ::testing::Values(FaultCase{"1:erase-fail:7", 1, "failure report: ERASE socket(s) 1 at block 7 (address 0x00007000)"},
                      FaultCase{"3:wrong-id:1:0xA2", 3, "failure report: ID_CHECK socket(s) 3 at the ID check (address 0x00000000)"},
                      FaultCase{"2:stuck-busy:program", 2, "failure report: PROGRAM socket(s) 2 "},
                      FaultCase{"4:program-fail:2:0", 4, "failure report: PROGRAM socket(s) 4 "}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
