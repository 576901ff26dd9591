// The table-driven CRC engine.
//
// Slicing-by-16: table k holds the register change of one byte followed by k
// zero bytes, so sixteen input bytes are folded into the register with
// sixteen look-ups and no dependency between them.  Byte order of the loads
// is fixed by the bit order (little-endian words for the reflected form,
// big-endian for the MSB-first form), never by the host's.
//
// Carry-less folding (x86-64 with PCLMULQDQ): the message is a polynomial M
// and its CRC is (M x^w) mod P, so any part of M may be replaced by a
// shorter polynomial congruent to it mod P.  Four 128-bit accumulators take
// 64 bytes per step: A = A_high x^(D+64) + A_low x^D + next, where each
// x^k is replaced by x^k mod P (below 32 bits), so the two products stay
// within 128 bits.  The four accumulators are then joined into one 128-bit
// value congruent to all that was folded, and the tables finish the CRC of
// those 16 bytes.  In the reflected form the bits of a 128-bit value run from
// the highest power at bit 0, and a carry-less product of two such values
// lands one bit low, which the constants absorb (x^(k-1) in place of x^k).

#include "CodecsCrc.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(NAND_CODECS_PORTABLE)
#include <immintrin.h>
#define CRC_HAVE_CLMUL 1
#endif

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "LM_Phapi.h"

#define CRCENGINE_FILE "..\\CrcEngine"

namespace {

uint32_t ReflectBits(uint32_t v, unsigned width) {
    uint32_t r = 0;
    for (unsigned i = 0; i < width; ++i) r |= ((v >> i) & 1u) << (width - 1 - i);
    return r;
}

// x^k mod P, P = x^width + poly.
uint64_t XPowMod(unsigned k, unsigned width, uint32_t poly) {
    const uint64_t top = uint64_t(1) << width;
    uint64_t r = 1;
    for (unsigned i = 0; i < k; ++i) {
        r <<= 1;
        if (r & top) r ^= top | poly;
    }
    return r;
}

uint64_t Reflect64(uint64_t v) {
    uint64_t r = 0;
    for (unsigned i = 0; i < 64; ++i) r |= ((v >> i) & 1u) << (63 - i);
    return r;
}

#if CRC_HAVE_CLMUL

__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// 16 message bytes as a 128-bit value: the reflected form as they lie, the
// MSB-first form byte-reversed so that the first byte holds the top bits.
__attribute__((target("pclmul,ssse3"))) inline __m128i Load16(const uint8_t* q, bool reflected, __m128i swap) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return reflected ? v : _mm_shuffle_epi8(v, swap);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Constants(const uint64_t k[2]) {
    return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

// The first 64 n bytes of p folded into 16 bytes (out) with the same CRC
// from a zero register as the 64 n bytes from `reg`.
__attribute__((target("pclmul,ssse3"))) void ClmulFold(const uint64_t (*fold)[2], bool reflected, unsigned width,
                                                       uint32_t reg, const uint8_t* p, size_t n, uint8_t out[16]) {
    const __m128i swap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i x0 = Load16(p, reflected, swap), x1 = Load16(p + 16, reflected, swap);
    __m128i x2 = Load16(p + 32, reflected, swap), x3 = Load16(p + 48, reflected, swap);
    // The register meets the first `width` bits of the message.
    const __m128i r = reflected ? _mm_cvtsi32_si128(static_cast<int>(reg))
                                : _mm_set_epi64x(static_cast<long long>(static_cast<uint64_t>(reg) << (64 - width)), 0);
    x0 = _mm_xor_si128(x0, r);
    const __m128i k512 = Constants(fold[0]);
    for (size_t i = 1; i < n; ++i) {
        p += 64;
        x0 = _mm_xor_si128(Fold(x0, k512), Load16(p, reflected, swap));
        x1 = _mm_xor_si128(Fold(x1, k512), Load16(p + 16, reflected, swap));
        x2 = _mm_xor_si128(Fold(x2, k512), Load16(p + 32, reflected, swap));
        x3 = _mm_xor_si128(Fold(x3, k512), Load16(p + 48, reflected, swap));
    }
    __m128i x = _mm_xor_si128(_mm_xor_si128(Fold(x0, Constants(fold[1])), Fold(x1, Constants(fold[2]))),
                              _mm_xor_si128(Fold(x2, Constants(fold[3])), x3));
    if (!reflected) x = _mm_shuffle_epi8(x, swap);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

#endif

}  // namespace

CrcEngine::CrcEngine(unsigned width, uint32_t poly, bool reflected)
    : width_(width), reflected_(reflected), mask_(0), table_{}, clmul_(false), fold_{} {
    if (width < 8 || width > 32) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, CRCENGINE_FILE, "CRC width out of range");
        return;
    }
    mask_ = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    poly &= mask_;
    if (reflected) {
        const uint32_t rpoly = ReflectBits(poly, width);
        for (unsigned i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (unsigned b = 0; b < 8; ++b) c = (c & 1u) ? (c >> 1) ^ rpoly : c >> 1;
            table_[0][i] = c;
        }
        for (unsigned k = 1; k < kSlices; ++k)
            for (unsigned i = 0; i < 256; ++i) {
                const uint32_t p = table_[k - 1][i];
                table_[k][i] = (p >> 8) ^ table_[0][p & 0xFFu];
            }
    } else {
        const uint32_t lpoly = poly << (32 - width);
        for (unsigned i = 0; i < 256; ++i) {
            uint32_t c = static_cast<uint32_t>(i) << 24;
            for (unsigned b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ lpoly : c << 1;
            table_[0][i] = c;
        }
        for (unsigned k = 1; k < kSlices; ++k)
            for (unsigned i = 0; i < 256; ++i) {
                const uint32_t p = table_[k - 1][i];
                table_[k][i] = (p << 8) ^ table_[0][p >> 24];
            }
    }

    // Fold distances of 512 (the step), 384, 256 and 128 bits (the join).
    const unsigned distance[4] = {512, 384, 256, 128};
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned d = distance[i];
        if (reflected) {
            // [0] multiplies the first 8 bytes (the higher powers), [1] the next 8.
            fold_[i][0] = Reflect64(XPowMod(d + 63, width, poly));
            fold_[i][1] = Reflect64(XPowMod(d - 1, width, poly));
        } else {
            // [1] multiplies the higher 64 bits, [0] the lower.
            fold_[i][1] = XPowMod(d + 64, width, poly);
            fold_[i][0] = XPowMod(d, width, poly);
        }
    }
#if CRC_HAVE_CLMUL
    __builtin_cpu_init();  // the engine may be built during static initialisation
    clmul_ = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
#endif
}

uint32_t CrcEngine::TableEntry(unsigned i) const {
    const uint32_t t = table_[0][i & 0xFFu];
    return reflected_ ? t : t >> (32 - width_);
}

uint32_t CrcEngine::Update(uint32_t reg, const void* data, size_t size) const {
#if CRC_HAVE_CLMUL
    if (clmul_ && size >= 128) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        const size_t n = size / 64;
        uint8_t folded[16];
        ClmulFold(fold_, reflected_, width_, reg & mask_, p, n, folded);
        return UpdatePortable(UpdatePortable(0, folded, 16), p + 64 * n, size - 64 * n);
    }
#endif
    return UpdatePortable(reg, data, size);
}

uint32_t CrcEngine::UpdatePortable(uint32_t reg, const void* data, size_t size) const {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t(*t)[256] = table_;
    if (reflected_) {
        uint32_t c = reg & mask_;
        while (size >= 16) {
            const uint32_t w0 = c ^ bo::GetLE32(p);
            const uint32_t w1 = bo::GetLE32(p + 4);
            const uint32_t w2 = bo::GetLE32(p + 8);
            const uint32_t w3 = bo::GetLE32(p + 12);
            c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
                t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
                t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
                t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
            p += 16;
            size -= 16;
        }
        while (size--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
        return c;
    }
    const unsigned shift = 32 - width_;
    uint32_t c = (reg & mask_) << shift;
    while (size >= 16) {
        const uint32_t w0 = c ^ bo::GetBE32(p);
        const uint32_t w1 = bo::GetBE32(p + 4);
        const uint32_t w2 = bo::GetBE32(p + 8);
        const uint32_t w3 = bo::GetBE32(p + 12);
        c = t[15][w0 >> 24] ^ t[14][(w0 >> 16) & 0xFF] ^ t[13][(w0 >> 8) & 0xFF] ^ t[12][w0 & 0xFF] ^
            t[11][w1 >> 24] ^ t[10][(w1 >> 16) & 0xFF] ^ t[9][(w1 >> 8) & 0xFF] ^ t[8][w1 & 0xFF] ^
            t[7][w2 >> 24] ^ t[6][(w2 >> 16) & 0xFF] ^ t[5][(w2 >> 8) & 0xFF] ^ t[4][w2 & 0xFF] ^
            t[3][w3 >> 24] ^ t[2][(w3 >> 16) & 0xFF] ^ t[1][(w3 >> 8) & 0xFF] ^ t[0][w3 & 0xFF];
        p += 16;
        size -= 16;
    }
    while (size--) c = (c << 8) ^ t[0][(c >> 24) ^ *p++];
    return c >> shift;
}

const CrcEngine& Crc16Mcrf4xxEngine() {
    static const CrcEngine e(16, 0x1021, true);
    return e;
}
const CrcEngine& Crc16Ibm8005MsbEngine() {
    static const CrcEngine e(16, 0x8005, false);
    return e;
}
const CrcEngine& Crc32IeeeEngine() {
    static const CrcEngine e(32, 0x04C11DB7, true);
    return e;
}
const CrcEngine& Crc32MsbEngine() {
    static const CrcEngine e(32, 0x04C11DB7, false);
    return e;
}
const CrcEngine& Crc32HccEngine() {
    static const CrcEngine e(32, 0x00011021, true);
    return e;
}
