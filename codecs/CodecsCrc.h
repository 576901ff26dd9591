// CRCs, checksums and sums.
//
// Every CRC of the module is one CrcEngine: a width from 8 to 32 bits, a
// generator polynomial, and the bit order (reflected: the least significant
// bit of each byte enters first and the register shifts right; MSB-first: the
// most significant bit enters first and the register shifts left).  The
// engine is table-driven, sixteen bytes per step (slicing-by-16); the seed and
// the final XOR are the caller's, so one engine serves every variant of its
// polynomial.  The engines of the named CRCs below are built once, on first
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
};

// The named CRC engines (built on first use).
const CrcEngine& Crc16Mcrf4xxEngine();   // width 16, 0x1021 reflected (0x8408)
const CrcEngine& Crc16ArcEngine();       // width 16, 0x8005 reflected (0xA001)
const CrcEngine& Crc16Ibm8005MsbEngine();// width 16, 0x8005 MSB-first
const CrcEngine& Crc32IeeeEngine();      // width 32, 0x04C11DB7 reflected (0xEDB88320)
const CrcEngine& Crc32MsbEngine();       // width 32, 0x04C11DB7 MSB-first

// CRC-16/MCRF4XX: reflected 0x8408, initial value `seed` (0xFFFF for the
// standard parameters), no final complement; "123456789" gives 0x6F91.  The
// 16-bit sector CRC of the Hamming-plus-CRC spare layout (GenerateECCandCRC_512
// keeps its low byte).
uint16_t Crc16Mcrf4xx(const unsigned char* data, size_t size, uint16_t seed = 0xFFFF);
