// Initialize again between PowerUp and Program: the scheme is rebuilt, and
// the job must still be laid out around the bad blocks the power-up scanned
// (factory ones and the ones the scheme declared new), with the lists of new
// bad blocks handed back to the scheme that handed them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "KnobScheme.h"
#include "stdnand.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/TestDevices.h"
#include "rig/Rig.h"

using namespace nand2test;
using rig::Path;
using rig::PathName;
using rig::Rig;

namespace {

int g_cleanups = 0;

// "Skip Bad Blocks" that declares block 2 of DUT 1 newly bad.  The list is
// the scheme's own heap memory and goes with the scheme.
class NewBadScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static const UL ID = 0x7E58;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<NewBadScheme>(p); }
    static bool Query(BB_SUPPORT_QUERY_E q, void** a) {
        return BBSchemeQueryAnswer(q, a, "New bad block test scheme", ID, "..\\NewBadScheme",
                                   &NewBadScheme::Construct);
    }
    int GetBlocksToMarkBad(int* counts, UL** lists, uint8_t* page, int* pages) override {
        m_list.reset(new UL[1]{NEW_BAD_BLOCK});
        for (int d = 0; d < 4; ++d) {
            counts[d] = 0;
            lists[d] = nullptr;
        }
        counts[1] = 1;
        lists[1] = m_list.get();
        page[2048] = 0x00;
        *pages = static_cast<int>(m_pages_per_block);  // the scan reads the last page
        return 0;
    }
    void CleanUpGetBlocksToMarkBad(int* counts, UL** lists) override {
        ++g_cleanups;
        m_list.reset();
        for (int d = 0; d < 4; ++d) {
            counts[d] = 0;
            lists[d] = nullptr;
        }
    }
    static const UL NEW_BAD_BLOCK = 2;

private:
    std::unique_ptr<UL[]> m_list;
};

struct Case {
    const char* name;
    UL scheme;
    bool new_bad;      // DUT 1 block 2 declared newly bad
    bool bad_setting;  // the second Initialize raises on a setting
};

class InitializeAfterPowerUp : public ::testing::TestWithParam<Case> {};

TEST_P(InitializeAfterPowerUp, ProgramsAroundTheScannedBadBlocks) {
    const Case c = GetParam();
    BBSchemeQueryFn found = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(NewBadScheme::ID), &found))
        BadBlockMgr::AddBBScheme(&NewBadScheme::Query);
    g_cleanups = 0;

    rig::Options o;
    o.scheme = c.scheme;
    o.bad = {{{3}, {}, {}, {}}};  // DUT 0 (socket 4): factory bad block 3
    Rig rig(o);
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    const uint32_t blocks = 6;
    rig.MakeImage(blocks, 0xB10C);
    if (c.bad_setting) {
        rig.host().SetSetting("Verify Level", 75);
        EXPECT_FALSE(rig.host().Call([&] { rig.nand()->Initialize(); }).has_value());
        EXPECT_EQ(rig.LastError(), "Unexpected setting for Verify Level");
        rig.host().ClearSetting("Verify Level");
        rig.host().errors.clear();
    } else {
        ASSERT_TRUE(rig.host().Call([&] { rig.nand()->Initialize(); }).has_value()) << rig.LastError();
    }
    EXPECT_EQ(g_cleanups, c.new_bad ? 1 : 0);  // the old scheme took its list back

    ASSERT_EQ(rig.Program(rig.Window(0, blocks)), OP_PASS) << rig.LastError();
    EXPECT_EQ(rig.UnexpectedViolations(), "");  // nothing written into a factory bad block
    EXPECT_EQ(rig.Verify(rig.Window(0, blocks)), OP_PASS) << rig.LastError();

    // Image block b goes to the b-th good block of each socket.
    const std::array<std::vector<uint32_t>, 4> placed = {
        {{0, 1, 2, 4, 5, 6},
         c.new_bad ? std::vector<uint32_t>{0, 1, 3, 4, 5, 6} : std::vector<uint32_t>{0, 1, 2, 3, 4, 5},
         {0, 1, 2, 3, 4, 5},
         {0, 1, 2, 3, 4, 5}}};
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < blocks; ++b)
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                const uint8_t* have = rig.dev(d).PageData(placed[d][b], p);
                ASSERT_TRUE(have != nullptr && std::memcmp(have, rig.ImagePage(b, p), rig::kPageBytes) == 0)
                    << "DUT " << d << " image block " << b << " page " << p;
            }
    if (c.new_bad) {
        // The new bad block carries the scheme's mark on every page.
        std::vector<uint8_t> mark(rig::kPageBytes, 0xFF);
        mark[2048] = 0x00;
        for (uint32_t p = 0; p < rig::kPages; ++p) EXPECT_EQ(rig.dev(1).ReadPage(NewBadScheme::NEW_BAD_BLOCK, p), mark);
    }
    // The power-down re-scan agrees with what the job was laid out around,
    // and the new scheme takes its list back.
    ASSERT_TRUE(rig.host().Call([&] { rig.nand()->PowerDown(); }).has_value()) << rig.LastError();
    for (const auto& line : rig.host().evtlog) EXPECT_EQ(line.find("Inconsistent Bad Block Info"), std::string::npos);
    EXPECT_EQ(g_cleanups, c.new_bad ? 2 : 0);
    EXPECT_TRUE(rig.host().fail_reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, InitializeAfterPowerUp,
                         ::testing::Values(Case{"Skip", rig::kSchemeSkip, false, false},
                                           Case{"NewBadBlocks", NewBadScheme::ID, true, false},
                                           Case{"NewBadBlocksSettingRaised", NewBadScheme::ID, true, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
