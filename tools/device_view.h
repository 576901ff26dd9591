// Read-only view of one socket's device contents, page by page, for dumps
// and the layout summary.
#pragma once

#include <cstdint>
#include <functional>

#include "geometry.h"

namespace nandjob {

struct DeviceView {
    Geometry geometry;
    // The page's main then spare bytes in the image's byte order (on a
    // 16-bit device each word high byte first), or null when the page is
    // erased; the bytes stay valid until the next call.
    std::function<const uint8_t*(uint32_t block, uint32_t page)> page;
    // Whether the device left the factory with the block marked bad.
    std::function<bool(uint32_t block)> factory_bad;
};

}  // namespace nandjob
