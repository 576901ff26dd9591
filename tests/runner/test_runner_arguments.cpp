// The command line: help and version, and every kind of wrong input ends
// with a clear message on standard error and its own exit status before
// the module is touched.
#include <gtest/gtest.h>

#include "RunnerSupport.h"
#include "job_errors.h"
#include "job_options.h"

namespace {

using runnertest::RunNandJob;

TEST(RunnerArguments, HelpAndVersionGoToStandardOutputAndSucceed) {
    auto help = RunNandJob({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--image"), std::string::npos);
    EXPECT_NE(help.out.find("--fault"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(help.err, "");
    auto version = RunNandJob({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("nandjob ", 0), 0u);
}

struct BadArguments {
    std::vector<std::string> args;
    int status;
    const char* message;  // part of the message on standard error
};

void PrintTo(const BadArguments& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << a << " ";
}

class RunnerBadArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(RunnerBadArguments, EndWithAMessageAndTheirStatus) {
    const BadArguments& c = GetParam();
    auto r = RunNandJob(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("nandjob: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");  // nothing ran
}

using nandjob::kExitNoInput;
using nandjob::kExitUsage;

INSTANTIATE_TEST_SUITE_P(
    Table, RunnerBadArguments,
    ::testing::Values(
        BadArguments{{"--no-such-option"}, kExitUsage, "--no-such-option"},
        BadArguments{{"--sockets", "5"}, kExitUsage, "socket 5 is out of range (sockets are numbered 1 to 4)"},
        BadArguments{{"--sockets", "0,1"}, kExitUsage, "socket 0 is out of range"},
        BadArguments{{"--sockets", "1-9"}, kExitUsage, "socket 9 is out of range"},
        BadArguments{{"--sockets", ","}, kExitUsage, "no socket takes part"},
        BadArguments{{"--sockets", "two"}, kExitUsage, "\"two\" is not a number"},
        BadArguments{{"--bad-blocks", "2:3,1024"}, kExitUsage, "block 1024 is beyond the device's last block 1023"},
        BadArguments{{"--bad-blocks", "7:3"}, kExitUsage, "socket 7 is out of range"},
        BadArguments{{"--bad-blocks", "3,5"}, kExitUsage, "expected SOCKET:LIST"},
        BadArguments{{"--random-bad-blocks", "900"}, kExitUsage, "at most 512 per socket"},
        BadArguments{{"--fault", "1:melt"}, kExitUsage, "unknown fault \"melt\""},
        BadArguments{{"--fault", "1:program-fail:3"}, kExitUsage, "program-fail:BLOCK:PAGE"},
        BadArguments{{"--fault", "1:program-fail:3:64"}, kExitUsage, "page 64 is beyond the block's last page 63"},
        BadArguments{{"--fault", "1:bit-flips:3:0:16896"}, kExitUsage, "bit 16896 is beyond the page's last bit 16895"},
        BadArguments{{"--fault", "1:wrong-id:1:0x100"}, kExitUsage, "an ID byte is at most 0xFF"},
        BadArguments{{"--fault", "1:stuck-busy:forever"}, kExitUsage, "unknown operation \"forever\""},
        BadArguments{{"--sockets", "1,2", "--fault", "3:empty"}, kExitUsage, "socket 3 does not take part"},
        BadArguments{{"--ops", "erase,polish"}, kExitUsage, "unknown operation \"polish\""},
        BadArguments{{"--fpga", "turbo"}, kExitUsage, "standard, accelerated and super-boost"},
        BadArguments{{"--on-fail", "panic"}, kExitUsage, "go-on and stop"},
        BadArguments{{"--sample-blocks", "0"}, kExitUsage, "the sample image has 1 to 1024 blocks"},
        BadArguments{{"--set", "Verify Level"}, kExitUsage, "is not NAME=VALUE"},
        BadArguments{{"--set", "=5"}, kExitUsage, "has no setting name"},
        BadArguments{{"--set", "Verify Level=75"}, kExitUsage,
                     "setting \"Verify Level\" = 75 is not one of 10, 25, 50 or 100"},
        BadArguments{{"--set", "Verify After Programming=2"}, kExitUsage, "is not one of 0 or 1"},
        BadArguments{{"--set", "Error bits allowed in one page=15"}, kExitUsage, "is outside 0 to 14"},
        BadArguments{{"--set", "Skip Free Pages=maybe"}, kExitUsage, "needs a number, not \"maybe\""},
        BadArguments{{"--set", "verify level=50"}, kExitUsage, "did you mean \"Verify Level\"?"},
        BadArguments{{"--scheme", "0x1FF"}, kExitUsage, "no registered scheme has id 0x1FF"},
        BadArguments{{"--scheme", "Skip Good Blocks"}, kExitUsage, "no registered scheme is called \"Skip Good Blocks\""},
        BadArguments{{"--set", "Bad block handling type=511"}, kExitUsage, "no registered scheme has id 0x1FF"},
        BadArguments{{"--image", "/nonexistent/image.bin"}, kExitNoInput, "cannot open image file /nonexistent/image.bin"},
        BadArguments{{"--settings", "/nonexistent/job.txt"}, kExitNoInput,
                     "cannot open settings file /nonexistent/job.txt"}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return "case" + std::to_string(info.index); });

TEST(RunnerArguments, UnknownSettingNamesArePassedOnWithANote) {
    // Only the note is looked at: the job itself runs (or fails) as usual.
    auto r = RunNandJob({"--set", "QMP Partition 1 Start=4", "--ops", "none", "--quiet", "--no-layout"});
    EXPECT_NE(r.err.find("setting \"QMP Partition 1 Start\" is not one the algorithm or the base schemes read"),
              std::string::npos)
        << r.err;
}

}  // namespace

namespace {

TEST(RunnerArguments, ASchemeIsNamedByIdOrDisplayName) {
    EXPECT_EQ(nandjob::ResolveScheme("1"), 1u);
    EXPECT_EQ(nandjob::ResolveScheme("0x6"), 6u);
    EXPECT_EQ(nandjob::ResolveScheme("skip bad blocks"), 1u);
    EXPECT_EQ(nandjob::ResolveScheme("None"), 0u);
    auto list = RunNandJob({"--list-schemes"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("0x1    Skip Bad Blocks"), std::string::npos) << list.out;
}

}  // namespace
