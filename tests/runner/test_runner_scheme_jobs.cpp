// Whole jobs through the runner for schemes whose jobs could not pass: a
// full image on "Skip_QJW_BBT" with the host's own flags, page-check scans
// ("bad block detection" 1) that must survive their power-down, and a blank
// check that must leave a scheme's unwritten bad block alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RunnerSupport.h"
#include "geometry.h"
#include "image_file.h"

namespace {

using namespace runnertest;

struct Part {
    uint32_t start, end, length;
};

// The 48 "QMP Partition n Start/End/Length" settings (the rest unused) and
// any more lines, as a settings file.
std::string PartitionSettings(const ScratchDir& dir, const std::vector<Part>& parts,
                              const std::vector<std::string>& more = {}) {
    std::string text;
    for (size_t n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
        const std::string base = "QMP Partition " + std::to_string(n);
        text += base + " Start=" + std::to_string(p.start) + "\n";
        text += base + " End=" + std::to_string(p.end) + "\n";
        text += base + " Length=" + std::to_string(p.length) + "\n";
    }
    for (const std::string& line : more) text += line + "\n";
    const std::string path = dir.File("settings.txt");
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

// The built-in sample of 64 blocks with only the partitions' data blocks
// holding data (the schemes take the others out of the job and refuse data
// there), as an image file.
std::string DataOnlyImage(const ScratchDir& dir, const std::vector<Part>& parts) {
    const nandjob::Geometry g = nandjob::ServedGeometry();
    nandjob::Image image = nandjob::SampleImage(g, 64);
    std::vector<bool> data(image.blocks, false);
    for (const Part& p : parts)
        for (uint32_t b = p.start; b < p.start + p.length && b < image.blocks; ++b) data[b] = true;
    for (uint32_t b = 0; b < image.blocks; ++b)
        if (!data[b]) std::memset(const_cast<uint8_t*>(image.Page(b, 0)), 0xFF, g.block_bytes());
    const std::string path = dir.File("image.bin");
    WriteBytes(path, image.bytes);
    return path;
}

void ExpectEverySocketPasses(const CommandResult& r, bool all_placed = true) {
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Result: PASS")) << r.out;
    for (int s = 1; s <= 4; ++s) {
        const std::string section = SocketSection(r.out, s);
        EXPECT_TRUE(Contains(section, "PASS")) << section;
        EXPECT_TRUE(Contains(section, "PowerDown pass")) << section;
    }
    EXPECT_FALSE(Contains(r.out, "Inconsistent Bad Block Info")) << r.out;
    if (all_placed) {
        EXPECT_FALSE(Contains(r.out, "image blocks not on the device")) << r.out;
    }
}

// A full image on the same part with 128 blocks: the image blocks between
// the skip's last block and the tables (128 - 20 = 108 to 125) have no
// device block and are out of the job (the runner names them); both tables
// are written on every socket, in place of the image's pages 0 and 1 of its
// last two blocks, on the two highest good blocks.
TEST(RunnerSchemeJobs, SkipQjwBbtFullImageWritesBothTables) {
    const CommandResult r =
        RunNandJobOn(128, {"-q", "--scheme", "0xe3", "--factory-mark-byte", "48", "--sample-blocks", "128",
                           "--bad-blocks", "1:3,5,127", "--bad-blocks", "2:", "--bad-blocks", "3:126", "--bad-blocks",
                           "4:9,125,127"});
    ExpectEverySocketPasses(r, false);
    const char* tables[4] = {"block 125 page 0, block 125 page 1, block 126 page 0, block 126 page 1",
                             "block 126 page 0, block 126 page 1, block 127 page 0, block 127 page 1",
                             "block 125 page 0, block 125 page 1, block 127 page 0, block 127 page 1",
                             "block 124 page 0, block 124 page 1, block 126 page 0, block 126 page 1"};
    for (int s = 1; s <= 4; ++s) {
        const std::string section = SocketSection(r.out, s);
        EXPECT_TRUE(Contains(section, std::string("pages differing from the image: 4 pages: ") + tables[s - 1]))
            << section;
        EXPECT_TRUE(Contains(section, "image blocks not on the device: 108-125")) << section;
    }
}

// "QMP with Special BB Mark" with its page check: the job programs main
// byte 0 of the pages the check reads; its power-down passes.
TEST(RunnerSchemeJobs, QmpSpecialMarkPageCheckJobPassesItsPowerDown) {
    ScratchDir dir;
    const std::vector<Part> parts = {{1, 12, 9}, {13, 40, 20}};
    const std::string settings = PartitionSettings(dir, parts, {"bad block detection=1"});
    const CommandResult r = RunNandJob({"-q", "--no-layout", "--scheme", "0xdb", "--settings", settings,
                                        "--image", DataOnlyImage(dir, parts), "--bad-blocks", "1:",
                                        "--bad-blocks", "2:", "--bad-blocks", "3:", "--bad-blocks", "4:"});
    ExpectEverySocketPasses(r);
}

// "Multiple Partition Uboot" with its page check on fresh devices: the
// factory bad blocks are found (the device's mark on the last page), the
// data go around them, the table pages are written, and power-down passes.
TEST(RunnerSchemeJobs, MpfUbootPageCheckJobOnFreshDevices) {
    ScratchDir dir;
    const std::vector<Part> parts = {{1, 12, 9}, {13, 40, 20}};
    const std::string settings = PartitionSettings(dir, parts, {"bad block detection=1"});
    const CommandResult r = RunNandJob({"-q", "--no-layout", "--scheme", "0xb8", "--settings", settings,
                                        "--image", DataOnlyImage(dir, parts), "--bad-blocks", "1:3,14",
                                        "--bad-blocks", "2:1,2", "--bad-blocks", "3:", "--bad-blocks",
                                        "4:20,21,600"});
    ExpectEverySocketPasses(r);
    EXPECT_TRUE(Contains(r.out, "Skt1 bad blocks= < 2> 3, 14,")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Skt2 bad blocks= < 2> 1, 2,"));
    EXPECT_TRUE(Contains(r.out, "Skt3 bad blocks= < 0>"));
    EXPECT_TRUE(Contains(r.out, "Skt4 bad blocks= < 3> 20, 21, 600,"));
}

// "MPF MECC" with tables on, on the same part with 256 blocks, and the
// mirror's block (254) factory bad on socket 2: nothing is written there and
// the blank check leaves it alone.
TEST(RunnerSchemeJobs, MpfMeccBlankCheckWithABadMirrorBlock) {
    ScratchDir dir;
    const std::string settings =
        PartitionSettings(dir, {{0, 99, 90}, {100, 199, 80}, {232, 255, 2}}, {"BBT Enabled=0"});
    const CommandResult r = RunNandJobOn(256, {"-q", "--no-layout", "--scheme", "0xea", "--settings", settings,
                                               "--bad-blocks", "1:3", "--bad-blocks", "2:7,254", "--bad-blocks", "3:",
                                               "--bad-blocks", "4:99,255"});
    ExpectEverySocketPasses(r);
    EXPECT_TRUE(Contains(r.out, "BlankCheck       OP_PASS")) << r.out;
}

}  // namespace
