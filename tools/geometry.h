// The page and block geometry the runner lays images and dumps out by.
#pragma once

#include <cstdint>

namespace nandjob {

struct Geometry {
    uint32_t blocks = 1024;
    uint32_t pages_per_block = 64;
    uint32_t main_bytes = 2048;
    uint32_t spare_bytes = 64;

    uint32_t page_bytes() const { return main_bytes + spare_bytes; }
    uint64_t block_bytes() const { return static_cast<uint64_t>(page_bytes()) * pages_per_block; }
    uint64_t device_bytes() const { return block_bytes() * blocks; }
    uint32_t pages() const { return blocks * pages_per_block; }
};

// The geometry of the device the module serves, read from its definition.
Geometry ServedGeometry();

}  // namespace nandjob
