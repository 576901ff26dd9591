// A small model of the GBBM layout rule, written from the rule itself: the
// control blocks and replacements of one socket, and the device block of
// every job block (data blocks, then the control blocks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "rig/Models.h"
#include "rig/SchemeTable.h"

namespace gbbmtest {

struct Layout {
    uint32_t D = 1024, img = 1024, U = 0, L = 100, R = 1000, N = 24;
    bool six = false;
    bool adi = false;  // no UBA offset, boot area 0-7 by skipping
    uint32_t B() const { return adi ? img - N : img - U - N; }
    uint32_t Controls() const { return six ? 6 : 3; }
};

struct Placed {
    std::vector<uint32_t> ctl;  // three: UPCB, copy, LPCB; six: blank, blank, UPCB1, UPCB2, LPCB1, LPCB2
    std::map<uint32_t, uint32_t> repl;  // bad block -> its replacement
};

inline Placed Place(const Layout& l, const std::vector<uint32_t>& bad) {
    auto isbad = [&](uint32_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    Placed p;
    uint32_t top = l.D - 1, bottom = l.R;
    std::vector<uint32_t> down, up;
    for (uint32_t k = 0; k < (l.six ? 2u : 1u); ++k) {
        while (isbad(top)) --top;
        down.push_back(top--);
    }
    for (uint32_t k = 0; k < (l.six ? 4u : 2u); ++k) {
        while (isbad(bottom)) ++bottom;
        up.push_back(bottom++);
    }
    std::vector<uint32_t> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t b : sorted) {
        if (b >= l.R) {
            p.repl[b] = b;
        } else if (b >= l.L) {
            while (isbad(bottom)) ++bottom;
            p.repl[b] = bottom++;
        } else if (!l.adi || b >= 8) {
            while (isbad(top)) --top;
            p.repl[b] = top--;
        }
    }
    p.ctl = up;
    p.ctl.insert(p.ctl.end(), down.begin(), down.end());
    return p;
}

inline rig::Model Model(const Layout& l) {
    return [l](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        const Placed p = Place(l, bad);
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        const uint32_t B = l.B();
        for (uint32_t n = 0; n < blocks && n < B; ++n) {
            if (l.adi && n < 8) {
                uint32_t b = 0, k = 0;
                for (;; ++b)
                    if (std::find(bad.begin(), bad.end(), b) == bad.end() && k++ == n) break;
                out[n] = b;
                continue;
            }
            const uint32_t d = (l.adi ? 0 : l.U) + n;
            out[n] = p.repl.count(d) ? p.repl.at(d) : d;
        }
        for (uint32_t e = 0; e < l.Controls() && B + e < blocks; ++e) out[B + e] = p.ctl[e];
        return out;
    };
}

// The layout's settings on a row.
inline rigtest::SchemeCase& Settings(rigtest::SchemeCase& c, const Layout& l) {
    c.Set("Unlocked area: Start block", l.L).Set("RBA area: Start block", l.R).Set("RBA area: Number of blocks", l.N);
    if (!l.adi) c.Set("UBA area: Start block", l.U).Set("OS: Start block", 0).Set("OS: Number of blocks", 0);
    return c;
}

}  // namespace gbbmtest
