// The schemes' Hamming codes: each takes the parity set of its bytes from
// EccParitySetGet (or, for blocks of other lengths, from its power-of-two
// pieces) and packs it.

#include <cstring>

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "CodecsCrc.h"
#include "CodecsHamming.h"
#include "HammingPack.h"
#include "LM_Phapi.h"

#define HAMMING_FILE "..\\Hamming"

using hamming::EvenHalf;
using hamming::Invert;
using hamming::OddHalf;

namespace hamming {

SpanSums SumsOfSpan(const unsigned char* data, size_t count) {
    SpanSums sums{0, 0, false};
    size_t offset = 0;
    // Pieces of falling power-of-two sizes from offset 0 each start at a
    // multiple of their own size, so a byte's index is the piece offset OR
    // its index within the piece, and the XOR of indexes splits the same way.
    while (offset < count) {
        const size_t rest = count - offset;
        const size_t piece = rest >= 65536 ? 65536 : size_t(1) << (63 - __builtin_clzll(rest));
        const EccParitySet s = EccParitySetGet(data + offset, piece);
        // (From the column sum: a one-byte piece has no line parities.)
        const bool parity = __builtin_parity(s.column) != 0;
        sums.odd ^= LineOdd(s) ^ (static_cast<uint32_t>(offset) & (0u - static_cast<uint32_t>(parity)));
        sums.column ^= s.column;
        sums.parity ^= parity;
        offset += piece;
    }
    return sums;
}

EccParitySet ParitySetOfSpan(const unsigned char* data, size_t count, unsigned index_bits) {
    const SpanSums sums = SumsOfSpan(data, count);
    const uint32_t index_mask = (uint32_t(1) << index_bits) - 1;
    const uint32_t odd = sums.odd & index_mask;
    const uint32_t even = (odd ^ (index_mask & (0u - static_cast<uint32_t>(sums.parity)))) & index_mask;
    EccParitySet set{0, 0, static_cast<uint8_t>(index_bits), sums.column};
    set.rp = SpreadEven(even) | (SpreadEven(odd) << 1);
    // The column parities of the XOR of all bytes: the parities of its bits
    // 0,2,4,6 / 1,3,5,7 / 0,1,4,5 / 2,3,6,7 / 0-3 / 4-7.
    static const uint8_t kColumnMasks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (unsigned c = 0; c < 6; ++c)
        set.cp = static_cast<uint8_t>(set.cp | (__builtin_parity(sums.column & kColumnMasks[c]) << c));
    return set;
}

}  // namespace hamming

namespace {

inline unsigned CpBit(const EccParitySet& s, unsigned i) { return (s.cp >> i) & 1u; }
inline unsigned RpBit(const EccParitySet& s, unsigned i) { return (s.rp >> i) & 1u; }

// The parity set of 512 bytes of a device with `width` bytes per word: on a
// 16-bit device the two bytes of a word are counted the other way round
// (rp0 and rp1 exchange places).
EccParitySet SetOfWordSector(const unsigned char* sector, unsigned width, unsigned line) {
    if (width != 1 && width != 2) {
        ExcErrorMsg(EXC_BAD_PARAM, static_cast<unsigned short>(line), HAMMING_FILE,
                    "ECC device word size is neither 1 nor 2 bytes");
        return EccParitySet{0, 0, 9, 0};
    }
    return EccParitySetGet(sector, 512, width == 2 ? 1u : 0u);
}

}  // namespace

// ---- QJW table pages ----

unsigned char* NAND_m_Ecc1Calculate(const unsigned char* data, unsigned char* codes, uint32_t length) {
    for (uint32_t m = 0; m < length / 256; ++m) {
        const EccParitySet s = EccParitySetGet(data + 256 * m, 256);
        uint32_t code = OddHalf(s) | (CpBit(s, 0) << 12) | (CpBit(s, 2) << 13);
        const uint32_t check = code & 0x27FEu;  // bits 1-10 and 13
        code |= static_cast<uint32_t>(__builtin_parity(check)) << 15;
        bo::PutLE16(codes, static_cast<uint16_t>(code));
        codes += 2;
    }
    return codes;
}

// ---- SmartMedia and relatives ----

void SmartMediaEcc21(const unsigned char* data, unsigned char* first, unsigned char* second,
                     unsigned char* third) {
    hamming::SmartMediaPack(EccParitySetGet(data, 256), first, second, third);
}

void ECC_Monahans_2_3BByte(const unsigned char* sector, unsigned char* code) {
    // Exchanging the bytes of every pair is counting byte a as a ^ 1.
    for (int h = 0; h < 2; ++h) {
        const EccParitySet s = EccParitySetGet(sector + 256 * h, 256, 1);
        hamming::SmartMediaPack(s, code + 3 * h, code + 3 * h + 1, code + 3 * h + 2);
    }
}

uint32_t DclEccGenerate(const unsigned char* data, unsigned n) {
    const EccParitySet s = hamming::ParitySetOfSpan(data, n, 16);
    return (~s.rp << 6) | Invert(s.cp, 6);
}

namespace {

template <typename T>
void InsertParity(T& value, int odd, int bit, unsigned short line) {
    const int width = static_cast<int>(8 * sizeof(T));
    if (bit < 0 || bit >= width) {
        ExcErrorMsg(EXC_GENERAL, line, HAMMING_FILE, "parity bit location invalid");
        return;
    }
    const uint32_t mask = uint32_t(1) << bit;
    const uint32_t others = static_cast<uint32_t>(value) & ~mask;
    const bool ones_odd = __builtin_parity(others) != 0;
    const bool set = odd ? !ones_odd : ones_odd;
    value = static_cast<T>(set ? (others | mask) : others);
}

}  // namespace

void InsertParityBit(uint32_t& value, int odd, int bit) { InsertParity(value, odd, bit, __LINE__); }
void InsertParityBit(uint16_t& value, int odd, int bit) { InsertParity(value, odd, bit, __LINE__); }

// ---- Even and odd halves ----

uint32_t NANDCalcSwEcc(const unsigned char* data, uint32_t count) {
    const EccParitySet s =
        count == 512 ? EccParitySetGet(data, 512) : hamming::ParitySetOfSpan(data, count, 9);
    return (EvenHalf(s) << 12) | OddHalf(s);
}

void ComputeECC_V1(const unsigned char* page, unsigned char* code, uint32_t /*offset*/) {
    const EccParitySet s = EccParitySetGet(page, 512);
    bo::PutBE16(code, static_cast<uint16_t>(Invert(OddHalf(s), 16)));
    bo::PutBE16(code + 2, static_cast<uint16_t>(Invert(EvenHalf(s), 16)));
}

void GenerateECCandCRC_512(const unsigned char* sector, uint32_t* ecc, unsigned char* crc) {
    const EccParitySet s = EccParitySetGet(sector, 512);
    *ecc = (EvenHalf(s) << 16) | OddHalf(s);
    *crc = static_cast<unsigned char>(Crc16Mcrf4xx(sector, 512));
}

void ECC_Hamming_3BYTE(const unsigned char* sector, unsigned char* out, unsigned width_bytes) {
    const EccParitySet s = SetOfWordSector(sector, width_bytes, __LINE__);
    const uint32_t even = EvenHalf(s), odd = OddHalf(s);
    out[0] = static_cast<unsigned char>(even);
    out[1] = static_cast<unsigned char>(odd);
    out[2] = static_cast<unsigned char>(((odd >> 8) << 4) | ((even >> 8) & 0x0Fu));
}

void GetECCVal(const unsigned char* data, unsigned char* out) {
    const EccParitySet s = EccParitySetGet(data, 512);
    bo::PutLE16(out, static_cast<uint16_t>(EvenHalf(s)));
    bo::PutLE16(out + 2, static_cast<uint16_t>(OddHalf(s)));
}

void make_ecc_256_ECC2(unsigned char* out, const unsigned char* data) {
    const EccParitySet s = EccParitySetGet(data, 256);
    const uint32_t w = (Invert(EvenHalf(s), 11) << 12) | Invert(OddHalf(s), 11);
    out[0] = static_cast<unsigned char>(w >> 16);
    out[1] = static_cast<unsigned char>(w >> 8);
    out[2] = static_cast<unsigned char>(w);
}

void make_ecc_8_ECC2(unsigned char* out, const unsigned char* data) {
    const EccParitySet s = hamming::ParitySetOfSpan(data, 8, 4);
    out[0] = static_cast<unsigned char>(Invert(EvenHalf(s), 7));
    out[1] = static_cast<unsigned char>(Invert(OddHalf(s), 7));
}

void UpdateECCLargeBlk(const unsigned char* main, size_t main_bytes, unsigned char* spare, size_t spare_bytes) {
    if (main_bytes < 2048 || spare_bytes < 64) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, HAMMING_FILE, "Page too small for the 2048-byte spare code");
        return;
    }
    for (unsigned j = 0; j < 8; ++j) {
        const EccParitySet s = EccParitySetGet(main + 256 * j, 256);
        unsigned char* field = spare + 16 * (j / 2) + 8 + 4 * (j % 2);
        bo::PutLE16(field, static_cast<uint16_t>(OddHalf(s)));
        bo::PutLE16(field + 2, static_cast<uint16_t>(EvenHalf(s)));
    }
}

namespace {

// Bit t of the half (odd or even) of a 256-byte chunk that c = 2^t selects.
unsigned HalfBit(const unsigned char* chunk, uint32_t c, bool odd, unsigned short line) {
    if (c == 0 || (c & (c - 1)) != 0 || c > 1024) {
        ExcErrorMsg(EXC_BAD_PARAM, line, HAMMING_FILE, "ECC bit selector is not a power of two up to 1024");
        return 0;
    }
    const EccParitySet s = EccParitySetGet(chunk, 256);
    const uint32_t half = odd ? OddHalf(s) : EvenHalf(s);
    return (half >> __builtin_ctz(c)) & 1u;
}

}  // namespace

unsigned calculate_ecc1(const unsigned char* chunk, uint32_t c) { return HalfBit(chunk, c, true, __LINE__); }
unsigned calculate_ecc2(const unsigned char* chunk, uint32_t c) { return HalfBit(chunk, c, false, __LINE__); }

// ---- 24-bit codes of 512 bytes ----

void MakeECC(const unsigned char* sector, unsigned char* ecc, unsigned word_size) {
    if (word_size != 1 && word_size != 2) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, HAMMING_FILE, "ECC device word size is neither 1 nor 2 bytes");
        return;
    }
    const EccParitySet s = EccParitySetGet(sector, 512);
    const uint32_t cp = s.cp;
    const uint32_t v = word_size == 1 ? (cp << 18) | (s.rp & 0x3FFFFu)
                                      : (RpBit(s, 1) << 23) | (RpBit(s, 0) << 22) | (cp << 16) |
                                            ((s.rp >> 2) & 0xFFFFu);
    const uint32_t code = Invert(v, 24);
    ecc[0] = static_cast<unsigned char>(code >> 4);
    ecc[1] = static_cast<unsigned char>(code >> 12);
    ecc[2] = static_cast<unsigned char>(((code & 0x0Fu) << 4) | ((code >> 20) & 0x0Fu));
}

void ECC_SpareGen(const unsigned char* six, unsigned char* out) {
    for (int i = 0; i < 6; ++i) {
        if (six[i] != 0xFF) {
            ExcErrorMsg(EXC_UNSUPPORTED, __LINE__, HAMMING_FILE, "Spare code of non-erased spare bytes");
            return;
        }
    }
    // Erased bytes: no parity bit set (stored inverted) and no zero bit.
    out[0] = 0xFF;
    out[1] = 0xFF;
    out[2] = 0x00;
}

void BBMgrSORVANE_Calculate_ECC(const unsigned char* data, unsigned char* code) {
    unsigned char plain[3];
    EccGen3Pack(EccParitySetGet(data, 512), plain);
    for (int i = 0; i < 3; ++i) code[i] = static_cast<unsigned char>(~plain[i]);
}

void BBMgr_ADI_XSR_GetECC(const unsigned char* sector, unsigned char* ecc, unsigned word_size) {
    MakeECC(sector, ecc, word_size);
}

void BBMgr_GBBM2_PIA_RFS121_GetECC(const unsigned char* data, unsigned char* out) {
    const EccParitySet s = EccParitySetGet(data, 512);
    unsigned char plain[3];
    EccGen3Pack(s, plain);
    for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>(~plain[i]);
    out[3] = s.DataParity() ? 0xA0 : 0xF0;
}

void ECC_GenM(unsigned char* out, const unsigned char* sector, uint8_t busWidth) {
    if (busWidth == 8) {
        ExcErrorMsg(EXC_UNSUPPORTED, __LINE__, HAMMING_FILE, "8-bit form of the word code is not supported");
        return;
    }
    // Big-endian words: the byte at the even address is the high byte, so
    // "low byte" is index bit 0 set, i.e. the set with that bit complemented.
    const EccParitySet s = EccParitySetGet(sector, 512, 1);
    const uint32_t p = ((s.rp >> 2) & 0xFFFFu) | (static_cast<uint32_t>(s.cp) << 16) | ((s.rp & 3u) << 22);
    const uint32_t code = Invert(p, 24);
    out[0] = static_cast<unsigned char>(code);
    out[1] = static_cast<unsigned char>(code >> 8);
    out[2] = static_cast<unsigned char>(code >> 16);
}

uint32_t tools_calculate_ecc(const unsigned char* bytes, uint32_t n) {
    const unsigned k = n > 4 ? 7 : 2;
    const EccParitySet s = hamming::ParitySetOfSpan(bytes, n, k);
    return (s.rp & ((uint32_t(1) << (2 * k)) - 1)) | (static_cast<uint32_t>(s.cp) << 16);
}

// ---- NFC codes ----

void parity_code(unsigned char value, int bits[9]) {
    int parity = 0;
    for (int i = 0; i < 8; ++i) {
        bits[i] = (value >> i) & 1;
        parity ^= bits[i];
    }
    bits[8] = parity;
}

namespace {

uint32_t NfcPack512(const EccParitySet& s) {
    const uint32_t v = ((s.rp >> 2) & 0xFFFFu) | (static_cast<uint32_t>(s.cp) << 16) | (RpBit(s, 0) << 22) |
                       (RpBit(s, 1) << 23);
    return Invert(v, 24);
}

}  // namespace

uint32_t make_ecc_512byte(const unsigned char* data) { return NfcPack512(EccParitySetGet(data, 512)); }

uint32_t make_ecc_3byte(const unsigned char* data) {
    const EccParitySet s = hamming::ParitySetOfSpan(data, 3, 2);
    const uint32_t v = RpBit(s, 2) | (RpBit(s, 3) << 1) | (static_cast<uint32_t>(s.cp) << 2) | (RpBit(s, 0) << 8) |
                       (RpBit(s, 1) << 9);
    return Invert(v, 10);
}

uint32_t make_ecc_256word(const uint16_t* words) {
    unsigned char bytes[512];
    for (int m = 0; m < 256; ++m) bo::PutLE16(bytes + 2 * m, words[m]);
    return make_ecc_512byte(bytes);
}

// ---- Bit planes of 16-bit words ----

namespace {

// The set of one bit plane of 256 words from the set S of the plane's bits
// taken in place (the data masked to them, each word's low byte counted as
// index bit 0 clear).  A plane byte holds the plane's four bits of the low
// byte in bits 0-3 and those of the high byte in bits 4-7, in order, so
// plane bit p is byte bit 2p' (+ 1 for the odd plane) of the low (p < 4) or
// high byte, p' = p mod 4:
//  - plane line parities over the word index: S's parities of index bits 1-8;
//  - plane cp0 (p = 0, 2, 4, 6: byte bits 0, 4 resp. 1, 5 of both bytes) = S.cp2,
//    cp1 = S.cp3, cp2 (p = 0, 1, 4, 5) = S.cp4, cp3 = S.cp5;
//  - plane cp4 (p = 0-3: the low byte) = S.rp0, cp5 = S.rp1.
EccParitySet PlaneSet(const EccParitySet& s) {
    EccParitySet plane{0, 0, 8, 0};
    plane.rp = (s.rp >> 2) & 0xFFFFu;
    plane.cp = static_cast<uint8_t>(((s.cp >> 2) & 0x0Fu) | ((s.rp & 3u) << 4));
    return plane;
}

}  // namespace

void ECC_Monahans_6BYTE(const unsigned char* sector, unsigned char* code, unsigned char wordSize) {
    if (wordSize != 1 && wordSize != 2) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, HAMMING_FILE, "ECC device word size is neither 1 nor 2 bytes");
        return;
    }
    const unsigned low_byte_xor = wordSize == 2 ? 1u : 0u;
    uint32_t c[2];
    for (int plane = 0; plane < 2; ++plane) {
        const EccParitySet s = PlaneSet(EccParitySetGet(sector, 512, low_byte_xor, plane == 0 ? 0x55 : 0xAA));
        c[plane] = EvenHalf(s) | (OddHalf(s) << 11);
    }
    const uint64_t v = hamming::Interleave(c[0], c[1]);
    for (int i = 0; i < 6; ++i) code[i] = static_cast<unsigned char>(v >> (8 * i));
}

// ---- Fragment codes ----

uint32_t mphalnand_ECCCalculate(const unsigned char* data, uint32_t length) {
    const hamming::SpanSums sums = hamming::SumsOfSpan(data, length & ~3u);
    const unsigned x = sums.column;
    auto bit = [x](unsigned i) { return (x >> i) & 1u; };
    const unsigned c0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
    const unsigned c1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
    const unsigned c2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
    const unsigned c3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    return c0 | (c1 << 1) | (c2 << 2) | (c3 << 3) | (sums.odd << 4);
}
