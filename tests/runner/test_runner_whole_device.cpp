// The job covers the whole device: the windows reach every block the scheme
// places, so a short image gets the scheme's tables too; the image mark
// check judges the image's pages only; the sample image and the simulated
// devices' factory marks; reasons named in every socket form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunnerSupport.h"
#include "geometry.h"
#include "image_file.h"

namespace {

using namespace runnertest;

constexpr size_t kPageBytes = 2048 + 64;
constexpr size_t kBlockPages = 64;

const uint8_t* DumpPage(const std::vector<uint8_t>& dump, uint32_t block, uint32_t page) {
    const size_t at = (static_cast<size_t>(block) * kBlockPages + page) * kPageBytes;
    return at + kPageBytes <= dump.size() ? dump.data() + at : nullptr;
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// "Skip_QJW_BBT" keeps its two table copies in the two highest good blocks
// of each socket: a header page "BBT", 00 x5, the table number (u32 LE),
// 00 02 00 00 and the socket's bad-block count (u32 LE).  A 64-block image
// is far from those blocks; the tables are written all the same.
TEST(RunnerWholeDevice, AShortImageGetsTheSchemesTablesOnEverySocket) {
    ScratchDir dir;
    const CommandResult r = RunNandJob({"-q", "--scheme", "0xe3", "--factory-mark-byte", "48", "--bad-blocks",
                                        "1:3,5,1023", "--bad-blocks", "2:", "--bad-blocks", "3:1022",
                                        "--bad-blocks", "4:9,1021,1023", "--dump", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    struct Want {
        int socket;
        uint32_t table0, table1, bad;
        std::vector<uint32_t> listed;
    };
    for (const Want& w : {Want{1, 1022, 1021, 3, {3, 5, 1023}}, Want{2, 1023, 1022, 0, {}},
                          Want{3, 1023, 1021, 1, {1022}}, Want{4, 1022, 1020, 3, {9, 1021, 1023}}}) {
        SCOPED_TRACE("socket " + std::to_string(w.socket));
        const std::vector<uint8_t> dump = ReadBytes(dir.File("socket" + std::to_string(w.socket) + ".bin"));
        for (uint32_t n : {0u, 1u}) {
            const uint8_t* head = DumpPage(dump, n == 0 ? w.table0 : w.table1, 0);
            ASSERT_NE(head, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(head), 3), "BBT");
            for (int i = 3; i < 8; ++i) EXPECT_EQ(head[i], 0x00) << i;
            EXPECT_EQ(Le32(head + 8), n);
            EXPECT_EQ(Le32(head + 12), 0x200u);
            EXPECT_EQ(Le32(head + 16), w.bad);
            // The table page: 2 bits a block, 00 for each listed bad block.
            const uint8_t* table = DumpPage(dump, n == 0 ? w.table0 : w.table1, 1);
            ASSERT_NE(table, nullptr);
            for (uint32_t b : w.listed) EXPECT_EQ((table[b / 4] >> (2 * (b % 4))) & 3, 0) << "block " << b;
            EXPECT_EQ((table[100 / 4] >> (2 * (100 % 4))) & 3, 3);
        }
        const std::string section = SocketSection(r.out, w.socket);
        EXPECT_TRUE(Contains(section, "generated pages: 4 pages: block " + std::to_string(w.table1) + " page 0"))
            << section;
    }
    // The blocks past the file that no scheme flags took no part: the busiest
    // device programmed the image's 64 blocks and the four table pages.
    EXPECT_FALSE(Contains(r.out, "image blocks not on the device")) << r.out;
}

TEST(RunnerWholeDevice, ReadBackReachesTheSchemesPagesPastTheImage) {
    ScratchDir dir;
    const CommandResult r = RunNandJob({"-q", "--no-layout", "--scheme", "0xe3", "--factory-mark-byte", "48",
                                        "--sample-blocks", "8", "--read-dir", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "read back: matches the image; past the image 4 pages of the scheme's own")) << r.out;
    // The read-back file reaches the last block read (the tables at the top).
    EXPECT_EQ(ReadBytes(dir.File("read1.bin")).size(), 1024 * kBlockPages * kPageBytes);
}

// "RBAQZN14" writes its own blank pages (512 zero bytes in each 528-byte
// chunk) with a zero on the device's mark byte of block 0: the check of the
// data file's marks does not judge them, but the summary says what the next
// power-up will make of that block.
TEST(RunnerWholeDevice, TheImageMarkCheckJudgesOnlyTheImagesPages) {
    const CommandResult r = RunNandJob({"-q", "--no-layout", "--scheme", "0x115"});
    EXPECT_FALSE(Contains(r.out, "Datafile has invalid bad block mark")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  Program          OP_PASS")) << r.out;
    for (int s = 1; s <= 4; ++s)
        EXPECT_TRUE(Contains(SocketSection(r.out, s),
                             "WARNING: the factory-mark byte (spare byte 0 of page 63) is not erased on good block 0: "
                             "the next power-up takes it for factory bad blocks"))
            << SocketSection(r.out, s);
}

// The power-down re-scan compares the marks with those of the power-up: a
// table page of the scheme's own in its target's format ("MTK Android Nand
// Writer 6516" writes its list page all zero, spare included, on block 1023)
// is not a block gone bad, while image data that wrote a mark (the
// Super-Boost path streams the image without checking its marks) still is.
TEST(RunnerWholeDevice, PowerDownTakesTheSchemesOwnMarkPagesForWhatTheyAre) {
    const CommandResult own = RunNandJob({"-q", "--no-layout", "--scheme", "0xee"});
    EXPECT_EQ(own.status, 0) << own.out;
    EXPECT_FALSE(Contains(own.out, "Inconsistent Bad Block Info")) << own.out;
    EXPECT_TRUE(Contains(SocketSection(own.out, 2), "is not erased on good block 1023")) << own.out;

    ScratchDir dir;
    const nandjob::Geometry g = nandjob::ServedGeometry();
    nandjob::Image image = nandjob::SampleImage(g, 4);
    image.bytes[size_t(1) * g.block_bytes() + size_t(63) * g.page_bytes() + g.main_bytes] = 0x00;
    image.bytes.resize(static_cast<size_t>(4 * g.block_bytes()));
    WriteBytes(dir.File("marked.bin"), image.bytes);
    const CommandResult data = RunNandJob(
        {"-q", "--no-layout", "--image", dir.File("marked.bin"), "--device", "test", "--fpga", "super-boost"});
    EXPECT_EQ(data.status, 1) << data.out;
    EXPECT_TRUE(Contains(data.out, "Inconsistent Bad Block Info: Block 1 was 0x0, now it's 0x")) << data.out;
}

// The built-in sample leaves the whole spare area erased, so schemes whose
// marks sit past the first spare bytes take their default job.
TEST(RunnerWholeDevice, TheSampleImagePassesSchemesWithMarksAnywhereInTheSpare) {
    for (const char* scheme : {"0x54", "0x92", "0x96"}) {
        const CommandResult r = RunNandJob({"-q", "--no-layout", "--scheme", scheme});
        EXPECT_EQ(r.status, 0) << scheme << "\n" << r.out << r.err;
    }
}

// A scheme that reads its marks where its target's boot code has them, on
// devices marked elsewhere, is told before the job; the devices can be
// marked as its target's are.
TEST(RunnerWholeDevice, WhereTheSchemeReadsMarksAndWhereTheDevicesCarryThem) {
    const CommandResult apart = RunNandJob({"--no-layout", "--scheme", "0x10"});
    const std::string note =
        "note: the scheme reads bad-block marks at spare byte 2; this device's factory marks are at spare byte 0, so "
        "a fresh device's factory bad blocks will be taken for good ones";
    EXPECT_TRUE(Contains(apart.err, "nandjob: " + note)) << apart.err;
    EXPECT_TRUE(Contains(apart.out, note)) << apart.out;
    EXPECT_NE(apart.status, 0);

    const CommandResult marked = RunNandJob({"--no-layout", "--scheme", "0x10", "--factory-mark-byte", "2"});
    EXPECT_EQ(marked.status, 0) << marked.out << marked.err;
    EXPECT_FALSE(Contains(marked.err + marked.out, "reads bad-block marks at")) << marked.err;
    const CommandResult skip = RunNandJob({"--no-layout"});
    EXPECT_FALSE(Contains(skip.err + skip.out, "reads bad-block marks at")) << skip.err;

    const CommandResult wrong = RunNandJob({"-q", "--factory-mark-byte", "64"});
    EXPECT_EQ(wrong.status, 64);
    EXPECT_TRUE(Contains(wrong.err, "--factory-mark-byte 64: the spare area has bytes 0 to 63")) << wrong.err;
}

// "BBM ICERA" names the socket as "DUT4": the reason is its line, not the
// bare failure report.
TEST(RunnerWholeDevice, AReasonNamedInAnyFormIsTheSocketsReason) {
    const CommandResult r =
        RunNandJob({"-q", "--no-layout", "--scheme", "0x98", "--bad-blocks", "4:1", "--bad-blocks", "1:",
                    "--bad-blocks", "2:", "--bad-blocks", "3:"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Contains(SocketSection(r.out, 4),
                         "reason   : There are too many bad blocks(1) within header copy area on DUT4, only #0 BB "
                         "allowed"))
        << r.out;
    for (int s = 1; s <= 3; ++s) EXPECT_TRUE(Contains(SocketSection(r.out, s), ": PASS")) << SocketSection(r.out, s);
}

TEST(RunnerWholeDevice, TextSettingsAreTakenAsText) {
    const CommandResult r = RunNandJob({"-q", "--no-layout", "--scheme", "0xe8", "--set", "MTK: Rmark pattern=MY REMARK",
                                        "--set", "EPIAInf1=abc def"});
    EXPECT_NE(r.status, 64) << r.err;
    EXPECT_FALSE(Contains(r.err, "needs a number")) << r.err;
    const CommandResult n = RunNandJob({"-q", "--set", "EPIAID=abc"});
    EXPECT_EQ(n.status, 64);
    EXPECT_TRUE(Contains(n.err, "needs a number")) << n.err;
}

TEST(RunnerWholeDevice, ASchemeThatCannotTakeSuperBoostIsToldHowToRunIt) {
    const CommandResult r = RunNandJob({"-q", "--no-layout", "--scheme", "0x10", "--factory-mark-byte", "2", "--device",
                                        "test", "--fpga", "super-boost"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(Contains(r.out, "buf_p != data_pp[0] (this scheme cannot take the Super-Boost path; \"Disable "
                                "Super-Boost=1\" runs the job on the page state machine)"))
        << r.out;
    const CommandResult off = RunNandJob({"-q", "--no-layout", "--scheme", "0x10", "--factory-mark-byte", "2",
                                          "--device", "test", "--fpga", "super-boost", "--set", "Disable Super-Boost=1"});
    EXPECT_EQ(off.status, 0) << off.out;
}

}  // namespace
