// The page-level QMP variants: "Multiple Parition Skip for MLC" (erased
// pages left unprogrammed), "Quillet Multiple Partition V2 style" (the
// pages after a partition's valid-page count left alone) and "QMP with
// Special BB Mark" (bad blocks found by a mark in the main area).  Layout
// rows against the QMP model, then the page rules on whole jobs and the
// page check of the power-up scan on the devices.
#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BBMarkTable.h"
#include "LM_Phapi.h"
#include "schemes/qmp/QmpVariantRows.h"
#include "rig/SchemeTable.h"

namespace {

using qmpvariant::Part;
using rigtest::SchemeCase;

const uint32_t D = rig::kBlocks;

const std::vector<Part> kTwo = {{0, 99, 90}, {100, 1023, 900}};
const std::vector<Part> kFive = {{0, 19, 10}, {20, 39, 10}, {40, 59, 10}, {60, 99, 10}, {100, 119, 10}};

SchemeCase Layout(const std::string& name, uint32_t id, const std::vector<Part>& parts,
                  std::array<std::vector<uint32_t>, 4> bad) {
    SchemeCase c(name, id);
    qmpvariant::WithPartitions(c, parts).Bad(bad).Blocks(D).Model(qmpvariant::QmpModel(parts, false)).ProgBlocks(D);
    return qmpvariant::LayoutChecks(c, parts);
}

SchemeCase WithValidPages(SchemeCase c, uint32_t count) {
    for (uint32_t n = 5; n <= 16; ++n) c.Set("QMP Partition " + std::to_string(n) + " validpagecnt", count);
    return c;
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    const std::array<std::vector<uint32_t>, 4> mixed = {{{3, 100}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {99, 500}}};
    const std::array<std::vector<uint32_t>, 4> short0 = {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {50}, {}}};
    for (uint32_t id : {0x99u, 0xddu, 0xdbu}) {
        const std::string tag = id == 0x99 ? "Mlc" : id == 0xdd ? "QuilletV2" : "SpBbm";
        rows.push_back(WithValidPages(Layout(tag + "_TwoPartitions", id, kTwo, mixed), 600));
        rows.push_back(WithValidPages(Layout(tag + "_FivePartitions", id, kFive, {{{5}, {19}, {100, 101}, {}}}), 600));
        if (id != 0xdb) rows.push_back(WithValidPages(Layout(tag + "_Short", id, kTwo, short0), 600));
    }
    // "QMP with Special BB Mark" keeps the "SKT" text of its base.
    {
        SchemeCase c("SpBbm_Short", 0xdb);
        qmpvariant::WithPartitions(c, kTwo).Bad(short0).Blocks(D).Model(qmpvariant::QmpModel(kTwo, false));
        rows.push_back(c.Log("Not enough blocks in partition 0 on SKT 4 \n").Report(AlgorithmTypes::READ, 0x1));
    }
    {
        // Partitions 5 and up need their valid-page count.
        SchemeCase c("QuilletV2_MissingValidPageCount", 0xdd);
        qmpvariant::WithPartitions(c, kFive);
        rows.push_back(c.Fails("Missing parameter: QMP Partition 5 validpagecnt"));
        // Four partitions read none.
        SchemeCase four("QuilletV2_FourPartitionsNeedNoCount", 0xdd);
        const std::vector<Part> parts(kFive.begin(), kFive.begin() + 4);
        rows.push_back(qmpvariant::WithPartitions(four, parts).Bad({{{3}, {}, {}, {}}}).Blocks(100).Model(
            qmpvariant::QmpModel(parts, false)));
    }
    // The engine's refusals hold for the variants.
    {
        SchemeCase c("Mlc_RefusesOverlap", 0x99);
        rows.push_back(qmpvariant::WithPartitions(c, {{0, 19, 10}, {15, 30, 10}}).Fails("Partition overlap."));
    }
    return rows;
}

std::vector<SchemeCase> Jobs() {
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}, {31, 39, 6}};
    std::vector<SchemeCase> jobs;
    for (uint32_t id : {0x99u, 0xdbu}) {
        SchemeCase c(id == 0x99 ? "Mlc_Job" : "SpBbm_Job", id);
        qmpvariant::WithPartitions(c, parts)
            .Bad({{{3, 14}, {1, 2}, {}, {20, 21, 22, 35}}})
            .Model(qmpvariant::QmpModel(parts, true))
            .EndToEnd(40)
            .JobDataOnlyIn(parts);
        jobs.push_back(c);
    }
    return jobs;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(QmpPageVariants, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(QmpPageVariants, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

// The device block of image block `image` on DUT d, from the QMP model.
uint32_t Placed(const std::vector<Part>& parts, const rig::Rig& r, int d, uint32_t image) {
    return rig::Expected(qmpvariant::QmpModel(parts, true), r, image + 1)[static_cast<size_t>(d)][image];
}

rig::Options JobOptions(uint32_t id, const std::vector<Part>& parts, std::array<std::vector<uint32_t>, 4> bad) {
    rig::Options o;
    o.scheme = id;
    SchemeCase c;
    qmpvariant::WithPartitions(c, parts);
    o.settings = c.settings;
    o.settings.push_back({"Check BB Marker In DataFile", 0});
    o.bad = std::move(bad);
    return o;
}

// While programming, "Multiple Parition Skip for MLC" writes no all-0xFF
// page (spare included) on any socket; a page with one spare byte 0xFE is
// written; verify passes over the erased pages.
TEST(QmpMlc, ErasedPagesAreNotProgrammed) {
    const std::vector<Part> parts = {{0, 19, 10}, {20, 1023, 900}};
    rig::Rig r(JobOptions(0x99, parts, {{{2}, {}, {1, 3}, {}}}));
    ASSERT_TRUE(r.Start()) << r.Errors();
    r.MakeImage(12, 7);
    std::fill(&r.image[rig::Rig::Offset(3, 4)], &r.image[rig::Rig::Offset(3, 5)], 0xFF);
    std::fill(&r.image[rig::Rig::Offset(3, 6)], &r.image[rig::Rig::Offset(3, 7)], 0xFF);
    r.image[rig::Rig::Offset(3, 6) + rig::kPageBytes - 1] = 0xFE;
    r.SetImage(r.image);
    ASSERT_EQ(r.Erase(), OP_PASS) << r.Errors();
    r.host().SetCurOpCode(CUR_OP_PROGRAM);
    const uint64_t before = r.dev(0).counters().programs;
    ASSERT_EQ(r.Program(r.Window(0, 12)), OP_PASS) << r.Errors();
    // Ten data blocks of partition 1, 64 pages each, less the one erased page.
    EXPECT_EQ(r.dev(0).counters().programs - before, 10u * rig::kPages - 1);
    r.host().SetCurOpCode(CUR_OP_PROGRAM_VERIFY);
    EXPECT_EQ(r.Verify(r.Window(0, 12)), OP_PASS) << r.Errors();
    EXPECT_TRUE(r.DebugHas("Page Skip on Blk = 3, Page = 4\n"));
    EXPECT_FALSE(r.DebugHas("Page Skip on Blk = 3, Page = 6\n"));
    for (int d = 0; d < 4; ++d) {
        const uint32_t b = Placed(parts, r, d, 3);
        EXPECT_EQ(r.dev(d).PageData(b, 4), nullptr) << "DUT " << d;
        ASSERT_NE(r.dev(d).PageData(b, 6), nullptr) << "DUT " << d;
        EXPECT_EQ(r.dev(d).PageData(b, 6)[rig::kPageBytes - 1], 0xFE);
    }
    EXPECT_EQ(r.UnexpectedViolations(), "");
}

// On a 16-bit device the whole page is compared: a page whose first half is
// erased and whose second half holds data is handed out.
TEST(QmpMlc, SixteenBitPagesAreComparedWhole) {
    rig::Rig r;
    qmpvariant::SetPartitions(r, {{0, 99, 90}});
    rig::SchemeGeometry g;
    g.width = 16;
    g.page_size = 1024;
    g.spare_size = 32;
    g.img_blocks = 2;
    BBMgrPtr s = r.BuildScheme(0x99, g);
    ASSERT_TRUE(s);
    ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
    const size_t page_bytes = 2 * (1024 + 32);
    std::vector<uint8_t> image(2 * rig::kPages * page_bytes, 0xFF);
    image[page_bytes * 1 + page_bytes - 1] = 0x00;  // page 1: last byte of the second half
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.stream_pos = ~0ull;
    r.host().SetCurOpCode(CUR_OP_PROGRAM);
    for (UL page : {0u, 1u}) {
        uint8_t* data[4] = {};
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, page, mode, data, w); })) << r.Errors();
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(data[0] != nullptr, page == 1) << "page " << page;
    }
}

// "Quillet Multiple Partition V2 style": partition 5 = {100, 119, 10} with
// validpagecnt 600 on 64-page blocks: the last data block is 109, V = 600 -
// 9 x 64 = 24; pages 25 to 63 of it stay erased on every socket, page 24
// and every other page of the image are written and verified.
TEST(QmpQuilletV2, PagesAfterTheValidCountStayErased) {
    rig::Options o = JobOptions(0xdd, kFive, {{{103}, {}, {100, 109}, {5}}});
    o.settings.push_back({"QMP Partition 5 validpagecnt", 600});
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    r.MakeImage(120, 3);
    ASSERT_EQ(r.Erase(), OP_PASS) << r.Errors();
    ASSERT_EQ(r.Program(r.Window(0, 120)), OP_PASS) << r.Errors();
    ASSERT_EQ(r.Verify(r.Window(0, 120)), OP_PASS) << r.Errors();
    for (int d = 0; d < 4; ++d) {
        const uint32_t last = Placed(kFive, r, d, 109);
        for (uint32_t p = 0; p < rig::kPages; ++p) {
            const uint8_t* have = r.dev(d).PageData(last, p);
            if (p > 24) {
                EXPECT_EQ(have, nullptr) << "DUT " << d << " page " << p;
            } else {
                ASSERT_NE(have, nullptr) << "DUT " << d << " page " << p;
                EXPECT_EQ(std::memcmp(have, r.ImagePage(109, p), rig::kPageBytes), 0) << "DUT " << d << " page " << p;
            }
        }
        // The block before is whole.
        EXPECT_NE(r.dev(d).PageData(Placed(kFive, r, d, 108), 63), nullptr);
    }
    rig::Placement want = rig::Expected(qmpvariant::QmpModel(kFive, true), r, 109);
    EXPECT_EQ(r.CompareDevices(0, 109, 0xF, &want), "");
    // Reads hand out the image page whole.
    uint8_t* read = nullptr;
    ImagePageInfo w = r.Window(100, 10);
    ASSERT_TRUE(r.Run([&] { LM_Phapi::m_BBMgr_p->PageDataGetRead(109, 30, read, w); }));
    EXPECT_EQ(read, w.beg_data_p + rig::Rig::Offset(9, 30));
    EXPECT_EQ(r.UnexpectedViolations(), "");
}

// A count below (Length - 1) x pages wraps V: no page is left alone; a
// count within the last block leaves the pages after it.
TEST(QmpQuilletV2, ValidCountTable) {
    const struct {
        uint32_t count;
        uint32_t first_left;  // first page left alone (64: none)
    } cases[] = {{600, 25}, {576, 1}, {639, 64}, {575, 64}, {10, 64}};
    for (const auto& c : cases) {
        rig::Rig r;
        qmpvariant::SetPartitions(r, kFive);
        r.Set("QMP Partition 5 validpagecnt", c.count);
        BBMgrPtr s = r.BuildScheme(0xdd);
        ASSERT_TRUE(s);
        ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
        r.MakeImage(120, 1);
        ImagePageInfo w = r.Window(0, 120);
        for (uint32_t p = 0; p < rig::kPages; ++p) {
            uint8_t* data[4] = {};
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(109, p, mode, data, w); })) << r.Errors();
            EXPECT_EQ(data[0] == nullptr, p >= c.first_left) << "count " << c.count << " page " << p;
            // Other blocks of the partition are whole.
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(108, p, mode, data, w); }));
            EXPECT_NE(data[0], nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// "QMP with Special BB Mark": the power-up page check on the devices.

void MarkMain(rig::Rig& r, int dut, uint32_t block, uint32_t page, uint32_t byte, uint8_t value) {
    std::vector<uint8_t> data(rig::kPageBytes, 0xFF);
    data[byte] = value;
    r.dev(dut).WritePage(block, page, data);
}

TEST(QmpSpecialMark, DefaultCheckReadsMainByteZeroOfPagesZeroAndOne) {
    rig::Options o = JobOptions(0xdb, kTwo, {});
    o.settings.push_back({"bad block detection", 1});
    rig::Rig r(o);
    MarkMain(r, 2, 40, 1, 0, 0x00);   // page 1
    MarkMain(r, 0, 41, 0, 0, 0x7F);   // one bit
    MarkMain(r, 0, 300, 0, 1, 0x00);  // byte 1 is not checked
    MarkMain(r, 1, 301, 2, 0, 0x00);  // page 2 is not checked
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_TRUE(r.Logged("BBM Use BBMARK_PAGECHECK BB mark style\n") || r.Logged("BBM Use BBMARK_PAGECHECK BB mark style"));
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 1> 40,")) << r.Errors();
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 1> 41,"));
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("If use the BBM specified BBM detection, then:\n"));
    EXPECT_TRUE(r.Logged("BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n"));
    EXPECT_TRUE(r.Logged("In page #0 to #1, (0 based) of each block\n"));
    EXPECT_TRUE(r.Logged("----------------------------------------------\n"));
    EXPECT_TRUE(r.DebugHas("BBMgr_QMP_spBBM construct\n"));
    EXPECT_TRUE(r.DebugHas("BBMgr_QMP_spBBM Initialize()\n"));
}

// A job that programs and verifies good devices passes its power-down: the
// re-scan of "Check BB Marker In DataFile" would read the page check's main
// byte 0 of pages the job just wrote and take every programmed block for a
// new bad block, so with the page check it is not compared.  With the
// factory-mark scan the re-scan still runs and finds what the power-up found.
TEST(QmpSpecialMark, PowerDownAfterAProgramPasses) {
    const std::vector<Part> parts = {{1, 12, 9}, {13, 30, 14}};
    for (uint32_t detection : {1u, 0u}) {
        SCOPED_TRACE(detection);
        rig::Options o;
        o.scheme = 0xdb;
        SchemeCase c;
        qmpvariant::WithPartitions(c, parts);
        o.settings = c.settings;
        o.settings.push_back({"bad block detection", detection});
        // The page check finds blocks marked in the main area; the factory
        // scan the devices' own marks.
        if (detection == 0) o.bad = {{{3}, {}, {20}, {}}};
        rig::Rig r(o);
        if (detection != 0) {
            MarkMain(r, 0, 3, 0, 0, 0x00);
            MarkMain(r, 2, 20, 1, 0, 0x00);
        }
        r.MakeImage(31, 9);
        rigtest::KeepDataOnlyIn(r, parts);
        ASSERT_TRUE(r.Start()) << r.Errors();
        EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 1> 3,")) << r.Errors();
        EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 1> 20,"));
        ASSERT_EQ(OP_PASS, r.Program(r.Window(0, 31))) << r.Errors();
        ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, 31))) << r.Errors();
        const rig::Placement want = rig::Expected(qmpvariant::QmpModel(parts, true), {{{3}, {}, {20}, {}}}, 31);
        EXPECT_EQ("", r.CompareDevices(0, 31, 0xF, &want));
        r.host().fail_reports.clear();
        ASSERT_TRUE(r.PowerDown()) << r.Errors();
        EXPECT_TRUE(r.LogLines("Inconsistent Bad Block Info").empty());
        EXPECT_TRUE(r.host().fail_reports.empty());
        EXPECT_EQ("", r.UnexpectedViolations());
    }
}

TEST(QmpSpecialMark, SettingsPlaceTheCheckAndOutOfRangeValuesAreIgnored) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> settings;
        std::vector<std::string> lines;     // event-log lines that must be there
        std::vector<uint32_t> found;        // blocks found bad on DUT 3 (socket 1)
    };
    const Case cases[] = {
        {"Placed",
         {{"BBM location Page within Block", 5}, {"BBM location Pages", 2}, {"BBM location in Main Area", 100},
          {"BBM bytes in Main Area", 3}},
         {"BB location in Main Area: #100(byte or word, depends on device, 0 based), takes #3 bytes\n",
          "In page #5 to #6, (0 based) of each block\n"},
         {12, 14}},
        {"PageAtTheBlockEndIgnored",
         {{"BBM location Page within Block", 64}, {"BBM location Pages", 64}},
         {"In page #0 to #63, (0 based) of each block\n"},
         {10, 11, 15}},
        {"NoPages", {{"BBM location Pages", 0}}, {"In page #0 to #-1, (0 based) of each block\n"}, {}},
        {"TooManyBytesIgnored",
         {{"BBM location in Main Area", 2047}, {"BBM bytes in Main Area", 2}},
         {"BB location in Main Area: #2047(byte or word, depends on device, 0 based), takes #1 bytes\n"},
         {}},
    };
    // On devices of 256 blocks: the power-up reads every page the check
    // covers on every block, a quarter of the served part's.
    const std::vector<Part> two = {{0, 99, 90}, {100, 255, 140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Options o = JobOptions(0xdb, two, {});
        o.blocks = 256;
        o.settings.push_back({"bad block detection", 1});
        for (const auto& s : c.settings) o.settings.push_back(s);
        rig::Rig r(o);
        MarkMain(r, 3, 10, 0, 0, 0x00);    // the default place
        MarkMain(r, 3, 11, 1, 0, 0x00);
        MarkMain(r, 3, 12, 5, 102, 0x00);  // the third byte from 100 in page 5
        MarkMain(r, 3, 13, 5, 103, 0x00);  // past the three bytes
        MarkMain(r, 3, 14, 6, 100, 0xFE);  // page 6
        MarkMain(r, 3, 15, 7, 0, 0x00);    // page 7
        ASSERT_TRUE(r.Start()) << r.Errors();
        for (const std::string& l : c.lines) EXPECT_TRUE(r.Logged(l)) << l;
        std::string want = "Skt1 bad blocks= < " + std::to_string(c.found.size()) + ">";
        for (uint32_t b : c.found) want += " " + std::to_string(b) + ",";
        EXPECT_TRUE(r.Logged(want)) << want << "\n" << r.Errors();
    }
}

// The page-check arrays are filled over every word of the page; on a
// 16-bit device the mark bytes are whole words, an odd last byte its low
// byte.
TEST(QmpSpecialMark, PageCheckArraysCoverTheWholePage) {
    for (uint8_t width : {8, 16}) {
        SCOPED_TRACE(width);
        rig::Rig r;
        qmpvariant::SetPartitions(r, kTwo);
        r.Set("BBM location in Main Area", 2);
        r.Set("BBM bytes in Main Area", 3);
        rig::SchemeGeometry g;
        g.width = width;
        g.page_size = width == 8 ? 2048 : 1024;
        g.spare_size = width == 8 ? 64 : 32;
        BBMgrPtr s = r.BuildScheme(0xdb, g);
        ASSERT_TRUE(s);
        ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
        const size_t words = g.page_size + g.spare_size;
        std::vector<uint16_t> expected(words + 4, 0x1234), mask(words + 4, 0x1234);
        int page = -1;
        ASSERT_TRUE(r.Run([&] { s->BB_MarkQueryPage(1, 7, page, expected.data(), mask.data()); }));
        EXPECT_EQ(page, 1);
        for (size_t k = 0; k < words + 4; ++k) {
            uint16_t want_mask = k < words ? 0xFFFF : 0x1234;
            if (width == 8 && k >= 2 && k < 5) want_mask = 0xFF00;
            if (width == 16 && k == 2) want_mask = 0x0000;
            if (width == 16 && k == 3) want_mask = 0xFF00;
            EXPECT_EQ(mask[k], want_mask) << "word " << k;
            EXPECT_EQ(expected[k], k < words ? 0xFFFF : 0x1234) << "word " << k;
        }
        // The analysis ORs the mark words' answers into the block's flags.
        std::vector<uint16_t> result(words, 0);
        result[width == 8 ? 4 : 3] = 0x4;
        result[10] = 0x1;  // not a mark word
        int got = -1;
        ASSERT_TRUE(r.Run([&] { got = s->BB_MarkAnalyzePageResult(1, 7, result.data()); }));
        EXPECT_EQ(got, 0x4);
        std::vector<uint8_t> info(rig::kBlocks, 0xEE);
        ASSERT_TRUE(r.Run([&] { EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1); }));
        EXPECT_EQ(info[7], 0x4);
        EXPECT_EQ(info[6], 0x0);
        EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
    }
}

}  // namespace

namespace {

// The two own copies of the engine carry the 64-entry table of "Quillet
// Multiple Partition style"; every registration traces its class and gives
// the host memory back.
TEST(QmpPageVariantsSchemes, MarkTablesTracesAndHostMemory) {
    const struct {
        uint32_t id;
        const char* name;
        const char* trace;
        size_t host_buffers;  // four maps and the table
    } cases[] = {
        {0x99, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC: dtor\nBBMgr_Qualcomm: dtor\n", 5},
        {0xdd, "Quillet Multiple Partition V2 style", "BBMgr_QuilletMPF_V2: dtor\nBBMgr_Qualcomm: dtor\n", 5},
        {0xdb, "QMP with Special BB Mark",
         "BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Rig r;
        qmpvariant::SetPartitions(r, kFive);
        r.Set("QMP Partition 5 validpagecnt", 600);
        r.Set("Special BB Mark Valid", 1);
        r.Set("Bad Block Marker Offset", 5);
        const size_t live = r.host().LiveAllocations();
        rig::SchemeGeometry small;
        small.page_size = 512;
        small.spare_size = 16;
        BBMgrPtr s = r.BuildScheme(c.id, c.id == 0xdb ? rig::SchemeGeometry() : small);
        ASSERT_TRUE(s);
        EXPECT_TRUE(r.Logged(std::string("Bad blocking scheme = ") + c.name));
        ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
        ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
        EXPECT_EQ(r.host().LiveAllocations(), live + c.host_buffers);
        const unsigned short* t = s->GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        // 0x99 and 0xdd: 64 entries whatever the page (512-byte pages add
        // word 5); 0xdb: one per spare byte of the 2048-byte page.
        for (UL i = 0; i < 63; ++i) EXPECT_EQ(t[i], (i == 0 || i == 5) ? 3 : 0) << "entry " << i;
        EXPECT_EQ(t[63], 15);
        const size_t before = r.DebugText().size();
        s.reset();
        EXPECT_EQ(r.DebugText().find(c.trace, before), before) << r.DebugText().substr(before);
        EXPECT_EQ(r.host().LiveAllocations(), live);
    }
}

}  // namespace
