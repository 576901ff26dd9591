// The BCH code that boot ROMs of the Monahans family use on their boot pages:
// a binary narrow-sense BCH code over GF(2^15) (primitive polynomial
// x^15 + x + 1, alpha = x) correcting 16 bit errors, shortened to 16880 bits:
// 2080 data bytes (16640 bits) and 30 parity bytes (240 bits).  Only the
// encoder exists; nothing here decodes.
//
// Field elements are handled in exponent form: i from 0 to 32766 stands for
// alpha^i, 32767 for zero.
//
// The class keeps the polynomial arithmetic the code is defined by (the
// generator is built with it, and a bit-serial encoder with one integer per
// coefficient serves as the reference).  CalBootRomEcc itself runs the
// library's shared table-driven binary BCH encoder (CodecsBch.h) on the same
// generator and gives the same bytes.
#pragma once

#include <array>
#include <cstdint>

class BCH {
public:
    enum {
        FIELD_ZERO = 32767,     // exponent form of the zero element
        FIELD_ORDER = 32767,    // 2^15 - 1
        PARITY_BITS = 240,      // degree of the generator
        CODE_BITS = 16880,      // coefficients of a shortened codeword
        DATA_BYTES = 2080,
        PARITY_BYTES = 30,
    };

    // alpha^i as a 15-bit number (bit m = coefficient of x^m) for i from 0
    // to 32766; entry 32767 is 0.
    static const std::array<int, 32768> exp2IntConversionTable;
    // Exponents of the roots of the generator: the cyclotomic cosets of
    // 1, 3, .., 31, ascending (1, 2, 3, .., 20, ...).
    static const std::array<int, 240> root;
    // x^15 + x + 1 from the highest degree down; data only.
    static const std::array<int, 16> pp;

    // Builds the logarithm table and the generator g(x); writes
    // "BCH constructor error!\n" to the debug output for a coefficient that
    // does not come out as 0 or 1 (none does with the tables above).
    BCH();

    // Remainder of the binary polynomial a (degree da) divided by b (degree
    // db, b[db] and b[0] taken as 1) into r[0 .. db - 1].
    void findRemainderGF2(const int* a, int da, const int* b, int db, int* r) const;
    // Product of two polynomials with coefficients in exponent form into
    // p[0 .. da + db].
    void polyMult(const int* a, int da, const int* b, int db, int* p) const;
    // Exponent of the sum and of the product of two elements.
    int add(int a, int b) const;
    int multiply(int a, int b) const;
    // Remainder of a codeword polynomial (16880 coefficients, message in
    // x^240 and up) by g(x) into 240 coefficients.
    void encode(const int* message, int* parity) const;

    // The 30 parity bytes of 2080 data bytes, table-driven.
    void EncodeBootRom(const unsigned char* data, unsigned char* parity) const;

    // The one object every call uses, built on first use.
    static const BCH& Instance();
    // How many BCH objects were built in this run.
    static unsigned BuiltCount();

    // log[exp2IntConversionTable[i]] = i for i from 0 to 32767.
    int int2ExpConversionTable[32768];
    // Coefficients of the generator, g[m] the coefficient of x^m, 0 or 1.
    int g[PARITY_BITS + 1];

};

// The 30 parity bytes of a 2080-byte boot-ROM data unit: data byte i bit j
// (bit 0 the least significant) is the coefficient of x^(16879 - (8i + j)),
// the parity is the remainder of that polynomial by g(x), and parity byte k
// holds the coefficients of x^(8k) (bit 7) to x^(8k + 7) (bit 0).
void CalBootRomEcc(const unsigned char* data, unsigned char* parity);

// The same bytes computed bit-serially with the polynomial arithmetic of BCH,
// one integer per coefficient: the reference for the table-driven encoder.
void CalBootRomEccBitSerial(const unsigned char* data, unsigned char* parity);
