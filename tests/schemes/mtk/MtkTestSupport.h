// Helpers of the MediaTek scheme tests: partition settings, images with a
// logical block table, and small independent models of the placements.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rig/Rig.h"

namespace mtktest {

using Bad4 = std::array<std::vector<uint32_t>, 4>;
using Settings = std::vector<std::pair<std::string, uint32_t>>;
constexpr uint32_t kUnused = 0xFFFFFFFFu;

struct Part {
    uint32_t start = kUnused, size = 0, code = 1, flag = 0, max = 0;
};

inline Settings PartSettings(const std::vector<Part>& parts, bool v45) {
    Settings out;
    for (int i = 0; i < 16; ++i) {
        Part p = i < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(i)] : Part();
        const std::string n = "MTK Partition " + std::to_string(i + 1) + " ";
        out.emplace_back(n + "Start", p.start);
        out.emplace_back(n + "Size", p.size);
        out.emplace_back(n + "CodeFlag", p.code);
        out.emplace_back(n + (v45 ? "MRFlag" : "MFlag"), p.flag);
        if (v45) out.emplace_back(n + "Max blocks", p.max);
    }
    return out;
}

inline bool In(const std::vector<uint32_t>& bad, uint32_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// The n-th good block at or after `from` (n from 0).
inline uint32_t NthGood(const std::vector<uint32_t>& bad, uint32_t from, uint32_t n) {
    uint32_t b = from;
    for (;;) {
        while (In(bad, b)) ++b;
        if (n == 0) return b;
        --n;
        ++b;
    }
}

// The file-system part of the FDM placement: regions of 256 blocks from
// fs, good block 0 the region block, logical blocks by table value.
inline void FsModel(const std::vector<uint32_t>& bad, uint32_t fs, uint32_t M, uint32_t R,
                    const std::vector<uint32_t>& values, std::vector<uint32_t>& out) {
    std::vector<uint32_t> cap(R);
    uint32_t c = 0;
    for (uint32_t r = 0; r < R; ++r) {
        uint32_t n = 0;
        for (uint32_t b : bad) n += b >= fs + 256 * r && b < fs + 256 * (r + 1);
        c += 244 - n;
        cap[r] = c;
        out[fs + M + r] = NthGood(bad, fs + 256 * r, 0);
    }
    std::vector<uint32_t> placed(R, 0);
    for (uint32_t l = 0; l < M; ++l) {
        uint32_t j = 0;
        while (cap[j] <= values[l]) ++j;
        out[fs + l] = NthGood(bad, fs + 256 * j, ++placed[j]);
    }
}

// An image of `blocks` blocks of `pages` pages: every byte a pattern of its
// block, page and offset, the logical block table at block `table`.
inline std::vector<uint8_t> FdmImage(uint32_t blocks, uint32_t pages, uint32_t table,
                                     const std::vector<uint32_t>& values) {
    const size_t page_bytes = 2112;
    std::vector<uint8_t> img(static_cast<size_t>(blocks) * pages * page_bytes);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 131 + (i >> 11) * 7) >> 3);
    if (table < blocks) {
        uint8_t* t = &img[static_cast<size_t>(table) * pages * page_bytes];
        std::fill(t, t + pages * page_bytes, 0xFF);
        for (size_t l = 0; l < values.size(); ++l)
            for (int k = 0; k < 4; ++k) t[4 * l + k] = static_cast<uint8_t>(values[l] >> (8 * k));
    }
    return img;
}

inline uint32_t LE32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace mtktest
