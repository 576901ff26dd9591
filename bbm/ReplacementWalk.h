// ReplacementWalk: the good blocks of one socket's area, handed out one at a
// time from its top end downwards or from its bottom end upwards.
//
// Schemes that keep a reserved area (replacement blocks for bad user blocks,
// control or header blocks, table copies in the highest good blocks) pick
// their blocks with it:
//
//   ReplacementWalk rba(*this, dut, rba_start, m_dev_blocks - 1);
//   rba.Claim(header_block);              // the scheme's own blocks
//   UL lpcb;   if (!rba.Down(&lpcb)) ...  // highest good block
//   UL upcb;   if (!rba.Up(&upcb)) ...    // lowest good block
//   for each bad user block: if (!rba.Down(&r)) raise "... overflow";
//
// A walk steps past the socket's listed bad blocks, past the blocks the
// scheme claimed and past every block it has already handed out from either
// end, and never leaves its area [lo, hi].  When no such block is left
// between the two cursors it answers false and changes nothing, so the
// scheme can report the shortage in its own words.  The cursors start at hi
// (downwards) and lo (upwards); StartDownAt / StartUpAt move them.
#pragma once

#include <cstdint>
#include <vector>

#include "BadBlockMgr.h"

class ReplacementWalk {
public:
    // The area [lo, hi] of DUT dut, with that DUT's listed bad blocks.
    // An empty area (lo > hi, or lo beyond the device) hands out nothing.
    ReplacementWalk(const BadBlockMgr& mgr, int dut, UL lo, UL hi);
    // The same from a plain list of bad blocks (any order; blocks outside
    // the area are ignored).
    ReplacementWalk(const UL* bad, UL count, UL lo, UL hi);

    // The next usable block at or below the down cursor (at or above the up
    // cursor); false when the area has none left.  The block is then taken:
    // neither direction hands it out again.
    bool Down(UL* block);
    bool Up(UL* block);

    // Moves a cursor; a position outside the area is clamped to it.
    void StartDownAt(UL block);
    void StartUpAt(UL block);

    // Marks a block of the area as the scheme's own (a table or header
    // block): no walk hands it out.  Outside the area: ignored.
    void Claim(UL block);

    bool IsBad(UL block) const;
    bool IsTaken(UL block) const;
    // Listed bad blocks the walks have stepped over so far.
    UL BadSkipped() const { return m_bad_skipped; }
    // Blocks handed out so far (both directions).
    UL Taken() const { return m_taken; }
    UL Lo() const { return m_lo; }
    UL Hi() const { return m_hi; }

private:
    enum : uint8_t { BAD = 1, OWN = 2 };
    void Init(UL lo, UL hi);
    void MarkBad(UL block);
    uint8_t State(UL block) const { return m_state[static_cast<size_t>(block - m_lo)]; }

    UL m_lo = 0;
    UL m_hi = 0;
    bool m_empty = true;
    // Next candidates; as 64-bit values they step one past either end
    // without wrapping.
    int64_t m_down = -1;
    int64_t m_up = 0;
    UL m_bad_skipped = 0;
    UL m_taken = 0;
    std::vector<uint8_t> m_state;
};
