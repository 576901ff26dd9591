// Boot-ROM BCH code: vectors of an independent encoder, known units, and the
// table-driven encoder against the bit-serial reference.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Codecs.h"
#include "platform/os.h"

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::array<unsigned char, BCH::PARITY_BYTES> Parity;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    // Two digits make one byte, so "0A1F" gives 0x0A, 0x1F. Writing the bound as i + 1 < size
    // keeps an empty string from wrapping around and drops an odd last digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const unsigned char* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

Parity Fast(const Bytes& data) {
    Parity p;
    // The non-zero fill exposes any parity byte the encoder fails to write, even where the
    // expected parity is zero. Only a pointer is passed on, so data must already hold DATA_BYTES
    // bytes.
    p.fill(0xEE);
    CalBootRomEcc(data.data(), p.data());
    return p;
}

Parity BitSerial(const Bytes& data) {
    Parity p;
    p.fill(0xEE);
    CalBootRomEccBitSerial(data.data(), p.data());
    return p;
}

std::string Hex(const Parity& p) { return ToHex(p.data(), p.size()); }

Bytes RandomUnit(std::mt19937& rng) {
    Bytes d(BCH::DATA_BYTES);
    for (auto& x : d) x = static_cast<unsigned char>(rng());
    return d;
}

struct Vector {
    Bytes data;
    std::string parity;
};

// Each unit is one line: data in hex, a space, then parity in hex. Empty lines, '#' lines and
// lines without a space are skipped. A file that cannot be opened yields an empty vector, not an
// error.
std::vector<Vector> LoadVectors() {
    std::ifstream in(std::string(NAND_TESTDATA_DIR) + "/bootrom_bch_2080.txt");
    std::vector<Vector> v;
    std::string data, parity;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        Vector x;
        x.data = FromHex(line.substr(0, space));
        x.parity = line.substr(space + 1);
        while (!x.parity.empty() && (x.parity.back() == '\r' || x.parity.back() == ' ')) x.parity.pop_back();
        // ToHex prints upper case and the tests compare strings, so the case has to match. The
        // cast matters because toupper is undefined for negative char values.
        for (auto& c : x.parity) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        v.push_back(x);
    }
    return v;
}

TEST(BootRomBch, ReproducesTheIndependentVectors) {
    const std::vector<Vector> vectors = LoadVectors();
    // Must be fatal: with no vectors loaded the loop below would check nothing and the test would
    // pass.
    ASSERT_EQ(8u, vectors.size());
    for (size_t i = 0; i < vectors.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "unit " << i);
        // Checked before encoding, because the encoders receive no length and a short line would
        // make them read past the buffer.
        ASSERT_EQ(size_t(BCH::DATA_BYTES), vectors[i].data.size());
        EXPECT_EQ(vectors[i].parity, Hex(Fast(vectors[i].data)));
        EXPECT_EQ(vectors[i].parity, Hex(BitSerial(vectors[i].data)));
    }
}

TEST(BootRomBch, KnownBlocks) {
    Bytes ramp(BCH::DATA_BYTES);
    for (int i = 0; i < BCH::DATA_BYTES; ++i) ramp[static_cast<size_t>(i)] = static_cast<unsigned char>((7 * i + 3) % 256);
    const std::string want = "260A69F8F508E31C1FA0F1D634B3E9A30E2059B745CA44F638CB2CD71A1A";
    EXPECT_EQ(want, Hex(Fast(ramp)));
    EXPECT_EQ(want, Hex(BitSerial(ramp)));

    const Bytes zero(BCH::DATA_BYTES, 0);
    EXPECT_EQ(std::string(60, '0'), Hex(Fast(zero)));
    EXPECT_EQ(std::string(60, '0'), Hex(BitSerial(zero)));
}

// Only x^240 set: the remainder is g(x) - x^240, so the parity spells the
// generator's coefficients.
TEST(BootRomBch, LowestDataBitGivesTheGenerator) {
    Bytes d(BCH::DATA_BYTES, 0);
    // Bit 0 of a byte is its highest power, so bit 7 of the last byte is the lowest data
    // coefficient.
    d[2079] = 0x80;
    const Parity p = Fast(d);
    EXPECT_EQ(Hex(p), Hex(BitSerial(d)));
    const BCH& bch = BCH::Instance();
    EXPECT_EQ(1, bch.g[0]);
    EXPECT_EQ(1, bch.g[240]);
    int weight = 0;
    for (int m = 0; m <= 240; ++m) {
        ASSERT_TRUE(bch.g[m] == 0 || bch.g[m] == 1) << m;
        weight += bch.g[m];
    }
    // g[0] and g[240] already account for 2, so at least one term between them must be set.
    EXPECT_GT(weight, 2);
    // Parity byte k, bit j holds the coefficient of x^(8k + 7 - j): byte 0 bit 7 is x^0, byte 29
    // bit 0 is x^239. The x^240 term has no place in the parity, hence its separate check above.
    for (int k = 0; k < 30; ++k)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(bch.g[8 * k + 7 - j], (p[static_cast<size_t>(k)] >> j) & 1) << k << "/" << j;
}

TEST(BootRomBch, TableDrivenMatchesBitSerial) {
    std::mt19937 rng(20240607);
    std::vector<Bytes> units;
    for (int i = 0; i < 24; ++i) units.push_back(RandomUnit(rng));
    units.push_back(Bytes(BCH::DATA_BYTES, 0xFF));
    Bytes sparse(BCH::DATA_BYTES, 0);
    // XOR lets repeated picks cancel, so at most 40 bits end up set.
    for (int i = 0; i < 40; ++i) sparse[rng() % sparse.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
    units.push_back(sparse);
    // Single-bit units near both ends and in the middle. The bit moves with the byte index: byte 7
    // gets bit 7, byte 2078 gets bit 6.
    for (int first : {0, 1, 7, 8, 1000, 2072, 2078}) {
        Bytes one(BCH::DATA_BYTES, 0);
        one[static_cast<size_t>(first)] = static_cast<unsigned char>(1u << (first % 8));
        units.push_back(one);
    }
    for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(Hex(BitSerial(units[i])), Hex(Fast(units[i]))) << "unit " << i;
}

TEST(BootRomBch, ParityOfAnXorIsTheXorOfParities) {
    std::mt19937 rng(31337);
    for (int round = 0; round < 20; ++round) {
        const Bytes a = RandomUnit(rng), b = RandomUnit(rng);
        Bytes x(a.size());
        // Addition over GF(2) is XOR and taking a remainder is linear, so the parities must add
        // the same way.
        for (size_t i = 0; i < a.size(); ++i) x[i] = a[i] ^ b[i];
        const Parity pa = Fast(a), pb = Fast(b), px = Fast(x);
        for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], pa[i] ^ pb[i]);
    }
}

// The codeword m(x) x^240 + r(x) is a multiple of g(x).
TEST(BootRomBch, CodewordIsDivisibleByTheGenerator) {
    std::mt19937 rng(5);
    const Bytes d = RandomUnit(rng);
    const Parity p = Fast(d);
    std::vector<int> codeword(BCH::CODE_BITS, 0);
    // The array index is the power of x. Data fills the top, from CODE_BITS - 1 for byte 0 bit 0
    // downwards, and parity takes powers 0 to 239.
    for (int i = 0; i < BCH::DATA_BYTES; ++i)
        for (int j = 0; j < 8; ++j) codeword[static_cast<size_t>(BCH::CODE_BITS - 1 - (8 * i + j))] = (d[static_cast<size_t>(i)] >> j) & 1;
    for (int k = 0; k < 30; ++k)
        for (int j = 0; j < 8; ++j) codeword[static_cast<size_t>(8 * k + 7 - j)] = (p[static_cast<size_t>(k)] >> j) & 1;
    int remainder[BCH::PARITY_BITS];
    BCH::Instance().encode(codeword.data(), remainder);
    // Parity is the remainder of m(x) x^240, and adding it equals subtracting it in GF(2), so
    // nothing may be left over.
    for (int m = 0; m < BCH::PARITY_BITS; ++m) EXPECT_EQ(0, remainder[m]) << m;
}

TEST(BootRomBch, BuildsItsObjectOnceAndRepeatsItself) {
    std::mt19937 rng(8);
    const Bytes d = RandomUnit(rng);
    const Parity first = Fast(d);
    // Read after the first encode, so the count already covers whatever that call built, and the
    // second encode must leave it unchanged.
    const unsigned built = BCH::BuiltCount();
    EXPECT_GE(built, 1u);
    const Parity second = Fast(d);
    EXPECT_EQ(Hex(first), Hex(second));
    EXPECT_EQ(built, BCH::BuiltCount());
    EXPECT_EQ(&BCH::Instance(), &BCH::Instance());
}

TEST(BootRomBch, FieldTables) {
    EXPECT_EQ(1, BCH::exp2IntConversionTable[0]);
    EXPECT_EQ(2, BCH::exp2IntConversionTable[1]);
    EXPECT_EQ(0x4000, BCH::exp2IntConversionTable[14]);
    EXPECT_EQ(0x0003, BCH::exp2IntConversionTable[15]);  // x^15 = x + 1
    // Non-zero elements have exponents 0 to 32766, which leaves 32767 free to stand for the zero
    // element.
    EXPECT_EQ(0, BCH::exp2IntConversionTable[32767]);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(i + 1, BCH::root[static_cast<size_t>(i)]);
    // Strictly ascending also means that no root is listed twice.
    for (size_t i = 1; i < BCH::root.size(); ++i) EXPECT_LT(BCH::root[i - 1], BCH::root[i]);
    // Highest power first: index 0 is x^15, index 14 is x, index 15 is 1.
    const std::array<int, 16> pp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(pp, BCH::pp);

    const BCH& bch = BCH::Instance();
    EXPECT_EQ(0, bch.int2ExpConversionTable[1]);
    EXPECT_EQ(32767, bch.int2ExpConversionTable[0]);
    EXPECT_EQ(15, bch.int2ExpConversionTable[3]);
    EXPECT_EQ(32767, bch.multiply(32767, 5));
    // Operands are exponents, added modulo 32767: 32766 + 2 = 32768, which wraps to 1.
    EXPECT_EQ(1, bch.multiply(32766, 2));
    EXPECT_EQ(15, bch.add(0, 1));  // 1 + x = x^15
    // An element added to itself is zero in characteristic 2, hence the zero marker.
    EXPECT_EQ(32767, bch.add(7, 7));
}

TEST(BootRomBch, GeneratorBuildsWithoutComplaint) {
    std::string debug;
    const os::DebugSink previous = os::set_debug_sink([&](const char* t, size_t n) { debug.append(t, n); });
    // A fresh object is needed because the shared instance may already exist, and then its
    // constructor would print nothing into this sink.
    std::unique_ptr<BCH> bch(new BCH);
    // The sink holds a reference to the local string, so it is replaced before that string goes
    // out of scope.
    os::set_debug_sink(previous);
    EXPECT_EQ(std::string::npos, debug.find("BCH constructor error!"));
    for (int m = 0; m <= 240; ++m) EXPECT_EQ(BCH::Instance().g[m], bch->g[m]);
}

}  // namespace
