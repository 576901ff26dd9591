// Hamming parity set and the shared generators: known blocks, the
// definition of the set checked bit by bit, linearity and single-bit-error
// location.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "sim/SimProgrammer.h"

namespace {

// Checks the parity generators along separate routes: fixed blocks with expected bytes, a slow
// model that toggles parities for one set data bit at a time, and flips of every data bit that
// must be found again from the change in the code. EccGen3 and make_ecc_512 leave their result in
// the shared array ecc_gen, so small wrappers copy its three bytes into a Code right after the
// call, before a later call overwrites them. With that common shape one table of generators can
// drive the same parameterized tests. The last tests cover the split of 16-bit words into two
// streams, the spare image made from them, and refused arguments.
typedef std::array<unsigned char, 512> Block;
typedef std::array<unsigned char, 3> Code;

Block Zeros() {
    Block b{};
    return b;
}

Block RandomBlock(std::mt19937& rng) {
    Block b;
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

Code EccGen3Of(const Block& b, bool invert) {
    EccGen3(b.data(), invert);
    // The copy is taken at once because the next EccGen3 or make_ecc_512 call writes to the same
    // three bytes.
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Code MakeEcc512Of(const Block& b) {
    make_ecc_512(b.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Code EccGenSOf(const Block& b) {
    Code c{};
    // EccGen_S writes to the caller's buffer and returns a status, expected to be 0. EXPECT is
    // used because an ASSERT can't stand in a function that returns a value.
    EXPECT_EQ(0, EccGen_S(b.data(), c.data()));
    return c;
}

// The parity set straight from its definition, one data bit at a time.
EccParitySet SetByDefinition(const unsigned char* data, size_t size, unsigned index_xor) {
    // k becomes the number of index bits, the smallest with 2^k >= size: 9 for 512 bytes, and 0
    // for one byte, which then has no line parities at all.
    unsigned k = 0;
    while ((size_t(1) << k) < size) ++k;
    // Masks 2i and 2i+1 are complements, so a data bit falls in exactly one of each pair. Bit 5
    // lies in 0xAA, 0x33 and 0xF0, that is cp1, cp2 and cp5; reading cp1, cp3, cp5 as 1, 0, 1
    // gives 5 again.
    const unsigned cp_masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    // The column field is not computed here; the test that uses this model checks it with an XOR
    // of its own.
    EccParitySet s{0, 0, static_cast<uint8_t>(k)};
    for (size_t a = 0; a < size; ++a) {
        // index_xor renumbers the bytes without moving them: with 3, offsets 0, 1, 2, 3 count as
        // indexes 3, 2, 1, 0.
        const size_t index = a ^ index_xor;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (((data[a] >> bit) & 1) == 0) continue;
            // A set bit toggles one parity of each pair, the odd one where index bit j is set.
            // Index 5 (binary 101) toggles rp1, rp2 and rp5. For the largest size used, 65536, k
            // is 16 and the highest shift is 31, which just fits the 32-bit word.
            for (unsigned j = 0; j < k; ++j) s.rp ^= 1u << (2 * j + ((index >> j) & 1));
            for (unsigned c = 0; c < 6; ++c)
                if ((cp_masks[c] >> bit) & 1) s.cp ^= static_cast<uint8_t>(1u << c);
        }
    }
    return s;
}

// Codes are compared as text so that a failure prints readable bytes.
std::string Hex(const Code& c) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", c[0], c[1], c[2]);
    return text;
}

struct ExampleCase {
    int byte_index;  // -1: every byte is `value`
    unsigned char value;
    // The three codes are listed in the order ecc_gen[0], [1], [2].
    Code ecc_gen3;
    Code ecc_gen3_inverted;
    Code make_ecc;
};

Block ExampleBlock(const ExampleCase& e) {
    Block b = Zeros();
    if (e.byte_index < 0)
        b.fill(e.value);
    else
        b[static_cast<size_t>(e.byte_index)] = e.value;
    return b;
}

// In the plain code byte 0 holds rp0 to rp7, byte 1 rp8 to rp15, byte 2 rp16, rp17, cp0 to cp5,
// lowest bit first. Byte 1 = 01 has index 1, so it sets rp1 and then the even parities rp2, rp4
// and so on: 02+04+10+40 = 56 in byte 0. make_ecc_512 sees index 1^3 = 2, which sets rp0, rp3,
// rp4, rp6: 01+08+10+40 = 59. Uniform blocks give 0 because every parity covers an even number of
// set bits.
const ExampleCase kExamples[] = {
    {-1, 0x00, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
    {-1, 0xFF, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
    {0, 0x01, {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0x5A, 0x55, 0x55}},
    {0, 0x02, {0x55, 0x55, 0x59}, {0xAA, 0xAA, 0xA6}, {0x5A, 0x55, 0x59}},
    {1, 0x01, {0x56, 0x55, 0x55}, {0xA9, 0xAA, 0xAA}, {0x59, 0x55, 0x55}},
    {3, 0x01, {0x5A, 0x55, 0x55}, {0xA5, 0xAA, 0xAA}, {0x55, 0x55, 0x55}},
    {256, 0x01, {0x55, 0x55, 0x56}, {0xAA, 0xAA, 0xA9}, {0x5A, 0x55, 0x56}},
    {511, 0x80, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0xA5, 0xAA, 0xAA}},
};

TEST(EccGen, KnownBlocks) {
    for (const ExampleCase& e : kExamples) {
        SCOPED_TRACE(testing::Message() << "byte " << e.byte_index << " = " << int(e.value));
        const Block b = ExampleBlock(e);
        EXPECT_EQ(Hex(e.ecc_gen3), Hex(EccGen3Of(b, false)));
        EXPECT_EQ(Hex(e.ecc_gen3_inverted), Hex(EccGen3Of(b, true)));
        EXPECT_EQ(Hex(e.make_ecc), Hex(MakeEcc512Of(b)));
        // EccGen_S has no column of its own: it must give the same bytes as EccGen3 with
        // inversion.
        EXPECT_EQ(Hex(e.ecc_gen3_inverted), Hex(EccGenSOf(b)));
    }
}

// The first call leaves 55 55 55 behind. A generator that XORed into the old result instead of
// starting afresh would not reach the values expected after the second and third calls.
TEST(EccGen, EachCallOverwritesTheResult) {
    Block one = Zeros();
    one[0] = 0x01;
    EccGen3(one.data(), false);
    EccGen3(Zeros().data(), true);
    EXPECT_EQ("FF FF FF", Hex({ecc_gen[0], ecc_gen[1], ecc_gen[2]}));
    make_ecc_512(one.data());
    EXPECT_EQ("5A 55 55", Hex({ecc_gen[0], ecc_gen[1], ecc_gen[2]}));
}

TEST(EccGen, EccGenSLeavesTheSharedResultAlone) {
    Block one = Zeros();
    one[1] = 0x01;
    // The shared result is given a value other than the code of the zero block, so a write by
    // EccGen_S would show.
    EccGen3(one.data(), false);
    unsigned char out[3];
    EccGen_S(Zeros().data(), out);
    EXPECT_EQ("FF FF FF", Hex({out[0], out[1], out[2]}));
    EXPECT_EQ("56 55 55", Hex({ecc_gen[0], ecc_gen[1], ecc_gen[2]}));
}

TEST(EccParitySet, MatchesItsDefinition) {
    std::mt19937 rng(12345);
    // Only powers of two are accepted, and index_xor must stay below the size; rng() % size keeps
    // to that, giving 0 for size 1.
    for (size_t size = 1; size <= 65536; size *= 2) {
        std::vector<unsigned char> data(size);
        for (int round = 0; round < 3; ++round) {
            for (auto& x : data) x = static_cast<unsigned char>(rng());
            const unsigned index_xor = round == 0 ? 0u : static_cast<unsigned>(rng() % size);
            SCOPED_TRACE(testing::Message() << "size " << size << " index_xor " << index_xor);
            const EccParitySet want = SetByDefinition(data.data(), size, index_xor);
            const EccParitySet got = EccParitySetGet(data.data(), size, index_xor);
            EXPECT_EQ(want.index_bits, got.index_bits);
            EXPECT_EQ(want.rp, got.rp);
            EXPECT_EQ(want.cp, got.cp);
            // The column value is the XOR of all bytes. It doesn't depend on their order, so
            // index_xor has no part in it.
            unsigned char column = 0;
            for (unsigned char x : data) column ^= x;
            EXPECT_EQ(column, got.column);
            // One bit plane: the set of the data masked byte by byte.
            const uint8_t mask = static_cast<uint8_t>(rng());
            // Passing a mask must equal coding a copy in which each byte was ANDed with it. The
            // copy keeps the data itself intact for the masked call below.
            std::vector<unsigned char> masked(data);
            for (auto& x : masked) x &= mask;
            const EccParitySet want_plane = SetByDefinition(masked.data(), size, index_xor);
            const EccParitySet plane = EccParitySetGet(data.data(), size, index_xor, mask);
            EXPECT_EQ(want_plane.rp, plane.rp) << "mask " << int(mask);
            EXPECT_EQ(want_plane.cp, plane.cp) << "mask " << int(mask);
        }
    }
}

TEST(EccParitySet, AccessorsSplitTheLineParities) {
    unsigned char data[256] = {};
    data[0xA5] = 0x01;  // one bit: index 1010 0101
    const EccParitySet s = EccParitySetGet(data, 256);
    EXPECT_EQ(8, s.index_bits);
    // RpOdd puts rp(2j+1) at bit j. With a single set bit these parities spell its index, and the
    // even ones spell the complement: 0xA5 and 0x5A within 8 bits.
    EXPECT_EQ(0xA5u, s.RpOdd());
    EXPECT_EQ(0x5Au, s.RpEven());
    EXPECT_TRUE(s.DataParity());
    EXPECT_TRUE(s.Rp(1));
    EXPECT_FALSE(s.Rp(0));
    EXPECT_TRUE(s.Cp(0));
    EXPECT_FALSE(s.Cp(1));
}

// The 24-bit codes of the 512-byte generators, and where a flipped data bit at
// offset a shows up as a located index.
struct Generator {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    Code (*code)(const Block&);
    // The located index is the byte offset XORed with this value; for make_ecc_512 a flip at
    // offset 0 is found at index 3.
    unsigned index_xor;
};

const Generator kGenerators[] = {
    {"EccGen3", [](const Block& b) { return EccGen3Of(b, false); }, 0},
    {"EccGen3 inverted", [](const Block& b) { return EccGen3Of(b, true); }, 0},
    {"EccGen_S", &EccGenSOf, 0},
    {"make_ecc_512", &MakeEcc512Of, 3},
};

class HammingGenerator : public testing::TestWithParam<Generator> {};

TEST_P(HammingGenerator, IsLinear) {
    const Generator& gen = GetParam();
    std::mt19937 rng(777);
    // The inverted codes aren't strictly linear, since zero data gives FF FF FF. XORing the code
    // of the zero block back in cancels that constant, and for the plain codes it adds nothing.
    const Code zero = gen.code(Zeros());
    for (int round = 0; round < 50; ++round) {
        const Block a = RandomBlock(rng), b = RandomBlock(rng);
        Block x;
        for (size_t i = 0; i < x.size(); ++i) x[i] = a[i] ^ b[i];
        const Code ca = gen.code(a), cb = gen.code(b), cx = gen.code(x);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cx[i], ca[i] ^ cb[i] ^ zero[i]);
    }
}

// Flipping one data bit changes 12 of the 24 bits: one of each line-parity
// pair and one of each column-parity pair, so the odd line parities spell the
// byte index and cp1, cp3, cp5 the bit.
TEST_P(HammingGenerator, LocatesEverySingleBitFlip) {
    const Generator& gen = GetParam();
    std::mt19937 rng(4242);
    const Block base = RandomBlock(rng);
    const Code before = gen.code(base);
    for (unsigned a = 0; a < 512; ++a) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            Block flipped = base;
            flipped[a] ^= static_cast<unsigned char>(1u << bit);
            const Code after = gen.code(flipped);
            // Byte 0 of the code goes to bits 16 to 23. Inversion drops out here because both
            // codes carry it.
            const uint32_t diff = ((after[0] ^ before[0]) << 16) | ((after[1] ^ before[1]) << 8) |
                                  (after[2] ^ before[2]);
            ASSERT_EQ(12, __builtin_popcount(diff)) << "offset " << a << " bit " << bit;
            // In the EccGen3 packing: rp0..rp7 in byte 0, rp8..rp15 in byte 1,
            // rp16, rp17, cp0..cp5 in byte 2 (bit 0 up).
            const uint32_t rp = ((diff >> 16) & 0xFF) | (((diff >> 8) & 0xFF) << 8) | ((diff & 0x03) << 16);
            const uint32_t cp = (diff >> 2) & 0x3F;
            unsigned index = 0;
            for (unsigned j = 0; j < 9; ++j) {
                // Exactly one half of a pair may change: 1 means the even parity, so index bit j
                // is 0, and 2 means the odd one, so it is 1. Values 0 and 3 would leave the bit
                // undecided.
                const unsigned pair = (rp >> (2 * j)) & 3u;
                ASSERT_TRUE(pair == 1 || pair == 2);
                index |= (pair >> 1) << j;
            }
            unsigned located_bit = 0;
            for (unsigned j = 0; j < 3; ++j) {
                const unsigned pair = (cp >> (2 * j)) & 3u;
                ASSERT_TRUE(pair == 1 || pair == 2);
                located_bit |= (pair >> 1) << j;
            }
            ASSERT_EQ(a ^ gen.index_xor, index);
            ASSERT_EQ(bit, located_bit);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, HammingGenerator, testing::ValuesIn(kGenerators),
                         [](const testing::TestParamInfo<Generator>& info) {
                             // Test names can't hold blanks, so other characters become
                             // underscores: "EccGen3 inverted" turns into EccGen3_inverted. The
                             // cast matters because isalnum is undefined for negative values.
                             std::string n = info.param.name;
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(EccParitySet, SingleBitFlipIn256BytesChanges11Of22Bits) {
    std::mt19937 rng(99);
    unsigned char base[256];
    for (auto& x : base) x = static_cast<unsigned char>(rng());
    const EccParitySet before = EccParitySetGet(base, 256);
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            unsigned char flipped[256];
            std::memcpy(flipped, base, sizeof base);
            flipped[a] ^= static_cast<unsigned char>(1u << bit);
            const EccParitySet after = EccParitySetGet(flipped, 256);
            const uint32_t drp = after.rp ^ before.rp;
            const uint32_t dcp = static_cast<uint32_t>(after.cp ^ before.cp);
            // 256 bytes have 8 index bits and thus 16 line parities, so nothing may change above
            // bit 15.
            ASSERT_EQ(0u, drp >> 16);
            ASSERT_EQ(11, __builtin_popcount(drp) + __builtin_popcount(dcp));
            EccParitySet d{drp, static_cast<uint8_t>(dcp), 8};
            ASSERT_EQ(a, d.RpOdd());
            // cp1, cp3 and cp5 give the bit number, lowest first. A flip of bit 6 changes cp0, cp3
            // and cp5, which reads 0 + 2 + 4 = 6.
            ASSERT_EQ(bit, ((dcp >> 1) & 1) | (((dcp >> 3) & 1) << 1) | (((dcp >> 5) & 1) << 2));
        }
    }
}

TEST(EccGen, MakeEcc512AgreesWithEccGen3OutsideTheLowNibble) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 200; ++round) {
        const Block b = RandomBlock(rng);
        const Code plain = EccGen3Of(b, false);
        const Code words = MakeEcc512Of(b);
        // The index XOR of 3 touches index bits 0 and 1 only, which swaps rp0 with rp1 and rp2
        // with rp3. These four sit in the low nibble of byte 0, so everything else has to agree.
        EXPECT_EQ(plain[0] & 0xF0, words[0] & 0xF0);
        EXPECT_EQ(plain[1], words[1]);
        EXPECT_EQ(plain[2], words[2]);
    }
}

// ---- The 16-bit split generator and its spare image ----

struct SplitCase {
    unsigned char low_address, high_address;  // one word as it lies in memory
    unsigned char first, second;
};

TEST(EccGenIMI6B, StreamSplitTakesTheLowerAddressAsTheLowByte) {
    // Odd word bits go to the first stream and even ones to the second. Bytes 12 34 form the word
    // 0x3412 with bits 1, 4, 10, 12, 13 set: bits 1 and 13 give 01+40 = 41, bits 4, 10 and 12 give
    // 04+20+40 = 64.
    const SplitCase cases[] = {
        {0x80, 0x00, 0x08, 0x00},  // word bit 7 -> first stream bit 3
        {0x00, 0x01, 0x00, 0x10},  // word bit 8 -> second stream bit 4
        {0x00, 0x80, 0x80, 0x00},  // word bit 15 -> first stream bit 7
        {0x01, 0x00, 0x00, 0x01},  // word bit 0 -> second stream bit 0
        {0xAA, 0x55, 0x0F, 0xF0},
        {0x12, 0x34, 0x41, 0x64},
    };
    for (const SplitCase& c : cases) {
        std::vector<unsigned char> memory(512, 0);
        memory[2 * 17] = c.low_address;
        memory[2 * 17 + 1] = c.high_address;
        std::vector<uint16_t> words(256);
        // Copying the bytes keeps them as they lie in memory, which is what the byte order of the
        // split is about.
        std::memcpy(words.data(), memory.data(), memory.size());
        unsigned char first[256], second[256];
        EXPECT_EQ(0, stream_split(words.data(), first, second));
        for (int i = 0; i < 256; ++i) {
            // All other words are zero, so a result stored under a wrong index fails too.
            EXPECT_EQ(i == 17 ? c.first : 0, first[i]) << i;
            EXPECT_EQ(i == 17 ? c.second : 0, second[i]) << i;
        }
    }
}

struct SpareCase {
    const char* name;
    int stream;  // 0 first, 1 second
    int byte_index;
    unsigned char value;
    std::array<unsigned char, 6> code;  // out[8] .. out[13]
};

TEST(EccGenIMI6B, SpareImageCarriesBothStreamCodes) {
    // The first stream fills the odd bits (AA) and the second the even bits (55). Byte 0 bit 0
    // sets the even parities, byte 255 bit 7 the odd ones, 11 bits each. out[11] is shared: its
    // low six bits belong to the even half and its top two to the odd half.
    const SpareCase cases[] = {
        {"zero", 0, 0, 0x00, {0, 0, 0, 0, 0, 0}},
        {"first byte0 bit0", 0, 0, 0x01, {0xAA, 0xAA, 0x00, 0x2A, 0x00, 0x00}},
        {"second byte0 bit0", 1, 0, 0x01, {0x55, 0x55, 0x00, 0x15, 0x00, 0x00}},
        {"first byte255 bit7", 0, 255, 0x80, {0x00, 0x00, 0xAA, 0x80, 0x0A, 0xAA}},
        {"second byte255 bit7", 1, 255, 0x80, {0x00, 0x00, 0x55, 0x40, 0x05, 0x55}},
    };
    for (const SpareCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char streams[2][256] = {};
        streams[c.stream][c.byte_index] = c.value;
        unsigned char out[16];
        yaffs_ECCCalculate(streams[0], streams[1], out);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(0xFF, out[i]);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.code[static_cast<size_t>(i)], out[8 + i]) << "out[" << 8 + i << "]";
        EXPECT_EQ(0xFF, out[14]);
        EXPECT_EQ(0xFF, out[15]);
    }
}

TEST(EccGenIMI6B, SplitsThenEncodesWordsAsTheyLieInMemory) {
    // Word 0 holds the bytes 02 00: word value 0x0002, so bit 1 is the first
    // stream's byte 0 bit 0.  Word 255 holds 00 40: bit 14, the second
    // stream's byte 255 bit 7.
    std::vector<unsigned char> memory(512, 0);
    memory[0] = 0x02;
    memory[2 * 255 + 1] = 0x40;
    std::vector<uint16_t> words(256);
    std::memcpy(words.data(), memory.data(), memory.size());
    unsigned char out[16];
    EccGen_IMI6B(words.data(), out);
    // This is the OR of two rows in the table above: AA AA 00 2A 00 00 for the first stream and 00
    // 00 55 40 05 55 for the second.
    const unsigned char want[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xAA, 0xAA, 0x55, 0x2A | 0x40, 0x05, 0x55, 0xFF, 0xFF};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(want[i], out[i]) << "out[" << i << "]";
}

// ---- Bad arguments ----

TEST(EccParitySet, RejectsSizesAndMappingsOutsideTheCode) {
    sim::SimProgrammer programmer;
    programmer.Load();
    LM_Phapi::LMRegisterAPI(&programmer.host());
    unsigned char data[1024] = {};
    struct Bad {
        size_t size;
        unsigned index_xor;
    };
    // 0, 3 and 500 are not powers of two, 131072 is above 65536, and 512 and 1000 are not below
    // their sizes. The buffer has 1024 bytes, so the size of 131072 has to be refused before data
    // is read.
    const Bad bad[] = {{0, 0}, {3, 0}, {500, 0}, {131072, 0}, {512, 512}, {256, 1000}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << "size " << b.size << " index_xor " << b.index_xor);
        // Cleared for each case so that the count of exactly one error belongs to this call.
        programmer.host().errors.clear();
        const auto result = programmer.host().Call([&] { return EccParitySetGet(data, b.size, b.index_xor); });
        EXPECT_FALSE(result.has_value());
        ASSERT_EQ(1u, programmer.host().errors.size());
        EXPECT_EQ(unsigned(EXC_BAD_PARAM), programmer.host().errors[0].code);
        EXPECT_EQ("..\\EccGen", programmer.host().errors[0].file);
        EXPECT_TRUE(programmer.host().errors[0].has_message);
    }
    ModuleStateReset::RunAll();
}

}  // namespace
