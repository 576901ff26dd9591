// Reed-Solomon codes: the published vectors of each code, the table-driven
// encoder against a bit-serial long division with its own field arithmetic,
// zero syndromes of every codeword, linearity, and the bytes each code covers.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "sim/SimProgrammer.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Hex(const char* s) {
    Bytes out;
    std::string t;
    for (const char* p = s; *p; ++p)
        if (*p != ' ') t += *p;
    for (size_t i = 0; i + 1 < t.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(t.substr(i, 2), nullptr, 16)));
    return out;
}

// Field arithmetic without tables: shift-and-add multiplication.
struct SlowField {
    unsigned m;
    uint32_t poly;
    uint32_t Mul(uint32_t a, uint32_t b) const {
        uint32_t r = 0;
        for (unsigned i = 0; i < m; ++i)
            if ((b >> i) & 1u) r ^= a << i;
        for (int bit = 2 * static_cast<int>(m) - 2; bit >= static_cast<int>(m); --bit)
            if ((r >> bit) & 1u) r ^= poly << (bit - m);
        return r;
    }
    uint32_t Pow(unsigned e) const {
        uint32_t r = 1;
        for (unsigned i = 0; i < e; ++i) r = Mul(r, 2);
        return r;
    }
};

// Generator from its roots and the remainder of M(x) x^n by schoolbook long
// division, all in SlowField.
struct SlowRs {
    SlowField f;
    unsigned first;
    unsigned n;
    std::vector<uint32_t> Generator() const {  // g[j] = coefficient of x^j
        std::vector<uint32_t> g(1, 1);
        for (unsigned i = 0; i < n; ++i) {
            const uint32_t root = f.Pow(first + i);
            std::vector<uint32_t> h(g.size() + 1, 0);
            for (size_t j = 0; j < g.size(); ++j) {
                h[j + 1] ^= g[j];
                h[j] ^= f.Mul(g[j], root);
            }
            g = h;
        }
        return g;
    }
    std::vector<uint32_t> Remainder(const std::vector<uint32_t>& msg) const {
        const std::vector<uint32_t> g = Generator();
        // Dividend coefficients, highest power first: msg then n zeros.
        std::vector<uint32_t> d(msg);
        d.resize(msg.size() + n, 0);
        for (size_t i = 0; i < msg.size(); ++i) {
            const uint32_t c = d[i];
            if (c == 0) continue;
            for (unsigned j = 0; j <= n; ++j) d[i + j] ^= f.Mul(c, g[n - j]);
        }
        std::vector<uint32_t> r(n);
        for (unsigned j = 0; j < n; ++j) r[j] = d[msg.size() + n - 1 - j];  // r[j] of x^j
        return r;
    }
    // Value of the codeword msg x^n + r at x = alpha^e (Horner, highest first).
    uint32_t Evaluate(const std::vector<uint32_t>& msg, const std::vector<uint32_t>& r, unsigned e) const {
        const uint32_t x = f.Pow(e);
        uint32_t acc = 0;
        for (uint32_t c : msg) acc = f.Mul(acc, x) ^ c;
        for (unsigned j = n; j > 0; --j) acc = f.Mul(acc, x) ^ r[j - 1];
        return acc;
    }
};

// A code outside the three of the module, which takes the one-symbol path.
const RsEncoder& Gf256Encoder() {
    static const RsEncoder e(8, 0x11D, 0, 4);
    return e;
}

struct EncoderCase {
    const char* name;
    const RsEncoder& (*get)();
    SlowRs slow;
    bool reflected;                   // symbols in and out bit-reversed
    std::vector<uint32_t> generator;  // x^0 .. x^(n-1), as published
};

std::vector<EncoderCase> EncoderCases() {
    return {
        {"Rs9", &Rs9Encoder, {{9, 0x211}, 1, 8}, false, {197, 162, 381, 3, 158, 314, 429, 510}},
        {"Rs10", &Rs10Encoder, {{10, 0x409}, 1, 8}, false, {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE}},
        {"Rs10Roots0To5", &Rs10Roots0To5Encoder, {{10, 0x409}, 0, 6}, true, {}},
        {"Gf256", &Gf256Encoder, {{8, 0x11D}, 0, 4}, false, {}},
    };
}

uint32_t Reflect(uint32_t v, unsigned bits) {
    uint32_t r = 0;
    for (unsigned i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}

TEST(RsEncoder, GeneratorsMatchTheirRootsAndPublishedCoefficients) {
    for (const EncoderCase& c : EncoderCases()) {
        SCOPED_TRACE(c.name);
        const RsEncoder& e = c.get();
        const std::vector<uint32_t> g = c.slow.Generator();
        ASSERT_EQ(c.slow.n + 1, g.size());
        for (unsigned j = 0; j <= c.slow.n; ++j) EXPECT_EQ(g[j], e.Generator(j)) << "x^" << j;
        for (size_t j = 0; j < c.generator.size(); ++j) EXPECT_EQ(c.generator[j], e.Generator(j)) << "x^" << j;
    }
    // The GF(2^9) generator as logarithms: 36, 427, 227, 130, 112, 121, 209, 400.
    const unsigned logs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (unsigned j = 0; j < 8; ++j) EXPECT_EQ(logs[j], Rs9Encoder().Log(Rs9Encoder().Generator(j)));
}

TEST(RsEncoder, TableFormMatchesLongDivisionAndCodewordsHaveZeroSyndromes) {
    std::mt19937 rng(11);
    for (const EncoderCase& c : EncoderCases()) {
        SCOPED_TRACE(c.name);
        const RsEncoder& e = c.get();
        const uint32_t mask = (1u << c.slow.f.m) - 1;
        // Lengths around the n-symbol step and the sector lengths used.
        // Lengths around the n-symbol step, the sector lengths used, and
        // lengths of one and of several rounds of four segments.
        for (size_t len : {size_t(0), size_t(1), size_t(5), size_t(7), size_t(8), size_t(9), size_t(17), size_t(100),
                           size_t(462), size_t(512), size_t(518), size_t(520), size_t(544), size_t(545), size_t(1500)}) {
            SCOPED_TRACE(testing::Message() << "length " << len);
            std::vector<uint32_t> msg(len);
            std::vector<uint16_t> sym(len);
            for (size_t i = 0; i < len; ++i) {
                msg[i] = rng() & mask;
                sym[i] = static_cast<uint16_t>(c.reflected ? Reflect(msg[i], c.slow.f.m) : msg[i]);
            }
            uint16_t r[8] = {};
            e.Remainder(sym.data(), len, r);
            const std::vector<uint32_t> want = c.slow.Remainder(msg);
            for (unsigned j = 0; j < c.slow.n; ++j)
                ASSERT_EQ(want[j], c.reflected ? Reflect(r[j], c.slow.f.m) : r[j]) << "x^" << j;
            for (unsigned k = 0; k < c.slow.n; ++k) EXPECT_EQ(0u, c.slow.Evaluate(msg, want, c.slow.first + k));
            // One wrong symbol leaves a nonzero syndrome.
            if (len > 0) {
                std::vector<uint32_t> bad(msg);
                bad[len / 2] ^= 1;
                EXPECT_NE(0u, c.slow.Evaluate(bad, want, c.slow.first));
            }
        }
    }
}

Bytes Ones(size_t n) { return Bytes(n, 0xFF); }

Bytes Rs9Of(const Bytes& in) {
    Bytes code(9, 0xEE);
    EccGenRs9(in.data(), code.data());
    return code;
}

// Sector + spare bytes 0..6 with a signature in 512..515 and the version.
Bytes SignatureSector(const char* sig, unsigned char version) {
    Bytes b = Ones(519);
    std::memcpy(&b[512], sig, 4);
    b[516] = version;
    return b;
}

// The codes' symbol loads in the form the build uses by default (SSE2 on
// x86-64) and in the portable form, which must give the same bits.
struct BothForms {
    const bool was = RsEncoder::VectorForms();
    ~BothForms() { RsEncoder::SetVectorForms(was); }
};

TEST(EccGenRs9, PublishedVectors) {
    BothForms restore;
    for (bool vector : {true, false}) {
        RsEncoder::SetVectorForms(vector);
        SCOPED_TRACE(vector ? "vector forms" : "portable forms");
        Bytes abc = Ones(519);
        abc[0] = 'a';
        abc[1] = 'b';
        abc[2] = 'c';
        const struct {
            const char* name;
            Bytes in;
            Bytes code;
        } rows[] = {
            {"erased", Ones(519), Hex("FFFFFFFFFFFFFFFFFF")},
            {"zeros", Bytes(519, 0), Hex("0F BD B0 78 C0 40 41 B5 28")},
            {"abc", abc, Hex("CF 69 B3 A3 4B 2E 9A 76 B3")},
            {"Bbt0 version 1", SignatureSector("Bbt0", 0x01), Hex("C8 7C A1 AC F5 D9 62 B7 EB")},
            {"1tbB version 1", SignatureSector("1tbB", 0x01), Hex("C8 2B 8B C6 30 9A EB 9B 35")},
            {"Bbt0 version 0", SignatureSector("Bbt0", 0x00), Hex("ED 5F 9F 42 A8 C2 B8 94 41")},
            {"1tbB version 0", SignatureSector("1tbB", 0x00), Hex("ED 08 B5 28 6D 81 31 B8 9F")},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(row.code, Rs9Of(row.in));
            // calc_ecc writes the same bytes to spare bytes 7..15 only.
            Bytes spare(16, 0x5A);
            EXPECT_EQ(0, calc_ecc(row.in.data(), spare.data()));
            EXPECT_EQ(Bytes(7, 0x5A), Bytes(spare.begin(), spare.begin() + 7));
            EXPECT_EQ(row.code, Bytes(spare.begin() + 7, spare.end()));
            // The controller models give the same nine bytes at any offset.
            Bytes page(1056, 0xFF);
            std::memcpy(&page[528], row.in.data(), 519);
            std::memset(&page[528 + 519], 0x00, 9);  // stale parity does not enter
            Bytes p35(9), p25(9);
            ComputeNFC_ECC_IMX35(page.data(), p35.data(), 528);
            ComputeNFC_ECC_IMX25(page.data(), p25.data(), 528);
            EXPECT_EQ(row.code, p35);
            EXPECT_EQ(row.code, p25);
        }
    }
}

TEST(EccGenRs9, CoversExactlyBytes0To518AndTheLastSymbolHasThreeBits) {
    std::mt19937 rng(3);
    Bytes s(528);
    for (auto& b : s) b = static_cast<unsigned char>(rng());
    const Bytes base = Rs9Of(s);
    Bytes t = s;
    for (size_t i = 519; i < 528; ++i) t[i] ^= 0xFF;
    EXPECT_EQ(base, Rs9Of(t));
    t = s;
    t[518] ^= 0x01;
    EXPECT_NE(base, Rs9Of(t));

    // Linearity over the inverted input: flipping bit 7 of byte 518 changes
    // the code by the packing of the remainder of the message whose only
    // nonzero symbol is m_461 = 4.
    t = s;
    t[518] ^= 0x80;
    std::vector<uint16_t> unit(462, 0);
    unit[461] = 4;
    uint16_t r[8];
    Rs9Encoder().Remainder(unit.data(), unit.size(), r);
    const unsigned int packed[8] = {r[7], r[6], r[5], r[4], r[3], r[2], r[1], r[0]};
    Bytes delta(528, 0xFF);
    EXPECT_EQ(0, calc_spare(0, 4, packed, delta.data()));
    const Bytes flipped = Rs9Of(t);
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(static_cast<unsigned char>(base[i] ^ flipped[i]), static_cast<unsigned char>(~delta[519 + i])) << i;

    // A nonzero flag writes nothing; the three-argument form always writes.
    Bytes keep(528, 0x11);
    EXPECT_EQ(0, calc_spare(1, 4, packed, keep.data()));
    EXPECT_EQ(Bytes(528, 0x11), keep);
    const uint32_t rem[8] = {r[7], r[6], r[5], r[4], r[3], r[2], r[1], r[0]};
    EXPECT_EQ(0, calc_spare(4, rem, keep.data()));
    EXPECT_EQ(Bytes(delta.begin() + 519, delta.end()), Bytes(keep.begin() + 519, keep.end()));
}

TEST(EccGenRs9, Imx25WritesTheCodeToTheDebugOutput) {
    sim::SimProgrammer programmer;
    programmer.Load();
    LM_Phapi::LMRegisterAPI(&programmer.host());
    const Bytes s = SignatureSector("Bbt0", 0x01);
    Bytes p(9);
    programmer.ClearDebugText();
    ComputeNFC_ECC_IMX25(s.data(), p.data(), 0);
    EXPECT_NE(std::string::npos, programmer.DebugText().find("ECC : C8 7C A1 AC F5 D9 62 B7 EB \n"));
    ModuleStateReset::RunAll();
}

TEST(RsGf1024Codes, PublishedVectors) {
    BothForms restore;
    for (bool vector : {true, false}) {
        RsEncoder::SetVectorForms(vector);
        SCOPED_TRACE(vector ? "vector forms" : "portable forms");
        // RBAQZN14 chunk: 512 zero bytes, spare bytes 0..5 erased.
        Bytes spare = Ones(16);
        const Bytes zeros(512, 0);
        BBMgrRBAQZN14_Calculate_ECC(zeros.data(), spare.data());
        EXPECT_EQ(Hex("FFFFFFFFFFFF 83 5D 1B FB F9 E3 C5 0A D1 CA"), spare);

        // Unit code of the QLTFS system block.
        Bytes unit(520, 0), code(8);
        shm_gen_ecc520(unit.data(), code.data());
        EXPECT_EQ(Bytes(8, 0), code);
        unit.assign(520, 0xFF);
        shm_gen_ecc520(unit.data(), code.data());
        EXPECT_EQ(Hex("0A DD C5 F4 61 41 F2 CB"), code);
        unit.assign(520, 0);
        unit[3] = 0x01;  // the unit as written, starting 00 00 00 01
        shm_gen_ecc520(unit.data(), code.data());
        EXPECT_EQ(Hex("0A D0 81 D5 D0 98 9E 4D"), code);

        // Mixed-style table sector.
        Bytes parity(10);
        MixedStyleSectorParity(zeros.data(), parity.data());
        EXPECT_EQ(Bytes(10, 0), parity);
        const Bytes ff = Ones(512);
        MixedStyleSectorParity(ff.data(), parity.data());
        EXPECT_EQ(Hex("3F 27 56 F5 29 D8 61 D9 9D 14"), parity);
    }
}

// Each sector code on random data against its definition: the symbols built
// here from the bytes, the remainder from the long division of SlowRs, the
// packing done bit by bit.
TEST(RsSectorCodes, RandomSectorsMatchTheirDefinitions) {
    std::mt19937 rng(21);
    auto bit = [](const Bytes& b, size_t k) { return (b[k / 8] >> (k % 8)) & 1u; };
    const SlowRs rs9{{9, 0x211}, 1, 8}, rs10{{10, 0x409}, 1, 8}, rs10r{{10, 0x409}, 0, 6};
    BothForms restore;
    for (int round = 0; round < 8; ++round) {
        RsEncoder::SetVectorForms(round % 2 == 0);
        SCOPED_TRACE(testing::Message() << "round " << round << (round % 2 == 0 ? " vector forms" : " portable forms"));
        Bytes d(528);
        for (auto& x : d) x = static_cast<unsigned char>(rng());

        // EccGenRs9: inverted little-endian 9-bit symbols, r7 .. r0 packed
        // little-endian, inverted.
        {
            Bytes inv(519);
            for (size_t i = 0; i < 519; ++i) inv[i] = static_cast<unsigned char>(~d[i]);
            std::vector<uint32_t> msg(462, 0);
            for (size_t k = 0; k < 519 * 8; ++k) msg[k / 9] |= bit(inv, k) << (k % 9);
            const std::vector<uint32_t> r = rs9.Remainder(msg);
            Bytes want(9, 0);
            for (unsigned i = 0; i < 8; ++i)
                for (unsigned j = 0; j < 9; ++j)
                    if ((r[7 - i] >> j) & 1u) want[(9 * i + j) / 8] |= static_cast<unsigned char>(1u << ((9 * i + j) % 8));
            for (auto& x : want) x = static_cast<unsigned char>(~x);
            EXPECT_EQ(want, Rs9Of(d));
        }
        // RBAQZN14 chunk: swapped pairs, spare 1 0 3 2 5 4; p7 .. p0 as 80 bits
        // most significant first, five 16-bit words little-endian.
        {
            std::vector<uint32_t> msg;
            for (size_t i = 0; i < 512; ++i) msg.push_back(d[i ^ 1]);
            for (size_t i = 0; i < 6; ++i) msg.push_back(d[512 + (i ^ 1)]);
            const std::vector<uint32_t> p = rs10.Remainder(msg);
            std::vector<unsigned> bits;  // the 80-bit string, first bit first
            for (int j = 7; j >= 0; --j)
                for (int b = 9; b >= 0; --b) bits.push_back((p[j] >> b) & 1u);
            Bytes want(d.begin() + 512, d.end());
            for (unsigned k = 0; k < 5; ++k) {
                unsigned w = 0;
                for (unsigned b = 0; b < 16; ++b) w = (w << 1) | bits[16 * k + b];
                want[6 + 2 * k] = static_cast<unsigned char>(w);
                want[7 + 2 * k] = static_cast<unsigned char>(w >> 8);
            }
            Bytes spare(d.begin() + 512, d.end());
            BBMgrRBAQZN14_Calculate_ECC(d.data(), spare.data());
            EXPECT_EQ(want, spare);
        }
        // Unit code: byte bit k is symbol bit 9 - k; p5 .. p0 each bit 0 first
        // behind four 0 bits, most significant bit first.
        {
            std::vector<uint32_t> msg;
            for (size_t i = 0; i < 520; ++i) msg.push_back(Reflect(d[i], 10));
            const std::vector<uint32_t> p = rs10r.Remainder(msg);
            std::vector<unsigned> bits(4, 0);
            for (int j = 5; j >= 0; --j)
                for (int b = 0; b < 10; ++b) bits.push_back((p[j] >> b) & 1u);
            Bytes want(8, 0);
            for (unsigned k = 0; k < 64; ++k) want[k / 8] |= static_cast<unsigned char>(bits[k] << (7 - k % 8));
            Bytes code(8);
            shm_gen_ecc520(d.data(), code.data());
            EXPECT_EQ(want, code);
        }
        // Mixed-style sector: bytes as symbols; R0 .. R7 little-endian stream.
        {
            std::vector<uint32_t> msg(d.begin(), d.begin() + 512);
            const std::vector<uint32_t> r = rs10.Remainder(msg);
            Bytes want(10, 0);
            for (unsigned j = 0; j < 8; ++j)
                for (unsigned b = 0; b < 10; ++b)
                    if ((r[j] >> b) & 1u) want[(10 * j + b) / 8] |= static_cast<unsigned char>(1u << ((10 * j + b) % 8));
            Bytes parity(10);
            MixedStyleSectorParity(d.data(), parity.data());
            EXPECT_EQ(want, parity);
        }
    }
}

TEST(RsEncoder, RejectsParametersOutsideTheEncoder) {
    sim::SimProgrammer programmer;
    programmer.Load();
    LM_Phapi::LMRegisterAPI(&programmer.host());
    const struct {
        unsigned m;
        uint32_t poly;
        unsigned n;
    } bad[] = {{1, 0x3, 4}, {13, 0x201B, 4}, {9, 0x211, 0}, {9, 0x211, 9}, {9, 0x409, 8}, {9, 0x201, 8}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << "m " << b.m << " poly " << b.poly << " n " << b.n);
        programmer.host().errors.clear();
        const auto r = programmer.host().Call([&] {
            RsEncoder e(b.m, b.poly, 1, b.n);
            return e.SymbolBits();
        });
        EXPECT_FALSE(r.has_value());
        ASSERT_EQ(1u, programmer.host().errors.size());
        EXPECT_EQ(unsigned(EXC_BAD_PARAM), programmer.host().errors[0].code);
    }
    ModuleStateReset::RunAll();
}

}  // namespace
