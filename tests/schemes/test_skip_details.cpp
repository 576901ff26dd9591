// The skip family's behaviour beyond placement: mark tables (with and
// without the device's own mark position), MLC pages left erased, the
// read-back window's page data, zones past the first, the area reports.
#include <algorithm>
#include <map>
#include <vector>

#include "bbm/BBTestSupport.h"

namespace bbtest {
namespace {

// ---------------------------------------------------------------------------
// Mark tables.

struct TableCase {
    const char* name;
    UL id;
    std::vector<std::pair<const char*, UL>> settings;
    uint8_t width;
    bool device_mark;  // the algorithm told the scheme: spare word 0, low byte
    // Number of slots compared. Those from end_from up to here must hold the end code 15, which
    // can be many: the ReadBack rows expect it in slots 6 to 64.
    UL length;
    std::map<UL, uint16_t> codes;  // every other slot before end_from: 0
    UL end_from;                   // first slot of the end code
};

// Adds the parameter through WithParamInterface, so SchemeTest itself remains a plain fixture that
// the TEST_F cases below can use directly.
class MarkTables : public SchemeTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(MarkTables, HoldTheCodes) {
    const TableCase& c = GetParam();
    // The settings must be in the host before Initialize, which reads them while it builds the
    // table.
    for (const auto& s : c.settings) host.SetSetting(s.first, s.second);
    Geometry g;
    g.width = c.width;
    // Sizes are in device words, so a 16-bit part has half as many for the same number of bytes.
    if (c.width == 16) g.page_size = 1024, g.spare_size = 32;
    // Among the rows below only Ostrane16 takes this branch: it runs with 64 spare words instead
    // of 32, matching its expected table of 64 slots.
    if ((c.id == 0x58 || c.id == 0x5e) && c.width == 16) g.spare_size = 64;
    BBMgrPtr s = BuildById(c.id, g);
    ASSERT_TRUE(s);
    // The device's mark has to be told before Initialize builds the table. The second argument is
    // the code that then appears in slot 0, 4 on x8 and 2 on x16.
    if (c.device_mark) s->DeviceMarkSet(0, c.width == 8 ? 4 : 2);
    NoRaise([&] { s->Initialize(); });
    ASSERT_TRUE(s->HasSpecialBBmark());
    const unsigned short* t = s->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (UL i = 0; i < c.length; ++i) {
        // The end code is tested first, so it wins over a listed code. For KelvaroDevice slots 0
        // and 5 hold 4, slot 63 holds 15 and the rest 0.
        const uint16_t want = i >= c.end_from ? 15 : (c.codes.count(i) ? c.codes.at(i) : 0);
        EXPECT_EQ(t[i], want) << "word " << i;
    }
}

const std::vector<std::pair<const char*, UL>> kArea = {{"Required good block area: Start block", 0},
                                                       {"Required good block area: Number of blocks", 2}};
// The style becomes the code and the location its slot: style 3 at location 5 expects 3 in slot 5,
// and style 4 expects 4. The end code follows straight after, in slot 6.
const std::vector<std::pair<const char*, UL>> kRB = {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 5}};

// Fields run as name, id, settings, width, device mark, length, codes, end_from. In the 16-bit
// 0x3c rows the mask setting picks the code: unset gives 1, a mask of 1 gives 3, 2 gives 5, and 3
// names no word. On 8 bits the code is 3 with or without the mask of 2. With the device's mark
// told, the other coded slots of the x8 0x3c rows change from 3 to 4 as well.
INSTANTIATE_TEST_SUITE_P(
    Skip, MarkTables,
    ::testing::Values(
        TableCase{"Kelvaro", 0x96, {}, 8, false, 64, {{5, 3}}, 63},
        // The factory mark at byte 0 counts too: either byte marked is bad.
        TableCase{"KelvaroDevice", 0x96, {}, 8, true, 64, {{0, 4}, {5, 4}}, 63},
        TableCase{"Special8", 0x3c, {{"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}}, 8, false, 32,
                  {{0, 3}, {2, 3}, {5, 3}}, 31},
        // Each coded word marked alone is now enough (no longer every one).
        TableCase{"Special8Device", 0x3c, {{"Bad Block Marker Offset", 2}}, 8, true, 32, {{0, 4}, {2, 4}, {5, 4}}, 31},
        TableCase{"Special16Word", 0x3c, {{"Bad Block Marker Offset", 7}}, 16, false, 32, {{0, 1}, {5, 1}, {7, 1}}, 31},
        TableCase{"Special16Low", 0x3c, {{"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 1}}, 16, false, 32,
                  {{0, 3}, {5, 3}, {7, 3}}, 31},
        TableCase{"Special16High", 0x3c, {{"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}}, 16, false, 32,
                  {{0, 5}, {5, 5}, {7, 5}}, 31},
        TableCase{"Special16NoMask", 0x3c, {{"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 3}}, 16, false,
                  32, {}, 31},
        // ... but the device's word is always named.
        TableCase{"Special16NoMaskDevice", 0x3c, {{"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 3}}, 16,
                  true, 32, {{0, 2}}, 31},
        TableCase{"Special16OffsetInOneToFour", 0x3c, {{"Bad Block Marker Offset", 3}}, 16, false, 32,
                  {{0, 1}, {5, 1}}, 31},
        TableCase{"Ostrane", 0x58, {}, 8, false, 64, {{5, 4}, {21, 4}, {37, 4}, {53, 4}}, 63},
        TableCase{"OstraneDevice", 0x58, {}, 8, true, 64, {{0, 4}, {5, 4}, {21, 4}, {37, 4}, {53, 4}}, 63},
        TableCase{"Ostrane16", 0x58, {}, 16, false, 64, {{0, 1}}, 63},
        TableCase{"RequiredGood", 0x5e, kArea, 8, false, 64, {{5, 3}}, 63},
        TableCase{"RequiredGoodDevice", 0x5e, kArea, 8, true, 64, {{0, 4}, {5, 4}}, 63},
        TableCase{"ReadBack", 0x8c, kRB, 8, false, 65, {{5, 3}}, 6},
        // The read-back's mark style replaces the device's own mark: its
        // word alone, with the user's code.
        TableCase{"ReadBackDevice", 0x8c, kRB, 8, true, 65, {{5, 3}}, 6},
        TableCase{"ReadBackMustBeErasedDevice", 0x8c, {{"BBM RB: BB Mark Style", 4}, {"BBM RB: BB Mark Location", 5}},
                  8, true, 65, {{5, 4}}, 6},
        // An offset of 31 (the end code's slot) adds no code on either width.
        TableCase{"Special8Offset31", 0x3c, {{"Bad Block Marker Offset", 31}}, 8, false, 32, {{0, 3}, {5, 3}}, 31},
        TableCase{"Special16Offset31", 0x3c, {{"Bad Block Marker Offset", 31}}, 16, false, 32, {{0, 1}, {5, 1}}, 31},
        TableCase{"Special8Offset31Device", 0x3c, {{"Bad Block Marker Offset", 31}}, 8, true, 32, {{0, 4}, {5, 4}},
                  31}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

// A second Initialize must neither rebuild the table nor allocate another: the pointer and
// contents stay as the first call left them, even though the offset setting has changed from 2 to
// 9 in between.
TEST_F(SchemeTest, MarkTableBuiltOnceAndReleased) {
    host.SetSetting("Bad Block Marker Offset", 2);
    BBMgrPtr s = BuildById(0x3c);
    ASSERT_TRUE(s);
    NoRaise([&] { s->Initialize(); });
    const unsigned short* first = s->GetSpecialBBmark();
    host.SetSetting("Bad Block Marker Offset", 9);
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(s->GetSpecialBBmark(), first);
    EXPECT_EQ(first[9], 0);
    EXPECT_EQ(first[2], 3);
    // The scheme owns the table, so first is not to be read after the reset. Destroying the scheme
    // must give back exactly one host allocation.
    const size_t live = host.LiveAllocations();
    s.reset();
    EXPECT_EQ(host.LiveAllocations(), live - 1);
}

struct TableErrorCase {
    const char* name;
    UL id;
    std::vector<std::pair<const char*, UL>> settings;
    UL device_word;  // NO_DEVICE_MARK: not told
    // How many of the coming host allocations are refused.
    int alloc_failures;
    const char* error;
};

class MarkTableErrors : public SchemeTest, public ::testing::WithParamInterface<TableErrorCase> {};

// Each case builds normally and is refused only by Initialize, so a scheme pointer alone does not
// mean that its settings are usable.
TEST_P(MarkTableErrors, AreRefusedAtInitialize) {
    const TableErrorCase& c = GetParam();
    for (const auto& s : c.settings) host.SetSetting(s.first, s.second);
    BBMgrPtr s = BuildById(c.id);
    ASSERT_TRUE(s);
    // Called for every case; kNone as the word stands for a device mark that was not told.
    s->DeviceMarkSet(c.device_word, 4);
    // Set after BuildById, so the refused allocation is one made by Initialize and not one made
    // while building.
    host.mem_alloc_failures = c.alloc_failures;
    sim::HostException e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(e.message, c.error);
    // After a refusal no half-built table may be left behind for callers to find.
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

const UL kNone = BadBlockMgr::NO_DEVICE_MARK;

// The 0x3c table has slots 0 to 31, so an offset of 32 is the first one refused; the Offset31 rows
// of MarkTables show that 31 is still accepted. The error for the device's position speaks of 31
// words because the last slot belongs to the end code.
INSTANTIATE_TEST_SUITE_P(
    Skip, MarkTableErrors,
    ::testing::Values(
        TableErrorCase{"NoHostMemory", 0x96, {}, kNone, 1, "Not enough host memory for the bad block mark table"},
        TableErrorCase{"NoHostMemoryReadBack", 0x8c, kRB, kNone, 1,
                       "Not enough host memory for the bad block mark table"},
        TableErrorCase{"OffsetPastTable", 0x3c, {{"Bad Block Marker Offset", 40}}, kNone, 0,
                       "'Bad Block Marker Offset' is beyond the bad block mark table"},
        TableErrorCase{"OffsetJustPastTable", 0x3c, {{"Bad Block Marker Offset", 32}}, kNone, 0,
                       "'Bad Block Marker Offset' is beyond the bad block mark table"},
        TableErrorCase{"DeviceMarkPastTable", 0x3c, {{"Bad Block Marker Offset", 2}}, 40, 0,
                       "Device bad block mark position 40 lies outside the mark table of 31 words"}),
    [](const ::testing::TestParamInfo<TableErrorCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Page data.

class PageData : public SchemeTest {
protected:
    // An image of `blocks` blocks, every byte 0x5A, as one window.
    void MakeImage(const Geometry& g) {
        // Page and spare sizes are added up as bytes here, so the image fits byte-wide geometries.
        const size_t page = g.page_size + g.spare_size;
        image.assign(static_cast<size_t>(g.img_blocks) * g.pages_per_block * page, 0x5A);
        // Starts from an empty window, so nothing from an earlier image remains. Assigning the
        // image may move its buffer, so pointers from Page() or an earlier window are stale after
        // this call. The end pointer is the last byte, not one past it.
        window = ImagePageInfo{};
        window.beg_data_p = image.data();
        window.end_data_p = image.data() + image.size() - 1;
        window.num_blocks = g.img_blocks;
    }
    // Pages lie one after another with their spare bytes: with 128 pages to a block, page 3 of
    // block 1 is page 131 of the image. MakeImage must have run with the same geometry.
    uint8_t* Page(const Geometry& g, UL block, UL page) {
        return &image[(static_cast<size_t>(block) * g.pages_per_block + page) * (g.page_size + g.spare_size)];
    }
    // True when the page is handed out (for every socket).
    bool HandedOut(BadBlockMgr& s, UL block, UL page) {
        // Starts as per-socket, so the check below proves the call set the common mode. In that
        // mode one pointer serves all sockets, which is why looking at data[0] is enough.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        uint8_t* data[4] = {};
        NoRaise([&] { s.PageDataGet(block, page, mode, data, window); });
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        return data[0] != nullptr;
    }
    std::vector<uint8_t> image;
    ImagePageInfo window{};
};

struct MlcCase {
    UL id;
    UL pages_per_block;
    std::vector<UL> left_out;  // pages of image block 0
};

TEST_F(PageData, MlcLeavesFixedPagesOfBlockZeroErased) {
    // Pages 126 and 127 are left out only where a block has 128 pages; with 64 just the low group
    // remains. Id 0x62 leaves out pages 2 to 5, the other ids 4 to 9.
    const MlcCase cases[] = {
        {0x62, 128, {2, 3, 4, 5, 126, 127}}, {0x8a, 128, {4, 5, 6, 7, 8, 9, 126, 127}},
        {0xb0, 128, {4, 5, 6, 7, 8, 9, 126, 127}}, {0xba, 128, {4, 5, 6, 7, 8, 9, 126, 127}},
        {0x62, 64, {2, 3, 4, 5}}, {0x8a, 64, {4, 5, 6, 7, 8, 9}},
    };
    for (const MlcCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id 0x" << std::hex << c.id << std::dec << ", " << c.pages_per_block
                                          << " pages");
        Geometry g;
        // Block 1 is the control: the same page numbers there must be handed out.
        g.img_blocks = 2;
        g.pages_per_block = c.pages_per_block;
        MakeImage(g);
        BBMgrPtr s = BuildById(c.id, g);
        ASSERT_TRUE(s);
        NoRaise([&] { s->Initialize(); });
        for (UL p = 0; p < c.pages_per_block; ++p) {
            const bool out = std::find(c.left_out.begin(), c.left_out.end(), p) != c.left_out.end();
            EXPECT_EQ(HandedOut(*s, 0, p), !out) << "block 0 page " << p;
            EXPECT_TRUE(HandedOut(*s, 1, p)) << "block 1 page " << p;
            // Reading takes every page.
            uint8_t* read = nullptr;
            NoRaise([&] { s->PageDataGetRead(0, p, read, window); });
            // Comparing pointers, not contents, shows that reading gets the place inside the image
            // itself; all pages hold the same 0x5A, so contents would not tell them apart.
            EXPECT_EQ(read, Page(g, 0, p));
        }
    }
}

TEST_F(PageData, Mlc3LeavesErasedPagesOutOnlyWhileProgramming) {
    Geometry g;
    g.img_blocks = 2;
    MakeImage(g);
    // The start of the next page serves as the end of this one, since pages are contiguous.
    std::fill(Page(g, 1, 3), Page(g, 1, 4), 0xFF);             // all 0xFF
    std::fill(Page(g, 1, 5), Page(g, 1, 6), 0xFF);             // all 0xFF but
    // One programmed bit in the very last byte is enough to keep the page, so the blank test has
    // to cover the spare area to its end.
    Page(g, 1, 5)[g.page_size + g.spare_size - 1] = 0xFE;      // its last spare byte
    BBMgrPtr s = BuildById(0x8b, g);
    ASSERT_TRUE(s);
    NoRaise([&] { s->Initialize(); });
    // The blank page 3 is withheld under the plain program operation but handed out under the two
    // that verify. Page 4 is ordinary data.
    const struct {
        uint32_t op;
        UL page;
        bool handed_out;
    } cases[] = {{CUR_OP_PROGRAM, 3, false}, {CUR_OP_PROGRAM, 5, true}, {CUR_OP_PROGRAM, 4, true},
                 {CUR_OP_PROGRAM_VERIFY, 3, true}, {CUR_OP_READ_VERIFY, 3, true}};
    for (const auto& c : cases) {
        // The operation changes after the scheme was initialised, so the scheme has to look it up
        // on each request.
        host.SetCurOpCode(c.op);
        EXPECT_EQ(HandedOut(*s, 1, c.page), c.handed_out) << "op " << c.op << " page " << c.page;
    }
    host.SetCurOpCode(CUR_OP_PROGRAM);
    // Cleared so that the trace line found below can come only from the next call.
    debug.clear();
    HandedOut(*s, 1, 3);
    EXPECT_NE(debug.find("Page Skip on Blk = 1, Page = 3\n"), std::string::npos);
}

// The window is given in chip blocks, 100 to 149. With the same numbers image block 120 is the bad
// one; when moved, image block 0 stands for chip block 100, so the bad chip block 120 is image
// block 20. The third case sets no window and asks for bad blocks to be read, so 120 is handed
// out.
TEST_F(PageData, ReadBackHandsOutTheWindowOnly) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, UL>> settings;
        std::vector<std::pair<UL, bool>> blocks;  // image block, handed out
    } cases[] = {
        {"same_numbers",
         {{"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
         {{99, false}, {100, true}, {149, true}, {150, false}, {120, false}}},
        {"moved",
         {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
         {{0, true}, {20, false}, {49, true}, {50, false}}},
        {"bad_blocks_read", {{"BBM RB: Read Bad Blocks", 1}}, {{120, true}, {0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& s : c.settings) host.SetSetting(s.first, s.second);
        Geometry g;
        // 160 blocks reach past the window's end at 149, so block 150 is refused because of the
        // window and not for lack of image data.
        g.img_blocks = 160;
        MakeImage(g);
        BBMgrPtr s = BuildById(0x8c, g);
        ASSERT_TRUE(s);
        // One bad DUT is enough to withhold the block from all sockets, as the page data is common
        // to them.
        InitAndReport(*s, {{0x2, 120}});  // chip block 120 bad on DUT 1 only
        for (const auto& b : c.blocks) {
            uint8_t* read = nullptr;
            NoRaise([&] { s->PageDataGetRead(b.first, 0, read, window); });
            EXPECT_EQ(read != nullptr, b.second) << "image block " << b.first;
            if (read) {
                EXPECT_EQ(read, Page(g, b.first, 0));
            }
            // The program path must agree with the read path on which blocks are handed out.
            EXPECT_EQ(HandedOut(*s, b.first, 1), b.second) << "image block " << b.first;
        }
        // The host lives through the whole loop, so each case's settings go back to 0. The third
        // case then runs with a start and total of 0, which leaves the blocks unrestricted.
        for (const auto& s2 : c.settings) host.SetSetting(s2.first, 0);
    }
}

// ---------------------------------------------------------------------------
// Zones beyond the first (a 2048-block device).

TEST_F(SchemeTest, ZonesPastTheFirst) {
    Geometry g;
    g.dev_blocks = 2048;
    g.img_blocks = 4000;
    g.blk_bad_max = 60;
    // A zone is 1024 device blocks, and skipping starts afresh in each, so bad block 5 does not
    // shift zone 1. For 0x15, image block 1006 has base 1029; stepping over 1024 gives 1030, which
    // is bad too, so it lands on 1031.
    const struct {
        UL id;
        std::vector<std::pair<UL, UL>> image_to_device;  // on DUT 0, bad blocks 5, 1024, 1030
    } cases[] = {
        {0x15, {{0, 0}, {4, 4}, {5, 6}, {1000, 1001}, {1001, 1025}, {1006, 1031}, {1007, 1032}, {2000, 2025}}},
        {0x36, {{999, 1000}, {1000, 1025}, {1005, 1031}, {1999, 2025}}},
    };
    for (const auto& c : cases) {
        BBMgrPtr s = BuildById(c.id, g);
        ASSERT_TRUE(s);
        InitAndReport(*s, {{0x1, 5}, {0x1, 1024}, {0x1, 1030}});
        // Starts at -1, so the 0 below can only have come from the call.
        int stop = -1;
        NoRaise([&] { stop = s->BadBlocksReadNotify(); });
        EXPECT_EQ(stop, 0);
        for (const auto& m : c.image_to_device) {
            UL phys[4] = {};
            NoRaise([&] { s->BlockNumTranslate(m.first, phys); });
            EXPECT_EQ(phys[0], m.second) << "id " << c.id << " image block " << m.first;
            // DUT 1 has no bad blocks: the zone's base block.
            const UL z = c.id == 0x15 ? (m.first == 0 ? 0 : (m.first - 1) / 1000) : m.first / 1000;
            // For 0x36 each zone takes 1000 image blocks, which leaves 24 device blocks over per
            // zone: image block 1000 starts at 1024. For 0x15 the first zone takes one more, 0 to
            // 1000, so from zone 1 on the base is one lower: 1001 + 24 - 1 = 1024.
            const UL base = c.id == 0x15 ? (z == 0 ? m.first : m.first + 24 * z - 1) : m.first + 24 * z;
            EXPECT_EQ(phys[1], base);
        }
    }
}

// A value of 1 moves the mark to 53 on 2048-byte pages and is refused on 512-byte pages; a value
// of 2 leaves it at 0.
TEST_F(SchemeTest, ZoneMarkOffsetSetting) {
    const struct {
        UL value;
        UL page_size;
        UL offset;
        bool raises;
    } cases[] = {{1, 2048, 53, false}, {2, 2048, 0, false}, {1, 512, 0, true}};
    for (const auto& c : cases) {
        host.SetSetting("Bad Block Marker Offset", c.value);
        Geometry g;
        g.page_size = c.page_size;
        // The errors pile up in the host over the loop, so the refused case is checked for exactly
        // one more.
        const size_t errors = host.errors.size();
        BBMgrPtr s = BuildById(0x15, g);
        if (c.raises) {
            // Here the setting is refused while the scheme is being built, so there is no object
            // and the remaining checks are skipped.
            EXPECT_FALSE(s);
            ASSERT_EQ(host.errors.size(), errors + 1);
            EXPECT_EQ(host.errors.back().message, "Invalid setting for \"BB Marker Offset\"");
            continue;
        }
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.offset);
        // Version 2.0 never moves the mark.
        BBMgrPtr v2 = BuildById(0x36, g);
        ASSERT_TRUE(v2);
        EXPECT_EQ(v2->GetBadBlockMarkOffset(), 0u);
    }
}

// ---------------------------------------------------------------------------
// The required-good-block area reports.

TEST_F(SchemeTest, AreaBadBlockReportsEachDutOnceWithItsAddress) {
    BBMgrPtr s = BuildById(0x58);
    ASSERT_TRUE(s);
    // Reporting before Initialize is an error, so the order is Initialize, then NewDevicesNotify,
    // then the reports.
    EXPECT_EQ(Raised([&] { s->ReportBadBlock(0x1, 3); }).message, "not intialized");
    NoRaise([&] { s->Initialize(); });
    // One answer for each of the two reports. The expected result is 1, so the 0 given for the
    // second socket must not replace the first answer.
    host.ScriptFailAnswers({1, 0});
    int answer = -1;
    NoRaise([&] {
        s->NewDevicesNotify();
        // Mask 0x5 names DUTs 0 and 2. They must come out as two reports with one bit each, 0x1
        // and 0x4, and not as one combined report.
        answer = s->ReportBadBlock(0x5, 7);
    });
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(host.fail_reports.size(), 2u);
    EXPECT_EQ(host.fail_reports[0].mask, 0x1);
    EXPECT_EQ(host.fail_reports[1].mask, 0x4);
    for (const auto& f : host.fail_reports) {
        EXPECT_EQ(f.op, AlgorithmTypes::READ);
        // For block 7 this is 28672 + 2048 = 30720.
        EXPECT_EQ(f.address, (7u << 12) + 2048);
        EXPECT_EQ(f.data, 0);
    }
    EXPECT_NE(debug.find("BBMgr_Skip_Ostrane::ReportBadBlock() ERROR:  badblk#7 found within the block#0~#9 is not "
                         "allowed\n"),
              std::string::npos);
    // Listed, so the skip steps over it; the check after the scan does not
    // report those sockets again.
    UL phys[4] = {};
    NoRaise([&] { s->BlockNumTranslate(7, phys); });
    EXPECT_EQ(phys[0], 8u);
    EXPECT_EQ(phys[1], 7u);
    EXPECT_EQ(phys[2], 8u);
    // Emptied so that anything found afterwards was reported by the check after the scan.
    host.fail_reports.clear();
    NoRaise([&] { s->BadBlocksReadNotify(); });
    EXPECT_TRUE(host.fail_reports.empty());
}

// The base pointer does not show which class was built, so the destructor traces do: the derived
// class writes first, then the base. The text is cleared just before the reset, so the comparison
// covers the whole output.
TEST_F(SchemeTest, SchemesWithoutAClassBuildSkipBadBlocks) {
    for (UL id : {0xb5u, 0x116u}) {
        BBMgrPtr s = BuildById(id);
        ASSERT_TRUE(s);
        debug.clear();
        s.reset();
        EXPECT_EQ(debug, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
}

}  // namespace
}  // namespace bbtest
