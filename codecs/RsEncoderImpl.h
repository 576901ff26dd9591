// The table walk of the shared Reed-Solomon encoder, for the sources of
// symbols of each code (internal to the codec library).
//
// The remainder register holds the n parity symbols in 16-bit lanes of one
// 128-bit value.  One message symbol is one feedback look-up (table 0) and a
// lane shift; n message symbols at a time are n independent look-ups, one in
// each table j (the symbol meeting register lane j, times x^(n + j) mod g),
// XORed together.
//
// The whole blocks of n symbols are cut into four segments of S symbols that
// run as four independent registers side by side, so that the look-ups of one
// do not wait for those of another; the remainders are then joined
// Horner-fashion, ((r0 x^S + r1) x^S + r2) x^S + r3, each multiplication by
// x^S being one more set of n look-ups.  A message shorter than 4S is taken as
// if it began with zero blocks (which leave a zero register zero), so the
// first segments are simply shorter; a longer one runs as several rounds.  The
// symbols after the last whole block go one at a time into a register of
// their own, joined at the end.
#pragma once

#include <utility>

// x86-64 has SSE2 always; NAND_CODECS_PORTABLE builds the plain forms only
// (as the target runs them, and to check that they give the same bits).
// Where both are built, V (a template parameter below) picks the SSE2 forms
// and RsEncoder::SetVectorForms(false) the plain ones at run time.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(NAND_CODECS_PORTABLE)
#define RS_HAVE_SSE2 1
#include <emmintrin.h>
#else
#define RS_HAVE_SSE2 0
#endif

#include "ByteOrder.h"
#include "CodecsReedSolomon.h"

namespace rs_detail {

// The block step must be inlined into the register loop for the look-ups of
// the four registers to overlap.
#if defined(__GNUC__)
#define RS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define RS_ALWAYS_INLINE inline
#endif

RS_ALWAYS_INLINE Lanes MakeLanes(uint64_t lo, uint64_t hi) {
    Lanes l;
    l[0] = lo;
    l[1] = hi;
    return l;
}

RS_ALWAYS_INLINE unsigned LaneGet(const Lanes& r, unsigned j) {
    return static_cast<unsigned>(j < 4 ? (r[0] >> (16 * j)) : (r[1] >> (16 * (j - 4)))) & 0xFFFFu;
}

template <unsigned J>
RS_ALWAYS_INLINE unsigned Lane(uint64_t lo, uint64_t hi) {
    return static_cast<unsigned>((J < 4 ? lo >> (16 * (J % 4)) : hi >> (16 * (J % 4))) & 0xFFFF);
}

// Register lanes and table entries hold each symbol times 16, so that a lane
// (or a lane XOR a symbol times 16) is the byte offset of its table entry.
const unsigned kLaneShift = 4;

template <unsigned J, unsigned Z>
RS_ALWAYS_INLINE const Lanes& Entry(const Lanes* t, unsigned offset) {
    return *reinterpret_cast<const Lanes*>(reinterpret_cast<const char*>(t + J * Z) + offset);
}

// Byte k of w (k = 0 the least significant) times 16 into register lane k.
template <bool V>
RS_ALWAYS_INLINE Lanes SpreadBytes16(uint64_t w) {
#if RS_HAVE_SSE2
    if constexpr (V) {
        const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(w)), _mm_setzero_si128());
        return reinterpret_cast<Lanes>(_mm_slli_epi16(v, kLaneShift));
    }
#endif
    // Bytes 0-3 into the low word's lanes, 4-7 into the high word's: each
    // pair of bytes apart, then each byte of a pair.
    auto spread = [](uint64_t x) {
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
        x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
        return x << kLaneShift;
    };
    return MakeLanes(spread(w & 0xFFFFFFFFu), spread(w >> 32));
}

// Symbols bN .. bN + N - 1 of the source (the first the highest power, each
// below Z) into register r: table J takes register lane J with symbol
// N - 1 - J of the block.  A fold, so that
// the look-ups are laid out one after the other.
template <unsigned N, unsigned Z, bool V, class Source, unsigned... J>
RS_ALWAYS_INLINE Lanes BlockImpl(const Lanes* t, const Lanes& r, const Source& src, size_t b,
                       std::integer_sequence<unsigned, J...>) {
    if constexpr (Source::template kLaneBlocks<V>) {
        // The block's symbols as register lanes, met with the register in one
        // 128-bit XOR.
        const Lanes x = r ^ src.template BlockLanes<N, V>(b);
        const uint64_t lo = x[0];
        const uint64_t hi = x[1];
        return (... ^ Entry<J, Z>(t, Lane<J>(lo, hi)));
    } else {
        const uint64_t lo = r[0];
        const uint64_t hi = r[1];
        return (... ^ Entry<J, Z>(t, Lane<J>(lo, hi) ^ src.template Get16<N, N - 1 - J>(b)));
    }
}

template <unsigned N, unsigned Z, bool V, class Source>
RS_ALWAYS_INLINE Lanes Block(const Lanes* t, const Lanes& r, const Source& src, size_t b) {
    return BlockImpl<N, Z, V>(t, r, src, b, std::make_integer_sequence<unsigned, N>());
}

// r times x^S: one look-up per lane in the join tables.
template <unsigned N, unsigned Z, unsigned... J>
RS_ALWAYS_INLINE Lanes JoinImpl(const Lanes* t, const Lanes& r, std::integer_sequence<unsigned, J...>) {
    const uint64_t lo = r[0];
    const uint64_t hi = r[1];
    return (... ^ Entry<J, Z>(t, Lane<J>(lo, hi)));
}

template <unsigned N, unsigned Z>
RS_ALWAYS_INLINE Lanes Join(const Lanes* t, const Lanes& r) {
    return JoinImpl<N, Z>(t, r, std::make_integer_sequence<unsigned, N>());
}

// A source of symbols: Sym(i) is symbol i, Get16<N, K>(b) symbol bN + K
// times 16 (K a constant, so that a source can take a whole block from a few
// loads and shift each symbol straight into place).  A source may instead
// give a whole block at once: with kLaneBlocks<V> set, BlockLanes<N, V>(b)
// has symbol bN + N - 1 - j times 16 in lane j (the register lane it meets).

// Symbols from an array, taken modulo 2^m.
struct ArraySource {
    template <bool V>
    static constexpr bool kLaneBlocks = false;
    const uint16_t* s;
    uint16_t mask;
    RS_ALWAYS_INLINE unsigned Sym(size_t i) const { return s[i] & mask; }
    template <unsigned N, unsigned K>
    RS_ALWAYS_INLINE unsigned Get16(size_t b) const {
        return static_cast<unsigned>(s[b * N + K] & mask) << kLaneShift;
    }
};

// One byte per symbol (fields of at least 8 bits).
struct ByteSource {
    template <bool V>
    static constexpr bool kLaneBlocks = V;
    const unsigned char* p;
    RS_ALWAYS_INLINE unsigned Sym(size_t i) const { return p[i]; }
    template <unsigned N, unsigned K>
    RS_ALWAYS_INLINE unsigned Get16(size_t b) const {
        return static_cast<unsigned>(p[b * N + K]) << kLaneShift;
    }
    template <unsigned N, bool V>
    RS_ALWAYS_INLINE Lanes BlockLanes(size_t b) const {
        // The block's bytes in reverse order, one per lane.
        const unsigned char* q = p + b * N;
        if constexpr (N == 8) return SpreadBytes16<V>(bo::GetBE64(q));
        if constexpr (N == 6) return SpreadBytes16<V>((static_cast<uint64_t>(bo::GetBE32(q)) << 16) | bo::GetBE16(q + 4));
        uint64_t w = 0;
        for (unsigned k = 0; k < N; ++k) w |= static_cast<uint64_t>(q[N - 1 - k]) << (8 * k);
        return SpreadBytes16<V>(w);
    }
};

}  // namespace rs_detail

inline RsEncoder::Lanes RsEncoder::Step1(Lanes r, uint16_t symbol) const {
    using namespace rs_detail;
    // Lanes hold symbols times 16 (see RsEncoderImpl.h).
    const unsigned f = ((LaneGet(r, n_ - 1) >> rs_detail::kLaneShift) ^ symbol) & (size_ - 1);
    const unsigned used = 16 * n_;  // bits of the register in use
    uint64_t hi = (r[1] << 16) | (r[0] >> 48);
    uint64_t lo = r[0] << 16;
    if (used < 64) lo &= (uint64_t(1) << used) - 1;
    if (used <= 64) hi = 0;
    else if (used < 128) hi &= (uint64_t(1) << (used - 64)) - 1;
    return MakeLanes(lo, hi) ^ tables_[f];
}

template <unsigned N, unsigned Z, bool V, class Source>
void RsEncoder::RemainderFast(const Source& src, size_t count, uint16_t* remainder) const {
    using namespace rs_detail;
    const Lanes* t = tables_.data();
    const Lanes* jt = join_.data();
    const size_t L = seg_blocks_;
    const size_t blocks = count / N;
    const size_t rounds = (blocks + 4 * L - 1) / (4 * L);
    size_t pad = rounds * 4 * L - blocks;  // leading zero blocks
    size_t next = 0;                       // next block of the message
    // The symbols after the last whole block make a remainder of their own,
    // which does not wait for the blocks; the blocks' remainder is moved up
    // past them at the end (r x^tail: lanes shifted, the lanes pushed out
    // folded back through the tables, all look-ups independent).
    const size_t tail = count - blocks * N;
    Lanes tail_rem = MakeLanes(0, 0);
    for (size_t i = blocks * N; i < count; ++i) tail_rem = Step1(tail_rem, static_cast<uint16_t>(src.Sym(i)));
    Lanes state = MakeLanes(0, 0);
    for (size_t r = 0; r < rounds; ++r) {
        Lanes c[4] = {state, MakeLanes(0, 0), MakeLanes(0, 0), MakeLanes(0, 0)};
        size_t first[4];  // step of the round at which segment k begins
        size_t start[4];  // its first block
        for (unsigned k = 0; k < 4; ++k) {
            const size_t skip = pad > L ? L : pad;
            pad -= skip;
            first[k] = skip;
            start[k] = next - skip;  // block of step 0 (wraps; used from step skip on)
            next += L - skip;
        }
        // Padding fills segment 0 first, so first[0] >= first[1] >= first[2]
        // >= first[3]: the steps run in phases of 1, 2, 3 and 4 registers.
        size_t b = first[3];
        for (; b < first[2]; ++b) c[3] = Block<N, Z, V>(t, c[3], src, start[3] + b);
        for (; b < first[1]; ++b) {
            c[2] = Block<N, Z, V>(t, c[2], src, start[2] + b);
            c[3] = Block<N, Z, V>(t, c[3], src, start[3] + b);
        }
        for (; b < first[0]; ++b) {
            c[1] = Block<N, Z, V>(t, c[1], src, start[1] + b);
            c[2] = Block<N, Z, V>(t, c[2], src, start[2] + b);
            c[3] = Block<N, Z, V>(t, c[3], src, start[3] + b);
        }
        for (; b < L; ++b) {
            c[0] = Block<N, Z, V>(t, c[0], src, start[0] + b);
            c[1] = Block<N, Z, V>(t, c[1], src, start[1] + b);
            c[2] = Block<N, Z, V>(t, c[2], src, start[2] + b);
            c[3] = Block<N, Z, V>(t, c[3], src, start[3] + b);
        }
        state = Join<N, Z>(jt, c[0]) ^ c[1];
        state = Join<N, Z>(jt, state) ^ c[2];
        state = Join<N, Z>(jt, state) ^ c[3];
    }
    if (tail > 0) {
        const unsigned used = 16 * N;
        const unsigned shift = 16 * static_cast<unsigned>(tail);
        uint64_t lo = state[0], hi = state[1];
        hi = shift >= 64 ? lo << (shift - 64) : (hi << shift) | (lo >> (64 - shift));
        lo = shift >= 64 ? 0 : lo << shift;
        if (used < 64) lo &= (uint64_t(1) << used) - 1;
        if (used <= 64) hi = 0;
        else if (used < 128) hi &= (uint64_t(1) << (used - 64)) - 1;
        Lanes moved = MakeLanes(lo, hi) ^ tail_rem;
        // Lane j of the old register lands at x^(j + tail); for j + tail >= N
        // that is table j + tail - N at the lane's value.
        for (unsigned j = N - static_cast<unsigned>(tail); j < N; ++j)
            moved ^= t[(j + tail - N) * Z + (LaneGet(state, j) >> kLaneShift)];
        state = moved;
    }
    for (unsigned j = 0; j < N; ++j) remainder[j] = static_cast<uint16_t>(LaneGet(state, j) >> kLaneShift);
}

template <class Source>
void RsEncoder::RemainderFrom(const Source& src, size_t count, uint16_t* remainder) const {
#if RS_HAVE_SSE2
    if (VectorForms()) {
        if (n_ == 8 && m_ == 9) return RemainderFast<8, 512, true>(src, count, remainder);
        if (n_ == 8 && m_ == 10) return RemainderFast<8, 1024, true>(src, count, remainder);
        if (n_ == 6 && m_ == 10) return RemainderFast<6, 1024, true>(src, count, remainder);
    }
#endif
    if (n_ == 8 && m_ == 9) return RemainderFast<8, 512, false>(src, count, remainder);
    if (n_ == 8 && m_ == 10) return RemainderFast<8, 1024, false>(src, count, remainder);
    if (n_ == 6 && m_ == 10) return RemainderFast<6, 1024, false>(src, count, remainder);
    // Other codes, one symbol at a time.
    rs_detail::Lanes r = rs_detail::MakeLanes(0, 0);
    for (size_t i = 0; i < count; ++i) r = Step1(r, static_cast<uint16_t>(src.Sym(i)));
    for (unsigned j = 0; j < n_; ++j)
        remainder[j] = static_cast<uint16_t>(rs_detail::LaneGet(r, j) >> rs_detail::kLaneShift);
}
