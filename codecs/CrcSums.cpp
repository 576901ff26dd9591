// The module's named CRCs and sums, each on the shared CRC engine or a
// word-at-a-time loop.

#include "CodecsCrc.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(NAND_CODECS_PORTABLE)
#include <immintrin.h>
#define CRCSUMS_HAVE_SSSE3 1
#endif

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "LM_Phapi.h"

#define CRCSUMS_FILE "..\\CrcSums"

uint16_t Crc16Mcrf4xx(const unsigned char* data, size_t size, uint16_t seed) {
    return static_cast<uint16_t>(Crc16Mcrf4xxEngine().Update(seed, data, size));
}

uint32_t crc32(uint32_t seed, const unsigned char* data, size_t length) {
    return Crc32IeeeEngine().Update(seed, data, length);
}

uint32_t Crc32Ieee(const unsigned char* data, size_t length) {
    return Crc32IeeeEngine().Compute(data, length, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

uint16_t CalcCRC(const unsigned char* data, size_t length) {
    const uint32_t crc = Crc16Ibm8005MsbEngine().Update(0x4F4E, data, length);
    return static_cast<uint16_t>(((crc & 0xFF) << 8) | ((crc >> 8) & 0xFF));
}

uint32_t VarlowOneCrc32(const unsigned char* data, size_t size) {
    if (size < 4) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, CRCSUMS_FILE, "CRC area shorter than one word");
        return 0;
    }
    // The augmented register holds the last four bytes unreduced: the direct
    // CRC of all but them, XORed with them.
    return Crc32MsbEngine().Compute(data, size - 4, 0xFFFFFFFFu, 0xFFFFFFFFu) ^ bo::GetBE32(data + size - 4);
}

uint32_t HccEffsCrc32(const unsigned char* data, size_t size) {
    return Crc32HccEngine().Update(1, data, size);
}

namespace {

// Per byte value: bit 0 its bit parity, bits 1 to 3 the XOR of the numbers
// of its set bits.
struct BitIndexTable {
    uint8_t v[256];
    BitIndexTable() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned parity = 0, index = 0;
            for (unsigned j = 0; j < 8; ++j)
                if ((b >> j) & 1u) {
                    parity ^= 1;
                    index ^= j;
                }
            v[b] = static_cast<uint8_t>(parity | (index << 1));
        }
    }
};

inline unsigned Parity64(uint64_t w) {
    w ^= w >> 32;
    w ^= w >> 16;
    w ^= w >> 8;
    w ^= w >> 4;
    return static_cast<unsigned>((0x6996u >> (w & 0xF)) & 1u);
}

}  // namespace

uint32_t HccEffsParityWord(const unsigned char* data, size_t size) {
    if (size > 8192) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, CRCSUMS_FILE, "Parity word area longer than 8192 bytes");
        return 0;
    }
    static const BitIndexTable table;
    // X = XOR of the indexes of all 1 bits, c = their number mod 2; the low
    // half is the XOR of the 16-bit complements, X ^ (c ? 0xFFFF : 0).  Per
    // 64-bit word at byte offset 8w: a word of odd parity adds 64w; the byte
    // lanes, XORed over all words, give the byte-in-word and bit parts.
    unsigned x = 0;
    uint64_t lanes = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint64_t w = bo::GetLE64(data + i);
        lanes ^= w;
        if (Parity64(w)) x ^= static_cast<unsigned>(i) * 8;
    }
    for (unsigned l = 0; l < 8; ++l) {
        const unsigned e = table.v[(lanes >> (8 * l)) & 0xFF];
        if (e & 1u) x ^= 8 * l;
        x ^= e >> 1;
    }
    for (; i < size; ++i) {
        const unsigned e = table.v[data[i]];
        if (e & 1u) x ^= static_cast<unsigned>(i) * 8;
        x ^= e >> 1;
    }
    unsigned ones = Parity64(lanes);
    for (size_t k = size & ~size_t(7); k < size; ++k) ones ^= table.v[data[k]] & 1u;
    const uint32_t low = (x ^ (ones ? 0xFFFFu : 0u)) & 0xFFFFu;
    return (static_cast<uint32_t>(x) << 16) | low;
}

void ComputeCheckSum_IMX28(const unsigned char* page, unsigned char out[4], int pos, int count) {
    if (pos < 0 || count < 0) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, CRCSUMS_FILE, "Checksum range out of the page");
        return;
    }
    const unsigned char* p = page + pos;
    const size_t n = static_cast<size_t>(count);
    uint32_t sum = 0;
    size_t i = 0;
    // Eight bytes at a time: the bytes in 16-bit lanes, at most 128 words
    // (4 x 510 x 128 < 2^16 per lane) before the lanes are added up.
    const uint64_t even = 0x00FF00FF00FF00FFull;
    while (n - i >= 8) {
        uint64_t lanes = 0;
        for (size_t k = 0; k < 128 && n - i >= 8; ++k, i += 8) {
            const uint64_t w = bo::GetLE64(p + i);
            lanes += (w & even) + ((w >> 8) & even);
        }
        sum += static_cast<uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
    }
    for (; i < n; ++i) sum += p[i];
    bo::PutLE32(out, ~sum);
}

namespace {

struct Imx28ParityTable {
    uint8_t v[256];
    Imx28ParityTable() {
        // Data bits of each parity bit P0 .. P4.
        const unsigned masks[5] = {
            (1u << 6) | (1u << 5) | (1u << 3) | (1u << 2),
            (1u << 7) | (1u << 5) | (1u << 4) | (1u << 2) | (1u << 1),
            (1u << 7) | (1u << 6) | (1u << 5) | (1u << 1) | (1u << 0),
            (1u << 7) | (1u << 4) | (1u << 3) | (1u << 0),
            (1u << 6) | (1u << 4) | (1u << 3) | (1u << 2) | (1u << 1) | (1u << 0),
        };
        for (unsigned d = 0; d < 256; ++d) {
            unsigned p = 0;
            for (unsigned k = 0; k < 5; ++k) {
                unsigned x = d & masks[k], par = 0;
                for (; x; x &= x - 1) par ^= 1;
                p |= par << k;
            }
            v[d] = static_cast<uint8_t>(p);
        }
    }
};

const Imx28ParityTable& Imx28Parity() {
    static const Imx28ParityTable t;
    return t;
}

}  // namespace

unsigned char Imx28ParityByte(unsigned char d) { return Imx28Parity().v[d]; }

#if CRCSUMS_HAVE_SSSE3
// The parity byte is linear in the data byte: P(d) = P(d & 0x0F) ^ P(d & 0xF0),
// two 16-entry look-ups that one byte shuffle does for 16 bytes at once.
__attribute__((target("ssse3"))) void Imx28ParityBytesShuffle(const unsigned char* data, size_t count,
                                                               unsigned char* out, const uint8_t* table) {
    alignas(16) uint8_t low[16], high[16];
    for (unsigned i = 0; i < 16; ++i) {
        low[i] = table[i];
        high[i] = table[i << 4];
    }
    const __m128i tl = _mm_load_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i th = _mm_load_si128(reinterpret_cast<const __m128i*>(high));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        const __m128i lo = _mm_shuffle_epi8(tl, _mm_and_si128(d, nibble));
        const __m128i hi = _mm_shuffle_epi8(th, _mm_and_si128(_mm_srli_epi16(d, 4), nibble));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_xor_si128(lo, hi));
    }
    for (; k < count; ++k) out[k] = table[data[k]];
}
#endif

void Imx28ParityBytes(const unsigned char* data, size_t count, unsigned char* out) {
    const Imx28ParityTable& t = Imx28Parity();
#if CRCSUMS_HAVE_SSSE3
    static const bool shuffle = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    if (shuffle) {
        Imx28ParityBytesShuffle(data, count, out, t.v);
        return;
    }
#endif
    for (size_t k = 0; k < count; ++k) out[k] = t.v[data[k]];
}

uint16_t MtkSpareSum(const unsigned char* spare, size_t bytes) {
    const size_t n = bytes / 2;
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; ++i) sum += bo::GetLE16(spare + 2 * i);
    return static_cast<uint16_t>(sum);
}

uint32_t SumLE32(const unsigned char* data, size_t words) {
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i) sum += bo::GetLE32(data + 4 * i);
    return sum;
}

uint32_t FotaPartitionInfoChecksum(const unsigned char* page) { return SumLE32(page, 67); }

uint32_t CalculateChecksumI4(const unsigned char* data, int length) {
    uint32_t sum = 0;
    for (int g = 0; g < length / 4; ++g) {
        const unsigned char* b = data + 4 * g;
        sum += (static_cast<uint32_t>(b[1]) << 16) + (static_cast<uint32_t>(b[0]) << 8) + b[2];
    }
    const uint32_t folded = (sum & 0xFFFFu) | (sum >> 16);
    return ~folded;
}
