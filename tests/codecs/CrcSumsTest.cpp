// The named CRCs and sums: published values, independent bit-level models of
// each definition on random data, and the bytes each one covers.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

TEST(NamedCrcs, PublishedValues) {
    const Bytes digits = Text("123456789");
    EXPECT_EQ(0x340BC6D9u, crc32(0xFFFFFFFF, digits.data(), digits.size()));
    EXPECT_EQ(0xCBF43926u, Crc32Ieee(digits.data(), digits.size()));
    EXPECT_EQ(0x6F91u, Crc16Mcrf4xx(digits.data(), digits.size()));
    const Bytes abc = Text("abc");
    EXPECT_EQ(0x03794644u, HccEffsCrc32(abc.data(), abc.size()));

    // The VQQR table page of a socket without bad blocks: BA DD B1 0C 00 00,
    // then the CRC low byte first: 34 F7.
    const Bytes table = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
    const uint16_t crc = CalcCRC(table.data(), table.size());
    EXPECT_EQ(0x34, crc >> 8);  // a big-endian store puts this byte first
    EXPECT_EQ(0xF7, crc & 0xFF);
}

TEST(NamedCrcs, Crc32ChainsFromItsSeed) {
    const Bytes d = Random(1000, 1);
    for (size_t cut : {size_t(0), size_t(1), size_t(17), size_t(999), size_t(1000)}) {
        const uint32_t first = crc32(0xFFFFFFFF, d.data(), cut);
        EXPECT_EQ(crc32(0xFFFFFFFF, d.data(), d.size()), crc32(first, d.data() + cut, d.size() - cut));
    }
    EXPECT_EQ(~crc32(0xFFFFFFFF, d.data(), d.size()), Crc32Ieee(d.data(), d.size()));
}

// The VarlowOne CRC exactly as its table page defines it: the augmented
// MSB-first register loaded with the complement of the first word.
uint32_t VarlowOneModel(const Bytes& d) {
    uint32_t t[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    uint32_t reg = ~((uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3]);
    for (size_t i = 4; i < d.size(); ++i) reg = t[reg >> 24] ^ ((reg << 8) | d[i]);
    return ~reg;
}

// The HCC EFFS CRC and parity word bit by bit.
uint32_t HccCrcModel(const Bytes& d) {
    uint32_t reg = 1;
    for (unsigned char b : d)
        for (int j = 0; j < 8; ++j) {
            const uint32_t bit = (b >> j) & 1u;
            reg = ((reg & 1u) != bit) ? (reg >> 1) ^ 0x84088000u : reg >> 1;
        }
    return reg;
}

uint32_t ParityWordModel(const Bytes& d) {
    uint32_t w = 0;
    for (size_t i = 0; i < d.size(); ++i)
        for (unsigned j = 0; j < 8; ++j)
            if ((d[i] >> j) & 1u) {
                const uint32_t k = static_cast<uint32_t>(8 * i + j);
                w ^= (k << 16) | (0xFFFFu - k);
            }
    return w;
}

TEST(NamedCrcs, SkipTableCodesMatchTheirDefinitionsBitByBit) {
    unsigned seed = 10;
    for (size_t n : {size_t(4), size_t(5), size_t(8), size_t(15), size_t(16), size_t(100), size_t(2048), size_t(2049)}) {
        SCOPED_TRACE(testing::Message() << "size " << n);
        const Bytes d = Random(n, ++seed);
        EXPECT_EQ(VarlowOneModel(d), VarlowOneCrc32(d.data(), d.size()));
        EXPECT_EQ(HccCrcModel(d), HccEffsCrc32(d.data(), d.size()));
        EXPECT_EQ(ParityWordModel(d), HccEffsParityWord(d.data(), d.size()));
    }
    // A page whose only 1 bit is bit 0 of byte 8 (k = 64).
    Bytes page(2048, 0);
    page[8] = 0x01;
    EXPECT_EQ(0x0040FFBFu, HccEffsParityWord(page.data(), page.size()));
    EXPECT_EQ(0u, HccEffsParityWord(page.data(), 0));
    // The VarlowOne page of 2 bad blocks (2 and 700): the CRC covers the main
    // area only; the equality with CRC-32/BZIP2 plus the last word holds.
    Bytes main(2048, 0xFF);
    const Bytes head = {0xCE, 0xFA, 0xAD, 0xBA, 0x02, 0, 0, 0, 0x02, 0, 0, 0, 0xBC, 0x02, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    std::memcpy(main.data(), head.data(), head.size());
    const uint32_t bzip2 = Crc32MsbEngine().Compute(main.data(), 2044, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(bzip2 ^ 0xFFFFFFFFu, VarlowOneCrc32(main.data(), main.size()));
    EXPECT_EQ(VarlowOneModel(main), VarlowOneCrc32(main.data(), main.size()));
}

TEST(Imx28Codes, ParityBytesAndChecksum) {
    EXPECT_EQ(0x00, Imx28ParityByte(0x00));
    EXPECT_EQ(0x06, Imx28ParityByte(0xFF));
    for (unsigned d = 0; d < 256; ++d) {
        auto b = [&](unsigned i) { return (d >> i) & 1u; };
        const unsigned want = (b(6) ^ b(5) ^ b(3) ^ b(2)) | (b(7) ^ b(5) ^ b(4) ^ b(2) ^ b(1)) << 1 |
                              (b(7) ^ b(6) ^ b(5) ^ b(1) ^ b(0)) << 2 | (b(7) ^ b(4) ^ b(3) ^ b(0)) << 3 |
                              (b(6) ^ b(4) ^ b(3) ^ b(2) ^ b(1) ^ b(0)) << 4;
        ASSERT_EQ(want, Imx28ParityByte(static_cast<unsigned char>(d))) << d;
    }
    for (size_t n : {size_t(0), size_t(15), size_t(37), size_t(512)}) {
        const Bytes data = Random(n, 3);
        Bytes parity(n + 1, 0xEE);
        Imx28ParityBytes(data.data(), n, parity.data());
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(Imx28ParityByte(data[k]), parity[k]) << n << " " << k;
        EXPECT_EQ(0xEE, parity[n]);
    }
    // The checksum against a plain byte sum, across its 1024-byte chunks.
    for (int n : {0, 1, 7, 8, 508, 1024, 1025, 5000}) {
        const Bytes d = Random(static_cast<size_t>(n) + 3, 9);
        uint32_t sum = 0;
        for (int i = 0; i < n; ++i) sum += d[3 + i];
        unsigned char got[4];
        ComputeCheckSum_IMX28(d.data(), got, 3, n);
        EXPECT_EQ(~sum, static_cast<uint32_t>(got[0] | got[1] << 8 | got[2] << 16 | static_cast<uint32_t>(got[3]) << 24)) << n;
    }

    // 508 bytes 0xFF at page byte 16: sum 129540 = 0x1FA04, complement
    // 0xFFFE05FB, little-endian.
    Bytes page(2112, 0x00);
    std::memset(&page[16], 0xFF, 508);
    unsigned char out[4] = {};
    ComputeCheckSum_IMX28(page.data(), out, 16, 508);
    EXPECT_EQ(Bytes({0xFB, 0x05, 0xFE, 0xFF}), Bytes(out, out + 4));
    ComputeCheckSum_IMX28(page.data(), out, 0, 0);
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Bytes(out, out + 4));
}

TEST(Sums, MediaTekFotaAndIceraSums) {
    // 64-byte spare of FF: 31 words of 0xFFFF, the last word not counted.
    Bytes spare(64, 0xFF);
    EXPECT_EQ(0xFFE1, MtkSpareSum(spare.data(), spare.size()));
    spare[62] = 0x12;  // the sum's own bytes do not count
    spare[63] = 0x34;
    EXPECT_EQ(0xFFE1, MtkSpareSum(spare.data(), spare.size()));
    spare[0] = 0xFE;  // word 0 is 0xFFFE: one less
    EXPECT_EQ(0xFFE0, MtkSpareSum(spare.data(), spare.size()));
    EXPECT_EQ(0, MtkSpareSum(spare.data(), 3));

    Bytes info(2048, 0xAA);
    std::memset(info.data(), 0, 268);
    info[0] = 0x01;    // word 0 = 1
    info[264] = 0x02;  // word 66 = 0x80000002
    info[267] = 0x80;
    info[268] = 0x55;  // the checksum's own field (0xAAAAAA55) does not count
    EXPECT_EQ(0x80000003u, FotaPartitionInfoChecksum(info.data()));
    EXPECT_EQ(static_cast<uint32_t>(0x80000003u + 0xAAAAAA55u), SumLE32(info.data(), 68));

    const Bytes abcd = Text("abcd");
    EXPECT_EQ(0xFFFF9E9Cu, CalculateChecksumI4(abcd.data(), 4));
    EXPECT_EQ(0xFFFFFFFFu, CalculateChecksumI4(Bytes(56, 0).data(), 56));
    EXPECT_EQ(0xFFFF0000u, CalculateChecksumI4(Bytes(56, 0xFF).data(), 56));
    EXPECT_EQ(0xFFFFFFFFu, CalculateChecksumI4(abcd.data(), 3));  // no whole group
    Bytes h = Random(400, 4);
    const uint32_t base = CalculateChecksumI4(h.data(), 400);
    for (size_t i = 3; i < 400; i += 4) h[i] ^= 0xFF;  // every fourth byte is ignored
    EXPECT_EQ(base, CalculateChecksumI4(h.data(), 400));
    Bytes one(8, 0);
    one[4] = 0x01;  // b0 of the second group: term 0x100
    EXPECT_EQ(0xFFFFFEFFu, CalculateChecksumI4(one.data(), 8));
    one[5] = 0x01;  // b1: 0x10000 folds onto bit 0
    EXPECT_EQ(0xFFFFFEFEu, CalculateChecksumI4(one.data(), 8));
}

TEST(NamedCrcs, RejectRangesOutsideTheirDefinitions) {
    sim::SimProgrammer programmer;
    programmer.Load();
    LM_Phapi::LMRegisterAPI(&programmer.host());
    Bytes big(8193, 0);
    unsigned char out[4];
    const std::vector<std::function<void()>> calls = {
        [&] { VarlowOneCrc32(big.data(), 3); },
        [&] { HccEffsParityWord(big.data(), big.size()); },
        [&] { ComputeCheckSum_IMX28(big.data(), out, -1, 4); },
        [&] { ComputeCheckSum_IMX28(big.data(), out, 0, -4); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        programmer.host().errors.clear();
        const auto r = programmer.host().Call([&] {
            calls[i]();
            return 0;
        });
        EXPECT_FALSE(r.has_value());
        ASSERT_EQ(1u, programmer.host().errors.size());
        EXPECT_EQ(unsigned(EXC_BAD_PARAM), programmer.host().errors[0].code);
    }
    ModuleStateReset::RunAll();
}

}  // namespace
