// A small model of the multi-scheme partition layouts, written from their
// rules: partitions 0 to BBS 0 keep their blocks in place (in groups where
// the scheme has groups; a group, or the whole partition, without a good
// block ends that method on the socket), the pair partitions up to BBS 1
// write a pair only where both blocks are good, the others skip bad blocks
// from their Start.  Blocks a socket leaves unwritten translate to their
// own number; the page data keep them off that socket.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rig/SchemeTable.h"

namespace mbbsmodel {

struct Part {
    int index;  // 0 to 15
    uint32_t start, length, size;
};

inline bool IsBad(const std::vector<uint32_t>& bad, uint32_t b) {
    return std::find(bad.begin(), bad.end(), b) != bad.end();
}

inline rigtest::SchemeCase& WithParts(rigtest::SchemeCase& c, const std::vector<Part>& parts) {
    for (const Part& p : parts) {
        const std::string n = "ALG_MBBS: Partition " + std::to_string(p.index);
        c.Set(n + " Start", p.start).Set(n + " Length", p.length).Set(n + " Size", p.size);
    }
    return c;
}

struct Layout {
    std::vector<Part> parts;
    uint32_t bbs0 = 0, bbs1 = 1;
    uint32_t group = 0;  // 0: a fixed-place partition is one group
    bool pairs = true;   // the scheme has the pair method
};

struct DutMap {
    std::vector<uint32_t> block;  // device block of each image block
    std::vector<bool> written;    // the page data reach the socket
    std::vector<int> short_parts; // partitions reported short, in order
};

inline DutMap MapDut(const Layout& l, const std::vector<uint32_t>& bad, uint32_t blocks) {
    DutMap m;
    m.block.resize(blocks);
    m.written.assign(blocks, false);  // outside every partition: no page data
    for (uint32_t b = 0; b < blocks; ++b) m.block[b] = b;
    bool ended[3] = {false, false, false};
    for (const Part& p : l.parts) {
        const uint32_t end = p.start + p.size;  // one past
        const int method = p.index <= static_cast<int>(l.bbs0) ? 0 : (l.pairs && p.index <= static_cast<int>(l.bbs1)) ? 1 : 2;
        if (method == 2) {
            uint32_t c = p.start;
            for (uint32_t L = p.start; L < end; ++L, ++c) {
                while (IsBad(bad, c)) ++c;
                if (L < blocks) {
                    m.block[L] = c;
                    m.written[L] = true;
                }
            }
            uint32_t n = 0;
            for (uint32_t b : bad) n += b >= p.start && b < end;
            if (n > p.size - p.length) m.short_parts.push_back(p.index);
            continue;
        }
        if (ended[method]) {
            for (uint32_t b = p.start; b < end && b < blocks; ++b) m.written[b] = false;
            continue;
        }
        if (method == 0) {
            const uint32_t g = l.group ? l.group : p.size;
            bool short_here = p.size == 0 && l.group == 0;
            for (uint32_t b = p.start; b < end && b < blocks; ++b) m.written[b] = false;
            for (uint32_t first = p.start; first < end && !short_here; first += g) {
                const uint32_t last = std::min(first + g, end);
                bool any = false;
                for (uint32_t b = first; b < last; ++b)
                    if (!IsBad(bad, b)) {
                        if (b < blocks) m.written[b] = true;
                        any = true;
                    }
                if (!any) short_here = true;
            }
            if (short_here) {
                m.short_parts.push_back(p.index);
                ended[0] = true;
            }
        } else {
            bool any = false;
            for (uint32_t b = p.start; b + 1 < end; b += 2) {
                const bool good = !IsBad(bad, b) && !IsBad(bad, b + 1);
                any = any || good;
                if (b + 1 < blocks) m.written[b] = m.written[b + 1] = good;
            }
            if (!any) {
                m.short_parts.push_back(p.index);
                ended[1] = true;
            }
        }
    }
    return m;
}

inline rig::Model PlacementModel(const Layout& l) {
    return [l](int, const std::vector<uint32_t>& bad, uint32_t blocks) { return MapDut(l, bad, blocks).block; };
}

// The row's log lines and reports of the partitions the model finds short.
inline void ExpectShortages(rigtest::SchemeCase& c, const Layout& l, uint32_t blocks) {
    for (int d = 0; d < 4; ++d) {
        const DutMap m = MapDut(l, c.bad[static_cast<size_t>(d)], blocks);
        for (int p : m.short_parts) {
            c.Log("Not enough blocks in partition " + std::to_string(p) + " on SKT " + std::to_string(4 - d) + " \n");
            c.Report(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d));
        }
    }
}

}  // namespace mbbsmodel
