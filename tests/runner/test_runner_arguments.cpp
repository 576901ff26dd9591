// The command line: help and version, and every kind of wrong input ends
// with a clear message on standard error and its own exit status before
// the module is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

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
        BadArguments{{"--set", "Error bits allowed in one page=15"}, kExitUsage, "is out of range 0 to 14"},
        BadArguments{{"--set", "Skip Free Pages=maybe"}, kExitUsage, "needs a number, not \"maybe\""},
        BadArguments{{"--set", "verify level=50"}, kExitUsage, "did you mean \"Verify Level\"?"},
        BadArguments{{"--set", "Verify Levle=50"}, kExitUsage,
                     "--set Verify Levle=50: unknown setting \"Verify Levle\"; did you mean \"Verify Level\"?"},
        BadArguments{{"--set", "Eror bits alowed in one page=1"}, kExitUsage,
                     "did you mean \"Error bits allowed in one page\"?"},
        BadArguments{{"--set", "Frobnicator widget count=4"}, kExitUsage,
                     "unknown setting \"Frobnicator widget count\" (nandjob --list-settings lists the known names; "
                     "--unchecked-settings hands any name on)"},
        BadArguments{{"--set", "Verify Level=4294967296"}, kExitUsage,
                     "setting \"Verify Level\" = 4294967296 is out of range (settings are 0 to 4294967295)"},
        BadArguments{{"--set", "BB: max allowed=1024"}, kExitUsage, "= 1024 is out of range 0 to 1023"},
        BadArguments{{"--set", "Skip Free Pages=-1"}, kExitUsage, "= -1 is out of range (settings are not negative)"},
        BadArguments{{"--sockets", "-1"}, kExitUsage, "--sockets -1: socket -1 is out of range (sockets are numbered 1 to 4)"},
        BadArguments{{"--sockets", ""}, kExitUsage, "--sockets \"\": an empty value"},
        BadArguments{{"--ops", ""}, kExitUsage, "(--ops none runs no operation)"},
        BadArguments{{"--bad-blocks", "2:-1"}, kExitUsage, "block -1 is out of range (blocks are numbered 0 to 1023)"},
        BadArguments{{"--bad-blocks", "2:99999999999"}, kExitUsage, "block 99999999999 is out of range"},
        BadArguments{{"--fault", "1:program-fail:3:-2"}, kExitUsage, "page -2 is out of range (pages are numbered 0 to 63)"},
        BadArguments{{"--seed", "-1"}, kExitUsage, "--seed -1: seed -1 is out of range (0 to 4294967295)"},
        BadArguments{{"--seed", "99999999999999999999"}, kExitUsage, "is out of range (0 to 4294967295)"},
        BadArguments{{"--work-space", "268435457"}, kExitUsage,
                     "--work-space 268435457: size 268435457 is out of range (0 to 268435456 bytes)"},
        BadArguments{{"--work-space", "1M"}, kExitUsage, "--work-space 1M: \"1M\" is not a number"},
        BadArguments{{"--sample-blocks", "-1"}, kExitUsage, "the sample image has 1 to 1024 blocks"},
        BadArguments{{"--sample-blocks", "many"}, kExitUsage, "--sample-blocks many: \"many\" is not a number"},
        BadArguments{{"--scheme", "0x1FF"}, kExitUsage, "no registered scheme has id 0x1FF"},
        BadArguments{{"--scheme", "Skip Good Blocks"}, kExitUsage, "no registered scheme is called \"Skip Good Blocks\""},
        BadArguments{{"--set", "Bad block handling type=511"}, kExitUsage, "no registered scheme has id 0x1FF"},
        BadArguments{{"--image", "/nonexistent/image.bin"}, kExitNoInput, "cannot open image file /nonexistent/image.bin"},
        BadArguments{{"--settings", "/nonexistent/job.txt"}, kExitNoInput,
                     "cannot open settings file /nonexistent/job.txt"}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return "case" + std::to_string(info.index); });

TEST(RunnerArguments, UnknownSettingNamesGoOnlyUnchecked) {
    auto r = RunNandJob({"--set", "Frobnicator widget count=4", "--ops", "none", "--quiet", "--no-layout",
                         "--unchecked-settings"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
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

namespace {

nandjob::JobOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "nandjob");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    int status = 0;
    auto o = nandjob::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, &status);
    return o ? *o : nandjob::JobOptions();
}

TEST(RunnerArguments, FactoryBadBlocks) {
    // Without any: the default run's few blocks, different on each socket.
    nandjob::JobOptions d = Parse({});
    EXPECT_EQ(d.bad_blocks, nandjob::DefaultBadBlocks());
    for (int s = 0; s < 3; ++s) EXPECT_NE(d.bad_blocks[s], d.bad_blocks[s + 1]);
    // Given for one socket: the others have none.
    nandjob::JobOptions one = Parse({"--bad-blocks", "2:7,3,100-102,7"});
    EXPECT_EQ(one.bad_blocks[1], (std::vector<uint32_t>{3, 7, 100, 101, 102}));
    EXPECT_TRUE(one.bad_blocks[0].empty());
    // Random ones: fixed by the seed, never block 0, different per socket.
    nandjob::JobOptions r1 = Parse({"--random-bad-blocks", "6", "--seed", "9", "--bad-blocks", "4:none"});
    nandjob::JobOptions r2 = Parse({"--random-bad-blocks", "6", "--seed", "9"});
    nandjob::JobOptions r3 = Parse({"--random-bad-blocks", "6", "--seed", "10"});
    EXPECT_EQ(r1.bad_blocks[0], r2.bad_blocks[0]);
    EXPECT_NE(r1.bad_blocks[0], r3.bad_blocks[0]);
    EXPECT_NE(r1.bad_blocks[0], r1.bad_blocks[1]);
    EXPECT_TRUE(r1.bad_blocks[3].empty());
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(r1.bad_blocks[s].size(), 6u);
        EXPECT_EQ(std::count(r1.bad_blocks[s].begin(), r1.bad_blocks[s].end(), 0u), 0);
    }
}

TEST(RunnerArguments, OperationsSocketsAndFaults) {
    nandjob::JobOptions o = Parse({"--ops", "program,verify", "--read", "--sockets", "2-3", "--fault",
                                   "3:bit-flips:5:7:1,2,3", "--fault", "2:stuck-busy:program,erase", "--fpga", "sb"});
    EXPECT_EQ(o.operations, nandjob::kOpProgram | nandjob::kOpVerify | nandjob::kOpRead);
    EXPECT_EQ(o.sockets, 0x6);
    ASSERT_EQ(o.faults.size(), 2u);
    EXPECT_EQ(o.faults[0].kind, nandjob::FaultSpec::kBitFlips);
    EXPECT_EQ(o.faults[0].bits, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(o.faults[1].stuck_ops, 4u | 8u);
    EXPECT_EQ(o.fpga, nandjob::FpgaVariant::kSuperBoost);
    EXPECT_EQ(Parse({}).operations, nandjob::kDefaultOperations);
}

}  // namespace

namespace {

// A display name registered under several ids selects none: the message
// lists the ids.  An id still selects its scheme.
TEST(RunnerArguments, ADuplicatedSchemeNameIsAmbiguous) {
    const std::vector<nandjob::SchemeEntry> schemes = {
        {0x1, "Skip Bad Blocks", "..\\BBMgr_Skip"}, {0xd5, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP"},
        {0xd6, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP_2"}};
    try {
        nandjob::ResolveScheme("mtk_mtd_mp", schemes);
        ADD_FAILURE() << "no error";
    } catch (const nandjob::JobError& e) {
        EXPECT_EQ(e.status(), nandjob::kExitUsage);
        EXPECT_EQ(std::string(e.what()),
                  "--scheme mtk_mtd_mp: the name \"mtk_mtd_mp\" is ambiguous, registered with ids 0xD5, 0xD6; give "
                  "the id");
    }
    EXPECT_EQ(nandjob::ResolveScheme("0xd6", schemes), 0xd6u);
    EXPECT_EQ(nandjob::ResolveScheme("Skip Bad Blocks", schemes), 1u);
    // The registry's own names.
    EXPECT_EQ(nandjob::ResolveScheme("MTK File Trans format"), 0x63u);
}

}  // namespace
