#include "image_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "job_errors.h"

namespace nandjob {

namespace {

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// xorshift64*: a fixed, portable stream, so the sample image is the same on
// every machine.
uint64_t NextRandom(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}

}  // namespace

namespace {

// Refuses a size that is not whole pages or does not fit the device.
void CheckImageSize(size_t size, const Geometry& geometry, const std::string& origin) {
    const uint64_t page_bytes = geometry.page_bytes();
    if (size == 0) throw JobError(kExitBadInput, "image " + origin + " is empty");
    if (size % page_bytes != 0) {
        throw JobError(kExitBadInput,
                       "image " + origin + ": " + Plural(size, "byte is", "bytes are") +
                           " not a whole number of pages (a page is " + std::to_string(page_bytes) + " bytes: " +
                           std::to_string(geometry.main_bytes) + " main then " + std::to_string(geometry.spare_bytes) +
                           " spare; the last page is " + std::to_string(size % page_bytes) + " bytes short of " +
                           std::to_string(page_bytes) + ")");
    }
    if (size > geometry.device_bytes()) {
        throw JobError(kExitBadInput, "image " + origin + ": " + Plural(size / page_bytes, "page", "pages") +
                                          " do not fit the device (" + std::to_string(geometry.blocks) +
                                          " blocks of " + std::to_string(geometry.pages_per_block) + " pages, " +
                                          std::to_string(geometry.pages()) + " pages)");
    }
}

// The image of `bytes` (of a checked size), its last block filled up with
// erased pages.
Image ImageOf(std::vector<uint8_t>&& bytes, const Geometry& geometry, const std::string& origin) {
    Image image;
    image.geometry = geometry;
    image.origin = origin;
    image.data_bytes = bytes.size();
    const uint64_t block_bytes = geometry.block_bytes();
    image.blocks = static_cast<uint32_t>((bytes.size() + block_bytes - 1) / block_bytes);
    bytes.resize(static_cast<size_t>(image.blocks * block_bytes), 0xFF);
    image.bytes = std::move(bytes);
    return image;
}

}  // namespace

Image ParseImage(const uint8_t* data, size_t size, const Geometry& geometry, const std::string& origin) {
    CheckImageSize(size, geometry, origin);
    return ImageOf(std::vector<uint8_t>(data, data + size), geometry, origin);
}

Image LoadImageFile(const std::string& path, const Geometry& geometry) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JobError(kExitNoInput, "cannot open image file " + path + ": " + std::strerror(errno));
    // Read no more than one page past what the device holds: enough to tell
    // an image that is too large, without reading an endless file for ever.
    const uint64_t limit = geometry.device_bytes() + geometry.page_bytes();
    // A file of known size is read into a buffer of its size (whole blocks,
    // so that filling up the last block keeps it in place).
    std::vector<uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff known = in.tellg();
    in.clear();
    in.seekg(0, std::ios::beg);
    if (known > 0) {
        const uint64_t block_bytes = geometry.block_bytes();
        const uint64_t whole = (static_cast<uint64_t>(known) + block_bytes - 1) / block_bytes * block_bytes;
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(whole, limit)));
    }
    const size_t chunk = 1 << 20;
    while (in && bytes.size() < limit) {
        const size_t at = bytes.size();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, limit - at));
        bytes.resize(at + want);
        in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(want));
        const std::streamsize n = in.gcount();
        bytes.resize(at + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
    if (in.bad()) throw JobError(kExitNoInput, "cannot read image file " + path);
    CheckImageSize(bytes.size(), geometry, path);
    return ImageOf(std::move(bytes), geometry, path);
}

Image SampleImage(const Geometry& geometry, uint32_t blocks) {
    if (blocks == 0 || blocks > geometry.blocks)
        throw JobError(kExitUsage, "the sample image needs 1 to " + std::to_string(geometry.blocks) + " blocks, not " +
                                       std::to_string(blocks));
    Image image;
    image.geometry = geometry;
    image.origin = "the built-in sample image";
    image.blocks = blocks;
    image.bytes.resize(static_cast<size_t>(blocks * geometry.block_bytes()));
    image.data_bytes = image.bytes.size();
    const uint32_t page_bytes = geometry.page_bytes();
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t p = 0; p < geometry.pages_per_block; ++p) {
            uint8_t* page = image.bytes.data() + (static_cast<uint64_t>(b) * geometry.pages_per_block + p) * page_bytes;
            uint64_t state = 0x9E3779B97F4A7C15ull ^ ((static_cast<uint64_t>(b) << 32) | p);
            for (uint32_t i = 0; i < page_bytes; i += 8) {
                uint64_t r = NextRandom(state);
                for (uint32_t k = 0; k < 8 && i + k < page_bytes; ++k) page[i + k] = static_cast<uint8_t>(r >> (8 * k));
            }
            char header[64];
            int n = std::snprintf(header, sizeof header, "nandjob sample blk %04u pg %02u\n", b, p);
            std::memcpy(page, header, static_cast<size_t>(n));
            // The spare area stays erased: schemes read their marks at
            // different spare bytes, and many write their own spare layout.
            std::memset(page + geometry.main_bytes, 0xFF, geometry.spare_bytes);
        }
    }
    return image;
}

}  // namespace nandjob
