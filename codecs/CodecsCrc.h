// CRCs, checksums and sums.
//
// Every CRC of the module is one CrcEngine: a width from 8 to 32 bits, a
// generator polynomial, and the bit order (reflected: the least significant
// bit of each byte enters first and the register shifts right; MSB-first: the
// most significant bit enters first and the register shifts left).  The
// engine is table-driven, sixteen bytes per step (slicing-by-16), and on a
// processor with carry-less multiplication folds long runs 64 bytes at a
// time; both give the same bits.  The seed and the final XOR are the
// caller's, so one engine serves every variant of its polynomial.  The engines of the named CRCs below are built once, on first
// use, and are safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>

class CrcEngine {
public:
    // poly is the generator in its normal (MSB-first) notation without the
    // x^width term, e.g. 0x04C11DB7 for CRC-32 and 0x1021 for CRC-16/CCITT,
    // whatever the bit order; a reflected engine reflects it itself.  A width
    // outside 8..32 raises EXC_BAD_PARAM.
    CrcEngine(unsigned width, uint32_t poly, bool reflected);

    // Runs `size` bytes through the register and answers the new register.
    // The register is the plain width-bit value (a reflected engine keeps it
    // reflected, as its table form does), so an Update of the second half of
    // a buffer from the register of the first half equals one Update of the
    // whole.  Bits above the width are ignored on entry and 0 on return.
    uint32_t Update(uint32_t reg, const void* data, size_t size) const;

    // Update with the tables alone: the portable form, bit for bit the same
    // as Update (which folds long runs with carry-less multiplication where
    // the processor has it).
    uint32_t UpdatePortable(uint32_t reg, const void* data, size_t size) const;

    // Update from `seed`, then the final XOR.
    uint32_t Compute(const void* data, size_t size, uint32_t seed, uint32_t final_xor) const {
        return (Update(seed, data, size) ^ final_xor) & mask_;
    }

    // The one-byte table (entry i: the register change of byte i entering a
    // zero register), in the register's own form.
    uint32_t TableEntry(unsigned i) const;

    unsigned Width() const { return width_; }
    bool Reflected() const { return reflected_; }

private:
    static const unsigned kSlices = 16;
    unsigned width_;
    bool reflected_;
    uint32_t mask_;
    // Reflected: right-aligned register.  MSB-first: the register is kept
    // left-aligned in 32 bits, so every width shares the same step.
    uint32_t table_[kSlices][256];
    // Carry-less folding: whether the processor has it, and the constants
    // x^k mod P for a fold over 512 bits (four lanes) and over 384, 256 and
    // 128 bits (joining the lanes), each pair in the form the fold takes.
    bool clmul_;
    uint64_t fold_[4][2];
};

// The named CRC engines (built on first use).
const CrcEngine& Crc16Mcrf4xxEngine();    // width 16, 0x1021 reflected (0x8408)
const CrcEngine& Crc16Ibm8005MsbEngine(); // width 16, 0x8005 MSB-first
const CrcEngine& Crc32IeeeEngine();       // width 32, 0x04C11DB7 reflected (0xEDB88320)
const CrcEngine& Crc32MsbEngine();        // width 32, 0x04C11DB7 MSB-first
const CrcEngine& Crc32HccEngine();        // width 32, 0x00011021 reflected (0x84088000)

// CRC-16/MCRF4XX: reflected 0x8408, initial value `seed` (0xFFFF for the
// standard parameters), no final complement; "123456789" gives 0x6F91.  The
// 16-bit sector CRC of the Hamming-plus-CRC spare layout (GenerateECCandCRC_512
// keeps its low byte).
uint16_t Crc16Mcrf4xx(const unsigned char* data, size_t size, uint16_t seed = 0xFFFF);

// The UBI header checksum: CRC-32 with the reflected IEEE polynomial
// 0xEDB88320 from `seed`, without final complement (the caller complements
// when its format asks for it).  Seed 0xFFFFFFFF over "123456789" gives
// 0x340BC6D9.
uint32_t crc32(uint32_t seed, const unsigned char* data, size_t length);

// The standard CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial value
// 0xFFFFFFFF, final complement; "123456789" gives 0xCBF43926): the CRC of the
// reserved-area table of the FlashFX Pro 3.3 schemes.
uint32_t Crc32Ieee(const unsigned char* data, size_t length);

// CRC-16 with polynomial 0x8005, most significant bit first, initial value
// 0x4F4E, no reflection and no final XOR, answered with its two bytes
// exchanged so that a big-endian store puts the CRC's low byte first (the
// table pages of the VQQR partition scheme).
uint16_t CalcCRC(const unsigned char* data, size_t length);

// The table-page CRC of the VarlowOne skip scheme: MSB-first CRC-32 0x04C11DB7
// in its augmented form, the register loaded with the complement of bytes 0
// to 3 (big-endian) and every further byte shifted in, the result
// complemented; equal to the CRC-32/BZIP2 of bytes 0 to size - 5 XOR bytes
// size - 4 to size - 1 read big-endian.  size below 4 raises EXC_BAD_PARAM.
uint32_t VarlowOneCrc32(const unsigned char* data, size_t size);

// The HCC EFFS table CRC: 32-bit register from 1, bits taken least
// significant first, reflected polynomial 0x84088000 (x^32 + x^16 + x^12 +
// x^5 + 1), no final complement; "abc" gives 0x03794644.
uint32_t HccEffsCrc32(const unsigned char* data, size_t size);

// The HCC EFFS parity word: for every 1 bit at bit index k = 8 * offset +
// bit (bit 0 the least significant), the XOR of (k << 16) | (0xFFFF - k).
// At most 8192 bytes (16-bit indexes); more raises EXC_BAD_PARAM.
uint32_t HccEffsParityWord(const unsigned char* data, size_t size);

// ---- Sums ----

// i.MX28 Checksum32: the complement of the sum of the `count` unsigned bytes
// at page + pos, stored little-endian in out[0..3].  A negative pos or count
// raises EXC_BAD_PARAM.
void ComputeCheckSum_IMX28(const unsigned char* page, unsigned char out[4], int pos, int count);

// The i.MX28 boot ROM's Hamming (13,8) parity byte of a data byte (bits 5
// to 7 are 0): P0 = d6^d5^d3^d2, P1 = d7^d5^d4^d2^d1, P2 = d7^d6^d5^d1^d0,
// P3 = d7^d4^d3^d0, P4 = d6^d4^d3^d2^d1^d0.
unsigned char Imx28ParityByte(unsigned char d);
// The parity bytes of `count` data bytes: out[k] = Imx28ParityByte(data[k]).
void Imx28ParityBytes(const unsigned char* data, size_t count, unsigned char* out);

// The MediaTek spare sum: the sum modulo 65536 of the little-endian 16-bit
// words 0 to n - 2 of the spare area, n = bytes / 2 (every word but the
// last, which the sum goes into).  Fewer than 4 bytes give 0.
uint16_t MtkSpareSum(const unsigned char* spare, size_t bytes);

// The sum modulo 2^32 of `words` little-endian 32-bit words.
uint32_t SumLE32(const unsigned char* data, size_t words);

// The FOTA partition-info checksum: SumLE32 of the 67 words at bytes 0 to
// 267 of the page.
uint32_t FotaPartitionInfoChecksum(const unsigned char* page);

// The Icera header checksum: for each whole group of four bytes b0..b3 the
// term b1 << 16 | b0 << 8 | b2 is added to a 32-bit sum (b3 does not count);
// the sum is folded once as (sum & 0xFFFF) | (sum >> 16) and complemented,
// so the upper 16 bits are always 1.  "abcd" gives 0xFFFF9E9C.
uint32_t CalculateChecksumI4(const unsigned char* data, int length);
