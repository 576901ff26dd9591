// "Multiple Partition Uboot" (0xb8): the generic partition layout with a
// Linux-style bad-block table and its mirror in page 0 of the last two
// blocks, Reed-Solomon coded per sector and stored sector-interleaved; bad
// blocks found by the scheme's own page check.  Rows on the rig's table, the
// table pages byte for byte (the worked codes of an empty table), and jobs
// through the whole algorithm.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Codecs.h"
#include "bbm/schemes/PartitionRows.h"
#include "rig/SchemeTable.h"

namespace {

using partrows::Part;
using partrows::PartitionOptions;
using partrows::WithPartitions;
using rigtest::SchemeCase;

const uint32_t kId = 0xb8;
const uint32_t D = rig::kBlocks;

rig::Model UbootModel(std::vector<Part> parts, bool data_only) {
    return [parts, data_only](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = partrows::PartitionLayout(parts, data_only, bad, blocks);
        // The table blocks are never remapped.
        if (blocks > D - 1) out[D - 1] = D - 1;
        if (blocks > D - 2) out[D - 2] = D - 2;
        return out;
    };
}

const std::vector<Part> kParts = {{0, 99, 90}, {100, 1000, 880}};

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    {
        SchemeCase c("Uboot_FourSockets", kId);
        WithPartitions(c, kParts).Bad({{{3, 500}, {7}, {}, {9, 99, 1000}}}).Blocks(D).Model(UbootModel(kParts, false));
        std::vector<bool> in(D, false);
        for (const Part& p : kParts)
            for (UL k = 0; k < p.length; ++k) in[p.start + k] = true;
        in[D - 1] = in[D - 2] = true;
        for (UL b = 0; b < D; ++b) c.Flag(1, b, in[b]);
        rows.push_back(c);
    }
    {
        // A bad block among the last four fails its socket, though the
        // tables use only the last two; the message counts DUTs from 0.
        SchemeCase c("Uboot_BadBlockInTableArea", kId);
        WithPartitions(c, kParts);
        rows.push_back(c.Bad({{{}, {1020}, {}, {1023}}})
                           .Log("Device failed due to bad block in table area: skt:1 blkNum:1020")
                           .Log("Device failed due to bad block in table area: skt:3 blkNum:1023")
                           .Report(AlgorithmTypes::BB_MARK, 0x2)
                           .Report(AlgorithmTypes::BB_MARK, 0x8));
        SchemeCase stop("Uboot_TableAreaAnsweredStop", kId);
        WithPartitions(stop, kParts);
        rows.push_back(stop.Bad({{{1021}, {}, {}, {}}}).Answers({0}).ScanStops().Report(AlgorithmTypes::BB_MARK, 0x1));
    }
    {
        // An unused partition between used ones; the range texts.
        const std::vector<Part> holes = {{0, 49, 45}, {partrows::UNUSED, partrows::UNUSED, 0}, {120, 199, 70}};
        SchemeCase h("Uboot_HoleBetween", kId);
        WithPartitions(h, holes).Bad({{{3}, {}, {130, 131}, {49, 120}}}).Blocks(D).Model(UbootModel(holes, false));
        std::vector<bool> in(D, false);
        for (const Part& p : holes)
            for (UL k = 0; p.start != partrows::UNUSED && k < p.length; ++k) in[p.start + k] = true;
        in[D - 1] = in[D - 2] = true;
        for (UL b = 0; b < D; ++b) h.Flag(1, b, in[b]);
        rows.push_back(h);
        SchemeCase start("Uboot_StartBeyondDevice", kId);
        rows.push_back(WithPartitions(start, {{0, 9, 9}, {2000, 1019, 5}}).Fails("Partition Start Address is invalid value."));
        SchemeCase length("Uboot_DataPastDevice", kId);
        rows.push_back(WithPartitions(length, {{1000, 1023, 25}}).Fails("Partition Length is invalid value."));
    }
    {
        SchemeCase c("Uboot_WindowOnTheTables", kId);
        rows.push_back(WithPartitions(c, {{900, 1022, 100}})
                           .Fails("Partition reaches the last two blocks, which hold the bad block tables."));
        rig::SchemeGeometry g;
        g.page_size = 512;
        g.spare_size = 16;
        SchemeCase small("Uboot_SmallPages", kId);
        rows.push_back(WithPartitions(small, kParts)
                           .Geometry(g)
                           .Fails("Multiple Partition Uboot supports pages of 2048 main and 64 spare bytes only."));
        rig::SchemeGeometry big;
        big.dev_blocks = 8196;
        big.img_blocks = 8196;
        SchemeCase large("Uboot_TableLargerThanAPage", kId);
        rows.push_back(WithPartitions(large, kParts)
                           .Geometry(big)
                           .Fails("Bad block manager does not support creating tables larger than 1 page."));
    }
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(MpfUboot, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);

namespace {

// The stored page from its definition: the table entries and the spare
// bytes in logical order, each sector coded, then four runs of 512 + 16.
std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad, bool mirror) {
    std::vector<uint8_t> main(2048, 0xFF), spare(64, 0xFF);
    for (uint32_t b : bad) main[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    const char* pattern = mirror ? "1tbB" : "Bbt0";
    std::memcpy(&spare[0], pattern, 4);
    spare[4] = 0x00;
    for (int i = 0; i < 4; ++i) {
        unsigned char in[519];
        std::memcpy(in, &main[512 * i], 512);
        std::memcpy(in + 512, &spare[16 * i], 7);
        EccGenRs9(in, &spare[16 * i + 7]);
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        out.insert(out.end(), main.begin() + 512 * i, main.begin() + 512 * (i + 1));
        out.insert(out.end(), spare.begin() + 16 * i, spare.begin() + 16 * (i + 1));
    }
    return out;
}

TEST(MpfUboot, EmptyTableCarriesTheWorkedCodes) {
    const uint8_t table_code[9] = {0xED, 0x5F, 0x9F, 0x42, 0xA8, 0xC2, 0xB8, 0x94, 0x41};
    const uint8_t mirror_code[9] = {0xED, 0x08, 0xB5, 0x28, 0x6D, 0x81, 0x31, 0xB8, 0x9F};
    rig::Rig r;
    SchemeCase c;
    WithPartitions(c, kParts);
    for (const auto& s : c.settings) r.Set(s.first, s.second);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    for (uint32_t block : {D - 1, D - 2}) {
        std::vector<uint8_t> bytes(rig::kPageBytes, 0x5A);
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, 0));
        w.stream_pos = IPI_STREAM_POS_NONE;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 0, mode, data, w); })) << r.Errors();
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block);
            ASSERT_NE(data[d], nullptr);
            const uint8_t* p = data[d];
            EXPECT_TRUE(std::all_of(p, p + 512, [](uint8_t v) { return v == 0xFF; }));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 512), 4), block == D - 1 ? "Bbt0" : "1tbB");
            EXPECT_EQ(p[516], 0x00);
            EXPECT_EQ(p[517], 0xFF);
            EXPECT_EQ(p[518], 0xFF);
            EXPECT_EQ(0, std::memcmp(p + 519, block == D - 1 ? table_code : mirror_code, 9));
            for (int i = 1; i < 4; ++i)
                EXPECT_TRUE(std::all_of(p + 528 * i, p + 528 * (i + 1), [](uint8_t v) { return v == 0xFF; })) << i;
        }
        // The other pages of a table block are blank.
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, 5, mode, data, w); }));
        for (int d = 0; d < 4; ++d)
            EXPECT_TRUE(std::all_of(data[d], data[d] + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; }));
    }
}

// Through the whole algorithm: the page check finds the factory marks, the
// partitions skip them, and each socket's devices carry its own table and
// mirror; no table goes onto a bad block.
TEST(MpfUboot, JobWritesEachSocketsTables) {
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}};
    rig::Options o = PartitionOptions(kId, parts);
    const std::array<std::vector<uint32_t>, 4> bad = {{{3, 14}, {1, 2}, {}, {20, 21, 22, 600}}};
    o.bad = bad;
    rig::Rig r(o);
    r.MakeImage(D, 7, 31);
    rigtest::KeepDataOnlyIn(r, parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 14,")) << r.Errors();
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 4> 20, 21, 22, 600,"));
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, D))) << r.Errors();
    rig::Placement want = rig::Expected(UbootModel(parts, true), bad, 31);
    EXPECT_EQ("", r.CompareDevices(0, 31, 0xF, &want));
    std::vector<std::pair<int, uint32_t>> tables;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        for (uint32_t block : {D - 1, D - 2}) {
            tables.push_back({d, block});
            const std::vector<uint8_t> got = r.dev(d).ReadPage(block, 0);
            const std::vector<uint8_t> page = TablePage(bad[static_cast<size_t>(d)], block == D - 2);
            EXPECT_TRUE(std::equal(page.begin(), page.end(), got.begin())) << "block " << block;
        }
    }
    EXPECT_EQ("", r.WrittenOutside(want, 0xF, tables));
    EXPECT_EQ("", r.UnexpectedViolations());
}

// The page check of the re-programming mode ("bad block detection" on):
// page 0 is bad on a DUT when its bytes 512, 517 and 2048 all fail there,
// and the block is bad as well when the device's own mark on the last page
// fails.
TEST(MpfUboot, PageCheckTakesAllThreeMarkersOrTheDevicesMark) {
    rig::Rig r;
    SchemeCase c;
    WithPartitions(c, kParts);
    for (const auto& kv : c.settings) r.Set(kv.first, kv.second);
    BBMgrPtr s = r.SchemeUp(kId);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(BBMARK_PAGECHECK, s->BB_QueryStyle());
    struct Case {
        int block, page_index;
        std::vector<std::pair<uint32_t, uint16_t>> results;  // page word, DUTs differing
        uint8_t bad;
    };
    const Case cases[] = {
        {5, 0, {{512, 0x1}, {517, 0x1}, {2048, 0x1}}, 0x1},
        {6, 0, {{512, 0x3}, {517, 0x2}, {2048, 0x6}}, 0x2},
        {7, 0, {{2048, 0xF}}, 0x0},             // the factory position alone on page 0
        {8, 0, {{512, 0xF}, {517, 0xF}}, 0x0},  // data in the controller's spare bytes
        {9, 0, {{100, 0xF}}, 0x0},              // other bytes are not checked
        {10, 1, {{2048, 0x8}}, 0x8},            // the device's mark on the last page
        {11, 1, {{512, 0xF}}, 0x0},
    };
    std::vector<uint8_t> info(D, 0);
    ASSERT_TRUE(r.Run([&] {
        s->BB_InitialHandleBBMark();
        for (const Case& k : cases) {
            ASSERT_EQ(2, s->BB_MarkGetNumPages(k.block));
            std::vector<uint16_t> expected(rig::kPageBytes), mask(rig::kPageBytes);
            int page = -1;
            ASSERT_EQ(1, s->BB_MarkQueryPage(k.page_index, k.block, page, expected.data(), mask.data()));
            EXPECT_EQ(k.page_index == 0 ? 0 : static_cast<int>(rig::kPages) - 1, page);
            for (uint32_t w = 0; w < rig::kPageBytes; ++w) {
                const bool checked = w == 2048 || (k.page_index == 0 && (w == 512 || w == 517));
                ASSERT_EQ(checked ? 0 : 0x00FF, mask[w]) << "word " << w;
                ASSERT_EQ(0x00FF, expected[w]);
            }
            std::vector<uint16_t> result(rig::kPageBytes, 0);
            for (const auto& rw : k.results) result[rw.first] = rw.second;
            EXPECT_EQ(0, s->BB_MarkAnalyzePageResult(k.page_index, k.block, result.data()));
        }
        ASSERT_EQ(1, s->BB_GetBadBlockInfo(info.data()));
    })) << r.Errors();
    for (const Case& k : cases) EXPECT_EQ(k.bad, info[static_cast<size_t>(k.block)]) << "block " << k.block;
}

// Re-programming: the page check finds a fresh device's factory bad blocks
// (their mark on the last page), the job writes the tables and the image,
// power-down keeps the job's result, and the next power-up of the devices
// this scheme wrote finds the same bad blocks (its own table pages and the
// image's pages are not taken for bad), so the job runs again.
TEST(MpfUboot, SecondPowerUpOfADeviceItProgrammed) {
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}};
    rig::Options o = PartitionOptions(kId, parts);
    o.settings.emplace_back("bad block detection", 1);
    const std::array<std::vector<uint32_t>, 4> bad = {{{3, 14}, {1, 2}, {}, {20, 21, 22, 600}}};
    o.bad = bad;
    rig::Rig r(o);
    r.MakeImage(D, 7, 31);
    rigtest::KeepDataOnlyIn(r, parts);
    const rig::Placement want = rig::Expected(UbootModel(parts, true), bad, 31);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        r.host().evtlog.clear();
        r.host().fail_reports.clear();
        ASSERT_TRUE(round == 0 ? r.Start() : r.PowerUp()) << r.Errors();
        if (round == 0) {
            EXPECT_TRUE(r.Logged("BBM Use BBMARK_PAGECHECK BB mark style"));
        }
        EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 14,")) << r.Errors();
        EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 2> 1, 2,"));
        EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
        EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 4> 20, 21, 22, 600,"));
        EXPECT_TRUE(r.host().fail_reports.empty());
        ASSERT_EQ(OP_PASS, r.Erase()) << r.Errors();
        ASSERT_EQ(OP_PASS, r.Program(r.Window(0, D))) << r.Errors();
        ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, D))) << r.Errors();
        EXPECT_EQ("", r.CompareDevices(0, 31, 0xF, &want));
        for (int d = 0; d < 4; ++d)
            for (uint32_t block : {D - 1, D - 2}) {
                const std::vector<uint8_t> got = r.dev(d).ReadPage(block, 0);
                const std::vector<uint8_t> page = TablePage(bad[static_cast<size_t>(d)], block == D - 2);
                EXPECT_TRUE(std::equal(page.begin(), page.end(), got.begin())) << "DUT " << d << " block " << block;
            }
        EXPECT_EQ("", r.UnexpectedViolations());
        ASSERT_TRUE(r.PowerDown()) << r.Errors();
        EXPECT_TRUE(r.LogLines("Inconsistent Bad Block Info").empty());
        EXPECT_TRUE(r.host().fail_reports.empty());
    }
}

}  // namespace
