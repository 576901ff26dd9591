// StdNand object: construction, defaults and destruction.
#include "stdnand.h"

#include <cstring>
#include <new>

#include "AdapterCatalogue.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "platform/os.h"

bool bDisable_SB = false;
unsigned short default_BBmark_16bitsmallpage[33] = {2, 0, 0, 0, 0, 0, 15};

namespace {
// Pins of the legacy chip-enable arrangement used with the obsolete set.
const UL LEGACY_PIN_CE = 8;
const UL LEGACY_PIN_ALE = 165;
const UL LEGACY_PIN_CLE = 164;
const UL LEGACY_PIN_SE = 169;
const UL LEGACY_PIN_WE = 166;
const UL LEGACY_PIN_OE = 167;
// SE pin required on adapter J617 (ball A9).
const UL J617_PIN_SE = 169;

void RaiseUnsupported(unsigned short line, const char* text) {
    LM_Phapi::ExceptionThrow(EXC_UNSUPPORTED, line, STDNAND_FILE, text);
}
}  // namespace

namespace {
ModuleStateReset g_stdnand_reset(&StdNand::ResetModuleState);
}

void StdNand::ResetModuleState() {
    bDisable_SB = false;
    std::memset(default_BBmark_16bitsmallpage, 0, sizeof default_BBmark_16bitsmallpage);
    default_BBmark_16bitsmallpage[0] = 2;
    default_BBmark_16bitsmallpage[6] = 15;
}

// Members that every constructor starts from.
void StdNand::CommonInit(DEVSECTORS*, StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                         uint64_t dieAvailStart, uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd,
                         uint64_t devAvailSize, bool use8BitMarking) {
    m_bb_mgr_p = nullptr;
    m_nand_api_p = nullptr;
    m_AleStyle = params->AleStyle;
    m_DevBlocks = params->DevBlocks;
    m_ImgBlocks = params->Blocks;
    m_BlkBadMax = params->BlkBadMax;
    m_StartBlock = params->StartBlock;
    m_PagesPerBlock = params->PagesPerBlock;
    m_PageMainSize = params->PageMainBytes;
    m_PageSpareSize = params->PageSpareBytes;
    m_read_timeout = params->ReadTimeout;
    m_reset_timeout = params->ResetTimeout;
    m_SMWaitStates = params->SMWaitStates;
    m_pinWE = PinName(params->PinWE);
    m_pinOE = PinName(params->PinOE);
    m_pinALE = PinName(params->PinALE);
    m_pinCLE = PinName(params->PinCLE);
    m_pinCE = PinName(params->PinCE);
    m_pinSE = PinName(params->PinSE);
    m_BBFeatureName = params->BBFeatureName;
    m_DieAvailStart = dieAvailStart;
    m_DieImgStart = dieImgStart;
    m_DieAvailEnd = dieAvailEnd;
    m_DieImgEnd = dieImgEnd;
    m_DevAvailSize = devAvailSize;
    m_otp_info_p = otp;
    m_die_info_p = dies;
    m_DataWidth = m_dev_parms_p->DataWidth;
    m_VerifyStep = 1;
    m_bUse8BitBadBlockMarking = use8BitMarking;
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params, bool use8BitMarking)
    : FlashAlg64(parms, pins, sectors) {
    m_AlgoType = AlgorithmTypes::ALGO_TYPE_FLASH64;
    m_APIType = PROG_API_FLASH;
    StdNandParamsPins full{};
    full.DevBlocks = params->DevBlocks;
    full.Blocks = params->Blocks;
    full.PagesPerBlock = params->PagesPerBlock;
    full.BlkBadMax = params->BlkBadMax;
    full.PageMainBytes = params->PageMainBytes;
    full.PageSpareBytes = params->PageSpareBytes;
    full.AleStyle = params->AleStyle;
    full.ReadTimeout = params->ReadTimeout;
    full.ResetTimeout = params->ResetTimeout;
    full.PinCE = LEGACY_PIN_CE;
    CommonInit(sectors, &full, nullptr, nullptr, 0, 0, 0, 0, 0, use8BitMarking);
    CtorInit();
    if (m_bLegacyCEAdapter) {
        m_pinALE = PinName(LEGACY_PIN_ALE);
        m_pinCLE = PinName(LEGACY_PIN_CLE);
        m_pinSE = PinName(LEGACY_PIN_SE);
        m_pinWE = PinName(LEGACY_PIN_WE);
        m_pinOE = PinName(LEGACY_PIN_OE);
    } else {
        // A raise leaves the constructor without the destructor: release
        // what CtorInit took first.
        m_bCtorFailed = true;
        ReleaseHeld();
        RaiseUnsupported(__LINE__, "Obsolete ctor used; please use Parameterset with Pins");
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, UL dieAvailStart,
                 UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize, bool use8BitMarking)
    : StdNand(parms, pins, sectors, params, nullptr, nullptr, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd,
              devAvailSize, use8BitMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize,
                 bool use8BitMarking)
    : StdNand(parms, pins, sectors, params, otp, nullptr, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd,
              devAvailSize, use8BitMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 NandDieInfo* dies, UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize,
                 bool use8BitMarking)
    : FlashAlg64(parms, pins, sectors) {
    m_AlgoType = AlgorithmTypes::ALGO_TYPE_FLASH64;
    m_APIType = PROG_API_FLASH;
    CommonInit(sectors, params, otp, dies, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize,
               use8BitMarking);
    CtorInit();
    AdapterCheck();
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E algoType,
                 uint64_t dieAvailStart, uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd,
                 uint64_t devAvailSize, bool use8BitMarking)
    : FlashAlg64(parms, pins, nullptr) {
    m_AlgoType = algoType;
    m_APIType = PROG_API_FLASH;
    m_dev_sector_groups_p = groups;
    m_dev_parms64_p = parms64;
    CommonInit(nullptr, params, otp, dies, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize,
               use8BitMarking);
    CtorInit();
    AdapterCheck();
}

void StdNand::AdapterCheck() {
    if (m_dev_parms_p->AdapterNum == adapter::J617 && m_pinSE != J617_PIN_SE) {
        m_bCtorFailed = true;
        ReleaseHeld();
        RaiseUnsupported(__LINE__, "m_pinSE must be A9 on adapter J617");
    }
}

void StdNand::CtorInit() {
    os::dbgprintf("StdNand CtorInit\n");
    m_AlgoType = static_cast<AlgorithmTypes::ALGO_TYPE_E>(m_AlgoType | AlgorithmTypes::ALGO_TYPE_ALIGNED_BUF);
    m_bCtorFailed = false;

    m_BBHandlingType = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BBDetection = 0;
    m_PreProgDone_p = nullptr;
    m_OnChipECCState = 0xF0;
    m_bNoSafetyIDCheck = false;

    // Flags and members that later steps read before they set them start
    // from known values.
    m_bCheckBBMarkInData = false;
    m_bSchemeReady = false;
    m_bVerifyAfterProg = false;
    m_bForceOTPBlankCheck = false;
    m_bProgPassed = false;
    m_bHardwareECC = false;
    m_bSkipFreePages = false;
    m_bSkipLastFreeSpace = false;
    m_SBStreamPos = ~0ull;
    for (auto& b : m_BlkErrBitsLeft) b = ~0u;
    m_BBMarkCompMask = 0;
    m_ReadyBit = 0x40;
    m_NewBadResult = 2;
    m_MarkPage_p = nullptr;
    m_MarkPageCount = 0;
    m_DisabledDuts = 0;
    m_FirstProgFlags = 0;
    for (auto& id : m_ExtraID) id = 0xFFFF;

    const DEVPARMS& dp = *m_dev_parms_p;
    if (dp.BBMarkPos & 0x8000) {
        m_DefaultBBMarkCompMask = (dp.DataWidth == 8) ? 0xFF00 : 0;
        m_BadBlkmarkOffset = dp.BBMarkPos & 0x7FFF;
    } else if (dp.DataWidth == 8) {
        m_DefaultBBMarkCompMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_bUse8BitBadBlockMarking) {
        m_DefaultBBMarkCompMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_DefaultBBMarkCompMask = 0;
        m_BadBlkmarkOffset = 0;
    }

    m_bResetBeforeProg = (dp.ResetFlags & 0x1) != 0;
    m_bResetBeforeRead = (dp.ResetFlags & 0x4) != 0;
    m_bLegacyCEAdapter = adapter::IsLegacyCE(dp.AdapterNum);

    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_SchemeMarkPages_p = nullptr;
    for (UL& b : m_ProgDeviceBlocks) b = 0xFFFFFFFFu;
    m_ErrBitsPerPage = 0;
    m_ErrBitsSetting = 0;
    m_NewBadCounts_p = new (std::nothrow) UL[MAX_SOCKET_NUM]();
    m_NewBadLists_p = new (std::nothrow) UL*[MAX_SOCKET_NUM]();
    if (m_NewBadCounts_p == nullptr || m_NewBadLists_p == nullptr) {
        m_bCtorFailed = true;
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Out of memory");
    }

    m_PageWords = m_PageMainSize + m_PageSpareSize;
    m_PageBytes = m_PageWords * (m_DataWidth / 8);
    m_bReadChangedBBInfo = false;
    m_BBInfoAtPowerUp_p = nullptr;
    m_uSdelayBusyPoll = 0;
    m_ExtraIDCount = 0;
}

AlgorithmTypes::ALGO_TYPE_E StdNand::AlgoTypeGet() {
    return static_cast<AlgorithmTypes::ALGO_TYPE_E>(m_AlgoType & 0xFFFF);
}

bool StdNand::CheckDieExist(UL die, UL* dieOfDut) {
    if (((m_dev_parms_p->DevFlags >> 8) & 0xF) == 0 || dieOfDut == nullptr) return true;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (dieOfDut[d] == die) return true;
    return false;
}

void StdNand::ReleaseHeld() {
    FlashProgAPI* api = m_flash_api_p;
    auto host_free = [api](void* p) {
        if (p && api) api->MemFree(p);
    };
    host_free(m_PrimaryBadBlockInfo_p);
    host_free(m_SecondaryBadBlockInfo_p);
    host_free(m_SchemeMarkPages_p);
    host_free(m_MarkPage_p);
    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_SchemeMarkPages_p = nullptr;
    m_MarkPage_p = nullptr;
    m_otp_info_p = nullptr;
    // The lists themselves belong to the scheme (see DestroyDriverAndScheme).
    delete[] m_NewBadLists_p;
    delete[] m_NewBadCounts_p;
    m_NewBadLists_p = nullptr;
    m_NewBadCounts_p = nullptr;
    delete[] m_BBInfoAtPowerUp_p;
    m_BBInfoAtPowerUp_p = nullptr;
    host_free(m_pPageFreeStatus);
    host_free(m_pBlockLastFreeSpaceBgnPage);
    host_free(m_PreProgDone_p);
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_PreProgDone_p = nullptr;
}

StdNand::~StdNand() {
    os::dbgprintf("StdNand dtor\n");
    // The driver, then the scheme, that Initialize built.
    DestroyDriverAndScheme();
    ReleaseHeld();
}

template <typename... A>
StdNand* StdNand::Build(A... args) {
    void* place = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (place == nullptr) return nullptr;
    // A raise from the constructor unwinds through here: give the buffer back.
    struct Slot {
        void* p;
        ~Slot() {
            if (p) LM_Phapi::AlignedBufFree(p);
        }
    } slot{place};
    StdNand* obj = new (place) StdNand(args...);
    if (obj->m_bCtorFailed) {
        obj->~StdNand();
        return nullptr;
    }
    slot.p = nullptr;
    return obj;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                            bool use8BitMarking) {
    return Build(parms, pins, sectors, params, use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize,
                            bool use8BitMarking) {
    return Build(parms, pins, sectors, params, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize,
                 use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd,
                            UL devAvailSize, bool use8BitMarking) {
    return Build(parms, pins, sectors, params, otp, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize,
                 use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, UL dieAvailStart, UL dieImgStart,
                            UL dieAvailEnd, UL dieImgEnd, UL devAvailSize, bool use8BitMarking) {
    return Build(parms, pins, sectors, params, otp, dies, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd,
                 devAvailSize, use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                            AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t dieAvailStart, uint64_t dieImgStart,
                            uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize, bool use8BitMarking) {
    return Build(parms, pins, groups, params, otp, dies, parms64, algoType, dieAvailStart, dieImgStart, dieAvailEnd,
                 dieImgEnd, devAvailSize, use8BitMarking);
}

void StdNandCacheFlush(const void*, size_t) {
    // The host's data cache is coherent with everything the module touches;
    // there is no line to flush.
}

UL GetNum512bPages(UL n) { return (n + 511) / 512; }
