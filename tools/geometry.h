// The page and block geometry the runner lays images and dumps out by, and
// the device definitions a job may be built for.
#pragma once

#include <cstdint>
#include <string>

#include "sim/TestDevices.h"

namespace nandjob {

struct Geometry {
    uint32_t blocks = 1024;
    uint32_t pages_per_block = 64;
    uint32_t main_bytes = 2048;
    uint32_t spare_bytes = 64;
    unsigned bus_width = 8;

    uint32_t page_bytes() const { return main_bytes + spare_bytes; }
    uint64_t block_bytes() const { return static_cast<uint64_t>(page_bytes()) * pages_per_block; }
    uint64_t device_bytes() const { return block_bytes() * blocks; }
    uint32_t pages() const { return blocks * pages_per_block; }
    uint32_t word_bytes() const { return bus_width / 8; }
    uint32_t spare_words() const { return spare_bytes / word_bytes(); }
};

using DeviceDefinition = sim::testdev::Definition;

// The geometry of a device definition.
Geometry GeometryOf(const DeviceDefinition& device);
// The geometry of the device the module serves, read from its definition.
Geometry ServedGeometry();

// The definition of that name (any case); JobError (kExitUsage) naming the
// definitions there are when none has it.
const DeviceDefinition& FindDevice(const std::string& name);

// "2048 + 64 bytes x 64 pages x 1024 blocks, 8-bit".
std::string GeometryText(const Geometry& g);

}  // namespace nandjob
