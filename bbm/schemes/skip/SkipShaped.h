// The skip family's shared pieces.
//
// SkipCore<File>: image block L on the L-th good device block, counted from
// device block 0 (the walk of BadBlockMgr::SkipWalk), raising with the
// scheme's own source file text; NumBlocksProgGet keeps the last
// m_blk_bad_max device blocks as spare.  SkipShaped<File> adds the
// three-argument translation (from a start block) that the two-argument
// form calls with start 0, as BBMgr_Skip does - the classes that derive
// from BadBlockMgr but carry BBMgr_Skip's translation unchanged.
//
// SkipSockets: the per-socket failure report of the skip schemes and the
// trimming of a failed socket's list, so that the translation of a socket
// the host lets go on stays on the device.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "BadBlockMgr.h"

namespace skipfamily {

// Event-log line, then SocketFailReport (READ, the DUT's bit, address 0,
// data 1), as the base check does; answers true when the host says stop.
bool FailSocket(BadBlockMgr& s, int dut, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The DUTs the base BadBlocksReadNotify is about to report (too many bad
// blocks, block 0 bad, a bad block in the required-good-block area), read
// before it runs, and those the scheme's owner has reported already; a
// scheme that checks more after it reports each socket once.
unsigned BaseFailMask(const BadBlockMgr& s);

// Drops the DUT's highest listed blocks (entries from the end of its list,
// which the scan reports in ascending order) while fits() is false.
template <class Fits>
void TrimList(BadBlockMgr& s, int dut, Fits fits) {
    while (s.m_bad_blk_listed[dut] > 0 && !fits()) --s.m_bad_blk_listed[dut];
}

}  // namespace skipfamily

template <const char* File>
class SkipCore : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    UL NumBlocksProgGet() override {
        UL room = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

protected:
    // The linear skip from start on every DUT, active or not; past the
    // device end raises EXC_OUT_OF_RANGE without message.
    void SkipTranslate(UL block, UL* phys, UL start) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            uint64_t p = SkipWalk(i, block, start);
            phys[i] = static_cast<UL>(p);
            if (p >= m_dev_blocks) {
                Raise(EXC_OUT_OF_RANGE, __LINE__, File, nullptr);
                return;
            }
        }
    }
    void RaiseText(unsigned code, int line, const char* text) const { Raise(code, line, File, text); }
};

template <const char* File>
class SkipShaped : public SkipCore<File> {
public:
    using SkipCore<File>::SkipCore;

    void BlockNumTranslate(UL block, UL* phys) override { BlockNumTranslate(block, phys, 0); }
    virtual void BlockNumTranslate(UL block, UL* phys, UL start) { this->SkipTranslate(block, phys, start); }
};
