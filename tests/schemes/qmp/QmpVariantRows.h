// Helpers of the QMP variant rows: the 48 partition settings of a row and a
// small model of the QMP layout (image block Start + i of a partition on
// the (i+1)-th block at or above Start that the DUT does not list bad), in
// a numbering the test may remap.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rig/SchemeTable.h"

namespace qmpvariant {

const uint32_t UNUSED = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};

inline rigtest::SchemeCase& WithPartitions(rigtest::SchemeCase& c, const std::vector<Part>& parts) {
    for (uint32_t n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{UNUSED, UNUSED, 0};
        const std::string base = "QMP Partition " + std::to_string(n);
        c.Set(base + " Start", p.start).Set(base + " End", p.end).Set(base + " Length", p.length);
    }
    return c;
}

inline void SetPartitions(rig::Rig& r, const std::vector<Part>& parts) {
    rigtest::SchemeCase c;
    WithPartitions(c, parts);
    for (const auto& s : c.settings) r.Set(s.first, s.second);
}

// `remap` turns a device block into the numbering the layout walks in and
// back (its own inverse; identity when null).  `data_only`: just the Length
// data blocks (what a job programs), else the whole window.
inline rig::Model QmpModel(std::vector<Part> parts, bool data_only, uint32_t dev_blocks = rig::kBlocks,
                           std::function<uint32_t(uint32_t)> remap = nullptr) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> walked;
        for (uint32_t b : bad) walked.push_back(remap ? remap(b) : b);
        std::sort(walked.begin(), walked.end());
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (const Part& p : parts) {
            const uint32_t last = data_only ? p.start + p.length : p.end + 1;
            uint32_t n = p.start;
            for (uint32_t L = p.start; L < last; ++L, ++n) {
                while (std::binary_search(walked.begin(), walked.end(), n)) ++n;
                if (L < blocks && n < dev_blocks) out[L] = remap ? remap(n) : n;
            }
        }
        return out;
    };
}

// Every block's list-1 flag (data blocks in, the rest out) and the shortage
// line and report of each partition short of good blocks on each DUT.
inline rigtest::SchemeCase& LayoutChecks(rigtest::SchemeCase& c, const std::vector<Part>& parts,
                                         uint32_t dev_blocks = rig::kBlocks,
                                         std::function<uint32_t(uint32_t)> remap = nullptr) {
    std::vector<bool> data(dev_blocks, false);
    for (const Part& p : parts)
        for (uint32_t k = 0; k < p.length; ++k) data[p.start + k] = true;
    // The host keeps flags for the served device's blocks.
    for (uint32_t b = 0; b < dev_blocks && b < rig::kBlocks; ++b) c.Flag(1, b, data[b]);
    for (int d = 0; d < 4; ++d) {
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            uint32_t n = 0;
            for (uint32_t b : c.bad[static_cast<size_t>(d)]) {
                const uint32_t w = remap ? remap(b) : b;
                n += p.start <= w && w <= p.end;
            }
            if (n > p.end - p.start + 1 - p.length) {
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                              rig::SocketOfDut(d));
                c.Log(line).Report(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d));
            }
        }
    }
    return c;
}

}  // namespace qmpvariant
