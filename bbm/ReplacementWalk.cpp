#include "ReplacementWalk.h"

ReplacementWalk::ReplacementWalk(const BadBlockMgr& mgr, int dut, UL lo, UL hi) {
    // The area never reaches past the device.
    if (mgr.m_dev_blocks == 0) {
        lo = 1;
        hi = 0;
    } else if (hi >= mgr.m_dev_blocks) {
        hi = mgr.m_dev_blocks - 1;
    }
    Init(lo, hi);
    if (dut < 0 || dut >= MAX_SOCKET_NUM) return;
    const BadBlockMgr::BadBlkTable* list = mgr.m_bad_blk_table[dut];
    const UL n = list ? mgr.m_bad_blk_listed[dut] : 0;
    for (UL k = 0; k < n; ++k) MarkBad(list[k].block_no);
}

ReplacementWalk::ReplacementWalk(const UL* bad, UL count, UL lo, UL hi) {
    Init(lo, hi);
    for (UL k = 0; bad != nullptr && k < count; ++k) MarkBad(bad[k]);
}

void ReplacementWalk::Init(UL lo, UL hi) {
    m_lo = lo;
    m_hi = hi;
    m_empty = lo > hi;
    if (m_empty) return;
    m_state.assign(static_cast<size_t>(hi - lo) + 1, 0);
    m_down = hi;
    m_up = lo;
}

void ReplacementWalk::MarkBad(UL block) {
    if (!m_empty && m_lo <= block && block <= m_hi) m_state[static_cast<size_t>(block - m_lo)] |= BAD;
}

bool ReplacementWalk::IsBad(UL block) const {
    return !m_empty && m_lo <= block && block <= m_hi && (State(block) & BAD) != 0;
}

bool ReplacementWalk::IsTaken(UL block) const {
    return !m_empty && m_lo <= block && block <= m_hi && (State(block) & OWN) != 0;
}

void ReplacementWalk::Claim(UL block) {
    if (!m_empty && m_lo <= block && block <= m_hi) m_state[static_cast<size_t>(block - m_lo)] |= OWN;
}

void ReplacementWalk::StartDownAt(UL block) {
    if (m_empty) return;
    m_down = block > m_hi ? m_hi : block < m_lo ? static_cast<int64_t>(m_lo) - 1 : block;
}

void ReplacementWalk::StartUpAt(UL block) {
    if (m_empty) return;
    m_up = block < m_lo ? m_lo : block > m_hi ? static_cast<int64_t>(m_hi) + 1 : block;
}

bool ReplacementWalk::Down(UL* block) {
    if (m_empty) return false;
    UL skipped = 0;
    for (int64_t c = m_down; c >= static_cast<int64_t>(m_lo); --c) {
        const uint8_t st = State(static_cast<UL>(c));
        if (st & OWN) continue;
        if (st & BAD) {
            ++skipped;
            continue;
        }
        m_state[static_cast<size_t>(c - m_lo)] |= OWN;
        m_down = c - 1;
        m_bad_skipped += skipped;
        ++m_taken;
        if (block) *block = static_cast<UL>(c);
        return true;
    }
    return false;
}

bool ReplacementWalk::Up(UL* block) {
    if (m_empty) return false;
    UL skipped = 0;
    for (int64_t c = m_up; c <= static_cast<int64_t>(m_hi); ++c) {
        const uint8_t st = State(static_cast<UL>(c));
        if (st & OWN) continue;
        if (st & BAD) {
            ++skipped;
            continue;
        }
        m_state[static_cast<size_t>(c - m_lo)] |= OWN;
        m_up = c + 1;
        m_bad_skipped += skipped;
        ++m_taken;
        if (block) *block = static_cast<UL>(c);
        return true;
    }
    return false;
}
