// The shared Reed-Solomon encoder.
//
// The remainder register holds the n parity symbols in 16-bit lanes of two
// 64-bit words.  One message symbol is one feedback look-up (table 0) and a
// lane shift; n message symbols at a time are n independent look-ups, one in
// each table j (the symbol meeting register lane j, times x^(n + j) mod g),
// XORed together, so the loop is not one long chain of dependent look-ups.

#include "CodecsReedSolomon.h"

#include "AlgorithmTypes.h"
#include "LM_Phapi.h"

#define RSENCODER_FILE "..\\RsEncoder"

namespace {

inline unsigned LaneGet(uint64_t lo, uint64_t hi, unsigned j) {
    return static_cast<unsigned>(j < 4 ? (lo >> (16 * j)) : (hi >> (16 * (j - 4)))) & 0xFFFFu;
}

}  // namespace

RsEncoder::RsEncoder(unsigned m, uint32_t field_poly, unsigned first_root, unsigned parity_symbols)
    : m_(m), n_(parity_symbols), size_(0), order_(1), gen_{}, hi_mask_(0) {
    if (m < 2 || m > 12 || parity_symbols < 1 || parity_symbols > kMaxParity || (field_poly >> m) != 1u) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, RSENCODER_FILE, "Reed-Solomon code parameters out of range");
        return;
    }
    size_ = 1u << m;
    order_ = size_ - 1;
    exp_.assign(order_, 0);
    log_.assign(size_, 0);
    unsigned v = 1;
    for (unsigned i = 0; i < order_; ++i) {
        exp_[i] = static_cast<uint16_t>(v);
        log_[v] = static_cast<uint16_t>(i);
        v <<= 1;
        if (v & size_) v ^= field_poly;
    }
    if (v != 1) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, RSENCODER_FILE, "Reed-Solomon field polynomial is not primitive");
        return;
    }

    // g(x) = product of (x + alpha^(first + i)), i = 0 .. n - 1.
    gen_[0] = 1;
    for (unsigned i = 0; i < n_; ++i) {
        const uint16_t root = Exp(first_root + i);
        for (unsigned j = i + 1; j > 0; --j) gen_[j] = static_cast<uint16_t>(gen_[j - 1] ^ Mul(gen_[j], root));
        gen_[0] = Mul(gen_[0], root);
    }

    // p = x^(n + j) mod g for j = 0 .. n - 1, and the tables of its multiples.
    uint16_t p[kMaxParity];
    for (unsigned i = 0; i < n_; ++i) p[i] = gen_[i];  // x^n mod g (characteristic 2)
    tables_.assign(static_cast<size_t>(n_) * size_, Lanes{0, 0});
    for (unsigned j = 0; j < n_; ++j) {
        for (unsigned val = 1; val < size_; ++val) {
            Lanes l{0, 0};
            for (unsigned i = 0; i < n_; ++i) {
                const uint64_t c = Mul(static_cast<uint16_t>(val), p[i]);
                if (i < 4) l.lo |= c << (16 * i);
                else l.hi |= c << (16 * (i - 4));
            }
            tables_[j * size_ + val] = l;
        }
        // p := x * p mod g
        const uint16_t top = p[n_ - 1];
        for (unsigned i = n_ - 1; i > 0; --i) p[i] = static_cast<uint16_t>(p[i - 1] ^ Mul(top, gen_[i]));
        p[0] = Mul(top, gen_[0]);
    }
    hi_mask_ = n_ <= 4 ? 0 : (n_ == 8 ? ~uint64_t(0) : ((uint64_t(1) << (16 * (n_ - 4))) - 1));
}

uint16_t RsEncoder::Mul(uint16_t a, uint16_t b) const {
    a &= static_cast<uint16_t>(size_ - 1);
    b &= static_cast<uint16_t>(size_ - 1);
    if (a == 0 || b == 0) return 0;
    return exp_[(log_[a] + log_[b]) % order_];
}

void RsEncoder::Remainder(const uint16_t* s, size_t count, uint16_t* remainder) const {
    const unsigned n = n_;
    const unsigned mask = size_ - 1;
    const uint64_t lo_mask = n >= 4 ? ~uint64_t(0) : ((uint64_t(1) << (16 * n)) - 1);
    uint64_t lo = 0, hi = 0;
    const Lanes* t0 = tables_.data();

    // The symbols before the first whole group of n, one at a time.
    size_t head = count % n;
    for (size_t i = 0; i < head; ++i) {
        const unsigned f = (LaneGet(lo, hi, n - 1) ^ s[i]) & mask;
        hi = ((hi << 16) | (lo >> 48)) & hi_mask_;
        lo = (lo << 16) & lo_mask;
        lo ^= t0[f].lo;
        hi ^= t0[f].hi;
    }
    s += head;
    count -= head;

    if (n == 8) {
        const Lanes* t = tables_.data();
        const size_t z = size_;
        for (; count >= 8; count -= 8, s += 8) {
            const Lanes& a0 = t[0 * z + (((lo & 0xFFFF) ^ s[7]) & mask)];
            const Lanes& a1 = t[1 * z + ((((lo >> 16) & 0xFFFF) ^ s[6]) & mask)];
            const Lanes& a2 = t[2 * z + ((((lo >> 32) & 0xFFFF) ^ s[5]) & mask)];
            const Lanes& a3 = t[3 * z + (((lo >> 48) ^ s[4]) & mask)];
            const Lanes& a4 = t[4 * z + (((hi & 0xFFFF) ^ s[3]) & mask)];
            const Lanes& a5 = t[5 * z + ((((hi >> 16) & 0xFFFF) ^ s[2]) & mask)];
            const Lanes& a6 = t[6 * z + ((((hi >> 32) & 0xFFFF) ^ s[1]) & mask)];
            const Lanes& a7 = t[7 * z + (((hi >> 48) ^ s[0]) & mask)];
            lo = a0.lo ^ a1.lo ^ a2.lo ^ a3.lo ^ a4.lo ^ a5.lo ^ a6.lo ^ a7.lo;
            hi = a0.hi ^ a1.hi ^ a2.hi ^ a3.hi ^ a4.hi ^ a5.hi ^ a6.hi ^ a7.hi;
        }
    } else {
        for (; count >= n; count -= n, s += n) {
            uint64_t nlo = 0, nhi = 0;
            for (unsigned j = 0; j < n; ++j) {
                const Lanes& a = Table(j, (LaneGet(lo, hi, j) ^ s[n - 1 - j]) & mask);
                nlo ^= a.lo;
                nhi ^= a.hi;
            }
            lo = nlo;
            hi = nhi;
        }
    }
    for (unsigned j = 0; j < n; ++j) remainder[j] = static_cast<uint16_t>(LaneGet(lo, hi, j));
}
