// The BCH encoder's two forms (carry-less fold and slicing tables) on any
// code, any transform and any split of a message into updates must give the
// same remainder.  The first input bytes choose the code and the splits.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CodecsBch.h"

namespace {

struct Code {
    unsigned m;
    uint32_t poly;
    unsigned t;
    bool x1;
};
const Code kCodes[] = {{13, 0x201B, 4, false}, {13, 0x201B, 8, false}, {13, 0x201B, 4, true}, {13, 0x2E91, 4, false},
                       {14, 0x5803, 4, false}, {13, 0x25AF, 4, false}, {15, 0x8003, 16, false}, {16, 0x1100B, 20, false},
                       {10, 0x409, 3, false},  {16, 0x1100B, 32, false}};

// One State carries the remainder across both updates, so the result must not depend on cut; a cut
// of 0 or n makes one update empty.
void Run(const BchEncoder& enc, const uint8_t* data, size_t n, unsigned flags, size_t cut, uint64_t* out) {
    BchEncoder::State s;
    enc.Reset(s);
    enc.Update(s, data, cut, flags);
    enc.Update(s, data + cut, n - cut, flags);
    enc.Remainder(s, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes are selectors, so an input of exactly three bytes tests the empty message.
    if (size < 3) return 0;
    const Code& c = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    const BchEncoder::BitOrder order = (data[1] & 1) ? BchEncoder::LSB_FIRST : BchEncoder::MSB_FIRST;
    const unsigned flags = (data[1] >> 1) & 7u;
    // SWAP32 wins when both swap bits are set.
    const unsigned unit = (flags & BchEncoder::SWAP32) ? 4 : (flags & BchEncoder::SWAP16) ? 2 : 1;
    const BchEncoder* enc = BchEncoderFor(c.m, c.poly, c.t, c.x1, order);
    if (!enc) abort();
    const uint8_t* msg = data + 3;
    const size_t n = (size - 3) / unit * unit;
    // Rounding down to a unit keeps a swap group from straddling two updates: n = 12, unit 4 and
    // data[2] = 128 give 6, then 4. A selector of 255 gives n.
    const size_t cut = n ? (data[2] * n / 255) / unit * unit : 0;

    uint64_t fast[BchEncoder::MAX_WORDS], tables[BchEncoder::MAX_WORDS], whole[BchEncoder::MAX_WORDS];
    // The switch is static, not per encoder, so it is turned back on after the table run.
    BchEncoder::SetCarrylessMultiply(true);
    Run(*enc, msg, n, flags, cut, fast);
    enc->Encode(msg, n, flags, whole);
    BchEncoder::SetCarrylessMultiply(false);
    Run(*enc, msg, n, flags, cut, tables);
    BchEncoder::SetCarrylessMultiply(true);
    // Compares all MAX_WORDS words, so both Remainder and Encode must fill the unused high ones
    // too.
    if (std::memcmp(fast, tables, sizeof fast) != 0 || std::memcmp(fast, whole, sizeof fast) != 0) abort();
    for (int i = enc->Degree(); i < BchEncoder::MAX_DEGREE; ++i)
        if ((fast[i / 64] >> (i % 64)) & 1u) abort();
    return 0;
}
