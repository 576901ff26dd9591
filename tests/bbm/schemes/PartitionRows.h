// Set-up shared by the rig rows of the "<prefix> Partition n" schemes: the
// partition settings and the plain layout model they are checked against.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "rig/SchemeTable.h"

namespace partrows {

const UL UNUSED = 0xFFFFFFFFu;

struct Part {
    UL start, end, length;
};

// Partitions 1 to 16 from `parts`; the rest unused.
inline rigtest::SchemeCase& WithPartitions(rigtest::SchemeCase& c, const std::vector<Part>& parts,
                                           const char* prefix = "QMP") {
    for (UL n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{UNUSED, UNUSED, 0};
        const std::string base = std::string(prefix) + " Partition " + std::to_string(n);
        c.Set(base + " Start", p.start).Set(base + " End", p.end).Set(base + " Length", p.length);
    }
    return c;
}

// The rig's options for a job of `scheme` with the partitions (prefix "QMP").
inline rig::Options PartitionOptions(uint32_t scheme, const std::vector<Part>& parts) {
    rig::Options o;
    o.scheme = scheme;
    rigtest::SchemeCase c;
    WithPartitions(c, parts);
    o.settings = c.settings;
    return o;
}

// The layout from its definition: image block Start + i of a partition
// goes to the (i+1)-th block at or above Start that the DUT does not list
// bad, for the whole window (reserve included); nothing elsewhere.  With
// `data_only` just the Length data blocks (what a job programs).
inline std::vector<uint32_t> PartitionLayout(const std::vector<Part>& parts, bool data_only,
                                             const std::vector<uint32_t>& bad, uint32_t blocks) {
    std::vector<uint32_t> out(blocks, rig::kNoBlock);
    for (const Part& p : parts) {
        const UL last = data_only ? p.start + p.length : p.end + 1;
        UL b = p.start;
        for (UL L = p.start; L < last; ++L, ++b) {
            while (std::binary_search(bad.begin(), bad.end(), b)) ++b;
            if (L < blocks) out[L] = b < rig::kBlocks ? b : rig::kNoBlock;
        }
    }
    return out;
}

inline rig::Model PartitionModel(std::vector<Part> parts, bool data_only) {
    return [parts, data_only](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        return PartitionLayout(parts, data_only, bad, blocks);
    };
}

}  // namespace partrows
