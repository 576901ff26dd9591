// Binary BCH codes over GF(2^m): one table-driven encoder and the codes that
// the schemes write, each a thin function on it.
//
// Every code here is systematic: the message bits M(x), first bit the
// highest-degree coefficient, give the parity R(x) = M(x) x^r mod g(x), r the
// degree of the generator g(x).  The codes differ only in the generator, in
// the order in which the data bits enter (most or least significant bit of a
// byte first, 16-bit units exchanged, bits inverted) and in how the r parity
// bits are packed; the encoder takes care of the first two, each code function
// of the rest.  Only encoders exist: the programmer writes parity and never
// corrects data.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------
// The engine.

// Generator of the narrow-sense binary BCH code of GF(2^m) correcting t bits:
// the least common multiple of the minimal polynomials of alpha^1 to
// alpha^(2t), alpha = x a root of field_poly (given with its x^m term, bit i
// the coefficient of x^i).  g receives the coefficients (word i / 64, bit
// i % 64 of x^i).  Returns the degree, or -1 when m is not 2 to 16, field_poly
// is not primitive of degree m, t is 0 or 2t reaches 2^m - 1, or the degree
// would exceed BchEncoder::MAX_DEGREE.
int BchGenerator(unsigned m, uint32_t field_poly, unsigned t, std::vector<uint64_t>& g);

// Remainder of message bits by a generator of degree 1 to MAX_DEGREE,
// advanced 8 data bytes per step with slicing tables over a register of
// 64-bit words, and byte by byte (or bit by bit) for the rest.  A run of at
// least 96 bytes (128 for registers of three words or more) goes as three or
// four segments side by side, registers whose table look-ups overlap; each
// register is then moved past the segment after it (times x^(8 L) mod g,
// from nibble tables built once per segment length L) and added to that
// one's.  Where the processor multiplies carry-less (x86 PCLMULQDQ) and the
// build is not NAND_CODECS_PORTABLE, long runs are instead first folded 32
// bytes a step into a few 128-bit lanes congruent to them modulo g, which the
// tables then finish; the bits are the same every way.
class BchEncoder {
public:
    enum { MAX_WORDS = 8, MAX_DEGREE = 64 * MAX_WORDS };
    // The walk of several registers: up to MAX_CHAINS segments of SEG_STEPS
    // times j steps (8 data bytes a step), j from 1 to JOINS.
    enum { MAX_CHAINS = 4, SEG_STEPS = 4, JOINS = 128 };
    // Which bit of a data byte enters first (is the higher-degree coefficient).
    enum BitOrder { MSB_FIRST, LSB_FIRST };
    // How data bytes are taken by Update: INVERT complements every bit,
    // SWAP16 exchanges the two bytes of every 16-bit unit (counted from the
    // first byte passed), SWAP32 reverses the four bytes of every 32-bit unit.
    enum Flags { INVERT = 1, SWAP16 = 2, SWAP32 = 4 };

    // generator: coefficients of g(x) as BchGenerator gives them, g of the
    // given degree (its x^degree and x^0 coefficients 1).
    BchEncoder(const std::vector<uint64_t>& generator, int degree, BitOrder order);

    int Degree() const { return m_degree; }
    BitOrder Order() const { return m_order; }

    // The running remainder register (zero at the start of a message).
    struct State {
        uint64_t w[MAX_WORDS];
    };
    void Reset(State& s) const;
    // n data bytes (n a whole number of units for SWAP16 / SWAP32).
    void Update(State& s, const uint8_t* data, size_t n, unsigned flags = 0) const;
    void UpdateByte(State& s, uint8_t byte) const;
    // The first nbits (0 to 8) bits of byte in the encoder's bit order.
    void UpdateBits(State& s, uint8_t byte, unsigned nbits) const;
    // R(x): bit i of the number out[0 .. MAX_WORDS - 1] (out[i / 64] bit
    // i % 64) is the coefficient of x^i; bits from the degree up are 0.
    void Remainder(const State& s, uint64_t* out) const;

    // Reset, Update and Remainder in one.
    void Encode(const uint8_t* data, size_t n, unsigned flags, uint64_t* out) const;

    // Whether Update may use the processor's carry-less multiplication where
    // it has one (the default); off, every remainder comes from the portable
    // slicing tables.  Both give the same bits.  Returns the previous choice.
    static bool SetCarrylessMultiply(bool on);

private:
    typedef void (*StepFn)(const uint64_t* tables, uint64_t* reg, const uint8_t* data, size_t steps, uint64_t invert);
    typedef void (*StepKFn)(const uint64_t* tables, uint64_t* regs, const uint8_t* data, size_t stride, size_t steps,
                            uint64_t invert);

    void UpdateTables(State& s, const uint8_t* data, size_t n, unsigned flags) const;
    // reg = reg x^(8 L) mod g + add, L = 8 SEG_STEPS j bytes.
    void Join(int j, uint64_t* reg, const uint64_t* add) const { m_join_fn(JoinTable(j), reg, add); }
    const uint64_t* JoinTable(int j) const;

    int m_degree;
    int m_words;  // register words W, 64 W >= degree
    BitOrder m_order;
    // Slice s (0 to 7), byte value v: the register after a byte v, entering
    // s bytes before the end of an 8-byte step, has passed the top (W words
    // per entry, in the register's lane form), at (8 v + s) W.
    std::vector<uint64_t> m_tables;
    StepFn m_step[3];  // plain, SWAP16, SWAP32
    int m_chains;      // registers side by side (3 or MAX_CHAINS)
    StepKFn m_stepk[3];
    void (*m_join_fn)(const uint64_t* table, uint64_t* reg, const uint64_t* add);
    // Join tables of the segment lengths used, built on first use (j - 1):
    // nibble p (0 to 16 W - 1, from the least significant of register word 0)
    // of value v at (16 p + v) W: that nibble alone after L zero bytes.
    mutable std::mutex m_join_lock;
    mutable std::atomic<const uint64_t*> m_join[JOINS];
    mutable std::unique_ptr<uint64_t[]> m_join_store[JOINS];
    // Carry-less form: lanes K of 128 bits (the degree fits K - 1 of them),
    // x^(128 K) and x^(128 (K + 1)) mod g.
    int m_lanes;
    uint64_t m_fold[2 * 4];
    uint64_t m_fold2[2 * 4];
};

// The one encoder object of a code, built on first use and kept for the run:
// the BCH code of GF(2^m) with field_poly correcting t bits, its generator
// multiplied by (x + 1) when times_x_plus_1.  Null when BchGenerator refuses
// the parameters.
const BchEncoder* BchEncoderFor(unsigned m, uint32_t field_poly, unsigned t, bool times_x_plus_1,
                                BchEncoder::BitOrder order);

// ---------------------------------------------------------------------------
// The codes.

// i.MX51 boot sector codes over GF(2^13), x^13 + x^4 + x^3 + x + 1: the data
// taken as 16-bit little-endian words, each most significant bit first, all
// bits inverted; the r parity bits inverted, x^(r-1) first, padded with one
// bits to whole 16-bit words, stored as little-endian words, most significant
// word first.  Erased data has an all-0xFF code.
//   ECC_Skip_MX51_14BYTE: t = 8 (r = 104), 524 data bytes, 14 code bytes.
//   ECC_Skip_iMX51_8BYTE: t = 4 (r = 52), 520 data bytes, 8 code bytes.
void ECC_Skip_MX51_14BYTE(const uint8_t* data, uint8_t* code);
void ECC_Skip_iMX51_8BYTE(const uint8_t* data, uint8_t* code);

// General BCH encoder of a Qevra header sector: the BCH code of GF(2^m)
// correcting t bits, field polynomial from BchFieldPolynomial; data most
// significant bit first, the r parity bits packed x^(r-1) first, most
// significant bit first, into ceil(r / 8) bytes, the unused low bits of the
// last byte 0, not inverted.  m = 13, t = 8 gives the EccGenBch8 bytes.
// Returns the number of parity bytes written, or -1 (nothing written) when
// m and t name no code or the message is longer than the code allows
// (8 length > 2^m - 1 - r) or length is negative.
int bch_ecc(const uint8_t* data, int length, uint8_t* parity, int m, int t);

// The field polynomial (with its x^m term) that bch_ecc and CalculateECC use
// for GF(2^m), m = 2 to 16: x^13 + x^4 + x^3 + x + 1 for 13 and
// x^14 + x^12 + x^11 + x + 1 for 14, a primitive trinomial or pentanomial
// otherwise; 0 for any other m.
uint32_t BchFieldPolynomial(int m);

// Table-page code over GF(2^13) with x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
// (0x2E91), t = 4, g = 0x1381A10BDA2D8F: data most significant bit first, the
// 52 parity bits x^51 first into the code buffer, which is zeroed first (bits
// beyond the 52 stay 0; a buffer shorter than 7 bytes keeps only its part).
void BCH_4bits_m13(const unsigned char* data, unsigned char* code, int data_length, int code_length);

// General BCH encoder of a UBI header sector: GF(2^m) with
// BchFieldPolynomial(m), t bits corrected, k = 8 data_bytes message bits most
// significant bit first, the n - k parity bits packed x^(n-k-1) first into
// parity_bytes bytes (rest of the bytes 0), not inverted.  Called with m 14,
// n 4224, k 4168, t 4, 521 data bytes and 7 parity bytes.  Returns 0, or -1
// (nothing written) when the parameters do not describe one code: m and t
// name no code, k differs from 8 data_bytes, n - k from the generator's
// degree, n exceeds 2^m - 1 or the parity does not fit parity_bytes.
int CalculateECC(const uint8_t* data, uint8_t* parity, int m, int n, int k, int t, int data_bytes, int parity_bytes);

// Reserved-area sector code: GF(2^14), x^14 + x^12 + x^11 + x + 1, t = 4
// (g = 0x1B98B3A06375B75), 521 data bytes most significant bit first, 56
// parity bits x^55 first into 7 bytes, not inverted.
void nand_calculate_ecc_BRCM_bch(const uint8_t* data, uint8_t* parity);

// PocketMory sector code: G(x) = (x + 1) g(x), g the t = 4 generator of
// GF(2^13) with x^13 + x^4 + x^3 + x + 1 (G = x^53 + 0x1CF650C4FC8BFD): length
// data bytes most significant bit first, the 53 parity bits x^52 first into 7
// bytes, the last 3 bits 0.  enc_mult: the 7 bytes that a byte v entering the
// top of the register adds (the remainder of v(x) x^53, packed alike).
void enc_reg(int length, const uint8_t* data, uint8_t* parity);
void enc_mult(uint8_t v, uint8_t* out);

// Paired-block table sector code: GF(2^13), x^13 + x^4 + x^3 + x + 1, t = 8
// (g = 0x115F914E07B0C138741C5C4FB23).  The input (515 bytes in every use)
// is reordered first: the two bytes of every 16-bit unit of bytes 0 to 511
// exchanged, bytes 512 and 514 exchanged (positions beyond length read as
// 0); then each byte enters from bit 0 to bit 7.  Parity byte k bit b is the
// coefficient of x^(8k + b), not inverted.
void Ecc_13B_BCH(const uint8_t* data, uint8_t* parity, int length);

// Icera 4-bit code over GF(2^13), x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 +
// x + 1, t = 4.  CalculateParity: the words taken each from bit 0 up,
// 32 ceil(length / 4) bits when 8 length < 8139, else exactly 8139 bits; the
// 52-bit register R (bits 51 down to 0 the coefficients of x^0 to x^51 of the
// remainder) into parity[0] (R bits 0-31) and parity[1] (R bits 32-51).
void CalculateParity(const uint32_t* words, int length, uint32_t* parity);
// Calculate4bitECC: the parities of every 528-byte fragment f of one page
// (page_bytes bytes, main_bytes of them main area) in device byte order
// (data_width 16: the bytes of every 16-bit unit exchanged), fragment f over
// 528 bytes from 528 f, the last one over 520; the two words of fragment f
// little-endian in device order at main_bytes + 16 f + 8.  Returns 0; -1 with
// the page unchanged when page_bytes is not a multiple of 4, data_width is
// neither 8 nor 16, or a parity field would lie beyond the page.
int Calculate4bitECC(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes, unsigned data_width);

// MediaTek IM-file sector code over GF(2^13), x^13 + x^4 + x^3 + x + 1, t = 4
// (g = 0x14523043AB86AB), in place on a 528-byte sector: bit position
// P = 8 byte + bit (bit 0 least significant) holds the coefficient of
// x^(4211 - P); positions 0 to 4159 (bytes 0 to 519) are the message,
// positions 4160 to 4211 receive the parity; no other bit changes.
void make_ecc_512_4bit_v31(uint8_t* sector);
// The same steps on the one-bit-per-entry stream of a sector (4224 entries,
// entry 4223 - (8 i + j) = bit j of byte i): the spread, the encoding (the
// message x^k in entry 64 + k, the parity x^j into entry 12 + j, nothing else
// changed) and the gather.
void TransferByteToBitStream(const uint8_t* sector, char* bitStream);
void BCHECC_Encode(char* bitStream);
void TransferBitStreamToByte(const char* bitStream, uint8_t* sector);

// ---------------------------------------------------------------------------
// The BCH-8 code library of the VQQR table pages: GF(2^13) with
// x^13 + x^4 + x^3 + x + 1, t = 8, 512 data bytes most significant bit first,
// 104 parity bits x^103 first in 13 bytes, not inverted.

// The 13 parity bytes of a 512-byte sector.
void EccGenBch8(const uint8_t* data, uint8_t* parity);

// Coefficients of g(x) below x^104, highest degree first, and the remainder
// table (entry v: remainder of v(x) x^104, v's bit 7 the coefficient of x^7,
// packed like the parity; entry 1 is the generator).
namespace bch8 {
extern const uint8_t _bgenpoly_data[13];
const uint8_t* EncodeLut();  // 256 entries of 13 bytes (_encode_LUT_data)
}  // namespace bch8

struct codeparams {
    uint32_t m;
    uint32_t two_t;
    uint32_t parity_bits;
    uint32_t two_t_plus_1;
    uint32_t t;
    uint32_t data_bits;
    uint32_t code_bits;
    uint32_t flag;
    uint32_t code_bytes;
    uint32_t data_bytes;
    uint32_t parity_bytes;
    uint32_t code_bytes2;
    uint32_t data_bytes2;
    uint32_t genpoly[4];  // _bgenpoly_data, first byte in bits 31-24 of word 0
    uint32_t lut_entries;
    uint32_t lut_entry_bytes;
    uint32_t lut_index_bits;
    const uint8_t* lut;  // _encode_LUT_data
    uint32_t field_order;
};
// The decoder's record: the callers hand it over, nothing here uses it.
struct decparams {
    uint8_t reserved[488];
};

int initialize_BCH(codeparams* p, decparams* d);
int build_bch_encoder(codeparams* p);
void free_bch_encoder(codeparams* p);
// The parity bytes of data bytes of one sector (the record's data and parity
// byte counts) into checks.
void bch_compute_checks(const codeparams* p, const uint8_t* data, uint8_t* checks);

int make_gf_tables(int m);
int make_gf_explicit(int m);
int build_gf(int m);
void free_gf_tables();
uint32_t gfmul_explicit(uint32_t a, uint32_t b);
uint32_t alphapower_explicit(int i);
uint32_t gfpow_explicit(uint32_t a, int i);
// out = a XOR b over the ceil(bits / 8) bytes.
void xor_chunks_n(const uint8_t* a, const uint8_t* b, uint8_t* out, int bits);
// dst = src shifted by shift bits towards the first byte (most significant
// bit first), zeros shifted in, over ceil(bits / 8) bytes; dst may be src.
void shift_chunkarray_left(const uint8_t* src, int shift, uint8_t* dst, int bits);
void shift_chunkarray_left_limited(const uint8_t* src, int shift, uint8_t* dst, int bits);
