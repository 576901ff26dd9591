// The built-in sample image with data at spare bytes 1 to 7 of every page:
// for jobs of schemes that keep the image's spare bytes (and check them).
#pragma once

#include <cstdint>
#include <vector>

#include "geometry.h"
#include "image_file.h"
#include "rig/Rig.h"

namespace testsupport {

inline std::vector<uint8_t> SpareDataImage(uint32_t blocks) {
    nandjob::Image image = nandjob::SampleImage(nandjob::ServedGeometry(), blocks);
    for (size_t at = rig::kMainBytes; at < image.bytes.size(); at += rig::kPageBytes)
        for (size_t i = 1; i < 8; ++i) image.bytes[at + i] = 0x5A;
    return image.bytes;
}

}  // namespace testsupport
