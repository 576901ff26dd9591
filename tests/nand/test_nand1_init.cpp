// Initialisation: the settings with their range checks and texts, the
// driver and the scheme, the Super-Boost decision, a second Initialize,
// operations before Initialize, and destruction.
#include "RecordingScheme.h"

namespace nand1test {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InitDefinition : public Nand1Test, public ::testing::WithParamInterface<bool> {};

TEST_P(InitDefinition, BuildsTheDriverAndTheSchemeAndLogsTheSetUp) {
    const bool stateMachine = GetParam();
    if (stateMachine) {
        opt.fpga_version = 0xF110;
        opt.fpga_revision = 5;
    }
    Start(stateMachine ? Def::kTest : Def::kServed);
    ASSERT_TRUE(Init()) << Errors();

    EXPECT_TRUE(Logged("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_TRUE(Logged("While an addressed error report, The address is formatted as:"));
    EXPECT_TRUE(Logged("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block"));
    EXPECT_TRUE(Logged("WARNNING: Super-Boost can't fully support checking BB mark within data file"));
    EXPECT_TRUE(Logged("Super-Boost can be disabled via speical feature [Disable Super-Boost]"));
    const std::string debug = DebugText();
    EXPECT_TRUE(Has(debug, "*******StdNand was built at "));
    EXPECT_TRUE(Has(debug, "m_BlkBadMax = #20, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0xFF00\n"));
    EXPECT_TRUE(Has(debug, "m_uSdelayBusyPoll = #0(uS)\n"));
    EXPECT_TRUE(Has(debug, "bad block detection is #0\n"));
    EXPECT_TRUE(Has(debug, "StdNand::Initialize DieNumber = #1\n"));
    EXPECT_EQ(Has(debug, "Force HXII to use std mode\n"), !stateMachine);

    EXPECT_NE(alg->m_nand_api_p, nullptr);
    EXPECT_NE(alg->m_bb_mgr_p, nullptr);
    EXPECT_TRUE(alg->m_bSchemeReady);
    EXPECT_EQ(alg->m_ReadyBit, 0x40);
    EXPECT_EQ(alg->m_VerifyStep, 1);
    EXPECT_TRUE(alg->m_bCheckBBMarkInData);
    EXPECT_EQ(alg->m_BBHandlingType, 1u);
    EXPECT_EQ(alg->m_DutRegs[2].addr(), sim::SimSocketBoard::HostRegAddr(15));
    EXPECT_EQ(alg->m_bb_mgr_p->NumBlocksProgGet(), 1004u);
    if (stateMachine) {
        // Four address cycles, two-cycle read, 8-bit bus; 2112 words a page.
        EXPECT_EQ(board().Reg32At(sim::SimSocketBoard::OFF_SM_CONFIG), 0x314u);
        EXPECT_EQ(board().Reg32At(sim::SimSocketBoard::OFF_SM_COUNT) & 0xFFFF, 2112u);
    }
    void* out = &out;
    EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Definitions, InitDefinition, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "StateMachineDefinition" : "ServedDevice";
                         });

// One setting (or a few) and what Initialize makes of it.
struct SettingCase {
    const char* name;
    std::vector<std::pair<std::string, uint32_t>> settings;
    const char* error;     // the raised text, or null
    const char* logLine;   // an event-log line that must be there, or null
    bool (*check)(const StdNand&);
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

const SettingCase SETTING_CASES[] = {
    {"ErrorBits14Accepted", {{"Error bits allowed in one page", 14}}, nullptr, "Error bits allowed in one page=14",
     [](const StdNand& n) { return n.m_ErrBitsSetting == 14 && n.m_ErrBitsPerPage == 14; }},
    {"ErrorBits15Raises", {{"Error bits allowed in one page", 15}}, "Error bits allowed in one page exceeds maximum of 16",
     "Error bits allowed in one page=15", nullptr},
    {"BBMaxAtTheBlockCountIgnored", {{"BB: max allowed", 1024}}, nullptr, nullptr,
     [](const StdNand& n) { return n.m_BlkBadMax == 20 && n.m_bb_mgr_p->m_blk_bad_max == 20; }},
    {"BBMaxBelowTheBlockCountTaken", {{"BB: max allowed", 1023}}, nullptr, nullptr,
     [](const StdNand& n) { return n.m_BlkBadMax == 1023 && n.m_bb_mgr_p->m_blk_bad_max == 1023; }},
    {"MarkPositionAtTheSpareSizeIgnored", {{"BB: mark position", 64}}, nullptr, nullptr,
     [](const StdNand& n) { return n.m_BadBlkmarkOffset == 0; }},
    {"MarkPositionBelowTheSpareSizeTaken", {{"BB: mark position", 63}}, nullptr, nullptr,
     [](const StdNand& n) { return n.m_BadBlkmarkOffset == 63; }},
    {"MarkMaskOnAnEightBitDeviceHasNoEffect", {{"BB: mark mask", 0x00FF}}, nullptr, nullptr,
     [](const StdNand& n) { return n.m_BBMarkCompMask == 0xFF00; }},
    {"VerifyLevel75Raises", {{"Verify Level", 75}}, "Unexpected setting for Verify Level", "Verify Level=75", nullptr},
    {"VerifyLevel25", {{"Verify Level", 25}}, nullptr, "Verify Level=25",
     [](const StdNand& n) { return n.m_VerifyStep == 4; }},
    {"VerifyAfterProgramming2Raises", {{"Verify After Programming", 2}},
     "Unexpected setting for Verify After Programming", nullptr, nullptr},
    {"VerifyAfterProgramming1", {{"Verify After Programming", 1}}, nullptr, "Verify After Programming=1",
     [](const StdNand& n) { return n.m_bVerifyAfterProg; }},
    {"ElevenExtraIdsCheckNone", {{"extra ID: check extra IDs", 11}}, nullptr, nullptr,
     [](const StdNand& n) { return n.m_ExtraIDCount == 0; }},
    {"MissingExtraIdValuesAreAllOnes", {{"extra ID: check extra IDs", 2}, {"extra ID: 1th ID value", 0x55}}, nullptr,
     "check #2 extra IDs: _0x55_0xFFFF",
     [](const StdNand& n) { return n.m_ExtraIDCount == 2 && n.m_ExtraID[0] == 0x55 && n.m_ExtraID[1] == 0xFFFF; }},
    {"SkipFreePagesDisablesSuperBoost", {{"Skip Free Pages", 1}}, nullptr, "Disable SB as Skip Free Pages enabled.",
     [](const StdNand& n) { return bDisable_SB && n.m_bSkipFreePages && n.m_pPageFreeStatus != nullptr; }},
    {"DisableSuperBoost", {{"Disable Super-Boost", 1}}, nullptr, "Disable SB as special feature disabled it",
     [](const StdNand&) { return bDisable_SB; }},
    {"HardwareEccExpectsOnChipEcc", {{"Hardware ECC", 1}}, nullptr, "Disable SB as On-Chip ECC enabled.",
     [](const StdNand& n) { return n.m_bHardwareECC && bDisable_SB; }},
    {"HardwareEcc2IsNotOn", {{"Hardware ECC", 2}}, nullptr, nullptr,
     [](const StdNand& n) { return !n.m_bHardwareECC && !bDisable_SB; }},
    {"UnknownScheme", {{"Bad block handling type", 0x1FF}}, "Unsupported Bad block handling type ID=0x1FF", nullptr,
     nullptr},
    {"SchemeNone", {{"Bad block handling type", 0}}, nullptr, "Bad blocking scheme = None",
     [](const StdNand& n) { return n.m_BBHandlingType == 0 && n.m_bb_mgr_p->NumBlocksProgGet() == 1024; }},
    {"DetectionWithTheDefaultStyle", {{"bad block detection", 2}}, nullptr, "BBM Use BBMARK_DEFAULT BB mark style",
     [](const StdNand& n) { return n.m_BBDetection == 2 && n.m_BBMarkStyle == BBMARK_DEFAULT; }},
    {"ImageMarkCheckOff", {{"Check BB Marker In DataFile", 0}}, nullptr, nullptr,
     [](const StdNand& n) { return !n.m_bCheckBBMarkInData; }},
    {"NoSafetyIdCheck", {{"forcely close safety ID check", 7}}, nullptr, nullptr,
     [](const StdNand& n) { return n.m_bNoSafetyIDCheck; }},
};

class Settings : public Nand1Test, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, AreTakenCheckedAndLogged) {
    const SettingCase& c = GetParam();
    Start();
    for (const auto& s : c.settings) host().SetSetting(s.first, s.second);
    const bool passed = Init();
    if (c.error) {
        ASSERT_FALSE(passed);
        EXPECT_EQ(LastError().message, c.error);
        EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_GENERAL));
    } else {
        ASSERT_TRUE(passed) << Errors();
    }
    if (c.logLine) {
        EXPECT_TRUE(Logged(c.logLine)) << c.logLine;
    }
    if (c.check) {
        EXPECT_TRUE(c.check(*alg));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Settings, ::testing::ValuesIn(SETTING_CASES),
                         [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

TEST_F(Nand1Test, TheSchemeSelectionSettingMustBePresent) {
    Start();
    host().ClearSetting("Bad block handling type");
    EXPECT_FALSE(Init());
    EXPECT_EQ(LastError().message, "Missing parameter: Bad block handling type");
}

// A second Initialize follows the current settings: the scheme they select,
// its mark offset over the setting, and no second mark page.
TEST_F(Nand1Test, ASecondInitializeFollowsTheCurrentSettings) {
    Start();
    host().SetSetting("Bad block handling type", 0);
    host().SetSetting("Bad Block Marker Offset", 1);
    host().SetSetting("BB: mark position", 5);
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_EQ(alg->m_BadBlkmarkOffset, 48u);
    const size_t allocations = host().LiveAllocations();
    const int poolBuffers = LM_Phapi::pPSCurPtrNum;

    ASSERT_TRUE(Init()) << Errors();
    EXPECT_EQ(alg->m_BadBlkmarkOffset, 48u);
    EXPECT_EQ(host().LiveAllocations(), allocations);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, poolBuffers);

    host().SetSetting("Bad block handling type", 1);
    host().ClearSetting("BB: mark position");
    host().SetSetting("BB: max allowed", 30);
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_TRUE(Logged("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_EQ(alg->m_BBHandlingType, 1u);
    EXPECT_EQ(alg->m_bb_mgr_p->NumBlocksProgGet(), 1024u - 30u);
    EXPECT_EQ(alg->m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, alg->m_bb_mgr_p);
    EXPECT_EQ(host().LiveAllocations(), allocations);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, poolBuffers);

    host().ClearSetting("BB: max allowed");
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_EQ(alg->m_BlkBadMax, 20u);
    EXPECT_EQ(alg->m_bb_mgr_p->NumBlocksProgGet(), 1004u);
}

TEST_F(Nand1Test, SuperBoostOnceDisabledStaysDisabled) {
    opt.fpga_version = 0xF112;
    opt.fpga_revision = 2;
    Start();
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    host().SetSetting("Disable Super-Boost", 1);
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    host().ClearSetting("Disable Super-Boost");
    host().evtlog.clear();
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    EXPECT_FALSE(Logged("WARNNING: Super-Boost can't fully support checking BB mark within data file"));
}

TEST_F(Nand1Test, OperationsBeforeInitializeGiveAClearError) {
    Start();
    EXPECT_FALSE(Run([&] { alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr); }));
    EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_UNSUPPORTED));
    EXPECT_FALSE(LastError().has_message);
    for (auto op : {+[](StdNand* n) { n->PowerUp(); }, +[](StdNand* n) { n->PowerDown(); },
                    +[](StdNand* n) { n->IDCheck(); }}) {
        EXPECT_FALSE(Run([&] { op(alg); }));
        EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_GENERAL));
        EXPECT_EQ(LastError().message, "Initialization failed");
    }
    EXPECT_TRUE(host().calls.empty());
}

// What the operations read before a power-up has set it starts from known
// values, whatever the host's fresh memory holds.
TEST_F(Nand1Test, StateBeforeTheFirstPowerUpIsDefined) {
    Start();
    ASSERT_TRUE(Init()) << Errors();
    for (UL b = 0; b < 1024; ++b) {
        ASSERT_EQ(alg->m_PrimaryBadBlockInfo_p[b], 0) << b;
        ASSERT_EQ(alg->m_SecondaryBadBlockInfo_p[b], 0) << b;
    }
    EXPECT_EQ(alg->m_FirstProgFlags, 0);
    EXPECT_EQ(alg->m_NewBadResult, 2);
    EXPECT_EQ(alg->m_DisabledDuts, 0u);
    EXPECT_EQ(alg->m_SBStreamPos, ~0ull);
    EXPECT_EQ(alg->MisCompare(AlgorithmTypes::PROGRAM, 0, 0, 0), 0);
    EXPECT_TRUE(Run([&] { EXPECT_FALSE(alg->IsBlockBad(3, 1023)); }));
    EXPECT_FALSE(Run([&] { alg->IsBlockBad(0, 1024); }));
    EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_ASSERT));
    EXPECT_EQ(LastError().message, "assert failed: nBlockNum<m_DevBlocks");
}

TEST_F(Nand1Test, DestroyingTheAlgorithmReleasesTheDriverTheSchemeAndItsMemory) {
    Start();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    ASSERT_TRUE(PowerDown()) << Errors();
    ASSERT_TRUE(R().Destroy());
    const std::string debug = DebugText();
    const size_t dtor = debug.find("StdNand dtor\n");
    ASSERT_NE(dtor, std::string::npos);
    EXPECT_NE(debug.find("BBMgr_Skip: dtor\n", dtor), std::string::npos);
    EXPECT_EQ(host().LiveAllocations(), 0u);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}

// 16-bit devices with small pages read their mark through the default
// table, which the mark position and mask settings rebuild.
TEST_F(Nand1Test, TheSmallPageMarkTableFollowsThePositionAndMaskSettings) {
    Start();
    alg->m_DataWidth = 16;
    alg->m_PageMainSize = 256;
    alg->m_PageSpareSize = 8;
    host().SetSetting("BB: mark position", 3);
    host().SetSetting("BB: mark mask", 0xFF00);
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_EQ(alg->m_BBMarkCompMask, 0xFF00);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(default_BBmark_16bitsmallpage[i], i == 3 ? 4 : 0) << i;
    EXPECT_EQ(default_BBmark_16bitsmallpage[32], 15);

    host().SetSetting("BB: mark mask", 0x00FF);
    ASSERT_TRUE(Init()) << Errors();
    EXPECT_EQ(default_BBmark_16bitsmallpage[3], 6);
}

}  // namespace
}  // namespace nand1test
