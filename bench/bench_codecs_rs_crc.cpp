// Throughput of the Reed-Solomon codes, the CRCs and the sums (bytes of data
// per second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Codecs.h"

namespace {

std::vector<unsigned char> RandomPool(size_t n) {
    std::mt19937 rng(7);
    std::vector<unsigned char> v(n);
    for (auto& x : v) x = static_cast<unsigned char>(rng());
    return v;
}

const size_t kPool = 256 * 1024;

// Runs `encode` over consecutive blocks of the pool so that the figures are
// not those of one block sitting in the first-level cache.
template <typename F>
void RunBlocks(benchmark::State& state, size_t block, F encode) {
    const std::vector<unsigned char> data = RandomPool(kPool + block);
    const size_t blocks = kPool / block;
    size_t i = 0;
    for (auto _ : state) {
        encode(data.data() + i * block);
        if (++i == blocks) i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block));
}

void BM_Crc16Mcrf4xx_512(benchmark::State& state) {
    RunBlocks(state, 512, [](const unsigned char* p) { benchmark::DoNotOptimize(Crc16Mcrf4xx(p, 512)); });
}
BENCHMARK(BM_Crc16Mcrf4xx_512);

void BM_Crc32Ieee_4096(benchmark::State& state) {
    RunBlocks(state, 4096, [](const unsigned char* p) {
        benchmark::DoNotOptimize(Crc32IeeeEngine().Compute(p, 4096, 0xFFFFFFFF, 0xFFFFFFFF));
    });
}
BENCHMARK(BM_Crc32Ieee_4096);

void BM_Crc32Msb_4096(benchmark::State& state) {
    RunBlocks(state, 4096, [](const unsigned char* p) {
        benchmark::DoNotOptimize(Crc32MsbEngine().Compute(p, 4096, 0xFFFFFFFF, 0));
    });
}
BENCHMARK(BM_Crc32Msb_4096);

}  // namespace

namespace {

void BM_EccGenRs9_519(benchmark::State& state) {
    unsigned char code[9];
    RunBlocks(state, 519, [&](const unsigned char* p) {
        EccGenRs9(p, code);
        benchmark::DoNotOptimize(code);
    });
}
BENCHMARK(BM_EccGenRs9_519);

void BM_RBAQZN14_Calculate_ECC_518(benchmark::State& state) {
    unsigned char spare[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    RunBlocks(state, 512, [&](const unsigned char* p) {
        BBMgrRBAQZN14_Calculate_ECC(p, spare);
        benchmark::DoNotOptimize(spare);
    });
}
BENCHMARK(BM_RBAQZN14_Calculate_ECC_518);

void BM_shm_gen_ecc520(benchmark::State& state) {
    unsigned char code[8];
    RunBlocks(state, 520, [&](const unsigned char* p) {
        shm_gen_ecc520(p, code);
        benchmark::DoNotOptimize(code);
    });
}
BENCHMARK(BM_shm_gen_ecc520);

void BM_MixedStyleSectorParity_512(benchmark::State& state) {
    unsigned char code[10];
    RunBlocks(state, 512, [&](const unsigned char* p) {
        MixedStyleSectorParity(p, code);
        benchmark::DoNotOptimize(code);
    });
}
BENCHMARK(BM_MixedStyleSectorParity_512);

}  // namespace
