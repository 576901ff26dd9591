// Binary BCH codes: the worked examples of each code, the table-driven
// encoder against straightforward bit-serial models built from each code's
// own definition (generator constants, bit order, packing), linearity, and
// codewords that are multiples of their generator (zero syndromes).

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "Codecs.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<int> Bits;  // polynomial coefficients or a bit stream

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", p[i]);
        s += b;
    }
    return s;
}
std::string Hex(const Bytes& v) { return Hex(v.data(), v.size()); }

// Coefficients (index i = x^i) of a generator written as hex digits, x^0 last.
Bits FromHex(const std::string& hex) {
    Bits g;
    for (size_t k = hex.size(); k-- > 0;) {
        const int d = std::stoi(hex.substr(k, 1), nullptr, 16);
        for (int b = 0; b < 4; ++b) g.push_back((d >> b) & 1);
    }
    while (!g.empty() && g.back() == 0) g.pop_back();
    return g;
}

// Coefficients from a string of '0' and '1', character i the coefficient of x^i.
Bits FromCharString(const std::string& s) {
    Bits g;
    for (char c : s) g.push_back(c == '1');
    return g;
}

// Remainder of M(x) x^r by g(x) (degree r), the message bits highest degree
// first, with a shift register of r cells: rem[i] = coefficient of x^i.
Bits Lfsr(const Bits& message, const Bits& g) {
    const int r = static_cast<int>(g.size()) - 1;
    Bits reg(static_cast<size_t>(r), 0);
    for (int d : message) {
        const int fb = d ^ reg[static_cast<size_t>(r - 1)];
        for (int i = r - 1; i >= 1; --i) reg[static_cast<size_t>(i)] = reg[static_cast<size_t>(i - 1)] ^ (g[static_cast<size_t>(i)] & fb);
        reg[0] = g[0] & fb;
    }
    return reg;
}

Bits MsbBits(const uint8_t* p, size_t n) {
    Bits b;
    for (size_t i = 0; i < n; ++i)
        for (int j = 7; j >= 0; --j) b.push_back((p[i] >> j) & 1);
    return b;
}
Bits LsbBits(const uint8_t* p, size_t n) {
    Bits b;
    for (size_t i = 0; i < n; ++i)
        for (int j = 0; j < 8; ++j) b.push_back((p[i] >> j) & 1);
    return b;
}

// x^(r-1) first, most significant bit first, zeros after.
Bytes PackMsb(const Bits& rem, size_t bytes) {
    Bytes out(bytes, 0);
    const size_t r = rem.size();
    for (size_t q = 0; q < r && q < 8 * bytes; ++q)
        if (rem[r - 1 - q]) out[q / 8] = static_cast<uint8_t>(out[q / 8] | (0x80u >> (q % 8)));
    return out;
}

// The generators as the codes define them.
const Bits& G13t8() {  // x^13 + x^4 + x^3 + x + 1, t = 8
    static const Bits g = FromHex("115F914E07B0C138741C5C4FB23");
    return g;
}
const Bits& G13t4() {
    static const Bits g = FromHex("14523043AB86AB");
    return g;
}
const Bits& G13Alt() {  // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1, t = 4
    static const Bits g = FromHex("1381A10BDA2D8F");
    return g;
}
const Bits& G14t4() {  // x^14 + x^12 + x^11 + x + 1, t = 4
    static const Bits g = FromHex("1B98B3A06375B75");
    return g;
}
const Bits& GPocketMory() {  // (x + 1) times the t = 4 generator, degree 53
    static const Bits g = FromHex("3CF650C4FC8BFD");
    return g;
}
const Bits& GIcera() {
    static const Bits g = [] {
        Bits b(53, 0);
        for (int e : {52, 34, 33, 28, 27, 25, 24, 20, 19, 16, 15, 14, 13, 9, 7, 6, 5, 3, 0}) b[static_cast<size_t>(e)] = 1;
        return b;
    }();
    return g;
}

// ---------------------------------------------------------------------------
// Bit-serial models of every code, straight from its definition.

Bytes RefMx51(const Bytes& d, const Bits& g, size_t code_bytes) {
    Bits msg;
    for (size_t m = 0; 2 * m + 1 < d.size(); ++m) {
        const unsigned w = d[2 * m] + 256u * d[2 * m + 1];
        for (int k = 15; k >= 0; --k) msg.push_back(((w >> k) & 1) ^ 1);
    }
    Bits rem = Lfsr(msg, g);
    Bits out;
    for (size_t q = rem.size(); q-- > 0;) out.push_back(rem[q] ^ 1);
    while (out.size() % 16) out.push_back(1);
    Bytes code;
    for (size_t w = 0; w < out.size() / 16; ++w) {
        unsigned v = 0;
        for (int k = 0; k < 16; ++k) v = (v << 1) | static_cast<unsigned>(out[16 * w + static_cast<size_t>(k)]);
        code.push_back(static_cast<uint8_t>(v));
        code.push_back(static_cast<uint8_t>(v >> 8));
    }
    code.resize(code_bytes);
    return code;
}

Bytes Ref13B(const Bytes& d) {
    Bytes w(std::max<size_t>(d.size(), 515), 0);
    std::copy(d.begin(), d.end(), w.begin());
    for (size_t i = 0; i < 512; i += 2) std::swap(w[i], w[i + 1]);
    std::swap(w[512], w[514]);
    const Bits rem = Lfsr(LsbBits(w.data(), d.size()), G13t8());
    Bytes p(13, 0);
    for (size_t i = 0; i < 104; ++i)
        if (rem[i]) p[i / 8] = static_cast<uint8_t>(p[i / 8] | (1u << (i % 8)));
    return p;
}

// The Icera register form, with the register constant as the definition gives it.
void RefCalculateParity(const uint32_t* words, int length, uint32_t* parity) {
    const uint64_t poly = 0x974798D860000ull;
    uint64_t R = 0;
    const long bits = 8L * length < 8139 ? 32L * ((length + 3) / 4) : 8139;
    for (long n = 0; n < bits; ++n) {
        const unsigned d = (words[n / 32] >> (n % 32)) & 1u;
        const unsigned f = static_cast<unsigned>(R & 1u) ^ d;
        R >>= 1;
        if (f) R ^= poly;
    }
    parity[0] = static_cast<uint32_t>(R);
    parity[1] = static_cast<uint32_t>(R >> 32);
}

// The page steps as the definition gives them, on a big-endian word view.
Bytes RefCalculate4bitECC(Bytes page, uint32_t main_bytes, unsigned width) {
    if (width == 16)
        for (size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
    for (size_t i = 0; i + 3 < page.size(); i += 4) {
        std::swap(page[i], page[i + 3]);
        std::swap(page[i + 1], page[i + 2]);
    }
    const size_t F = page.size() / 528;
    for (size_t f = 0; f < F; ++f) {
        std::vector<uint32_t> words(132);
        for (size_t j = 0; j < 132; ++j) words[j] = bo::GetBE32(&page[528 * f + 4 * j]);
        uint32_t parity[2];
        RefCalculateParity(words.data(), f + 1 == F ? 520 : 528, parity);
        bo::PutBE32(&page[main_bytes + 16 * f + 8], parity[0]);
        bo::PutBE32(&page[main_bytes + 16 * f + 12], parity[1]);
    }
    for (size_t i = 0; i + 3 < page.size(); i += 4) {
        std::swap(page[i], page[i + 3]);
        std::swap(page[i + 1], page[i + 2]);
    }
    if (width == 16)
        for (size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
    return page;
}

Bytes RefV31(Bytes s) {
    // Stream entry 4223 - (8 i + j) = bit j of byte i; message x^k at entry
    // 64 + k; parity x^j to entry 12 + j.
    Bits stream(4224);
    for (size_t i = 0; i < 528; ++i)
        for (size_t j = 0; j < 8; ++j) stream[4223 - (8 * i + j)] = (s[i] >> j) & 1;
    Bits msg;
    for (int k = 4159; k >= 0; --k) msg.push_back(stream[static_cast<size_t>(64 + k)]);
    const Bits rem = Lfsr(msg, G13t4());
    for (size_t j = 0; j < 52; ++j) stream[12 + j] = rem[j];
    for (size_t i = 0; i < 528; ++i) {
        unsigned v = 0;
        for (size_t j = 0; j < 8; ++j) v |= static_cast<unsigned>(stream[4223 - (8 * i + j)]) << j;
        s[i] = static_cast<uint8_t>(v);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Each code as bytes in, bytes out, with its model.

struct CodeCase {
    const char* name;
    size_t data_bytes;
    std::function<Bytes(const Bytes&)> code;
    std::function<Bytes(const Bytes&)> model;
};

Bytes Page2112(const Bytes& d, unsigned width) {
    Bytes p(d);
    if (Calculate4bitECC(p.data(), 2112, 2048, width) != 0) return Bytes();
    return p;
}

const std::vector<CodeCase>& Cases() {
    static const std::vector<CodeCase> cases = {
        {"ECC_Skip_MX51_14BYTE", 524,
         [](const Bytes& d) { Bytes c(14); ECC_Skip_MX51_14BYTE(d.data(), c.data()); return c; },
         [](const Bytes& d) {
             return RefMx51(d, FromCharString("110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001"), 14);
         }},
        {"ECC_Skip_iMX51_8BYTE", 520,
         [](const Bytes& d) { Bytes c(8); ECC_Skip_iMX51_8BYTE(d.data(), c.data()); return c; },
         [](const Bytes& d) { return RefMx51(d, FromCharString("11010101011000011101010111000010000011000100101000101"), 8); }},
        {"EccGenBch8", 512, [](const Bytes& d) { Bytes c(13); EccGenBch8(d.data(), c.data()); return c; },
         [](const Bytes& d) { return PackMsb(Lfsr(MsbBits(d.data(), d.size()), G13t8()), 13); }},
        {"bch_compute_checks", 512,
         [](const Bytes& d) {
             codeparams p;
             decparams dp;
             initialize_BCH(&p, &dp);
             Bytes c(13);
             bch_compute_checks(&p, d.data(), c.data());
             return c;
         },
         [](const Bytes& d) { return PackMsb(Lfsr(MsbBits(d.data(), d.size()), G13t8()), 13); }},
        {"bch_ecc m13 t8", 512,
         [](const Bytes& d) { Bytes c(13); return bch_ecc(d.data(), 512, c.data(), 13, 8) == 13 ? c : Bytes(); },
         [](const Bytes& d) { return PackMsb(Lfsr(MsbBits(d.data(), d.size()), G13t8()), 13); }},
        {"BCH_4bits_m13", 512,
         [](const Bytes& d) { Bytes c(8, 0xAA); BCH_4bits_m13(d.data(), c.data(), 512, 8); return c; },
         [](const Bytes& d) { return PackMsb(Lfsr(MsbBits(d.data(), d.size()), G13Alt()), 8); }},
        {"CalculateECC", 521,
         [](const Bytes& d) { Bytes c(7); return CalculateECC(d.data(), c.data(), 14, 4224, 4168, 4, 521, 7) == 0 ? c : Bytes(); },
         [](const Bytes& d) { return PackMsb(Lfsr(MsbBits(d.data(), d.size()), G14t4()), 7); }},
        {"nand_calculate_ecc_BRCM_bch", 521,
         [](const Bytes& d) { Bytes c(7); nand_calculate_ecc_BRCM_bch(d.data(), c.data()); return c; },
         [](const Bytes& d) { return PackMsb(Lfsr(MsbBits(d.data(), d.size()), G14t4()), 7); }},
        {"enc_reg", 512, [](const Bytes& d) { Bytes c(7); enc_reg(512, d.data(), c.data()); return c; },
         [](const Bytes& d) { return PackMsb(Lfsr(MsbBits(d.data(), d.size()), GPocketMory()), 7); }},
        {"Ecc_13B_BCH", 515, [](const Bytes& d) { Bytes c(13); Ecc_13B_BCH(d.data(), c.data(), 515); return c; },
         [](const Bytes& d) { return Ref13B(d); }},
        {"CalculateParity", 528,
         [](const Bytes& d) {
             std::vector<uint32_t> w(132);
             for (size_t j = 0; j < 132; ++j) w[j] = bo::GetLE32(&d[4 * j]);
             uint32_t p[2];
             CalculateParity(w.data(), 528, p);
             Bytes c(8);
             bo::PutLE32(&c[0], p[0]);
             bo::PutLE32(&c[4], p[1]);
             return c;
         },
         [](const Bytes& d) {
             std::vector<uint32_t> w(132);
             for (size_t j = 0; j < 132; ++j) w[j] = bo::GetLE32(&d[4 * j]);
             uint32_t p[2];
             RefCalculateParity(w.data(), 528, p);
             Bytes c(8);
             bo::PutLE32(&c[0], p[0]);
             bo::PutLE32(&c[4], p[1]);
             return c;
         }},
        {"Calculate4bitECC x8", 2112, [](const Bytes& d) { return Page2112(d, 8); },
         [](const Bytes& d) { return RefCalculate4bitECC(d, 2048, 8); }},
        {"Calculate4bitECC x16", 2112, [](const Bytes& d) { return Page2112(d, 16); },
         [](const Bytes& d) { return RefCalculate4bitECC(d, 2048, 16); }},
        {"make_ecc_512_4bit_v31", 528,
         [](const Bytes& d) { Bytes s(d); make_ecc_512_4bit_v31(s.data()); return s; },
         [](const Bytes& d) { return RefV31(d); }},
    };
    return cases;
}

Bytes Random(std::mt19937& rng, size_t n) {
    Bytes d(n);
    for (auto& x : d) x = static_cast<uint8_t>(rng());
    return d;
}

Bytes Fill(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes With(size_t n, size_t at, uint8_t v) {
    Bytes d(n, 0);
    d[at] = v;
    return d;
}

const CodeCase& Case(const std::string& name) {
    for (const CodeCase& c : Cases())
        if (name == c.name) return c;
    throw std::runtime_error(name);
}

// ---------------------------------------------------------------------------

TEST(Bch, WorkedExamples) {
    struct Example {
        const char* code;
        Bytes data;
        const char* want;  // the code bytes (for in-place codes: the bytes from 520)
    };
    Bytes abc(512, 0);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    Bytes brcm(512, 0);
    brcm.resize(521, 0xFF);
    const std::vector<Example> examples = {
        {"ECC_Skip_MX51_14BYTE", Fill(524, 0), "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"},
        {"ECC_Skip_MX51_14BYTE", Fill(524, 0xFF), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        {"ECC_Skip_iMX51_8BYTE", Fill(520, 0), "FB 9B 27 E6 89 1E FF CF"},
        {"ECC_Skip_iMX51_8BYTE", Fill(520, 0xFF), "FF FF FF FF FF FF FF FF"},
        {"EccGenBch8", Fill(512, 0), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"EccGenBch8", Fill(512, 0xFF), "10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A"},
        {"EccGenBch8", With(512, 511, 0x01), "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"},
        {"bch_ecc m13 t8", Fill(512, 0xFF), "10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A"},
        {"BCH_4bits_m13", Fill(512, 0), "00 00 00 00 00 00 00 00"},
        {"BCH_4bits_m13", abc, "C0 9E 4F 41 EE D2 50 00"},
        {"BCH_4bits_m13", Fill(512, 0xFF), "E6 AB A8 AE 6F 98 90 00"},
        {"CalculateECC", Fill(521, 0), "00 00 00 00 00 00 00"},
        {"CalculateECC", Fill(521, 0xFF), "5A 5C A9 0D 3F 49 C0"},
        {"CalculateECC", With(521, 520, 0x01), "B9 8B 3A 06 37 5B 75"},
        {"nand_calculate_ecc_BRCM_bch", brcm, "EE 94 23 4B A3 78 19"},
        {"enc_reg", Fill(512, 0), "00 00 00 00 00 00 00"},
        {"enc_reg", Fill(512, 0xFF), "D7 EC 33 C6 69 53 80"},
        {"enc_reg", With(512, 511, 0x01), "E7 B2 86 27 E4 5F E8"},
        {"enc_reg", With(512, 0, 0x80), "3C 1A 2A 25 5D FA 40"},
        {"Ecc_13B_BCH", Fill(515, 0), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"Ecc_13B_BCH", With(515, 512, 0x80), "23 FB C4 C5 41 87 13 0C 7B E0 14 F9 15"},
        {"Ecc_13B_BCH", With(515, 1, 0x01), "B6 49 8C 8B A0 C6 B6 F9 7B 7D 8F BE 68"},
        {"make_ecc_512_4bit_v31", Fill(528, 0xFF), "26 20 98 1B 87 6E FC FF"},
        {"make_ecc_512_4bit_v31", With(528, 0, 0x01), "2E E9 E9 94 B3 1F 0E 00"},
        {"make_ecc_512_4bit_v31", With(528, 519, 0x80), "A2 C4 20 5C 1D 56 0D 00"},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.code);
        Bytes got = Case(e.code).code(e.data);
        if (std::string(e.code) == "make_ecc_512_4bit_v31") got = Bytes(got.begin() + 520, got.end());
        EXPECT_EQ(e.want, Hex(got));
    }
    // All-0xFF input does not give all-0xFF parity where nothing is inverted.
    EXPECT_NE("FF FF FF FF FF FF FF FF FF FF FF FF FF", Hex(Case("Ecc_13B_BCH").code(Fill(515, 0xFF))));

    // The 2112-byte page of FF: fragment 0's parity in spare bytes 8 to 15.
    Bytes page(2112, 0xFF);
    ASSERT_EQ(0, Calculate4bitECC(page.data(), 2112, 2048, 8));
    EXPECT_EQ("F8 1F 48 9E F8 77 0C 00", Hex(&page[2048 + 8], 8));
}

// Table-driven against the bit-serial models: random data, erased and empty
// data, single bits at the ends and inside.
TEST(Bch, TableDrivenMatchesBitSerialModels) {
    std::mt19937 rng(20261231);
    for (bool clmul : {false, true}) {
        BchEncoder::SetCarrylessMultiply(clmul);
        for (const CodeCase& c : Cases()) {
            SCOPED_TRACE(testing::Message() << c.name << (clmul ? " carry-less" : " tables"));
            std::vector<Bytes> inputs = {Fill(c.data_bytes, 0), Fill(c.data_bytes, 0xFF)};
            for (int i = 0; i < 6; ++i) inputs.push_back(Random(rng, c.data_bytes));
            for (size_t at : {size_t(0), size_t(1), size_t(7), size_t(8), c.data_bytes / 2 + 3, c.data_bytes - 2, c.data_bytes - 1})
                for (uint8_t v : {0x01, 0x80}) inputs.push_back(With(c.data_bytes, at, v));
            for (const Bytes& d : inputs) {
                const Bytes want = c.model(d);
                ASSERT_FALSE(want.empty());
                EXPECT_EQ(Hex(want), Hex(c.code(d)));
            }
        }
    }
    BchEncoder::SetCarrylessMultiply(true);
}

// The engine fed in several calls: any split of a message into Updates, of any
// lengths, on both paths, gives the remainder of the whole; long messages
// and every register width.
TEST(Bch, UpdatesComposeOnBothPaths) {
    std::mt19937 rng(41);
    struct Row {
        unsigned m;
        uint32_t poly;
        unsigned t;
    };
    for (const Row& row : {Row{13, 0x201B, 4}, Row{13, 0x201B, 8}, Row{14, 0x5803, 12}, Row{15, 0x8003, 16}, Row{16, 0x1100B, 30}}) {
        for (BchEncoder::BitOrder order : {BchEncoder::MSB_FIRST, BchEncoder::LSB_FIRST}) {
            const BchEncoder* enc = BchEncoderFor(row.m, row.poly, row.t, false, order);
            ASSERT_NE(nullptr, enc);
            SCOPED_TRACE(testing::Message() << "degree " << enc->Degree() << " order " << order);
            std::vector<uint64_t> g64;
            BchGenerator(row.m, row.poly, row.t, g64);
            Bits g(static_cast<size_t>(enc->Degree()) + 1);
            for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<int>((g64[i / 64] >> (i % 64)) & 1);
            for (unsigned flags : {0u, unsigned(BchEncoder::INVERT | BchEncoder::SWAP16), unsigned(BchEncoder::SWAP32)}) {
                const Bytes d = Random(rng, 1200);
                Bytes t(d);  // the bytes as the flags take them
                for (size_t i = 0; i < t.size(); ++i) {
                    const size_t j = (flags & BchEncoder::SWAP32) ? i ^ 3 : (flags & BchEncoder::SWAP16) ? i ^ 1 : i;
                    t[i] = static_cast<uint8_t>(d[j] ^ ((flags & BchEncoder::INVERT) ? 0xFF : 0));
                }
                const Bits want = Lfsr(order == BchEncoder::MSB_FIRST ? MsbBits(t.data(), t.size()) : LsbBits(t.data(), t.size()), g);
                for (bool clmul : {false, true}) {
                    BchEncoder::SetCarrylessMultiply(clmul);
                    for (std::vector<size_t> cuts : {std::vector<size_t>{1200}, std::vector<size_t>{4, 100, 1096}, std::vector<size_t>{520, 8, 672},
                                                     std::vector<size_t>{12, 12, 1176}}) {
                        BchEncoder::State s;
                        enc->Reset(s);
                        size_t at = 0;
                        for (size_t n : cuts) {
                            enc->Update(s, d.data() + at, n, flags);
                            at += n;
                        }
                        uint64_t R[BchEncoder::MAX_WORDS];
                        enc->Remainder(s, R);
                        for (int i = 0; i < enc->Degree(); ++i)
                            ASSERT_EQ(want[static_cast<size_t>(i)], static_cast<int>((R[i / 64] >> (i % 64)) & 1))
                                << "bit " << i << (clmul ? " carry-less" : " tables") << " flags " << flags << " first cut " << cuts[0];
                    }
                }
            }
        }
    }
    BchEncoder::SetCarrylessMultiply(true);
}

// A message longer than the segments of one round of the tables' side-by-side
// registers (4 x 512 steps of 8 bytes) goes in several rounds; lengths
// around the segment sizes leave a few steps for the one register.
TEST(Bch, LongMessagesAndSegmentEdgesOnTheTables) {
    std::mt19937 rng(77);
    struct Row {
        unsigned m;
        uint32_t poly;
        unsigned t;
    };
    const bool was = BchEncoder::SetCarrylessMultiply(false);
    for (const Row& row : {Row{13, 0x201B, 4}, Row{13, 0x201B, 8}, Row{15, 0x8003, 16}}) {
        for (BchEncoder::BitOrder order : {BchEncoder::MSB_FIRST, BchEncoder::LSB_FIRST}) {
            const BchEncoder* enc = BchEncoderFor(row.m, row.poly, row.t, false, order);
            ASSERT_NE(nullptr, enc);
            std::vector<uint64_t> g64;
            BchGenerator(row.m, row.poly, row.t, g64);
            Bits g(static_cast<size_t>(enc->Degree()) + 1);
            for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<int>((g64[i / 64] >> (i % 64)) & 1);
            for (size_t n : {size_t(95), size_t(96), size_t(127), size_t(128), size_t(129), size_t(4095), size_t(16384),
                             size_t(16384 + 8), size_t(40003)}) {
                SCOPED_TRACE(testing::Message() << "degree " << enc->Degree() << " order " << order << " bytes " << n);
                const Bytes d = Random(rng, n);
                const Bits want = Lfsr(order == BchEncoder::MSB_FIRST ? MsbBits(d.data(), n) : LsbBits(d.data(), n), g);
                uint64_t R[BchEncoder::MAX_WORDS];
                enc->Encode(d.data(), n, 0, R);
                for (int i = 0; i < enc->Degree(); ++i)
                    ASSERT_EQ(want[static_cast<size_t>(i)], static_cast<int>((R[i / 64] >> (i % 64)) & 1)) << "bit " << i;
            }
        }
    }
    BchEncoder::SetCarrylessMultiply(was);
}

// Every code is affine in its data: P(a) ^ P(b) ^ P(a ^ b) = P(0) (linear,
// P(0) = 0, where nothing is inverted).
TEST(Bch, CodesAreAffine) {
    std::mt19937 rng(7);
    for (const CodeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Bytes zero = c.code(Fill(c.data_bytes, 0));
        for (int round = 0; round < 4; ++round) {
            const Bytes a = Random(rng, c.data_bytes), b = Random(rng, c.data_bytes);
            Bytes x(a.size());
            for (size_t i = 0; i < a.size(); ++i) x[i] = a[i] ^ b[i];
            const Bytes pa = c.code(a), pb = c.code(b), px = c.code(x);
            ASSERT_EQ(zero.size(), px.size());
            for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(zero[i], pa[i] ^ pb[i] ^ px[i]) << i;
        }
    }
}

// A small GF(2^m) to check that a codeword has the roots alpha^1 .. alpha^2t.
struct Field {
    unsigned m, n;
    std::vector<unsigned> exp;
    Field(unsigned mm, unsigned poly) : m(mm), n((1u << mm) - 1), exp(n) {
        unsigned x = 1;
        for (unsigned i = 0; i < n; ++i) {
            exp[i] = x;
            x <<= 1;
            if (x >> m) x ^= poly;
        }
    }
    // C(alpha^i) for coefficients c (index = degree).
    unsigned Eval(const Bits& c, unsigned i) const {
        unsigned s = 0;
        for (size_t k = 0; k < c.size(); ++k)
            if (c[k]) s ^= exp[(static_cast<uint64_t>(k) * i) % n];
        return s;
    }
};

// The codeword M(x) x^r + R(x) of each engine has zero syndromes, and the
// generators built from minimal polynomials are those the codes define.
TEST(Bch, CodewordsHaveZeroSyndromes) {
    struct Row {
        unsigned m;
        uint32_t poly;
        unsigned t;
        bool x1;
        const Bits* g;
    };
    const Row rows[] = {
        {13, 0x201B, 8, false, &G13t8()}, {13, 0x201B, 4, false, &G13t4()}, {13, 0x2E91, 4, false, &G13Alt()},
        {14, 0x5803, 4, false, &G14t4()}, {13, 0x201B, 4, true, &GPocketMory()}, {13, 0x25AF, 4, false, &GIcera()},
        {15, 0x8003, 16, false, nullptr},
    };
    std::mt19937 rng(99);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "m " << row.m << " poly " << row.poly << " t " << row.t);
        for (BchEncoder::BitOrder order : {BchEncoder::MSB_FIRST, BchEncoder::LSB_FIRST}) {
            const BchEncoder* enc = BchEncoderFor(row.m, row.poly, row.t, row.x1, order);
            ASSERT_NE(nullptr, enc);
            if (row.g) {
                ASSERT_EQ(static_cast<int>(row.g->size()) - 1, enc->Degree());
                std::vector<uint64_t> g;
                ASSERT_EQ(static_cast<int>(row.t * row.m), BchGenerator(row.m, row.poly, row.t, g));
                for (int i = 0; i < static_cast<int>(row.t * row.m) && !row.x1; ++i) {
                    EXPECT_EQ((*row.g)[static_cast<size_t>(i)], static_cast<int>((g[static_cast<size_t>(i / 64)] >> (i % 64)) & 1)) << i;
                }
            }
            const int r = enc->Degree();
            const Bytes d = Random(rng, 300 + rng() % 13);
            uint64_t R[BchEncoder::MAX_WORDS];
            enc->Encode(d.data(), d.size(), 0, R);
            const Bits msg = order == BchEncoder::MSB_FIRST ? MsbBits(d.data(), d.size()) : LsbBits(d.data(), d.size());
            Bits cw(static_cast<size_t>(r) + msg.size(), 0);
            for (size_t k = 0; k < msg.size(); ++k) cw[cw.size() - 1 - k] = msg[k];
            for (int i = 0; i < r; ++i) cw[static_cast<size_t>(i)] = static_cast<int>((R[i / 64] >> (i % 64)) & 1);
            const Field f(row.m, row.poly);
            for (unsigned i = 1; i <= 2 * row.t; ++i) EXPECT_EQ(0u, f.Eval(cw, i)) << "S" << i;
            if (row.x1) {
                int weight = 0;
                for (int b : cw) weight ^= b;
                EXPECT_EQ(0, weight);
            }
            // The codeword, fed back in as a message (bit by bit where r is
            // not a whole number of bytes), leaves no remainder.
            BchEncoder::State s;
            enc->Reset(s);
            Bits all(cw.rbegin(), cw.rend());
            for (size_t k = 0; k < all.size(); k += 8) {
                unsigned v = 0;
                const unsigned nb = static_cast<unsigned>(std::min<size_t>(8, all.size() - k));
                for (unsigned b = 0; b < nb; ++b)
                    if (all[k + b]) v |= order == BchEncoder::MSB_FIRST ? 0x80u >> b : 1u << b;
                enc->UpdateBits(s, static_cast<uint8_t>(v), nb);
            }
            enc->Remainder(s, R);
            for (int w = 0; w < BchEncoder::MAX_WORDS; ++w) EXPECT_EQ(0u, R[w]);
        }
    }
}

TEST(Bch, GeneratorsFromMinimalPolynomials) {
    std::vector<uint64_t> g;
    // The i.MX51 strings are the generators of t = 8 and t = 4 over 0x201B.
    EXPECT_EQ(104, BchGenerator(13, 0x201B, 8, g));
    EXPECT_EQ(52, BchGenerator(13, 0x201B, 4, g));
    EXPECT_EQ(0x14523043AB86ABull, g[0]);
    // The 0x2E91 field: m1 m3 m5 m7.
    EXPECT_EQ(13, BchGenerator(13, 0x2E91, 1, g));
    EXPECT_EQ(0x2E91u, g[0]);
    EXPECT_EQ(26, BchGenerator(13, 0x2E91, 2, g));
    EXPECT_EQ(0x1381A10BDA2D8Full, [] {
        std::vector<uint64_t> h;
        BchGenerator(13, 0x2E91, 4, h);
        return h[0];
    }());
    // t = 16 over GF(2^15): 240, the boot-ROM code's degree.
    EXPECT_EQ(240, BchGenerator(15, 0x8003, 16, g));
    // Refused: not primitive (x^13 + 1 + ... reducible), t 0, m out of range.
    EXPECT_EQ(-1, BchGenerator(13, 0x2001, 4, g));
    EXPECT_EQ(-1, BchGenerator(13, 0x201B, 0, g));
    EXPECT_EQ(-1, BchGenerator(17, 0x20009, 2, g));
    EXPECT_EQ(-1, BchGenerator(4, 0x13, 8, g));  // 2t reaches 15
    // Every built-in field polynomial is primitive of its degree.
    for (int m = 2; m <= 16; ++m) EXPECT_EQ(static_cast<int>(m), BchGenerator(static_cast<unsigned>(m), BchFieldPolynomial(m), 1, g)) << m;
    EXPECT_EQ(0u, BchFieldPolynomial(17));
    EXPECT_EQ(0x201Bu, BchFieldPolynomial(13));
    EXPECT_EQ(0x5803u, BchFieldPolynomial(14));
}

// The general encoders against a model of their own parameters, and what
// they refuse.
TEST(Bch, GeneralEncodersTakeTheirParameters) {
    std::mt19937 rng(3);
    struct Row {
        int m, t, length;
    };
    for (const Row& row : {Row{13, 8, 512}, Row{13, 4, 512}, Row{14, 4, 521}, Row{15, 16, 2000}, Row{10, 3, 100}, Row{8, 2, 29}, Row{5, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << row.m << "/" << row.t << "/" << row.length);
        std::vector<uint64_t> g64;
        const int r = BchGenerator(static_cast<unsigned>(row.m), BchFieldPolynomial(row.m), static_cast<unsigned>(row.t), g64);
        ASSERT_GT(r, 0);
        Bits g(static_cast<size_t>(r) + 1);
        for (int i = 0; i <= r; ++i) g[static_cast<size_t>(i)] = static_cast<int>((g64[static_cast<size_t>(i / 64)] >> (i % 64)) & 1);
        const Bytes d = Random(rng, static_cast<size_t>(row.length));
        const Bytes want = PackMsb(Lfsr(MsbBits(d.data(), d.size()), g), static_cast<size_t>((r + 7) / 8));
        Bytes got(want.size() + 1, 0xAA);
        ASSERT_EQ(static_cast<int>(want.size()), bch_ecc(d.data(), row.length, got.data(), row.m, row.t));
        EXPECT_EQ(0xAA, got.back());
        got.pop_back();
        EXPECT_EQ(Hex(want), Hex(got));
        Bytes ce(want.size(), 0xAA);
        ASSERT_EQ(0, CalculateECC(d.data(), ce.data(), row.m, 8 * row.length + r, 8 * row.length, row.t, row.length, static_cast<int>(want.size())));
        EXPECT_EQ(Hex(want), Hex(ce));
    }
    Bytes d(600, 0), p(20, 0xAA);
    EXPECT_EQ(-1, bch_ecc(d.data(), 512, p.data(), 12, 8));   // 4096 + 96 bits exceed 4095
    EXPECT_EQ(-1, bch_ecc(d.data(), 512, p.data(), 13, 0));
    EXPECT_EQ(-1, bch_ecc(d.data(), 512, p.data(), 1, 2));
    EXPECT_EQ(-1, bch_ecc(d.data(), -1, p.data(), 13, 8));
    EXPECT_EQ(-1, CalculateECC(d.data(), p.data(), 14, 4224, 4168, 4, 520, 7));  // k is not 8 x 520
    EXPECT_EQ(-1, CalculateECC(d.data(), p.data(), 14, 4225, 4168, 4, 521, 7));  // n - k is not 56
    EXPECT_EQ(-1, CalculateECC(d.data(), p.data(), 14, 4224, 4168, 4, 521, 6));  // 56 bits in 6 bytes
    EXPECT_EQ(-1, CalculateECC(d.data(), p.data(), 17, 4224, 4168, 4, 521, 7));
    EXPECT_EQ(Bytes(20, 0xAA), p);
    // A longer parity buffer gets zeros after the code.
    Bytes q(9, 0xAA);
    ASSERT_EQ(0, CalculateECC(Bytes(521, 0xFF).data(), q.data(), 14, 4224, 4168, 4, 521, 9));
    EXPECT_EQ("5A 5C A9 0D 3F 49 C0 00 00", Hex(q));
    // BCH_4bits_m13 zeroes the whole code buffer and fills only what fits.
    Bytes c(10, 0xAA);
    BCH_4bits_m13(Bytes(512, 0xFF).data(), c.data(), 512, 10);
    EXPECT_EQ("E6 AB A8 AE 6F 98 90 00 00 00", Hex(c));
    Bytes c3(4, 0xAA);
    BCH_4bits_m13(Bytes(512, 0xFF).data(), c3.data(), 512, 3);
    EXPECT_EQ("E6 AB A8 AA", Hex(c3));
}

TEST(Bch, Ecc13BReordersFixedPositions) {
    std::mt19937 rng(11);
    for (int length : {515, 530, 513, 512, 100}) {
        SCOPED_TRACE(length);
        const Bytes d = Random(rng, static_cast<size_t>(length));
        Bytes p(13);
        Ecc_13B_BCH(d.data(), p.data(), length);
        EXPECT_EQ(Hex(Ref13B(d)), Hex(p));
    }
}

TEST(Bch, IceraParityBitCounts) {
    std::mt19937 rng(5);
    std::vector<uint32_t> w(300);
    for (auto& x : w) x = static_cast<uint32_t>(rng());
    for (int length : {0, 1, 3, 520, 528, 1017, 1018, 1100}) {
        uint32_t got[2], want[2];
        CalculateParity(w.data(), length, got);
        RefCalculateParity(w.data(), length, want);
        EXPECT_EQ(want[0], got[0]) << length;
        EXPECT_EQ(want[1], got[1]) << length;
        EXPECT_EQ(0u, got[1] >> 20);
    }
    // From 1018 bytes on exactly 8139 bits: bit 10 of word 254 counts, bit 11 not.
    uint32_t a[2], b[2], c[2];
    CalculateParity(w.data(), 1018, a);
    w[254] ^= 1u << 11;
    CalculateParity(w.data(), 1018, b);
    w[254] ^= 1u << 10;
    CalculateParity(w.data(), 1018, c);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_TRUE(a[0] != c[0] || a[1] != c[1]);
    const uint32_t zero[132] = {0};
    CalculateParity(zero, 528, a);
    EXPECT_EQ(0u, a[0] | a[1]);
}

TEST(Bch, Calculate4bitEccPageGeometry) {
    std::mt19937 rng(6);
    // Other geometries against the model; the last fragment covers the
    // earlier fragments' parity.
    struct Row {
        uint32_t page, main;
        unsigned width;
    };
    for (const Row& row : {Row{4224, 4096, 8}, Row{4224, 4096, 16}, Row{528, 512, 8}, Row{1056, 1024, 16}}) {
        SCOPED_TRACE(row.page);
        const Bytes d = Random(rng, row.page);
        Bytes got(d);
        ASSERT_EQ(0, Calculate4bitECC(got.data(), row.page, row.main, row.width));
        EXPECT_EQ(Hex(RefCalculate4bitECC(d, row.main, row.width)), Hex(got));
    }
    // Refused, page untouched: a size that is not whole words, a width, a
    // parity field beyond the page.  Smaller than a fragment: nothing written.
    for (const Row& row : {Row{2114, 2048, 8}, Row{2112, 2048, 32}, Row{2112, 2100, 8}}) {
        const Bytes d = Random(rng, row.page);
        Bytes got(d);
        EXPECT_EQ(-1, Calculate4bitECC(got.data(), row.page, row.main, row.width));
        EXPECT_EQ(d, got);
    }
    const Bytes small = Random(rng, 524);
    Bytes got(small);
    EXPECT_EQ(0, Calculate4bitECC(got.data(), 524, 512, 8));
    EXPECT_EQ(small, got);
}

TEST(Bch, MakeEcc512KeepsTheBitsOutsideTheParity) {
    std::mt19937 rng(8);
    const Bytes d = Random(rng, 528);
    Bytes s(d);
    make_ecc_512_4bit_v31(s.data());
    for (size_t i = 0; i < 520; ++i) ASSERT_EQ(d[i], s[i]) << i;
    EXPECT_EQ(d[526] & 0xF0, s[526] & 0xF0);
    EXPECT_EQ(d[527], s[527]);
    // Spare bytes 0 to 7 are covered.
    for (size_t at = 512; at < 520; ++at) {
        Bytes e(d);
        e[at] ^= 0x10;
        make_ecc_512_4bit_v31(e.data());
        EXPECT_NE(Hex(&s[520], 7), Hex(&e[520], 7)) << at;
    }
}

TEST(Bch, MakeEcc512BitStreamSteps) {
    std::mt19937 rng(9);
    const Bytes d = Random(rng, 528);
    std::vector<char> stream(4224, 7);
    TransferByteToBitStream(d.data(), stream.data());
    for (char c : stream) ASSERT_TRUE(c == 0 || c == 1);
    EXPECT_EQ(d[0] & 1, stream[4223]);
    EXPECT_EQ((d[527] >> 7) & 1, stream[0]);
    const std::vector<char> before(stream);
    BCHECC_Encode(stream.data());
    for (size_t e = 0; e < 4224; ++e)
        if (e < 12 || e >= 64) {
            ASSERT_EQ(before[e], stream[e]) << e;
        }
    Bytes back(528);
    TransferBitStreamToByte(stream.data(), back.data());
    EXPECT_EQ(Hex(RefV31(d)), Hex(back));
}

TEST(Bch, Bch8Library) {
    codeparams p;
    decparams d;
    std::fill(d.reserved, d.reserved + sizeof d.reserved, 0x5A);
    EXPECT_EQ(0, initialize_BCH(&p, &d));
    EXPECT_EQ(13u, p.m);
    EXPECT_EQ(16u, p.two_t);
    EXPECT_EQ(104u, p.parity_bits);
    EXPECT_EQ(17u, p.two_t_plus_1);
    EXPECT_EQ(8u, p.t);
    EXPECT_EQ(4096u, p.data_bits);
    EXPECT_EQ(4200u, p.code_bits);
    EXPECT_EQ(525u, p.code_bytes);
    EXPECT_EQ(512u, p.data_bytes);
    EXPECT_EQ(13u, p.parity_bytes);
    EXPECT_EQ(0x15F914E0u, p.genpoly[0]);
    EXPECT_EQ(0x23000000u, p.genpoly[3]);
    EXPECT_EQ(256u, p.lut_entries);
    EXPECT_EQ(8191u, p.field_order);
    for (uint8_t b : d.reserved) ASSERT_EQ(0x5A, b);

    // The table: entry v is the remainder of v(x) x^104; entry 1 the generator;
    // each entry is the model's.
    const uint8_t* lut = bch8::EncodeLut();
    ASSERT_EQ(lut, p.lut);
    EXPECT_EQ(Hex(bch8::_bgenpoly_data, 13), Hex(lut + 13, 13));
    for (unsigned v : {0u, 2u, 0x80u, 0xA5u, 0xFFu}) {
        const uint8_t b = static_cast<uint8_t>(v);
        EXPECT_EQ(Hex(PackMsb(Lfsr(MsbBits(&b, 1), G13t8()), 13)), Hex(lut + 13 * v, 13)) << v;
    }
    // The byte-at-a-time form of the definition gives EccGenBch8's bytes.
    std::mt19937 rng(4);
    const Bytes data = Random(rng, 512);
    uint8_t par[13] = {0};
    for (uint8_t x : data) {
        const uint8_t f = par[0] ^ x;
        for (int i = 0; i < 12; ++i) par[i] = par[i + 1];
        par[12] = 0;
        for (int i = 0; i < 13; ++i) par[i] ^= lut[13 * f + static_cast<unsigned>(i)];
    }
    uint8_t want[13];
    EccGenBch8(data.data(), want);
    EXPECT_EQ(Hex(want, 13), Hex(par, 13));

    EXPECT_EQ(0, make_gf_tables(13));
    EXPECT_EQ(-1, make_gf_explicit(12));
    EXPECT_EQ(-1, build_gf(14));
    EXPECT_EQ(0x201Bu & 0x1FFF, gfmul_explicit(0x1000, 2));  // x^13 = x^4 + x^3 + x + 1
    EXPECT_EQ(1u, alphapower_explicit(0));
    EXPECT_EQ(1u, alphapower_explicit(8191));
    EXPECT_EQ(1u, gfmul_explicit(alphapower_explicit(-1), 2));
    EXPECT_EQ(alphapower_explicit(8190), alphapower_explicit(-1));
    EXPECT_EQ(gfpow_explicit(0x123, 5), gfpow_explicit(0x123, 5 - 8191));
    EXPECT_EQ(1u, gfmul_explicit(gfpow_explicit(0x123, -1), 0x123));
    EXPECT_EQ(1u, gfpow_explicit(0, 0));
    EXPECT_EQ(0u, gfpow_explicit(0, 3));
    for (uint32_t a : {1u, 0x1FFFu, 0x1234u})
        for (uint32_t b : {3u, 0x1000u}) EXPECT_LT(gfmul_explicit(a, b), 8192u);

    const uint8_t a[3] = {0xF0, 0x0F, 0xAA}, b[3] = {0xFF, 0xFF, 0xFF};
    uint8_t out[3] = {0, 0, 0x77};
    xor_chunks_n(a, b, out, 10);
    EXPECT_EQ("0F F0 77", Hex(out, 3));
    const uint8_t s[3] = {0x81, 0x42, 0x24};
    shift_chunkarray_left(s, 9, out, 24);
    EXPECT_EQ("84 48 00", Hex(out, 3));
    shift_chunkarray_left_limited(s, 1, out, 24);
    EXPECT_EQ("02 84 48", Hex(out, 3));
    shift_chunkarray_left_limited(s, 0, out, 24);
    EXPECT_EQ("02 84 48", Hex(out, 3));
    uint8_t in_place[2] = {0x12, 0x34};
    shift_chunkarray_left(in_place, 4, in_place, 16);
    EXPECT_EQ("23 40", Hex(in_place, 2));
}

TEST(Bch, EncMultIsTheRegisterStep) {
    // enc_reg one byte at a time with enc_mult, as the definition describes.
    std::mt19937 rng(12);
    const Bytes d = Random(rng, 512);
    uint8_t reg[7] = {0};
    for (uint8_t x : d) {
        uint8_t add[7];
        enc_mult(static_cast<uint8_t>(x ^ reg[0]), add);
        for (int i = 0; i < 6; ++i) reg[i] = reg[i + 1] ^ add[i];
        reg[6] = add[6];
    }
    uint8_t want[7];
    enc_reg(512, d.data(), want);
    EXPECT_EQ(Hex(want, 7), Hex(reg, 7));
}

}  // namespace
