// Small helpers of the layout scheme tests: the good blocks of a DUT, one
// image page window, page comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "rig/Rig.h"
#include "support/PageWindow.h"

namespace layouttest {

inline bool IsIn(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// The good blocks of [lo, hi) in ascending order.
inline std::vector<uint32_t> Good(const std::vector<uint32_t>& bad, uint32_t lo, uint32_t hi) {
    std::vector<uint32_t> g;
    for (uint32_t b = lo; b < hi; ++b)
        if (!IsIn(bad, b)) g.push_back(b);
    return g;
}

inline std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

using testsupport::FirstDifference;

// A window holding one image page at (block, page) of `page_bytes` bytes.
struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page, uint8_t fill, uint32_t page_bytes = rig::kPageBytes,
                  uint32_t pages = rig::kPages)
        : bytes(page_bytes, fill) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet((static_cast<uint64_t>(block) * pages + page) * page_bytes);
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

}  // namespace layouttest
