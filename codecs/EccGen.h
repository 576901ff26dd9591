// The 1-bit-correcting Hamming code of NAND data blocks and the generators
// that several bad-block schemes share.
//
// Every Hamming code a scheme writes into a spare area is the same parity set
// (EccParitySet) of 256 or 512 data bytes, packed into bytes in one of a few
// orders and stored plain or inverted (inverted so that an erased, all-0xFF
// block carries an all-0xFF code).  EccParitySetGet is the one place that
// computes the set; a scheme with a packing of its own calls it and packs the
// bits it gets.
#pragma once

#include <cstddef>
#include <cstdint>

// The parity set of a block of n = 2^k data bytes (byte index a from 0 to
// n - 1, bit 0 the least significant bit of a byte):
//  - line parities rp0 .. rp(2k - 1): rp(2j) is the XOR of all bits of the
//    bytes whose index has bit j clear, rp(2j + 1) the XOR of all bits of the
//    bytes whose index has bit j set;
//  - column parities, each the XOR over all bytes of the named bit positions:
//    cp0 bits 0,2,4,6; cp1 bits 1,3,5,7; cp2 bits 0,1,4,5; cp3 bits 2,3,6,7;
//    cp4 bits 0-3; cp5 bits 4-7.
// The set is linear (the set of a XOR b is the XOR of the sets), and the
// all-zero and the all-0xFF block both have the all-zero set.
struct EccParitySet {
    uint32_t rp;          // bit i = rp i, for i < 2 * index_bits
    uint8_t cp;           // bit i = cp i, for i < 6
    uint8_t index_bits;   // k: 8 for 256 bytes, 9 for 512 bytes
    // The XOR of all (masked) data bytes: the column parities are parities of
    // its bits, and a few codes use bits of it directly.
    uint8_t column = 0;

    bool Rp(unsigned i) const { return i < 32 && ((rp >> i) & 1u) != 0; }
    bool Cp(unsigned i) const { return i < 8 && ((cp >> i) & 1u) != 0; }
    // rp1, rp3, rp5, ... as bits 0, 1, 2, ...: the XOR of the indices of the
    // bytes with an odd number of set bits; rp0, rp2, rp4, ... likewise.
    uint32_t RpOdd() const;
    uint32_t RpEven() const;
    // The parity of all data bits (every rp(2j) XOR rp(2j + 1)).
    bool DataParity() const { return ((rp ^ (rp >> 1)) & 1u) != 0; }
};

// The parity set of `size` data bytes; size is a power of two from 1 to
// 65536 (256 and 512 in the formats of this module).  With index_xor nonzero
// the byte at offset a is counted as index a ^ index_xor (index_xor < size):
// make_ecc_512 counts the four bytes of each big-endian 32-bit word from its
// least significant end, index_xor 3.  Any other size or an index_xor out of
// range raises EXC_BAD_PARAM.  With bit_mask other than 0xFF every byte is
// taken ANDed with it (the codes of one bit plane of the data).
EccParitySet EccParitySetGet(const unsigned char* data, size_t size, unsigned index_xor = 0,
                             uint8_t bit_mask = 0xFF);

// Packs a 512-byte set (rp0 .. rp17) the EccGen3 way, bit 7 first:
//   out[0] = rp7 .. rp0, out[1] = rp15 .. rp8, out[2] = cp5 .. cp0, rp17, rp16.
void EccGen3Pack(const EccParitySet& set, unsigned char out[3]);

// Result of EccGen3 and make_ecc_512; each call overwrites it, so a caller
// copies it before the next call.
extern unsigned char ecc_gen[3];

// The parity set of 512 bytes in the EccGen3 packing into ecc_gen, all 24 bits
// complemented when invert is true.
void EccGen3(const unsigned char* data, bool invert);

// The parity set of 512 bytes read as 128 32-bit words of the (big-endian)
// controller, the four bytes of each word counted from its least significant
// end; into ecc_gen in the EccGen3 packing, never inverted.  Against EccGen3
// this swaps rp0 with rp1 and rp2 with rp3, so byte 0 reads
// rp7, rp6, rp5, rp4, rp2, rp3, rp0, rp1 from bit 7 down.
void make_ecc_512(const unsigned char* data);

// The complemented EccGen3 bytes of 512 bytes into out[0..2]; ecc_gen is left
// alone.  Answers 0.
int EccGen_S(const unsigned char* data, unsigned char* out);

// Splits 256 16-bit words into two 256-byte bit streams.  Each word is taken
// as it lies in memory with its two bytes exchanged (the byte at the lower
// address becomes bits 7 to 0); its bits 15, 13, .., 1 form the next byte of
// the first stream (bit 15 in bit 7), bits 14, 12, .., 0 the next byte of the
// second stream.  Answers 0.
int stream_split(const uint16_t* words, unsigned char* first, unsigned char* second);

// A 16-byte spare image with the 256-byte codes of both streams: out[0..7],
// out[14] and out[15] are 0xFF; out[8..13] carry the two parity sets (rp0 ..
// rp15, cp0 .. cp5, not inverted) as pairs of bits, the first stream's bit the
// higher one of each pair.
void yaffs_ECCCalculate(const unsigned char* first, const unsigned char* second, unsigned char* out);

// stream_split of 256 words, then yaffs_ECCCalculate of the two streams.
void EccGen_IMI6B(const uint16_t* data, unsigned char* out);
