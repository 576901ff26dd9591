// Encoder of the boot-ROM BCH code over GF(2^15).

#include "Monahans_BCH.h"

#include <cstring>

#include "CodecsBch.h"
#include "platform/os.h"

namespace {

// Repeated doubling walks the powers of x. When bit 15 appears, the XOR with 0x8003 clears it and
// adds x + 1, so t[14] = 0x4000 is followed by t[15] = 3.
constexpr std::array<int, 32768> MakeExpTable() {
    std::array<int, 32768> t{};
    int x = 1;
    for (int i = 0; i < 32767; ++i) {
        t[i] = x;
        x <<= 1;
        if (x & 0x8000) x ^= 0x8003;  // x^15 = x + 1
    }
    // With zero stored here the table is a permutation of 0 to 32767, so the constructor's inverse
    // loop fills every logarithm entry.
    t[32767] = 0;
    return t;
}

// Every member of the cyclotomic cosets {c * 2^m mod 32767} of c = 1, 3, ..,
// 31, in ascending order.
constexpr std::array<int, 240> MakeRootTable() {
    // Flagging exponents first removes duplicates between cosets and lets the later scan emit them
    // in ascending order.
    std::array<bool, 32767> is_root{};
    for (int c = 1; c <= 31; c += 2) {
        int e = c;
        // Fifteen doublings close a coset, since 2^15 mod 32767 is 1.
        for (int m = 0; m < 15; ++m) {
            is_root[e] = true;
            e = (2 * e) % 32767;
        }
    }
    std::array<int, 240> t{};
    int n = 0;
    for (int e = 0; e < 32767; ++e)
        if (is_root[e] && n < 240) t[n++] = e;
    return t;
}

// Counts without the cap of 240 that MakeRootTable applies, so the assertion below catches a root
// set that would not fit or fill the table.
constexpr int CountRoots() {
    std::array<bool, 32767> is_root{};
    int n = 0;
    for (int c = 1; c <= 31; c += 2) {
        int e = c;
        for (int m = 0; m < 15; ++m) {
            if (!is_root[e]) ++n;
            is_root[e] = true;
            e = (2 * e) % 32767;
        }
    }
    return n;
}
static_assert(CountRoots() == 240, "the generator has degree 240");

unsigned g_built = 0;

}  // namespace

const std::array<int, 32768> BCH::exp2IntConversionTable = MakeExpTable();
const std::array<int, 240> BCH::root = MakeRootTable();
const std::array<int, 16> BCH::pp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

BCH::BCH() {
    ++g_built;
    for (int i = 0; i <= FIELD_ZERO; ++i) int2ExpConversionTable[exp2IntConversionTable[i]] = i;

    // g(x) = product of (x + alpha^r) over all roots.
    int product[PARITY_BITS + 1];
    // Exponent 0 means the value 1, so g starts as the constant polynomial 1.
    g[0] = 0;
    for (int m = 1; m <= PARITY_BITS; ++m) g[m] = FIELD_ZERO;
    int degree = 0;
    for (int n = 0; n < PARITY_BITS; ++n) {
        const int factor[2] = {root[n], 0};
        // The result needs its own buffer because polyMult clears p before it reads a.
        polyMult(g, degree, factor, 1, product);
        ++degree;
        std::memcpy(g, product, sizeof(int) * static_cast<size_t>(degree + 1));
    }
    // Until here g holds exponents; from here on it holds plain bits, as findRemainderGF2 expects,
    // and must not be passed to polyMult.
    for (int m = 0; m <= PARITY_BITS; ++m) {
        if (g[m] == 0)
            g[m] = 1;
        else if (g[m] == FIELD_ZERO)
            g[m] = 0;
        else
            os::dbgprintf("BCH constructor error!\n");
    }
}

int BCH::multiply(int a, int b) const {
    // Zero has no logarithm; without this test the modulo would treat 32767 as exponent 0, the
    // value 1.
    if (a == FIELD_ZERO || b == FIELD_ZERO) return FIELD_ZERO;
    // The exponents wrap: 32766 + 1 gives 0, not 32767, which would read as zero.
    return (a + b) % FIELD_ORDER;
}

int BCH::add(int a, int b) const {
    // Equal operands XOR to 0, which maps to FIELD_ZERO. For exponents 0 and 1, 1 ^ 2 = 3 gives
    // 15.
    return int2ExpConversionTable[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]];
}

void BCH::polyMult(const int* a, int da, const int* b, int db, int* p) const {
    for (int k = 0; k <= da + db; ++k) p[k] = FIELD_ZERO;
    for (int i = 0; i <= da; ++i)
        for (int j = 0; j <= db; ++j) p[i + j] = add(p[i + j], multiply(a[i], b[j]));
}

void BCH::findRemainderGF2(const int* a, int da, const int* b, int db, int* r) const {
    for (int m = 0; m < db; ++m) r[m] = 0;
    if (da < db) {
        for (int m = 0; m <= da; ++m) r[m] = a[m];
        return;
    }
    // Loads the top db coefficients; for da = 16879 and db = 240 these are a[16640] to a[16879],
    // leaving t to run from 16639 down.
    for (int m = 0; m < db; ++m) r[m] = a[da - db + 1 + m];
    for (int t = da - db; t >= 0; --t) {
        const int lead = r[db - 1];
        // Runs downwards so that r[m - 1] still holds its old value when it is shifted up.
        for (int m = db - 1; m >= 1; --m) r[m] = r[m - 1] ^ (lead & b[m]);
        r[0] = a[t] ^ lead;
    }
}

void BCH::encode(const int* message, int* parity) const {
    findRemainderGF2(message, CODE_BITS - 1, g, PARITY_BITS, parity);
}

void BCH::EncodeBootRom(const unsigned char* data, unsigned char* parity) const {
    // The shared binary BCH encoder over the same generator (the cosets of
    // 1, 3, .., 31), data bit 0 of each byte first.
    static const BchEncoder& enc = *BchEncoderFor(15, 0x8003, 16, false, BchEncoder::LSB_FIRST);
    uint64_t r[BchEncoder::MAX_WORDS];
    enc.Encode(data, DATA_BYTES, 0, r);
    // Parity byte k: x^(8k) in bit 7 to x^(8k + 7) in bit 0.
    for (int k = 0; k < PARITY_BYTES; ++k) {
        unsigned v = static_cast<unsigned>(r[k / 8] >> (8 * (k % 8))) & 0xFF;
        // These three swaps reverse the bit order: 0x01 becomes 0x10, then 0x40, then 0x80.
        v = ((v & 0x0F) << 4) | (v >> 4);
        v = ((v & 0x33) << 2) | ((v >> 2) & 0x33);
        v = ((v & 0x55) << 1) | ((v >> 1) & 0x55);
        parity[k] = static_cast<unsigned char>(v);
    }
}

const BCH& BCH::Instance() {
    static const BCH bch;
    return bch;
}

unsigned BCH::BuiltCount() { return g_built; }

void CalBootRomEcc(const unsigned char* data, unsigned char* parity) {
    BCH::Instance().EncodeBootRom(data, parity);
}

void CalBootRomEccBitSerial(const unsigned char* data, unsigned char* parity) {
    const BCH& bch = BCH::Instance();
    // Both buffers are shared by all calls, so calls must not overlap.
    static int message[BCH::CODE_BITS];
    static int remainder[BCH::PARITY_BITS];
    for (int i = 0; i < BCH::DATA_BYTES; ++i)
        for (int j = 0; j < 8; ++j) message[BCH::CODE_BITS - 1 - (8 * i + j)] = (data[i] >> j) & 1;
    // Zero low coefficients make the dividend the message times x^240, so its remainder is the
    // parity.
    for (int m = 0; m < BCH::PARITY_BITS; ++m) message[m] = 0;
    bch.findRemainderGF2(message, BCH::CODE_BITS - 1, bch.g, BCH::PARITY_BITS, remainder);
    for (int k = 0; k < BCH::PARITY_BYTES; ++k) {
        unsigned v = 0;
        for (int j = 0; j < 8; ++j) v |= static_cast<unsigned>(remainder[8 * k + 7 - j]) << j;
        parity[k] = static_cast<unsigned char>(v);
    }
}
