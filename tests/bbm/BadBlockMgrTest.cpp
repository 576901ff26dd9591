// The scheme base class: geometry, defaults, settings, the per-DUT lists and
// their checks, the summary lines, the default page data and the helpers.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "BBTestSupport.h"

namespace bbtest {
namespace {

// Joins without a separator, so the result equals the original text only if splitting neither
// dropped nor added a character.
std::string Join(const std::vector<std::string>& pieces, size_t from = 0) {
    std::string s;
    for (size_t i = from; i < pieces.size(); ++i) s += pieces[i];
    return s;
}

// ---------------------------------------------------------------------------
// Geometry.

struct GeometryCase {
    uint8_t width;
    // Both inputs count device words, not bytes. The byte sizes expected below follow from the
    // width: at 16 bits 2048 + 64 words become 4096 + 128 = 4224 bytes, at 8 bits they stay 2048 +
    // 64 = 2112.
    UL main_words, spare_words;
    UL word_size, main_bytes, spare_bytes, page_bytes;
};

// The width is cast to int because a uint8_t would be streamed as a character.
void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << int(c.width) << "-bit " << c.main_words << "+" << c.spare_words;
}

// SchemeTest is a plain fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second ::testing::Test base.
class GeometryTest : public SchemeTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, DerivedSizesAndWordsPerPage) {
    const GeometryCase& c = GetParam();
    Geometry g;
    g.width = c.width;
    g.page_size = c.main_words;
    g.spare_size = c.spare_words;
    BBMgrPtr s = BuildClass<MinimalScheme>(g);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_dev_word_size, c.word_size);
    EXPECT_EQ(s->m_mainarea_sz_bytes, c.main_bytes);
    EXPECT_EQ(s->m_spare_sz_bytes, c.spare_bytes);
    EXPECT_EQ(s->m_page_sz_bytes, c.page_bytes);
    EXPECT_EQ(s->m_page_bytes, c.page_bytes);
    // This size is in words, unlike the two page sizes in bytes above. For a 16-bit device with
    // 2048 + 64 words it is 2112 where those are 4224.
    EXPECT_EQ(s->m_full_page_size, c.main_words + c.spare_words);
    EXPECT_EQ(s->m_data_words, c.main_words);
    EXPECT_EQ(s->m_data_width, c.width);
    // The spare area is written along with the main area only once the
    // scheme is initialised.
    EXPECT_EQ(s->NumWordsProgPerPageGet(3, 7), c.main_words);
    EXPECT_EQ(s->NumWordsReadPerPageGet(3, 7), c.main_words);
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(s->NumWordsProgPerPageGet(3, 7), c.main_words + c.spare_words);
    EXPECT_EQ(s->NumWordsReadPerPageGet(3, 7), c.main_words + c.spare_words);
}

INSTANTIATE_TEST_SUITE_P(Widths, GeometryTest,
                         ::testing::Values(GeometryCase{8, 2048, 64, 1, 2048, 64, 2112},
                                           GeometryCase{16, 2048, 64, 2, 4096, 128, 4224},
                                           GeometryCase{16, 256, 8, 2, 512, 16, 528}));

// ---------------------------------------------------------------------------
// Defaults of a scheme that supplies only the three operations without a
// base version.

TEST_F(SchemeTest, MinimalSchemeAnswersEveryDefault) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    ASSERT_TRUE(s);
    BadBlockMgr& b = *s;
    NoRaise([&] { b.Initialize(); });

    EXPECT_EQ(b.GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(b.ReportBackBadBlock(nullptr), 0);
    // The outputs are preset to odd values because the default answers 2 without filling them in.
    // A caller can't rely on counts, lists or the mark page after that answer.
    int counts[4] = {7, 7, 7, 7};
    UL* lists[4] = {};
    uint8_t mark_page[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    int mark_count = 9;
    EXPECT_EQ(b.GetBlocksToMarkBad(counts, lists, mark_page, &mark_count), 2);
    EXPECT_EQ(counts[0], 7);
    EXPECT_EQ(mark_page[0], 0x5A);
    EXPECT_EQ(mark_count, 9);
    EXPECT_EQ(b.FillBadBlocksWithZeros(), 0);
    EXPECT_EQ(b.EraseBadBlockBeforeFillWithZeros(), 0);
    EXPECT_EQ(b.HasSpecialBBmark(), 0);
    EXPECT_EQ(b.GetSpecialBBmark(), nullptr);
    EXPECT_EQ(b.GetNumBlocksPreProg(), 0u);
    // Four different values show that the default, which answers 0xFFFFFFFF in place of a block,
    // does not write to the array.
    UL phys[4] = {11, 22, 33, 44};
    EXPECT_EQ(b.GetPreProgBlock(0, phys), 0xFFFFFFFFu);
    EXPECT_EQ(phys[0], 11u);
    EXPECT_EQ(phys[3], 44u);
    EXPECT_EQ(b.BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(b.BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_EQ(b.BB_InitialHandleBBMark(), 1);
    int page = 5;
    uint16_t data[2] = {}, mask[2] = {};
    EXPECT_EQ(b.BB_MarkQueryPage(0, 1, page, data, mask), 0);
    EXPECT_EQ(b.BB_MarkAnalyzePageResult(0, 1, data), 0xFF00);
    EXPECT_EQ(b.BB_MarkGetNumPages(1), 0);
    int block = 3;
    EXPECT_EQ(b.BB_TableQueryPage(0, block, page), 0);
    EXPECT_EQ(b.BB_TableAnalyzeResult(0, nullptr), 0);
    EXPECT_EQ(b.BB_TableGetNumPages(), 0);
    EXPECT_EQ(b.BB_GetBadBlockInfo(nullptr), 0);
    EXPECT_EQ(b.GetPIValue(nullptr, 0), 0);
    EXPECT_EQ(b.QueryExpOnChipECCState(12), 0);
    EXPECT_EQ(b.NeedBBMStyleErase(), 0);
    EXPECT_EQ(b.ErrorBitsAllowedPerSector(12), 0xFFFFFFFFu);
    EXPECT_EQ(b.TotallyErrorBitsAllowedInBlock(12), 0xFFFFFFFFu);
    // These two calls give no result, so the test can check only that they neither raise nor, with
    // the check after them, write to the event log.
    NoRaise([&] {
        b.NewImageDataNotify();
        b.CleanUpGetBlocksToMarkBad(counts, lists);
    });
    EXPECT_TRUE(host.evtlog.empty());
}

// ---------------------------------------------------------------------------
// Initialize and its settings.

TEST_F(SchemeTest, InitializeAllocatesListsAndRegistersWithTheFacade) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->m_is_initialized);
    // The lists come into being in Initialize, not in the constructor, so a scheme that was only
    // built has null tables.
    EXPECT_EQ(s->m_bad_blk_table[0], nullptr);
    NoRaise([&] { s->Initialize(); });
    EXPECT_TRUE(s->m_is_initialized);
    EXPECT_EQ(s->m_prog_spare, 1u);
    EXPECT_EQ(s->m_post_info_count, 0u);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, s.get());
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(s->m_bad_blk_table[i], nullptr);
        // The bound is inclusive because a list has one entry more than the limit: for a limit of
        // 20 the indexes run from 0 to 20, and the last one takes the first report past the limit.
        for (UL k = 0; k <= s->m_blk_bad_max; ++k) {
            EXPECT_EQ(s->m_bad_blk_table[i][k].block_no, 0u);
            EXPECT_EQ(s->m_bad_blk_table[i][k].aux, 0u);
        }
    }
    EXPECT_NE(debug.find("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"), std::string::npos);
    // The note about the spare area belongs to a present setting. With the setting absent
    // Initialize stays silent about it.
    EXPECT_EQ(debug.find("Please note spare area"), std::string::npos);
    EXPECT_EQ(s->m_needed_good_blk_start, 0u);
    EXPECT_EQ(s->m_needed_good_blk_size, 0u);
}

TEST_F(SchemeTest, SpareAreaSettingIsLoggedByName) {
    // Values from 6 up to the top of the range share one fallback text. The strings are compared
    // exactly as the module writes them, spelling included.
    const std::vector<std::pair<UL, const char*>> cases = {
        {0, "unused"},    {1, "enabled"},          {2, "ecc"},       {3, "ecc linux"},
        {4, "update ecc field"}, {5, "ecc imx31"}, {6, "unkonw option"}, {0xFFFFFFFF, "unkonw option"}};
    for (const auto& c : cases) {
        // Both captures keep growing over the life of the fixture, so they are emptied for each
        // value; otherwise the count of one log line below would fail from the second round on.
        host.evtlog.clear();
        debug.clear();
        host.SetSetting("Spare area", c.first);
        BBMgrPtr s = BuildClass<MinimalScheme>();
        NoRaise([&] { s->Initialize(); });
        ASSERT_EQ(host.evtlog.size(), 1u);
        EXPECT_EQ(host.evtlog[0], std::string("Spare Area settings = ") + c.second);
        EXPECT_NE(debug.find("Please note spare area will normally programmed even set as DISABLED unless BBM "
                             "has other handling\n"),
                  std::string::npos);
    }
}

TEST_F(SchemeTest, RequiredGoodBlockAreaMustLieOnTheDevice) {
    struct Case {
        UL start, size;
        bool raises;
    };
    // The area may end exactly at the device's last block, 1023: 1000 + 24 = 1024 is accepted,
    // 1000 + 25 = 1025 is not. Start 1024 with one block fails in the same way, being wholly past
    // the end.
    for (const Case& c : {Case{1000, 24, false}, Case{1000, 25, true}, Case{0, 1024, false}, Case{1024, 1, true}}) {
        host.SetSetting("Required good block area: Start block", c.start);
        host.SetSetting("Required good block area: Number of blocks", c.size);
        BBMgrPtr s = BuildClass<MinimalScheme>();
        if (c.raises) {
            sim::HostException e = Raised([&] { s->Initialize(); });
            EXPECT_EQ(e.code, unsigned(EXC_GENERAL));
            EXPECT_EQ(e.message, "NeededGoodBlock area exceeds device size.");
            EXPECT_EQ(e.file, "..\\BadBlockMgr");
            // A refused area leaves the scheme uninitialised, so the list calls would still assert
            // on it.
            EXPECT_FALSE(s->m_is_initialized);
        } else {
            NoRaise([&] { s->Initialize(); });
            EXPECT_EQ(s->m_needed_good_blk_start, c.start);
            EXPECT_EQ(s->m_needed_good_blk_size, c.size);
        }
    }
}

TEST_F(SchemeTest, ListsNeedInitialize) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    for (int which = 0; which < 2; ++which) {
        // Reporting a block and announcing new devices both work on the lists that Initialize
        // allocates, so either one must assert instead of touching a null table.
        sim::HostException e = Raised([&] {
            if (which == 0)
                s->ReportBadBlock(1, 5);
            else
                s->NewDevicesNotify();
        });
        EXPECT_EQ(e.code, unsigned(EXC_ASSERT));
        EXPECT_EQ(e.message, "not intialized");
    }
}

// A bad-block limit at the top of the u32 range would need more list entries
// than a u32 count holds; the lists never need more than one entry per device
// block and one for the overflow.
TEST_F(SchemeTest, HugeBadBlockLimitKeepsListsInBounds) {
    Geometry g;
    g.dev_blocks = 16;
    g.img_blocks = 16;
    // Adding the overflow entry to this limit would wrap a 32-bit count to 0. The device size has
    // to cap the list, here at 16 + 1 = 17 entries.
    g.blk_bad_max = 0xFFFFFFFF;
    BBMgrPtr s = BuildClass<MinimalScheme>(g);
    std::vector<std::pair<uint16_t, UL>> reports;
    // Mask 0xF puts every block on all four DUTs, which fills 16 of the 17 entries of each list.
    for (UL b = 0; b < 16; ++b) reports.push_back({0xF, b});
    InitAndReport(*s, reports);
    EXPECT_EQ(s->m_bad_blk_listed[0], 16u);
    EXPECT_EQ(s->m_bad_blk_table[3][15].block_no, 15u);
    // One entry more than the device has blocks; past it reports are
    // counted, not stored.
    NoRaise([&] {
        // Blocks 3 and 4 are already listed for DUT 0, and repeats are not filtered out. The first
        // repeat takes the 17th entry, the second only raises the found count to 18.
        s->ReportBadBlock(1, 3);
        s->ReportBadBlock(1, 4);
    });
    EXPECT_EQ(s->m_bad_blk_listed[0], 17u);
    EXPECT_EQ(s->m_bad_blk_found[0], 18u);
}

// ---------------------------------------------------------------------------
// Lists, limits and failure reports.

TEST_F(SchemeTest, TooManyBadBlocksOnOneDut) {
    BBMgrPtr s = BuildClass<MinimalScheme>();  // m_blk_bad_max 20
    std::vector<std::pair<uint16_t, UL>> reports;
    for (UL b = 100; b < 125; ++b) reports.push_back({0x1, b});
    InitAndReport(*s, reports);
    // Of the 25 reports the list keeps the limit plus one, 20 + 1 = 21, so index 20 holds block
    // 120. Blocks 121 to 124 are counted but not stored.
    EXPECT_EQ(s->m_bad_blk_listed[0], 21u);
    EXPECT_EQ(s->m_bad_blk_found[0], 25u);
    EXPECT_EQ(s->m_bad_blk_table[0][20].block_no, 120u);
    EXPECT_EQ(s->m_bad_blk_listed[1], 0u);

    // The summary of socket 4: found count, the overflow note, 21 blocks,
    // split after commas into pieces of at most 85 characters.
    NoRaise([&] { s->PostBadBlockInfo(); });
    std::string expected = "Skt4 bad blocks= <25> found(only 21 listed)";
    for (UL b = 100; b <= 120; ++b) expected += " " + std::to_string(b) + ",";
    ASSERT_EQ(host.evtlog.size(), 5u);
    // Sockets are written from 4 down to 1, matching DUT 0 to 3. The last three lines belong to
    // the sockets without bad blocks, so whatever precedes them is socket 4's text.
    const size_t socket4_pieces = host.evtlog.size() - 3;
    std::vector<std::string> pieces(host.evtlog.begin(), host.evtlog.begin() + socket4_pieces);
    EXPECT_EQ(Join(pieces), expected);
    for (const auto& p : pieces) {
        EXPECT_LE(p.size(), 85u);
        EXPECT_EQ(p.back(), ',');
    }
    // The heading has 43 characters and each of the 21 blocks adds 5, 148 in total. Eight blocks
    // bring the first piece to 83; a ninth would make 88, over the 85 allowed. The second piece
    // takes the remaining 65.
    EXPECT_EQ(socket4_pieces, 2u);
    EXPECT_EQ(host.evtlog[socket4_pieces], "Skt3 bad blocks= < 0>");
    EXPECT_EQ(host.evtlog[socket4_pieces + 1], "Skt2 bad blocks= < 0>");
    EXPECT_EQ(host.evtlog[socket4_pieces + 2], "Skt1 bad blocks= < 0>");
    // Counts calls of PostBadBlockInfo, not the lines written: five lines went out for this one
    // call.
    EXPECT_EQ(s->m_post_info_count, 1u);

    host.evtlog.clear();
    host.SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    int stop = -1;
    NoRaise([&] { stop = s->BadBlocksReadNotify(); });
    EXPECT_EQ(stop, 1);
    ASSERT_EQ(host.evtlog.size(), 1u);
    EXPECT_EQ(host.evtlog[0], "To many bad blocks on Skt4, need:22 blocks");
    // The check trims the list from 21 entries back to the limit of 20, dropping the overflow
    // entry. The block it held can't be read from the list length afterwards.
    EXPECT_EQ(s->m_bad_blk_listed[0], 20u);
    ASSERT_EQ(host.fail_reports.size(), 1u);
    EXPECT_EQ(host.fail_reports[0].op, AlgorithmTypes::READ);
    // The mask has one bit per DUT, and DUT 0 is the device the log calls Skt4. The two numberings
    // run in opposite directions.
    EXPECT_EQ(host.fail_reports[0].mask, 0x1);
    EXPECT_EQ(host.fail_reports[0].address, 0u);
    EXPECT_EQ(host.fail_reports[0].data, 1u);
}

struct CheckCase {
    const char* name;
    UL area_start, area_size;  // size 0: no settings
    // Pairs of DUT mask and block number, reported in this order.
    std::vector<std::pair<uint16_t, UL>> reports;
    uint8_t inactive_duts;
    // Messages and masks run in step: the first mask belongs to the first message, and so on. A
    // row without messages expects no failure report either.
    std::vector<std::string> messages;
    std::vector<uint8_t> masks;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public SchemeTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, MessagesAndFailureReports) {
    const CheckCase& c = GetParam();
    // With size 0 the two settings stay absent, which is not the same as writing zeros to them.
    if (c.area_size) {
        host.SetSetting("Required good block area: Start block", c.area_start);
        host.SetSetting("Required good block area: Number of blocks", c.area_size);
    }
    ActiveDuts(static_cast<uint8_t>(0xF & ~c.inactive_duts));
    // The host has to answer "go on" here. A stop would make the result 1, against the 0 expected
    // of every row.
    host.SetFailPolicy(sim::SimHost::FailPolicy::kGoOn);
    BBMgrPtr s = BuildClass<MinimalScheme>();
    InitAndReport(*s, c.reports);
    // Preset to -1 so that a call which never delivered an answer can't pass for a 0.
    int stop = -1;
    NoRaise([&] { stop = s->BadBlocksReadNotify(); });
    // The host answered every report with "go on".
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(host.evtlog, c.messages);
    std::vector<uint8_t> masks;
    for (const auto& r : host.fail_reports) {
        masks.push_back(r.mask);
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
    }
    EXPECT_EQ(masks, c.masks);
}

// The area of start 10 and size 5 covers blocks 10 to 14, so 9 and 15 pass while 10 and 14 fail.
// One DUT gives at most one message: in Block0BeforeAreaHit both block 0 and block 12 are bad on
// the same DUT, yet only block 0 is named. Twenty reports equal the limit and pass. A DUT taken
// out of the run is still examined and reported.
INSTANTIATE_TEST_SUITE_P(
    Lists, CheckTest,
    ::testing::Values(
        CheckCase{"NoBadBlocks", 0, 0, {}, 0, {}, {}},
        CheckCase{"NoAreaOnlyLimitAndBlock0", 0, 0, {{0x1, 5}, {0x2, 500}, {0x1, 1023}}, 0, {}, {}},
        CheckCase{"Block0BeforeAreaHit", 10, 5, {{0x4, 0}, {0x4, 12}}, 0, {"Block 0 is bad on Skt2"}, {0x4}},
        CheckCase{"AreaLastBlock", 10, 5, {{0x1, 14}}, 0, {"Bad block in Required good block area on Skt4"}, {0x1}},
        CheckCase{"AreaFirstBlock", 10, 5, {{0x8, 10}}, 0, {"Bad block in Required good block area on Skt1"}, {0x8}},
        CheckCase{"JustOutsideArea", 10, 5, {{0x1, 9}, {0x1, 15}}, 0, {}, {}},
        CheckCase{"AtTheLimit", 0, 0,
                  {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10},
                   {1, 11}, {1, 12}, {1, 13}, {1, 14}, {1, 15}, {1, 16}, {1, 17}, {1, 18}, {1, 19}, {1, 20}},
                  0, {}, {}},
        CheckCase{"EveryDutExamined",
                  0,
                  0,
                  {{0xF, 0}},
                  0,
                  {"Block 0 is bad on Skt4", "Block 0 is bad on Skt3", "Block 0 is bad on Skt2",
                   "Block 0 is bad on Skt1"},
                  {0x1, 0x2, 0x4, 0x8}},
        CheckCase{"InactiveDutExaminedToo", 0, 0, {{0x2, 0}}, 0x2, {"Block 0 is bad on Skt3"}, {0x2}}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

TEST_F(SchemeTest, PowerUpFailsOnlyWhenTheHostSaysStop) {
    struct Case {
        sim::SimHost::FailPolicy policy;
        int stop;
    };
    for (const Case& c : {Case{sim::SimHost::FailPolicy::kGoOn, 0}, Case{sim::SimHost::FailPolicy::kStop, 1},
                          Case{sim::SimHost::FailPolicy::kGoOnWhileActive, 0}}) {
        host.SetFailPolicy(c.policy);
        host.SetActiveSockets(0xF);
        BBMgrPtr s = BuildClass<MinimalScheme>();
        // The same fault, block 0 bad on DUT 0, is judged under every policy, so the differing
        // results come from the host's answer and not from the list.
        InitAndReport(*s, {{0x1, 0}});
        int stop = -1;
        NoRaise([&] { stop = s->BadBlocksReadNotify(); });
        EXPECT_EQ(stop, c.stop);
    }
}

TEST_F(SchemeTest, NewDevicesNotifyEmptiesTheLists) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    InitAndReport(*s, {{0xF, 7}, {0x3, 9}});
    // DUT 1 is in both masks, 0xF and 0x3, and so has two entries. DUTs 2 and 3 have one.
    EXPECT_EQ(s->m_bad_blk_listed[1], 2u);
    // Called without another Initialize: the lists stay allocated and are only emptied, so reports
    // for the next devices can follow at once.
    NoRaise([&] { s->NewDevicesNotify(); });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->m_bad_blk_listed[i], 0u);
        EXPECT_EQ(s->m_bad_blk_found[i], 0u);
        EXPECT_EQ(s->m_bad_blk_table[i][0].block_no, 0u);
    }
    UL* table = nullptr;
    NoRaise([&] { s->ReportBadBlock(0x2, 33); });
    // The call answers the number of listed blocks and points table at plain block numbers. The
    // new report sits in the first place, and the entry after it reads 0, so nothing of blocks 7
    // and 9 is left.
    EXPECT_EQ(s->GetBadBlockTable(1, &table), 1u);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 33u);
    EXPECT_EQ(table[1], 0u);
}

TEST_F(SchemeTest, GetBadBlockTableChecksItsArguments) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    NoRaise([&] { s->Initialize(); });
    UL* table = nullptr;
    sim::HostException e = Raised([&] { s->GetBadBlockTable(0, nullptr); });
    EXPECT_EQ(e.code, unsigned(EXC_ASSERT));
    EXPECT_EQ(e.message, "assert failed: pBBTable != NULL");
    // DUT numbers run from 0 to 3, so 4 is the first one refused.
    e = Raised([&] { s->GetBadBlockTable(4, &table); });
    EXPECT_EQ(e.message, "assert failed: nDUT < MAX_SOCKET_NUM");
}

// ---------------------------------------------------------------------------
// Summary lines.

TEST_F(SchemeTest, SummaryLinesOfActiveAndDisabledSockets) {
    ActiveDuts(0xD);  // DUT 1 (socket 3) disabled
    BBMgrPtr s = BuildClass<MinimalScheme>();
    // Mask 0x3 reports block 230 for the disabled DUT 1 as well. Its line shows the word
    // "disabled" where the count would be but still lists the block.
    InitAndReport(*s, {{0x1, 17}, {0x3, 230}, {0x1, 1001}});
    NoRaise([&] { s->PostBadBlockInfo(); });
    // 8 x 3 + 60 = 84 characters of buffer: one write per socket.
    const std::vector<std::string> expected = {"Skt4 bad blocks= < 3> 17, 230, 1001,",
                                               "Skt3 bad blocks= <disabled>  230,", "Skt2 bad blocks= < 0>",
                                               "Skt1 bad blocks= < 0>"};
    EXPECT_EQ(host.evtlog, expected);
    NoRaise([&] { s->PostBadBlockInfo(); });
    EXPECT_EQ(s->m_post_info_count, 2u);
}

// Block numbers longer than the eight characters the buffer holds for each
// are refused with the buffer-full assertion instead of being written past
// the buffer's end.
TEST_F(SchemeTest, SummaryOfOverlongBlockNumbersIsRefused) {
    Geometry g;
    g.blk_bad_max = 40;
    BBMgrPtr s = BuildClass<MinimalScheme>(g);
    std::vector<std::pair<uint16_t, UL>> reports;
    // Ten digits with a space and a comma take 12 characters. Twenty of them need 240, but the
    // buffer holds 20 x 8 + 60 = 220. The limit of 40 keeps all twenty in the list. The numbers
    // lie far beyond the device's 1024 blocks, and ReportBadBlock accepts them.
    for (UL k = 0; k < 20; ++k) reports.push_back({0x1, 1000000000u + k});
    InitAndReport(*s, reports);
    sim::HostException e = Raised([&] { s->PostBadBlockInfo(); });
    EXPECT_EQ(e.code, unsigned(EXC_ASSERT));
    EXPECT_EQ(e.message, "assert failed: strlen(msg)+6 < buf_len");
}

// ---------------------------------------------------------------------------
// MgrLogMsg.

struct LogCase {
    const char* name;
    std::string text;
    // Passed on as the size of the caller's buffer, which also bounds how much text is looked at.
    // It need not match the length of text.
    int buf_len;
    std::vector<std::string> pieces;
};

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class MgrLogMsgTest : public SchemeTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(MgrLogMsgTest, Pieces) {
    const LogCase& c = GetParam();
    BBMgrPtr s = BuildClass<MinimalScheme>();
    // MgrLogMsg gets a writable buffer, so it works on a copy with its own terminator, and the
    // copy is compared with the original afterwards.
    std::vector<char> buf(c.text.begin(), c.text.end());
    buf.push_back('\0');
    NoRaise([&] { s->MgrLogMsg(buf.data(), c.buf_len); });
    EXPECT_EQ(host.evtlog, c.pieces);
    // The caller's text is left as it was.
    EXPECT_EQ(std::string(buf.data()), c.text);
}

// In the first row the commas sit at 5, 11 and so on up to 83, then 89. The window ends at 84, so
// the cut comes after 83: 84 characters or 14 repeats, leaving 66 or 11 repeats. An empty text
// still writes one empty line. In CountedUpToBufLen 90 of the 100 characters count, giving 85 + 5,
// and the last ten are not logged.
INSTANTIATE_TEST_SUITE_P(
    Splitting, MgrLogMsgTest,
    ::testing::Values(
        // 150 characters, a comma every 6: cut after the comma at 83.
        LogCase{"CommaEverySix", Repeat("abcde,", 25), 151, {Repeat("abcde,", 14), Repeat("abcde,", 11)}},
        LogCase{"Short", "Skt4 bad blocks= < 1> 7,", 200, {"Skt4 bad blocks= < 1> 7,"}},
        LogCase{"Exactly85", std::string(85, 'x'), 100, {std::string(85, 'x')}},
        LogCase{"Empty", "", 100, {""}},
        LogCase{"BufLenZeroWritesAsIs", std::string(120, 'y'), 0, {std::string(120, 'y')}},
        // The last comma of the window may be at p + 84: a full piece.
        LogCase{"CommaAt84", std::string(84, 'a') + "," + "bc", 100, {std::string(84, 'a') + ",", "bc"}},
        // A comma at p is not in the window p + 1 .. p + 84.
        LogCase{"CommaOnlyAtStart", "," + std::string(99, 'z'), 120,
                {"," + std::string(84, 'z'), std::string(15, 'z')}},
        LogCase{"NoCommaCutsAtFullWidth", std::string(200, 'q'), 201,
                {std::string(85, 'q'), std::string(85, 'q'), std::string(30, 'q')}},
        // The text is counted only up to the buffer length.
        LogCase{"CountedUpToBufLen", std::string(100, 'w'), 90, {std::string(85, 'w'), std::string(5, 'w')}}),
    [](const ::testing::TestParamInfo<LogCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Default page data.

// Counts below the image size, so the block checks can be seen.
class CountScheme : public MinimalScheme {
public:
    using MinimalScheme::MinimalScheme;
    // The two counts differ from each other and from the 8 image blocks of the page tests, so a
    // refused or accepted block shows which number the check went by.
    UL NumBlocksProgGet() override { return 4; }
    UL NumBlocksReadGet() override { return 5; }
};

// A page of its own for every request (PageDataGetRead must not see it).
class OwnPageScheme : public MinimalScheme {
public:
    using MinimalScheme::MinimalScheme;
    // Hands out the scheme's own byte instead of image data. A read that came through this
    // override would return a pointer outside the image.
    void PageDataGet(UL, UL, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo&) override {
        mode = DATA_MODE_PER_SOCKET;
        for (int i = 0; i < 4; ++i) data[i] = own;
    }
    uint8_t own[1] = {0};
};

struct PageCase {
    const char* name;
    // The window is the part of the image in memory, given by its offset in the image and its
    // length.
    UL window_first_byte, window_bytes;
    UL block, page;
    // Counted from the start of the window, not of the image. The two agree only for a window that
    // begins at byte 0.
    long expected_delta;  // -1: raises EXC_OUT_OF_RANGE
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageDataTest : public SchemeTest, public ::testing::WithParamInterface<PageCase> {
protected:
    // 8 image blocks of 4 pages of 16 + 4 bytes: 640 image bytes.
    static Geometry Small() {
        Geometry g;
        g.img_blocks = 8;
        g.pages_per_block = 4;
        g.page_size = 16;
        g.spare_size = 4;
        return g;
    }
};

TEST_P(PageDataTest, PointerOrRefusal) {
    const PageCase& c = GetParam();
    std::vector<uint8_t> image(640);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    ImagePageInfo w{};
    w.beg_data_p = image.data() + c.window_first_byte;
    // The end pointer is inclusive: it names the window's last byte, hence the - 1.
    w.end_data_p = w.beg_data_p + c.window_bytes - 1;
    // Tells the page look-up which image byte the window starts at. Without it, a page in a later
    // window would be placed as if the window began at byte 0.
    w.ImageOffsetSet(c.window_first_byte);
    BBMgrPtr s = BuildClass<CountScheme>(Small());
    // Preset to the other mode so that DATA_MODE_COMMON must have been set by the call.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    uint8_t* data[4] = {};
    if (c.expected_delta < 0) {
        sim::HostException e = Raised([&] { s->PageDataGet(c.block, c.page, mode, data, w); });
        EXPECT_EQ(e.code, unsigned(EXC_OUT_OF_RANGE));
        // This raise carries a code but no text, so there is no message to compare.
        EXPECT_FALSE(e.has_message);
        EXPECT_EQ(e.file, "..\\BadBlockMgr");
        return;
    }
    NoRaise([&] { s->PageDataGet(c.block, c.page, mode, data, w); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    // One image serves every socket, so the four pointers are the same.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i], w.beg_data_p + c.expected_delta);
    uint8_t* read = nullptr;
    NoRaise([&] { s->PageDataGetRead(c.block, c.page, read, w); });
    EXPECT_EQ(read, w.beg_data_p + c.expected_delta);
}

// A page takes 20 bytes and a block 80, so a page starts at block x 80 + page x 20. Block 2 page 3
// is at 220. Block 3 page 1 is at 260, or 100 into a window that starts at 160. With 100 bytes
// loaded, block 1 page 0 covers 80 to 99 and just fits, while page 1 would start at 100 and is
// refused. Block 1 page 3 starts at 140, before the window at 160.
INSTANTIATE_TEST_SUITE_P(
    Window, PageDataTest,
    ::testing::Values(PageCase{"FirstPage", 0, 640, 0, 0, 0}, PageCase{"InsideWholeImage", 0, 640, 2, 3, 220},
                      PageCase{"WindowFromBlock2", 160, 480, 2, 0, 0}, PageCase{"InLaterWindow", 160, 480, 3, 1, 100},
                      PageCase{"LastPageFillsWindow", 0, 100, 1, 0, 80},
                      PageCase{"PagePastWindowEnd", 0, 100, 1, 1, -1},
                      // A page in front of the window is refused, not handed
                      // out as a pointer before the window's start.
                      PageCase{"PageBeforeWindow", 160, 480, 1, 3, -1},
                      // Page number == pages per block would be the next
                      // block's first page.
                      PageCase{"PageEqualsPagesPerBlock", 0, 640, 1, 4, -1},
                      PageCase{"PageBeyondBlock", 0, 640, 1, 5, -1},
                      PageCase{"BlockAtImageEnd", 0, 640, 8, 0, -1},
                      // Block 5 exceeds the programmed count (4) but not the
                      // read count (5); block 6 exceeds both.
                      PageCase{"BlockWithinReadCount", 0, 640, 5, 0, 400},
                      PageCase{"BlockBeyondBothCounts", 0, 640, 6, 0, -1}),
    [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

TEST_F(SchemeTest, PageDataGetReadTakesTheBaseImageData) {
    std::vector<uint8_t> image(4 * 2112);  // pages 0-3 of block 0
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    BBMgrPtr s = BuildClass<OwnPageScheme>();
    uint8_t* read = nullptr;
    // OwnPageScheme overrides PageDataGet, yet the answer has to be the image: page 2 starts at 2
    // x 2112 = 4224. So the read path must not go through the virtual call.
    NoRaise([&] { s->PageDataGetRead(0, 2, read, w); });
    EXPECT_EQ(read, image.data() + 2 * 2112);
}

// ---------------------------------------------------------------------------
// Shared helpers.

TEST_F(SchemeTest, SkipTranslationFromAStartBlock) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    InitAndReport(*s, {{0x1, 50}, {0x1, 100}, {0x1, 102}});
    UL phys[4] = {};
    // Bad blocks before the start block don't count, so 50 is ignored. Block 100 is itself bad on
    // DUT 0 and moves to 101. DUT 1 has no bad blocks and keeps 100.
    NoRaise([&] { s->BlockNumTranslate_Skip(100, phys, 100); });
    EXPECT_EQ(phys[0], 101u);
    EXPECT_EQ(phys[1], 100u);
    // The shift builds up along the list: 101 becomes 102 because of bad block 100, lands on bad
    // block 102 and moves on to 103.
    NoRaise([&] { s->BlockNumTranslate_Skip(101, phys, 100); });
    EXPECT_EQ(phys[0], 103u);
    EXPECT_EQ(phys[2], 101u);
    // From block 0 the bad block 50 counts as well.
    NoRaise([&] { s->BlockNumTranslate_Skip(100, phys, 0); });
    // With 50 counted too, 100 goes to 101, then past 100 to 102, then past 102 to 103.
    EXPECT_EQ(phys[0], 103u);
}

TEST_F(SchemeTest, SkipTranslationPastTheEndRaisesOnlyForActiveDuts) {
    for (bool dut1_active : {true, false}) {
        ActiveDuts(dut1_active ? 0xF : 0xD);
        BBMgrPtr s = BuildClass<MinimalScheme>();
        InitAndReport(*s, {{0x2, 1020}, {0x2, 1022}});
        UL phys[4] = {};
        // For DUT 1, 1021 passes bad block 1020 to reach 1022, which is bad too, and ends on 1023,
        // the last block of the device. This is the highest number that still fits.
        NoRaise([&] { s->BlockNumTranslate_Skip(1021, phys, 0); });
        EXPECT_EQ(phys[1], 1023u);
        if (dut1_active) {
            sim::HostException e = Raised([&] { s->BlockNumTranslate_Skip(1022, phys, 0); });
            EXPECT_EQ(e.code, unsigned(EXC_OUT_OF_RANGE));
            EXPECT_FALSE(e.has_message);
        } else {
            NoRaise([&] { s->BlockNumTranslate_Skip(1022, phys, 0); });
            // One block further gives 1024, past the end. For a DUT out of the run the number is
            // still written but not raised about, and the other DUTs get their normal translation.
            EXPECT_EQ(phys[1], 1024u);
            EXPECT_EQ(phys[0], 1022u);
            EXPECT_EQ(phys[3], 1022u);
        }
    }
}

TEST_F(SchemeTest, SwapEndian) {
    struct Case {
        std::vector<uint8_t> in;
        uint8_t width;
        std::vector<uint8_t> out;
    };
    BBMgrPtr s = BuildClass<MinimalScheme>();
    for (const Case& c : {Case{{1, 2, 3, 4}, 16, {2, 1, 4, 3}}, Case{{1, 2, 3, 4}, 32, {4, 3, 2, 1}},
                          Case{{1, 2, 3, 4, 5, 6, 7, 8}, 32, {4, 3, 2, 1, 8, 7, 6, 5}},
                          Case{{1, 2, 3}, 8, {1, 2, 3}}, Case{{1, 2, 3}, 0, {1, 2, 3}}}) {
        // The 0xEE fill makes an unwritten output byte visible. The source must survive this first
        // call, because the same bytes are then swapped in place.
        std::vector<uint8_t> src = c.in, dst(c.in.size(), 0xEE);
        NoRaise([&] { s->BBMgr_SwapEndian(src.data(), static_cast<UL>(src.size()), dst.data(), c.width); });
        EXPECT_EQ(dst, c.out);
        // In place.
        NoRaise([&] { s->BBMgr_SwapEndian(src.data(), static_cast<UL>(src.size()), nullptr, c.width); });
        EXPECT_EQ(src, c.out);
    }
    // Length 0 is a whole page (2112 bytes) at the device width.
    std::vector<uint8_t> page(2112);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> copy(2112, 0);
    // Length and width 0 both fall back to the device's values. At 8 bits there is nothing to
    // swap, so the result is a plain copy of all 2112 bytes.
    NoRaise([&] { s->BBMgr_SwapEndian(page.data(), 0, copy.data(), 0); });
    EXPECT_EQ(copy, page);
}

TEST_F(SchemeTest, SwapEndianRefusesBadArguments) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    uint8_t buf[6] = {};
    struct Case {
        uint8_t* src;
        UL len;
        uint8_t width;
        const char* message;
    };
    // The length must be a multiple of the width in bytes: 3 fails for 16 bits and 6 for 32. Width
    // 24 gets its own message, as it isn't a supported width whatever the length. Each kind of
    // refusal can be told by its text.
    for (const Case& c : {Case{nullptr, 4, 16, "wrong parameters 1\n"}, Case{buf, 3, 16, "wrong parameters A\n"},
                          Case{buf, 6, 32, "wrong parameters A\n"}, Case{buf, 4, 24, "wrong parameters 2\n"}}) {
        sim::HostException e = Raised([&] { s->BBMgr_SwapEndian(c.src, c.len, nullptr, c.width); });
        EXPECT_EQ(e.code, unsigned(EXC_GENERAL));
        EXPECT_EQ(e.message, c.message);
    }
}

TEST_F(SchemeTest, TableCopyIntoThePageLayout) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    // The source holds read-port words as values (the scan's page): the
    // controller's memory would hold 00 AA 00 BB for these two words.
    uint16_t srcWords[2] = {0x00AA, 0x00BB};
    uint8_t* src = reinterpret_cast<uint8_t*>(srcWords);
    uint8_t dst[4] = {};
    // At width 8 a word gives one byte, its low half, so two words fill dst[0] and dst[1] and
    // leave dst[2] at its initial 0.
    NoRaise([&] { s->BBTable_Flexmemcpy(dst, src, 2, 8); });
    EXPECT_EQ(dst[0], 0xAA);
    EXPECT_EQ(dst[1], 0xBB);
    EXPECT_EQ(dst[2], 0x00);
    uint8_t dst16[4] = {};
    // At width 16 a word gives two bytes, high half first: 0x00AA becomes 00 AA whatever the byte
    // order of the machine running the test.
    NoRaise([&] { s->BBTable_Flexmemcpy(dst16, src, 2, 16); });
    const uint8_t beLayout[4] = {0x00, 0xAA, 0x00, 0xBB};
    EXPECT_EQ(std::memcmp(dst16, beLayout, 4), 0);
    // In place, as a table page is often converted.
    uint16_t inPlace[2] = {0x1234, 0xABCD};
    NoRaise([&] { s->BBTable_Flexmemcpy(reinterpret_cast<uint8_t*>(inPlace), reinterpret_cast<uint8_t*>(inPlace), 2, 16); });
    const uint8_t inPlaceBytes[4] = {0x12, 0x34, 0xAB, 0xCD};
    EXPECT_EQ(std::memcmp(inPlace, inPlaceBytes, 4), 0);
    // Count 0 is the words of a page, width 0 the device's.
    std::vector<uint16_t> words(2112);
    std::vector<uint8_t> bytes(2112, 0xEE);
    // The high byte 0xFF must be dropped at width 8, while the low byte changes from word to word
    // so that a shifted copy would show.
    for (size_t k = 0; k < 2112; ++k) words[k] = static_cast<uint16_t>(0xFF00 | ((k * 7) & 0xFF));
    NoRaise([&] { s->BBTable_Flexmemcpy(bytes.data(), reinterpret_cast<uint8_t*>(words.data()), 0, 0); });
    // The last byte proves that count 0 covered the whole page: 2111 x 7 = 14777, whose low byte
    // is 185.
    EXPECT_EQ(bytes[2111], static_cast<uint8_t>(2111 * 7));
    // Width 32 is refused here, although BBMgr_SwapEndian accepts it.
    sim::HostException e = Raised([&] { s->BBTable_Flexmemcpy(dst, src, 2, 32); });
    EXPECT_EQ(e.code, unsigned(EXC_GENERAL));
    EXPECT_EQ(e.message, "BBTable_Flexmemcpy Error\n");
}

TEST_F(SchemeTest, UserDataSizeCheck) {
    struct Case {
        // The zeros in a row mean that the size concerned was not supplied, which leaves fewer
        // limits to check.
        UL dev_avail, avail_start, avail_end, img_start, img_end, max;
        const char* message;  // null: answers the image size
    };
    // The size of the user data image is taken from this host string, a decimal number as text.
    host.SetInfoString(18, "5000");
    // Row two compares 5000 with max alone. Row three trips over the device size 4000 although max
    // is 9000. Row four compares per die: 3500 - 500 = 3000 against 2100 - 100 = 2000. Row five
    // compares the die's available 2000 with max 1500, and reports 2000 as provided although the
    // die image takes 1000. In the last row 2000 equals max and passes, so with a die range given
    // the 5000 is no longer held against max.
    for (const Case& c : {
             Case{0, 0, 0, 0, 0, 5000, nullptr},
             Case{0, 0, 0, 0, 0, 4000,
                  "User data image size exceeds maximum available size (5000 bytes provided, 4000 bytes max)"},
             Case{4000, 0, 0, 0, 0, 9000,
                  "Whole user data image size exceeds whole maximum available size on the devic (5000 bytes "
                  "provided, 4000 bytes max)"},
             Case{10000, 100, 2100, 500, 3500, 9000,
                  "User data image size for the Die exceeds maximum available size on the Die (3000 bytes "
                  "provided, 2000 bytes max)"},
             Case{10000, 0, 2000, 0, 1000, 1500,
                  "User data image size exceeds maximum available size on the Die for the requirement of the "
                  "BadBlockScheme (2000 bytes provided, 1500 bytes max)"},
             Case{10000, 0, 2000, 0, 1000, 2000, nullptr},
         }) {
        // The size fields belong to the parameters handed to the constructor. BuildClass makes its
        // own and has no way to pass them, so the scheme is built directly.
        BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        p.dev_avail_size = c.dev_avail;
        p.die_avail_start = c.avail_start;
        p.die_avail_end = c.avail_end;
        p.die_img_start = c.img_start;
        p.die_img_end = c.img_end;
        BadBlockMgr* raw = nullptr;
        NoRaise([&] { raw = BadBlockMgr::Build<MinimalScheme>(&p); });
        BBMgrPtr s(raw);
        if (c.message) {
            sim::HostException e = Raised([&] { s->UserDataSizeCheck(c.max); });
            EXPECT_EQ(e.code, unsigned(EXC_IMAGE_TOO_LARGE));
            EXPECT_EQ(e.message, c.message);
        } else {
            UL size = 0;
            NoRaise([&] { size = s->UserDataSizeCheck(c.max); });
            // The answer is the size of the whole image, even in the row where a die range was
            // given.
            EXPECT_EQ(size, 5000u);
        }
    }
}

TEST_F(SchemeTest, MandatorySettings) {
    BBMgrPtr s = BuildClass<MinimalScheme>();
    // A missing setting must leave the caller's variable as it was, so 77 has to survive the
    // raise.
    UL value = 77;
    sim::HostException e = Raised([&] { s->SFValueGetPrivate("MON: Table Block", &value, 1234, "..\\BBMgr_Mon"); });
    EXPECT_EQ(e.code, unsigned(EXC_GENERAL));
    EXPECT_EQ(e.message, "Missing parameter: MON: Table Block");
    // Line and file are those the caller passed in, so the raise points at the scheme that needs
    // the setting and not at the shared helper.
    EXPECT_EQ(e.line, 1234);
    EXPECT_EQ(e.file, "..\\BBMgr_Mon");
    EXPECT_EQ(value, 77u);
    host.SetSetting(BadBlockMgr::m_spec_func_RBA_start, 900);
    NoRaise([&] { EXPECT_TRUE(s->SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_start, &value, 1, "f")); });
    EXPECT_EQ(value, 900u);
    EXPECT_STREQ(BadBlockMgr::m_spec_func_RBA_start, "RBA area: Start block");
    EXPECT_STREQ(BadBlockMgr::m_spec_func_RBA_size, "RBA area: Number of blocks");
    EXPECT_STREQ(BadBlockMgr::m_spec_func_UBA_start, "UBA area: Start block");
    // The change between DUT order and socket order mirrors the numbers, 1 with 4, so applying it
    // twice gives the first number back.
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

// ---------------------------------------------------------------------------
// The pool.

TEST_F(SchemeTest, SchemesLiveInThePoolAndDeleteObjReturnsTheSlot) {
    // The pool may already hold objects, so the test compares with the count at its start and not
    // with a fixed number.
    const int before = LM_Phapi::pPSCurPtrNum;
    BBMgrPtr s = BuildClass<MinimalScheme>();
    ASSERT_TRUE(s);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, before + 1);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.get());
    // The object has to lie inside the module's own buffer, which shows that Build placed it there
    // and not on the general heap.
    EXPECT_GE(p, LM_Phapi::PsHeapBuff);
    EXPECT_LT(p, LM_Phapi::PsHeapBuff + LM_Phapi::POOL_SIZE);
    NoRaise([&] { s->Initialize(); });
    // Giving up the pointer runs the destructor, frees the pool slot and clears the pointer that
    // Initialize left with the facade. If that last step were missing, the facade would go on
    // pointing at a destroyed scheme.
    s.reset();
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, before);
    EXPECT_NE(debug.find("BadBlockMgr: dtor\n"), std::string::npos);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}

}  // namespace
}  // namespace bbtest
