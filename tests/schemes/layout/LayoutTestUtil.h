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

inline std::string FirstDifference(const uint8_t* got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + ", expected " +
                   std::to_string(want[i]);
    return "";
}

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
