// StdNand initialisation: the user settings, the FPGA driver, the bad-block
// scheme and the Super-Boost decision; the support query, the on-chip ECC
// query and the state-machine parameters.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "BBMarkTable.h"
#include "LM_Phapi.h"
#include "platform/os.h"
#include "stdnand.h"

// Display names of two settings, shared with the program and verify code.
const char* strSFVerfiyAfterProg = "Verify After Programming";
const char* strSFVerfiyLevel = "Verify Level";

namespace {

const char* const SF_BB_MAX = "BB: max allowed";
const char* const SF_BB_MARK_POS = "BB: mark position";
const char* const SF_BB_MARK_MASK = "BB: mark mask";
const char* const SF_CHECK_BB_IN_DATA = "Check BB Marker In DataFile";
const char* const SF_ERR_BITS = "Error bits allowed in one page";
const char* const SF_FORCE_OTP_BC = "Force OTP Blank Check";
const char* const SF_BB_TYPE = "Bad block handling type";
const char* const SF_FILL00_INITIAL_BB = "Fill00 to Initial BB";
const char* const SF_SKIP_FREE_PAGES = "Skip Free Pages";
const char* const SF_SKIP_LAST_FREE = "Skip Last Free Space";
const char* const SF_BB_DETECTION = "bad block detection";
const char* const SF_NO_SAFETY_ID = "forcely close safety ID check";
const char* const SF_HW_ECC = "Hardware ECC";
const char* const SF_DISABLE_SB = "Disable Super-Boost";
const char* const SF_EXTRA_ID_COUNT = "extra ID: check extra IDs";
const char* const SF_EXTRA_ID_VALUE = "extra ID: %dth ID value";

const UL MAX_ERR_BITS_PER_PAGE = 14;
const UL MAX_EXTRA_IDS = 10;

// Recodes one mark-table entry for a compare mask: the even codes (the word
// must be erased) and the odd ones (an erased word proves the block good)
// keep their kind and take the mask's byte selection.
unsigned short RecodeForMask(unsigned short code, uint16_t mask) {
    const bool even = code == 2 || code == 4 || code == 6;
    const bool odd = code == 1 || code == 3 || code == 5;
    if (!even && !odd) return code;
    switch (mask) {
        case 0x0000: return even ? 2 : 1;
        case 0xFF00: return even ? 4 : 3;
        case 0x00FF: return even ? 6 : 5;
        default: return code;
    }
}

}  // namespace

bool StdNand::RequireInitialized(unsigned short line) {
    if (m_nand_api_p != nullptr && m_bb_mgr_p != nullptr && m_bSchemeReady) return true;
    LM_Phapi::ExceptionThrow(EXC_GENERAL, line, STDNAND_FILE, "Initialization failed");
    return false;
}

void StdNand::Initialize() {
    os::dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    FlashProgAPI* api = m_flash_api_p;
    if (api == nullptr) {
        // Nothing to initialise from before the host hands its interface over.
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Initialization failed");
        return;
    }

    // The information arrays are read (erase, marking) before a power-up
    // fills them: they start empty.
    if (m_PrimaryBadBlockInfo_p == nullptr) {
        m_PrimaryBadBlockInfo_p = static_cast<BadBlockInfo*>(api->MemAlloc(m_DevBlocks));
        if (m_PrimaryBadBlockInfo_p == nullptr)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No enough memory m_PrimaryBadBlockInfo_p");
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (m_SecondaryBadBlockInfo_p == nullptr) {
        m_SecondaryBadBlockInfo_p = static_cast<BadBlockInfo*>(api->MemAlloc(m_DevBlocks));
        if (m_SecondaryBadBlockInfo_p == nullptr)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE,
                                     "No enough memory m_SecondaryBadBlockInfo_p");
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (m_SchemeMarkPages_p == nullptr) {
        m_SchemeMarkPages_p = static_cast<BadBlockInfo*>(api->MemAlloc(m_DevBlocks));
        if (m_SchemeMarkPages_p == nullptr)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No enough memory m_SchemeMarkPages_p");
        std::memset(m_SchemeMarkPages_p, 0, m_DevBlocks);
    }

    VaskAlgorithm::Initialize();

    if (m_nand_api_p == nullptr) m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (m_nand_api_p == nullptr || m_nand_api_p->Initialize(api, m_bLegacyCEAdapter) != 0)
        LM_Phapi::ExceptionThrow(EXC_UNSUPPORTED, __LINE__, STDNAND_FILE, "NandAPI initialize failed");

    // The address-cycle style indexes the address layouts of every access.
    if (m_AleStyle > 7) LM_Phapi::ExceptionThrow(EXC_UNSUPPORTED, __LINE__, STDNAND_FILE, "m_AleStyle invalid");

    // A later Initialize starts from the definition again, not from what the
    // previous settings and scheme made of it.
    if (!m_bInitDefaultsKept) {
        m_InitBlkBadMax = m_BlkBadMax;
        m_InitMarkOffset = m_BadBlkmarkOffset;
        m_bInitDefaultsKept = true;
    }
    m_BlkBadMax = m_InitBlkBadMax;
    m_BadBlkmarkOffset = m_InitMarkOffset;

    uint32_t value = 0;
    if (api->SFValueGet(SF_BB_MAX, &value) && value < m_DevBlocks) m_BlkBadMax = value;

    const bool smallPage16 = m_DataWidth == 16 && m_PageMainSize < 1024;
    if (api->SFValueGet(SF_BB_MARK_POS, &value) && value < m_PageSpareSize) {
        m_BadBlkmarkOffset = value;
        if (smallPage16) {
            for (int i = 0; i < 32; ++i) default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[32] = 15;
            // The table has one entry per spare word of the first 32.
            if (value < 32) default_BBmark_16bitsmallpage[value] = 2;
        }
    }

    m_BBMarkCompMask = m_DefaultBBMarkCompMask;
    if (api->SFValueGet(SF_BB_MARK_MASK, &value) && value != 0xFFFF && m_DataWidth > 8 &&
        !m_bUse8BitBadBlockMarking)
        m_BBMarkCompMask = static_cast<uint16_t>(value);
    if (smallPage16)
        for (int i = 0; i < 32; ++i)
            default_BBmark_16bitsmallpage[i] = RecodeForMask(default_BBmark_16bitsmallpage[i], m_BBMarkCompMask);

    os::dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
                  static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);

    const UL n = (m_dev_parms_p->ResetFlags >> 8) & 0xF;
    m_uSdelayBusyPoll = n == 0 ? 0 : 50 * ((1u << n) - 1);
    os::dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&parms);
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);

    BadBlockMgr::GetAllBBSchemes();
    BuildScheme();
    if (!m_bSchemeReady) LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Initialization failed");
    // Devices scanned since the last power-up: the new scheme is told their
    // bad blocks at once, as the power-up told the old one, so that its
    // translations come from the sockets' bad blocks, never from empty
    // lists - also when a setting below raises.
    if (m_bScanDone) {
        if (m_MarkPage_p != nullptr) std::memset(m_MarkPage_p, 0xFF, m_PageBytes);
        ReportScanToScheme();
    }

    api->InfoStrGet(19);
    ReadSettings();
    DecideSuperBoost();

    m_ExtraIDCount = 0;
    std::string line;
    if (api->SFValueGet(SF_EXTRA_ID_COUNT, &value) && value >= 1 && value <= MAX_EXTRA_IDS) {
        m_ExtraIDCount = value;
        char text[64];
        std::snprintf(text, sizeof text, "check #%d extra IDs: ", static_cast<int>(value));
        line = text;
    }
    for (UL i = 1; i <= m_ExtraIDCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, SF_EXTRA_ID_VALUE, static_cast<int>(i));
        m_ExtraID[i - 1] = 0xFFFF;
        if (api->SFValueGet(name, &value)) m_ExtraID[i - 1] = static_cast<uint16_t>(value);
        char text[32];
        std::snprintf(text, sizeof text, "_0x%X", m_ExtraID[i - 1]);
        line += text;
    }
    if (m_ExtraIDCount > 0) Post2EvtLog(line.c_str());
}

// Builds the scheme the settings select.  A scheme built by an earlier
// Initialize is replaced, so that a changed selection, a changed limit or
// changed scheme settings take effect, and the mark offset the scheme asks
// for always wins over the settings as it does the first time.  The lists of
// new bad blocks the old scheme handed out go back to it, and the bad-block
// information drops its new bad blocks (Initialize then reports the scan to
// the new scheme).
void StdNand::BuildScheme() {
    m_bSchemeReady = false;
    if (m_bb_mgr_p != nullptr) {
        BadBlockMgr* old = m_bb_mgr_p;
        m_bb_mgr_p = nullptr;
        if (LM_Phapi::m_BBMgr_p == old) LM_Phapi::m_BBMgr_p = nullptr;
        HandBackNewBadLists(old);
        old->DeleteObj();
    }
    if (m_bScanDone && m_BBInfoAtPowerUp_p != nullptr) {
        // The information without the old scheme's new bad blocks.
        std::memcpy(m_PrimaryBadBlockInfo_p, m_BBInfoAtPowerUp_p, m_DevBlocks);
        delete[] m_BBInfoAtPowerUp_p;
        m_BBInfoAtPowerUp_p = nullptr;
    }
    m_NewBadResult = 2;
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    params.dev_blocks = m_DevBlocks;
    params.img_blocks = m_ImgBlocks;
    params.pages_per_block = m_PagesPerBlock;
    params.blk_bad_max = m_BlkBadMax;
    params.page_size = m_PageMainSize;
    params.spare_size = m_PageSpareSize;
    params.flashapi_p = m_flash_api_p;
    params.data_width = m_dev_parms_p->DataWidth;
    params.die_avail_start = static_cast<UL>(m_DieAvailStart);
    params.die_img_start = static_cast<UL>(m_DieImgStart);
    params.die_avail_end = static_cast<UL>(m_DieAvailEnd);
    params.die_img_end = static_cast<UL>(m_DieImgEnd);
    params.dev_avail_size = static_cast<UL>(m_DevAvailSize);
    m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBFeatureName);
    if (m_bb_mgr_p == nullptr) return;
    const UL offset = m_bb_mgr_p->GetBadBlockMarkOffset();
    if (offset != 0) m_BadBlkmarkOffset = offset & 0xFF;
    // The scheme's own mark tables must still see the device's factory mark:
    // the word and the compare mask the default scan reads it with.
    uint16_t markMask = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) markMask = m_flash_api_p->OptionFlagGet(8) ? 0xFF00 : 0x00FF;
    m_bb_mgr_p->DeviceMarkSet(m_BadBlkmarkOffset, bbmark::DeviceMarkCode(markMask));
    m_bb_mgr_p->Initialize();
    m_bb_mgr_p->NewImageDataNotify();
    m_bSchemeReady = true;
}

void StdNand::HandBackNewBadLists(BadBlockMgr* scheme) {
    if (m_NewBadLists_p == nullptr || m_NewBadCounts_p == nullptr) return;
    bool held = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_NewBadLists_p[s] != nullptr) held = true;
    // The lists are the scheme's memory: it takes them back, and nothing
    // here points at them afterwards.
    if (held) scheme->CleanUpGetBlocksToMarkBad(reinterpret_cast<int*>(m_NewBadCounts_p), m_NewBadLists_p);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_NewBadLists_p[s] = nullptr;
        m_NewBadCounts_p[s] = 0;
    }
}

void StdNand::DestroyDriverAndScheme() {
    if (m_nand_api_p != nullptr) {
        NANDHardwareAPI* api = m_nand_api_p;
        m_nand_api_p = nullptr;
        api->DeleteObj();
    }
    if (m_bb_mgr_p != nullptr) {
        BadBlockMgr* scheme = m_bb_mgr_p;
        m_bb_mgr_p = nullptr;
        if (LM_Phapi::m_BBMgr_p == scheme) LM_Phapi::m_BBMgr_p = nullptr;
        // Lists of new bad blocks the scheme handed out and nobody gave back
        // (no power-down since the power-up) go back to it first.
        HandBackNewBadLists(scheme);
        scheme->DeleteObj();
    }
    m_bSchemeReady = false;
}

void StdNand::ReadSettings() {
    FlashProgAPI* api = m_flash_api_p;
    uint32_t value = 0;

    m_bCheckBBMarkInData = true;
    if (api->SFValueGet(SF_CHECK_BB_IN_DATA, &value) && value == 0) m_bCheckBBMarkInData = false;

    m_ErrBitsPerPage = 0;
    m_ErrBitsSetting = 0;
    if (api->SFValueGet(SF_ERR_BITS, &value)) {
        m_ErrBitsPerPage = value;
        m_ErrBitsSetting = value;
        Post2EvtLogF("Error bits allowed in one page=%d", static_cast<int>(value));
        if (value > MAX_ERR_BITS_PER_PAGE)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE,
                                     "Error bits allowed in one page exceeds maximum of 16");
    }

    m_bForceOTPBlankCheck = api->SFValueGet(SF_FORCE_OTP_BC, &value) && value != 0;
    if (m_bForceOTPBlankCheck) os::dbgprintf("Force OTP Blank Check Enabled \n");

    m_BBHandlingType = 1;
    if (api->SFValueGet(SF_BB_TYPE, &value)) {
        m_BBHandlingType = value;
        if (value == 0)
            os::dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    }

    m_bFill00InitialBB = false;
    if (api->SFValueGet(SF_FILL00_INITIAL_BB, &value) && value != 0) {
        if (api->JobTypeGet() != JOB_TYPE_PROGRAM)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE,
                                     "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        os::dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }

    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_DutRegs[d] = bus::Reg16(api->HWRegAddrGet(13 + d));

    m_ReadyBit = 0x40;
    const UL options = m_dev_parms_p->OptionFlags;
    if (options & (1u << 23)) {
        m_ReadyBit = static_cast<uint16_t>(1u << ((options >> 20) & 0x7));
        os::dbgprintf("Ready Bit status is 0x%X\n", m_ReadyBit);
        if (m_ReadyBit != 0x40 && m_nand_api_p->SpeedUpInstalled() && (m_dev_parms_p->DevFlags & 0x4) == 0)
            Post2EvtLogF("Ready bit 0x%X is not the state machine's 0x40: the processor drives every page\n",
                         m_ReadyBit);
    }

    m_bVerifyAfterProg = false;
    if (api->SFValueGet(strSFVerfiyAfterProg, &value)) {
        Post2EvtLogF("%s=%d", strSFVerfiyAfterProg, static_cast<int>(value));
        if (value > 1) RaiseFmt(EXC_GENERAL, __LINE__, "Unexpected setting for %s", strSFVerfiyAfterProg);
        m_bVerifyAfterProg = value == 1;
    }

    m_VerifyStep = 1;
    if (api->SFValueGet(strSFVerfiyLevel, &value)) {
        Post2EvtLogF("%s=%d", strSFVerfiyLevel, static_cast<int>(value));
        switch (value) {
            case 10: m_VerifyStep = 10; break;
            case 25: m_VerifyStep = 4; break;
            case 50: m_VerifyStep = 2; break;
            case 100: m_VerifyStep = 1; break;
            default: RaiseFmt(EXC_GENERAL, __LINE__, "Unexpected setting for %s", strSFVerfiyLevel); break;
        }
    }

    // One mark page for the life of the object; each Initialize blanks it
    // (after a scan the report to the new scheme has blanked and filled it).
    if (m_MarkPage_p == nullptr) {
        m_MarkPage_p = static_cast<unsigned char*>(api->MemAlloc(m_PageBytes));
        if (m_MarkPage_p == nullptr)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No enough memory m_MarkPage_p");
        std::memset(m_MarkPage_p, 0xFF, m_PageBytes);
    } else if (!m_bScanDone) {
        std::memset(m_MarkPage_p, 0xFF, m_PageBytes);
    }

    m_bSkipFreePages = api->SFValueGet(SF_SKIP_FREE_PAGES, &value) && value != 0;
    if (m_bSkipFreePages)
        os::dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    m_bSkipLastFreeSpace = api->SFValueGet(SF_SKIP_LAST_FREE, &value) && value != 0;
    if (m_bSkipLastFreeSpace)
        os::dbgprintf(
            "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n");
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        if (m_pPageFreeStatus == nullptr) {
            // One bit per page, rounded up to whole bytes.
            const UL bytes = (m_ImgBlocks * m_PagesPerBlock + 7) / 8;
            m_pPageFreeStatus = static_cast<unsigned char*>(api->MemAlloc(bytes));
            if (m_pPageFreeStatus == nullptr)
                LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No enough space for m_pPageFreeStatus");
            std::memset(m_pPageFreeStatus, 0, bytes);
        }
        if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
            m_pBlockLastFreeSpaceBgnPage = static_cast<uint16_t*>(api->MemAlloc(2 * m_ImgBlocks));
            if (m_pBlockLastFreeSpaceBgnPage == nullptr)
                LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE,
                                         "No enough space for m_pBlockLastFreeSpaceBgnPage");
            std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, 2 * m_ImgBlocks);
        }
    }

    m_BBDetection = 0;
    m_BBMarkStyle = BBMARK_DEFAULT;
    if (api->SFValueGet(SF_BB_DETECTION, &value)) m_BBDetection = value;
    if (m_BBDetection != 0) {
        m_BBMarkStyle = m_bb_mgr_p->BB_QueryStyle();
        Post2EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
        Post2EvtLog("Please NOT put on programmed chips and blank chips together!\n");
        switch (m_BBMarkStyle) {
            case BBMARK_DEFAULT: Post2EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
            case BBMARK_PAGECHECK: Post2EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
            case BBMARK_TABLE: Post2EvtLog("BBM Use BBMARK_TABLE BB mark style\n"); break;
            default:
                LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Error: Unknown BB MARK STYLE");
                break;
        }
    }

    const UL dies = NumDies();
    if (m_die_info_p == nullptr) {
        if (dies > 1)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Error: No die info while die numbers > 1");
        m_OwnDieInfo.DieId = m_dev_parms_p->DevId;
        m_OwnDieInfo.PinCE = m_pinCE;
        m_OwnDieInfo.FirstBlock = 0;
        m_OwnDieInfo.LastBlock = m_DevBlocks - 1;
        m_die_info_p = &m_OwnDieInfo;
    }

    os::dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
    os::dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
    const UL devFlags = m_dev_parms_p->DevFlags;
    if (devFlags & 0x1000) os::dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (devFlags & 0x4) os::dbgprintf("Force HXII to use std mode\n");
    if (m_PageBytes % 4 != 0)
        os::dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        os::dbgprintf(
            "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
            "supportted!\n");

    const UL preProg = m_bb_mgr_p->GetNumBlocksPreProg();
    if (static_cast<int>(preProg) > 0) {
        if (m_PreProgDone_p != nullptr) {
            api->MemFree(m_PreProgDone_p);
            m_PreProgDone_p = nullptr;
        }
        m_PreProgDone_p = static_cast<unsigned char*>(api->MemAlloc(preProg + 5));
        if (m_PreProgDone_p == nullptr)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No enough memory m_PreProgDone_p");
        std::memset(m_PreProgDone_p, 0, preProg + 5);
        os::dbgprintf("#%d blocks needs to be pre-programmed!\n", static_cast<int>(preProg));
    }

    Post2EvtLog("While an addressed error report, The address is formatted as:\n");
    Post2EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    m_bNoSafetyIDCheck = api->SFValueGet(SF_NO_SAFETY_ID, &value) && value != 0;
    if (m_bNoSafetyIDCheck)
        Post2EvtLog(
            "safety ID check(what is designed to make sure the chip is properly working while detect BB) had been "
            "forcely closed, NOT recommend!\n");

    m_bHardwareECC = api->SFValueGet(SF_HW_ECC, &value) && value == 1;
}

void StdNand::DecideSuperBoost() {
    FlashProgAPI* api = m_flash_api_p;
    uint32_t value = 0;
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        Post2EvtLog("Disable SB as Skip Free Pages enabled.\n");
        bDisable_SB = true;
    }
    const UL blocks = m_bb_mgr_p->NumBlocksProgGet();
    for (UL b = 0; b < blocks; ++b) {
        if (api->BlockFlagGet(1, b + m_StartBlock) && QueryExpOnChipECCState(static_cast<int>(b))) {
            Post2EvtLog("Disable SB as On-Chip ECC enabled.\n");
            bDisable_SB = true;
            break;
        }
    }
    if (NumDies() > 1) {
        Post2EvtLog("Disable SB as Multi-Dies not supported yet\n");
        bDisable_SB = true;
    }
    if (api->SFValueGet(SF_DISABLE_SB, &value) && value != 0) {
        Post2EvtLog("Disable SB as special feature disabled it\n");
        bDisable_SB = true;
    }
    if (!bDisable_SB) {
        Post2EvtLog("WARNNING: Super-Boost can't fully support checking BB mark within data file\n");
        Post2EvtLog("Super-Boost can be disabled via speical feature [Disable Super-Boost]\n");
    }
}

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    switch (query) {
        case AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING: return true;
        case AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST:
            if (m_nand_api_p == nullptr) {
                LM_Phapi::ExceptionThrow(EXC_UNSUPPORTED, __LINE__, STDNAND_FILE, nullptr);
                return false;
            }
            return m_nand_api_p->IsSBSupported() && !bDisable_SB;
        default: return false;
    }
}

unsigned char StdNand::QueryExpOnChipECCState(int block) {
    unsigned char state = static_cast<unsigned char>(m_bb_mgr_p->QueryExpOnChipECCState(block));
    if (m_bHardwareECC) state |= 0x0F;
    return state;
}

void StdNand::SetChipECC(unsigned char state) { m_OnChipECCState = state; }

void StdNand::InitAPIParams(NAND_API_PARMS* parms) {
    std::memset(parms, 0, sizeof *parms);
    parms->PageSize = m_PageMainSize + m_PageSpareSize;
    switch (m_AleStyle) {
        case 0: parms->NumAddrBytes = 3; break;
        case 1:
        case 2:
        case 4: parms->NumAddrBytes = 4; break;
        case 3:
        case 5:
        case 6:
        case 7: parms->NumAddrBytes = 5; break;
        default: LM_Phapi::ExceptionThrow(EXC_UNSUPPORTED, __LINE__, STDNAND_FILE, "m_AleStyle invalid"); break;
    }
    parms->TwoByteReadCmd = (m_dev_parms_p->OptionFlags & 0x11) != 0;
    parms->DataWidth = m_DataWidth;
    parms->WaitStates = m_SMWaitStates;
    parms->uSdelayBusyPoll = m_uSdelayBusyPoll;
}
