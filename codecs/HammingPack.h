// The small steps every Hamming packing of the codec library is made of: the
// parity set of a block of any length, bit gathering and spreading, the even
// and odd halves, inversion.  Internal to the codecs: callers include
// Codecs.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EccGen.h"

namespace hamming {

// Bits 0, 2, 4, ... of x gathered into bits 0, 1, 2, ... (16 bits out).
inline uint32_t GatherEven(uint32_t x) {
    x &= 0x55555555u;
    x = (x | (x >> 1)) & 0x33333333u;
    x = (x | (x >> 2)) & 0x0F0F0F0Fu;
    x = (x | (x >> 4)) & 0x00FF00FFu;
    x = (x | (x >> 8)) & 0x0000FFFFu;
    return x;
}

// Bits 0 to 15 of x moved to bits 0, 2, 4, ..., 30.
inline uint32_t SpreadEven(uint32_t x) {
    x &= 0x0000FFFFu;
    x = (x | (x << 8)) & 0x00FF00FFu;
    x = (x | (x << 4)) & 0x0F0F0F0Fu;
    x = (x | (x << 2)) & 0x33333333u;
    x = (x | (x << 1)) & 0x55555555u;
    return x;
}

// Bit i of even to bit 2i, bit i of odd to bit 2i + 1 (i < 32).
inline uint64_t Interleave(uint32_t even, uint32_t odd) {
    auto spread = [](uint32_t v) {
        return static_cast<uint64_t>(SpreadEven(v)) | (static_cast<uint64_t>(SpreadEven(v >> 16)) << 32);
    };
    return spread(even) | (spread(odd) << 1);
}

// The low `bits` bits of v complemented, the rest cleared.
inline uint32_t Invert(uint32_t v, unsigned bits) {
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((uint32_t(1) << bits) - 1);
    return ~v & mask;
}

// rp1, rp3, rp5, ... and rp0, rp2, rp4, ... of a set as bits 0, 1, 2, ...
inline uint32_t LineOdd(const EccParitySet& s) { return GatherEven(s.rp >> 1); }
inline uint32_t LineEven(const EccParitySet& s) { return GatherEven(s.rp); }

// The even half of a set: cp0, cp2, cp4 in bits 0 to 2, then rp0, rp2, ...
// from bit 3; the odd half: cp1, cp3, cp5, then rp1, rp3, ...  A set of k
// index bits gives k + 3 bits per half (12 for 512 bytes, 11 for 256).
inline uint32_t EvenHalf(const EccParitySet& s) {
    return (GatherEven(s.cp) & 7u) | (LineEven(s) << 3);
}
inline uint32_t OddHalf(const EccParitySet& s) {
    return (GatherEven(static_cast<uint32_t>(s.cp) >> 1) & 7u) | (LineOdd(s) << 3);
}

// The parity set of `count` bytes (any count, 0 included) with the byte index
// taken modulo 2^index_bits (1 <= index_bits <= 16): for a block shorter than
// 2^index_bits the higher index bits are 0 for every byte, so rp(2j) is the
// parity of all bytes and rp(2j + 1) is 0 for those bits; a longer block folds
// onto the indexes below 2^index_bits.  Built from EccParitySetGet over the
// power-of-two pieces of the block.
EccParitySet ParitySetOfSpan(const unsigned char* data, size_t count, unsigned index_bits);

// The XOR of the indexes (full width) of the bytes with an odd number of set
// bits, the XOR of all bytes and the parity of all bits, of `count` bytes.
struct SpanSums {
    uint32_t odd;
    uint8_t column;
    bool parity;
};
SpanSums SumsOfSpan(const unsigned char* data, size_t count);

// The SmartMedia byte packing of a 256-byte (or folded) set, all inverted:
// rp15..rp8; rp7..rp0; cp5..cp0, 1, 1.
inline void SmartMediaPack(const EccParitySet& s, unsigned char* first, unsigned char* second,
                           unsigned char* third) {
    *first = static_cast<unsigned char>(~(s.rp >> 8));
    *second = static_cast<unsigned char>(~s.rp);
    *third = static_cast<unsigned char>((~static_cast<unsigned>(s.cp) << 2) | 0x03u);
}

}  // namespace hamming
