// "Skip with mixed ECC" (0x103) and "Skip ECC BL" (0x105): the QMP partition
// layout; the on-chip ECC expected from partition 2 up; the block table of
// image blocks 1 to 32 in page 0 of image block 0 with the SmartMedia code
// of every 256-byte piece, byte for byte against a model of the code.
#include <cstring>

#include "NfcMpfTestUtil.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using nfcmpf::Part;
using nfcmpf::SetParts;
using nfcmpf::WithParts;
using rigtest::SchemeCase;

const uint32_t kMixed = 0x103;
const uint32_t kEccBl = 0x105;
const uint32_t D = rig::kBlocks;

bool IsBad(const std::vector<uint32_t>& bad, uint32_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// Image block Start + i on the (i+1)-th good block from Start; nothing
// outside the windows.
rig::Model QmpModel(const std::vector<Part>& parts) {
    return [parts](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (const Part& p : parts) {
            uint32_t c = p.start;
            for (uint32_t L = p.start; L <= p.end; ++L, ++c) {
                while (IsBad(bad, c)) ++c;
                if (L < blocks) out[L] = c;
            }
        }
        return out;
    };
}

const std::vector<Part> kParts = {{0, 99, 90}, {100, 499, 380}};
const std::array<std::vector<uint32_t>, 4> kFour = {{{2}, {}, {1, 40, 150}, {33, 101}}};

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (uint32_t id : {kMixed, kEccBl}) {
        const std::string n = id == kMixed ? "Mixed" : "EccBl";
        rows.push_back(WithParts(SchemeCase(n + "_FourSockets", id), kParts)
                           .Bad(kFour)
                           .Blocks(D)
                           .Model(QmpModel(kParts))
                           .ProgBlocks(D)
                           .Flag(1, 89, true)
                           .Flag(1, 90, false)
                           .Flag(1, 479, true)
                           .Flag(1, 480, false));
        rows.push_back(WithParts(SchemeCase(n + "_ShortPartition", id), {{0, 9, 9}, {10, 99, 80}})
                           .Bad({{{}, {3, 4}, {}, {}}})
                           .Log("Not enough blocks in partition 0 on SKT 3 \n")
                           .Report(AlgorithmTypes::READ, 0x2));
        rows.push_back(SchemeCase(n + "_MissingPartition", id).Fails("Missing parameter: QMP Partition 1 Start"));
        rig::SchemeGeometry g;
        g.width = 32;
        rows.push_back(WithParts(SchemeCase(n + "_Width32", id), kParts)
                           .Geometry(g)
                           .Fails("device data width specified niether 16 nor 8!?"));
    }
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(MixedEcc, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);

namespace {

TEST(MixedEcc, OnChipEccFromPartitionTwoUp) {
    for (bool second_used : {true, false}) {
        rig::Rig r;
        SetParts(r, second_used ? kParts : std::vector<Part>{kParts[0]});
        BBMgrPtr s = r.SchemeUp(kMixed);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_EQ(0, s->QueryExpOnChipECCState(0));
        EXPECT_EQ(0, s->QueryExpOnChipECCState(99));
        EXPECT_EQ(second_used ? 15 : 0, s->QueryExpOnChipECCState(100));
        EXPECT_EQ(second_used ? 15 : 0, s->QueryExpOnChipECCState(1023));
        // The mark table is built but the device's own mark is read.
        EXPECT_EQ(0, s->HasSpecialBBmark());
        EXPECT_EQ(nullptr, s->GetSpecialBBmark());
    }
}

// ---- SmartMedia code, from its definition ----

std::array<uint8_t, 3> SmartMedia(const uint8_t* d) {
    int rp[16] = {}, cp[6] = {};
    for (int i = 0; i < 256; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const int v = (d[i] >> bit) & 1;
            for (int j = 0; j < 8; ++j) rp[2 * j + ((i >> j) & 1)] ^= v;
            cp[(bit & 1) ? 1 : 0] ^= v;
            cp[(bit & 2) ? 3 : 2] ^= v;
            cp[(bit & 4) ? 5 : 4] ^= v;
        }
    uint8_t first = 0, second = 0, third = 0;
    for (int k = 0; k < 8; ++k) {
        first = static_cast<uint8_t>(first | (rp[8 + k] << k));
        second = static_cast<uint8_t>(second | (rp[k] << k));
    }
    for (int k = 0; k < 6; ++k) third = static_cast<uint8_t>(third | (cp[k] << (k + 2)));
    return {static_cast<uint8_t>(~first), static_cast<uint8_t>(~second), static_cast<uint8_t>(~third | 3)};
}

TEST(EccBl, ModelCodeGivesTheWorkedExamples) {
    std::vector<uint8_t> d(256, 0);
    EXPECT_EQ((std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}), SmartMedia(d.data()));
    std::memcpy(d.data(), "abc", 3);
    EXPECT_EQ((std::array<uint8_t, 3>{0xFF, 0xFC, 0xC3}), SmartMedia(d.data()));
    std::fill(d.begin(), d.end(), 0);
    d[0] = 1;
    EXPECT_EQ((std::array<uint8_t, 3>{0xAA, 0xAA, 0xAB}), SmartMedia(d.data()));
    d[0] = 0;
    d[255] = 0x80;
    EXPECT_EQ((std::array<uint8_t, 3>{0x55, 0x55, 0x57}), SmartMedia(d.data()));
}

// The block-table page of a socket from the image page and its placement.
std::vector<uint8_t> BlockTablePage(const uint8_t* image, const std::vector<uint32_t>& placement) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    std::memcpy(p.data(), image, rig::kMainBytes);
    for (uint32_t i = 0; i < 32; ++i) p[8 + i] = static_cast<uint8_t>(placement[i + 1] & 0xFF);
    for (int j = 0; j < 8; ++j) {
        const auto c = SmartMedia(&p[256 * static_cast<size_t>(j)]);
        p[rig::kMainBytes + 4 * j] = c[1];
        p[rig::kMainBytes + 4 * j + 1] = c[0];
        p[rig::kMainBytes + 4 * j + 2] = c[2];
    }
    return p;
}

struct PageWindow {
    PageWindow(uint32_t block, uint32_t page) : bytes(rig::kPageBytes) {
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 13 + page);
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

using testsupport::FirstDifference;

struct TableCase {
    const char* name;
    std::vector<Part> parts;
    std::array<std::vector<uint32_t>, 4> bad;
    uint32_t max_bad;
};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

const TableCase kTables[] = {
    // A bad block among the first blocks of partition 1 moves the entries
    // after it up by one.
    {"BadBlocksShiftTheEntries", kParts, kFour, rig::kSkipReserve},
    // Image blocks 1 to 16 in no partition: FF entries.
    {"UnmappedBlocksGiveFF", {{0, 0, 1}, {17, 99, 80}}, {{{}, {20}, {}, {}}}, rig::kSkipReserve},
    // Entries past block 255 keep their low byte.
    {"LowByteOfLargeBlocks", {{0, 599, 300}}, {{{}, Range(3, 256), {}, {}}}, 300},
};

class EccBlTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(EccBlTable, PageZeroOfBlockZeroPerSocket) {
    const TableCase& c = GetParam();
    rig::Options o;
    o.bad = c.bad;
    rig::Rig r(o);
    SetParts(r, c.parts);
    rig::SchemeGeometry g;
    g.blk_bad_max = c.max_bad;
    BBMgrPtr s = r.SchemeUp(kEccBl, g);
    ASSERT_TRUE(s) << r.Errors();
    const rig::Placement placement = rig::Expected(QmpModel(c.parts), c.bad, 40);
    for (int pass = 0; pass < 2; ++pass) {  // program, then verify: the same bytes
        PageWindow win(0, 0);
        const std::vector<uint8_t> before = win.bytes;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 0, mode, data, win.w); })) << r.Errors();
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ("", FirstDifference(data[d], BlockTablePage(win.bytes.data(), placement[static_cast<size_t>(d)])))
                << "DUT " << d;
        EXPECT_EQ(before, win.bytes);  // the window itself is not written
    }
    // Every other page comes from the image unchanged.
    for (auto bp : {std::make_pair(0u, 1u), std::make_pair(1u, 0u), std::make_pair(5u, 63u)}) {
        PageWindow win(bp.first, bp.second);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(bp.first, bp.second, mode, data, win.w); })) << r.Errors();
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(win.bytes.data(), data[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(EccBl, EccBlTable, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

TEST(EccBl, BuffersGoBackToTheHost) {
    rig::Rig r;
    SetParts(r, kParts);
    const size_t before = r.host().LiveAllocations();
    {
        BBMgrPtr s = r.SchemeUp(kEccBl);
        ASSERT_TRUE(s) << r.Errors();
    }
    EXPECT_EQ(before, r.host().LiveAllocations());
    EXPECT_TRUE(r.DebugHas("BBMgr_Skip_ECC_BL: dtor\n"));
}

// A job on four devices: page 0 of device block 0 carries each socket's
// table, everything else is the image where the QMP layout puts it.
TEST(EccBl, JobOnFourDevices) {
    const std::vector<Part> parts = {{0, 29, 25}, {30, 49, 10}};
    const std::array<std::vector<uint32_t>, 4> bad = {{{2}, {}, {1, 31}, {7, 8}}};
    rig::Options o;
    o.scheme = kEccBl;
    o.bad = bad;
    o.settings = WithParts(SchemeCase("x", kEccBl), parts).settings;
    rig::Rig r(o);
    r.MakeImage(50, 9);
    rigtest::KeepDataOnlyIn(r, parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, 50))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, 50))) << r.Errors();
    const rig::Placement want = rig::Expected(QmpModel(parts), bad, 50);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        EXPECT_EQ("", FirstDifference(r.dev(d).PageData(0, 0), BlockTablePage(r.ImagePage(0, 0), want[static_cast<size_t>(d)])));
        for (uint32_t b = 0; b < 50; ++b) {
            if (!r.host().Flag(1, b)) continue;
            for (uint32_t p = (b == 0 ? 1 : 0); p < rig::kPages; ++p)
                ASSERT_EQ(0, std::memcmp(r.dev(d).PageData(want[static_cast<size_t>(d)][b], p), r.ImagePage(b, p),
                                         rig::kPageBytes))
                    << "block " << b << " page " << p;
        }
    }
    EXPECT_EQ("", r.WrittenOutside(want));
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
