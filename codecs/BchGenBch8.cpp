// The BCH-8 code over GF(2^13) of the VQQR table pages and its small library
// of free functions (parameter record, field and bit-array operations).  The
// parity itself comes from the shared table-driven encoder.

#include "CodecsBch.h"

namespace {

const uint32_t kPoly = 0x201B;  // x^13 + x^4 + x^3 + x + 1
const uint32_t kOrder = 8191;

// The encoder is looked up once, on the first call, and the reference is kept. BchEncoderFor
// returns null for parameters it refuses, so the dereference relies on these constants naming a
// valid code.
const BchEncoder& Bch8() {
    static const BchEncoder& enc = *BchEncoderFor(13, kPoly, 8, false, BchEncoder::MSB_FIRST);
    return enc;
}

void Pack104(const uint64_t* R, uint8_t* out) {
    // x^103 in bit 7 of byte 0.
    for (int k = 0; k < 13; ++k) {
        // Offsets are multiples of 8, so no byte straddles two words: k = 0 gives bit 96, the top
        // byte from R[1] >> 32, and k = 5 gives bit 56 of R[0].
        const int bit = 8 * (12 - k);
        out[k] = static_cast<uint8_t>(R[bit / 64] >> (bit % 64));
    }
}

}  // namespace

void EccGenBch8(const uint8_t* data, uint8_t* parity) {
    uint64_t R[BchEncoder::MAX_WORDS];
    Bch8().Encode(data, 512, 0, R);
    Pack104(R, parity);
}

namespace bch8 {

const uint8_t _bgenpoly_data[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

// The table is built on the first call and lives in static storage, so callers must not free it.
// Entry v starts at 13 * v.
const uint8_t* EncodeLut() {
    struct Lut {
        uint8_t e[256][13];
        Lut() {
            for (unsigned v = 0; v < 256; ++v) {
                const uint8_t b = static_cast<uint8_t>(v);
                uint64_t R[BchEncoder::MAX_WORDS];
                Bch8().Encode(&b, 1, 0, R);
                Pack104(R, e[v]);
            }
        }
    };
    static const Lut lut;
    return &lut.e[0][0];
}

}  // namespace bch8

int build_bch_encoder(codeparams* p) {
    p->parity_bits = 104;
    p->data_bits = 4096;
    p->code_bytes = 525;
    p->data_bytes = 512;
    p->parity_bytes = 13;
    const uint8_t* g = bch8::_bgenpoly_data;
    for (int w = 0; w < 4; ++w) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) {
            const int i = 4 * w + b;
            // Positions past the 13 coefficient bytes are filled with zeros, so word 0 is
            // 0x15F914E0 and word 3 is 0x23000000.
            v = (v << 8) | (i < 13 ? g[i] : 0u);
        }
        p->genpoly[w] = v;
    }
    p->lut_entries = 256;
    p->lut_entry_bytes = 13;
    p->lut_index_bits = 8;
    p->lut = bch8::EncodeLut();
    return 0;
}

int initialize_BCH(codeparams* p, decparams* /*d*/) {
    p->m = 13;
    p->two_t = 16;
    p->parity_bits = 104;
    p->two_t_plus_1 = 17;
    p->t = 8;
    p->data_bits = 4096;
    p->code_bits = 4200;
    p->flag = 1;
    p->code_bytes = 525;
    p->data_bytes = 512;
    p->parity_bytes = 13;
    p->code_bytes2 = 525;
    p->data_bytes2 = 512;
    build_bch_encoder(p);
    p->field_order = kOrder;
    return 0;
}

// Nothing to release, as p->lut points to static storage.
void free_bch_encoder(codeparams* /*p*/) {}

void bch_compute_checks(const codeparams* p, const uint8_t* data, uint8_t* checks) {
    uint64_t R[BchEncoder::MAX_WORDS];
    // Only the length comes from the record, so data_bytes must be set beforehand; the code and
    // the 13 bytes written are fixed.
    Bch8().Encode(data, p->data_bytes, 0, R);
    Pack104(R, checks);
}

// No tables are needed because the products below are computed bit by bit; the call only confirms
// the one supported field.
int make_gf_tables(int m) { return m == 13 ? 0 : -1; }
int make_gf_explicit(int m) { return m == 13 ? 0 : -1; }
int build_gf(int m) { return m == 13 ? 0 : -1; }
void free_gf_tables() {}

uint32_t gfmul_explicit(uint32_t a, uint32_t b) {
    a &= 0x1FFF;
    b &= 0x1FFF;
    uint32_t p = 0;
    for (int i = 0; i < 13; ++i) {
        if (b & 1u) p ^= a;
        b >>= 1;
        a <<= 1;
        // kPoly includes x^13, so the XOR clears that bit and keeps a below 0x2000: 0x1000 doubled
        // is 0x2000, which becomes 0x1B.
        if (a & 0x2000) a ^= kPoly;
    }
    return p;
}

uint32_t gfpow_explicit(uint32_t a, int i) {
    int e = i % static_cast<int>(kOrder);
    // The remainder keeps the sign of i, so negative exponents are wrapped: -1 becomes 8190, the
    // inverse of a nonzero a.
    if (e < 0) e += static_cast<int>(kOrder);
    if (e == 0) return 1;
    uint32_t result = 1, base = a & 0x1FFF;
    for (unsigned n = static_cast<unsigned>(e); n; n >>= 1) {
        if (n & 1u) result = gfmul_explicit(result, base);
        base = gfmul_explicit(base, base);
    }
    return result;
}

uint32_t alphapower_explicit(int i) { return gfpow_explicit(2, i); }

void xor_chunks_n(const uint8_t* a, const uint8_t* b, uint8_t* out, int bits) {
    const int bytes = bits > 0 ? (bits + 7) / 8 : 0;
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

void shift_chunkarray_left(const uint8_t* src, int shift, uint8_t* dst, int bits) {
    const int bytes = bits > 0 ? (bits + 7) / 8 : 0;
    if (shift < 0) shift = 0;
    const int whole = shift / 8, part = shift % 8;
    // Ascending order allows dst to equal src, since each step reads only bytes at i or later. A
    // shift of 11 gives dst[0] = src[1] << 3 | src[2] >> 5.
    for (int i = 0; i < bytes; ++i) {
        const int s = i + whole;
        unsigned v = s < bytes ? static_cast<unsigned>(src[s]) << part : 0u;
        if (part && s + 1 < bytes) v |= static_cast<unsigned>(src[s + 1]) >> (8 - part);
        dst[i] = static_cast<uint8_t>(v);
    }
}

void shift_chunkarray_left_limited(const uint8_t* src, int shift, uint8_t* dst, int bits) {
    if (shift <= 0) return;  // nothing changes, dst included
    // Only the shift modulo 8 is applied: 11 moves by 3 bits, and 8 copies src unchanged.
    shift_chunkarray_left(src, shift & 7, dst, bits);
}
