// The scan styles a scheme can ask for, mark position tables on the devices,
// and the check of the bad-block marks inside the image data.
#include "RecordingScheme.h"

namespace nand1test {
namespace {

// Base for tests that choose how bad blocks are found: by the scheme's page check or table, by the
// marks on the devices, or by a table of mark positions. What was found is read back from the
// reports the scheme received, and the log and the call list show which way was taken.
class Scan : public Nand1Test {
protected:
    void StartWithScheme() {
        // Block 7 on DUT 0 is the trace of the ordinary mark scan: it is reported when that scan
        // ran and absent when the scheme's own data was used.
        opt.bad[0] = {7};
        Start();
        UseRecordingScheme();
    }
    size_t Count(const std::string& op) {
        return static_cast<size_t>(
            std::count_if(g_calls.begin(), g_calls.end(), [&](const SchemeCall& c) { return c.op == op; }));
    }
};

TEST_F(Scan, ASchemeStyleThatFailsFailsThePowerUpWhenDetectionIsStrict) {
    StartWithScheme();
    // The style is selected but the scheme is given no pages to check, which makes the style fail.
    g_scheme.style = BBMARK_PAGECHECK;
    host().SetSetting("bad block detection", 1);
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_TRUE(Logged("BBM Use BBMARK_PAGECHECK BB mark style"));
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LastError().message, "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(Logged("BB mark style As error met"));
    ASSERT_EQ(host().fail_reports.size(), 1u);
    EXPECT_EQ(host().fail_reports[0].op, AlgorithmTypes::BB_MARK);
    // The failure belongs to the scheme and not to one device, so all four sockets are in the
    // mask.
    EXPECT_EQ(host().fail_reports[0].mask, 0x0F);
    // The scan state is set back even though the scan ended in an error.
    EXPECT_EQ(CallCount("BBScanStateSet(1)"), 1u);
}

TEST_F(Scan, ASchemeStyleThatFailsFallsBackToTheMarksWithLenientDetection) {
    StartWithScheme();
    g_scheme.style = BBMARK_TABLE;
    // With 1 a failing style ends the power-up; with 2 the scan falls back to the default marks
    // and finds block 7.
    host().SetSetting("bad block detection", 2);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    EXPECT_TRUE(Logged("BBM Use BBMARK_TABLE BB mark style"));
    EXPECT_TRUE(Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    EXPECT_EQ(Reports(), (std::vector<SchemeCall>{{"ReportBadBlock", 0x01, 7}}));
}

TEST_F(Scan, APageCheckAnswerNamingAnActiveSocketEndsTheChecksOnAllSockets) {
    StartWithScheme();
    g_scheme.style = BBMARK_PAGECHECK;
    // Two pages are on offer, but the answer to the first ends the checks, so the query below is
    // counted once.
    g_scheme.pagecheck_pages = 2;
    // The upper byte carries the socket bits: 0x0200 is bit 9, that is 8 + 1 for DUT 1.
    g_scheme.pagecheck_answer = 0x0200;  // ends on DUT 1
    g_scheme.give_bad_block_info = true;
    // 0x05 names DUT 0 and DUT 2. Block 7 has a real mark and is missing from the reports, which
    // proves that the marks were not used.
    g_scheme.bad_block_info = {{300, 0x05}};
    host().SetSetting("bad block detection", 1);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    EXPECT_EQ(Count("BB_MarkQueryPage"), 1u);
    EXPECT_EQ(Count("BB_MarkAnalyzePageResult"), 1u);
    // The scheme's information replaces the scan of the marks.
    EXPECT_EQ(Reports(), (std::vector<SchemeCall>{{"ReportBadBlock", 0x05, 300}}));
    EXPECT_NE(DebugText().find("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n"), std::string::npos);
}

TEST_F(Scan, ATablePageIsReadWordByWordFromEachSocket) {
    StartWithScheme();
    for (int d = 0; d < 4; ++d) {
        std::vector<uint8_t> page(2112, 0xFF);
        // Each device gets a different first byte, 0x10 to 0x13, so words mixed up between sockets
        // would be noticed.
        page[0] = static_cast<uint8_t>(0x10 + d);
        dev(d).WritePage(1023, 0, page);
    }
    g_scheme.style = BBMARK_TABLE;
    g_scheme.table_pages = 1;
    g_scheme.give_bad_block_info = true;
    host().SetSetting("bad block detection", 1);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    EXPECT_EQ(Count("BB_TableQueryPage"), 1u);
    EXPECT_EQ(Count("BB_TableAnalyzeResult"), 1u);
    // Only the low byte is compared, as an 8-bit device drives no more than that.
    for (int d = 0; d < 4; ++d) EXPECT_EQ(RecordingScheme::m_table_words[d] & 0xFF, 0x10 + d) << d;
}

struct TableCase {
    const char* name;
    // One code per spare word, starting at word 0; each table here ends with 15.
    std::vector<unsigned short> table;
    std::vector<std::pair<UL, uint8_t>> spare;  // spare byte and value on DUT 1, block 9, page 63
    bool bad;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// Codes 3 and 4 compare the low byte, the one an 8-bit device drives.
const TableCase TABLE_CASES[] = {
    // Even codes: every word must be erased.
    {"EvenWordNotErased", {4, 4, 15}, {{1, 0x00}}, true},
    {"EvenWordsErased", {4, 4, 15}, {}, false},
    // Odd codes: one erased word proves the block good.
    {"OddOneWordErased", {3, 3, 15}, {{0, 0x00}}, false},
    {"OddNoWordErased", {3, 3, 15}, {{0, 0x00}, {1, 0x00}}, true},
    // Words before the first mark word are read past.
    {"LeadingIgnoredWords", {0, 0, 4, 15}, {{0, 0x00}, {2, 0x00}}, true},
};

class MarkTable : public Scan, public ::testing::WithParamInterface<TableCase> {};

TEST_P(MarkTable, OnTheDevicesDecidesWhichBlocksAreBad) {
    const TableCase& c = GetParam();
    Start();
    std::vector<uint8_t> page(2112, 0xFF);
    // The spare offset is added to the 2048 main bytes, so {1, 0x00} clears page byte 2049.
    // Everything else stays 0xFF, which reads as erased.
    for (const auto& s : c.spare) page[2048 + s.first] = s.second;
    dev(1).WritePage(9, 63, page);
    UseRecordingScheme();
    // No factory bad blocks were set up in this test, so the table alone decides between a report
    // for block 9 and none.
    g_scheme.special_mark = c.table;
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    if (c.bad)
        EXPECT_EQ(Reports(), (std::vector<SchemeCall>{{"ReportBadBlock", 0x02, 9}}));
    else
        EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkTable, ::testing::ValuesIn(TABLE_CASES),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST_F(Scan, ASpecialFlagMarksTheBlocksWhoseWordEqualsIt) {
    Start();
    std::vector<uint8_t> page(2112, 0xFF);
    page[2048] = 0x5A;
    dev(3).WritePage(12, 63, page);
    UseRecordingScheme();
    // With a flag type set, the word is compared with the flag and not with the erased value: 0x5A
    // in block 12 is a match, while the 0xFF of other blocks is not.
    g_scheme.special_mark = {3, 15};
    host().SetSetting("Bad Block Flag Type", 1);
    host().SetSetting("Special BB flag", 0x5A);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    EXPECT_EQ(Reports(), (std::vector<SchemeCall>{{"ReportBadBlock", 0x08, 12}}));
}

TEST_F(Scan, AFlagTypeWithoutItsFlagIsRefused) {
    Start();
    UseRecordingScheme();
    g_scheme.special_mark = {1, 15};
    host().SetSetting("Bad Block Flag Type", 1);
    // Init() accepts the incomplete settings; the missing flag is noticed only during power-up.
    ASSERT_TRUE(Init());
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_UNSUPPORTED));
    EXPECT_EQ(LastError().message, "Cannot find Special BB mark");
    EXPECT_EQ(CallCount("BBScanStateSet(1)"), 1u);
}

// The marks inside the image: a page with a mark that is not erased is
// refused before it is programmed.
struct ImageCase {
    const char* name;
    std::vector<unsigned short> table;  // empty = the mark position
    bool perSocket;
    std::vector<std::pair<UL, uint8_t>> spare;  // spare bytes of socket 2's page (DUT 2)
    // The length handed to the check: 2112 covers main and spare area, 2048 the main area only.
    UL words;
    const char* error;  // null = accepted
    std::vector<std::string> log;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// In "NoSpareInThePage" the mark byte is 0x00 but lies past the given 2048 words, so it is not
// judged. The index in the messages depends on the code: with an even code it is the offending
// word, as for word 2 of {4, 0, 4, 15}, while with odd codes it is 2 because both words were tried
// without finding an erased one.
const ImageCase IMAGE_CASES[] = {
    {"ErasedMarkAccepted", {}, false, {{1, 0x00}}, 2112, nullptr, {}},
    {"MarkNotErased",
     {},
     false,
     {{0, 0x00}},
     2112,
     "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n",
     {"Datafile has invalid bad block mark: blk=7, page=63",
      "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0"}},
    {"NoSpareInThePage", {}, false, {{0, 0x00}}, 2048, nullptr, {}},
    {"TableOnOneSocket",
     {4, 0, 4, 15},
     true,
     {{2, 0x00}},
     2112,
     "Datafile has invalid bad block mark: blk=7, page=63 skt=2 BBmark != NULL i =  2\n",
     {"Datafile has invalid bad block mark: blk=7, page=63 skt=2 BBmark != NULL i =  2"}},
    {"TableWithAnErasedOddWord", {1, 1, 15}, false, {{0, 0x00}}, 2112, nullptr, {}},
    {"TableWithoutAnErasedOddWord",
     {1, 1, 15},
     false,
     {{0, 0x00}, {1, 0x00}},
     2112,
     "Datafile has invalid bad block mark: blk=7, page=63 BBmark != NULL i =  2\n",
     {}},
    {"TableWithoutMarkWords", {15}, false, {{0, 0x00}}, 2112, nullptr, {}},
};

class ImageMarks : public Nand1Test, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageMarks, AreCheckedOnTheSpareAreaOfEachPage) {
    const ImageCase& c = GetParam();
    Start();
    ASSERT_TRUE(Init()) << Errors();
    // Both pages lie in the image window the host handed in.
    std::vector<unsigned char> image(2 * 2112, 0xFF);
    unsigned char* clean = image.data();
    unsigned char* marked = image.data() + 2112;
    for (const auto& s : c.spare) marked[2048 + s.first] = s.second;
    ImagePageInfo window{};
    window.beg_data_p = image.data();
    // The end pointer names the last byte of the window, not the one after it.
    window.end_data_p = image.data() + image.size() - 1;
    // In common mode just the first entry is filled. In per-socket mode entry 1 stays null, so a
    // socket without a page is covered as well.
    unsigned char* data[4] = {marked, nullptr, nullptr, nullptr};
    if (c.perSocket) {
        data[0] = clean;
        data[2] = marked;
        data[3] = clean;
    }
    // A copy, because the check takes a pointer to non-const codes. An empty table is passed as
    // null, which selects the plain mark position.
    std::vector<unsigned short> table = c.table;
    const BadBlockMgr::DATA_MODE_E mode = c.perSocket ? BadBlockMgr::DATA_MODE_PER_SOCKET : BadBlockMgr::DATA_MODE_COMMON;
    const auto check = [&](unsigned char** pages) {
        return Run([&] {
            alg->CheckImageBadBlkmark(c.words, pages, mode, 7, 63, table.empty() ? nullptr : table.data(), window);
        });
    };
    // The same bytes in a buffer of the scheme's own are the scheme's page,
    // not the data file's, and are not judged.
    std::vector<unsigned char> own(marked, marked + 2112);
    unsigned char* own_data[4] = {own.data(), nullptr, nullptr, nullptr};
    if (c.perSocket) {
        own_data[0] = nullptr;
        own_data[2] = own.data();
    }
    EXPECT_TRUE(check(own_data)) << Errors();
    const bool passed = check(data);
    if (c.error) {
        ASSERT_FALSE(passed);
        EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_GENERAL));
        EXPECT_EQ(LastError().message, c.error);
    } else {
        EXPECT_TRUE(passed) << Errors();
    }
    for (const auto& line : c.log) EXPECT_TRUE(LoggedText(line)) << line;

    // After a passing program run the marks are no longer checked.
    alg->m_bProgPassed = true;
    EXPECT_TRUE(check(data));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageMarks, ::testing::ValuesIn(IMAGE_CASES),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nand1test
