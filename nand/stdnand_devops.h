// Small bus-cycle and bookkeeping helpers shared by the device operations of
// StdNand (erase, blank check, program, verify, read, Super-Boost, OTP).
// Everything here is inline and allocation-free: these run per page or per
// bus cycle.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "platform/os.h"
#include "stdnand.h"

namespace stdnand_ops {

inline void CeHigh(StdNand& n) { n.ChipEnableHigh(); }
inline void CeLow(StdNand& n) { n.ChipEnableLow(); }
// One command cycle on every active DUT.
inline void Command(StdNand& n, uint8_t c) { n.Cmd(c); }

// The fixed short delays between bus steps.  Their length on this hardware
// is a handful of idle rounds; every limit that matters counts polls.
inline void IdleRounds(unsigned rounds) {
    for (volatile unsigned i = 0; i < rounds; i = i + 1) {
    }
}

inline void CompareSet(StdNand& n, uint16_t value, uint16_t mask) {
    n.m_CmpValueReg.Write(value);
    n.m_CmpMaskReg.Write(mask);
}

// Ready bit the page state machine (and the Super-Boost engine built on it)
// waits for: its parameters carry no ready bit of their own.
const uint16_t SM_READY_BIT = 0x40;

// The processor drives every cycle: the device asks for it, the FPGA has no
// page state machine, or the device's ready bit is not the one the state
// machine polls (it would time out on every socket).
inline bool ProcessorPath(const StdNand& n) {
    return (n.m_dev_parms_p->DevFlags & 0x4) != 0 || !n.m_nand_api_p->SpeedUpInstalled() ||
           n.m_ReadyBit != SM_READY_BIT;
}

inline UL DieCount(const StdNand& n) { return ((n.m_dev_parms_p->DevFlags >> 8) & 0xF) + 1; }

inline UL BytesPerWord(const StdNand& n) { return n.m_DataWidth / 8; }

// First block after the end of a window, limited by the scheme's count.
inline UL WindowEnd(const ImagePageInfo& w, UL schemeBlocks) {
    uint64_t end = static_cast<uint64_t>(w.beg_block) + w.num_blocks;
    return end < schemeBlocks ? static_cast<UL>(end) : schemeBlocks;
}

// Blocks verified or streamed: the read count for a read-and-verify job,
// else the program count.
inline UL SchemeVerifyBlocks(StdNand& n) {
    const uint32_t* op = n.m_flash_api_p->CurOpCodePtrGet();
    if (op != nullptr && *op == CUR_OP_READ_VERIFY) return n.m_bb_mgr_p->NumBlocksReadGet();
    return n.m_bb_mgr_p->NumBlocksProgGet();
}

inline void RaiseError(unsigned code, unsigned short line, const char* message) {
    ExcErrorMsg(code, line, STDNAND_FILE, message);
}

// Translates an image block for the die loop of an operation: device
// blocks start at the image block (the caller's values stand only for
// blocks outside the scheme's range).
struct BlockDies {
    UL device[MAX_SOCKET_NUM];
    UL die[MAX_SOCKET_NUM];
    UL index[MAX_SOCKET_NUM];
    BlockDies(StdNand& n, UL block) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) device[d] = die[d] = block, index[d] = 0;
        n.BlockNumTranslate(block, device, die, index);
    }
    // With device blocks the caller already knows (they stand for a block
    // outside the scheme's range).
    BlockDies(StdNand& n, UL block, const UL preset[MAX_SOCKET_NUM]) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) device[d] = die[d] = preset[d], index[d] = 0;
        n.BlockNumTranslate(block, device, die, index);
    }
    // Selects die k on the DUTs that have it; false when die k takes no part.
    bool Select(StdNand& n, UL k) { return n.CheckDieExist(k, index) && n.SwitchToDie(k, index); }
};

// The per-page allowance in force for a block: the scheme's when it is not
// above the user setting.
inline void ErrBitsForBlock(StdNand& n, UL block) {
    UL scheme = n.m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(block));
    n.m_ErrBitsPerPage = scheme <= n.m_ErrBitsSetting ? scheme : n.m_ErrBitsSetting;
}

// A page of the block on which the bad-block scan reads the block's marks.
inline bool IsMarkPage(StdNand& n, UL block, UL page) {
    const int count = n.GetBBMarkPages(static_cast<int>(block));
    for (int k = 0; k < count; ++k)
        if (static_cast<UL>(n.GetRealBBMarkPage(static_cast<int>(block), k)) == page) return true;
    return false;
}

inline const uint8_t** ConstData(uint8_t** data) { return const_cast<const uint8_t**>(data); }

// One page as the scheme hands it out for program and verify.
struct ImagePage {
    UL words = 0;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[MAX_SOCKET_NUM] = {};
    bool partial = false;  // only some of the active sockets take the page
};

// Asks the scheme for page p of the block; false when no socket takes it.
// When only some do, the others are taken out (SetDutsState); the caller
// puts them back with SetDutsState(0xFF) once the page is done.
inline bool FetchPage(StdNand& n, ImagePageInfo& info, UL block, UL p, ImagePage& page) {
    page.words = n.m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    n.m_bb_mgr_p->PageDataGet(block, p, page.mode, page.data, info);
    const unsigned char mask = n.CheckDutlife(page.mode, ConstData(page.data));
    if (mask == 0) return false;
    page.partial = mask != 0xFF;
    if (page.partial) n.SetDutsState(mask);
    return true;
}

// Element i of a page buffer: a byte, or on 16-bit devices the big-endian
// word at byte 2i (the target's memory order).
inline uint16_t Element(const uint8_t* p, UL i, bool wide) {
    return wide ? static_cast<uint16_t>((p[2 * i] << 8) | p[2 * i + 1]) : p[i];
}

inline int BitCount(uint32_t v) { return __builtin_popcount(v); }

}  // namespace stdnand_ops
