// StdNand: erase (whole device or the scheme's blocks) and blank check on
// the processor path and on the page state machine.
#include "stdnand_devops.h"

namespace ops = stdnand_ops;

OP_RESULT_E StdNand::Erase() {
    SwitchToDie(0, nullptr);
    if ((m_dev_parms_p->DevFlags & 0x1) != 0 || m_bb_mgr_p->NeedBBMStyleErase()) return EraseUsingBBM();
    return EraseFullDevice();
}

OP_RESULT_E StdNand::EraseFullDevice() {
    os::dbgprintf("StdNand::EraseFullDevice()\n");
    const UL n = m_bb_mgr_p->NumBlocksProgGet();
    ops::CeHigh(*this);

    OP_RESULT_E result = OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL d = 0; d < dies && result == OP_PASS; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_die_info_p[d];
        for (UL b = die.FirstBlock; b <= die.LastBlock && result == OP_PASS; ++b) {
            // Blocks the scheme never programs are always erased.
            if (b < n && !m_flash_api_p->BlockFlagGet(0, b + m_StartBlock)) continue;
            if (m_flash_api_p->SysEvtChk() != 0) {
                result = OP_ABORTED;
                break;
            }
            // With a scheme other than "None" a bad block is spared on the
            // sockets where it is bad.
            bool taken[MAX_SOCKET_NUM] = {};
            if (m_BBHandlingType != 0) {
                for (UL j = 0; j < MAX_SOCKET_NUM; ++j) {
                    const int socket = static_cast<int>(4 - j);
                    if (IsBlockBad(j, b) && m_flash_api_p->SocketActiveGet(socket) == 1) {
                        m_flash_api_p->SocketStateSet(SOCKET_STATE_DISABLED, socket);
                        taken[j] = true;
                    }
                }
            }
            UL dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            // A failure the host does not let pass ends the erase, also on a
            // block where some socket sat out: the remaining sockets did fail.
            if (EraseBlock(b, dieBlocks, nullptr) != 0) result = OP_ERASE_FAIL;
            for (UL j = 0; j < MAX_SOCKET_NUM; ++j)
                if (taken[j]) m_flash_api_p->SocketStateSet(SOCKET_STATE_ACTIVE, static_cast<int>(4 - j));
        }
    }
    if ((m_dev_parms_p->ResetFlags & 0x8) != 0 && ResetDevice() != 0) result = OP_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    return result;
}

OP_RESULT_E StdNand::EraseUsingBBM() {
    os::dbgprintf("StdNand::EraseUsingBBM()\n");
    const UL n = m_bb_mgr_p->NumBlocksProgGet();
    ops::CeLow(*this);

    OP_RESULT_E result = OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = 0; b < n && result == OP_PASS; ++b) {
        if (!m_flash_api_p->BlockFlagGet(0, b + m_StartBlock)) continue;
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        ops::BlockDies t(*this, b);
        for (UL d = 0; d < dies && result == OP_PASS; ++d) {
            if (!t.Select(*this, d)) continue;
            if (EraseBlock(b, t.die, t.device) != 0) result = OP_ERASE_FAIL;
        }
    }
    if ((m_dev_parms_p->ResetFlags & 0x8) != 0 && ResetDevice() != 0) result = OP_ERASE_FAIL;
    return result;
}

int StdNand::EraseBlock(UL block, UL* dieBlocks, UL*) {
    const UL polls = m_dev_parms_p->EraseBusyPolls;
    ops::CeHigh(*this);
    ops::CeLow(*this);
    if (BlkAddSet(0x60, false, block, dieBlocks, 0, m_read_timeout, true) != 0) return OP_ERASE_FAIL;
    ops::Command(*this, 0xD0);
    ops::IdleRounds(10);

    // Ready and bit 7 must read 1, the fail bit 0 must read 0.
    ops::Command(*this, 0x70);
    const uint16_t value = static_cast<uint16_t>(m_ReadyBit | 0x80);
    ops::CompareSet(*this, value, static_cast<uint16_t>(~(m_ReadyBit | 0x81)));
    uint16_t mask = 0;
    UL i = 0;
    do {
        mask = m_nand_api_p->m_DATA_REG.Read();
        if (mask == 0) break;
        ops::IdleRounds(100);
    } while (++i < polls);

    if (mask != 0) {
        os::dbgprintf(
            "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
            "DUT4=#%d\n",
            static_cast<int>(block), static_cast<int>(dieBlocks[0]), static_cast<int>(dieBlocks[1]),
            static_cast<int>(dieBlocks[2]), static_cast<int>(dieBlocks[3]));
        if (MisCompare(AlgorithmTypes::ERASE, static_cast<unsigned char>(mask & 0xFF), block << 12,
                       m_CmpValueReg.Read()) == 0)
            return OP_ERASE_FAIL;
    }
    // Without the reset-at-end flag each block ends with a die reset.
    if ((m_dev_parms_p->ResetFlags & 0x8) == 0 && ResetDie() != 0) return OP_ERASE_FAIL;
    return 0;
}

// ---------------------------------------------------------------------------
// Blank check

namespace {

// The window a scheme that disturbs the blank check is asked about each
// block with; it tells by null or non-null page pointers on which sockets
// the block is checked.  The buffer's contents are not used.
class OwnBlankWindow {
public:
    explicit OwnBlankWindow(StdNand& n) : m_n(n), m_buf(n.m_flash_api_p), m_active(false) {
        if (!n.m_bb_mgr_p->BBMDisturbBlankCheck()) return;
        if (m_buf.Allocate(2 * n.m_PageBytes) == nullptr) ops::RaiseError(EXC_GENERAL, __LINE__, "No Enough Memory!");
        std::memset(&m_window, 0, sizeof m_window);
        m_window.beg_data_p = m_buf.get();
        m_window.end_data_p = m_buf.get() + n.m_PagesPerBlock * n.m_PageBytes;
        m_window.num_blocks = 1;
        m_window.stream_pos = IPI_STREAM_POS_NONE;
        m_active = true;
    }

    bool active() const { return m_active; }

    // Selects the sockets that check block b; false when the block is
    // checked nowhere.  Done() puts every socket back afterwards.
    bool Begin(UL b) {
        if (!m_active) return true;
        m_window.beg_block = b;
        m_window.ImageOffsetSet(static_cast<uint64_t>(b) * m_n.m_PagesPerBlock * m_n.m_PageBytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[MAX_SOCKET_NUM] = {};
        m_n.m_bb_mgr_p->PageDataGet(b, 0, mode, data, m_window);
        const unsigned char mask = m_n.CheckDutlife(mode, ops::ConstData(data));
        if (mask == 0) return false;
        if (!m_n.SetDutsState(mask)) {
            m_n.SetDutsState(0xFF);
            return false;
        }
        return true;
    }
    void Done() {
        if (m_active) m_n.SetDutsState(0xFF);
    }

private:
    StdNand& m_n;
    HostBuffer m_buf;
    ImagePageInfo m_window;
    bool m_active;
};

}  // namespace

OP_RESULT_E StdNand::BlankCheck() {
    SwitchToDie(0, nullptr);
    OP_RESULT_E result = ops::ProcessorPath(*this) ? BlankCheck_Std() : BlankCheck_SM();
    if (result == OP_PASS && m_otp_info_p != nullptr) result = static_cast<OP_RESULT_E>(BlankCheckOTP());
    if (result == OP_PASS && ResetDevice() != 0) result = OP_BLANK_FAIL;
    return result;
}

OP_RESULT_E StdNand::BlankCheck_Std() {
    os::dbgprintf("StdNand::BlankCheck_Std()\n");
    OwnBlankWindow own(*this);
    const UL n = m_bb_mgr_p->NumBlocksProgGet();
    const UL words = m_PageMainSize + m_PageSpareSize;
    const bool twoCycle = (m_dev_parms_p->OptionFlags & 0x11) != 0;
    SwitchToDie(0, nullptr);
    ops::CeLow(*this);

    OP_RESULT_E result = OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = 0; b < n && result == OP_PASS; ++b) {
        if (!m_flash_api_p->BlockFlagGet(1, b + m_StartBlock)) continue;
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        if (!own.Begin(b)) continue;
        ops::BlockDies t(*this, b);
        for (UL d = 0; d < dies && result == OP_PASS; ++d) {
            if (!t.Select(*this, d)) continue;
            for (UL p = 0; p < m_PagesPerBlock && result == OP_PASS; ++p) {
                const UL address = (b << 12) | p;
                if (twoCycle) {
                    if (BlkAddSet(0x00, false, b, t.die, p, m_read_timeout, false) != 0) {
                        result = OP_BLANK_FAIL;
                        break;
                    }
                    ops::Command(*this, 0x30);
                    if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ, static_cast<int>(address),
                                 true) != 0) {
                        result = OP_BLANK_FAIL;
                        break;
                    }
                    ops::Command(*this, 0x00);
                    ops::IdleRounds(10);
                } else if (BlkAddSet(0x00, true, b, t.die, p, m_read_timeout, false) != 0) {
                    result = OP_BLANK_FAIL;
                    break;
                }
                m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
                m_CmpValueReg.Write(0xFFFF);
                for (UL k = 0; k < words; ++k) {
                    const uint16_t mask = m_nand_api_p->m_DATA_REG.Read();
                    if (mask == 0) continue;
                    if (MisCompare(AlgorithmTypes::BLANK_CHECK, static_cast<unsigned char>(mask & 0xFF), address + k,
                                   0xFFFF) == 0) {
                        result = OP_BLANK_FAIL;
                        break;
                    }
                }
            }
        }
        own.Done();
    }
    if (ResetDevice() != 0) result = OP_DEVICE_FAIL;
    return result;
}

OP_RESULT_E StdNand::BlankCheck_SM() {
    os::dbgprintf("StdNand::BlankCheck_SM()\n");
    OwnBlankWindow own(*this);
    const UL n = m_bb_mgr_p->NumBlocksProgGet();
    const UL words = m_PageMainSize + m_PageSpareSize;
    const UL checked = m_PagesPerBlock / m_VerifyStep;
    if (checked != m_PagesPerBlock)
        os::dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n",
                      static_cast<int>(checked));

    if (ResetDevice() != 0) return OP_BLANK_FAIL;
    if (m_flash_api_p->SysEvtChk() != 0) return OP_ABORTED;

    // The first page buffer holds the erased pattern every compare uses.
    const UL bytes = ops::BytesPerWord(*this) * words;
    for (int round = 0; round < 2; ++round) {
        m_nand_api_p->m_DATA_REG.Read();
        ops::CeLow(*this);
        m_nand_api_p->SM_Clear();
        m_nand_api_p->SM_SetSwitchMask(2, 1);
        m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
        HostBuffer erased(m_flash_api_p, bytes + 10);
        if (erased.get() == nullptr) ops::RaiseError(EXC_GENERAL, __LINE__, "No Enough Memory!");
        std::memset(erased.get(), 0xFF, bytes + 10);
        m_nand_api_p->CopyData2BRAM(erased.get(), false, bytes);
    }

    OP_RESULT_E result = OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = 0; b < n && result == OP_PASS; ++b) {
        if (!m_flash_api_p->BlockFlagGet(1, b)) continue;
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        if (!own.Begin(b)) continue;
        ops::BlockDies t(*this, b);
        for (UL d = 0; d < dies && result == OP_PASS; ++d) {
            if (!t.Select(*this, d)) continue;
            for (UL p = 0; p < checked; ++p) {
                UL set[5];
                GenerateDevAddr(t.die, p, set);
                m_nand_api_p->SM_SetNandAddr(set, false);
                m_nand_api_p->SM_DataCompareBuff8(words, false, true);
                const uint8_t r = m_nand_api_p->SM_VerData_GetResult();
                if (r == 0) continue;
                os::dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(b), static_cast<int>(p));
                if (MisCompare(AlgorithmTypes::BLANK_CHECK, r, (b << 12) | p, 0xFFFF) == 0) {
                    result = OP_BLANK_FAIL;
                    break;
                }
            }
        }
        own.Done();
    }
    m_nand_api_p->SM_ResetSwitchMask();
    if (ResetDevice() != 0) result = OP_BLANK_FAIL;
    return result;
}
