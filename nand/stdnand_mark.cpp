// StdNand writes to bad blocks: the marks of blocks the scheme declares
// newly bad, zero fills, and the older style that marks every page.  Each
// write reaches the one socket concerned: the others are taken out around
// every page program.
#include <cstring>

#include "LM_Phapi.h"
#include "platform/os.h"
#include "HostBuffer.h"
#include "stdnand.h"

namespace {

inline void ShortPause(int /*rounds*/) {}

// Spare bytes that the older marking style clears in every page.
const UL LARGE_PAGE_MAIN = 2048;
const UL MARK_BYTES[] = {2053, 2069, 2085, 2101};

// The mark or fill page, from host memory, filled; released when it goes.
class PageBuffer : public HostBuffer {
public:
    PageBuffer(FlashProgAPI* api, UL bytes, unsigned char fill) : HostBuffer(api, bytes) {
        if (get() == nullptr) {
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No Enough Memory!");
            return;
        }
        std::memset(get(), fill, bytes);
    }
};
}  // namespace

void StdNand::WriteNewBadBlocks() {
    os::dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice() != 0)
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Unknown error calling ResetDie");

    const UL timeout = m_dev_parms_p->ProgBusyTimeout;
    const UL dies = NumDies();
    // Mark pages lie inside the block.
    const int markPages = m_MarkPageCount < static_cast<int>(m_PagesPerBlock) ? m_MarkPageCount
                                                                               : static_cast<int>(m_PagesPerBlock);
    const unsigned char active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i))) continue;
        const int count = static_cast<int>(m_NewBadCounts_p[i]);
        if (count <= 0 || m_NewBadLists_p[i] == nullptr) continue;
        for (int k = 0; k < count; ++k) {
            const UL b = m_NewBadLists_p[i][k];
            if (b >= m_DevBlocks) continue;
            // Found bad by the power-up scan: the factory mark stands.
            if (m_BBInfoAtPowerUp_p != nullptr && (m_BBInfoAtPowerUp_p[b] & (1u << i))) continue;
            os::dbgprintf("DUT%d-%d, ", i, static_cast<int>(b));
            UL dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, dieIndex);
            for (UL die = 0; die < dies; ++die) {
                if (!CheckDieExist(die, dieIndex) || !SwitchToDie(die, dieIndex)) continue;
                for (int p = 0; p < markPages; ++p) {
                    bool taken[MAX_SOCKET_NUM];
                    ChipEnableHigh();
                    DisableAllDutsExcept(i, taken);
                    ChipEnableLow();
                    if (BlkAddSet(0x80, false, b, dieBlocks, static_cast<UL>(p), timeout, false) == 0) {
                        PageProgramGang(m_MarkPage_p, m_PageWords);
                        Cmd(0x10);
                        ShortPause(10);
                        BusyWait(static_cast<int>(timeout), AlgorithmTypes::PROGRAM,
                                 static_cast<int>(DeviceAddrCompute(b, static_cast<UL>(p))), true);
                    }
                    ChipEnableHigh();
                    EnableDutsExcept(i, taken);
                    ChipEnableLow();
                }
            }
        }
    }
    os::dbgprintf("\n");
    if (ResetDevice() != 0)
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock() {
    PageBuffer zeros(m_flash_api_p, m_PageBytes, 0x00);
    if (zeros.get() == nullptr) return;
    const UL dies = NumDies();
    for (UL die = 0; die < dies; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& info = m_die_info_p[die];
        for (UL b = info.FirstBlock; b <= info.LastBlock; ++b) {
            if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
            UL dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
                // The erase is confirmed only when its address was taken.
                if (BlkAddSet(0x60, false, b, dieBlocks, 0, m_read_timeout, true) == 0) {
                    Cmd(0xD0);
                    ShortPause(100);
                }
            }
            for (UL j = 0; j < MAX_SOCKET_NUM; ++j) {
                if (!IsBlockBad(j, b)) continue;
                for (UL page = 0; page < 2; ++page) {
                    PageProgramDut(static_cast<int>(j), b, dieBlocks, page, zeros.get(), m_PageWords);
                    ChipEnableHigh();
                    ChipEnableLow();
                }
            }
        }
    }
}

void StdNand::MarkBadBlock() {
    if (m_PageMainSize != LARGE_PAGE_MAIN) {
        LM_Phapi::ExceptionThrow(EXC_UNSUPPORTED, __LINE__, STDNAND_FILE,
                                 "MarkBadBlock() can only run with large page device!");
        return;
    }
    PageBuffer mark(m_flash_api_p, m_PageBytes, 0xFF);
    if (mark.get() == nullptr) return;
    for (UL byte : MARK_BYTES)
        if (byte < m_PageBytes) mark.get()[byte] = 0x00;
    const UL dies = NumDies();
    for (UL die = 0; die < dies; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& info = m_die_info_p[die];
        for (UL b = info.FirstBlock; b <= info.LastBlock; ++b) {
            if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
            UL dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            for (UL j = 0; j < MAX_SOCKET_NUM; ++j) {
                if (!IsBlockBad(j, b)) continue;
                for (UL page = 0; page < m_PagesPerBlock; ++page)
                    PageProgramDut(static_cast<int>(j), b, dieBlocks, page, mark.get(), m_PageWords);
                ChipEnableLow();
            }
        }
    }
    ResetDevice();
    ChipEnableLow();
}

void StdNand::SetBadBlockMarks() {
    // Blocks to mark on every socket; none in this module.
    static const UL badblocks[10] = {};
    const UL num_bad_blocks = 0;
    PageBuffer ones(m_flash_api_p, m_PageBytes, 0x01);
    if (ones.get() == nullptr) return;

    m_bb_mgr_p->NewDevicesNotify();
    BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
    for (UL b = 0; b < m_DevBlocks; ++b) {
        const unsigned char mask = m_PrimaryBadBlockInfo_p[b];
        if (mask != 0 && m_bb_mgr_p->ReportBadBlock(mask, b) != 0)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Unknown error calling ReportBadBlock");
    }
    if (num_bad_blocks > sizeof(badblocks) / sizeof(badblocks[0]))
        LM_Phapi::ExceptionThrow(EXC_ASSERT, __LINE__, STDNAND_FILE,
                                 "assert failed: num_bad_blocks <= sizeof(badblocks)/sizeof(badblocks[0])");
    for (UL i = 0; i < num_bad_blocks; ++i) m_bb_mgr_p->ReportBadBlock(0x0F, badblocks[i]);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE,
                                 "unexpected number or position of bad blocks see eventlog");
    Erase();
    ChipEnableLow();

    const UL dies = NumDies();
    const int markPages = GetBBMarkPages(0);
    for (UL i = 0; i < num_bad_blocks; ++i) {
        const UL b = badblocks[i];
        UL dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
        BlockNumTranslate(b, nullptr, dieBlocks, dieIndex);
        for (UL die = 0; die < dies; ++die) {
            if (!CheckDieExist(die, dieIndex) || !SwitchToDie(die, dieIndex)) continue;
            const unsigned char active = ActiveDUTMaskGet();
            for (int n = 0; n < markPages; ++n)
                for (int d = 0; d < MAX_SOCKET_NUM; ++d)
                    if (active & (1u << d))
                        PageProgramDut(d, b, dieBlocks, static_cast<UL>(GetRealBBMarkPage(static_cast<int>(b), n)),
                                       ones.get(), m_PageWords);
        }
    }
    if (ResetDevice() != 0)
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "Unknown error calling ResetDie");
}
