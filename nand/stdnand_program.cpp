// StdNand: program on the processor path and on the page state machine,
// the first-program duties, the scheme's pre-programmed blocks, the skipping
// of all-0xFF pages, and the collection of page program results.
#include <cstring>

#include "ModuleState.h"
#include "stdnand_devops.h"

namespace ops = stdnand_ops;

namespace {
// Highest block examined for free pages so far (shared by every run).
UL s_LastExaminedBlock = 0;

void ResetProgramState() { s_LastExaminedBlock = 0; }
// The block counter is a file static and outlives any StdNand object, so it needs a reset of its
// own; FreePageInfoReset is the other place that sets it back to 0.
ModuleStateReset g_program_reset(&ResetProgramState);

const char* const SF_FILL_BB_ZERO = "Fill bad block with zero";
const char* const SF_BB_HANDLING = "Bad block handling type";

// The mark position table a page's image marks are checked against.
unsigned short* MarkTable(StdNand& n) {
    // The scheme's own table wins over the default for small 16-bit pages. A null result means
    // that neither applies and is handed on as it is to CheckImageBadBlkmark.
    if (n.m_bb_mgr_p->HasSpecialBBmark()) return n.m_bb_mgr_p->GetSpecialBBmark();
    if (n.m_DataWidth == 16 && n.m_PageMainSize < 1024) return default_BBmark_16bitsmallpage;
    return nullptr;
}


// An empty range counts as erased.
bool AllErased(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}
}  // namespace

// Runs the once-per-device-set duties, then the image on one of three paths, then the
// one-time-programmable regions. Bit 0 of m_FirstProgFlags marks the first call; SetUpPrePowerUp
// sets it again for the next devices. The early returns leave the bit set, so a call that failed
// in the duties repeats them next time.
OP_RESULT_E StdNand::Program(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    m_bProgPending = false;
    const bool first = (m_FirstProgFlags & 0x1) != 0;
    if (first && m_NewBadResult == 0) WriteNewBadBlocks();
    if (ResetDevice() != 0) return OP_PROGRAM_FAIL;
    ops::CeLow(*this);

    if (first) {
        // A new set of devices may come with a new image: what an earlier
        // image had free says nothing about this one.
        FreePageInfoReset();
        UL v = 0;
        m_flash_api_p->SFValueGet(SF_FILL_BB_ZERO, &v);
        // The scheme can demand zero filling even if the host's setting does not ask for it.
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) v = 1;
        if (v == 1) FillBadBlock();
        m_flash_api_p->SFValueGet(SF_BB_HANDLING, &v);
        if (v == 88) MarkBadBlock();
        // This has to come before the image loop: it clears the host flags of the image blocks it
        // writes, and the loops below skip blocks without a flag.
        const OP_RESULT_E r = PreProgVeriBlocks();
        if (r != OP_PASS) return r;
    }

    OP_RESULT_E result;
    // The processor path is tested first and so wins over the other two. PV_SB needs both the
    // support and an image that comes from mass storage; everything else goes to the page state
    // machine.
    if (ops::ProcessorPath(*this)) {
        result = Program_Std(info);
    } else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr) && info.src_kind == IPI_SRC_MASS_STORAGE) {
        result = PV_SB(info, AlgorithmTypes::PROGRAM);
    } else {
        result = Program_SM(info);
    }
    if (result == OP_PASS && m_otp_info_p != nullptr) result = static_cast<OP_RESULT_E>(ProgramOTP(info));
    // Checked only after a pass, so that an earlier, more exact failure code is not overwritten.
    if (result == OP_PASS && ResetDevice() != 0) result = OP_PROGRAM_FAIL;
    // Cleared whether the image passed or failed; the duties are not repeated for a retry on the
    // same devices.
    m_FirstProgFlags = static_cast<uint8_t>(m_FirstProgFlags & ~0x1);
    return result;
}

// Raises an error if a selected image block that the scheme has no room for holds anything but
// 0xFF. Erased blocks beyond the limit lose nothing and are let through. flagOffset must match the
// caller's own flag lookup: Program_Std adds m_StartBlock to the block number, Program_SM adds
// nothing.
void StdNand::CheckImageFitsScheme(ImagePageInfo& info, UL progBlocks, UL flagOffset) {
    // Window blocks from the image's block count on are other sectors of
    // the device (one-time-programmable regions), not image blocks.
    uint64_t winEnd = static_cast<uint64_t>(info.beg_block) + info.num_blocks;
    if (winEnd > m_ImgBlocks) winEnd = m_ImgBlocks;
    if (winEnd <= progBlocks || info.beg_data_p == nullptr || info.end_data_p < info.beg_data_p) return;
    const uint64_t blockBytes = static_cast<uint64_t>(m_PagesPerBlock) * m_PageBytes;
    const uint64_t span = static_cast<uint64_t>(info.end_data_p - info.beg_data_p) + 1;
    const uint64_t offset = info.ImageOffset();
    // Blocks below progBlocks do get a place on the device, so the scan starts at the later of
    // that limit and the window start.
    for (uint64_t b = info.beg_block > progBlocks ? info.beg_block : progBlocks; b < winEnd; ++b) {
        if (!m_flash_api_p->BlockFlagGet(1, static_cast<uint32_t>(b + flagOffset))) continue;
        const uint64_t at = b * blockBytes;
        if (at < offset) continue;
        // Position of the block inside the window: with blocks of 0x20000 bytes, block 10 lies at
        // 0x140000 in the image, and a window that begins at 0x100000 holds it from 0x40000.
        const uint64_t from = at - offset;
        // Later blocks lie further out still, so the scan can end here.
        if (from >= span) break;
        // The window may stop in the middle of a block; only the bytes that are present are
        // examined.
        const uint64_t length = from + blockBytes <= span ? blockBytes : span - from;
        if (!AllErased(info.beg_data_p + from, static_cast<size_t>(length))) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Image block %u holds data, but the bad block scheme places only %u blocks on the device",
                          static_cast<unsigned>(b), static_cast<unsigned>(progBlocks));
            ops::RaiseError(EXC_IMAGE_TOO_LARGE, __LINE__, text);
            return;
        }
    }
}

OP_RESULT_E StdNand::Program_Std(ImagePageInfo& info) {
    const UL first = info.beg_block;
    os::dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(first),
                  static_cast<int>(first + info.num_blocks - 1));
    const UL progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    CheckImageFitsScheme(info, progBlocks, m_StartBlock);
    const UL end = ops::WindowEnd(info, progBlocks);

    const bool resetFailed = ResetDevice() != 0;
    ops::CeLow(*this);
    // While this is false, the block routines check the image's bad block marks. It becomes true
    // only when a whole run here has passed, so repeated runs on the same result skip that check;
    // Program_SM leaves it as it is.
    m_bProgPassed = false;
    m_bProgPending = false;

    OP_RESULT_E result = OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = first; b < end && result == OP_PASS; ++b) {
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        if (!m_flash_api_p->BlockFlagGet(1, b + m_StartBlock)) continue;
        ops::BlockDies t(*this, b);
        // Keeps the device block numbers of the current block in the object, where code outside
        // this loop can reach them.
        std::memcpy(m_ProgDeviceBlocks, t.device, sizeof m_ProgDeviceBlocks);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (UL d = 0; d < dies; ++d) {
            // The break leaves only the die loop; the block loop then ends through its test of
            // result.
            if (t.Select(*this, d) && ProgramBlock_Std(info, b, t.die) != 0) {
                result = OP_PROGRAM_FAIL;
                break;
            }
        }
    }
    // The last page was started but not waited for, so a pass is not certain until its status has
    // been collected here.
    if (result == OP_PASS) result = static_cast<OP_RESULT_E>(ProgStatusCheck());
    // A failed reset at the start does not stop the loop on this path, but it does turn a pass
    // into a failure.
    if (result == OP_PASS && resetFailed) result = OP_PROGRAM_FAIL;
    if (ResetDevice() != 0) result = OP_PROGRAM_FAIL;
    if (result == OP_PASS) m_bProgPassed = true;
    return result;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& info, UL block, UL* dieBlocks) {
    // Must come before the page loop, since SkipPageAsFree answers from the marks set here.
    CheckBlockFreePages(info, block);
    const UL timeout = m_dev_parms_p->ProgBusyTimeout;
    for (UL p = 0; p < m_PagesPerBlock; ++p) {
        if (SkipPageAsFree(block, p)) continue;
        ops::ImagePage page;
        if (!ops::FetchPage(*this, info, block, p, page)) continue;
        const UL words = page.words;
        const BadBlockMgr::DATA_MODE_E mode = page.mode;
        uint8_t** data = page.data;
        const bool partial = page.partial;

        if (m_bCheckBBMarkInData && ops::IsMarkPage(*this, block, p)) {
            NoteSchemeMarkPage(info, mode, data);
            if (!m_bProgPassed) CheckImageBadBlkmark(words, data, mode, block, p, MarkTable(*this), info);
        }

        // The page program still running (the previous page) is collected
        // only now, after this page's data is prepared.
        int r = GetProgResult(block, dieBlocks, p);
        // The value 2 only has to be nonzero: the callers map any nonzero result to their own
        // failure code. The address is not sent if the previous page has failed.
        if (r == 0 && BlkAddSet(0x80, false, block, dieBlocks, p, timeout, false) != 0) r = 2;
        if (r != 0) {
            // A page that FetchPage reports as partial changes which DUTs take part, so every way
            // out of the page, good or bad, has to put them all back.
            if (partial) SetDutsState(0xFF);
            return r;
        }
        // Common data is one buffer sent to all sockets at once; otherwise each socket has its own
        // pointer in data.
        if (mode == BadBlockMgr::DATA_MODE_COMMON)
            PageProgramGang(data[0], words);
        else
            PageProgramSet(ops::ConstData(data), words);
        // Starts the program in the device. The loop does not wait for it but prepares the next
        // page meanwhile, and the next GetProgResult picks up the status.
        ops::Command(*this, 0x10);
        ops::IdleRounds(10);
        m_bProgPending = true;
        m_bProgPendingSM = false;
        // Remembered so that a failure found later is reported at this page: block 5, page 7 is
        // kept as 0x5007. The layout leaves 12 bits for the page.
        m_ProgPendingAddr = (block << 12) | p;
        // Devices with this option have each page collected at once instead of during the next
        // page.
        if ((m_dev_parms_p->OptionFlags & 0x1000) != 0) {
            r = GetProgResult(block, dieBlocks, p);
            if (r != 0) {
                if (partial) SetDutsState(0xFF);
                return r;
            }
        }
        if (partial) SetDutsState(0xFF);
    }
    return 0;
}

namespace {
// Polls the status of every active DUT through the gang data port until
// each reads ready without failure; the last answer (0 = all good).
uint16_t PollProgramStatus(StdNand& n, bool firstCommand) {
    const int polls = static_cast<int>(n.m_dev_parms_p->ProgBusyTimeout);
    // Some devices need the status command again before each further read; the others keep giving
    // status after the first one.
    const bool repeat = (n.m_dev_parms_p->DevFlags & 0x2) != 0;
    if (firstCommand) ops::Command(n, 0x70);
    if (polls <= 0) return 0;
    uint16_t mask = 0;
    for (int i = 0; i < polls; ++i) {
        if (i > 0) {
            ops::IdleRounds(10);
            if (repeat) ops::Command(n, 0x70);
        }
        // The read gives the DUTs whose status differs from the expected one. Busy and failed DUTs
        // look alike here, so a failed DUT uses up all the polls before its mask is returned.
        mask = n.m_nand_api_p->m_DATA_REG.Read();
        if (mask == 0) return 0;
    }
    return mask;
}
}  // namespace

// Collects the page started last and returns 0 to go on. The arguments block and page only serve
// as the address when no page is pending.
int StdNand::GetProgResult(UL block, UL*, UL page) {
    // Compares only the ready bit, bit 7 and the fail bit 0. With a ready bit of 0x40 the value is
    // 0xC0 and the mask 0xFF3E, so status 0xC0 passes while 0xC1 (failed) and 0x80 (busy) do not.
    ops::CompareSet(*this, static_cast<uint16_t>(m_ReadyBit | 0x80), static_cast<uint16_t>(~(m_ReadyBit | 0x81)));
    uint16_t mask;
    if (ops::ProcessorPath(*this)) {
        ops::IdleRounds(m_uSdelayBusyPoll * 10);
        mask = PollProgramStatus(*this, true);
    } else {
        // Busy or timed-out DUTs, else the DUTs whose status showed the fail
        // bit at the end of the page program.
        // (only a page the state machine programmed has the latter).
        mask = m_nand_api_p->SM_ProgData_GetResult();
        // The second condition matters after a page with per-socket data: that one went through
        // the processor, and this register would not describe it.
        if (mask == 0 && m_bProgPending && m_bProgPendingSM)
            mask = static_cast<uint16_t>(m_nand_api_p->SM_COMP_Q_REG.Read() & 0xF);
    }
    // The result belongs to the page whose program was started last, not to
    // the page about to be written.
    const UL address = m_bProgPending ? m_ProgPendingAddr : ((block << 12) | page);
    // Cleared before the result is judged, so the same page cannot be collected and reported a
    // second time.
    m_bProgPending = false;
    if (mask == 0) return 0;
    os::dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(address >> 12),
                  static_cast<int>(address & 0xFFF));
    // MisCompare decides whether a failure ends the job: a nonzero answer makes this page count as
    // passed for the caller.
    if (MisCompare(AlgorithmTypes::PROGRAM, static_cast<unsigned char>(mask & 0xFF), address, m_CmpValueReg.Read()) ==
        0)
        return OP_PROGRAM_FAIL;
    return 0;
}

int StdNand::ProgStatusCheck() {
    // Every page whose status was read already has been reported; only a
    // page still pending is left to check (reporting it at its own address).
    if (!m_bProgPending) return 0;
    const UL address = m_ProgPendingAddr;
    m_bProgPending = false;
    // The command is sent here, ahead of the compare setup, which is why the poll below is told
    // not to send it first.
    ops::Command(*this, 0x70);
    ops::CompareSet(*this, static_cast<uint16_t>(m_ReadyBit | 0x80), static_cast<uint16_t>(~(m_ReadyBit | 0x81)));
    const uint16_t mask = PollProgramStatus(*this, false);
    if (mask == 0) return 0;
    if (MisCompare(AlgorithmTypes::PROGRAM, static_cast<unsigned char>(mask & 0xFF), address, m_CmpValueReg.Read()) ==
        0)
        return OP_PROGRAM_FAIL;
    return 0;
}

OP_RESULT_E StdNand::Program_SM(ImagePageInfo& info) {
    const UL first = info.beg_block;
    const UL progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    const UL end = ops::WindowEnd(info, progBlocks);
    os::dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));
    CheckImageFitsScheme(info, progBlocks, 0);
    // An empty range passes before the device or the state machine is touched.
    if (first >= end) return OP_PASS;

    const bool resetFailed = ResetDevice() != 0;
    ops::CeLow(*this);
    const bool aborted = m_flash_api_p->SysEvtChk() != 0;
    m_nand_api_p->m_DATA_REG.Read();
    m_nand_api_p->SM_Clear();
    // The page result read after each page (below) has to mean "the
    // program failed": a compare interleaved with the program would mix data
    // differences into it, judged without the bit-error allowances.  The
    // data are checked by the verify that follows.
    m_nand_api_p->SM_SetInterleavedVerify(false);
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
    m_bProgPending = false;

    // An abort takes precedence over a failed reset. Either one keeps the block loop from
    // starting, unlike in Program_Std.
    OP_RESULT_E result = aborted ? OP_ABORTED : resetFailed ? OP_PROGRAM_FAIL : OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = first; b < end && result == OP_PASS; ++b) {
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        if (!m_flash_api_p->BlockFlagGet(1, b)) continue;
        ops::BlockDies t(*this, b);
        std::memcpy(m_ProgDeviceBlocks, t.device, sizeof m_ProgDeviceBlocks);
        // Done before SetChipECC, because ProgramBlock_SM switches the mask over for itself and
        // gives it back on each way out.
        m_nand_api_p->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (UL d = 0; d < dies; ++d) {
            if (t.Select(*this, d) && ProgramBlock_SM(info, b, t.die) != 0) {
                result = OP_PROGRAM_FAIL;
                break;
            }
        }
    }
    m_nand_api_p->SM_ResetSwitchMask();
    // ProgramBlock_SM collects its own last page, so after a pass nothing is pending and this
    // returns 0 at once.
    if (result == OP_PASS) result = static_cast<OP_RESULT_E>(ProgStatusCheck());
    if (ResetDevice() != 0) result = OP_PROGRAM_FAIL;
    return result;
}

// Overlaps pages by using two buffers in turn: the address and common data of the next page are
// loaded into one while the previous page still runs from the other. The result of each page is
// therefore fetched one page later.
int StdNand::ProgramBlock_SM(ImagePageInfo& info, UL block, UL* dieBlocks) {
    CheckBlockFreePages(info, block);
    NANDHardwareAPI* api = m_nand_api_p;
    api->SM_SetSwitchMask(2, 1);
    const UL timeout = m_dev_parms_p->ProgBusyTimeout;
    bool second = false;
    for (UL p = 0; p < m_PagesPerBlock; ++p) {
        if (SkipPageAsFree(block, p)) continue;
        ops::ImagePage page;
        if (!ops::FetchPage(*this, info, block, p, page)) continue;
        const UL words = page.words;
        const BadBlockMgr::DATA_MODE_E mode = page.mode;
        uint8_t** data = page.data;
        const bool partial = page.partial;

        if (m_bCheckBBMarkInData && ops::IsMarkPage(*this, block, p)) {
            NoteSchemeMarkPage(info, mode, data);
            if (!m_bProgPassed) CheckImageBadBlkmark(words, data, mode, block, p, MarkTable(*this), info);
        }

        UL set[5];
        GenerateDevAddr(dieBlocks, p, set);
        api->SM_SetNandAddr(set, second);
        const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
        // The copy takes a byte count, while SM_DataWriteBuff8 below takes words: 1056 words of 2
        // bytes are 2112 bytes here.
        if (common) api->CopyData2BRAM(data[0], second, ops::BytesPerWord(*this) * words);

        // The state machine's previous page.
        const int r = GetProgResult(block, dieBlocks, p);
        // The previous page has been collected by now, so the pending address may be overwritten
        // with this page's.
        if (common) {
            api->SM_DataWriteBuff8(words, second);
            m_bProgPending = true;
            m_bProgPendingSM = true;
            m_ProgPendingAddr = (block << 12) | p;
        } else {
            // Per-socket data go through the processor.
            api->SM_ResetSwitchMask();
            if (BlkAddSet(0x80, false, block, dieBlocks, p, timeout, false) == 0) {
                PageProgramSet(ops::ConstData(data), words);
                ops::Command(*this, 0x10);
                ops::IdleRounds(10);
                // This page is waited for on the spot and judged at its own address, so
                // m_bProgPending stays false and the next GetProgResult has no page of its own to
                // blame.
                BusyWait(static_cast<int>(timeout), AlgorithmTypes::PROGRAM, static_cast<int>((block << 12) | p), true);
            }
            // Returns the bus to the state machine for the next page, undoing the reset made
            // before the processor's access.
            api->SM_SetSwitchMask(2, 1);
        }
        // Flipped only for pages that were really handled; skipped pages leave the loop body
        // earlier, so the buffers still alternate correctly.
        second = !second;
        if (partial) SetDutsState(0xFF);
        // r belongs to the page before this one. It is acted on only now, after the DUT states are
        // restored, so that this exit has just the switch mask left to undo.
        if (r != 0) {
            api->SM_ResetSwitchMask();
            return r;
        }
    }
    // The loop leaves the last started page uncollected; without this call its failure would go
    // unseen until after the die has been changed.
    const int r = GetProgResult(block, dieBlocks, m_PagesPerBlock - 1);
    api->SM_ResetSwitchMask();
    return r;
}

// ---------------------------------------------------------------------------
// Free pages

void StdNand::FreePageInfoReset() {
    s_LastExaminedBlock = 0;
    // One bit per page, 0 meaning not known to be free: 1024 blocks of 64 pages take 8192 bytes.
    if (m_pPageFreeStatus != nullptr) std::memset(m_pPageFreeStatus, 0, m_ImgBlocks * m_PagesPerBlock / 8);
    // Sets each 16-bit entry to 0xFFFF, which no page number reaches, so SkipPageAsFree finds no
    // free tail in the block.
    if (m_pBlockLastFreeSpaceBgnPage != nullptr)
        std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, 2 * static_cast<size_t>(m_ImgBlocks));
}

namespace {
inline bool FreeBit(const StdNand& n, UL block, UL page) {
    // Pages are numbered through all blocks: with 64 pages per block, block 3, page 5 is bit 197,
    // that is byte 24, bit 5.
    const UL bit = block * n.m_PagesPerBlock + page;
    return (n.m_pPageFreeStatus[bit / 8] & (1u << (bit % 8))) != 0;
}
inline void FreeBitSet(StdNand& n, UL block, UL page) {
    const UL bit = block * n.m_PagesPerBlock + page;
    n.m_pPageFreeStatus[bit / 8] = static_cast<unsigned char>(n.m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
}
// The free-page arrays cover the image blocks only; a block beyond them
// (a pre-programmed block at the device end) has no free pages.
inline bool FreeInfoCovers(const StdNand& n, UL block) {
    if (n.m_pPageFreeStatus == nullptr || n.m_pBlockLastFreeSpaceBgnPage == nullptr || block >= n.m_ImgBlocks)
        return false;
    // The bit array holds m_ImgBlocks x m_PagesPerBlock / 8 bytes.
    const uint64_t lastBit = (static_cast<uint64_t>(block) + 1) * n.m_PagesPerBlock - 1;
    // The array size is rounded down, so a last block that shares a byte with nothing before it
    // may fall outside. With 3 blocks of 4 pages there is 1 byte: block 1 ends at bit 7 and is
    // covered, block 2 ends at bit 11 and is not.
    return lastBit / 8 < static_cast<uint64_t>(n.m_ImgBlocks) * n.m_PagesPerBlock / 8;
}
}  // namespace

// Marks the block's all-0xFF pages and the start of its free tail. The result is 1 on every path
// and carries no information; the block routines ignore it.
int StdNand::CheckBlockFreePages(ImagePageInfo& info, UL block) {
    if (block < s_LastExaminedBlock) {
        ++s_LastExaminedBlock;
        return 1;
    }
    s_LastExaminedBlock = block;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return 1;
    if (!FreeInfoCovers(*this, block)) return 1;

    for (UL p = 0; p < m_PagesPerBlock; ++p) {
        const UL words = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[MAX_SOCKET_NUM] = {};
        m_bb_mgr_p->PageDataGet(block, p, mode, data, info);
        // One bit stands for the page on all sockets, so a page with data of its own per socket is
        // not marked, nor is one without data.
        if (mode != BadBlockMgr::DATA_MODE_COMMON || data[0] == nullptr) continue;
        const size_t bytes = (words * ops::BytesPerWord(*this)) & 0xFFFF;
        if (AllErased(data[0], bytes)) FreeBitSet(*this, block, p);
    }
    if (m_bSkipLastFreeSpace) {
        // Walks back from the last page and stops at the first one in use, lowering the entry each
        // time. If pages 60 to 63 of 64 are free, it ends at 60; if page 63 is in use, the entry
        // stays as it was.
        for (UL p = m_PagesPerBlock; p-- > 0;) {
            if (!FreeBit(*this, block, p)) break;
            m_pBlockLastFreeSpaceBgnPage[block] = static_cast<uint16_t>(p);
        }
    }
    return 1;
}

bool StdNand::SkipPageAsFree(UL block, UL page) {
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return false;
    if (!FreeInfoCovers(*this, block)) return false;
    // Skipping any free page takes precedence over skipping only the tail when both settings are
    // on.
    if (m_bSkipFreePages) return FreeBit(*this, block, page);
    // With an entry of 60, pages 60 to 63 are skipped and a free page 10 is still programmed.
    return page >= m_pBlockLastFreeSpaceBgnPage[block];
}

// Marks a single page from data the caller already holds. It sets the page bit only and does not
// move the start of the block's free tail.
int StdNand::CheckPageFree(const unsigned char* data, UL block, UL page, unsigned short words) {
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return 1;
    if (data == nullptr || !FreeInfoCovers(*this, block) || page >= m_PagesPerBlock) return 1;
    if (AllErased(data, static_cast<size_t>(words) * ops::BytesPerWord(*this))) FreeBitSet(*this, block, page);
    return 1;
}

// ---------------------------------------------------------------------------
// Pre-programmed blocks

bool StdNand::SectorGeometry(UL sector, uint64_t& first, uint64_t& size) {
    // Cleared first, so a caller that ignores a false result works with 0 and not with stale
    // values.
    first = 0;
    size = 0;
    if (m_dev_sectors_p != nullptr) {
        if (sector >= m_dev_parms_p->NumSectors) return false;
        first = m_dev_sectors_p[sector].FirstByte;
        // LastByte belongs to the sector, hence the 1: 0x1000 to 0x1FFF gives 0x1000. The cast
        // comes first so that the sum is made in 64 bits.
        size = static_cast<uint64_t>(m_dev_sectors_p[sector].LastByte) - m_dev_sectors_p[sector].FirstByte + 1;
        return true;
    }
    if (m_dev_sector_groups_p == nullptr) return false;
    uint64_t before = 0;
    // The group list ends at an entry with a zero count or size. With 4 sectors of 0x100 from 0
    // and then 2 of 0x200 from 0x400, sector 5 is the second one of the second group and starts at
    // 0x600.
    for (const DEVSECTORGROUPS* g = m_dev_sector_groups_p; g->Count != 0 && g->SectorSize != 0; ++g) {
        if (sector < before + g->Count) {
            first = g->StartAddr + (sector - before) * g->SectorSize;
            size = g->SectorSize;
            return true;
        }
        before += g->Count;
    }
    return false;
}

// Writes and verifies the blocks the scheme wants placed ahead of the image. Blocks inside the
// image take their data from it and are then unflagged for the image loop; others are filled with
// 0xFF.
OP_RESULT_E StdNand::PreProgVeriBlocks() {
    const UL n = m_bb_mgr_p->GetNumBlocksPreProg();
    // The cast makes a negative count from the scheme mean no blocks instead of a huge number.
    if (static_cast<int>(n) <= 0) return OP_PASS;
    os::dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);

    const UL blockBytes = m_PageBytes * m_PagesPerBlock;
    HostBuffer buffer(m_flash_api_p, blockBytes);
    if (buffer.get() == nullptr) ops::RaiseError(EXC_GENERAL, __LINE__, "No Enough Memory!");
    ImagePageInfo window;
    std::memset(&window, 0, sizeof window);
    window.beg_data_p = buffer.get();
    window.end_data_p = buffer.get() + blockBytes;
    window.num_blocks = 1;
    window.stream_pos = IPI_STREAM_POS_NONE;

    OP_RESULT_E result = OP_PASS;
    m_bProgPending = false;
    const UL dies = ops::DieCount(*this);
    for (UL i = 0; i < n && result == OP_PASS; ++i) {
        UL device[MAX_SOCKET_NUM] = {};
        UL j = m_bb_mgr_p->GetPreProgBlock(i, device);
        if (j < m_ImgBlocks) {
            // A block the host has not selected is not written here either, and no done mark is
            // set for it.
            if (!m_flash_api_p->BlockFlagGet(1, j)) continue;
            uint64_t address = 0, size = 0;
            SectorGeometry(j, address, size);
            uint64_t offset;
            if (m_DataWidth % 8 != 0) {
                os::dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
                offset = (address / 8) * m_DataWidth;
            } else {
                // Turns a word address into a byte offset in the image: at 16 bits, 0x1000 becomes
                // 0x2000.
                offset = address * (m_DataWidth / 8);
            }
            if (m_flash_api_p->ImageBufGet(offset, buffer.get(), blockBytes) < blockBytes)
                ops::RaiseError(EXC_UNSUPPORTED, __LINE__, "ImageBufGet Failed");
            // The image loop will not write this block again.
            m_flash_api_p->BlockFlagSet(1, j, false);
            // Records that the flag was cleared here, so PreProgVeriBlocksFlagRestore gives back
            // just these blocks and not ones the host had left out.
            if (m_PreProgDone_p != nullptr) m_PreProgDone_p[i] = 1;
        } else {
            std::memset(buffer.get(), 0xFF, blockBytes);
            // The scheme's number lies outside the image, so the last device block stands in as
            // the logical number for the window and the reports; the blocks really written come
            // from device.
            j = m_DevBlocks - 1;
        }
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        window.beg_block = j;
        // Sets the window to begin exactly at block j, so the block's data lie at byte 0 of the
        // buffer. The cast keeps the product from wrapping at 32 bits for high blocks.
        window.ImageOffsetSet(static_cast<uint64_t>(blockBytes) * j);
        // The device blocks come ready from GetPreProgBlock, one per socket, instead of being
        // translated from a logical block.
        ops::BlockDies t(*this, 0xFFFFFFFFu, device);
        std::memcpy(m_ProgDeviceBlocks, t.device, sizeof m_ProgDeviceBlocks);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(j)));
        for (UL d = 0; d < dies; ++d) {
            if (!t.Select(*this, d)) continue;
            if (ProgramBlock_Std(window, j, t.die) != 0) {
                result = OP_PROGRAM_FAIL;
                break;
            }
            if (VerifyBlock_Std(window, j, t.die) != 0) {
                result = OP_VERIFY_FAIL;
                break;
            }
        }
    }
    buffer.Release();
    if (result != OP_PASS) return result;
    // Collects a page that may still be pending, since the reset below would otherwise lose its
    // result.
    const int r = ProgStatusCheck();
    if (r != 0) return static_cast<OP_RESULT_E>(r);
    // Leaves the devices as Program had them before the call: die 0 selected, reset, chip enable
    // low.
    SwitchToDie(0, nullptr);
    if (ResetDevice() != 0) return OP_PROGRAM_FAIL;
    ops::CeLow(*this);
    return OP_PASS;
}

// Gives the host back the block flags that PreProgVeriBlocks cleared, so the next devices get
// these blocks too. SetUpPostPowerUp calls it at the end of power-up. The index i must mean the
// same block in both methods, since the done marks are kept by it.
void StdNand::PreProgVeriBlocksFlagRestore() {
    for (UL i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg(); ++i) {
        UL device[MAX_SOCKET_NUM] = {};
        const UL j = m_bb_mgr_p->GetPreProgBlock(i, device);
        if (j < m_ImgBlocks && m_PreProgDone_p != nullptr && m_PreProgDone_p[i] != 0) {
            m_flash_api_p->BlockFlagSet(1, j, true);
            // Cleared so that a second call does not set a flag the host may have taken away
            // since.
            m_PreProgDone_p[i] = 0;
        }
    }
}
