// What a production engineer meets: an image the scheme cannot place is
// refused before anything is erased, the summary names the cause of a
// failure, the exit status tells device failures from module errors, the
// report survives an output that cannot be written, dumps read back as
// nanddump lays them out, an interrupt ends the job cleanly, and every
// setting the module looks up is one the runner knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "RunnerSupport.h"
#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "job_options.h"
#include "rig.h"
#include "scheme_catalogue.h"
#include "settings_input.h"

namespace {

using runnertest::CommandResult;
using runnertest::Contains;
using runnertest::ReadBytes;
using runnertest::RunNandJob;
using runnertest::ScratchDir;
using runnertest::WriteBytes;

const nandjob::Geometry G = nandjob::ServedGeometry();

std::string ResultLine(const std::string& out) {
    const size_t at = out.find("\nResult: ");
    return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

nandjob::JobOptions Options(std::vector<std::string> args) {
    args.insert(args.begin(), "nandjob");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    int status = 0;
    auto o = nandjob::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, &status);
    EXPECT_TRUE(o.has_value());
    return o ? *o : nandjob::JobOptions();
}

// A reader of nanddump's layout as a user would write one: the file is
// page after page of main bytes then spare bytes.
struct DumpReader {
    std::vector<uint8_t> bytes;
    uint32_t main, spare, pages_per_block;
    uint32_t Blocks() const { return static_cast<uint32_t>(bytes.size() / ((main + spare) * size_t(pages_per_block))); }
    const uint8_t* Main(uint32_t block, uint32_t page) const {
        return bytes.data() + (size_t(block) * pages_per_block + page) * (main + spare);
    }
    const uint8_t* Spare(uint32_t block, uint32_t page) const { return Main(block, page) + main; }
};

// ---- The early refusal ----

struct DeviceCounts {
    uint64_t erases = 0, programs = 0;
};

nandjob::JobReport RunCounting(const nandjob::JobOptions& o, const nandjob::Image& image, DeviceCounts* counts) {
    nandjob::JobHooks hooks;
    hooks.after_job = [counts](nandjob::Rig& rig, const nandjob::JobReport&) {
        for (int s = 1; s <= 4; ++s)
            if (rig.device(s)) {
                counts->erases += rig.device(s)->counters().erases;
                counts->programs += rig.device(s)->counters().programs;
            }
    };
    return nandjob::RunJob(o, image, hooks);
}

TEST(RunnerRefusal, AnImageTheSchemeCannotPlaceIsRefusedAfterPowerUpWithNothingErased) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        uint32_t data_block;   // the last image block holding data
        const char* message;
    } cases[] = {
        {"the whole device's worth of sample", {"--sample-blocks", "1024"}, 1023,
         "Image block 1004 holds data, but the bad block scheme places only 1004 blocks on the device"},
        {"data in one block past the scheme's count", {}, 1010,
         "Image block 1010 holds data, but the bad block scheme places only 1004 blocks on the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nandjob::JobOptions o = Options(c.args);
        nandjob::Image image;
        if (c.args.empty()) {
            // An image of the device's size, erased but for block 0 and one
            // block the scheme does not reach.
            std::vector<uint8_t> bytes(G.device_bytes(), 0xFF);
            for (uint32_t b : {0u, c.data_block}) bytes[size_t(b) * G.block_bytes() + 100] = 0x5A;
            image = nandjob::ParseImage(bytes.data(), bytes.size(), G, "full.bin");
        } else {
            image = nandjob::SampleImage(G, o.sample_blocks);
        }
        DeviceCounts counts;
        const nandjob::JobReport r = RunCounting(o, image, &counts);
        EXPECT_EQ(r.status, nandjob::kExitBadInput);
        EXPECT_EQ(r.refusal, c.message);
        EXPECT_EQ(r.scheme_blocks, 1004u);
        std::vector<std::string> names;
        for (const nandjob::OperationRecord& rec : r.operations) names.push_back(rec.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Initialize", "PowerUp", "PowerDown"}));
        EXPECT_EQ(counts.erases, 0u);
        EXPECT_EQ(counts.programs, 0u);
    }
}

TEST(RunnerRefusal, ASocketsOwnDumpFedBackIsRefusedWithTheModulesNumbers) {
    ScratchDir dir;
    // Socket 2 (no bad blocks) programmed with "None" with data in blocks 0
    // and 1010 (erased pages skipped, to keep it quick), then its dump handed
    // back as the image of a "Skip Bad Blocks" job.
    std::vector<uint8_t> bytes(G.device_bytes(), 0xFF);
    for (uint32_t b : {0u, 1010u})
        for (uint32_t i = 0; i < G.main_bytes; i += 7) bytes[size_t(b) * G.block_bytes() + i] = 0x5A;
    WriteBytes(dir.File("sparse.bin"), bytes);
    CommandResult first = RunNandJob({"-q", "--no-layout", "--scheme", "None", "--sockets", "2", "--ops", "program",
                                      "--set", "Skip Free Pages=1", "--image", dir.File("sparse.bin"), "--dump",
                                      dir.path()});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_TRUE(ReadBytes(dir.File("socket2.bin")) == bytes);
    CommandResult again = RunNandJob({"-q", "--no-layout", "--image", dir.File("socket2.bin")});
    EXPECT_EQ(again.status, nandjob::kExitBadInput) << again.out << again.err;
    EXPECT_EQ(ResultLine(again.out),
              "Result: REFUSED before anything was erased (Image block 1010 holds data, but the bad block scheme "
              "places only 1004 blocks on the device)");
    EXPECT_FALSE(Contains(again.out, "  Erase ")) << again.out;
    EXPECT_TRUE(Contains(again.out, "socket 1: NOT RUN (the image was refused)")) << again.out;
}

// ---- The cause on the result line, the reasons, the exit status ----

TEST(RunnerCause, AnImageWithItsOwnBadBlockMarkNamesTheCauseAndTheSettingThatTurnsTheCheckOff) {
    ScratchDir dir;
    nandjob::Image image = nandjob::SampleImage(G, 4);
    // The first spare byte of block 1's last page, where the served device
    // carries its mark, is not erased in the image.
    image.bytes[size_t(1) * G.block_bytes() + size_t(63) * G.page_bytes() + G.main_bytes] = 0x00;
    WriteBytes(dir.File("marked.bin"), image.bytes);
    CommandResult r = RunNandJob({"-q", "--no-layout", "--image", dir.File("marked.bin")});
    EXPECT_EQ(r.status, nandjob::kExitModuleError);
    const std::string result = ResultLine(r.out);
    EXPECT_TRUE(Contains(result, "Result: ERROR (the module raised EXC_GENERAL (553) in Program: m_DataWidth = 8, "))
        << result;
    EXPECT_TRUE(Contains(result, "; the event log says: Datafile has invalid bad block mark: blk=1, page=63 ("))
        << result;
    EXPECT_TRUE(Contains(result, "\"Check BB Marker In DataFile=0\" turns this check off)")) << result;
    CommandResult off = RunNandJob({"-q", "--no-layout", "--image", dir.File("marked.bin"), "--set",
                                    "Check BB Marker In DataFile=0"});
    EXPECT_EQ(off.status, 0) << off.out;
}

struct FailureKind {
    const char* what;
    std::vector<std::string> args;
    int status;
    int socket;          // a socket whose reason is checked
    const char* reason;  // its reason line
    const char* result;  // part of the result line
};

void PrintTo(const FailureKind& c, std::ostream* os) { *os << c.what; }

class RunnerFailureKind : public ::testing::TestWithParam<FailureKind> {};

TEST_P(RunnerFailureKind, HasItsExitStatusReasonAndResult) {
    const FailureKind& c = GetParam();
    std::vector<std::string> args = {"-q", "--no-layout", "--sample-blocks", "4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandResult r = RunNandJob(args);
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::string key = "  socket " + std::to_string(c.socket) + ": ";
    const size_t at = r.out.find(key);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string block = r.out.substr(at, r.out.find("\n  socket", at + 1) + 1 - at);
    EXPECT_TRUE(Contains(block, std::string("    reason   : ") + c.reason + "\n")) << block;
    EXPECT_TRUE(Contains(ResultLine(r.out), c.result)) << ResultLine(r.out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunnerFailureKind,
    ::testing::Values(
        FailureKind{"every socket has the wrong ID",
                    {"--fault", "1:wrong-id:0:0x11", "--fault", "2:wrong-id:0:0x11", "--fault", "3:wrong-id:0:0x11",
                     "--fault", "4:wrong-id:0:0x11"},
                    1, 2, "StdNand::IDCheckLoop(): failed on socket(s): 1, 2, 3, 4,",
                    "Result: FAIL (every socket failed in PowerUp; the module then raised EXC_GENERAL (553): "
                    "Unknown error calling IDCheckLoop)"},
        FailureKind{"every socket empty",
                    {"--fault", "1:empty", "--fault", "2:empty", "--fault", "3:empty", "--fault", "4:empty"},
                    1, 3, "StdNand::IDCheckLoop(): failed on socket(s): 1, 2, 3, 4,", "Result: FAIL (every socket"},
        FailureKind{"block 0 bad on every socket",
                    {"--bad-blocks", "1:0", "--bad-blocks", "2:0", "--bad-blocks", "3:0", "--bad-blocks", "4:0"},
                    1, 4, "Block 0 is bad on Skt4", "unexpected number or position of bad blocks see eventlog)"},
        FailureKind{"every socket stuck busy",
                    {"--fault", "1:stuck-busy", "--fault", "2:stuck-busy", "--fault", "3:stuck-busy", "--fault",
                     "4:stuck-busy"},
                    1, 1, "PowerUp failed at the power-up bad-block scan (address 0x00000000)",
                    "Result: FAIL (every socket failed in PowerUp"},
        FailureKind{"block 0 bad on one socket", {"--bad-blocks", "4:0"}, 1, 4, "Block 0 is bad on Skt4",
                    "Result: FAIL (a socket failed)"},
        FailureKind{"too many bad blocks", {"--random-bad-blocks", "30", "--bad-blocks", "1:none"}, 1, 3,
                    "To many bad blocks on Skt3, need:22 blocks", "Result: FAIL (a socket failed)"},
        FailureKind{"a program failure", {"--fault", "2:program-fail:1:5"}, 1, 2,
                    "Program failed at block 1, page 5 (address 0x00001005)", "Result: FAIL (a socket failed)"}),
    [](const ::testing::TestParamInfo<FailureKind>& info) { return "case" + std::to_string(info.index); });

TEST(RunnerCause, AnErrorOfTheModuleItselfStaysStatusTwoWithItsText) {
    CommandResult r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "4", "--unchecked-settings", "--set",
                                  "Verify Level=75"});
    EXPECT_EQ(r.status, nandjob::kExitModuleError);
    EXPECT_EQ(ResultLine(r.out),
              "Result: ERROR (the module raised EXC_GENERAL (553) in Initialize: Unexpected setting for Verify Level)");
}

// ---- Outputs ----

TEST(RunnerOutput, AnOutputThatCannotBeWrittenIsToldAfterTheReportWithItsReason) {
    ScratchDir dir;
    // A directory where socket 1's dump would go.
    ASSERT_EQ(::mkdir(dir.File("socket1.bin").c_str(), 0777), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* result;
        std::string error;
    } cases[] = {
        {{"--evtlog", "/dev/full"}, nandjob::kExitCantCreate, "Result: PASS",
         "nandjob: cannot write event-log file /dev/full: No space left on device\n"},
        {{"--debug-file", "/dev/full", "--fault", "2:program-fail:1:5"}, nandjob::kExitDeviceFail, "Result: FAIL",
         "nandjob: cannot write debug file /dev/full: No space left on device\n"},
        {{"--dump", dir.path()}, nandjob::kExitCantCreate, "Result: PASS",
         "nandjob: cannot create dump file " + dir.File("socket1.bin") + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-q", "--no-layout", "--sample-blocks", "4"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // On the part with 128 blocks: the dumps are whole devices.
        CommandResult r = runnertest::RunNandJobOn(128, args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Contains(ResultLine(r.out), c.result)) << r.out;
        EXPECT_TRUE(Contains(r.out, "  socket 4: ")) << r.out;
        EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    }
    // The other sockets' dumps were written all the same.
    EXPECT_EQ(ReadBytes(dir.File("socket2.bin")).size(), 128u * G.block_bytes());
}

TEST(RunnerOutput, ADumpReadsBackAsNanddumpLaysItOutBadBlocksIncluded) {
    ScratchDir dir;
    // On the part with 128 blocks: the dump is the whole (smaller) device.
    CommandResult r = runnertest::RunNandJobOn(128, {"-q", "--no-layout", "--sample-blocks", "6", "--bad-blocks",
                                                     "3:2,100", "--dump", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    DumpReader d{ReadBytes(dir.File("socket3.bin")), 2048, 64, 64};
    ASSERT_EQ(d.Blocks(), 128u);
    ASSERT_EQ(d.bytes.size() % (2048 + 64), 0u);
    const nandjob::Image image = nandjob::SampleImage(G, 6);
    // Image blocks 0, 1 on device blocks 0, 1; 2-5 on 3-6 past bad block 2.
    const uint32_t device_of[] = {0, 1, 3, 4, 5, 6};
    for (uint32_t b = 0; b < 6; ++b)
        for (uint32_t p = 0; p < 64; ++p) {
            ASSERT_TRUE(std::equal(d.Main(device_of[b], p), d.Main(device_of[b], p) + 2048, image.Page(b, p)));
            ASSERT_TRUE(std::equal(d.Spare(device_of[b], p), d.Spare(device_of[b], p) + 64, image.Page(b, p) + 2048));
        }
    // The bad blocks are in the dump with their factory marks: the first
    // spare byte of pages 0, 1 and 63 is 0x00.
    for (uint32_t bad : {2u, 100u})
        for (uint32_t p : {0u, 1u, 63u}) EXPECT_EQ(d.Spare(bad, p)[0], 0x00) << bad << " " << p;
    EXPECT_EQ(d.Spare(7, 63)[0], 0xFF);
    EXPECT_EQ(d.Main(7, 0)[0], 0xFF);
}

// ---- Progress and interrupts ----

TEST(RunnerProgress, EveryLongOperationShowsItsBlockOfNAndPercent) {
    const nandjob::JobOptions o = Options({"--sample-blocks", "8"});
    std::vector<std::string> lines;
    nandjob::JobHooks hooks;
    hooks.progress_seconds = 0;
    hooks.progress = [&lines](const std::string& text, bool done) { lines.push_back(text + (done ? " [done]" : "")); };
    const nandjob::JobReport r = nandjob::RunJob(o, nandjob::SampleImage(G, 8), hooks);
    ASSERT_EQ(r.status, 0);
    for (const char* want : {"Erase: block 511 of 1024 (50%)", "BlankCheck: block 3 of 1004 (0%)",
                             "Program: block 3 of 8 (50%)", "Verify: block 7 of 8 (100%)", "Verify passed"}) {
        bool found = false;
        for (const std::string& l : lines) found = found || l.rfind(want, 0) == 0;
        EXPECT_TRUE(found) << want;
    }
    // On a terminal the line is rewritten in place and ended once per operation.
    std::vector<std::string> args = {"nandjob", "--no-layout", "--sample-blocks", "2"};
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    ASSERT_EQ(nandjob::NandJobMain(static_cast<int>(argv.size()), argv.data(), out, err, true), 0);
    EXPECT_TRUE(Contains(err.str(), "\r\033[Knandjob: Program ...\r\033[Knandjob: Program passed")) << err.str();
    // Quiet: nothing.
    EXPECT_EQ(RunNandJob({"-q", "--no-layout", "--sample-blocks", "2"}).err, "");
}

TEST(RunnerProgress, AnInterruptEndsTheJobCleanlyAndReportsWhatWasWritten) {
    ScratchDir dir;
    const nandjob::JobOptions o = Options({"--sample-blocks", "12", "--bad-blocks", "1:none"});
    const nandjob::Image image = nandjob::SampleImage(G, 12);
    nandjob::JobHooks hooks;
    hooks.block_seen = [](const std::string& op, uint32_t block) {
        if (op == "Program" && block == 5) nandjob::InterruptJob();
    };
    std::vector<uint8_t> dump;
    hooks.after_job = [&dump](nandjob::Rig& rig, const nandjob::JobReport&) {
        for (uint32_t b = 0; b < 12; ++b)
            for (uint32_t p = 0; p < 64; ++p) {
                const std::vector<uint8_t> page = rig.device(1)->ReadPage(b, p);
                dump.insert(dump.end(), page.begin(), page.end());
            }
    };
    const nandjob::JobReport r = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ(r.status, nandjob::kExitInterrupted);
    EXPECT_TRUE(r.interrupted);
    std::vector<std::string> names;
    for (const nandjob::OperationRecord& rec : r.operations) {
        names.push_back(rec.name);
        if (rec.name == "Program") {
            EXPECT_EQ(rec.result, OP_ABORTED);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Initialize", "PowerUp", "Erase", "BlankCheck", "Program", "PowerDown"}));
    // The module checks for an abort before it asks for a block's flag, so
    // block 5 is still written; the blocks after it stay erased.
    ASSERT_EQ(dump.size(), 12 * G.block_bytes());
    for (uint32_t b = 0; b < 12; ++b) {
        const uint8_t* got = dump.data() + b * G.block_bytes();
        if (b <= 5)
            EXPECT_TRUE(std::equal(got, got + G.block_bytes(), image.Page(b, 0))) << b;
        else
            EXPECT_TRUE(std::all_of(got, got + G.block_bytes(), [](uint8_t x) { return x == 0xFF; })) << b;
    }
}

// ---- Setting names ----

// Each scheme's job runs on devices of 256 blocks (a quarter of the blank
// check for a scheme that checks every block it places); a scheme whose job
// does not pass there (block numbers of its own beyond the smaller device)
// runs again on the served part, and the names of both jobs are checked.
// (Of the registered schemes, only those that refuse the smaller device
// looked up other names there when this was written.)  The schemes are taken
// in kShards shards, each a test of its own: scheme i in shard i % kShards (a
// scheme that places every block, as "Mixed style Multiple Partition" does,
// takes a few seconds on its own).
const int kShards = 8;

class RunnerSchemeSettingNames : public ::testing::TestWithParam<int> {};

TEST_P(RunnerSchemeSettingNames, EveryNameTheModuleAndEachSchemeLooksUpIsKnown) {
    const std::vector<nandjob::SchemeEntry> schemes = nandjob::RegisteredSchemes();
    ASSERT_FALSE(schemes.empty());
    nandjob::Geometry small = G;
    small.blocks = 256;
    for (size_t i = static_cast<size_t>(GetParam()); i < schemes.size(); i += kShards) {
        const nandjob::SchemeEntry& s = schemes[i];
        SCOPED_TRACE(s.name);
        // The default bad blocks, socket 4's 1001 on the smaller device's 250.
        nandjob::JobOptions o = Options({"--sample-blocks", "2", "--ops", "erase,blank-check,program,verify,read",
                                         "--bad-blocks", "1:3,5", "--bad-blocks", "2:none", "--bad-blocks",
                                         "3:17,18,40", "--bad-blocks", "4:9,230,250"});
        o.scheme = s.id;
        nandjob::JobReport r = nandjob::RunJob(o, nandjob::SampleImage(small, 2), nandjob::JobHooks());
        std::set<std::string> asked = r.settings_asked;
        if (r.status != nandjob::kExitPass) {
            r = nandjob::RunJob(o, nandjob::SampleImage(G, 2), nandjob::JobHooks());
            asked.insert(r.settings_asked.begin(), r.settings_asked.end());
        }
        EXPECT_FALSE(r.settings_asked.empty());
        for (const std::string& name : asked)
            EXPECT_NE(nandjob::FindKnownSetting(name), nullptr)
                << "the module looks up \"" << name << "\"; add it to tools/known_settings.cpp";
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RunnerSchemeSettingNames, ::testing::Range(0, kShards));

}  // namespace

namespace {

TEST(RunnerSettingNames, ASettingTheModuleNeverReadInTheJobIsNoted) {
    // The zero fill is read by the first program: a job without one never
    // reads it.
    const std::string note =
        "note: setting \"Fill bad block with zero\" (--set Fill bad block with zero=0) was handed over, but the module "
        "did not read it in this job";
    CommandResult erase_only = RunNandJob({"-q", "--no-layout", "--sample-blocks", "2", "--ops", "erase", "--set",
                                           "Fill bad block with zero=0"});
    EXPECT_EQ(erase_only.status, 0);
    EXPECT_TRUE(Contains(erase_only.out, note)) << erase_only.out;
    CommandResult program = RunNandJob({"-q", "--no-layout", "--sample-blocks", "2", "--set",
                                        "Fill bad block with zero=0"});
    EXPECT_EQ(program.status, 0);
    EXPECT_FALSE(Contains(program.out, "did not read it")) << program.out;
}

}  // namespace
