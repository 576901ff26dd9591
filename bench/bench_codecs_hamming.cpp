// Throughput of the schemes' Hamming codes (bytes of data coded per second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Codecs.h"

namespace {

// Data spread over many blocks so that the figures are not those of one block
// sitting in the first-level cache alone.
const size_t kPool = 256 * 1024;

const std::vector<unsigned char>& Pool() {
    static const std::vector<unsigned char> v = [] {
        std::mt19937 rng(7);
        std::vector<unsigned char> d(kPool);
        for (auto& x : d) x = static_cast<unsigned char>(rng());
        return d;
    }();
    return v;
}

template <size_t BlockSize, typename F>
void RunBlocks(benchmark::State& state, F encode) {
    const unsigned char* data = Pool().data();
    const size_t blocks = kPool / BlockSize;
    size_t i = 0;
    for (auto _ : state) {
        encode(data + i * BlockSize);
        if (++i == blocks) i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BlockSize));
}

#define HAMMING_BENCH(name, size, ...)                                            \
    void BM_##name(benchmark::State& state) {                                      \
        RunBlocks<size>(state, [](const unsigned char* p) { __VA_ARGS__; });              \
    }                                                                              \
    BENCHMARK(BM_##name)

HAMMING_BENCH(NAND_m_Ecc1Calculate_2048, 2048, {
    unsigned char codes[16];
    benchmark::DoNotOptimize(NAND_m_Ecc1Calculate(p, codes, 2048));
    benchmark::DoNotOptimize(codes);
});
HAMMING_BENCH(SmartMediaEcc21, 256, {
    unsigned char a, b, c;
    SmartMediaEcc21(p, &a, &b, &c);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(c);
});
HAMMING_BENCH(ECC_Monahans_2_3BByte, 512, {
    unsigned char code[6];
    ECC_Monahans_2_3BByte(p, code);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(ECC_Monahans_6BYTE, 512, {
    unsigned char code[6];
    ECC_Monahans_6BYTE(p, code, 2);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(DclEccGenerate_512, 512, benchmark::DoNotOptimize(DclEccGenerate(p, 512)));
HAMMING_BENCH(NANDCalcSwEcc_512, 512, benchmark::DoNotOptimize(NANDCalcSwEcc(p, 512)));
HAMMING_BENCH(ComputeECC_V1, 512, {
    unsigned char code[4];
    ComputeECC_V1(p, code, 0);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(GenerateECCandCRC_512, 512, {
    uint32_t ecc;
    unsigned char crc;
    GenerateECCandCRC_512(p, &ecc, &crc);
    benchmark::DoNotOptimize(ecc);
    benchmark::DoNotOptimize(crc);
});
HAMMING_BENCH(ECC_Hamming_3BYTE, 512, {
    unsigned char code[3];
    ECC_Hamming_3BYTE(p, code, 1);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(GetECCVal, 512, {
    unsigned char code[4];
    GetECCVal(p, code);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(make_ecc_256_ECC2, 256, {
    unsigned char code[3];
    make_ecc_256_ECC2(code, p);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(UpdateECCLargeBlk_2048, 2048, {
    unsigned char spare[64];
    UpdateECCLargeBlk(p, 2048, spare, 64);
    benchmark::DoNotOptimize(spare);
});
HAMMING_BENCH(MakeECC, 512, {
    unsigned char code[3];
    MakeECC(p, code, 1);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(BBMgrSORVANE_Calculate_ECC, 512, {
    unsigned char code[3];
    BBMgrSORVANE_Calculate_ECC(p, code);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(BBMgr_GBBM2_PIA_RFS121_GetECC, 512, {
    unsigned char code[4];
    BBMgr_GBBM2_PIA_RFS121_GetECC(p, code);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(ECC_GenM, 512, {
    unsigned char code[3];
    ECC_GenM(code, p, 16);
    benchmark::DoNotOptimize(code);
});
HAMMING_BENCH(tools_calculate_ecc_128, 128, benchmark::DoNotOptimize(tools_calculate_ecc(p, 128)));
HAMMING_BENCH(make_ecc_512byte, 512, benchmark::DoNotOptimize(make_ecc_512byte(p)));
HAMMING_BENCH(make_ecc_256word, 512, {
    uint16_t words[256];
    for (int m = 0; m < 256; ++m) words[m] = static_cast<uint16_t>(p[2 * m] | (p[2 * m + 1] << 8));
    benchmark::DoNotOptimize(words);
    benchmark::DoNotOptimize(make_ecc_256word(words));
});
HAMMING_BENCH(mphalnand_ECCCalculate_528, 528, benchmark::DoNotOptimize(mphalnand_ECCCalculate(p, 528)));

}  // namespace
