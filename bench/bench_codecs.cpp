// Throughput of the shared codecs (bytes of data encoded per second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Codecs.h"

namespace {

// Data spread over many blocks so that the figures are not those of one block
// sitting in the first-level cache alone.
std::vector<unsigned char> RandomBytes(size_t n) {
    std::mt19937 rng(1);
    std::vector<unsigned char> v(n);
    for (auto& x : v) x = static_cast<unsigned char>(rng());
    return v;
}

const size_t kPool = 256 * 1024;

template <size_t BlockSize, typename F>
void RunBlocks(benchmark::State& state, F encode) {
    const std::vector<unsigned char> data = RandomBytes(kPool);
    const size_t blocks = kPool / BlockSize;
    size_t i = 0;
    for (auto _ : state) {
        encode(data.data() + i * BlockSize);
        if (++i == blocks) i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BlockSize));
}

void BM_EccParitySet256(benchmark::State& state) {
    RunBlocks<256>(state, [](const unsigned char* p) {
        EccParitySet s = EccParitySetGet(p, 256);
        benchmark::DoNotOptimize(s);
    });
}
BENCHMARK(BM_EccParitySet256);

void BM_EccParitySet512(benchmark::State& state) {
    RunBlocks<512>(state, [](const unsigned char* p) {
        EccParitySet s = EccParitySetGet(p, 512);
        benchmark::DoNotOptimize(s);
    });
}
BENCHMARK(BM_EccParitySet512);

void BM_EccGen3(benchmark::State& state) {
    RunBlocks<512>(state, [](const unsigned char* p) {
        EccGen3(p, true);
        benchmark::DoNotOptimize(ecc_gen);
    });
}
BENCHMARK(BM_EccGen3);

void BM_make_ecc_512(benchmark::State& state) {
    RunBlocks<512>(state, [](const unsigned char* p) {
        make_ecc_512(p);
        benchmark::DoNotOptimize(ecc_gen);
    });
}
BENCHMARK(BM_make_ecc_512);

void BM_EccGen_S(benchmark::State& state) {
    RunBlocks<512>(state, [](const unsigned char* p) {
        unsigned char out[3];
        EccGen_S(p, out);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_EccGen_S);

void BM_EccGen_IMI6B(benchmark::State& state) {
    RunBlocks<512>(state, [](const unsigned char* p) {
        unsigned char out[16];
        EccGen_IMI6B(reinterpret_cast<const uint16_t*>(p), out);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_EccGen_IMI6B);

void BM_CalBootRomEcc(benchmark::State& state) {
    CalBootRomEcc(RandomBytes(BCH::DATA_BYTES).data(), std::vector<unsigned char>(30).data());  // build the tables
    RunBlocks<BCH::DATA_BYTES>(state, [](const unsigned char* p) {
        unsigned char parity[BCH::PARITY_BYTES];
        CalBootRomEcc(p, parity);
        benchmark::DoNotOptimize(parity);
    });
}
BENCHMARK(BM_CalBootRomEcc);
// The same on the portable slicing tables alone (the target's form, beside
// the carry-less fold above; see bench_codecs_bch.cpp).
void BM_CalBootRomEcc_tables(benchmark::State& state) {
    const bool was = BchEncoder::SetCarrylessMultiply(false);
    BM_CalBootRomEcc(state);
    BchEncoder::SetCarrylessMultiply(was);
}
BENCHMARK(BM_CalBootRomEcc_tables);

// The bit-serial reference, one integer per coefficient: a few units only.
void BM_CalBootRomEccBitSerial(benchmark::State& state) {
    const std::vector<unsigned char> data = RandomBytes(4 * BCH::DATA_BYTES);
    size_t i = 0;
    for (auto _ : state) {
        unsigned char parity[BCH::PARITY_BYTES];
        CalBootRomEccBitSerial(data.data() + i * BCH::DATA_BYTES, parity);
        benchmark::DoNotOptimize(parity);
        i = (i + 1) % 4;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BCH::DATA_BYTES);
}
BENCHMARK(BM_CalBootRomEccBitSerial)->Unit(benchmark::kMillisecond);

}  // namespace
