// The runner's image input: any bytes are either laid out as whole blocks
// that start with the input, or refused with the runner's error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image_file.h"
#include "job_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small geometry, so that every size class (empty, partial page,
    // partial block, too large) is within reach.
    nandjob::Geometry g;
    g.blocks = 4;
    g.pages_per_block = 2;
    g.main_bytes = 16;
    g.spare_bytes = 4;
    try {
        nandjob::Image image = nandjob::ParseImage(data, size, g, "fuzz");
        if (size == 0 || size % g.page_bytes() != 0 || size > g.device_bytes()) std::abort();
        if (image.bytes.size() != image.blocks * g.block_bytes() || image.bytes.size() < size) std::abort();
        if (std::memcmp(image.bytes.data(), data, size) != 0) std::abort();
        for (size_t i = size; i < image.bytes.size(); ++i)
            if (image.bytes[i] != 0xFF) std::abort();
    } catch (const nandjob::JobError& e) {
        if (e.status() != nandjob::kExitBadInput) std::abort();
        if (size != 0 && size % g.page_bytes() == 0 && size <= g.device_bytes()) std::abort();
    }
    return 0;
}
