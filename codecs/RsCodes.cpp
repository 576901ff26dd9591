// The module's Reed-Solomon codes: how each one turns its sector bytes into
// symbols for the shared encoder and packs the parity symbols into bytes.

#include "CodecsReedSolomon.h"

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "LM_Phapi.h"

#define RSCODES_FILE "..\\RsCodes"

const RsEncoder& Rs9Encoder() {
    static const RsEncoder e(9, 0x211, 1, 8);
    return e;
}
const RsEncoder& Rs10Encoder() {
    static const RsEncoder e(10, 0x409, 1, 8);
    return e;
}
const RsEncoder& Rs10Roots0To5Encoder() {
    static const RsEncoder e(10, 0x409, 0, 6);
    return e;
}

namespace {

const size_t kRs9Bytes = 519;
const size_t kRs9Symbols = (kRs9Bytes * 8 + 8) / 9;  // 462, the last of 3 bits

// 9-bit symbols of the inverted little-endian bit stream of 519 bytes.
void Rs9Symbols(const unsigned char* in, uint16_t* sym) {
    size_t k = 0;
    size_t b = 0;
    for (; b + 9 <= kRs9Bytes; b += 9, k += 8) {
        const uint64_t w = ~bo::GetLE64(in + b);
        const unsigned last = static_cast<uint8_t>(~in[b + 8]);
        for (unsigned i = 0; i < 7; ++i) sym[k + i] = static_cast<uint16_t>((w >> (9 * i)) & 0x1FF);
        sym[k + 7] = static_cast<uint16_t>(((w >> 63) | (last << 1)) & 0x1FF);
    }
    // The last 6 bytes: five whole symbols and one of three bits.
    uint64_t w = 0;
    for (unsigned i = 0; b + i < kRs9Bytes; ++i) w |= static_cast<uint64_t>(static_cast<uint8_t>(~in[b + i])) << (8 * i);
    for (; k < kRs9Symbols; ++k, w >>= 9) sym[k] = static_cast<uint16_t>(w & 0x1FF);
}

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

unsigned Reverse10(unsigned v) {
    unsigned r = 0;
    for (unsigned i = 0; i < 10; ++i) r |= ((v >> i) & 1u) << (9 - i);
    return r;
}

// Byte to symbol of the unit code: bit 0 to symbol bit 9, .., bit 7 to bit 2.
struct UnitSymbolTable {
    uint16_t v[256];
    UnitSymbolTable() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned s = 0;
            for (unsigned i = 0; i < 8; ++i) s |= ((b >> i) & 1u) << (9 - i);
            v[b] = static_cast<uint16_t>(s);
        }
    }
};

}  // namespace

void EccGenRs9(const unsigned char* in, unsigned char code[9]) {
    uint16_t sym[kRs9Symbols];
    Rs9Symbols(in, sym);
    uint16_t r[8];
    Rs9Encoder().Remainder(sym, kRs9Symbols, r);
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
    hx_printf("ECC : ");
    for (unsigned i = 0; i < 9; ++i) hx_printf("%2X ", parity[i]);
    hx_printf("\n");
}

void BBMgrRBAQZN14_Calculate_ECC(const unsigned char* data, unsigned char* spare) {
    uint16_t sym[518];
    for (unsigned i = 0; i < 512; i += 2) {
        sym[i] = data[i + 1];
        sym[i + 1] = data[i];
    }
    for (unsigned i = 0; i < 6; i += 2) {
        sym[512 + i] = spare[i + 1];
        sym[513 + i] = spare[i];
    }
    uint16_t p[8];
    Rs10Encoder().Remainder(sym, 518, p);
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
    static const UnitSymbolTable table;
    uint16_t sym[520];
    for (unsigned i = 0; i < 520; ++i) sym[i] = table.v[unit[i]];
    uint16_t p[6];
    Rs10Roots0To5Encoder().Remainder(sym, 520, p);
    uint64_t v = 0;
    for (unsigned j = 0; j < 6; ++j) v |= static_cast<uint64_t>(Reverse10(p[j])) << (10 * j);
    bo::PutBE64(out, v);
}

void MixedStyleSectorParity(const unsigned char* sector, unsigned char parity[10]) {
    uint16_t sym[512];
    for (unsigned i = 0; i < 512; ++i) sym[i] = sector[i];
    uint16_t r[8];
    Rs10Encoder().Remainder(sym, 512, r);
    uint64_t lo = 0;
    for (unsigned j = 0; j < 6; ++j) lo |= static_cast<uint64_t>(r[j]) << (10 * j);
    lo |= static_cast<uint64_t>(r[6] & 0xF) << 60;
    const uint16_t top = static_cast<uint16_t>((r[6] >> 4) | (r[7] << 6));
    bo::PutLE64(parity, lo);
    bo::PutLE16(parity + 8, top);
}
