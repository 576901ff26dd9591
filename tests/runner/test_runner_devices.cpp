// Device definitions of other geometries through the runner: chosen with
// --device, listed by --list-devices, and jobs, read-back files, dumps,
// block numbers, setting ranges and the layout summary that follow the
// chosen device; what a scheme needs (--list-schemes, --list-settings
// --scheme) and the result line's word on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunnerSupport.h"
#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "rig.h"

namespace {

using runnertest::Contains;
using runnertest::ReadBytes;
using runnertest::RunNandJob;
using runnertest::ScratchDir;

// The line of `text` that starts with `prefix` after its indent.
std::string LineStarting(const std::string& text, const std::string& prefix) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0) return line;
        at = end + 1;
    }
    return "";
}

// The geometries the device definitions are to have.
struct DeviceCase {
    const char* name;
    const char* geometry;  // as --list-devices and the summary write it
    uint64_t device_bytes;
};

const DeviceCase kDevices[] = {
    {"served", "2048 + 64 bytes x 64 pages x 1024 blocks, 8-bit", 1024ull * 64 * 2112},
    {"test", "2048 + 64 bytes x 64 pages x 1024 blocks, 8-bit", 1024ull * 64 * 2112},
    {"test-x16", "4096 + 128 bytes x 64 pages x 1024 blocks, 16-bit", 1024ull * 64 * 4224},
    {"2k-2048", "2048 + 64 bytes x 64 pages x 2048 blocks, 8-bit", 2048ull * 64 * 2112},
    {"2k-4096", "2048 + 64 bytes x 64 pages x 4096 blocks, 8-bit", 4096ull * 64 * 2112},
    {"4k224", "4096 + 224 bytes x 128 pages x 2048 blocks, 8-bit", 2048ull * 128 * 4320},
    {"4k128", "4096 + 128 bytes x 128 pages x 4096 blocks, 8-bit", 4096ull * 128 * 4224},
    {"512", "512 + 16 bytes x 32 pages x 4096 blocks, 8-bit", 4096ull * 32 * 528},
    {"512-x16", "512 + 16 bytes x 32 pages x 4096 blocks, 16-bit", 4096ull * 32 * 528},
    {"2k-x16", "2048 + 64 bytes x 64 pages x 1024 blocks, 16-bit", 1024ull * 64 * 2112},
};

TEST(RunnerDevices, ListDevicesDescribesEachDefinition) {
    const auto r = RunNandJob({"--list-devices"});
    ASSERT_EQ(r.status, nandjob::kExitPass) << r.err;
    for (const DeviceCase& d : kDevices) {
        EXPECT_TRUE(Contains(r.out, std::string("  ") + d.name + (std::string(d.name) == "served" ? " (default): " : ": ")))
            << d.name << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, d.geometry)) << d.geometry;
    }
    // The served record set as the load module has it, and the path rule.
    EXPECT_TRUE(Contains(r.out, "2048 + 64 bytes x 64 pages x 1024 blocks, 8-bit; ID 98 A1; 4 address cycles; mark at "
                                "spare byte 0 of page 63"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "BB: max allowed 20; busy limits: erase 10000, program 1000, read 3500, reset 5000 polls; "
                                "processor path only"))
        << r.out;
    // Small pages: three row bytes need four cycles; the mark at spare byte
    // 5 of pages 0 and 1 (8-bit) or word 0 (16-bit).
    EXPECT_TRUE(Contains(r.out, "512 + 16 bytes x 32 pages x 4096 blocks, 8-bit; ID 98 76; 4 address cycles; mark at spare "
                                "byte 5 of pages 0 and 1"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "16-bit; ID 98 56; 4 address cycles; mark at spare word 0 of pages 0 and 1")) << r.out;
    EXPECT_TRUE(Contains(r.out, "4096 + 224 bytes x 128 pages x 2048 blocks, 8-bit; ID 98 D3; 5 address cycles")) << r.out;
}

TEST(RunnerDevices, UnknownDeviceIsRefusedWithTheNames) {
    const auto r = RunNandJob({"--device", "4k"});
    EXPECT_EQ(r.status, nandjob::kExitUsage);
    EXPECT_TRUE(Contains(r.err, "--device 4k: no such device definition (served, test, test-x16, 2k-2048")) << r.err;
    EXPECT_TRUE(Contains(RunNandJob({"--help"}).out, "--list-devices"));
}

// A Skip job of three sample blocks on every device and FPGA path, bad
// blocks that differ on the four sockets: every socket passes, reads back
// the image, and holds it where the n-th good block is.
struct PathCase {
    const DeviceCase* device;
    const char* fpga;
};

class DeviceJob : public ::testing::TestWithParam<PathCase> {};

TEST_P(DeviceJob, SkipJobPassesOnEverySocket) {
    const PathCase& c = GetParam();
    ScratchDir dir;
    const auto r = RunNandJob({"-q", "--device", c.device->name, "--fpga", c.fpga, "--sample-blocks", "3",
                               "--bad-blocks", "1:1", "--bad-blocks", "2:none", "--bad-blocks", "3:2,3",
                               "--bad-blocks", "4:5", "--read-dir", dir.path()});
    ASSERT_EQ(r.status, nandjob::kExitPass) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Result: PASS"));
    EXPECT_FALSE(Contains(r.out, "WARNING")) << r.out;  // no protocol error, no write to a factory bad block
    const std::string sockets = r.out.substr(r.out.find("Sockets:"));
    const char* const placement[] = {"0 -> 0, 1-2 -> 2-3", "0-2 -> 0-2", "0-1 -> 0-1, 2 -> 4", "0-2 -> 0-2"};
    size_t at = 0;
    for (int s = 1; s <= 4; ++s) {
        at = sockets.find("socket " + std::to_string(s) + ": PASS", at);
        ASSERT_NE(at, std::string::npos) << "socket " << s << "\n" << r.out;
        const std::string block = sockets.substr(at, sockets.find("\n  socket ", at) - at);
        EXPECT_TRUE(Contains(block, std::string("image block -> device block: ") + placement[s - 1] + "\n"))
            << "socket " << s << "\n" << block;
        EXPECT_TRUE(Contains(block, "read back: matches the image")) << block;
        const uint64_t block_bytes = c.device->device_bytes / nandjob::GeometryOf(nandjob::FindDevice(c.device->name)).blocks;
        EXPECT_EQ(ReadBytes(dir.File("read" + std::to_string(s) + ".bin")).size(), 3 * block_bytes);
    }
}

std::vector<PathCase> PathCases() {
    std::vector<PathCase> out;
    for (const DeviceCase& d : kDevices)
        for (const char* f : {"standard", "accelerated", "super-boost"}) out.push_back({&d, f});
    return out;
}

std::string PathCaseName(const ::testing::TestParamInfo<PathCase>& info) {
    std::string n = std::string(info.param.device->name) + "_" + info.param.fpga;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceJob, ::testing::ValuesIn(PathCases()), PathCaseName);

// A dump of a 16-bit small-page device is the whole device in its geometry,
// each page in the image's byte order, so the image's blocks are found in it.
TEST(RunnerDevices, DumpFollowsTheDevice) {
    ScratchDir dir;
    const auto r = RunNandJob({"-q", "--device", "512-x16", "--sockets", "1", "--sample-blocks", "2", "--bad-blocks",
                               "1:1", "--dump", dir.path()});
    ASSERT_EQ(r.status, nandjob::kExitPass) << r.out << r.err;
    const std::vector<uint8_t> dump = ReadBytes(dir.File("socket1.bin"));
    ASSERT_EQ(dump.size(), 4096ull * 32 * 528);
    const nandjob::Image image = nandjob::SampleImage(nandjob::GeometryOf(nandjob::FindDevice("512-x16")), 2);
    const size_t block = 32 * 528;
    EXPECT_TRUE(std::equal(dump.begin(), dump.begin() + block, image.bytes.begin()));
    // Image block 1 skips the bad device block 1.
    EXPECT_TRUE(std::equal(dump.begin() + 2 * block, dump.begin() + 3 * block, image.bytes.begin() + block));
    // The bad block keeps its factory mark: spare word 0 of page 0 is 0000.
    EXPECT_EQ(dump[block + 512], 0x00);
    EXPECT_EQ(dump[block + 513], 0x00);
}

// Only the pages written cost memory on a device of 4096 blocks of 128 pages.
TEST(RunnerDevices, LargeDeviceStoresOnlyWrittenPages) {
    nandjob::JobOptions o;
    o.device = &nandjob::FindDevice("4k128");
    o.layout = false;
    o.progress = false;
    o.bad_blocks_given = true;
    o.bad_blocks = {{{4000}, {}, {}, {7, 4095}}};
    const nandjob::Image image = nandjob::SampleImage(nandjob::GeometryOf(*o.device), 2);
    std::vector<size_t> written;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& rig, const nandjob::JobReport&) {
        for (int s = 1; s <= 4; ++s) written.push_back(rig.device(s)->WrittenPages());
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ(rep.status, nandjob::kExitPass);
    // Two blocks of 128 pages, and the factory marks of each bad block
    // (pages 0, 1, 126 and 127).
    EXPECT_EQ(written, (std::vector<size_t>{256 + 4, 256, 256, 256 + 8}));
}

// Block numbers and the settings that follow the device are checked against
// the chosen one.
struct RangeCase {
    std::vector<std::string> args;
    int status;
    const char* message;  // in standard error; "" for none
};

class DeviceRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DeviceRanges, FollowTheDevice) {
    const RangeCase& c = GetParam();
    std::vector<std::string> args = {"-q", "--no-layout", "--sample-blocks", "1", "--ops", "none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunNandJob(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (*c.message) {
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceRanges,
    ::testing::Values(
        RangeCase{{"--bad-blocks", "2:2047"}, nandjob::kExitUsage, "block 2047 is beyond the device's last block 1023"},
        RangeCase{{"--device", "2k-2048", "--bad-blocks", "2:2047"}, nandjob::kExitPass, ""},
        RangeCase{{"--device", "2k-2048", "--bad-blocks", "2:2048"}, nandjob::kExitUsage,
                  "block 2048 is beyond the device's last block 2047"},
        RangeCase{{"--device", "512", "--fault", "1:program-fail:3:32"}, nandjob::kExitUsage,
                  "page 32 is beyond the block's last page 31"},
        RangeCase{{"--device", "4k224", "--fault", "1:bit-flips:3:127:34559"}, nandjob::kExitPass, ""},
        RangeCase{{"--device", "4k224", "--fault", "1:bit-flips:3:127:34560"}, nandjob::kExitUsage,
                  "bit 34560 is beyond the page's last bit 34559"},
        RangeCase{{"--set", "BB: max allowed=2000"}, nandjob::kExitUsage, "is out of range 0 to 1023"},
        RangeCase{{"--device", "2k-4096", "--set", "BB: max allowed=2000"}, nandjob::kExitPass, ""},
        RangeCase{{"--device", "512", "--set", "BB: mark position=16"}, nandjob::kExitUsage, "is out of range 0 to 15"},
        RangeCase{{"--device", "512-x16", "--set", "BB: mark position=8"}, nandjob::kExitUsage, "is out of range 0 to 7"},
        RangeCase{{"--device", "4k224", "--set", "BB: mark position=223"}, nandjob::kExitPass, ""},
        RangeCase{{"--device", "512", "--sample-blocks", "4097"}, nandjob::kExitUsage, "1 to 4096 blocks"}));

// An image file is read in the chosen device's pages.
TEST(RunnerDevices, ImageFileInTheDevicesPages) {
    ScratchDir dir;
    const std::string path = dir.File("image.bin");
    runnertest::WriteBytes(path, std::vector<uint8_t>(3 * 528, 0xFF));
    auto r = RunNandJob({"-q", "--no-layout", "--device", "512", "--image", path});
    EXPECT_EQ(r.status, nandjob::kExitPass) << r.out << r.err;
    r = RunNandJob({"-q", "--no-layout", "--image", path});
    EXPECT_EQ(r.status, nandjob::kExitBadInput);
    EXPECT_TRUE(Contains(r.err, "not a whole number of pages (a page is 2112 bytes")) << r.err;
}

TEST(RunnerDevices, ListSchemesNamesTheDevicesEachTakes) {
    const auto r = RunNandJob({"--list-schemes"});
    ASSERT_EQ(r.status, nandjob::kExitPass);
    EXPECT_TRUE(Contains(LineStarting(r.out, "0x1 "), "every device")) << r.out;
    const struct {
        const char* id;
        const char* devices;
    } rows[] = {
        {"0xB1 ", "4k224 (made for 4096 + 224-byte pages)"},
        {"0xB7 ", "4k224, 4k128 ("},
        {"0x6F ", "4k224, 4k128 (made for at least 127 pages a block)"},
        {"0x33 ", "2k-2048, 2k-4096, 4k224, 4k128, 512, 512-x16 ("},
        {"0x118 ", "2k-4096, 4k128, 512, 512-x16 (made for more than 3968 blocks)"},
        {"0x21 ", "512, 2k-x16 ("},
        {"0x106 ", "512, 2k-x16 ("},
    };
    for (const auto& row : rows) EXPECT_TRUE(Contains(LineStarting(r.out, row.id), row.devices)) << row.id << "\n" << r.out;
}

// Where the module's own text does not say what the scheme needs, the
// result line adds it; the module's text stays as it is.
struct HintCase {
    std::vector<std::string> args;
    const char* text;  // the module's
    const char* hint;  // the runner's
};

class NeedHints : public ::testing::TestWithParam<HintCase> {};

TEST_P(NeedHints, ResultLineSaysWhatIsNeeded) {
    const HintCase& c = GetParam();
    std::vector<std::string> args = {"-q", "--no-layout", "--sample-blocks", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunNandJob(args);
    EXPECT_EQ(r.status, nandjob::kExitModuleError) << r.out;
    const std::string result = LineStarting(r.out, "Result:");
    EXPECT_TRUE(Contains(result, c.text)) << result;
    EXPECT_TRUE(Contains(result, c.hint)) << result;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeedHints,
    ::testing::Values(
        HintCase{{"--scheme", "0x113"}, "Initialize: RBA area exceeds device size.",
                 "the scheme's layout is made for more than 1984 blocks: --device 2k-2048, 2k-4096"},
        HintCase{{"--scheme", "0x118", "--device", "2k-2048"}, "RBA area exceeds device size.",
                 "this device has 2048 + 64 bytes x 64 pages x 2048 blocks, 8-bit; the scheme's layout is made for "
                 "more than 3968 blocks: --device 2k-4096, 4k128"},
        HintCase{{"--scheme", "0x41", "--set", "Murmexton2 - language cnt=3", "--device", "2k-4096"},
                 "Parameter out of range: Murmexton2 - language cnt",
                 "\"Murmexton2 - language cnt\" takes 4 or 5; 4 language regions need at least 2041 blocks, 5 at least "
                 "2439"},
        HintCase{{"--scheme", "0x21", "--set", "UBA area: Start block=0", "--set", "Unlocked area: Start block=100",
                  "--set", "RBA area: Start block=1000", "--set", "RBA area: Number of blocks=24", "--set",
                  "OS: Start block=0", "--set", "OS: Number of blocks=10"},
                 "EXC_UNSUPPORTED (552) in Program: Under development.",
                 "the scheme's layout is made for control pages of 512 main words (512-byte pages, 8-bit) or 1024 "
                 "main words (16-bit): --device 512, 2k-x16"},
        HintCase{{"--scheme", "0xb1"}, "EXC_OUT_OF_RANGE (40) in Initialize",
                 "the scheme's layout is made for 4096 + 224-byte pages: --device 4k224"}));

TEST(RunnerDevices, ControlPagesOnTheirGeometryPass) {
    const auto r = RunNandJob({"-q", "--no-layout", "--sample-blocks", "2", "--device", "2k-x16", "--scheme", "0x21",
                               "--set", "UBA area: Start block=0", "--set", "Unlocked area: Start block=100", "--set",
                               "RBA area: Start block=1000", "--set", "RBA area: Number of blocks=24", "--set",
                               "OS: Start block=0", "--set", "OS: Number of blocks=10"});
    EXPECT_EQ(r.status, nandjob::kExitPass) << r.out;
}

// --list-settings --scheme runs the scheme: the names it requires are the
// ones its "Missing parameter" raises name; a default is the value the
// module shows and keeps without the setting.
TEST(RunnerDevices, ListSettingsOfASchemeFindsRequiredSettings) {
    const auto r = RunNandJob({"--list-settings", "--scheme", "0x21", "--device", "512", "--sample-blocks", "2"});
    ASSERT_EQ(r.status, nandjob::kExitPass) << r.err;
    EXPECT_TRUE(Contains(r.out, "Scheme 0x21 \"Samsung GBBM2\" on device 512 (512 + 16 bytes x 32 pages x 4096 blocks"))
        << r.out;
    for (const char* name : {"Unlocked area: Start block", "RBA area: Number of blocks", "RBA area: Start block",
                             "UBA area: Start block", "OS: Start block", "OS: Number of blocks"})
        EXPECT_TRUE(Contains(LineStarting(r.out, std::string("\"") + name + "\""), "REQUIRED")) << name << "\n" << r.out;
    // The algorithm's own, with the device's figures.
    EXPECT_TRUE(Contains(LineStarting(r.out, "\"BB: max allowed\""), "optional, default 80")) << r.out;
    EXPECT_TRUE(Contains(LineStarting(r.out, "\"BB: mark position\""), "optional, default 5")) << r.out;
}

// The defaults are the scheme's, whichever sockets take part: the discovery
// runs on one socket (its jobs scan one device of 4096 blocks, not four).
TEST(RunnerDevices, ListSettingsOfASchemeGivesItsDefaults) {
    const auto r = RunNandJob(
        {"--list-settings", "--scheme", "0xb7", "--device", "4k128", "--sample-blocks", "2", "--sockets", "1"});
    ASSERT_EQ(r.status, nandjob::kExitPass) << r.err;
    EXPECT_TRUE(Contains(r.out, "a whole job ran")) << r.out;
    const struct {
        const char* name;
        const char* value;
    } defaults[] = {
        {"\"SPWT:Table Partition Start Block\"", "optional, default 64"},
        {"\"SPWT:Table Partition Block Number\"", "optional, default 3776"},
        {"\"SPWT:Data Partition Start Block\"", "optional, default 112"},
        {"\"SPWT:Free Block Numer\"", "optional, default 208"},
    };
    for (const auto& d : defaults) EXPECT_TRUE(Contains(LineStarting(r.out, d.name), d.value)) << d.name << "\n" << r.out;
}

// A setting given on the command line is shown as given (on one socket too).
TEST(RunnerDevices, ListSettingsOfASchemeShowsAGivenSettingAsGiven) {
    const auto given = RunNandJob({"--list-settings", "--scheme", "0xb7", "--device", "4k128", "--sample-blocks", "2",
                                   "--sockets", "1", "--set", "SPWT:Free Block Numer=100"});
    ASSERT_EQ(given.status, nandjob::kExitPass) << given.err;
    EXPECT_TRUE(Contains(LineStarting(given.out, "\"SPWT:Free Block Numer\""), "given")) << given.out;
}

}  // namespace

namespace {

// A QMP-style scheme needs its sixteen partitions' Start, End and Length:
// the search leaves partitions unused with Start 0xFFFFFFFF once 0 overlaps.
// The image is erased: the partitions the search sets hold no data, and the
// scheme refuses data outside them.
TEST(RunnerDevices, ListSettingsFindsEveryPartitionSetting) {
    ScratchDir dir;
    const std::string image = dir.File("erased.bin");
    runnertest::WriteBytes(image, std::vector<uint8_t>(2 * nandjob::ServedGeometry().block_bytes(), 0xFF));
    // Each trial is a job: on the served part with 128 blocks.
    const auto r =
        runnertest::RunNandJobOn(128, {"--list-settings", "--scheme", "0xdb", "--image", image, "--sockets", "1"});
    ASSERT_EQ(r.status, nandjob::kExitPass) << r.err;
    EXPECT_TRUE(Contains(r.out, "a whole job ran")) << r.out;
    size_t required = 0;
    for (size_t at = r.out.find("REQUIRED"); at != std::string::npos; at = r.out.find("REQUIRED", at + 1)) ++required;
    EXPECT_EQ(required, 48u) << r.out;
    for (const char* field : {"Start", "End", "Length"})
        EXPECT_TRUE(Contains(LineStarting(r.out, std::string("\"QMP Partition 16 ") + field + "\""), "REQUIRED")) << r.out;
    EXPECT_TRUE(Contains(LineStarting(r.out, "\"QMP Partition 2 Start\""), "REQUIRED (the jobs went on with 0xFFFFFFFF)"))
        << r.out;
}

}  // namespace
