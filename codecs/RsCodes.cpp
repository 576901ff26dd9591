// The module's Reed-Solomon codes: how each one turns its sector bytes into
// symbols for the shared encoder and packs the parity symbols into bytes.

#include "RsEncoderImpl.h"

#include <cstdio>

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "LM_Phapi.h"

#define RSCODES_FILE "..\\RsCodes"

namespace {

const size_t kRs9Bytes = 519;
const size_t kRs9Symbols = (kRs9Bytes * 8 + 8) / 9;  // 462, the last of 3 bits

}  // namespace

const RsEncoder& Rs9Encoder() {
    static const RsEncoder e(9, 0x211, 1, 8, false, kRs9Symbols);
    return e;
}
const RsEncoder& Rs10Encoder() {
    static const RsEncoder e(10, 0x409, 1, 8, false, 512);
    return e;
}
const RsEncoder& Rs10Roots0To5Encoder() {
    static const RsEncoder e(10, 0x409, 0, 6, true, 520);
    return e;
}

namespace {

// 9-bit symbols of the inverted little-endian bit stream of 519 bytes; eight
// symbols are nine bytes.
struct Rs9Source {
    // The SSE2 form takes a whole block into the lanes; the portable one
    // meets each lane with its symbol (Get16), which costs fewer operations
    // than building the lanes without vector shifts.
    template <bool V>
    static constexpr bool kLaneBlocks = V;
    const unsigned char* in;
    RS_ALWAYS_INLINE unsigned Sym(size_t i) const {
        const size_t bit = 9 * i;
        const size_t byte = bit >> 3;
        unsigned v = static_cast<uint8_t>(~in[byte]);
        if (byte + 1 < kRs9Bytes) v |= static_cast<unsigned>(static_cast<uint8_t>(~in[byte + 1])) << 8;
        return (v >> (bit & 7)) & 0x1FF;
    }
    // Eight symbols are the 72 bits of nine bytes: symbol k is bits k to k + 8
    // of the 16-bit word of bytes k and k + 1.  Lane j takes symbol 7 - j.
    template <unsigned N, bool V>
    RS_ALWAYS_INLINE rs_detail::Lanes BlockLanes(size_t b) const {
#if RS_HAVE_SSE2
        if constexpr (N == 8 && V) {
            const unsigned char* q = in + 9 * b;
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
            const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 1));
            __m128i w = _mm_unpacklo_epi8(a, c);  // lane k: bytes k and k + 1
            // Lanes in reverse order: lane j holds the word of symbol 7 - j.
            w = _mm_shufflelo_epi16(w, _MM_SHUFFLE(0, 1, 2, 3));
            w = _mm_shufflehi_epi16(w, _MM_SHUFFLE(0, 1, 2, 3));
            w = _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 3, 2));
            // Symbol 7 - j starts at bit 7 - j: shift it up to bit 7 (times
            // 2^j), then down to bit 4, and invert its nine bits.
            w = _mm_mullo_epi16(w, _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128));
            const __m128i nine = _mm_set1_epi16(0x1FF << rs_detail::kLaneShift);
            w = _mm_xor_si128(_mm_and_si128(_mm_srli_epi16(w, 3), nine), nine);
            return reinterpret_cast<rs_detail::Lanes>(w);
        }
#endif
        uint64_t w[2] = {0, 0};
        for (unsigned j = 0; j < N; ++j) w[j / 4] |= static_cast<uint64_t>(Get16Any(b * N + N - 1 - j)) << (16 * (j % 4));
        return rs_detail::MakeLanes(w[0], w[1]);
    }
    RS_ALWAYS_INLINE unsigned Get16Any(size_t i) const { return Sym(i) << rs_detail::kLaneShift; }

    template <unsigned N, unsigned K>
    RS_ALWAYS_INLINE unsigned Get16(size_t b) const {
        if constexpr (N == 8) {
            // Eight symbols are the 72 bits of nine bytes.
            const unsigned char* p = in + 9 * b;
            const uint64_t w = ~bo::GetLE64(p);
            if constexpr (K == 0) return static_cast<unsigned>(w << rs_detail::kLaneShift) & (0x1FFu << rs_detail::kLaneShift);
            if constexpr (K > 0 && K < 7)
                return static_cast<unsigned>(w >> (9 * K - rs_detail::kLaneShift)) & (0x1FFu << rs_detail::kLaneShift);
            return static_cast<unsigned>(((w >> 63) | (static_cast<unsigned>(static_cast<uint8_t>(~p[8])) << 1)) & 0x1FF)
                   << rs_detail::kLaneShift;
        } else {
            return Sym(b * N + K) << rs_detail::kLaneShift;
        }
    }
};

// The chunk code's symbols: the 512 data bytes in swapped pairs (symbol i is
// byte i ^ 1), then spare bytes 1, 0, 3, 2, 5, 4.  Of the 518 symbols the
// encoder's whole blocks of eight are exactly the data bytes (64 blocks);
// the six spare symbols are its last partial block, taken one at a time.
struct ChunkSource {
    template <bool V>
    static constexpr bool kLaneBlocks = true;
    const unsigned char* data;
    const unsigned char* spare;
    RS_ALWAYS_INLINE unsigned Sym(size_t i) const { return i < 512 ? data[i ^ 1] : spare[(i - 512) ^ 1]; }
    template <unsigned N, bool V>
    RS_ALWAYS_INLINE rs_detail::Lanes BlockLanes(size_t b) const {
        if constexpr (N == 8) {
            // Lane k is symbol 8b + 7 - k, data byte 8b + (7 - k) ^ 1: the
            // four 16-bit units of the eight bytes in reverse order.
            uint64_t w = bo::GetLE64(data + 8 * b);
            w = (w >> 32) | (w << 32);
            return rs_detail::SpreadBytes16<V>(((w >> 16) & 0x0000FFFF0000FFFFull) | ((w & 0x0000FFFF0000FFFFull) << 16));
        }
        uint64_t w = 0;  // other encoders (not used)
        for (unsigned k = 0; k < N; ++k) w |= static_cast<uint64_t>(Sym(b * N + N - 1 - k)) << (8 * k);
        return rs_detail::SpreadBytes16<V>(w);
    }
};

// `count` 9-bit symbols, syms[0] first, as a little-endian bit stream,
// inverted, into (9 count + 7) / 8 bytes.
void Rs9PackInverted(const uint32_t* syms, unsigned count, unsigned char* out) {
    uint32_t acc = 0;
    unsigned bits = 0;
    unsigned o = 0;
    for (unsigned i = 0; i < count; ++i) {
        acc |= (syms[i] & 0x1FFu) << bits;
        bits += 9;
        while (bits >= 8) {
            out[o++] = static_cast<unsigned char>(~acc);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) out[o] = static_cast<unsigned char>(~acc);
}

}  // namespace

void EccGenRs9(const unsigned char* in, unsigned char code[9]) {
    uint16_t r[8];
    Rs9Encoder().RemainderFrom(Rs9Source{in}, kRs9Symbols, r);
    const uint32_t packed[8] = {r[7], r[6], r[5], r[4], r[3], r[2], r[1], r[0]};
    Rs9PackInverted(packed, 8, code);
}

int calc_ecc(const unsigned char* in, unsigned char* out) {
    EccGenRs9(in, out + 7);
    return 0;
}

int calc_spare(char flag, int n, const unsigned int* parity, unsigned char* buf) {
    if (n < 1 || n > 4) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, RSCODES_FILE, "Reed-Solomon parity count out of range");
        return 0;
    }
    if (flag == 0) Rs9PackInverted(parity, static_cast<unsigned>(2 * n), buf + kRs9Bytes);
    return 0;
}

int calc_spare(int t, const uint32_t* remainder, unsigned char* sector) {
    return calc_spare(0, t, remainder, sector);
}

void ComputeNFC_ECC_IMX35(const unsigned char* page, unsigned char parity[9], int offset) {
    EccGenRs9(page + offset, parity);
}

void ComputeNFC_ECC_IMX25(const unsigned char* page, unsigned char parity[9], int offset) {
    EccGenRs9(page + offset, parity);
    // One write, so that a debug output routed to the event log gets one line.
    char line[6 + 9 * 4 + 2];
    int n = std::snprintf(line, sizeof line, "ECC : ");
    for (unsigned i = 0; i < 9; ++i) n += std::snprintf(line + n, sizeof line - n, "%2X ", parity[i]);
    std::snprintf(line + n, sizeof line - n, "\n");
    hx_printf("%s", line);
}

void BBMgrRBAQZN14_Calculate_ECC(const unsigned char* data, unsigned char* spare) {
    uint16_t p[8];
    Rs10Encoder().RemainderFrom(ChunkSource{data, spare}, 518, p);
    // p7 .. p0, 10 bits each, most significant first: an 80-bit string held
    // as its top 16 bits and its low 64 bits.
    uint64_t lo = 0;
    for (unsigned j = 0; j < 6; ++j) lo |= static_cast<uint64_t>(p[j]) << (10 * j);
    lo |= static_cast<uint64_t>(p[6] & 0xF) << 60;
    const uint16_t top = static_cast<uint16_t>((p[6] >> 4) | (p[7] << 6));
    bo::PutLE16(spare + 6, top);
    for (unsigned k = 1; k < 5; ++k) bo::PutLE16(spare + 6 + 2 * k, static_cast<uint16_t>(lo >> (64 - 16 * k)));
}

void shm_gen_ecc520(const unsigned char* unit, unsigned char out[8]) {
    // Byte bit k is symbol bit 9 - k: with the reflected encoder each byte is
    // its symbol as it stands, and each parity symbol comes out written bit 0
    // first, as it is stored.
    uint16_t p[6];
    Rs10Roots0To5Encoder().RemainderFrom(rs_detail::ByteSource{unit}, 520, p);
    uint64_t v = 0;
    for (unsigned j = 0; j < 6; ++j) v |= static_cast<uint64_t>(p[j]) << (10 * j);
    bo::PutBE64(out, v);
}

void MixedStyleSectorParity(const unsigned char* sector, unsigned char parity[10]) {
    uint16_t r[8];
    Rs10Encoder().RemainderFrom(rs_detail::ByteSource{sector}, 512, r);
    uint64_t lo = 0;
    for (unsigned j = 0; j < 6; ++j) lo |= static_cast<uint64_t>(r[j]) << (10 * j);
    lo |= static_cast<uint64_t>(r[6] & 0xF) << 60;
    const uint16_t top = static_cast<uint16_t>((r[6] >> 4) | (r[7] << 6));
    bo::PutLE64(parity, lo);
    bo::PutLE16(parity + 8, top);
}
