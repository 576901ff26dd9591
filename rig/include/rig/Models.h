// Small placement models for scheme tests: the device block a scheme's rule
// gives each image block on one DUT, written from the rule, never from the
// scheme's code.  A model takes the DUT's factory bad blocks (ascending) and
// the number of image blocks and answers one device block per image block
// (kNoBlock where the rule places none).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "rig/Rig.h"

namespace rig {

using Model = std::function<std::vector<uint32_t>(int dut, const std::vector<uint32_t>& bad, uint32_t blocks)>;

// Image block n on device block n ("None").
inline Model SameNumberModel() {
    return [](int, const std::vector<uint32_t>&, uint32_t blocks) {
        std::vector<uint32_t> out(blocks);
        for (uint32_t n = 0; n < blocks; ++n) out[n] = n;
        return out;
    };
}

// Plain skip: image block n on the n-th good block at or after `start`,
// before `end`; kNoBlock once the good blocks run out.
inline Model SkipModel(uint32_t start = 0, uint32_t end = kBlocks) {
    return [start, end](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, kNoBlock);
        uint32_t b = start;
        for (uint32_t n = 0; n < blocks; ++n, ++b) {
            while (b < end && std::binary_search(bad.begin(), bad.end(), b)) ++b;
            if (b >= end) break;
            out[n] = b;
        }
        return out;
    };
}

// The model applied to every DUT of a rig's bad blocks.
inline Placement Expected(const Model& m, const std::array<std::vector<uint32_t>, 4>& bad, uint32_t blocks) {
    Placement p;
    for (int d = 0; d < 4; ++d) {
        std::vector<uint32_t> sorted = bad[static_cast<size_t>(d)];
        std::sort(sorted.begin(), sorted.end());
        p[static_cast<size_t>(d)] = m(d, sorted, blocks);
    }
    return p;
}

// The model applied to the factory bad blocks of a rig's DUTs.
inline Placement Expected(const Model& m, const Rig& r, uint32_t blocks) {
    Placement p;
    for (int d = 0; d < 4; ++d) p[static_cast<size_t>(d)] = m(d, r.Bad(d), blocks);
    return p;
}

}  // namespace rig
