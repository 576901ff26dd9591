// The base schemes "None", "Skip Bad Blocks" and "Qualcomm MSM6100 style",
// built through the registry as the algorithm builds them.
#include <ostream>
#include <string>
#include <vector>

#include "BBMgr_Qualcomm.h"
#include "BBMgr_Skip.h"
#include "BBTestSupport.h"

namespace bbtest {
namespace {

// ---------------------------------------------------------------------------
// "None".

TEST_F(SchemeTest, NoneProgramsEveryBlockToItsOwnNumber) {
    BBMgrPtr s = BuildById(0x0);
    ASSERT_TRUE(s);
    EXPECT_EQ(host.evtlog, std::vector<std::string>{"Bad blocking scheme = None"});
    // Drops the construction message, so the emptiness check below covers only what
    // BadBlocksReadNotify() logs.
    host.evtlog.clear();
    // Block 0 bad and more bad blocks than allowed: never checked.
    std::vector<std::pair<uint16_t, UL>> reports;
    // Mask 0x3 reports blocks 0, 7, 14 up to 203 as bad on DUTs 0 and 1.
    for (UL b = 0; b < 30; ++b) reports.push_back({0x3, b * 7});
    InitAndReport(*s, reports);
    // Starts at -1 so that a result of 0 can only come from the call.
    int stop = -1;
    NoRaise([&] { stop = s->BadBlocksReadNotify(); });
    EXPECT_EQ(stop, 0);
    EXPECT_TRUE(host.evtlog.empty());
    EXPECT_TRUE(host.fail_reports.empty());
    EXPECT_EQ(s->m_bad_blk_listed[0], 21u);  // not cut to the limit

    EXPECT_EQ(s->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1024u);
    // DUTs 0 and 1 have bad blocks and DUT 3 has none, yet all must get the identity mapping.
    for (UL b = 0; b < 1024; ++b) {
        UL phys[4] = {};
        s->BlockNumTranslate(b, phys);
        ASSERT_EQ(phys[0], b);
        ASSERT_EQ(phys[1], b);
        ASSERT_EQ(phys[3], b);
    }
    // The bad blocks are still summarised.
    NoRaise([&] { s->PostBadBlockInfo(); });
    ASSERT_FALSE(host.evtlog.empty());
    // rfind with position 0 matches only at the start of the string, so this is a prefix test. The
    // total of 30 goes on counting past the 21 listed entries.
    EXPECT_EQ(host.evtlog[0].rfind("Skt4 bad blocks= <30> found(only 21 listed) 0, 7,", 0), 0u);
}

TEST_F(SchemeTest, NoneCountsWithAnImageLargerThanTheDevice) {
    Geometry g;
    g.img_blocks = 2000;
    BBMgrPtr s = BuildById(0x0, g);
    ASSERT_TRUE(s);
    // The programming count is capped at the device's 1024 blocks, while the read count follows
    // the image's 2000.
    EXPECT_EQ(s->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2000u);
}

struct MarkerCase {
    // False leaves the setting absent from the host, a separate case from storing the value 0.
    bool set;
    UL value;
    UL page_size;
    UL offset;  // answered by GetBadBlockMarkOffset
    bool raises;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so it
// must stay in the namespace of MarkerCase.
void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << (c.set ? std::to_string(c.value) : std::string("absent")) << " on " << c.page_size << "-word pages";
}

class NoneMarkerTest : public SchemeTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(NoneMarkerTest, MarkOffsetSetting) {
    const MarkerCase& c = GetParam();
    if (c.set) host.SetSetting("Bad Block Marker Offset", c.value);
    Geometry g;
    g.page_size = c.page_size;
    // Taken before the build, so that the failing case can show the pool count is back where it
    // started.
    const int pool_before = LM_Phapi::pPSCurPtrNum;
    BBMgrPtr s = BuildById(0x0, g);
    if (c.raises) {
        EXPECT_FALSE(s);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].code, unsigned(EXC_GENERAL));
        EXPECT_EQ(host.errors[0].message, "Invalid setting for \"BB Marker Offset\"");
        EXPECT_EQ(host.errors[0].file, "..\\BBMgr_None");
        // The half-built scheme gave its pool slot back.
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, pool_before);
        return;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), c.offset);
}

// Value 1 gives offset 48 on 2048-word pages but raises on 512-word pages. Values 0 and 2, and an
// absent setting, give offset 0.
INSTANTIATE_TEST_SUITE_P(Settings, NoneMarkerTest,
                         ::testing::Values(MarkerCase{false, 0, 2048, 0, false}, MarkerCase{true, 1, 2048, 48, false},
                                           MarkerCase{true, 2, 2048, 0, false}, MarkerCase{true, 0, 2048, 0, false},
                                           MarkerCase{true, 2, 512, 0, false}, MarkerCase{true, 1, 512, 0, true}));

// A scheme built after a failed one lands where the failed one would have.
TEST_F(SchemeTest, PoolSlotOfAFailedConstructionIsReused) {
    // The setting stays in place for both builds. Only the 512-word geometry makes it fail, and
    // the second build uses scheme 0x1 with the default geometry.
    host.SetSetting("Bad Block Marker Offset", 1);
    Geometry small_pages;
    small_pages.page_size = 512;
    BBMgrPtr failed = BuildById(0x0, small_pages);
    ASSERT_FALSE(failed);
    BBMgrPtr next = BuildById(0x1);
    ASSERT_TRUE(next);
    // The counter is one past the last used slot, so the newest object sits at index count - 1. A
    // final count of 1 shows that the failed build holds no slot.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(next.get()), LM_Phapi::pPsElements[LM_Phapi::pPSCurPtrNum - 1]);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1);
}

// ---------------------------------------------------------------------------
// "Skip Bad Blocks" and "Qualcomm MSM6100 style": the same translation.

class SkipTest : public SchemeTest, public ::testing::WithParamInterface<UL> {};

TEST_P(SkipTest, CountsKeepRoomForTheBadBlocks) {
    BBMgrPtr s = BuildById(GetParam());
    ASSERT_TRUE(s);
    // 1024 device blocks less 20 reserved for bad ones. An image of 300 blocks is below that, so
    // its own size is the count.
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1004u);
    Geometry g;
    g.img_blocks = 300;
    BBMgrPtr smaller = BuildById(GetParam(), g);
    EXPECT_EQ(smaller->NumBlocksProgGet(), 300u);
}

TEST_P(SkipTest, ImageBlocksGoToTheNextGoodBlocks) {
    BBMgrPtr s = BuildById(GetParam());
    ASSERT_TRUE(s);
    // Only DUT 0 has bad blocks, 3 and 5. Its good blocks run 0, 1, 2, 4, 6, 7, so image block 4
    // lands on 6, while DUT 1 keeps the identity mapping.
    InitAndReport(*s, {{0x1, 3}, {0x1, 5}});
    NoRaise([&] { EXPECT_EQ(s->BadBlocksReadNotify(), 0); });
    struct Case {
        UL block, dut0, dut1;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 2, 2}, Case{3, 4, 3}, Case{4, 6, 4}, Case{5, 7, 5}}) {
        UL phys[4] = {};
        NoRaise([&] { s->BlockNumTranslate(c.block, phys); });
        EXPECT_EQ(phys[0], c.dut0) << c.block;
        EXPECT_EQ(phys[1], c.dut1) << c.block;
    }
}

TEST_P(SkipTest, TranslationFromAStartBlockCountsOnlyBadBlocksFromThere) {
    BBMgrPtr s = BuildById(GetParam());
    // Bad block 150 lies before the start block 200 and must not shift anything; if it counted,
    // block 200 would land on 201. Bad block 201 moves only block 201, to 202.
    InitAndReport(*s, {{0x1, 150}, {0x1, 201}});
    // The cast gives access to the form with a start block. The block argument is still a
    // device-wide number, not relative to the start.
    BBMgr_Skip& skip = static_cast<BBMgr_Skip&>(*s);
    UL phys[4] = {};
    NoRaise([&] { skip.BlockNumTranslate(200, phys, 200); });
    EXPECT_EQ(phys[0], 200u);
    NoRaise([&] { skip.BlockNumTranslate(201, phys, 200); });
    EXPECT_EQ(phys[0], 202u);
    EXPECT_EQ(phys[1], 201u);
}

// The last programmed block lands at most on the last device block; one
// more runs off the device and raises, on inactive DUTs as well.
TEST_P(SkipTest, PastTheDeviceEndRaisesOnEveryDut) {
    ActiveDuts(0xD);  // DUT 1 inactive
    BBMgrPtr s = BuildById(GetParam());
    std::vector<std::pair<uint16_t, UL>> reports;
    // Makes the last 20 blocks bad on DUT 1 alone (mask 0x2). Block 1003 is then its last good
    // block, and 1004 has nowhere to go there, though the other DUTs could still place it.
    for (UL b = 1004; b < 1024; ++b) reports.push_back({0x2, b});
    InitAndReport(*s, reports);
    NoRaise([&] { EXPECT_EQ(s->BadBlocksReadNotify(), 0); });
    UL phys[4] = {};
    NoRaise([&] { s->BlockNumTranslate(1003, phys); });
    EXPECT_EQ(phys[1], 1003u);
    sim::HostException e = Raised([&] { s->BlockNumTranslate(1004, phys); });
    EXPECT_EQ(e.code, unsigned(EXC_OUT_OF_RANGE));
    EXPECT_FALSE(e.has_message);
    EXPECT_EQ(e.file, "..\\BBMgr_Skip");
}

TEST_P(SkipTest, FailsSocketsThroughTheBaseChecks) {
    // Under the stop policy a bad block 0 makes the notify call return 1. Mask 0x4 is DUT 2, hence
    // "Skt2" in the message.
    host.SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    BBMgrPtr s = BuildById(GetParam());
    InitAndReport(*s, {{0x4, 0}});
    int stop = -1;
    NoRaise([&] { stop = s->BadBlocksReadNotify(); });
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(host.evtlog.back(), "Block 0 is bad on Skt2");
}

// 0x1 builds "Skip Bad Blocks" and 0x6 the Qualcomm scheme. Every SkipTest case runs on both.
INSTANTIATE_TEST_SUITE_P(SkipAndQualcomm, SkipTest, ::testing::Values(0x1u, 0x6u));

// A subclass that overrides the three-argument form changes the
// two-argument translation too.
class ShiftedSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    // Records the start it was given and shifts the block by 10. The call to the base must stay
    // qualified, or the override would call itself without end.
    void BlockNumTranslate(UL block, UL* phys, UL start) override {
        seen_start = start;
        BBMgr_Skip::BlockNumTranslate(block + 10, phys, start);
    }
    // A value the test does not expect, so that reading 0 later proves the override ran.
    UL seen_start = 99;
};

TEST_F(SchemeTest, TwoArgumentTranslationGoesThroughTheTable) {
    BBMgrPtr s = BuildClass<ShiftedSkip>();
    InitAndReport(*s, {});
    UL phys[4] = {};
    // The call passes no start, so the override must receive 0. Block 5 shifted by 10 gives 15,
    // with no bad blocks to skip.
    NoRaise([&] { s->BlockNumTranslate(5, phys); });
    EXPECT_EQ(static_cast<ShiftedSkip&>(*s).seen_start, 0u);
    EXPECT_EQ(phys[2], 15u);
}

TEST_F(SchemeTest, DestructorsTraceFromTheMostDerived) {
    BBMgrPtr s = BuildById(0x6);
    NoRaise([&] { s->Initialize(); });
    // Discards the traces of construction and Initialize(), leaving only what the destructors
    // write.
    debug.clear();
    s.reset();
    // The order shows the inheritance chain: the Qualcomm scheme derives from the skip scheme,
    // whereas "None" below sits directly on BadBlockMgr.
    EXPECT_EQ(debug, "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    s = BuildById(0x0);
    debug.clear();
    s.reset();
    EXPECT_EQ(debug, "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
    // Both schemes are destroyed by now, so each must have returned its pool slot.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
}

}  // namespace
}  // namespace bbtest
