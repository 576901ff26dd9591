// The 52-bit parity register of the fragment code that sits beside the
// fragment Hamming code: a 4-bit-correcting BCH code over GF(2^13) run as a
// right-shifting register, message bits entering at bit 0.
//
// Bit-serially each message bit d does f = R0 ^ d; R >>= 1; R ^= f ? P : 0,
// which is a reflected CRC step of width 52.  Eight bits at a time that is
// R ^= byte; R = (R >> 8) ^ T[R & 0xFF], and eight bytes at a time the
// slicing form with T_n (T advanced by n more zero bytes).

#include <cstdint>

#include "CodecsHamming.h"

namespace {

const uint64_t kPoly = 0x974798D860000ull;  // the register's feedback word

struct SliceTables {
    uint64_t t[8][256];
};

SliceTables MakeTables() {
    SliceTables s{};
    for (unsigned b = 0; b < 256; ++b) {
        uint64_t r = b;
        for (int i = 0; i < 8; ++i) r = (r >> 1) ^ ((r & 1u) ? kPoly : 0);
        s.t[0][b] = r;
    }
    for (int n = 1; n < 8; ++n)
        for (unsigned b = 0; b < 256; ++b) {
            const uint64_t r = s.t[n - 1][b];
            s.t[n][b] = (r >> 8) ^ s.t[0][r & 0xFF];
        }
    return s;
}

const SliceTables& Tables() {
    static const SliceTables tables = MakeTables();
    return tables;
}

inline uint64_t StepByte(const SliceTables& s, uint64_t r, unsigned byte) {
    r ^= byte;
    return (r >> 8) ^ s.t[0][r & 0xFF];
}

inline uint64_t StepBit(uint64_t r, unsigned bit) {
    const uint64_t f = (r ^ bit) & 1u;
    return (r >> 1) ^ (f ? kPoly : 0);
}

}  // namespace

void CalculateParity(const uint32_t* words, int length, uint32_t* parity) {
    const SliceTables& s = Tables();
    const uint64_t max_bits = 8139;  // 8191 - 52: the longest message
    uint64_t bits = 0;
    if (length > 0) {
        const uint64_t len = static_cast<uint64_t>(length);
        bits = 8 * len < max_bits ? 32 * ((len + 3) / 4) : max_bits;
    }
    uint64_t r = 0;
    uint64_t w = 0;
    // Two words (64 message bits, the first word's bit 0 first) per step.
    for (; (w + 2) * 32 <= bits; w += 2) {
        r ^= static_cast<uint64_t>(words[w]) | (static_cast<uint64_t>(words[w + 1]) << 32);
        r = s.t[7][r & 0xFF] ^ s.t[6][(r >> 8) & 0xFF] ^ s.t[5][(r >> 16) & 0xFF] ^ s.t[4][(r >> 24) & 0xFF] ^
            s.t[3][(r >> 32) & 0xFF] ^ s.t[2][(r >> 40) & 0xFF] ^ s.t[1][(r >> 48) & 0xFF] ^ s.t[0][r >> 56];
    }
    uint64_t done = w * 32;
    for (; done + 8 <= bits; done += 8) r = StepByte(s, r, (words[done / 32] >> (done % 32)) & 0xFFu);
    for (; done < bits; ++done) r = StepBit(r, (words[done / 32] >> (done % 32)) & 1u);
    parity[0] = static_cast<uint32_t>(r);
    parity[1] = static_cast<uint32_t>(r >> 32);
}
