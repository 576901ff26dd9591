// Throughput of the BCH codes (data bytes encoded per second, one sector per
// call, sectors spread over a pool larger than the first-level cache).  Each
// code runs twice, side by side: BM_<code> as the module runs it here (the
// carry-less fold where the processor has one), BM_<code>_tables on the
// portable slicing tables alone, the form a processor without carry-less
// multiplication (the target) runs.  In a NAND_CODECS_PORTABLE build both are
// the tables.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Codecs.h"

namespace {

const size_t kPool = 256 * 1024;

const std::vector<uint8_t>& Pool() {
    static const std::vector<uint8_t> v = [] {
        std::mt19937 rng(2);
        std::vector<uint8_t> d(kPool + 8192);
        for (auto& x : d) x = static_cast<uint8_t>(rng());
        return d;
    }();
    return v;
}

// F(const uint8_t* sector) encodes one sector of Size bytes.
template <size_t Size, typename F>
void Sectors(benchmark::State& state, F encode) {
    std::vector<uint8_t> data = Pool();
    const size_t sectors = kPool / Size;
    encode(data.data());  // build the tables outside the timing
    size_t i = 0;
    for (auto _ : state) {
        encode(data.data() + i * Size);
        if (++i == sectors) i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Size));
}

// The portable slicing tables alone.
template <void (*Encode)(benchmark::State&)>
void Tables(benchmark::State& state) {
    const bool was = BchEncoder::SetCarrylessMultiply(false);
    Encode(state);
    BchEncoder::SetCarrylessMultiply(was);
}

// A code's two rows, one after the other.
#define BCH_BENCHMARK(fn)  \
    BENCHMARK(fn);         \
    BENCHMARK(Tables<fn>)->Name(#fn "_tables")

void BM_ECC_Skip_MX51_14BYTE(benchmark::State& state) {
    Sectors<524>(state, [](const uint8_t* p) {
        uint8_t c[14];
        ECC_Skip_MX51_14BYTE(p, c);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_ECC_Skip_MX51_14BYTE);

void BM_ECC_Skip_iMX51_8BYTE(benchmark::State& state) {
    Sectors<520>(state, [](const uint8_t* p) {
        uint8_t c[8];
        ECC_Skip_iMX51_8BYTE(p, c);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_ECC_Skip_iMX51_8BYTE);

void BM_EccGenBch8(benchmark::State& state) {
    Sectors<512>(state, [](const uint8_t* p) {
        uint8_t c[13];
        EccGenBch8(p, c);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_EccGenBch8);

void BM_bch_ecc_m13_t8(benchmark::State& state) {
    Sectors<512>(state, [](const uint8_t* p) {
        uint8_t c[13];
        benchmark::DoNotOptimize(bch_ecc(p, 512, c, 13, 8));
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_bch_ecc_m13_t8);

void BM_BCH_4bits_m13(benchmark::State& state) {
    Sectors<512>(state, [](const uint8_t* p) {
        uint8_t c[8];
        BCH_4bits_m13(p, c, 512, 8);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_BCH_4bits_m13);

void BM_CalculateECC(benchmark::State& state) {
    Sectors<521>(state, [](const uint8_t* p) {
        uint8_t c[7];
        benchmark::DoNotOptimize(CalculateECC(p, c, 14, 4224, 4168, 4, 521, 7));
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_CalculateECC);

void BM_nand_calculate_ecc_BRCM_bch(benchmark::State& state) {
    Sectors<521>(state, [](const uint8_t* p) {
        uint8_t c[7];
        nand_calculate_ecc_BRCM_bch(p, c);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_nand_calculate_ecc_BRCM_bch);

void BM_enc_reg(benchmark::State& state) {
    Sectors<512>(state, [](const uint8_t* p) {
        uint8_t c[7];
        enc_reg(512, p, c);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_enc_reg);

void BM_Ecc_13B_BCH(benchmark::State& state) {
    Sectors<515>(state, [](const uint8_t* p) {
        uint8_t c[13];
        Ecc_13B_BCH(p, c, 515);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_Ecc_13B_BCH);

void BM_CalculateParity(benchmark::State& state) {
    Sectors<528>(state, [](const uint8_t* p) {
        uint32_t c[2];
        CalculateParity(reinterpret_cast<const uint32_t*>(p), 528, c);
        benchmark::DoNotOptimize(c);
    });
}
BCH_BENCHMARK(BM_CalculateParity);

// One 2112-byte page, four fragments, in place (the page is rewritten with
// its own parity, which does not change the work).
void BM_Calculate4bitECC_2112(benchmark::State& state) {
    std::vector<uint8_t> data = Pool();
    const size_t pages = kPool / 2112;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Calculate4bitECC(data.data() + i * 2112, 2112, 2048, 8));
        if (++i == pages) i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2112);
}
BCH_BENCHMARK(BM_Calculate4bitECC_2112);

void BM_make_ecc_512_4bit_v31(benchmark::State& state) {
    std::vector<uint8_t> data = Pool();
    const size_t sectors = kPool / 528;
    size_t i = 0;
    for (auto _ : state) {
        make_ecc_512_4bit_v31(data.data() + i * 528);
        benchmark::ClobberMemory();
        if (++i == sectors) i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 520);
}
BCH_BENCHMARK(BM_make_ecc_512_4bit_v31);

// The engine itself on the boot-ROM code (GF(2^15), t = 16, 2080 bytes).
void BM_BchEncoder_m15_t16(benchmark::State& state) {
    const BchEncoder* enc = BchEncoderFor(15, 0x8003, 16, false, BchEncoder::LSB_FIRST);
    Sectors<2080>(state, [enc](const uint8_t* p) {
        uint64_t r[BchEncoder::MAX_WORDS];
        enc->Encode(p, 2080, 0, r);
        benchmark::DoNotOptimize(r);
    });
}
BCH_BENCHMARK(BM_BchEncoder_m15_t16);

}  // namespace

