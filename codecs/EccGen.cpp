// Hamming parity set of NAND data blocks and the shared generators built on it.
//
// The set is computed a 64-bit word at a time: the XOR of all words gives the
// column parities and the line parities of the three low index bits (one
// byte lane per value of those bits), and the parity of each word, folded to
// a byte and looked up, gives the line parities of the higher index bits.

#include "EccGen.h"
#include "HammingPack.h"

#include <cstring>

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "LM_Phapi.h"
#include "ModuleState.h"

#define ECCGEN_FILE "..\\EccGen"

unsigned char ecc_gen[3];

namespace {

// Per-byte parity table: bit 0 the parity of the byte, bits 2 to 7 its column
// parities cp0 to cp5 (the layout of the YAFFS column-parity table, whose
// entries begin 00 55 59 0C 65 30 3C 69).
struct ByteParityTable {
    uint8_t v[256];
};

constexpr ByteParityTable MakeByteParityTable() {
    ByteParityTable t{};
    // Bit masks of the data bits each column parity covers, cp0 to cp5.
    const unsigned cp_masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned entry = 0;
        unsigned parity = 0;
        for (unsigned bit = 0; bit < 8; ++bit) parity ^= (b >> bit) & 1u;
        entry |= parity;
        for (unsigned c = 0; c < 6; ++c) {
            unsigned x = b & cp_masks[c];
            unsigned p = 0;
            for (unsigned bit = 0; bit < 8; ++bit) p ^= (x >> bit) & 1u;
            entry |= p << (2 + c);
        }
        t.v[b] = static_cast<uint8_t>(entry);
    }
    return t;
}

constexpr ByteParityTable kByteParity = MakeByteParityTable();
static_assert(kByteParity.v[0] == 0x00 && kByteParity.v[1] == 0x55 && kByteParity.v[2] == 0x59 &&
                  kByteParity.v[3] == 0x0C && kByteParity.v[4] == 0x65 && kByteParity.v[5] == 0x30 &&
                  kByteParity.v[6] == 0x3C && kByteParity.v[7] == 0x69,
              "column-parity table layout");

inline uint8_t FoldToByte(uint64_t w) {
    w ^= w >> 32;
    w ^= w >> 16;
    w ^= w >> 8;
    return static_cast<uint8_t>(w);
}

inline uint32_t ByteParity(uint8_t b) { return kByteParity.v[b] & 1u; }

// ecc_gen is zero when the module is loaded.
void ResetEccGen() { std::memset(ecc_gen, 0, sizeof ecc_gen); }
ModuleStateReset g_ecc_gen_reset(&ResetEccGen);

}  // namespace

namespace {
inline uint32_t IndexMask(unsigned bits) { return bits >= 16 ? 0xFFFFu : (uint32_t(1) << bits) - 1; }
}  // namespace

uint32_t EccParitySet::RpOdd() const { return hamming::GatherEven(rp >> 1) & IndexMask(index_bits); }

uint32_t EccParitySet::RpEven() const { return hamming::GatherEven(rp) & IndexMask(index_bits); }

EccParitySet EccParitySetGet(const unsigned char* data, size_t size, unsigned index_xor, uint8_t bit_mask) {
    unsigned k = 0;
    while (k < 16 && (size_t(1) << k) < size) ++k;
    EccParitySet set{0, 0, static_cast<uint8_t>(k), 0};
    if (size == 0 || size > 65536 || (size & (size - 1)) != 0) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, ECCGEN_FILE, "ECC block size is not a power of two up to 65536");
        return set;
    }
    if (index_xor >= size) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, ECCGEN_FILE, "ECC byte index mapping out of range");
        return set;
    }

    uint32_t odd = 0;  // XOR of the indices of the bytes of odd parity
    uint8_t all = 0;   // XOR of all bytes
    if (size >= 8) {
        // Byte lane l of a word value is the byte at offset 8w + l.
        const uint64_t m = 0x0101010101010101ull * bit_mask;
        uint64_t acc = 0;
        uint32_t word_odd = 0;  // XOR of the indices of the words of odd parity
        if (size >= 64) {
            // Eight words at a time: within a group the three low bits of the
            // word index are fixed, so the words with each of those bits set
            // are XORed together and their parity taken once at the end.
            uint64_t with_bit[3] = {0, 0, 0};
            uint32_t group_odd = 0;
            const size_t groups = size / 64;
            for (size_t g = 0; g < groups; ++g) {
                const unsigned char* p = data + 64 * g;
                const uint64_t v0 = bo::GetLE64(p) & m, v1 = bo::GetLE64(p + 8) & m,
                               v2 = bo::GetLE64(p + 16) & m, v3 = bo::GetLE64(p + 24) & m,
                               v4 = bo::GetLE64(p + 32) & m, v5 = bo::GetLE64(p + 40) & m,
                               v6 = bo::GetLE64(p + 48) & m, v7 = bo::GetLE64(p + 56) & m;
                const uint64_t v67 = v6 ^ v7;
                const uint64_t b0 = v1 ^ v3 ^ v5 ^ v7;
                const uint64_t b1 = v2 ^ v3 ^ v67;
                const uint64_t b2 = v4 ^ v5 ^ v67;
                const uint64_t group = b0 ^ v0 ^ v2 ^ v4 ^ v6;
                with_bit[0] ^= b0;
                with_bit[1] ^= b1;
                with_bit[2] ^= b2;
                acc ^= group;
                group_odd ^= static_cast<uint32_t>(g) & (0u - ByteParity(FoldToByte(group)));
            }
            word_odd = ByteParity(FoldToByte(with_bit[0])) | (ByteParity(FoldToByte(with_bit[1])) << 1) |
                       (ByteParity(FoldToByte(with_bit[2])) << 2) | (group_odd << 3);
        } else {
            for (size_t w = 0; w < size / 8; ++w) {
                const uint64_t v = bo::GetLE64(data + 8 * w) & m;
                acc ^= v;
                word_odd ^= static_cast<uint32_t>(w) & (0u - ByteParity(FoldToByte(v)));
            }
        }
        // Bit j of the lane number is set in the lanes the mask keeps.
        const uint32_t lane_odd = ByteParity(FoldToByte(acc & 0xFF00FF00FF00FF00ull)) |
                                  (ByteParity(FoldToByte(acc & 0xFFFF0000FFFF0000ull)) << 1) |
                                  (ByteParity(FoldToByte(acc & 0xFFFFFFFF00000000ull)) << 2);
        odd = (word_odd << 3) | lane_odd;
        all = FoldToByte(acc);
    } else {
        for (size_t a = 0; a < size; ++a) {
            const uint8_t v = static_cast<uint8_t>(data[a] & bit_mask);
            all ^= v;
            odd ^= static_cast<uint32_t>(a) & (0u - ByteParity(v));
        }
    }

    const uint32_t parity = ByteParity(all);
    // Counting byte a as a ^ m changes the XOR of the odd bytes' indices by m
    // once per odd byte.
    odd ^= index_xor & (0u - parity);
    // rp(2j + 1) is bit j of odd, rp(2j) its complement when the data
    // parity is odd.
    const uint32_t index_mask = (uint32_t(1) << k) - 1;
    const uint32_t even = (odd ^ (index_mask & (0u - parity))) & index_mask;
    set.rp = hamming::SpreadEven(even) | (hamming::SpreadEven(odd & index_mask) << 1);
    set.cp = static_cast<uint8_t>(kByteParity.v[all] >> 2);
    set.column = all;
    return set;
}

void EccGen3Pack(const EccParitySet& set, unsigned char out[3]) {
    out[0] = static_cast<unsigned char>(set.rp);
    out[1] = static_cast<unsigned char>(set.rp >> 8);
    out[2] = static_cast<unsigned char>((set.cp << 2) | ((set.rp >> 16) & 0x03u));
}

void EccGen3(const unsigned char* data, bool invert) {
    unsigned char code[3];
    EccGen3Pack(EccParitySetGet(data, 512), code);
    const unsigned char mask = invert ? 0xFF : 0x00;
    for (int i = 0; i < 3; ++i) ecc_gen[i] = static_cast<unsigned char>(code[i] ^ mask);
}

void make_ecc_512(const unsigned char* data) {
    // The controller reads each word big-endian: the byte at the lowest
    // address is the word's most significant, counted as index 3 of the four.
    EccGen3Pack(EccParitySetGet(data, 512, 3), ecc_gen);
}

int EccGen_S(const unsigned char* data, unsigned char* out) {
    unsigned char code[3];
    EccGen3Pack(EccParitySetGet(data, 512), code);
    for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>(~code[i]);
    return 0;
}

namespace {

// The odd bits (7, 5, 3, 1) and the even bits (6, 4, 2, 0) of a byte, each
// gathered into a nibble, highest first.
struct NibbleSplitTable {
    uint8_t odd[256];
    uint8_t even[256];
};

constexpr NibbleSplitTable MakeNibbleSplitTable() {
    NibbleSplitTable t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned o = 0, e = 0;
        for (unsigned i = 0; i < 4; ++i) {
            o |= ((b >> (2 * i + 1)) & 1u) << i;
            e |= ((b >> (2 * i)) & 1u) << i;
        }
        t.odd[b] = static_cast<uint8_t>(o);
        t.even[b] = static_cast<uint8_t>(e);
    }
    return t;
}

constexpr NibbleSplitTable kNibbleSplit = MakeNibbleSplitTable();

}  // namespace

int stream_split(const uint16_t* words, unsigned char* first, unsigned char* second) {
    // The words are read as they lie in memory, byte by byte, so the streams
    // are those of the controller for the same memory contents.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(words);
    for (int i = 0; i < 256; ++i) {
        const unsigned char lo = bytes[2 * i];      // becomes bits 7 to 0
        const unsigned char hi = bytes[2 * i + 1];  // becomes bits 15 to 8
        first[i] = static_cast<unsigned char>((kNibbleSplit.odd[hi] << 4) | kNibbleSplit.odd[lo]);
        second[i] = static_cast<unsigned char>((kNibbleSplit.even[hi] << 4) | kNibbleSplit.even[lo]);
    }
    return 0;
}

namespace {

// Which parity bit each bit pair of out[8] to out[13] carries, from bit 7
// down: 0 to 15 are rp0 to rp15, 16 to 21 cp0 to cp5, kNone a zero pair.
const uint8_t kNone = 0xFF;
const uint8_t kCp = 16;
const uint8_t kYaffsPairs[6][4] = {
    {8, 6, 4, 2},                       // out[8]
    {0, kCp + 4, kCp + 2, kCp + 0},     // out[9]
    {3, 1, kCp + 5, kCp + 3},           // out[10]
    {kCp + 1, 14, 12, 10},              // out[11]
    {kNone, kNone, 15, 13},             // out[12]
    {11, 9, 7, 5},                      // out[13]
};

inline unsigned SetBit(const EccParitySet& s, uint8_t id) {
    if (id == kNone) return 0;
    return id >= kCp ? s.Cp(id - kCp) : s.Rp(id);
}

}  // namespace

void yaffs_ECCCalculate(const unsigned char* first, const unsigned char* second, unsigned char* out) {
    const EccParitySet a = EccParitySetGet(first, 256);
    const EccParitySet b = EccParitySetGet(second, 256);
    std::memset(out, 0xFF, 16);
    for (int n = 0; n < 6; ++n) {
        unsigned v = 0;
        for (int p = 0; p < 4; ++p) {
            const uint8_t id = kYaffsPairs[n][p];
            const unsigned shift = 2 * (3 - p);
            v |= (SetBit(a, id) << (shift + 1)) | (SetBit(b, id) << shift);
        }
        out[8 + n] = static_cast<unsigned char>(v);
    }
}

void EccGen_IMI6B(const uint16_t* data, unsigned char* out) {
    unsigned char first[256];
    unsigned char second[256];
    stream_split(data, first, second);
    yaffs_ECCCalculate(first, second, out);
}
