// The image window the host hands to Program, Verify and Read.
//
// The host's record is laid out in big-endian words on the 32-bit target:
//   0x00 beg_data_p     first byte of the window's image data
//   0x04 end_data_p     last valid byte
//   0x08 img_offset_lo  low word of the image byte offset of beg_data_p
//   0x0C beg_block      first image block of the operation
//   0x10 num_blocks
//   0x14..0x1A          host fields the module does not read (0 in own windows)
//   0x1C img_offset_hi  high word of the image offset
//   0x20 src_kind       IPI_SRC_BUFFER 1, IPI_SRC_MASS_STORAGE 4
//   0x24                not touched by the module
//   0x28 stream_pos     u64; all ones = use the image offset
// Here it is a native struct with the same fields in the same order; the two
// data pointers are native pointers.
#pragma once

#include <cstdint>

enum IPI_SRC_KIND_E : uint32_t {
    IPI_SRC_NONE = 0,
    IPI_SRC_BUFFER = 1,
    IPI_SRC_MASS_STORAGE = 4,
};

struct ImagePageInfo {
    uint8_t* beg_data_p;
    uint8_t* end_data_p;
    uint32_t img_offset_lo;
    uint32_t beg_block;
    uint32_t num_blocks;
    uint8_t host_14;
    uint8_t host_15;
    uint16_t host_16;
    uint16_t host_18;
    uint8_t host_1a;
    uint32_t img_offset_hi;
    uint32_t src_kind;
    uint32_t host_24;
    uint64_t stream_pos;

    uint64_t ImageOffset() const { return (static_cast<uint64_t>(img_offset_hi) << 32) | img_offset_lo; }
    void ImageOffsetSet(uint64_t off) {
        img_offset_lo = static_cast<uint32_t>(off);
        img_offset_hi = static_cast<uint32_t>(off >> 32);
    }
};

const uint64_t IPI_STREAM_POS_NONE = ~0ull;
