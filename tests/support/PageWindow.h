// Page helpers the scheme tests share: where a page handed out first differs
// from the page expected, and an image window holding one page at a given
// block and page of the image.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "rig/Rig.h"

namespace testsupport {

// "" when the first want.size() bytes of got are want, else the first byte
// that differs, with both values ("no page" when nothing was handed out).
inline std::string FirstDifference(const uint8_t* got, const std::vector<uint8_t>& want) {
    if (got == nullptr) return "no page";
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + ", expected " +
                   std::to_string(want[i]);
    return "";
}

// A window holding one image page at (block, page), `fill` in every byte:
// what the base page routine hands out for pages that are not the scheme's
// own.
struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page, uint8_t fill = 0x5A) : bytes(rig::kPageBytes, fill) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

}  // namespace testsupport
