// Reed-Solomon codes over GF(2^9) and GF(2^10).
//
// One encoder (RsEncoder) serves every code: a field GF(2^m), a generator
// with the consecutive roots alpha^first .. alpha^(first + n - 1), and the
// systematic remainder of M(x) x^n divided by g(x).  The codes of the module
// differ only in how their sector bytes become symbols and how the n parity
// symbols become bytes; each named function below is that mapping around the
// shared encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs_detail {
// The remainder register: n symbols, one per 16-bit lane, lane j (the
// coefficient of x^j) in bits 16j .. 16j + 15 of word 0 (j < 4) or word 1.
#if defined(__GNUC__)
typedef uint64_t Lanes __attribute__((vector_size(16)));
#else
struct Lanes {
    uint64_t w[2];
    uint64_t operator[](unsigned i) const { return w[i]; }
    uint64_t& operator[](unsigned i) { return w[i]; }
    Lanes operator^(const Lanes& o) const { return Lanes{{w[0] ^ o.w[0], w[1] ^ o.w[1]}}; }
    Lanes& operator^=(const Lanes& o) { w[0] ^= o.w[0]; w[1] ^= o.w[1]; return *this; }
};
#endif
}  // namespace rs_detail

class RsEncoder {
public:
    static const unsigned kMaxParity = 8;

    // GF(2^m) with the primitive polynomial field_poly (x^m term included,
    // e.g. 0x211 for x^9 + x^4 + 1), alpha = x, n parity symbols and roots
    // alpha^first .. alpha^(first + n - 1).  A reflected encoder takes and
    // gives every symbol with its m bits in reverse order (for codes whose
    // bytes carry the symbol bits the other way round).  m from 2 to 12 and n
    // from 1 to 8; anything else, or a field_poly of another degree or not
    // primitive, raises EXC_BAD_PARAM.  sector_symbols, the usual message
    // length, sets how the encoder cuts a message for speed; any length is
    // encoded exactly.
    RsEncoder(unsigned m, uint32_t field_poly, unsigned first_root, unsigned parity_symbols, bool reflected = false,
              unsigned sector_symbols = 512);

    unsigned SymbolBits() const { return m_; }
    unsigned ParitySymbols() const { return n_; }
    // alpha^i (i taken modulo 2^m - 1) and the logarithm of a nonzero value.
    uint16_t Exp(unsigned i) const { return exp_[i % order_]; }
    unsigned Log(uint16_t v) const { return log_[v & (size_ - 1)]; }
    uint16_t Mul(uint16_t a, uint16_t b) const;
    // Coefficient of x^j of the generator (j = n gives 1).
    uint16_t Generator(unsigned j) const { return j <= n_ ? gen_[j] : 0; }

    // remainder[j] = coefficient of x^j of M(x) x^n mod g(x), where M has the
    // `count` symbols, symbols[0] the coefficient of the highest power.
    // Symbol values are taken modulo 2^m.  Writes remainder[0 .. n - 1].
    void Remainder(const uint16_t* symbols, size_t count, uint16_t* remainder) const;

    // The same from a symbol source (see RsEncoderImpl.h): src.Sym(i) is
    // symbol i, src.Load(b, out) symbols nb .. nb + n - 1.
    template <class Source>
    void RemainderFrom(const Source& src, size_t count, uint16_t* remainder) const;

    // Whether the SSE2 forms of the symbol loads are used where the build
    // has them (the default); off, the portable forms run, as in a
    // NAND_CODECS_PORTABLE build.  Both give the same bits.  Returns the
    // previous choice.
    static bool SetVectorForms(bool on);
    static bool VectorForms();

private:
    typedef rs_detail::Lanes Lanes;

    template <unsigned N, unsigned Z, bool V, class Source>
    void RemainderFast(const Source& src, size_t count, uint16_t* remainder) const;
    Lanes Step1(Lanes r, uint16_t symbol) const;

    unsigned m_;
    unsigned n_;
    unsigned size_;   // 2^m
    unsigned order_;  // 2^m - 1
    unsigned seg_blocks_;  // blocks of n symbols per segment
    std::vector<uint16_t> exp_;
    std::vector<uint16_t> log_;
    uint16_t gen_[kMaxParity + 1];
    // Table j, entry v: v times (x^(n + j) mod g), j = 0 .. n - 1.  Table 0 is
    // the feedback table of one symbol; n symbols at once take one look-up in
    // each table.
    std::vector<Lanes> tables_;
    // Table j, entry v: v times (x^(S + j) mod g), S the symbols of a segment:
    // a register times x^S is one look-up per lane.
    std::vector<Lanes> join_;
};

// ---- GF(2^9), x^9 + x^4 + 1, roots alpha .. alpha^8 ----

// The 8 parity symbols of 519 bytes (a 512-byte sector and the first 7 bytes
// of its 16-byte spare run): the bytes inverted and read as a little-endian
// bit stream of 9-bit symbols (the last one holding the three top bits of byte
// 518), the remainder r7 .. r0 packed as a little-endian 72-bit stream (r7
// first, each symbol least significant bit first) and stored inverted in
// code[0 .. 8].  An erased sector (all 0xFF) has all-0xFF code.
void EccGenRs9(const unsigned char* in, unsigned char code[9]);

// EccGenRs9 of in[0 .. 518] into out[7 .. 15]; out[0 .. 6] untouched (out is
// laid out like a spare run).  Answers 0.
int calc_ecc(const unsigned char* in, unsigned char* out);

// Packs 2n 9-bit parity symbols, parity[0] first, each least significant bit
// first, into a little-endian bit stream of (18n + 7) / 8 bytes and, when flag
// is 0, stores them inverted at buf[519] onward; a nonzero flag writes
// nothing.  n from 1 to 4; anything else raises EXC_BAD_PARAM.  Answers 0.
int calc_spare(char flag, int n, const unsigned int* parity, unsigned char* buf);
// The same packing with t = n, always stored; remainder[0] first.
int calc_spare(int t, const uint32_t* remainder, unsigned char* sector);

// The controller's code of the 528-byte sector at page + offset: EccGenRs9 of
// its bytes 0 to 518 into parity[0 .. 8].  The i.MX25 form also writes
// "ECC : ", the nine bytes as "%2X " and "\n" to the debug output.
void ComputeNFC_ECC_IMX35(const unsigned char* page, unsigned char parity[9], int offset);
void ComputeNFC_ECC_IMX25(const unsigned char* page, unsigned char parity[9], int offset);

// ---- GF(2^10), x^10 + x^3 + 1 ----

// RS(1023, 1015) shortened, roots alpha .. alpha^8, of a 528-byte chunk: the
// 512 data bytes in swapped pairs (d1, d0, d3, d2, ...) then spare bytes s1,
// s0, s3, s2, s5, s4, one byte per symbol; the remainder p7 .. p0, 10 bits
// each most significant bit first, as five 16-bit words (the first the
// highest bits) stored little-endian in spare[6 .. 15].  Not inverted.
// (The RBAQZN14 scheme's Calculate_ECC.)
void BBMgrRBAQZN14_Calculate_ECC(const unsigned char* data, unsigned char* spare);

// The 8-byte code of a 520-byte unit as it is written (every group of four
// bytes already reversed): roots 1 .. alpha^5, 6 parity symbols; each byte is
// a symbol with its bit 0 in symbol bit 9 down to bit 7 in symbol bit 2;
// parity p5 .. p0, each symbol bit 0 first, behind four 0 bits, fill out[0 ..
// 7] most significant bit first.  Not inverted.
void shm_gen_ecc520(const unsigned char* unit, unsigned char out[8]);

// The ten parity bytes of a 512-byte table sector of the mixed-style
// partition scheme: roots alpha .. alpha^8, byte 0 the coefficient of x^519;
// R0 .. R7 as an 80-bit little-endian stream (R0 first, least significant bit
// first).  Not inverted.
void MixedStyleSectorParity(const unsigned char* sector, unsigned char parity[10]);

// The shared encoders (built on first use).
const RsEncoder& Rs9Encoder();          // GF(2^9) 0x211, alpha^1 .. alpha^8
const RsEncoder& Rs10Encoder();         // GF(2^10) 0x409, alpha^1 .. alpha^8
const RsEncoder& Rs10Roots0To5Encoder();// GF(2^10) 0x409, alpha^0 .. alpha^5, reflected
