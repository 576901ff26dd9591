// The CRC engine: catalogue check values, the slicing tables against a
// bit-serial reference on random data, chaining, and the CRC residue.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "sim/SimProgrammer.h"

namespace {

// One bit at a time, straight from the definition of the register.
uint32_t BitSerial(unsigned width, uint32_t poly, bool reflected, uint32_t reg, const unsigned char* p, size_t n) {
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    const uint32_t top = 1u << (width - 1);
    reg &= mask;
    if (reflected) {
        uint32_t rpoly = 0;
        for (unsigned i = 0; i < width; ++i) rpoly |= ((poly >> i) & 1u) << (width - 1 - i);
        for (size_t i = 0; i < n; ++i)
            for (unsigned b = 0; b < 8; ++b) {
                const uint32_t in = (p[i] >> b) & 1u;
                const uint32_t fb = (reg ^ in) & 1u;
                reg >>= 1;
                if (fb) reg ^= rpoly;
            }
        return reg;
    }
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            const uint32_t in = (p[i] >> b) & 1u;
            const bool fb = ((reg & top) != 0) != (in != 0);
            reg = (reg << 1) & mask;
            if (fb) reg ^= poly & mask;
        }
    return reg;
}

struct CrcCase {
    const char* name;
    unsigned width;
    uint32_t poly;
    bool reflected;
    uint32_t init;
    uint32_t xorout;
    uint32_t check;  // of "123456789", from the public CRC catalogue
};

const CrcCase kCases[] = {
    {"CRC-16/MCRF4XX", 16, 0x1021, true, 0xFFFF, 0, 0x6F91},
    {"CRC-16/KERMIT", 16, 0x1021, true, 0, 0, 0x2189},
    {"CRC-16/XMODEM", 16, 0x1021, false, 0, 0, 0x31C3},
    {"CRC-16/IBM-3740", 16, 0x1021, false, 0xFFFF, 0, 0x29B1},
    {"CRC-16/ARC", 16, 0x8005, true, 0, 0, 0xBB3D},
    {"CRC-16/UMTS", 16, 0x8005, false, 0, 0, 0xFEE8},
    {"CRC-32/ISO-HDLC", 32, 0x04C11DB7, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xCBF43926},
    {"CRC-32/JAMCRC", 32, 0x04C11DB7, true, 0xFFFFFFFF, 0, 0x340BC6D9},
    {"CRC-32/BZIP2", 32, 0x04C11DB7, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFC891918},
    {"CRC-32/MPEG-2", 32, 0x04C11DB7, false, 0xFFFFFFFF, 0, 0x0376E6E7},
    {"CRC-32/ISCSI", 32, 0x1EDC6F41, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xE3069283},
    {"CRC-8/SMBUS", 8, 0x07, false, 0, 0, 0xF4},
    {"CRC-24/OPENPGP", 24, 0x864CFB, false, 0xB704CE, 0, 0x21CF02},
};

class CrcEngineCase : public testing::TestWithParam<CrcCase> {};

TEST_P(CrcEngineCase, CheckValueTablesAndChaining) {
    const CrcCase& c = GetParam();
    const CrcEngine e(c.width, c.poly, c.reflected);
    const char* digits = "123456789";
    EXPECT_EQ(c.check, e.Compute(digits, 9, c.init, c.xorout));

    // Every length from 0 to 80 (all tail lengths around the 16-byte step)
    // and a few long ones, at odd offsets, against the bit-serial reference,
    std::mt19937 rng(c.width * 131 + c.poly);
    std::vector<unsigned char> buf(4200);
    for (auto& b : buf) b = static_cast<unsigned char>(rng());
    std::vector<size_t> lengths;
    // and the lengths around the 64-byte folding step and its threshold.
    for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
    for (size_t n : {127, 128, 129, 191, 192, 200, 512, 4097}) lengths.push_back(n);
    for (size_t n : lengths) {
        const size_t off = n % 7;
        const uint32_t seed = rng();
        SCOPED_TRACE(testing::Message() << "length " << n);
        const uint32_t mask = c.width == 32 ? 0xFFFFFFFFu : ((1u << c.width) - 1u);
        const uint32_t want = BitSerial(c.width, c.poly, c.reflected, seed, &buf[off], n);
        ASSERT_EQ(want, e.Update(seed, &buf[off], n));
        ASSERT_EQ(want, e.UpdatePortable(seed, &buf[off], n));
        // Chaining: two Updates over a split equal one over the whole.
        const size_t half = n / 3;
        EXPECT_EQ(e.Update(seed, &buf[off], n), e.Update(e.Update(seed, &buf[off], half), &buf[off + half], n - half));
        EXPECT_EQ(0u, e.Update(seed, &buf[off], n) & ~mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CrcEngineCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CrcCase>& i) {
                             std::string s = i.param.name;
                             for (char& ch : s)
                                 if (ch == '/' || ch == '-') ch = '_';
                             return s;
                         });

// A message followed by its own CRC (no final XOR, register order of the
// form) leaves a zero register: the property the receiver checks.
TEST(CrcEngine, MessageWithItsCrcLeavesZeroResidue) {
    std::mt19937 rng(5);
    for (const CrcCase& c : kCases) {
        if (c.width % 8 != 0) continue;
        SCOPED_TRACE(c.name);
        const CrcEngine e(c.width, c.poly, c.reflected);
        std::vector<unsigned char> m(300);
        for (auto& b : m) b = static_cast<unsigned char>(rng());
        const uint32_t crc = e.Update(c.init, m.data(), m.size());
        const unsigned nbytes = c.width / 8;
        for (unsigned i = 0; i < nbytes; ++i)
            m.push_back(static_cast<unsigned char>(c.reflected ? crc >> (8 * i) : crc >> (8 * (nbytes - 1 - i))));
        EXPECT_EQ(0u, e.Update(c.init, m.data(), m.size()));
    }
}

TEST(CrcEngine, Mcrf4xxNamedFunctionAndTable) {
    EXPECT_EQ(0x6F91, Crc16Mcrf4xx(reinterpret_cast<const unsigned char*>("123456789"), 9));
    // The one-byte table of the reflected 0x8408 polynomial.
    EXPECT_EQ(0x0000u, Crc16Mcrf4xxEngine().TableEntry(0));
    EXPECT_EQ(0x1189u, Crc16Mcrf4xxEngine().TableEntry(1));
    EXPECT_EQ(0x8408u, Crc16Mcrf4xxEngine().TableEntry(128));
    EXPECT_EQ(0x0F78u, Crc16Mcrf4xxEngine().TableEntry(255));
    // Erased and zero sectors.
    std::vector<unsigned char> ff(512, 0xFF), zero(512, 0);
    EXPECT_EQ(BitSerial(16, 0x1021, true, 0xFFFF, ff.data(), 512), Crc16Mcrf4xx(ff.data(), 512));
    EXPECT_EQ(BitSerial(16, 0x1021, true, 0xFFFF, zero.data(), 512), Crc16Mcrf4xx(zero.data(), 512));
    // A different seed continues a running CRC.
    const uint16_t first = Crc16Mcrf4xx(ff.data(), 100);
    EXPECT_EQ(Crc16Mcrf4xx(ff.data(), 512), Crc16Mcrf4xx(ff.data() + 100, 412, first));
}

TEST(CrcEngine, RejectsWidthsOutsideTheEngine) {
    sim::SimProgrammer programmer;
    programmer.Load();
    LM_Phapi::LMRegisterAPI(&programmer.host());
    for (unsigned w : {0u, 7u, 33u}) {
        programmer.host().errors.clear();
        const auto r = programmer.host().Call([&] {
            CrcEngine e(w, 0x07, false);
            return e.Width();
        });
        EXPECT_FALSE(r.has_value());
        ASSERT_EQ(1u, programmer.host().errors.size());
        EXPECT_EQ(unsigned(EXC_BAD_PARAM), programmer.host().errors[0].code);
    }
    ModuleStateReset::RunAll();
}

}  // namespace
