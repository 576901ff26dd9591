// Shared helpers of the NFC partition scheme tests ("MPF MECC", "MPF IECC",
// "MPF - Davinci"): the 48 partition settings and independent placement
// models.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace nfcmpf {

const uint32_t D = rig::kBlocks;
const uint32_t UNUSED = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};

inline rigtest::SchemeCase WithParts(rigtest::SchemeCase c, const std::vector<Part>& parts) {
    for (size_t j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", p.start).Set(n + " End", p.end).Set(n + " Length", p.length);
    }
    return c;
}

inline void SetParts(rig::Rig& r, const std::vector<Part>& parts) {
    const rigtest::SchemeCase c = WithParts(rigtest::SchemeCase("x", 0), parts);
    for (const auto& s : c.settings) r.host().SetSetting(s.first, s.second);
}

// Placement: blocks outside every partition stay; a skip partition's blocks
// go to the next good blocks from its start; `boot` leading partitions stay
// in place; with `table` the last partition keeps its blocks in place except
// job block D - 1, which goes to the partition's highest good block that no
// other of its job blocks (the top Length ones) keeps.  D: the device's
// blocks.
inline rig::Model NfcModel(std::vector<Part> parts, bool table, size_t boot = 0, const uint32_t D = nfcmpf::D) {
    return [parts, table, boot, D](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out(blocks);
        for (uint32_t b = 0; b < blocks; ++b) out[b] = b;
        for (size_t j = 0; j < parts.size(); ++j) {
            const Part& p = parts[j];
            if (j < boot) continue;
            if (table && j + 1 == parts.size()) {
                uint32_t c = p.end;
                auto kept = [&](uint32_t b) { return b != D - 1 && b + p.length > p.end; };
                while (is_bad(c) || kept(c)) --c;
                if (D - 1 < blocks) out[D - 1] = c;
                continue;
            }
            uint32_t c = p.start;
            for (uint32_t k = p.start; k <= p.end; ++k, ++c) {
                while (is_bad(c)) ++c;
                if (k < blocks) out[k] = c;
            }
        }
        return out;
    };
}

// In a job only the data blocks take part.
inline rig::Model DataOnly(std::vector<Part> parts, rig::Model all) {
    return [parts, all](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> a = all(dut, bad, blocks);
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (const Part& p : parts)
            for (uint32_t k = p.start; k < p.start + p.length && k < blocks; ++k) out[k] = a[k];
        return out;
    };
}

using testsupport::FirstDifference;
using testsupport::OnePageWindow;

inline bool LoggedPrefix(rig::Rig& r, const std::string& prefix) { return !r.LogLines(prefix).empty(); }

}  // namespace nfcmpf
