// A small model of the FlashFX Pro 3.0 map rules for the scheme tests,
// written from the rules, never from the schemes' code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fxmodel {

constexpr uint32_t kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kHeader = 0x7FFFFFFFu;

inline bool In(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// The map of one DUT, entry e for block d - 1 - e, and where each image
// block goes (the user area, then the two header blocks); `paired` false:
// no header pair, the socket is refused (map and places not built).
struct FxModel {
    std::vector<uint32_t> map;
    std::vector<uint32_t> place;
    bool paired = true;
};

inline FxModel Map(bool top_down, const std::vector<uint32_t>& bad, uint32_t d, uint32_t img) {
    const uint32_t m = d * 24 / 1024, start = d - m, h = img - m;
    FxModel f;
    f.map.assign(504, kFree);
    for (uint32_t b : bad)
        if (b >= start) f.map[d - 1 - b] = kBad;
    uint32_t upper = 0;
    if (!top_down) {
        // The smallest e from 0 to M - 3 with entries e and e + 1 free.
        f.paired = false;
        for (uint32_t e = 0; e + 3 <= m; ++e)
            if (f.map[e] == kFree && f.map[e + 1] == kFree) {
                upper = d - 1 - e;
                f.paired = true;
                break;
            }
        if (!f.paired) return f;
    } else {
        uint32_t c = d - 1;
        while (In(bad, c) || In(bad, c - 1)) {
            f.map[d - 1 - c] = kBad;
            if (!In(bad, c)) {  // given up with the bad block below it
                f.map[d - c] = kBad;
                --c;
            }
            --c;
        }
        upper = c;
    }
    f.map[d - 1 - upper] = f.map[d - upper] = kHeader;
    // Below the pair for the top-down rule, anywhere free for the other;
    // both from the top down.
    uint32_t next = top_down ? upper - 2 : d - 1;
    f.place.resize(h + 2);
    for (uint32_t n = 0; n < h; ++n) {
        f.place[n] = n;
        if (!In(bad, n)) continue;
        while (f.map[d - 1 - next] != kFree) --next;
        f.place[n] = next;
        f.map[d - 1 - next] = 0x80000000u + n;
        --next;
    }
    f.place[h] = upper - 1;
    f.place[h + 1] = upper;
    return f;
}

}  // namespace fxmodel
