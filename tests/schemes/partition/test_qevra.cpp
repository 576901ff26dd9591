// "Skip Qevra" (0x10b): the linear skip from block 0, the blocks between the
// partitions' data out of the job, and page 0 of image block 0 on every
// socket the partition header of that socket.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kQevra = 0x10b;
const uint32_t B = 64 * 2048;

struct Part {
    uint32_t start, end, length;
};
// Nine partitions, each starting right after the one before.
const std::vector<Part> kParts = {{0, 9, 8},      {10, 19, 8},    {20, 29, 8},     {30, 39, 8},    {40, 99, 50},
                                  {100, 159, 50}, {160, 399, 200}, {400, 639, 200}, {640, 1003, 300}};

SchemeCase WithParts(SchemeCase c, const std::vector<Part>& parts = kParts) {
    for (size_t j = 0; j < parts.size(); ++j) {
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", parts[j].start).Set(n + " End", parts[j].end).Set(n + " Length", parts[j].length);
    }
    return c;
}

bool InData(const std::vector<Part>& parts, uint32_t b) {
    for (const Part& p : parts)
        if (p.start <= b && b < p.start + p.length) return true;
    return false;
}

// The linear skip for the data blocks; `header_block` off leaves image block
// 0 out (its page 0 is the scheme's own).
rig::Model Model(const std::vector<Part>& parts, bool header_block) {
    return [parts, header_block](int d, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = rig::SkipModel()(d, bad, blocks);
        for (uint32_t b = 0; b < blocks; ++b)
            if (!InData(parts, b) || (b == 0 && !header_block)) out[b] = rig::kNoBlock;
        return out;
    };
}

rig::SchemeGeometry BigPages() {
    rig::SchemeGeometry g;
    g.page_size = 4096;
    g.spare_size = 128;
    return g;
}

std::vector<Part> With(std::vector<Part> parts, size_t j, Part p) {
    parts[j] = p;
    return parts;
}

const SchemeCase kRows[] = {
    WithParts(SchemeCase("QevraNinePartitions", kQevra))
        .Bad({{{5, 700}, {}, {15}, {8, 9, 1003}}})
        .Blocks(1004)
        .Model(rig::SkipModel())
        .ProgBlocks(1004)
        .ReadBlocks(1004)
        .Flag(1, 0, true)
        .Flag(1, 7, true)
        .Flag(1, 8, false)
        .Flag(1, 9, false)
        .Flag(1, 10, true)
        .Flag(1, 99, false)
        .Flag(1, 939, true)
        .Flag(1, 940, false)
        .Flag(1, 1023, false),
    // A job: the data blocks as the skip places them, image block 0 with the
    // header (checked at the scheme level) on each socket's first good block;
    // the sample holds data in the data blocks alone.
    WithParts(SchemeCase("QevraJob", kQevra))
        .Bad({{{5, 700}, {}, {15}, {8, 9, 1003}}})
        .EndToEnd(16)
        .JobDataOnlyIn(kParts)
        .Model(Model(kParts, false))
        .AlsoWritten(0, 0)
        .AlsoWritten(1, 0)
        .AlsoWritten(2, 0)
        .AlsoWritten(3, 0),
    // The header describes partitions 1 to 9: all must be set.
    WithParts(SchemeCase("QevraEightPartitions", kQevra), std::vector<Part>(kParts.begin(), kParts.begin() + 8))
        .Fails("Skip Qevra: the partition header describes partitions 1 to 9; QMP Partition 9 is not set."),
    // Data longer than the window would overlap the next partition (and
    // make the gap below it negative).
    WithParts(SchemeCase("QevraLengthAboveSize", kQevra), With(kParts, 1, {10, 19, 12}))
        .Fails("Partition Length is invalid value. (QMP Partition 2)"),
    WithParts(SchemeCase("QevraOverlap", kQevra), With(kParts, 2, {19, 29, 8}))
        .Fails("Skip Qevra: QMP Partition 3 overlaps the partition before it."),
    WithParts(SchemeCase("QevraEndBeyondDevice", kQevra), With(kParts, 8, {640, 1024, 300}))
        .Fails("Partition End Address exceeds device size. (QMP Partition 9)"),
    WithParts(SchemeCase("QevraUsedAfterUnused", kQevra),
              {{0, 9, 8}, {10, 19, 8}, {20, 29, 8}, {30, 39, 8}, {40, 99, 50}, {100, 159, 50}, {160, 399, 200},
               {400, 639, 200}, {640, 1003, 300}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}, {1004, 1010, 2}})
        .Fails("Skip Qevra: QMP Partition 11 is used after an unused partition."),
    WithParts(SchemeCase("QevraOtherPageGeometry", kQevra))
        .Geometry(BigPages())
        .Fails("Skip Qevra needs pages of 2048 + 64 bytes, not 4096 + 128."),
    // Partition 9 ends at the device end: a socket with a bad block has no
    // block for it.
    WithParts(SchemeCase("QevraEndPastDeviceAfterSkipping", kQevra), With(kParts, 8, {640, 1023, 300}))
        .Bad({{{}, {500}, {}, {}}})
        .Fails("Skip Qevra: block 1023 of QMP Partition 9 lies past the device end on Skt3 after skipping its bad "
               "blocks."),
};

// Nine partitions of three blocks from block 2, each with two blocks of
// data and one of reserve: block 1 (below the first partition), the
// reserves 4, 7, ..., 28 and every block from 29 are out of the job; block 0
// is back in, with the header on its page 0.
const std::vector<Part> kSmall = {{2, 4, 2},    {5, 7, 2},    {8, 10, 2},   {11, 13, 2}, {14, 16, 2},
                                  {17, 19, 2}, {20, 22, 2}, {23, 25, 2}, {26, 28, 2}};

// An image of 32 blocks holding data in every data block of kSmall, in
// block 0 and in `extra`: one byte in page `page` (a spare byte past the
// marker with `spare`).
std::vector<uint8_t> SmallImage(const std::vector<uint32_t>& extra, uint32_t page = 0, bool spare = false) {
    std::vector<uint8_t> image(32 * static_cast<size_t>(rig::kBlockBytes), 0xFF);
    auto put = [&](uint32_t b) { image[rig::Rig::Offset(b, page) + (spare ? rig::kMainBytes + 20 : 100)] = 0x5A; };
    put(0);
    for (const Part& p : kSmall)
        for (uint32_t k = 0; k < p.length; ++k) put(p.start + k);
    for (uint32_t b : extra) put(b);
    return image;
}

struct DropCase {
    const char* name;
    std::vector<uint32_t> data;  // blocks out of the job that hold data
    uint32_t page;
    bool spare;
    const char* message;
};

// The blocks taken out of the job are written nowhere: an image holding
// data in one of them is refused, with the lowest such block named.
const DropCase kDrops[] = {
    {"BelowTheFirstPartition", {1}, 0, false, "Image block 1 lies outside the partitions' data and holds data"},
    {"InAReserve", {4}, 63, false, "Image block 4 lies in the reserve of partition 1 and holds data"},
    {"InTheLastReserve", {28}, 5, false, "Image block 28 lies in the reserve of partition 9 and holds data"},
    {"AfterThePartitions", {31}, 0, false, "Image block 31 lies outside the partitions' data and holds data"},
    {"InTheSpareOfAReserve", {16}, 1, true, "Image block 16 lies in the reserve of partition 5 and holds data"},
    {"LowestOfSeveral", {30, 19, 7}, 2, false, "Image block 7 lies in the reserve of partition 2 and holds data"},
};

std::vector<SchemeCase> DropRows() {
    std::vector<SchemeCase> rows;
    for (const DropCase& d : kDrops)
        rows.push_back(WithParts(SchemeCase(std::string("QevraRefusesData") + d.name, kQevra), kSmall)
                           .HostImage([d] { return SmallImage(d.data, d.page, d.spare); })
                           .Fails(d.message));
    // The same image with those blocks erased passes: block 0 (the header
    // block) holds data and is in the job.
    rows.push_back(WithParts(SchemeCase("QevraPassesWithDataOnlyInTheData", kQevra), kSmall)
                       .HostImage([] { return SmallImage({}); })
                       .Flag(1, 0, true)
                       .Flag(1, 1, false)
                       .Flag(1, 2, true)
                       .Flag(1, 3, true)
                       .Flag(1, 4, false)
                       .Flag(1, 27, true)
                       .Flag(1, 28, false)
                       .Flag(1, 29, false)
                       .Flag(1, 1023, false));
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Qevra, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(QevraDrops, SchemeRows, ::testing::ValuesIn(DropRows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Qevra, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)), rigtest::RowName);

namespace {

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

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header page from the record's definition.
std::vector<uint8_t> HeaderPage(const std::vector<uint32_t>& bad) {
    auto T = [&](uint32_t x) {
        uint32_t b = 0;
        for (uint32_t k = 0;; ++b) {
            if (std::binary_search(bad.begin(), bad.end(), b)) continue;
            if (k++ == x) return b;
        }
    };
    const char* names[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "QevraFS"};
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    std::memset(p.data(), 0, 428);
    const uint8_t magic[4] = {0xAD, 0xF1, 0x05, 0xB0};
    std::memcpy(p.data(), magic, 4);
    Put32(&p[4], 9);
    uint32_t start = 0, size = 0;
    for (size_t j = 0; j < 9; ++j) {
        if (j == 0) {
            start = B * T(kParts[0].start);
            size = B * (T(kParts[0].end) - T(kParts[0].start) + 1);
        } else {
            start += size;
            size = B * (T(kParts[j].end) - start / B + 1);
        }
        uint8_t* e = &p[8 + 28 * j];
        Put32(e, start);
        Put32(e + 4, B * kParts[j].length);
        Put32(e + 8, size);
        std::memcpy(e + 12, names[j], std::strlen(names[j]));
    }
    p[2049] = 0x85;
    p[2050] = 0x19;
    for (size_t i = 0; i < 4; ++i) EccGenBch8(&p[512 * i], &p[2048 + 3 + 16 * i]);
    return p;
}

TEST(Qevra, HeaderPagePerSocket) {
    rig::Options o;
    o.bad = {{{5, 700}, {}, {15}, {8, 9, 1003}}};
    rig::Rig r(o);
    for (const auto& s : WithParts(SchemeCase("x", kQevra)).settings) r.Set(s.first, s.second);
    BBMgrPtr s = r.SchemeUp(kQevra);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> image(rig::kPageBytes, 0x3C);
    OnePageWindow w(0, 0, image);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    for (int call = 0; call < 2; ++call) {  // program and verify see the same bytes
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 0, mode, data, w.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            const std::vector<uint8_t> want = HeaderPage(r.Bad(d));
            EXPECT_EQ(0, std::memcmp(want.data(), data[d], want.size())) << "DUT " << d;
        }
    }
    // A socket without bad blocks: entry 0 from Start(1) to End(1).
    const uint8_t entry0[12] = {0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x14, 0};
    EXPECT_EQ(0, std::memcmp(entry0, data[1] + 8, 12));
    // DUT 3 with bad blocks 8 and 9 in partition 1: entry 0 two blocks
    // larger, entry 1 two blocks further up.
    const uint8_t entry1_start[4] = {0, 0, 0x18, 0};
    EXPECT_EQ(0, std::memcmp(entry1_start, data[3] + 8 + 28, 4));
    OnePageWindow w1(0, 1, image);
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 1, mode, data, w1.w); }));
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    EXPECT_EQ(0, std::memcmp(image.data(), data[0], image.size()));
}

TEST(Qevra, PartitionsNotContiguous) {
    rig::Rig r;
    for (const auto& s : WithParts(SchemeCase("x", kQevra), With(kParts, 1, {11, 19, 8})).settings)
        r.Set(s.first, s.second);
    EXPECT_FALSE(r.SchemeUp(kQevra));
    EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), r.LastErrorCode());
    EXPECT_TRUE(r.Logged("BBMgr_Skip_Qevra::Initialize===> Partition table check failed!"));
    EXPECT_TRUE(r.Logged("Partition 1 start 11 not contiguous with Parition 0 end 9\n"));
}

}  // namespace
