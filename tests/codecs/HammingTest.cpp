// The schemes' Hamming codes: worked examples, each code against a bit-by-bit
// model of its definition on random data, linearity, and that every single
// flipped data bit gives its own nonzero syndrome (so a reader can locate it).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "sim/SimProgrammer.h"

namespace {

// Puts each code function beside a slow model of its definition and compares their output bytes.
// Most models are lists of bit names, which Named turns into bytes by way of ModelRp, ModelCp and
// ModelParity; codes that don't fit such a list have a model function of their own. Rows() ties
// function, model and input size together, and three tests walk that table for equality, linearity
// and distinct syndromes, so a new row gets all three checks. The remaining tests fix known
// outputs, the handling of leftover bytes, the parity-bit helpers and the errors raised for bad
// arguments.
typedef std::vector<unsigned char> Bytes;

// ---- The model: parities straight from their definitions ----

// Line parity rp(idx) of n bytes, the byte index taken modulo 2^k and then
// XORed with xr: rp(2j) covers the bytes whose index has bit j clear,
// rp(2j + 1) those with it set.
int ModelRp(const unsigned char* d, size_t n, unsigned k, unsigned xr, unsigned idx) {
    // idx holds both parts: rp11 has j = 5 and want = 1, so it covers the bytes whose index bit 5
    // is set.
    const unsigned j = idx / 2, want = idx % 2;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        // The mask folds longer input back onto 2^k indexes: with k = 9, byte 512 counts as index
        // 0 again. The XOR comes after the fold, so xr = 1 exchanges the roles of rp0 and rp1.
        const unsigned index = (static_cast<unsigned>(i) & ((1u << k) - 1)) ^ xr;
        if (((index >> j) & 1u) != want) continue;
        for (int b = 0; b < 8; ++b) v ^= (d[i] >> b) & 1;
    }
    return v;
}

int ModelCp(const unsigned char* d, size_t n, unsigned c) {
    // cp(c) takes the same bit positions from every byte, so neither the byte order nor k matters
    // here: cp3, with mask 0xCC, covers bits 2, 3, 6 and 7.
    static const unsigned masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    int v = 0;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b)
            if ((masks[c] >> b) & 1) v ^= (d[i] >> b) & 1;
    return v;
}

// This equals rp0 XOR rp1, because each byte is covered by exactly one of the two.
int ModelParity(const unsigned char* d, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) v ^= (d[i] >> b) & 1;
    return v;
}

// A code written as its bits, most significant first (byte 0 bit 7 first for
// byte codes): "rpN", "cpN", "P" (parity of all bits), "0", "1"; with
// `inverted` every rp, cp and P bit is complemented, constants are not.  The
// result is the bits as bytes, first bit in bit 7 of byte 0.
Bytes Named(const std::string& names, const unsigned char* d, size_t n, unsigned k, unsigned xr, bool inverted) {
    // Names are split at white space, so double or trailing blanks in a list do no harm.
    std::istringstream in(names);
    std::string name;
    std::vector<int> bits;
    while (in >> name) {
        int v;
        // Constants leave the loop body early, which keeps them out of the inversion further down.
        if (name == "0" || name == "1") {
            bits.push_back(name == "1");
            continue;
        }
        if (name == "P")
            v = ModelParity(d, n);
        else if (name.compare(0, 2, "rp") == 0)
            v = ModelRp(d, n, k, xr, static_cast<unsigned>(std::stoi(name.substr(2))));
        else if (name.compare(0, 2, "cp") == 0)
            v = ModelCp(d, n, static_cast<unsigned>(std::stoi(name.substr(2))));
        else
            throw std::runtime_error("bad bit name " + name);
        bits.push_back(inverted ? !v : v);
    }
    // A forgotten name would shift all later bits; a list that doesn't fill whole bytes is
    // therefore an error instead of being padded.
    if (bits.size() % 8 != 0) throw std::runtime_error("code not whole bytes: " + names);
    Bytes out(bits.size() / 8, 0);
    // Name 0 lands in bit 7 of byte 0, name 10 in byte 1 at 0x80 >> 2 = 0x20.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    return out;
}

// Gives integer results the same form as the byte codes, highest byte first: BE(0xB00B, 4) is 00
// 00 B0 0B. Bits above the requested bytes are dropped.
Bytes BE(uint64_t v, int bytes) {
    Bytes out(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) out[static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
    return out;
}

// The first argument is taken by value, so the caller's vector stays as it was.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes of a 16-bit little-endian field written with the named bits of
// its value (most significant first).
Bytes NamedLE16(const std::string& names, const unsigned char* d, size_t n, unsigned k, unsigned xr, bool inv) {
    // The list must name exactly 16 bits, since only the two bytes be[0] and be[1] are used.
    const Bytes be = Named(names, d, n, k, xr, inv);
    return {be[1], be[0]};
}

// The even and odd halves, most significant bit first, for k index bits.
std::string EvenNames(unsigned k) {
    // Counts j downwards so that the highest index bit comes first. For k = 9 this gives rp16,
    // rp14 down to rp0, then cp4 cp2 cp0: 12 names, or k + 3 in general.
    std::string s;
    for (int j = static_cast<int>(k) - 1; j >= 0; --j) s += "rp" + std::to_string(2 * j) + " ";
    return s + "cp4 cp2 cp0";
}
std::string OddNames(unsigned k) {
    // Each name stands at the same place as its partner in EvenNames, so the two halves of a pair
    // keep a fixed distance in every code built from both lists.
    std::string s;
    for (int j = static_cast<int>(k) - 1; j >= 0; --j) s += "rp" + std::to_string(2 * j + 1) + " ";
    return s + "cp5 cp3 cp1";
}

// 24 names, so three whole bytes: rp0 to rp7, rp8 to rp15, then the column parities above rp17 and
// rp16.
const char* const kEccGen3Names =
    "rp7 rp6 rp5 rp4 rp3 rp2 rp1 rp0 rp15 rp14 rp13 rp12 rp11 rp10 rp9 rp8 cp5 cp4 cp3 cp2 cp1 cp0 rp17 rp16";
// Only 22 names, as 256 bytes have no rp16 and rp17. Named accepts whole bytes only, so users of
// this list add two constant bits.
const char* const kSmartMediaNames =
    "rp15 rp14 rp13 rp12 rp11 rp10 rp9 rp8 rp7 rp6 rp5 rp4 rp3 rp2 rp1 rp0 cp5 cp4 cp3 cp2 cp1 cp0";

// ECC_GenM from its own definition: 256 big-endian words, P bits by word
// index and bit position.
Bytes ModelGenM(const unsigned char* b) {
    // Bits 0 to 15 of p are eight pairs for the word index and bits 16 to 23 are four pairs for
    // the bit position within the word.
    uint32_t p = 0;
    for (unsigned w = 0; w < 256; ++w) {
        // The byte at the lower address is the high half of the word, so bit 0 of the word is bit
        // 0 of the second byte.
        const unsigned word = b[2 * w] * 256u + b[2 * w + 1];
        for (unsigned i = 0; i < 16; ++i) {
            if (((word >> i) & 1u) == 0) continue;
            // Every set bit toggles one side of each pair. Word 0, bit 0 toggles the even side of
            // all twelve, giving 0x555555 and 0xAAAAAA after the complement.
            for (unsigned k = 0; k < 8; ++k) p ^= 1u << (2 * k + ((w >> k) & 1u));
            for (unsigned k = 0; k < 4; ++k) p ^= 1u << (16 + 2 * k + ((i >> k) & 1u));
        }
    }
    // The complement would also set bits 24 to 31; the mask keeps the 24 that belong to the code.
    p = ~p & 0xFFFFFF;
    return {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p >> 16)};
}

// ECC_Monahans_6BYTE from its own definition: words, planes, the 22-bit C of
// each plane, interleaved.
Bytes ModelMonahans6(const unsigned char* s, int word_size) {
    uint32_t c[2] = {0, 0};
    for (int plane = 0; plane < 2; ++plane) {
        unsigned char bytes[256];
        for (int j = 0; j < 256; ++j) {
            // Word size 1 reads each byte pair with the low byte first, the other size with the
            // high byte first.
            const unsigned w = word_size == 1 ? s[2 * j] + 256u * s[2 * j + 1] : 256u * s[2 * j] + s[2 * j + 1];
            unsigned v = 0;
            // Plane 0 collects the even bits of the word and plane 1 the odd ones: bit 2p + plane
            // becomes bit p of the plane's byte, so 256 words give 256 bytes for each plane.
            for (int p = 0; p < 8; ++p) v |= ((w >> (2 * p + plane)) & 1u) << p;
            bytes[j] = static_cast<unsigned char>(v);
        }
        // C holds the even parities in bits 0 to 10 (three column, eight line) and the odd ones in
        // bits 11 to 21 in the same order, so the two halves of a pair lie 11 bits apart.
        uint32_t C = 0;
        const int cps_even[3] = {0, 2, 4}, cps_odd[3] = {1, 3, 5};
        for (int i = 0; i < 3; ++i) C |= static_cast<uint32_t>(ModelCp(bytes, 256, cps_even[i])) << i;
        for (int i = 0; i < 8; ++i) C |= static_cast<uint32_t>(ModelRp(bytes, 256, 8, 0, 2 * i)) << (3 + i);
        for (int i = 0; i < 3; ++i) C |= static_cast<uint32_t>(ModelCp(bytes, 256, cps_odd[i])) << (11 + i);
        for (int i = 0; i < 8; ++i) C |= static_cast<uint32_t>(ModelRp(bytes, 256, 8, 0, 2 * i + 1)) << (14 + i);
        c[plane] = C;
    }
    // Bit i of plane 0 goes to bit 2i and that of plane 1 to bit 2i + 1. Two times 22 bits make
    // 44, so the top four bits of the sixth byte stay 0.
    uint64_t v = 0;
    for (int i = 0; i < 22; ++i)
        v |= (static_cast<uint64_t>((c[0] >> i) & 1u) << (2 * i)) | (static_cast<uint64_t>((c[1] >> i) & 1u) << (2 * i + 1));
    Bytes out(6);
    for (int i = 0; i < 6; ++i) out[static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    return out;
}

// DclEccGenerate as its algorithm reads: B, C, A and the bit merge.
uint32_t ModelDcl(const unsigned char* d, unsigned n) {
    // Starting from all ones gives the complemented parities directly, with no inversion at the
    // end.
    uint32_t B = 0xFFFFFFFF, C = 0xFFFFFFFF, A = 0xFF;
    static const unsigned masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (unsigned i = 0; i < n; ++i) {
        // A byte with an even number of set bits cancels itself in every line parity, so only odd
        // ones count. Their index goes into B, whose bit j is the odd parity rp(2j+1), and its
        // complement into C, which gathers the even ones.
        if (__builtin_popcount(d[i]) & 1) {
            B ^= i;
            C ^= ~i;
        }
        for (unsigned c = 0; c < 6; ++c) A ^= static_cast<uint32_t>(__builtin_popcount(d[i] & masks[c]) & 1) << c;
    }
    uint32_t merged = 0;
    // Bit j of C lands at 2j and bit j of B at 2j + 1, which restores the order rp0, rp1, rp2 and
    // so on.
    for (unsigned j = 0; j < 16; ++j) merged |= (((C >> j) & 1u) << (2 * j)) | (((B >> j) & 1u) << (2 * j + 1));
    // The six column bits take the low end. The shift stays within 32 bits, so the top six bits of
    // merged fall away and rp0 to rp25 remain.
    return (merged << 6) | (A & 0x3F);
}

// The QJW page code from the bit numbers 8 x offset + bit.
uint16_t ModelQjw(const unsigned char* d) {
    uint32_t numbers = 0, b12 = 0, b13 = 0;
    for (unsigned i = 0; i < 2048; ++i) {
        if (((d[i / 8] >> (i % 8)) & 1u) == 0) continue;
        // XORing the numbers of all set bits leaves a position code: flipping bit i of the data
        // changes this part by exactly i. For "abc" the numbers 0, 5, 6, 9, 13, 14, 16, 17, 21, 22
        // combine to 11.
        numbers ^= i;
        const unsigned bit = i % 8;
        if (bit == 0 || bit == 2 || bit == 4 || bit == 6) b12 ^= 1;
        if (bit == 0 || bit == 1 || bit == 4 || bit == 5) b13 ^= 1;
    }
    // Bits 11 and 14 stay 0. For "abc" both b12 and b13 are 1, giving 0x300B so far.
    uint32_t code = (numbers & 0x7FF) | (b12 << 12) | (b13 << 13);
    uint32_t b15 = b13;
    // The top bit is the XOR of b13 and bits 1 to 10 of the code; bit 0 and b12 are left out. For
    // 0x300B that is 1 ^ 1 ^ 1 = 1, so the result is 0xB00B, stored as 0B B0.
    for (int k = 1; k <= 10; ++k) b15 ^= (code >> k) & 1u;
    return static_cast<uint16_t>(code | (b15 << 15));
}

uint32_t ModelFragment(const unsigned char* d, uint32_t length) {
    unsigned x = 0, b = 0;
    // Only whole groups of four bytes are coded: 530 bytes count as 528 and 3 bytes as none.
    for (uint32_t i = 0; i < length / 4 * 4; ++i) {
        x ^= d[i];
        // b becomes the XOR of the indexes of all bytes with odd parity, so one flipped bit
        // changes it by its byte's index.
        if (__builtin_popcount(d[i]) & 1) b ^= i;
    }
    auto bit = [x](int i) { return (x >> i) & 1u; };
    // A flip in bit 0 to 7 changes c3..c0 by D, 7, C, A, 6, 9, 5 and 3. These are all different
    // and none is zero, so the four bits are enough to tell which bit it was.
    const unsigned c0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7), c1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7),
                   c2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6), c3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    // For "abcd" the column XOR is 0x04, which gives C, and bytes 0, 1 and 3 have odd parity, so b
    // = 0 ^ 1 ^ 3 = 2. The result is 0x2C.
    return c0 | (c1 << 1) | (c2 << 2) | (c3 << 3) | (b << 4);
}

// ---- The codes under test, one row each ----

struct CodeRow {
    const char* name;
    // Tests allocate exactly this many bytes, so neither function of a row may read beyond them.
    size_t input;  // data bytes
    std::function<Bytes(const unsigned char*)> code;
    std::function<Bytes(const unsigned char*)> model;
    // False where two flips share a syndrome or a flip leaves the code unchanged; the syndrome
    // test skips such rows.
    bool locates;  // every single-bit flip has its own syndrome
};

std::vector<CodeRow> Rows() {
    std::vector<CodeRow> rows;
    rows.push_back({"NAND_m_Ecc1Calculate", 512,
                    [](const unsigned char* d) {
                        // The buffer is longer than the result and filled with EE. The model ends
                        // in EE EE as well, so a write past the fourth byte is noticed.
                        Bytes out(6, 0xEE);
                        unsigned char* end = NAND_m_Ecc1Calculate(d, out.data(), 512);
                        EXPECT_EQ(out.data() + 4, end);
                        return out;
                    },
                    [](const unsigned char* d) {
                        // One 16-bit code for each 256-byte piece, stored low byte first.
                        const uint16_t a = ModelQjw(d), b = ModelQjw(d + 256);
                        return Bytes{static_cast<unsigned char>(a), static_cast<unsigned char>(a >> 8),
                                     static_cast<unsigned char>(b), static_cast<unsigned char>(b >> 8), 0xEE, 0xEE};
                    },
                    true});
    rows.push_back({"SmartMediaEcc21", 256,
                    [](const unsigned char* d) {
                        // The three result bytes are passed as separate pointers, in the order in
                        // which they are compared.
                        Bytes out(3);
                        SmartMediaEcc21(d, &out[0], &out[1], &out[2]);
                        return out;
                    },
                    [](const unsigned char* d) { return Named(std::string(kSmartMediaNames) + " 1 1", d, 256, 8, 0, true); },
                    true});
    rows.push_back({"ECC_Monahans_2_3BByte", 512,
                    [](const unsigned char* d) {
                        Bytes out(6);
                        ECC_Monahans_2_3BByte(d, out.data());
                        return out;
                    },
                    [](const unsigned char* d) {
                        // Each half with the bytes of every pair exchanged.
                        Bytes swapped(d, d + 512);
                        // Exchanging the bytes of each pair before coding has the same effect as
                        // XORing the index with 1.
                        for (size_t i = 0; i < 512; i += 2) std::swap(swapped[i], swapped[i + 1]);
                        const std::string names = std::string(kSmartMediaNames) + " 1 1";
                        return Concat(Named(names, swapped.data(), 256, 8, 0, true),
                                      Named(names, swapped.data() + 256, 256, 8, 0, true));
                    },
                    true});
    // 300 is included because it is not a power of two: the last index is then 299 and the line
    // parities cover unequal numbers of bytes.
    for (unsigned n : {512u, 256u, 300u}) {
        // The lambdas capture n by value because they are kept in the row and run long after this
        // loop variable is gone.
        rows.push_back({n == 512 ? "DclEccGenerate 512" : n == 256 ? "DclEccGenerate 256" : "DclEccGenerate 300", n,
                        [n](const unsigned char* d) { return BE(DclEccGenerate(d, n), 4); },
                        [n](const unsigned char* d) { return BE(ModelDcl(d, n), 4); }, true});
    }
    for (uint32_t n : {512u, 256u, 3u, 1024u}) {
        rows.push_back({n == 512 ? "NANDCalcSwEcc 512" : n == 256 ? "NANDCalcSwEcc 256" : n == 3 ? "NANDCalcSwEcc 3"
                                                                                                 : "NANDCalcSwEcc 1024",
                        n, [n](const unsigned char* d) { return BE(NANDCalcSwEcc(d, n), 4); },
                        [n](const unsigned char* d) {
                            // The model uses nine index bits for every length. With 3 bytes the
                            // higher index bits are 0 throughout, so those even parities equal the
                            // parity of all data and the odd ones are 0.
                            return Named("0 0 0 0 0 0 0 0 " + EvenNames(9) + " " + OddNames(9), d, n, 9, 0, false);
                        },
                        n != 1024});
    }
    rows.push_back({"ComputeECC_V1", 512,
                    [](const unsigned char* d) {
                        Bytes out(4);
                        // The model takes no account of the third argument: 77 here and 0 in V1
                        // must both lead to the defined code.
                        ComputeECC_V1(d, out.data(), 77);
                        return out;
                    },
                    [](const unsigned char* d) {
                        // Odd half first. The four filler ones on top of each half are constants,
                        // so an erased sector and a zero one both give FF FF FF FF.
                        return Named("1 1 1 1 " + OddNames(9) + " 1 1 1 1 " + EvenNames(9), d, 512, 9, 0, true);
                    },
                    true});
    rows.push_back({"GenerateECCandCRC_512 ECC word", 512,
                    [](const unsigned char* d) {
                        // Only the ECC word is compared in this row; the CRC byte has a test of
                        // its own.
                        uint32_t ecc = 0;
                        unsigned char crc = 0;
                        GenerateECCandCRC_512(d, &ecc, &crc);
                        return BE(ecc, 4);
                    },
                    [](const unsigned char* d) {
                        return Named("0 0 0 0 " + EvenNames(9) + " 0 0 0 0 " + OddNames(9), d, 512, 9, 0, false);
                    },
                    true});
    for (unsigned width : {1u, 2u}) {
        rows.push_back({width == 1 ? "ECC_Hamming_3BYTE 8-bit" : "ECC_Hamming_3BYTE 16-bit", 512,
                        [width](const unsigned char* d) {
                            Bytes out(3);
                            ECC_Hamming_3BYTE(d, out.data(), width);
                            return out;
                        },
                        [width](const unsigned char* d) {
                            // Byte 0 even bits 7-0, byte 1 odd bits 7-0, byte 2
                            // odd 11-8 | even 11-8; the 16-bit device exchanges
                            // rp0 and rp1 (index bit 0 complemented).
                            return Named("rp8 rp6 rp4 rp2 rp0 cp4 cp2 cp0 rp9 rp7 rp5 rp3 rp1 cp5 cp3 cp1 "
                                         "rp17 rp15 rp13 rp11 rp16 rp14 rp12 rp10",
                                         d, 512, 9, width == 2 ? 1 : 0, false);
                        },
                        true});
    }
    rows.push_back({"GetECCVal", 512,
                    [](const unsigned char* d) {
                        Bytes out(4);
                        GetECCVal(d, out.data());
                        return out;
                    },
                    [](const unsigned char* d) {
                        // Two 16-bit values, even half first, each with its low byte first. Byte 0
                        // = 01 makes the even half 0x0FFF, which is stored as FF 0F.
                        return Concat(NamedLE16("0 0 0 0 " + EvenNames(9), d, 512, 9, 0, false),
                                      NamedLE16("0 0 0 0 " + OddNames(9), d, 512, 9, 0, false));
                    },
                    true});
    rows.push_back({"make_ecc_256_ECC2", 256,
                    [](const unsigned char* d) {
                        Bytes out(3);
                        // The result pointer comes first here, unlike in most of the other calls.
                        make_ecc_256_ECC2(out.data(), d);
                        return out;
                    },
                    [](const unsigned char* d) {
                        // Each 11-bit half is topped by a constant 0 that the inversion leaves
                        // alone, so erased data gives 7F F7 FF and not FF FF FF.
                        return Named("0 " + EvenNames(8) + " 0 " + OddNames(8), d, 256, 8, 0, true);
                    },
                    true});
    rows.push_back({"make_ecc_8_ECC2", 8,
                    [](const unsigned char* d) {
                        Bytes out(2);
                        make_ecc_8_ECC2(out.data(), d);
                        return out;
                    },
                    [](const unsigned char* d) {
                        // As if 16 bytes long: rp6 covers all eight, rp7 none.
                        return Named("0 " + EvenNames(4) + " 0 " + OddNames(4), d, 8, 4, 0, true);
                    },
                    true});
    rows.push_back({"MakeECC 8-bit", 512,
                    [](const unsigned char* d) {
                        Bytes out(3);
                        MakeECC(d, out.data(), 1);
                        return out;
                    },
                    [](const unsigned char* d) {
                        // Example, byte 1 = 80: index 1 and bit 7 set rp1, the even parities from
                        // rp2 to rp16, and cp1, cp3, cp5. In this order the bits read 55 95 6A,
                        // and inverted AA 6A 95.
                        return Named("rp11 rp10 rp9 rp8 rp7 rp6 rp5 rp4 cp1 cp0 rp17 rp16 rp15 rp14 rp13 rp12 "
                                     "rp3 rp2 rp1 rp0 cp5 cp4 cp3 cp2",
                                     d, 512, 9, 0, true);
                    },
                    true});
    rows.push_back({"MakeECC 16-bit", 512,
                    [](const unsigned char* d) {
                        Bytes out(3);
                        MakeECC(d, out.data(), 2);
                        return out;
                    },
                    [](const unsigned char* d) {
                        // The column parities stand four names earlier than in the 8-bit list,
                        // with the line parities moved around them. For byte 1 = 80 this changes
                        // the last two bytes from 6A 95 to 5A A5.
                        return Named("rp13 rp12 rp11 rp10 rp9 rp8 rp7 rp6 cp3 cp2 cp1 cp0 rp17 rp16 rp15 rp14 "
                                     "rp5 rp4 rp3 rp2 rp1 rp0 cp5 cp4",
                                     d, 512, 9, 0, true);
                    },
                    true});
    rows.push_back({"BBMgr_ADI_XSR_GetECC 16-bit", 512,
                    [](const unsigned char* d) {
                        Bytes out(3);
                        BBMgr_ADI_XSR_GetECC(d, out.data(), 2);
                        return out;
                    },
                    [](const unsigned char* d) {
                        // The same bit order as the 16-bit MakeECC row.
                        return Named("rp13 rp12 rp11 rp10 rp9 rp8 rp7 rp6 cp3 cp2 cp1 cp0 rp17 rp16 rp15 rp14 "
                                     "rp5 rp4 rp3 rp2 rp1 rp0 cp5 cp4",
                                     d, 512, 9, 0, true);
                    },
                    true});
    rows.push_back({"BBMgrSORVANE_Calculate_ECC", 512,
                    [](const unsigned char* d) {
                        Bytes out(3);
                        BBMgrSORVANE_Calculate_ECC(d, out.data());
                        return out;
                    },
                    [](const unsigned char* d) { return Named(kEccGen3Names, d, 512, 9, 0, true); }, true});
    rows.push_back({"BBMgr_GBBM2_PIA_RFS121_GetECC", 512,
                    [](const unsigned char* d) {
                        Bytes out(4);
                        BBMgr_GBBM2_PIA_RFS121_GetECC(d, out.data());
                        return out;
                    },
                    [](const unsigned char* d) {
                        // The fourth byte repeats the inverted parity of all bits between constant
                        // ones: F0 when the number of set bits is even, A0 when it is odd.
                        return Named(std::string(kEccGen3Names) + " 1 P 1 P 0 0 0 0", d, 512, 9, 0, true);
                    },
                    true});
    rows.push_back({"ECC_GenM", 512,
                    [](const unsigned char* d) {
                        Bytes out(3);
                        // The last argument is the word width in bits; 8 is refused, as the test
                        // of bad arguments shows.
                        ECC_GenM(out.data(), d, 16);
                        return out;
                    },
                    &ModelGenM, true});
    rows.push_back({"tools_calculate_ecc 128", 128,
                    [](const unsigned char* d) { return BE(tools_calculate_ecc(d, 128), 4); },
                    [](const unsigned char* d) {
                        // cp0 to cp5 take bits 16 to 21 and rp0 to rp13 the low 14 bits. Nothing
                        // is inverted, so erased and zero data both give 0.
                        return Named("0 0 0 0 0 0 0 0 0 0 cp5 cp4 cp3 cp2 cp1 cp0 0 0 rp13 rp12 rp11 rp10 rp9 rp8 "
                                     "rp7 rp6 rp5 rp4 rp3 rp2 rp1 rp0",
                                     d, 128, 7, 0, false);
                    },
                    true});
    rows.push_back({"tools_calculate_ecc 4", 4,
                    [](const unsigned char* d) { return BE(tools_calculate_ecc(d, 4), 4); },
                    [](const unsigned char* d) {
                        // With 4 bytes only rp0 to rp3 exist; the column parities keep their place
                        // at bit 16.
                        return Named("0 0 0 0 0 0 0 0 0 0 cp5 cp4 cp3 cp2 cp1 cp0 0 0 0 0 0 0 0 0 0 0 0 0 "
                                     "rp3 rp2 rp1 rp0",
                                     d, 4, 2, 0, false);
                    },
                    true});
    rows.push_back({"make_ecc_512byte", 512, [](const unsigned char* d) { return BE(make_ecc_512byte(d), 3); },
                    [](const unsigned char* d) {
                        return Named("rp1 rp0 cp5 cp4 cp3 cp2 cp1 cp0 rp17 rp16 rp15 rp14 rp13 rp12 rp11 rp10 "
                                     "rp9 rp8 rp7 rp6 rp5 rp4 rp3 rp2",
                                     d, 512, 9, 0, true);
                    },
                    true});
    rows.push_back({"make_ecc_3byte", 3, [](const unsigned char* d) { return BE(make_ecc_3byte(d), 2); },
                    [](const unsigned char* d) {
                        // Three bytes use two index bits, and index 3 simply has no byte. The ten
                        // parity bits fill the low end of a 16-bit value, so its top six bits are
                        // 0.
                        return Named("0 0 0 0 0 0 rp1 rp0 cp5 cp4 cp3 cp2 cp1 cp0 rp3 rp2", d, 3, 2, 0, true);
                    },
                    true});
    rows.push_back({"make_ecc_256word", 512,
                    [](const unsigned char* d) {
                        uint16_t words[256];
                        // The words are put together by arithmetic, low byte first, so the result
                        // doesn't depend on the byte order of the machine. The expected bits are
                        // then those of make_ecc_512byte on the same 512 bytes.
                        for (int m = 0; m < 256; ++m) words[m] = static_cast<uint16_t>(d[2 * m] + 256 * d[2 * m + 1]);
                        return BE(make_ecc_256word(words), 3);
                    },
                    [](const unsigned char* d) {
                        return Named("rp1 rp0 cp5 cp4 cp3 cp2 cp1 cp0 rp17 rp16 rp15 rp14 rp13 rp12 rp11 rp10 "
                                     "rp9 rp8 rp7 rp6 rp5 rp4 rp3 rp2",
                                     d, 512, 9, 0, true);
                    },
                    true});
    for (unsigned char ws : {1, 2}) {
        rows.push_back({ws == 1 ? "ECC_Monahans_6BYTE 8-bit" : "ECC_Monahans_6BYTE 16-bit", 512,
                        [ws](const unsigned char* d) {
                            Bytes out(6);
                            ECC_Monahans_6BYTE(d, out.data(), ws);
                            return out;
                        },
                        [ws](const unsigned char* d) { return ModelMonahans6(d, ws); }, true});
    }
    rows.push_back({"mphalnand_ECCCalculate 528", 528,
                    [](const unsigned char* d) { return BE(mphalnand_ECCCalculate(d, 528), 4); },
                    [](const unsigned char* d) { return BE(ModelFragment(d, 528), 4); }, true});
    // The last two bytes are not part of the code. Flipping a bit there gives a zero syndrome,
    // hence the false at the end of this row.
    rows.push_back({"mphalnand_ECCCalculate 530", 530,
                    [](const unsigned char* d) { return BE(mphalnand_ECCCalculate(d, 530), 4); },
                    [](const unsigned char* d) { return BE(ModelFragment(d, 530), 4); }, false});
    rows.push_back({"UpdateECCLargeBlk", 2048,
                    [](const unsigned char* d) {
                        // The fill of A5 shows which spare bytes are written: the model has the
                        // same fill and changes only the code bytes.
                        Bytes spare(64, 0xA5);
                        UpdateECCLargeBlk(d, 2048, spare.data(), 64);
                        return spare;
                    },
                    [](const unsigned char* d) {
                        // calculate_ecc1 / 2 of each chunk from bit numbers.
                        Bytes spare(64, 0xA5);
                        for (unsigned j = 0; j < 8; ++j) {
                            unsigned odd = 0, even = 0;
                            // A chunk of 256 bytes has 2048 bits, so a bit number has 11 digits,
                            // and each digit gives one parity for the odd and one for the even
                            // half.
                            for (unsigned t = 0; t < 11; ++t) {
                                unsigned o = 0, e = 0;
                                for (unsigned k = 0; k < 2048; ++k) {
                                    const unsigned bit = (d[256 * j + k / 8] >> (k % 8)) & 1u;
                                    if ((k >> t) & 1u)
                                        o ^= bit;
                                    else
                                        e ^= bit;
                                }
                                odd |= o << t;
                                even |= e << t;
                            }
                            // Each 16-byte part of the spare takes the codes of two chunks at
                            // offsets 8 and 12: chunk 0 goes to 8, chunk 1 to 12, chunk 2 to 24
                            // and chunk 7 to 60, which fills the spare to its last byte.
                            const size_t at = 16 * (j / 2) + 8 + 4 * (j % 2);
                            spare[at] = static_cast<unsigned char>(odd);
                            spare[at + 1] = static_cast<unsigned char>(odd >> 8);
                            spare[at + 2] = static_cast<unsigned char>(even);
                            spare[at + 3] = static_cast<unsigned char>(even >> 8);
                        }
                        return spare;
                    },
                    true});
    return rows;
}

// A blank follows every byte, the last one included, so literals compared with this text must end
// in a blank.
std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (unsigned char x : b) {
        std::snprintf(t, sizeof t, "%02X ", x);
        s += t;
    }
    return s;
}

// The generator is taken by reference: successive calls go on in one sequence and give different
// blocks, while the fixed seed keeps a run repeatable.
Bytes Random(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

TEST(HammingCodes, MatchTheirDefinitionsBitByBit) {
    std::mt19937 rng(20261231);
    for (const CodeRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < 20; ++round) {
            Bytes d = Random(rng, row.input);
            // Zero and erased data come first, because constants and inversion show there most
            // plainly.
            if (round == 0) d.assign(row.input, 0x00);
            if (round == 1) d.assign(row.input, 0xFF);
            if (round == 2) {  // sparse data: a few set bits
                d.assign(row.input, 0x00);
                // The three positions may coincide, so between one and three bits end up set.
                for (int i = 0; i < 3; ++i) d[rng() % row.input] |= static_cast<unsigned char>(1u << (rng() % 8));
            }
            ASSERT_EQ(Hex(row.model(d.data())), Hex(row.code(d.data()))) << "round " << round;
        }
    }
}

TEST(HammingCodes, AreLinear) {
    std::mt19937 rng(5);
    for (const CodeRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        const Bytes zero(row.input, 0);
        // The code of zero data carries the inversion and the constant bits. XORing it in once
        // makes the rule hold for inverted codes, and also for filler bytes such as EE, since EE ^
        // EE ^ EE is EE.
        const Bytes c0 = row.code(zero.data());
        for (int round = 0; round < 10; ++round) {
            const Bytes a = Random(rng, row.input), b = Random(rng, row.input);
            Bytes x(row.input);
            for (size_t i = 0; i < x.size(); ++i) x[i] = a[i] ^ b[i];
            const Bytes ca = row.code(a.data()), cb = row.code(b.data()), cx = row.code(x.data());
            for (size_t i = 0; i < cx.size(); ++i) ASSERT_EQ(cx[i], ca[i] ^ cb[i] ^ c0[i]) << "byte " << i;
        }
    }
}

// A reader corrects one flipped bit from the syndrome (stored code XOR
// recomputed code): that works when every flip has a syndrome of its own.
TEST(HammingCodes, EverySingleBitFlipHasItsOwnSyndrome) {
    std::mt19937 rng(77);
    for (const CodeRow& row : Rows()) {
        if (!row.locates) continue;
        SCOPED_TRACE(row.name);
        const Bytes base = Random(rng, row.input);
        const Bytes before = row.code(base.data());
        std::set<Bytes> seen;
        // For a 512-byte row this makes 4096 flips, each of which must add a new entry to the set.
        for (size_t a = 0; a < row.input; ++a) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes f = base;
                f[a] ^= static_cast<unsigned char>(1u << bit);
                Bytes syndrome = row.code(f.data());
                // XOR with the code of the unchanged data removes inversion, constants and filler,
                // and leaves only the parities the flip has touched.
                for (size_t i = 0; i < syndrome.size(); ++i) syndrome[i] ^= before[i];
                // A zero syndrome stands for data without an error, so no flip may produce it.
                ASSERT_NE(Bytes(syndrome.size(), 0), syndrome) << "offset " << a << " bit " << bit;
                // insert reports false in second when the value is already there, which means that
                // an earlier flip had the same syndrome.
                ASSERT_TRUE(seen.insert(syndrome).second) << "offset " << a << " bit " << bit;
            }
        }
    }
}

// ---- Worked examples ----

Bytes Block(size_t n, unsigned char fill, std::initializer_list<std::pair<size_t, unsigned char>> set = {}) {
    Bytes b(n, fill);
    // Positions must be below n; a position named twice keeps the later value.
    for (const auto& p : set) b[p.first] = p.second;
    return b;
}

// Needs n of at least 3, as the first three bytes are replaced after the fill.
Bytes Abc(size_t n, unsigned char fill) {
    Bytes b(n, fill);
    b[0] = 'a';
    b[1] = 'b';
    b[2] = 'c';
    return b;
}

struct Example {
    const char* name;
    Bytes input;
    std::function<Bytes(const Bytes&)> code;
    // Compared as a whole, so its length has to match what the wrapper returns.
    Bytes want;
};

Bytes Smart(const Bytes& d) {
    Bytes out(3);
    SmartMediaEcc21(d.data(), &out[0], &out[1], &out[2]);
    return out;
}
Bytes Qjw(const Bytes& d) {
    Bytes out(2);
    // 256 bytes are one piece and give one code of two bytes.
    NAND_m_Ecc1Calculate(d.data(), out.data(), 256);
    return out;
}
Bytes V1(const Bytes& d) {
    Bytes out(4);
    ComputeECC_V1(d.data(), out.data(), 0);
    return out;
}
Bytes Make(const Bytes& d, unsigned ws) {
    Bytes out(3);
    MakeECC(d.data(), out.data(), ws);
    return out;
}
// The counterpart of BE, lowest byte first. The examples use it for functions that return an
// integer whose bytes are listed in little-endian order.
Bytes Le(uint32_t v, int n) {
    Bytes out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    return out;
}

TEST(HammingCodes, WorkedExamples) {
    auto ham3 = [](const Bytes& d) {
        Bytes o(3);
        ECC_Hamming_3BYTE(d.data(), o.data(), 1);
        return o;
    };
    auto sorvane = [](const Bytes& d) {
        Bytes o(3);
        BBMgrSORVANE_Calculate_ECC(d.data(), o.data());
        return o;
    };
    auto pia = [](const Bytes& d) {
        Bytes o(4);
        BBMgr_GBBM2_PIA_RFS121_GetECC(d.data(), o.data());
        return o;
    };
    auto genm = [](const Bytes& d) {
        Bytes o(3);
        ECC_GenM(o.data(), d.data(), 16);
        return o;
    };
    auto mon6 = [](const Bytes& d) {
        Bytes o(6);
        ECC_Monahans_6BYTE(d.data(), o.data(), 1);
        return o;
    };
    auto mon23 = [](const Bytes& d) {
        Bytes o(6);
        ECC_Monahans_2_3BByte(d.data(), o.data());
        return o;
    };
    auto getecc = [](const Bytes& d) {
        Bytes o(4);
        GetECCVal(d.data(), o.data());
        return o;
    };
    auto ecc2 = [](const Bytes& d) {
        Bytes o(3);
        make_ecc_256_ECC2(o.data(), d.data());
        return o;
    };
    auto ecc8 = [](const Bytes& d) {
        Bytes o(2);
        make_ecc_8_ECC2(o.data(), d.data());
        return o;
    };
    // The length is that of the input, so an empty vector tests length 0, where data() may even be
    // a null pointer.
    auto sw = [](const Bytes& d) { return BE(NANDCalcSwEcc(d.data(), static_cast<uint32_t>(d.size())), 4); };
    auto frag = [](const Bytes& d) { return BE(mphalnand_ECCCalculate(d.data(), static_cast<uint32_t>(d.size())), 4); };
    auto nfc512 = [](const Bytes& d) { return Le(make_ecc_512byte(d.data()), 3); };
    auto nfc3 = [](const Bytes& d) { return Le(make_ecc_3byte(d.data()), 2); };
    auto tools = [](const Bytes& d) { return BE(tools_calculate_ecc(d.data(), static_cast<uint32_t>(d.size())), 4); };
    auto word = [](const Bytes& d) {
        uint16_t w[256];
        for (int m = 0; m < 256; ++m) w[m] = static_cast<uint16_t>(d[2 * m] | (d[2 * m + 1] << 8));
        return Le(make_ecc_256word(w), 3);
    };
    auto crc = [](const Bytes& d) {
        // Starts at 1 because the examples expect 0: a function that left the word alone would
        // fail.
        uint32_t e = 1;
        unsigned char c = 0;
        GenerateECCandCRC_512(d.data(), &e, &c);
        return BE(e, 4);
    };

    // SmartMedia "abc" traced: 'a' and 'b' have odd parity and 'c' even, so only rp0 and rp1 are
    // set and the second byte is FF with two bits cleared, FC. The column XOR is 0x60, bits 5 and
    // 6, which sets cp0 to cp3; inverted and followed by two ones this is 1100 0011 = C3. Erased
    // and zero blocks give equal codes in these rows because every parity covers an even number of
    // bits.
    const Example examples[] = {
        {"QJW abc", Abc(256, 0x00), Qjw, {0x0B, 0xB0}},
        {"QJW zero", Block(256, 0x00), Qjw, {0x00, 0x00}},
        {"QJW erased", Block(256, 0xFF), Qjw, {0x00, 0x00}},
        {"SmartMedia abc", Abc(256, 0x00), Smart, {0xFF, 0xFC, 0xC3}},
        {"SmartMedia zero", Block(256, 0x00), Smart, {0xFF, 0xFF, 0xFF}},
        {"SmartMedia erased", Block(256, 0xFF), Smart, {0xFF, 0xFF, 0xFF}},
        {"SmartMedia byte 0 bit 0", Block(256, 0, {{0, 0x01}}), Smart, {0xAA, 0xAA, 0xAB}},
        {"SmartMedia byte 255 bit 7", Block(256, 0, {{255, 0x80}}), Smart, {0x55, 0x55, 0x57}},
        {"Monahans 2x3 erased", Block(512, 0xFF), mon23, Bytes(6, 0xFF)},
        {"ComputeECC_V1 zero", Block(512, 0x00), V1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ComputeECC_V1 erased", Block(512, 0xFF), V1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ComputeECC_V1 abc", Abc(512, 0xFF), V1, {0xFF, 0xF4, 0xFF, 0xF4}},
        {"GenerateECCandCRC_512 erased", Block(512, 0xFF), crc, {0, 0, 0, 0}},
        {"GenerateECCandCRC_512 zero", Block(512, 0x00), crc, {0, 0, 0, 0}},
        {"ECC_Hamming_3BYTE erased", Block(512, 0xFF), ham3, {0, 0, 0}},
        {"ECC_Hamming_3BYTE zero", Block(512, 0x00), ham3, {0, 0, 0}},
        {"SORVANE erased", Block(512, 0xFF), sorvane, {0xFF, 0xFF, 0xFF}},
        {"SORVANE zero", Block(512, 0x00), sorvane, {0xFF, 0xFF, 0xFF}},
        {"MakeECC zero", Block(512, 0x00), [](const Bytes& d) { return Make(d, 1); }, {0xFF, 0xFF, 0xFF}},
        {"MakeECC erased", Block(512, 0xFF), [](const Bytes& d) { return Make(d, 1); }, {0xFF, 0xFF, 0xFF}},
        {"MakeECC byte 0 = 01, 8-bit", Block(512, 0, {{0, 0x01}}), [](const Bytes& d) { return Make(d, 1); },
         {0xAA, 0xAA, 0xAA}},
        {"MakeECC byte 0 = 01, 16-bit", Block(512, 0, {{0, 0x01}}), [](const Bytes& d) { return Make(d, 2); },
         {0xAA, 0xAA, 0xAA}},
        {"MakeECC byte 1 = 80, 8-bit", Block(512, 0, {{1, 0x80}}), [](const Bytes& d) { return Make(d, 1); },
         {0xAA, 0x6A, 0x95}},
        {"MakeECC byte 1 = 80, 16-bit", Block(512, 0, {{1, 0x80}}), [](const Bytes& d) { return Make(d, 2); },
         {0xAA, 0x5A, 0xA5}},
        {"MakeECC byte 511 = 80", Block(512, 0, {{511, 0x80}}), [](const Bytes& d) { return Make(d, 1); },
         {0x55, 0x55, 0x55}},
        {"tools 128 zero", Block(128, 0x00), tools, {0, 0, 0, 0}},
        {"tools 128 erased", Block(128, 0xFF), tools, {0, 0, 0, 0}},
        {"tools 4 erased", Block(4, 0xFF), tools, {0, 0, 0, 0}},
        {"PIA GetECC erased", Block(512, 0xFF), pia, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"PIA GetECC zero", Block(512, 0x00), pia, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"PIA GetECC one bit", Block(512, 0, {{300, 0x10}}), pia, {0x5A, 0xA6, 0x69, 0xA0}},
        {"ECC_GenM erased", Block(512, 0xFF), genm, {0xFF, 0xFF, 0xFF}},
        {"ECC_GenM zero", Block(512, 0x00), genm, {0xFF, 0xFF, 0xFF}},
        {"make_ecc_512byte erased", Block(512, 0xFF), nfc512, {0xFF, 0xFF, 0xFF}},
        {"make_ecc_512byte zero", Block(512, 0x00), nfc512, {0xFF, 0xFF, 0xFF}},
        {"make_ecc_512byte byte 0 = 01", Block(512, 0, {{0, 0x01}}), nfc512, {0xAA, 0xAA, 0xAA}},
        {"make_ecc_512byte byte 511 = 80", Block(512, 0, {{511, 0x80}}), nfc512, {0x55, 0x55, 0x55}},
        {"make_ecc_3byte erased", Block(3, 0xFF), nfc3, {0xFF, 0x03}},
        {"make_ecc_3byte Bbt", {'B', 'b', 't'}, nfc3, {0xAA, 0x01}},
        {"make_ecc_3byte 01 00 00", {0x01, 0x00, 0x00}, nfc3, {0xAA, 0x02}},
        {"make_ecc_256word erased", Block(512, 0xFF), word, {0xFF, 0xFF, 0xFF}},
        {"Monahans 6 erased", Block(512, 0xFF), mon6, Bytes(6, 0)},
        {"Monahans 6 zero", Block(512, 0x00), mon6, Bytes(6, 0)},
        {"NANDCalcSwEcc abc", Abc(3, 0), sw, BE(0xB00B, 4)},
        {"NANDCalcSwEcc byte 0 = 01", Block(512, 0, {{0, 0x01}}), sw, BE(0xFFF000, 4)},
        {"NANDCalcSwEcc byte 511 = 80", Block(512, 0, {{511, 0x80}}), sw, BE(0xFFF, 4)},
        {"NANDCalcSwEcc nothing", Bytes(), sw, BE(0, 4)},
        {"NANDCalcSwEcc erased", Block(512, 0xFF), sw, BE(0, 4)},
        {"fragment abcd", {'a', 'b', 'c', 'd'}, frag, BE(0x2C, 4)},
        {"fragment index 0", Block(528, 0, {{0, 0x01}}), frag, BE(0x0D, 4)},
        {"fragment index 527", Block(528, 0, {{527, 0x01}}), frag, BE(0x20FD, 4)},
        {"fragment erased", Block(528, 0xFF), frag, BE(0, 4)},
        {"fragment of 3 bytes", {'a', 'b', 'c'}, frag, BE(0, 4)},
        {"GetECCVal erased", Block(512, 0xFF), getecc, {0, 0, 0, 0}},
        {"GetECCVal byte 0 = 01", Block(512, 0, {{0, 0x01}}), getecc, {0xFF, 0x0F, 0x00, 0x00}},
        {"ECC2 256 erased", Block(256, 0xFF), ecc2, {0x7F, 0xF7, 0xFF}},
        {"ECC2 256 byte 0 = 01", Block(256, 0, {{0, 0x01}}), ecc2, {0x00, 0x07, 0xFF}},
        {"ECC2 8 erased", Block(8, 0xFF), ecc8, {0x7F, 0x7F}},
        {"ECC2 8 byte 0 = 01", Block(8, 0, {{0, 0x01}}), ecc8, {0x00, 0x7F}},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.name);
        // EXPECT lets the loop go on, so one run shows all rows that differ.
        EXPECT_EQ(Hex(e.want), Hex(e.code(e.input)));
    }
}

// The CRC byte beside the ECC word: the low byte of CRC-16/MCRF4XX (reflected
// 0x1021, initial FFFF, no final complement), here bit by bit.
TEST(HammingCodes, SectorCrcByteIsTheLowByteOfTheMcrf4xxCrc) {
    std::mt19937 rng(16);
    for (int round = 0; round < 8; ++round) {
        // The first round takes an erased sector, the others random ones.
        const Bytes d = round == 0 ? Bytes(512, 0xFF) : Random(rng, 512);
        uint32_t reg = 0xFFFF;
        for (unsigned char byte : d)
            for (int b = 0; b < 8; ++b) {
                // Bits enter lowest first, which fits the right-shifting register and the reversed
                // polynomial 0x8408.
                const uint32_t fb = (reg ^ (byte >> b)) & 1u;
                reg >>= 1;
                if (fb) reg ^= 0x8408;
            }
        uint32_t ecc = 0;
        unsigned char crc = 0;
        GenerateECCandCRC_512(d.data(), &ecc, &crc);
        EXPECT_EQ(reg & 0xFF, crc) << "round " << round;
    }
}

TEST(HammingCodes, DclEccGenerateStoresTheSmartMediaBytes) {
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        const Bytes d = Random(rng, 256);
        const uint32_t r = DclEccGenerate(d.data(), 256);
        // In r the column bits lie at 0 to 5 and rp0 starts at bit 6. So r >> 6 ends in rp7 to rp0
        // and r >> 14 in rp15 to rp8, while r << 2 makes room for the two constant ones below the
        // column bits.
        const Bytes stored = {static_cast<unsigned char>(r >> 14), static_cast<unsigned char>(r >> 6),
                              static_cast<unsigned char>((r << 2) | 3)};
        EXPECT_EQ(Hex(Smart(d)), Hex(stored));
    }
}

TEST(HammingCodes, SoftwareEccFoldsIndexesBeyond512) {
    std::mt19937 rng(8);
    const Bytes d = Random(rng, 1024);
    // The index counts modulo 512, so the second half is coded as if it began at 0. The code is
    // not inverted, so the codes of the halves simply XOR together.
    EXPECT_EQ(NANDCalcSwEcc(d.data(), 512) ^ NANDCalcSwEcc(d.data() + 512, 512), NANDCalcSwEcc(d.data(), 1024));
}

TEST(HammingCodes, HalfBitsOfAChunk) {
    // A single bit k of the chunk: calculate_ecc1(c) is 1 exactly when k has
    // the bit c, calculate_ecc2(c) exactly when it has not.
    const unsigned ks[] = {0, 1, 7, 8, 1000, 2047};
    for (unsigned k : ks) {
        Bytes chunk(256, 0);
        chunk[k / 8] = static_cast<unsigned char>(1u << (k % 8));
        // c is a mask with one bit, from 1 to 1024, one for each digit of a bit number below 2048.
        for (uint32_t c = 1; c <= 1024; c <<= 1) {
            EXPECT_EQ((k & c) ? 1u : 0u, calculate_ecc1(chunk.data(), c)) << k << " " << c;
            EXPECT_EQ((k & c) ? 0u : 1u, calculate_ecc2(chunk.data(), c)) << k << " " << c;
        }
    }
}

TEST(HammingCodes, QjwCodesOnePerWholePiece) {
    Bytes d = Abc(600, 0x00);
    Bytes out(8, 0xEE);
    // 600 bytes hold two whole pieces of 256; the other 88 get no code. So four bytes are written,
    // 0B B0 for the piece with "abc" and 00 00 for the zero one, and the returned pointer stands
    // right behind them.
    unsigned char* end = NAND_m_Ecc1Calculate(d.data(), out.data(), 600);
    EXPECT_EQ(out.data() + 4, end);
    EXPECT_EQ("0B B0 00 00 EE EE EE EE ", Hex(out));
}

TEST(HammingCodes, SpareGenOfErasedBytes) {
    const Bytes six(6, 0xFF);
    // The fill of 0x11 differs from all three expected bytes, so each of them must have been
    // written.
    Bytes out(3, 0x11);
    ECC_SpareGen(six.data(), out.data());
    EXPECT_EQ("FF FF 00 ", Hex(out));
}

struct ParityCase {
    uint32_t value;
    // odd = 1 asks for an odd number of ones in the whole word, the parity bit included; 0 asks
    // for an even number. bit is the position of the parity bit.
    int odd, bit;
    uint32_t want;
};

TEST(HammingCodes, InsertParityBit) {
    const ParityCase cases32[] = {
        {0x000003E8, 1, 31, 0x800003E8},  // six ones: odd parity sets the bit
        {0x80000007, 1, 31, 0x00000007},  // three ones: the bit is cleared
        {0x00000007, 0, 31, 0x80000007},  // even parity wanted
        {0x00000011, 1, 15, 0x00008011},
        {0xFFFFFFFF, 1, 0, 0xFFFFFFFE},   // 31 other ones
        {0, 1, 5, 0x20},
    };
    for (const ParityCase& c : cases32) {
        // InsertParityBit changes its argument in place, so it works on a copy of the table's
        // value.
        uint32_t v = c.value;
        // The old state of the parity bit must not count. 0x80000007 has three other ones, which
        // is odd already, so bit 31 is cleared; for 0x7 with even parity wanted the same three
        // ones need a fourth, and it is set.
        InsertParityBit(v, c.odd, c.bit);
        EXPECT_EQ(c.want, v) << std::hex << c.value << " bit " << c.bit;
    }
    uint16_t v16 = 0x0011;  // "17 with bit 15 set"
    InsertParityBit(v16, 1, 15);
    EXPECT_EQ(0x8011, v16);
    // Two ones, so bit 15 is set here as well.
    v16 = 0x0018;
    InsertParityBit(v16, 1, 15);
    EXPECT_EQ(0x8018, v16);
}

TEST(HammingCodes, ParityCodeSplitsAByte) {
    const unsigned char values[] = {0x00, 0x01, 0x80, 0xA5, 0xFE, 0xFF};
    for (unsigned char v : values) {
        // Eight data bits, lowest first, and the parity of the byte in the ninth place: 0 for 0xA5
        // with four ones, 1 for 0xFE with seven.
        int bits[9];
        parity_code(v, bits);
        int parity = 0;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ((v >> i) & 1, bits[i]);
            parity ^= (v >> i) & 1;
        }
        EXPECT_EQ(parity, bits[8]) << int(v);
    }
}

// ---- Bad arguments raise, not guess ----

TEST(HammingCodes, RefuseWhatTheyCannotCode) {
    sim::SimProgrammer programmer;
    programmer.Load();
    // The host is registered before any refused call, because the tests read the raised errors
    // from its list.
    LM_Phapi::LMRegisterAPI(&programmer.host());
    Bytes data(2048, 0);
    Bytes out(64, 0);
    struct Bad {
        const char* name;
        std::function<void()> call;
        unsigned code;
    };
    // Each row breaks one condition: a word size other than 1 or 2, a page or spare too small for
    // the 2048-byte layout, a half-bit mask that isn't one of the powers 1 to 1024, or a parity
    // position outside the word. The expected code differs by kind: bad parameter, unsupported, or
    // general.
    const Bad bad[] = {
        {"3-byte code of a 3-byte word", [&] { ECC_Hamming_3BYTE(data.data(), out.data(), 3); }, EXC_BAD_PARAM},
        {"MakeECC of 4-byte words", [&] { MakeECC(data.data(), out.data(), 4); }, EXC_BAD_PARAM},
        {"bit planes of 4-byte words", [&] { ECC_Monahans_6BYTE(data.data(), out.data(), 4); }, EXC_BAD_PARAM},
        {"8-bit word code", [&] { ECC_GenM(out.data(), data.data(), 8); }, EXC_UNSUPPORTED},
        {"spare code of data", [&] { ECC_SpareGen(data.data(), out.data()); }, EXC_UNSUPPORTED},
        {"2048-byte spare code of a 512-byte page",
         [&] { UpdateECCLargeBlk(data.data(), 512, out.data(), 16); }, EXC_BAD_PARAM},
        {"2048-byte spare code with a 32-byte spare",
         [&] { UpdateECCLargeBlk(data.data(), 2048, out.data(), 32); }, EXC_BAD_PARAM},
        {"half bit 3", [&] { calculate_ecc1(data.data(), 3); }, EXC_BAD_PARAM},
        {"half bit 2048", [&] { calculate_ecc2(data.data(), 2048); }, EXC_BAD_PARAM},
        {"parity bit 32 of a u32", [&] { uint32_t v = 0; InsertParityBit(v, 1, 32); }, EXC_GENERAL},
        {"parity bit -1 of a u32", [&] { uint32_t v = 0; InsertParityBit(v, 1, -1); }, EXC_GENERAL},
        {"parity bit 16 of a u16", [&] { uint16_t v = 0; InsertParityBit(v, 1, 16); }, EXC_GENERAL},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // Without this the errors of earlier rows would still be in the list and the count of one
        // would fail.
        programmer.host().errors.clear();
        // The lambda returns a value only if the call comes back normally, so an empty result
        // shows that the error ended it.
        const auto result = programmer.host().Call([&] {
            b.call();
            return 0;
        });
        EXPECT_FALSE(result.has_value());
        ASSERT_EQ(1u, programmer.host().errors.size());
        EXPECT_EQ(b.code, programmer.host().errors[0].code);
        EXPECT_TRUE(programmer.host().errors[0].has_message);
    }
    programmer.host().errors.clear();
    // One parity case is run again to check the text of the message, which the table doesn't hold.
    uint16_t v16 = 0;
    programmer.host().Call([&] {
        InsertParityBit(v16, 1, 16);
        return 0;
    });
    ASSERT_EQ(1u, programmer.host().errors.size());
    EXPECT_EQ("parity bit location invalid", programmer.host().errors[0].message);
    // Runs after the last call; the host registered above is a local object and ends with this
    // test.
    ModuleStateReset::RunAll();
}

}  // namespace
