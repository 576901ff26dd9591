// The job's image as the host hands it to the module: the main bytes and
// then the spare bytes of each page, page after page, block after block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"

namespace nandjob {

struct Image {
    Geometry geometry;
    // Whole blocks; a file that ends inside a block is padded with erased
    // (0xFF) pages.
    std::vector<uint8_t> bytes;
    uint32_t blocks = 0;
    // Bytes that came from the file (the image size the host reports).
    uint64_t data_bytes = 0;
    std::string origin;

    const uint8_t* Page(uint32_t block, uint32_t page) const {
        return bytes.data() + (static_cast<uint64_t>(block) * geometry.pages_per_block + page) * geometry.page_bytes();
    }
};

// Checks and lays out image bytes: a whole number of pages, at least one,
// no more than the device holds.  Raises JobError (kExitBadInput) naming
// `origin` otherwise.
Image ParseImage(const uint8_t* data, size_t size, const Geometry& geometry, const std::string& origin);

// Reads an image file (JobError kExitNoInput when it cannot be read).
Image LoadImageFile(const std::string& path, const Geometry& geometry);

// The built-in sample image: `blocks` blocks in which every page differs from
// every other (a readable header naming the block and page, then
// pseudo-random bytes from a fixed seed) and the spare area is left erased,
// so the image never looks bad to a scheme, wherever it reads its marks.
Image SampleImage(const Geometry& geometry, uint32_t blocks);

}  // namespace nandjob
