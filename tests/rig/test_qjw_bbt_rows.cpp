// "Skip_QJW_BBT" (0xe3): the linear skip with a two-copy QJW bad-block table
// in the two highest good blocks of every socket.  Placement, flags and the
// refusals on the rig's table; the table pages byte for byte against a model
// of the format; a job that writes the tables onto four devices.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "rig/QjwPages.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kQjw = 0xe3;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;

using qjwpages::TableBlocks;

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

// Image blocks below D - M on the n-th good block, D - 1 and D - 2 on the
// highest and the next good block, nothing between; a refused DUT nothing.
// D is the device's block count (`dev`).
rig::Model QjwModel(uint8_t refused = 0, uint32_t dev = D) {
    return [refused, dev](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        if (refused & (1u << dut)) return out;
        const std::vector<uint32_t> skip = rig::SkipModel()(dut, bad, std::min(blocks, dev - M));
        std::copy(skip.begin(), skip.end(), out.begin());
        const auto t = TableBlocks(bad, dev);
        if (blocks > dev - 1) out[dev - 1] = t.first;
        if (blocks > dev - 2) out[dev - 2] = t.second;
        return out;
    };
}

// Four sockets, each its own case: bad blocks low and high; the last block
// bad; none; two bad blocks right below the last one.
const std::array<std::vector<uint32_t>, 4> kFour = {{{3, 500}, {7, 1023}, {}, {9, 1021, 1022}}};

rig::SchemeGeometry Geometry512() {
    rig::SchemeGeometry g;
    g.page_size = 512;
    g.spare_size = 16;
    return g;
}

const SchemeCase kRows[] = {
    SchemeCase("QjwFourSockets", kQjw)
        .Bad(kFour)
        .Blocks(D)
        .Model(QjwModel())
        .ProgBlocks(D)
        .ReadBlocks(D)
        .Flag(1, D - 1, true)
        .Flag(1, D - 2, true)
        // The blocks without a device block are out of the job.
        .Flag(1, D - M - 1, true)
        .Flag(1, D - M, false)
        .Flag(1, D - 3, false)
        .Log("Skt1 bad blocks= < 3> 9, 1021, 1022,"),
    // 18 bad blocks leave exactly the room of the skip and the two tables.
    SchemeCase("QjwRoomForTablesExactly", kQjw)
        .Bad({{Range(990, 18), {}, {}, {1}}})
        .Blocks(D)
        .Model(QjwModel()),
    SchemeCase("QjwTableBlockWouldTakeAnImageBlock", kQjw)
        .Bad({{{}, {}, Range(100, 19), {5}}})
        .Blocks(D)
        .Model(QjwModel(0x4))
        .Log("No room for the bad block tables on Skt2: 19 bad blocks, at most 18 allowed")
        .Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("QjwRefusalHostStops", kQjw)
        .Bad({{Range(100, 20), {}, {}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("No room for the bad block tables on Skt4: 20 bad blocks, at most 18 allowed")
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("QjwTooManyBadBlocks", kQjw)
        .Bad({{{}, Range(200, 21), {}, {}}})
        .Log("To many bad blocks on Skt3, need:22 blocks")
        .Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("QjwOnlyLargePages", kQjw).Geometry(Geometry512()).Fails("Not supported NAND GEOMETRY "),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(SkipQjwBbt, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// ---- The table pages, from the format ----

using qjwpages::FirstDifference;
using qjwpages::HeaderPage;
using qjwpages::OnePageWindow;
using qjwpages::TablePage;
using qjwpages::TablesOnDevice;

TEST(SkipQjwBbt, TablePagesByteForByte) {
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kQjw);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(48u, s->GetBadBlockMarkOffset());
    for (uint32_t block : {D - 1, D - 2}) {
        const uint32_t copy = block == D - 1 ? 0 : 1;
        for (uint32_t page : {0u, 1u}) {
            OnePageWindow win(block, page);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, page, mode, data, win.w); })) << r.Errors();
            ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block << " page " << page);
                const std::vector<uint32_t>& bad = kFour[static_cast<size_t>(d)];
                const std::vector<uint8_t> want =
                    page == 0 ? HeaderPage(copy, static_cast<uint32_t>(bad.size())) : TablePage(bad);
                ASSERT_NE(nullptr, data[d]);
                EXPECT_EQ("", FirstDifference(data[d], want));
            }
        }
        // Pages 2 and above are the image's.
        OnePageWindow win(block, 2);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 2, mode, data, win.w); })) << r.Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(win.bytes.data(), data[d]);
    }
}

TEST(SkipQjwBbt, CopiesDifferInTheTableNumberAndItsCodeOnly) {
    rig::Options o;
    o.bad = kFour;
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kQjw);
    ASSERT_TRUE(s) << r.Errors();
    OnePageWindow win(D - 1, 0);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* first[4] = {};
    uint8_t* second[4] = {};
    ASSERT_TRUE(r.Run([&] {
        s->PageDataGet(D - 1, 0, mode, first, win.w);
        s->PageDataGet(D - 2, 0, mode, second, win.w);
    }));
    for (int d = 0; d < 4; ++d) {
        std::vector<size_t> differ;
        for (size_t i = 0; i < rig::kPageBytes; ++i)
            if (first[d][i] != second[d][i]) differ.push_back(i);
        ASSERT_FALSE(differ.empty());
        for (size_t i : differ) EXPECT_TRUE(i == 8 || i == rig::kMainBytes || i == rig::kMainBytes + 1) << i;
    }
}

TEST(SkipQjwBbt, WorkSpaceTooSmall) {
    rig::Rig r;
    r.host().SetWorkSpaceSize(0x8400 - 1);
    BBMgrPtr s = r.BuildScheme(kQjw);
    ASSERT_TRUE(s);
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    EXPECT_EQ(unsigned(EXC_WORKSPACE), r.LastErrorCode());
    EXPECT_EQ("Work Space not large enough, check Database !!!", r.LastError());
}

TEST(SkipQjwBbt, BlockMapsGoBackToTheHost) {
    rig::Rig r;
    const size_t before = r.host().LiveAllocations();
    {
        BBMgrPtr s = r.SchemeUp(kQjw);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_EQ(before + 4, r.host().LiveAllocations());
    }
    EXPECT_EQ(before, r.host().LiveAllocations());
    EXPECT_TRUE(r.DebugHas("BBMgr_QJW_BBT: dtor\n"));
}

// ---- On the devices ----

// The scheme reads bad-block marks at spare byte 48: devices with their
// factory marks there, and an image whose own mark bytes there are erased.
rig::Options MarksAt48() {
    rig::Options o;
    o.scheme = kQjw;
    o.bad = kFour;
    o.configure = [](int, sim::SimNandConfig& c) { c.bb_mark_offset = 48; };
    return o;
}

// A full-size image with data in its first blocks: the job programs those
// and the two table blocks, the host leaving the blocks without a device
// block out of the job.
void FullImage(rig::Rig& r) {
    r.MakeImage(D, 11, 8);
    std::vector<uint8_t> image = r.image;
    for (uint32_t b = 0; b < 8; ++b)
        for (uint32_t p : {0u, 1u, rig::kPages - 1}) image[rig::Rig::Offset(b, p) + rig::kMainBytes + 48] = 0xFF;
    r.SetImage(std::move(image));
}

TEST(SkipQjwBbt, JobWritesTheTablesOnEverySocket) {
    rig::Rig r(MarksAt48());
    FullImage(r);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (uint32_t b = 8; b < D - 2; ++b) r.host().BlockFlagSet(1, b, false);
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, 8))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(r.Window(D - 2, 2))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, 8))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(D - 2, 2))) << r.Errors();
    rig::Placement want = rig::Expected(QjwModel(), kFour, 8);
    EXPECT_EQ("", r.CompareDevices(0, 8, 0xF, &want));
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const std::vector<uint32_t>& bad = kFour[static_cast<size_t>(d)];
        const auto t = TableBlocks(bad);
        EXPECT_EQ("", TablesOnDevice(r, d, bad, t));
        // The rest of the table blocks is the image's (erased here).
        EXPECT_EQ(nullptr, r.dev(d).PageData(t.first, 2));
        EXPECT_EQ(nullptr, r.dev(d).PageData(t.second, 2));
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

// With the host's own flags (every block in): the scheme takes the blocks
// without a device block out of the job, so a full image and a short one
// (the blocks past its data erased) both pass blank check, program and
// verify, and every socket carries both tables.  On the same part with 128
// blocks (a whole-device job each), kFour's cases laid on it: bad blocks low
// and high; the last block bad; none; two bad blocks right below the last.
const uint32_t kSmall = 128;
const std::array<std::vector<uint32_t>, 4> kFourSmall = {{{3, 64}, {7, kSmall - 1}, {}, {9, kSmall - 3, kSmall - 2}}};

struct ImageCase {
    const char* name;
    uint32_t data_blocks;  // the image's blocks with data; the rest erased
};

class SkipQjwBbtHostDefaultFlags : public ::testing::TestWithParam<ImageCase> {};

TEST_P(SkipQjwBbtHostDefaultFlags, ImagePassesWithBothTablesOnEverySocket) {
    const uint32_t data_blocks = GetParam().data_blocks;
    rig::Options o = MarksAt48();
    o.bad = kFourSmall;
    o.blocks = kSmall;
    rig::Rig r(o);
    r.MakeImage(kSmall, 11, data_blocks);
    std::vector<uint8_t> image = r.image;
    for (uint32_t b = 0; b < kSmall; ++b)
        for (uint32_t p : {0u, 1u, rig::kPages - 1}) image[rig::Rig::Offset(b, p) + rig::kMainBytes + 48] = 0xFF;
    r.SetImage(std::move(image));
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (int d = 0; d < 4; ++d) ASSERT_EQ(kSmall, r.dev(d).config().blocks);
    for (uint32_t b = kSmall - M; b < kSmall - 2; ++b) ASSERT_FALSE(r.host().Flag(1, b)) << b;
    EXPECT_TRUE(r.host().Flag(1, kSmall - M - 1));
    EXPECT_TRUE(r.host().Flag(1, kSmall - 1));
    EXPECT_TRUE(r.host().Flag(1, kSmall - 2));
    EXPECT_EQ(OP_PASS, r.Erase()) << r.Errors();
    EXPECT_EQ(OP_PASS, r.BlankCheck()) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, kSmall))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, kSmall))) << r.Errors();
    const uint32_t compared = std::min(data_blocks, kSmall - M);
    rig::Placement want = rig::Expected(QjwModel(0, kSmall), kFourSmall, compared);
    EXPECT_EQ("", r.CompareDevices(0, compared, 0xF, &want));
    for (int d = 0; d < 4; ++d) {
        const std::vector<uint32_t>& bad = kFourSmall[static_cast<size_t>(d)];
        EXPECT_EQ("", TablesOnDevice(r, d, bad, TableBlocks(bad, kSmall))) << "DUT " << d;
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

const ImageCase kImages[] = {{"FullImage", kSmall}, {"ShortImage", 16}};

INSTANTIATE_TEST_SUITE_P(SkipQjwBbt, SkipQjwBbtHostDefaultFlags, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ImageCase>& i) { return std::string(i.param.name); });

}  // namespace
