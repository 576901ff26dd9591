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

// The tables alone (the form used where there is no carry-less multiply).
void BM_Crc32Ieee_4096_Portable(benchmark::State& state) {
    RunBlocks(state, 4096, [](const unsigned char* p) {
        benchmark::DoNotOptimize(Crc32IeeeEngine().UpdatePortable(0xFFFFFFFF, p, 4096));
    });
}
BENCHMARK(BM_Crc32Ieee_4096_Portable);

void BM_Crc32Msb_4096(benchmark::State& state) {
    RunBlocks(state, 4096, [](const unsigned char* p) {
        benchmark::DoNotOptimize(Crc32MsbEngine().Compute(p, 4096, 0xFFFFFFFF, 0));
    });
}
BENCHMARK(BM_Crc32Msb_4096);

}  // namespace

namespace {

// The Reed-Solomon codes twice, side by side: BM_<code> as the module runs it
// here (SSE2 symbol loads on x86-64), BM_<code>_tables with the portable
// symbol loads (the target's form; a NAND_CODECS_PORTABLE build has only
// those).  The table walk is the same in both.
template <void (*Encode)(benchmark::State&)>
void Tables(benchmark::State& state) {
    const bool was = RsEncoder::SetVectorForms(false);
    Encode(state);
    RsEncoder::SetVectorForms(was);
}

#define RS_BENCHMARK(fn)  \
    BENCHMARK(fn);        \
    BENCHMARK(Tables<fn>)->Name(#fn "_tables")

void BM_EccGenRs9_519(benchmark::State& state) {
    unsigned char code[9];
    RunBlocks(state, 519, [&](const unsigned char* p) {
        EccGenRs9(p, code);
        benchmark::DoNotOptimize(code);
    });
}
RS_BENCHMARK(BM_EccGenRs9_519);

void BM_RBAQZN14_Calculate_ECC_518(benchmark::State& state) {
    unsigned char spare[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    RunBlocks(state, 512, [&](const unsigned char* p) {
        BBMgrRBAQZN14_Calculate_ECC(p, spare);
        benchmark::DoNotOptimize(spare);
    });
}
RS_BENCHMARK(BM_RBAQZN14_Calculate_ECC_518);

void BM_shm_gen_ecc520(benchmark::State& state) {
    unsigned char code[8];
    RunBlocks(state, 520, [&](const unsigned char* p) {
        shm_gen_ecc520(p, code);
        benchmark::DoNotOptimize(code);
    });
}
RS_BENCHMARK(BM_shm_gen_ecc520);

void BM_MixedStyleSectorParity_512(benchmark::State& state) {
    unsigned char code[10];
    RunBlocks(state, 512, [&](const unsigned char* p) {
        MixedStyleSectorParity(p, code);
        benchmark::DoNotOptimize(code);
    });
}
RS_BENCHMARK(BM_MixedStyleSectorParity_512);

}  // namespace

namespace {

void BM_crc32_4096(benchmark::State& state) {
    RunBlocks(state, 4096, [](const unsigned char* p) { benchmark::DoNotOptimize(crc32(0xFFFFFFFF, p, 4096)); });
}
BENCHMARK(BM_crc32_4096);

void BM_CalcCRC_2020(benchmark::State& state) {
    RunBlocks(state, 2020, [](const unsigned char* p) { benchmark::DoNotOptimize(CalcCRC(p, 2020)); });
}
BENCHMARK(BM_CalcCRC_2020);

void BM_VarlowOneCrc32_2048(benchmark::State& state) {
    RunBlocks(state, 2048, [](const unsigned char* p) { benchmark::DoNotOptimize(VarlowOneCrc32(p, 2048)); });
}
BENCHMARK(BM_VarlowOneCrc32_2048);

void BM_HccEffsCrc32_2040(benchmark::State& state) {
    RunBlocks(state, 2040, [](const unsigned char* p) { benchmark::DoNotOptimize(HccEffsCrc32(p, 2040)); });
}
BENCHMARK(BM_HccEffsCrc32_2040);

void BM_HccEffsParityWord_2048(benchmark::State& state) {
    RunBlocks(state, 2048, [](const unsigned char* p) { benchmark::DoNotOptimize(HccEffsParityWord(p, 2048)); });
}
BENCHMARK(BM_HccEffsParityWord_2048);

void BM_ComputeCheckSum_IMX28_508(benchmark::State& state) {
    unsigned char out[4];
    RunBlocks(state, 508, [&](const unsigned char* p) {
        ComputeCheckSum_IMX28(p, out, 0, 508);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_ComputeCheckSum_IMX28_508);

void BM_Imx28ParityBytes_512(benchmark::State& state) {
    unsigned char out[512];
    RunBlocks(state, 512, [&](const unsigned char* p) {
        Imx28ParityBytes(p, 512, out);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_Imx28ParityBytes_512);

void BM_MtkSpareSum_64(benchmark::State& state) {
    RunBlocks(state, 64, [](const unsigned char* p) { benchmark::DoNotOptimize(MtkSpareSum(p, 64)); });
}
BENCHMARK(BM_MtkSpareSum_64);

void BM_FotaPartitionInfoChecksum_268(benchmark::State& state) {
    RunBlocks(state, 268, [](const unsigned char* p) { benchmark::DoNotOptimize(FotaPartitionInfoChecksum(p)); });
}
BENCHMARK(BM_FotaPartitionInfoChecksum_268);

void BM_CalculateChecksumI4_2048(benchmark::State& state) {
    RunBlocks(state, 2048, [](const unsigned char* p) { benchmark::DoNotOptimize(CalculateChecksumI4(p, 2048)); });
}
BENCHMARK(BM_CalculateChecksumI4_2048);

}  // namespace
