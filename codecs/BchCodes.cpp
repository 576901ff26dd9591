// The BCH codes of the schemes, each a thin function on the shared encoder:
// which generator, which bit order and transform, which packing.

#include <cstring>

#include "ByteOrder.h"
#include "CodecsBch.h"

namespace {

const uint32_t kPoly13 = 0x201B;      // x^13 + x^4 + x^3 + x + 1
const uint32_t kPoly13Alt = 0x2E91;   // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
const uint32_t kPoly13Icera = 0x25AF; // x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1
const uint32_t kPoly14 = 0x5803;      // x^14 + x^12 + x^11 + x + 1

typedef uint64_t Wide[BchEncoder::MAX_WORDS];

const BchEncoder& Code(unsigned m, uint32_t poly, unsigned t, BchEncoder::BitOrder order, bool x1 = false) {
    // Every fixed code here is valid; a null would be a fault of this file.
    return *BchEncoderFor(m, poly, t, x1, order);
}

// r bits of R, x^(r-1) first, most significant bit first, into bytes; the
// bits after the r-th 0.
void PackMsbFirst(const uint64_t* R, int r, uint8_t* out, int bytes) {
    // Move R up so that x^(r-1) sits at bit 8 bytes - 1.
    const int up = 8 * bytes - r;
    Wide v = {0};
    const int words = (8 * bytes + 63) / 64;
    for (int w = words - 1; w >= 0; --w) {
        const int src = w - up / 64;
        uint64_t x = 0;
        if (src >= 0 && src < BchEncoder::MAX_WORDS) x = R[src] << (up % 64);
        if (up % 64 && src - 1 >= 0 && src - 1 < BchEncoder::MAX_WORDS) x |= R[src - 1] >> (64 - up % 64);
        v[w] = x;
    }
    for (int k = 0; k < bytes; ++k) {
        const int bit = 8 * (bytes - 1 - k);
        out[k] = static_cast<uint8_t>(v[bit / 64] >> (bit % 64));
    }
}

// The r bits of R reversed: bit q of the result = coefficient of x^(r-1-q).
void Reverse(const uint64_t* R, int r, uint64_t* out) {
    const int W = (r + 63) / 64;
    Wide rev = {0};
    for (int w = 0; w < W; ++w) {
        uint64_t x = __builtin_bswap64(R[w]);
        x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
        x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
        x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
        rev[W - 1 - w] = x;  // bit q of rev: coefficient of x^(64 W - 1 - q)
    }
    const int down = 64 * W - r;
    for (int w = 0; w < BchEncoder::MAX_WORDS; ++w) {
        if (w >= W) {
            out[w] = 0;
        } else if (down == 0) {
            out[w] = rev[w];
        } else {
            out[w] = (rev[w] >> down) | (w + 1 < W ? rev[w + 1] << (64 - down) : 0);
        }
    }
}

// Both i.MX51 codes: words little-endian, most significant bit first, bits
// inverted in and out, padded with ones to whole words.
void Mx51Code(const BchEncoder& enc, const uint8_t* data, size_t n, uint8_t* code, int code_bytes) {
    Wide R;
    enc.Encode(data, n, BchEncoder::INVERT | BchEncoder::SWAP16, R);
    const int r = enc.Degree();
    uint8_t msb[BchEncoder::MAX_DEGREE / 8 + 2];
    PackMsbFirst(R, r, msb, code_bytes);
    // Invert the r parity bits, set the padding bits.
    for (int k = 0; k < code_bytes; ++k) msb[k] = static_cast<uint8_t>(~msb[k]);
    // msb holds the words most significant byte first; store each little-endian.
    for (int k = 0; k + 1 < code_bytes; k += 2) {
        code[k] = msb[k + 1];
        code[k + 1] = msb[k];
    }
}

}  // namespace

void ECC_Skip_MX51_14BYTE(const uint8_t* data, uint8_t* code) {
    static const BchEncoder& enc = Code(13, kPoly13, 8, BchEncoder::MSB_FIRST);
    Mx51Code(enc, data, 524, code, 14);
}

void ECC_Skip_iMX51_8BYTE(const uint8_t* data, uint8_t* code) {
    static const BchEncoder& enc = Code(13, kPoly13, 4, BchEncoder::MSB_FIRST);
    Mx51Code(enc, data, 520, code, 8);
}

uint32_t BchFieldPolynomial(int m) {
    // Primitive polynomials, with their x^m term.
    static const uint32_t polys[17] = {0,      0,      0x7,    0xB,    0x13,   0x25,   0x43,   0x83,  0x11D,
                                       0x211,  0x409,  0x805,  0x1053, 0x201B, 0x5803, 0x8003, 0x1100B};
    return m >= 0 && m <= 16 ? polys[m] : 0;
}

namespace {

// The code of the general encoders, the last one asked for kept at hand so
// that a run of sectors of one code does not look it up each time.
const BchEncoder* GeneralCode(int m, int t) {
    static thread_local int last_m = 0, last_t = 0;
    static thread_local const BchEncoder* last = nullptr;
    if (m == last_m && t == last_t) return last;
    last = BchEncoderFor(static_cast<unsigned>(m), BchFieldPolynomial(m), static_cast<unsigned>(t), false, BchEncoder::MSB_FIRST);
    last_m = m;
    last_t = t;
    return last;
}

}  // namespace

int bch_ecc(const uint8_t* data, int length, uint8_t* parity, int m, int t) {
    if (length < 0 || t <= 0 || m < 2 || m > 16) return -1;
    const BchEncoder* enc = GeneralCode(m, t);
    if (!enc) return -1;
    const int r = enc->Degree();
    if (8ll * length > (1ll << m) - 1 - r) return -1;
    Wide R;
    enc->Encode(data, static_cast<size_t>(length), 0, R);
    const int bytes = (r + 7) / 8;
    PackMsbFirst(R, r, parity, bytes);
    return bytes;
}

void BCH_4bits_m13(const unsigned char* data, unsigned char* code, int data_length, int code_length) {
    static const BchEncoder& enc = Code(13, kPoly13Alt, 4, BchEncoder::MSB_FIRST);
    if (code_length <= 0) return;
    std::memset(code, 0, static_cast<size_t>(code_length));
    Wide R;
    enc.Encode(data, data_length > 0 ? static_cast<size_t>(data_length) : 0, 0, R);
    uint8_t packed[7];
    PackMsbFirst(R, 52, packed, 7);
    std::memcpy(code, packed, static_cast<size_t>(code_length < 7 ? code_length : 7));
}

int CalculateECC(const uint8_t* data, uint8_t* parity, int m, int n, int k, int t, int data_bytes, int parity_bytes) {
    if (m < 2 || m > 16 || t <= 0 || data_bytes < 0 || parity_bytes < 0) return -1;
    const BchEncoder* enc = GeneralCode(m, t);
    if (!enc) return -1;
    const int r = enc->Degree();
    if (k != 8 * data_bytes || n - k != r || n > (1 << m) - 1 || 8 * parity_bytes < r) return -1;
    Wide R;
    enc->Encode(data, static_cast<size_t>(data_bytes), 0, R);
    std::memset(parity, 0, static_cast<size_t>(parity_bytes));
    PackMsbFirst(R, r, parity, (r + 7) / 8);
    return 0;
}

void nand_calculate_ecc_BRCM_bch(const uint8_t* data, uint8_t* parity) {
    static const BchEncoder& enc = Code(14, kPoly14, 4, BchEncoder::MSB_FIRST);
    Wide R;
    enc.Encode(data, 521, 0, R);
    PackMsbFirst(R, 56, parity, 7);
}

void enc_reg(int length, const uint8_t* data, uint8_t* parity) {
    static const BchEncoder& enc = Code(13, kPoly13, 4, BchEncoder::MSB_FIRST, true);
    Wide R;
    enc.Encode(data, length > 0 ? static_cast<size_t>(length) : 0, 0, R);
    PackMsbFirst(R, 53, parity, 7);
}

void enc_mult(uint8_t v, uint8_t* out) {
    static const BchEncoder& enc = Code(13, kPoly13, 4, BchEncoder::MSB_FIRST, true);
    Wide R;
    enc.Encode(&v, 1, 0, R);
    PackMsbFirst(R, 53, out, 7);
}

void Ecc_13B_BCH(const uint8_t* data, uint8_t* parity, int length) {
    static const BchEncoder& enc = Code(13, kPoly13, 8, BchEncoder::LSB_FIRST);
    BchEncoder::State s;
    enc.Reset(s);
    if (length >= 515) {
        enc.Update(s, data, 512, BchEncoder::SWAP16);
        enc.UpdateByte(s, data[514]);
        enc.UpdateByte(s, data[513]);
        enc.UpdateByte(s, data[512]);
        enc.Update(s, data + 515, static_cast<size_t>(length - 515));
    } else if (length > 0) {
        uint8_t work[515] = {0};
        std::memcpy(work, data, static_cast<size_t>(length));
        for (int i = 0; i < 512; i += 2) {
            const uint8_t b = work[i];
            work[i] = work[i + 1];
            work[i + 1] = b;
        }
        const uint8_t b = work[512];
        work[512] = work[514];
        work[514] = b;
        enc.Update(s, work, static_cast<size_t>(length));
    }
    Wide R;
    enc.Remainder(s, R);
    for (int k = 0; k < 13; ++k) parity[k] = static_cast<uint8_t>(R[(8 * k) / 64] >> ((8 * k) % 64));
}

namespace {

const BchEncoder& IceraCode() {
    static const BchEncoder& enc = Code(13, kPoly13Icera, 4, BchEncoder::LSB_FIRST);
    return enc;
}

// R of the Icera register form: bit q = coefficient of x^(51 - q).
void IceraWords(const uint64_t* R, uint32_t* parity) {
    Wide rev;
    Reverse(R, 52, rev);
    parity[0] = static_cast<uint32_t>(rev[0]);
    parity[1] = static_cast<uint32_t>(rev[0] >> 32);
}

const bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace

void CalculateParity(const uint32_t* words, int length, uint32_t* parity) {
    const BchEncoder& enc = IceraCode();
    BchEncoder::State s;
    enc.Reset(s);
    if (length > 0) {
        // Each word from bit 0 up: its little-endian bytes, each from bit 0.
        const unsigned flags = kHostLittleEndian ? 0u : unsigned(BchEncoder::SWAP32);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
        if (8ll * length < 8139) {
            enc.Update(s, bytes, 4 * ((static_cast<size_t>(length) + 3) / 4), flags);
        } else {
            // 254 whole words and bits 0 to 10 of the next.
            enc.Update(s, bytes, 4 * 254, flags);
            const uint32_t w = words[254];
            enc.UpdateByte(s, static_cast<uint8_t>(w));
            enc.UpdateBits(s, static_cast<uint8_t>(w >> 8), 3);
        }
    }
    Wide R;
    enc.Remainder(s, R);
    IceraWords(R, parity);
}

int Calculate4bitECC(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes, unsigned data_width) {
    if (page_bytes % 4 != 0 || (data_width != 8 && data_width != 16)) return -1;
    const uint32_t fragments = page_bytes / 528;
    if (fragments == 0) return 0;
    if (uint64_t(main_bytes) + 16ull * (fragments - 1) + 16 > page_bytes) return -1;
    const BchEncoder& enc = IceraCode();
    const unsigned flags = data_width == 16 ? unsigned(BchEncoder::SWAP16) : 0u;
    const uint32_t flip = data_width == 16 ? 1u : 0u;  // device byte k is page byte k ^ flip
    for (uint32_t f = 0; f < fragments; ++f) {
        Wide R;
        enc.Encode(page + 528 * f, f + 1 == fragments ? 520 : 528, flags, R);
        uint32_t parity[2];
        IceraWords(R, parity);
        uint8_t bytes[8];
        bo::PutLE32(bytes, parity[0]);
        bo::PutLE32(bytes + 4, parity[1]);
        const uint32_t at = main_bytes + 16 * f + 8;
        for (uint32_t i = 0; i < 8; ++i) page[(at + i) ^ flip] = bytes[i];
    }
    return 0;
}

void make_ecc_512_4bit_v31(uint8_t* sector) {
    static const BchEncoder& enc = Code(13, kPoly13, 4, BchEncoder::LSB_FIRST);
    Wide R, rev;
    enc.Encode(sector, 520, 0, R);
    Reverse(R, 52, rev);  // bit q: position 4160 + q
    for (int k = 0; k < 6; ++k) sector[520 + k] = static_cast<uint8_t>(rev[0] >> (8 * k));
    sector[526] = static_cast<uint8_t>((sector[526] & 0xF0) | ((rev[0] >> 48) & 0x0F));
}

void TransferByteToBitStream(const uint8_t* sector, char* bitStream) {
    for (int i = 0; i < 528; ++i)
        for (int j = 0; j < 8; ++j) bitStream[4223 - (8 * i + j)] = static_cast<char>((sector[i] >> j) & 1);
}

void TransferBitStreamToByte(const char* bitStream, uint8_t* sector) {
    for (int i = 0; i < 528; ++i) {
        unsigned v = 0;
        for (int j = 0; j < 8; ++j) v |= static_cast<unsigned>(bitStream[4223 - (8 * i + j)] & 1) << j;
        sector[i] = static_cast<uint8_t>(v);
    }
}

void BCHECC_Encode(char* bitStream) {
    uint8_t sector[528];
    TransferBitStreamToByte(bitStream, sector);
    make_ecc_512_4bit_v31(sector);
    // Parity x^j: position 4211 - j, entry 12 + j.
    for (int j = 0; j < 52; ++j) {
        const int p = 4211 - j;
        bitStream[12 + j] = static_cast<char>((sector[p / 8] >> (p % 8)) & 1);
    }
}
