/*
 * Checks scheme 0x119 in two ways. Table rows give bad blocks and partitions and compare the block
 * map, flags, log and reports with an independent model. The direct tests store the partition
 * settings, bring the scheme up, and then either pass a one-page image window to PageDataGet and
 * compare each socket's buffer with a page sealed here, or feed read-back pages through the
 * BB_Table calls and inspect the collected bad-block information.
 */
#include <cstdio>
// "Generic MPF NFC IMX28 BBT" (0x119): data partitions only, the first two
// losing at most three blocks; the image's FCB checked; the DBBT completed
// per socket; the DBBT list read back at the next power-up.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/SchemeTable.h"
#include "support/Imx28Parity.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kImx28 = 0x119;
const uint32_t D = rig::kBlocks;
const uint32_t UNUSED = 0xFFFFFFFFu;

// Both ends are inclusive; length counts the data blocks from start, and the rest is room for bad
// blocks. {30, 59, 10} spans 30 blocks, 20 of them spare.
struct Part {
    uint32_t start, end, length;
};
const std::vector<Part> kParts = {{0, 29, 10}, {30, 59, 10}, {60, 99, 10}, {100, 1023, 100}};

// Fills all 16 partition slots, numbered from 1 in the setting names; slots past the list get
// all-ones bounds and length 0.
SchemeCase WithParts(SchemeCase c, const std::vector<Part>& parts = kParts) {
    for (size_t j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", p.start).Set(n + " End", p.end).Set(n + " Length", p.length);
    }
    return c;
}

// Expected block map of a socket, computed apart from the scheme: blocks start mapped to
// themselves, then each partition hands its blocks the next good ones. The bad list must be sorted
// for the binary search. The parts are captured by copy, so the returned function may outlive the
// argument.
rig::Model Model(const std::vector<Part>& parts = kParts) {
    return [parts](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out(blocks);
        for (uint32_t b = 0; b < blocks; ++b) out[b] = b;
        for (const Part& p : parts) {
            uint32_t c = p.start;
            // c keeps its lead over k after a bad block: with 31, 32 and 33 bad, 30 stays, 31 goes
            // to 34 and 59 to 62, past the partition's end, which is not checked here.
            for (uint32_t k = p.start; k <= p.end; ++k, ++c) {
                while (is_bad(c)) ++c;
                if (k < blocks) out[k] = c;
            }
        }
        return out;
    };
}

// The flag checks probe both sides of a length: partition 4 starts at 100 with 100 data blocks, so
// 199 is expected set and 200 clear. The first bad-block list belongs to mask 0x1, which the log
// calls DUT4.
const SchemeCase kRows[] = {
    WithParts(SchemeCase("Imx28FourSockets", kImx28))
        .Bad({{{5, 700}, {31, 32, 33, 90}, {}, {10, 1000}}})
        .Blocks(900)
        .Model(Model())
        .Flag(1, 0, true)
        .Flag(1, 9, true)
        .Flag(1, 10, false)
        .Flag(1, 199, true)
        .Flag(1, 200, false)
        .Flag(1, 1023, false)
        .Log("Skt P StartB EndB Size BB"),
    // The last partition is mapped from its start, so its data blocks are
    // the ones from its start whatever "BBT Enabled" says.
    WithParts(SchemeCase("Imx28TablesOffSameFlags", kImx28)).Set("BBT Enabled", 1).Flag(1, 100, true).Flag(1, 1023, false),
    // Partition 1 with four bad blocks fails although it would fit;
    // partition 3 with four and room does not.
    WithParts(SchemeCase("Imx28FirstTwoPartitionsLoseAtMostThree", kImx28))
        .Bad({{{1, 2, 3, 4}, {61, 62, 63, 64}, {}, {}}})
        .Blocks(100)
        .Model(Model())
        .Log("Not enough good blocks in partition 0 on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Imx28Bbt, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// ---- The boot control blocks, from their definitions ----

using testsupport::Imx28Parity;

// Checksum of bytes 16 to 523 at 12, parity of 12 to 523 at 524.
void Seal(std::vector<uint8_t>& p) {
    // The checksum must be in place before the parity loop, which covers it too. With bytes 16 to
    // 523 all zero, the complemented sum fills bytes 12 to 15 with 0xFF, and their parity at 524
    // to 527 is 0x06. The page needs at least 1036 bytes.
    uint32_t sum = 0;
    for (int i = 16; i < 524; ++i) sum += p[static_cast<size_t>(i)];
    sum = ~sum;
    for (int i = 0; i < 4; ++i) p[static_cast<size_t>(12 + i)] = static_cast<uint8_t>(sum >> (8 * i));
    for (int k = 0; k < 512; ++k) p[static_cast<size_t>(524 + k)] = Imx28Parity(p[static_cast<size_t>(12 + k)]);
}

// Owns a copy of the page and an ImagePageInfo pointing into it. A copied object would still point
// into the first one's vector, so keep the original alive while w is in use.
struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes_) : bytes(bytes_) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

// Builds a case only for its settings; the tests here call this before SchemeUp.
void SetParts(rig::Rig& r) {
    const SchemeCase c = WithParts(SchemeCase("x", kImx28));
    for (const auto& s : c.settings) r.host().SetSetting(s.first, s.second);
}

TEST(Imx28Bbt, ParityModelWorkedExamples) {
    EXPECT_EQ(0x00, Imx28Parity(0x00));
    EXPECT_EQ(0x06, Imx28Parity(0xFF));
}

TEST(Imx28Bbt, DbbtPagesPerSocket) {
    rig::Options o;
    o.bad = {{{10, 700}, {}, {3}, {}}};
    rig::Rig r(o);
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kImx28);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> image(rig::kPageBytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    std::memcpy(&image[16], "DBBT", 4);
    for (uint32_t block : {4u, 7u}) {
        OnePageWindow w0(block, 0, image);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 0, mode, data, w0.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        std::vector<uint8_t> want = image;
        const uint8_t two[8] = {0x02, 0, 0, 0, 0x80, 0, 0, 0};
        std::memcpy(&want[24], two, 8);
        // Sealed after the patch, since bytes 24 to 31 lie within the checksum.
        Seal(want);
        EXPECT_EQ(0, std::memcmp(want.data(), data[0], want.size()));
        std::vector<uint8_t> none = image;
        std::memset(&none[24], 0, 8);
        Seal(none);
        EXPECT_EQ(0, std::memcmp(none.data(), data[1], none.size()));
        OnePageWindow w4(block, 4, image);
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 4, mode, data, w4.w); })) << r.Errors();
        // Little-endian words from byte 4: count 2, then blocks 10 and 700 (0x02BC). From byte 16
        // on the image shows through; with an empty list, already from byte 8.
        const uint8_t list[12] = {0x02, 0, 0, 0, 0x0A, 0, 0, 0, 0xBC, 0x02, 0, 0};
        EXPECT_EQ(0, std::memcmp(list, data[0] + 4, 12));
        EXPECT_EQ(0, std::memcmp(image.data() + 16, data[0] + 16, image.size() - 16));
        const uint8_t empty[4] = {0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(empty, data[1] + 4, 4));
        EXPECT_EQ(0, std::memcmp(image.data() + 8, data[1] + 8, image.size() - 8));
    }
    size_t once = 0;
    // Prefix match, because the checksum value follows; one line is expected although the sockets'
    // pages differ.
    for (const std::string& l : r.host().evtlog) once += l.rfind("DBBT Blk:4 P:0 S:840 Chksum32: ", 0) == 0;
    EXPECT_EQ(1u, once);
}

TEST(Imx28Bbt, ImageChecks) {
    std::vector<uint8_t> fcb(rig::kPageBytes, 0x00);
    for (size_t i = 16; i < 524; ++i) fcb[i] = static_cast<uint8_t>(i * 5);
    Seal(fcb);
    struct Case {
        uint32_t block;
        size_t byte;      // byte changed (0: none)
        const char* error;  // "" none
        const char* line;
    };
    // Byte 600 is the parity of byte 88. Changing byte 100 upsets both its parity at 612 and the
    // checksum, and the checksum error is the one expected. The last case passes the unchanged
    // page for block 4, where bytes 16 to 19 do not spell DBBT.
    const Case cases[] = {
        {0, 0, "", "FCB  Blk:0 P:0 S:840 ECC: Verified with image."},
        {0, 600, "FCB ECC error in Image!", nullptr},
        {0, 100, "FCB CheckSum32 error in Image!", nullptr},
        {4, 0, "DBBT Signature missing in image.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        rig::Rig r;
        SetParts(r);
        BBMgrPtr s = r.SchemeUp(kImx28);
        ASSERT_TRUE(s) << r.Errors();
        std::vector<uint8_t> page = fcb;
        if (c.byte) page[c.byte] ^= 0x01;
        OnePageWindow w(c.block, 0, page);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        const bool ok = r.Run([&] { s->PageDataGet(c.block, 0, mode, data, w.w); });
        EXPECT_EQ(std::string(c.error).empty(), ok);
        if (!ok) {
            EXPECT_EQ(c.error, r.LastError());
        }
        if (c.line) {
            EXPECT_TRUE(r.Logged(c.line));
        }
    }
}

// Debug level 2 shows the FCB checksum and its bytes, level 3 also the
// parity bytes, sixteen to a line with their offset.
TEST(Imx28Bbt, ChecksumDebugLines) {
    std::vector<uint8_t> fcb(rig::kPageBytes, 0x00);
    for (size_t i = 16; i < 524; ++i) fcb[i] = static_cast<uint8_t>(i * 3);
    Seal(fcb);
    char sumLine[64];
    const uint32_t sum = uint32_t(fcb[12]) | uint32_t(fcb[13]) << 8 | uint32_t(fcb[14]) << 16 | uint32_t(fcb[15]) << 24;
    std::snprintf(sumLine, sizeof sumLine, "CheckSum32 : %4x %2x %2x %2x %2x ", sum, fcb[12], fcb[13], fcb[14], fcb[15]);
    char parityLine[128];
    // Its first byte, at 540, is the parity of page byte 28.
    const uint8_t* q = fcb.data() + 524 + 16;  // the second line: offset 0x10
    std::snprintf(parityLine, sizeof parityLine,
                  "Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x", 16u, q[0], q[1],
                  q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11], q[12], q[13], q[14], q[15]);
    for (uint32_t level : {1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        rig::Rig r;
        SetParts(r);
        r.Set("Debug Messages in Eventlog", level);
        BBMgrPtr s = r.SchemeUp(kImx28);
        ASSERT_TRUE(s) << r.Errors();
        OnePageWindow w(0, 0, fcb);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 0, mode, data, w.w); })) << r.Errors();
        EXPECT_EQ(level >= 2, r.Logged(sumLine));
        EXPECT_EQ(level >= 3, r.Logged(parityLine));
    }
}

// The scan: page 4 of block 4 read from each socket.
std::vector<uint16_t> ListPage(const std::vector<uint32_t>& list, uint32_t count) {
    // The count is passed apart from the list so that 0xFFFFFFFF with no entries leaves the page
    // all 0xFF, as erased. Entry k sits at 8 + 4k, and each byte is widened to one 16-bit word on
    // return.
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (int i = 0; i < 4; ++i) p[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(count >> (8 * i));
    for (size_t k = 0; k < list.size(); ++k)
        for (int i = 0; i < 4; ++i) p[8 + 4 * k + static_cast<size_t>(i)] = static_cast<uint8_t>(list[k] >> (8 * i));
    return std::vector<uint16_t>(p.begin(), p.end());
}

TEST(Imx28Bbt, ScanTakesOnlyAListThatFits) {
    rig::Rig r;
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kImx28);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<std::vector<uint16_t>> pages = {
        ListPage({10, 700}, 2),     // DUT 0: a list
        ListPage({}, 0),            // DUT 1: no bad blocks
        ListPage({}, 0xFFFFFFFF),   // DUT 2: erased
        ListPage({10, 1024}, 2),    // DUT 3: a block beyond the device
    };
    std::vector<uint8_t> info(D, 0);
    // Stays -1 if an ASSERT fails inside the lambda, since that leaves only the lambda; the check
    // on the answer then fails too.
    int answer = -1;
    ASSERT_TRUE(r.Run([&] {
        EXPECT_EQ(20, s->BB_TableGetNumPages());
        s->BB_InitialHandleBBMark();
        for (int i = 0; i < 20; ++i) {
            int block = 0, page = 0;
            ASSERT_EQ(1, s->BB_TableQueryPage(i, block, page));
            EXPECT_EQ(4, block);
            EXPECT_EQ(i + 4, page);
            // Later pages carry only the signature: they add nothing.
            std::vector<uint8_t> sig(rig::kPageBytes, 0xFF);
            std::memcpy(&sig[16], "DBBT", 4);
            std::vector<uint16_t> sw(sig.begin(), sig.end());
            uint16_t* bufs[4];
            for (int d = 0; d < 4; ++d) bufs[d] = i == 0 ? pages[static_cast<size_t>(d)].data() : sw.data();
            EXPECT_EQ(1, s->BB_TableAnalyzeResult(i, bufs));
        }
        answer = s->BB_GetBadBlockInfo(info.data());
    })) << r.Errors();
    EXPECT_EQ(1, answer);
    // One entry out of range drops the whole list: DUT 3 names 10 as well as 1024, yet only DUT
    // 0's bit is expected here.
    EXPECT_EQ(0x1, info[10]);
    EXPECT_EQ(0x1, info[700]);
    EXPECT_EQ(2, std::count_if(info.begin(), info.end(), [](uint8_t b) { return b != 0; }));
    size_t mixed = 0;
    // Counts the reports for DUT 2 (0x4) and DUT 3 (0x8), whose lists were not taken.
    for (const auto& rep : r.host().fail_reports) mixed += rep.address == 0x4242 && (rep.mask == 0x4 || rep.mask == 0x8);
    EXPECT_EQ(2u, mixed);
}

}  // namespace
