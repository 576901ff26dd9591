// The Hamming codes the bad-block schemes write into spare areas and table
// pages.  Every one is the parity set of EccGen.h (EccParitySetGet) packed in
// its own bit order, plain or inverted; none computes parities of its own.
//
// Notation below: rp0 .. rp17 and cp0 .. cp5 are the line and column
// parities of EccParitySet over the bytes named; "inverted" means every
// parity bit is stored complemented, so that erased (all-0xFF) data, whose
// set is all zero like that of all-zero data, carries an all-ones code.
//
// The "even half" and "odd half" of a set: cp0, cp2, cp4 in bits 0 to 2 and
// rp0, rp2, rp4, ... from bit 3 up, resp. cp1, cp3, cp5 and rp1, rp3, ...;
// 12 bits per half for 512 bytes, 11 for 256.
//
// Codes that two scheme classes name alike carry the class name in front
// (Class_Function), so that the scheme class itself can be declared beside
// them.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Table pages of the QJW bad-block table ----

// One 16-bit code per 256 bytes of data, `length` / 256 codes (a trailing
// partial piece is not coded), each stored low byte first at codes[2m],
// codes[2m + 1].  Bits 0-10 are the XOR of the bit numbers 8 x offset + bit of
// all set data bits (cp1, cp3, cp5, rp1, rp3, ..., rp15), bit 12 cp0, bit 13
// cp2, bit 15 the XOR of bits 1-10 and 13, bits 11 and 14 zero.  Answers the
// position behind the last code written.  "abc" and 253 zero bytes: 0xB00B.
unsigned char* NAND_m_Ecc1Calculate(const unsigned char* data, unsigned char* codes, uint32_t length);

// ---- SmartMedia 3-byte code and its relatives ----

// SmartMedia code of 256 bytes, inverted: *first = rp15..rp8, *second =
// rp7..rp0, *third = cp5..cp0 followed by two 1 bits (bit 7 first).
void SmartMediaEcc21(const unsigned char* data, unsigned char* first, unsigned char* second,
                     unsigned char* third);

// Six bytes of a 512-byte sector: for each 256-byte half, the SmartMedia code
// of the half with the two bytes of every pair exchanged, into code[3h ..
// 3h + 2].
void ECC_Monahans_2_3BByte(const unsigned char* sector, unsigned char* code);

// The FlashFX sector code of n bytes (any n): bits 0-5 cp0..cp5 inverted,
// bit 6 + m rp(m) inverted for the line parities of the 16 low index bits
// (bits above the block's index bits: 1 at odd m, the inverted parity of all
// bytes at even m), cut to 32 bits.  The three stored bytes (result >> 14),
// (result >> 6), (result << 2) | 3 are the SmartMedia packing.
uint32_t DclEccGenerate(const unsigned char* data, unsigned n);

// The bit at `bit` of value is cleared, then set when the number of ones
// among the other bits is even (odd != 0) or odd (odd == 0); a bit outside
// the value raises EXC_GENERAL "parity bit location invalid".
void InsertParityBit(uint32_t& value, int odd, int bit);
void InsertParityBit(uint16_t& value, int odd, int bit);

// ---- Even and odd halves (EccEvenOdd12) ----

// (even half << 12) | odd half of `count` bytes with the byte index taken
// modulo 512, not inverted.  "abc": 0xB00B.
uint32_t NANDCalcSwEcc(const unsigned char* data, uint32_t count);

// Four bytes of page bytes 0-511 (offset moves nothing): NOT the odd half as
// a 16-bit big-endian value, then NOT the even half likewise.
void ComputeECC_V1(const unsigned char* page, unsigned char* code, uint32_t offset);

// *ecc = (even half << 16) | odd half of the 512 sector bytes, not inverted;
// *crc = the low byte of the CRC-16/MCRF4XX of the 512 bytes.
void GenerateECCandCRC_512(const unsigned char* sector, uint32_t* ecc, unsigned char* crc);

// Three bytes of 512 sector bytes, not inverted: even half bits 7-0; odd
// half bits 7-0; odd half bits 11-8 in the high nibble and even half bits
// 11-8 in the low one.  width_bytes 2 (16-bit device) exchanges rp0 and rp1;
// any width other than 1 or 2 raises EXC_BAD_PARAM.
void ECC_Hamming_3BYTE(const unsigned char* sector, unsigned char* out, unsigned width_bytes);

// First-version MediaTek code of 512 bytes: the even half, then the odd
// half, each a little-endian u16, not inverted.
void GetECCVal(const unsigned char* data, unsigned char* out);

// Second-version MediaTek code of 256 bytes: W = (inverted 11-bit even half
// << 12) | inverted 11-bit odd half, most significant byte first in out[0..2].
void make_ecc_256_ECC2(unsigned char* out, const unsigned char* data);

// Second-version MediaTek code of 8 bytes, the block taken as 16 bytes long
// (rp6 the parity of all bytes, rp7 0): out[0] the inverted 7-bit even half,
// out[1] the inverted 7-bit odd half.
void make_ecc_8_ECC2(unsigned char* out, const unsigned char* data);

// The spare code of the YLK training scheme: the first 2048 main bytes as
// eight 256-byte chunks; chunk j's odd and then even 11-bit half, not
// inverted, as little-endian u16 at spare 16 (j / 2) + 8 + 4 (j % 2).  Needs
// main_bytes >= 2048 and spare_bytes >= 64, else EXC_BAD_PARAM.
void UpdateECCLargeBlk(const unsigned char* main, size_t main_bytes, unsigned char* spare, size_t spare_bytes);

// One parity bit of a 256-byte chunk: the XOR of the chunk's bits k (bit k mod
// 8 of byte k / 8) whose number has the bit of value c set (calculate_ecc1)
// or clear (calculate_ecc2); c = 1, 2, 4, ..., 1024 gives the odd resp. even
// half bit by bit.  Any other c raises EXC_BAD_PARAM.
unsigned calculate_ecc1(const unsigned char* chunk, uint32_t c);
unsigned calculate_ecc2(const unsigned char* chunk, uint32_t c);

// ---- 24-bit codes of 512 bytes in other packings ----

// Three bytes of 512 bytes, inverted, from the 24-bit value V: byte 0 = V
// bits 11-4, byte 1 = bits 19-12, byte 2 = bits 3-0 then bits 23-20.
// word_size 1: V = cp5..cp0, rp17..rp0; word_size 2: V = rp1, rp0,
// cp5..cp0, rp17..rp2 (the code of the 256 16-bit words).  Another word size
// raises EXC_BAD_PARAM.
void MakeECC(const unsigned char* sector, unsigned char* ecc, unsigned word_size);

// Spare code of six spare bytes: only the all-0xFF input the schemes pass is
// defined (FF FF 00); any other input raises EXC_UNSUPPORTED.
void ECC_SpareGen(const unsigned char* six, unsigned char* out);

// The EccGen3 packing of 512 bytes, inverted, into code[0..2]; ecc_gen is
// left alone.  (The SORVANE scheme's Calculate_ECC.)
void BBMgrSORVANE_Calculate_ECC(const unsigned char* data, unsigned char* code);

// MakeECC of the sector, packed by the device's word size.  (The ADI XSR
// scheme's GetECC.)
void BBMgr_ADI_XSR_GetECC(const unsigned char* sector, unsigned char* ecc, unsigned word_size);

// The inverted EccGen3 bytes of 512 bytes into out[0..2]; out[3] = F0 when the
// parity of all data bits is 0, A0 when it is 1.  (The GBBM2.2 PIA scheme's
// GetECC.)
void BBMgr_GBBM2_PIA_RFS121_GetECC(const unsigned char* data, unsigned char* out);

// 16-bit-word code of a 512-byte sector read as 256 big-endian words
// (word w = b[2w] x 256 + b[2w + 1]): P0..P15 the line parities of the word
// index, P16..P21 those of the bit position within a byte, P22, P23 the low
// and the high byte of the words; out[0..2] = NOT P7..P0, P15..P8, P23..P16.
// Only the 16-bit form (busWidth other than 8) exists; busWidth 8 raises
// EXC_UNSUPPORTED.
void ECC_GenM(unsigned char* out, const unsigned char* sector, uint8_t busWidth);

// The management-page code of n bytes (n = 128 or 4): bits 0-13 rp0..rp13 of
// index bits 0-6 (n > 4) or 0-1 (n <= 4; bits above rp3 then 0), bits 16-21
// cp0..cp5, not inverted.
uint32_t tools_calculate_ecc(const unsigned char* bytes, uint32_t n);

// ---- NFC codes ----

// bits[i] = bit i of value for i < 8, bits[8] = the parity of the byte.
void parity_code(unsigned char value, int bits[9]);

// 24-bit inverted code of 512 bytes: bits 15-0 rp17..rp2, bits 21-16
// cp5..cp0, bit 22 rp0, bit 23 rp1.
uint32_t make_ecc_512byte(const unsigned char* data);

// 10-bit inverted code of three bytes: bit 0 rp2, bit 1 rp3, bits 7-2
// cp5..cp0, bit 8 rp0, bit 9 rp1.
uint32_t make_ecc_3byte(const unsigned char* data);

// make_ecc_512byte of the 512 bytes that the 256 words give little-endian
// (word m = byte 2m + 256 x byte 2m + 1).
uint32_t make_ecc_256word(const uint16_t* words);

// ---- Bit-plane codes of 16-bit words ----

// Six bytes of 512 bytes seen as 256 16-bit words (wordSize 1: little-endian
// words, 2: big-endian; another size raises EXC_BAD_PARAM): the 22-bit code C
// of each bit plane (even plane: word bits 0, 2, ..., 14; odd plane: 1, 3,
// ..., 15) is the plane set's even half | odd half << 11; the two interleave
// bit by bit (even plane in the even bits) into 44 bits stored little-endian.
// Not inverted.
void ECC_Monahans_6BYTE(const unsigned char* sector, unsigned char* code, unsigned char wordSize);

// ---- Fragment codes ----

// 14-bit code of a fragment (floor(length / 4) x 4 bytes are coded): check
// bits c0..c3 of the XOR of all bytes, then from bit 4 the XOR of the indexes
// of the bytes with odd parity.  "abcd": 0x2C.
uint32_t mphalnand_ECCCalculate(const unsigned char* data, uint32_t length);
