// StdNand power-up with the devices' bad-block scan and its report to the
// scheme, power-down with the re-scan, and the ID checks.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "AdapterCatalogue.h"
#include "LM_Phapi.h"
#include "platform/os.h"
#include "stdnand.h"

namespace {

// Pin driven low before and high after the supplies come up.
const PIN_NAME_E PIN_POWER_SENSE = PinName(12);
// Pin held low at power-up unless the adapter drives it itself.
const PIN_NAME_E PIN_179 = PinName(179);
const int SAFETY_ID_ROUNDS = 256;

inline void ShortPause(int /*rounds*/) {}

void RaiseGeneral(unsigned short line, const char* text) {
    LM_Phapi::ExceptionThrow(EXC_GENERAL, line, STDNAND_FILE, text);
}

}  // namespace

void StdNand::PowerUp() {
    os::dbgprintf("StdNand::PowerUp\n");
    if (!RequireInitialized(__LINE__)) return;
    SetUpPrePowerUp();
    const DEVPARMS& dp = *m_dev_parms_p;
    if (dp.DevFlags & 0x80000000u) {
        m_flash_api_p->Supply3Set(dp.Supply3Level, 0);
        m_flash_api_p->Supply1Set(dp.Supply1Level, 0);
    } else {
        m_flash_api_p->Supply1Set(dp.Supply1Level, 0);
        m_flash_api_p->Supply3Set(dp.Supply3Level, 0);
    }
    m_flash_api_p->Supply2Set(dp.Supply2Level, 1);
    SetUpPostPowerUp();
    m_SBStreamPos = ~0ull;
}

void StdNand::SetUpPrePowerUp() {
    os::dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_DisabledDuts = 0;
    m_bScanDone = false;
    m_FirstProgFlags = 0xFF;
    m_OnChipECCState = 0xF0;
    for (auto& left : m_BlkErrBitsLeft) left = ~0u;
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SchemeMarkPages_p != nullptr) std::memset(m_SchemeMarkPages_p, 0, m_DevBlocks);
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&parms);
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
    if (m_flash_api_p->PinAvailableGet(m_pinSE)) m_flash_api_p->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    m_flash_api_p->PinLevelSet(PIN_POWER_SENSE, PIN_LOW, 0, 0);
    if (m_dev_parms_p->AdapterNum != adapter::KEEPS_PIN179) m_flash_api_p->PinLevelSet(PIN_179, PIN_LOW, 0, 0);
    ChipEnableHigh();
}

void StdNand::SetUpPostPowerUp() {
    os::dbgprintf("StdNand::SetUpPostPowerUp\n");
    ShortPause(10000);
    SwitchToDie(0, nullptr);
    m_flash_api_p->PinLevelSet(PIN_POWER_SENSE, PIN_HIGH, 0, 0);
    if (m_dev_parms_p->AdapterNum != adapter::KEEPS_PIN179) m_flash_api_p->PinLevelSet(PIN_179, PIN_LOW, 0, 0);
    ChipEnableHigh();
    m_flash_api_p->DevicePoweredSet(1);
    os::delay(10);

    if (ResetDevice() != 0) RaiseGeneral(__LINE__, "Unknown error calling ResetDie");
    // The host ends the power-up when it stops the safety ID check.
    if (!m_bNoSafetyIDCheck && !IDCheckLoop(SAFETY_ID_ROUNDS))
        RaiseGeneral(__LINE__, "Unknown error calling IDCheckLoop");
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        RaiseGeneral(__LINE__, "Unknown error calling BadBlockMemUpdate");

    m_bScanDone = true;
    ReportScanToScheme();

    if (ResetDevice() != 0) RaiseGeneral(__LINE__, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
}

// Tells the scheme the bad blocks of the last scan: its new bad blocks, then
// every bad block with its sockets, in ascending order.
void StdNand::ReportScanToScheme() {
    m_NewBadResult = m_bb_mgr_p->GetBlocksToMarkBad(reinterpret_cast<int*>(m_NewBadCounts_p), m_NewBadLists_p,
                                                    m_MarkPage_p, &m_MarkPageCount);
    if (m_NewBadResult != 2) {
        if (m_BBInfoAtPowerUp_p != nullptr) RaiseGeneral(__LINE__, "Memory Leak Detected");
        m_BBInfoAtPowerUp_p = new unsigned char[m_DevBlocks];
        std::memcpy(m_BBInfoAtPowerUp_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    m_bb_mgr_p->NewDevicesNotify();
    for (UL b = 0; b < m_DevBlocks; ++b) {
        const unsigned char mask = m_PrimaryBadBlockInfo_p[b];
        if (mask != 0 && m_bb_mgr_p->ReportBadBlock(mask, b) != 0)
            RaiseGeneral(__LINE__, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        RaiseGeneral(__LINE__, "unexpected number or position of bad blocks see eventlog");
}

bool StdNand::IDCheckLoop(int count) {
    char text[96];
    std::snprintf(text, sizeof text, "StdNand::IDCheckLoop: count = %d", count);
    Post2EvtLog(text);

    SwitchToDie(0, nullptr);
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
    bus::Reg16 port = m_nand_api_p->m_DATA_REG;
    const DEVPARMS& dp = *m_dev_parms_p;
    bool failed = false;
    const UL dies = NumDies();
    for (UL die = 0; die < dies && !failed; ++die) {
        SwitchToDie(die, nullptr);
        for (int round = 0; round < count; ++round) {
            ChipEnableLow();
            IdCommand();
            // A device that does not drive the bus reads back the pattern.
            m_nand_api_p->SetDataPins((round & 1) ? 0x0000 : 0xFFFF, true);
            uint16_t expected = dp.MfgId;
            m_CmpValueReg.Write(expected);
            unsigned char m = static_cast<unsigned char>(port.Read() & 0x0F);
            if (m == 0) {
                expected = dp.DevId;
                m_CmpValueReg.Write(expected);
                m = static_cast<unsigned char>(port.Read() & 0x0F);
            }
            if (m != 0) {
                if (MisCompare(AlgorithmTypes::ID_CHECK, m, 0, expected) == 0) failed = true;
                std::snprintf(text, sizeof text, "StdNand::IDCheckLoop(): failed on socket(s): ");
                AppendSocketList(text, sizeof text, m);
                Post2EvtLog(text);
            }
            if ((dp.ResetFlags & 0x2) && ResetDie() != 0) failed = true;
            if (failed) break;
            ChipEnableHigh();
        }
    }
    ChipEnableHigh();
    if (failed) return false;
    return ResetDevice() == 0;
}

bool StdNand::IDCheck() {
    os::dbgprintf("StdNand::IDCheck()\n");
    if (!RequireInitialized(__LINE__)) return false;
    SwitchToDie(0, nullptr);
    bus::Reg16 port = m_nand_api_p->m_DATA_REG;
    const DEVPARMS& dp = *m_dev_parms_p;
    bool failed = false;
    const UL dies = NumDies();
    for (UL die = 0; die < dies && !failed; ++die) {
        SwitchToDie(die, nullptr);
        ChipEnableLow();
        IdCommand();
        m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);

        m_CmpValueReg.Write(dp.MfgId);
        unsigned char m = static_cast<unsigned char>(port.Read() & 0x0F);
        if (m != 0 && MisCompare(AlgorithmTypes::ID_CHECK, m, 0, dp.MfgId) == 0) {
            failed = true;
            continue;
        }
        m_CmpValueReg.Write(dp.DevId);
        m = static_cast<unsigned char>(port.Read() & 0x0F);
        if (m != 0 && MisCompare(AlgorithmTypes::ID_CHECK, m, 0, dp.DevId) == 0) return false;
        for (UL j = 0; j < m_ExtraIDCount; ++j) {
            const uint16_t expected = m_ExtraID[j];
            m_CmpValueReg.Write(expected);
            m = static_cast<unsigned char>(port.Read() & 0x0F);
            if (m != 0 && MisCompare(AlgorithmTypes::ID_CHECK, m, 0xED00 + j, expected) == 0) return false;
        }
    }
    const int reset = ResetDevice();
    return !failed && reset == 0;
}

void StdNand::PowerDown() {
    os::dbgprintf("StdNand::PowerDown()\n");
    if (!RequireInitialized(__LINE__)) return;
    SwitchToDie(0, nullptr);
    ResetDevice();

    unsigned char differ = 0;
    // A page-check scheme tells bad blocks by bytes of pages the job itself
    // writes (main-area data, say): after a program the re-scan would take
    // every programmed block for a new bad block, so it is not compared.
    const bool page_check = m_BBDetection != 0 && m_BBMarkStyle == BBMARK_PAGECHECK;
    if (m_bCheckBBMarkInData && !page_check && m_flash_api_p->SysEvtChk() == 0) {
        if (BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
            if (m_NewBadResult == 1 || (m_NewBadResult != 2 && m_bReadChangedBBInfo))
                AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
            m_bReadChangedBBInfo = false;
            const unsigned char active = ActiveDUTMaskGet();
            for (UL b = 0; b < m_DevBlocks; ++b) {
                const unsigned char was = m_PrimaryBadBlockInfo_p[b];
                const unsigned char now = m_SecondaryBadBlockInfo_p[b];
                // A good block on which the scheme wrote a page of its own
                // where the scan reads (a table, a list page in the target's
                // format) reads bad now by the scheme's design, not because
                // it went bad: like the check of the data file's marks, the
                // comparison judges what the image and the device did.
                const unsigned char own = m_SchemeMarkPages_p != nullptr ? m_SchemeMarkPages_p[b] : 0;
                const unsigned char d =
                    static_cast<unsigned char>((was ^ now) & active & ~(now & ~was & own));
                if (d == 0) continue;
                char text[128];
                std::snprintf(text, sizeof text, "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                              static_cast<int>(b), was, now);
                Post2EvtLog(text);
                differ = static_cast<unsigned char>(differ | d);
            }
        }
    }
    if (differ != 0) MisCompare(AlgorithmTypes::READ, differ, 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SchemeMarkPages_p != nullptr) std::memset(m_SchemeMarkPages_p, 0, m_DevBlocks);
    delete[] m_BBInfoAtPowerUp_p;
    m_BBInfoAtPowerUp_p = nullptr;
    m_bScanDone = false;
    std::memset(m_MarkPage_p, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(reinterpret_cast<int*>(m_NewBadCounts_p), m_NewBadLists_p);

    ChipEnableHigh();
    m_flash_api_p->PinLevelSet(PIN_POWER_SENSE, PIN_LOW, 0, 0);
    ShortPause(1000);
    m_flash_api_p->DevicePoweredSet(0);
    m_flash_api_p->Supply1Set(0, 0);
    m_flash_api_p->Supply2Set(0, 0);
    m_flash_api_p->Supply3Set(0, 1);
    if (m_nand_api_p->SpeedUpInstalled()) m_nand_api_p->SB_Reset();
}
