// Carry-less multiplication form of the BCH remainder, for processors that
// have it (x86 PCLMULQDQ with SSSE3; chosen at run time).  It gives the same
// bits as the slicing tables, which remain the portable form (the only one in
// a NAND_CODECS_PORTABLE build).
//
// The data are folded into an accumulator A of K 128-bit lanes, K - 1 lanes
// holding the generator's degree: absorbing the next 128 message bits B,
// A x^128 + B = A_top x^(128K) + (rest of A) x^128 + B, and A_top x^(128K) is
// replaced by A_top (x^(128K) mod g), which fits the K lanes again (two
// blocks a step, the two top lanes folded at once).  A stays
// congruent to the message modulo g; its 16K bytes then go through the
// tables, which give the remainder of the whole message.

#include "BchClmul.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(NAND_CODECS_PORTABLE)

#include <immintrin.h>

namespace bchclmul {

bool Available() {
    static const bool ok = [] {
        __builtin_cpu_init();  // may run before the runtime's own initialiser
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    }();
    return ok;
}

namespace {

#define BCH_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))

// Bits of every byte in reverse order.
BCH_CLMUL_TARGET inline __m128i BitRev(__m128i v) {
    const __m128i lo_rev = _mm_setr_epi8(0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E, 0x01, 0x09, 0x05, 0x0D, 0x03, 0x0B, 0x07, 0x0F);
    const __m128i hi_rev = _mm_slli_epi16(lo_rev, 4);
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_and_si128(v, mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
    return _mm_or_si128(_mm_shuffle_epi8(hi_rev, lo), _mm_shuffle_epi8(lo_rev, hi));
}

// The product of a 128-bit lane and a constant of 2 (K - 1) words, as K
// lanes f[0] (lowest) to f[K - 1].
template <int K>
BCH_CLMUL_TARGET inline void MulLanes(__m128i top, const __m128i* cv, __m128i* f) {
    enum { J = 2 * (K - 1) };
    __m128i u[J + 1];
    __m128i ph_prev = _mm_setzero_si128();
#pragma GCC unroll 16
    for (int j = 0; j < J; ++j) {
        const __m128i pl = _mm_clmulepi64_si128(top, cv[j], 0x00);
        u[j] = _mm_xor_si128(pl, ph_prev);
        ph_prev = _mm_clmulepi64_si128(top, cv[j], 0x01);
    }
    u[J] = ph_prev;
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        __m128i x = u[2 * k];
        if (2 * k + 1 <= J) x = _mm_xor_si128(x, _mm_slli_si128(u[2 * k + 1 <= J ? 2 * k + 1 : 0], 8));
        if (k > 0) x = _mm_xor_si128(x, _mm_srli_si128(u[k > 0 ? 2 * k - 1 : 0], 8));
        f[k] = x;
    }
}

template <int K, bool Lsb>
BCH_CLMUL_TARGET void FoldK(const uint8_t* first, const uint8_t* data, size_t blocks, unsigned flags, const uint64_t* c,
                            const uint64_t* c2, uint8_t* out) {
    // Byte j of the 128-bit integer comes from message byte 15 - j (after
    // the unit exchange): the first byte is the most significant.
    const int x = (flags & 4) ? 3 : (flags & 2) ? 1 : 0;
    alignas(16) int8_t ctl[16];
    for (int j = 0; j < 16; ++j) ctl[j] = static_cast<int8_t>((15 - j) ^ x);
    const __m128i shuf = _mm_load_si128(reinterpret_cast<const __m128i*>(ctl));
    const __m128i plain = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i invert = (flags & 1) ? _mm_set1_epi8(-1) : _mm_setzero_si128();

    __m128i a[K];
    for (int i = 0; i < K; ++i) {
        __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 16 * i)), plain);
        a[i] = Lsb ? BitRev(v) : v;
    }
    enum { J = 2 * (K - 1) };
    __m128i cv[J], cv2[J];
    for (int j = 0; j < J; ++j) {
        cv[j] = _mm_set_epi64x(0, static_cast<long long>(c[j]));
        cv2[j] = _mm_set_epi64x(0, static_cast<long long>(c2[j]));
    }
    auto load = [&](const uint8_t* p) BCH_CLMUL_TARGET {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), invert);
        v = _mm_shuffle_epi8(v, shuf);
        return Lsb ? BitRev(v) : v;
    };

    size_t b = 0;
    // Two blocks a step: A x^256 + B1 x^128 + B2, the two top lanes replaced
    // by their products with x^(128 (K + 1)) and x^(128 K) mod g; the two
    // products are independent, so their multiplications overlap.
    for (; b + 2 <= blocks; b += 2) {
        const __m128i b1 = load(data + 16 * b), b2 = load(data + 16 * b + 16);
        __m128i f1[K], f2[K];
        MulLanes<K>(a[0], cv2, f1);
        MulLanes<K>(a[1], cv, f2);
#pragma GCC unroll 16
        for (int i = 0; i + 2 < K; ++i) a[i] = a[i + 2];
        a[K - 2] = b1;
        a[K - 1] = b2;
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k) a[K - 1 - k] = _mm_xor_si128(a[K - 1 - k], _mm_xor_si128(f1[k], f2[k]));
    }
    for (; b < blocks; ++b) {
        const __m128i v = load(data + 16 * b);
        __m128i f[K];
        MulLanes<K>(a[0], cv, f);
#pragma GCC unroll 16
        for (int i = 0; i + 1 < K; ++i) a[i] = a[i + 1];
        a[K - 1] = v;
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k) a[K - 1 - k] = _mm_xor_si128(a[K - 1 - k], f[k]);
    }
    for (int i = 0; i < K; ++i) {
        __m128i v = Lsb ? BitRev(a[i]) : a[i];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_shuffle_epi8(v, plain));
    }
}

template <int K>
void FoldPick(const uint8_t* first, const uint8_t* data, size_t blocks, unsigned flags, bool lsb, const uint64_t* c,
              const uint64_t* c2, uint8_t* out) {
    if (lsb)
        FoldK<K, true>(first, data, blocks, flags, c, c2, out);
    else
        FoldK<K, false>(first, data, blocks, flags, c, c2, out);
}

}  // namespace

void Fold(const uint8_t* first, const uint8_t* data, size_t blocks, unsigned flags, bool lsb, int lanes, const uint64_t* c,
          const uint64_t* c2, uint8_t* out) {
    switch (lanes) {
        case 2: FoldPick<2>(first, data, blocks, flags, lsb, c, c2, out); break;
        case 3: FoldPick<3>(first, data, blocks, flags, lsb, c, c2, out); break;
        case 4: FoldPick<4>(first, data, blocks, flags, lsb, c, c2, out); break;
        default: FoldPick<5>(first, data, blocks, flags, lsb, c, c2, out); break;
    }
}

}  // namespace bchclmul

#else

namespace bchclmul {
bool Available() { return false; }
void Fold(const uint8_t*, const uint8_t*, size_t, unsigned, bool, int, const uint64_t*, const uint64_t*, uint8_t*) {}
}  // namespace bchclmul

#endif
