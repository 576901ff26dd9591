// The shared Reed-Solomon encoder.
//
// The remainder register holds the n parity symbols in 16-bit lanes of one
// 128-bit value.  One message symbol is one feedback look-up (table 0) and a
// lane shift; n message symbols at a time are n independent look-ups, one in
// each table j (the symbol meeting register lane j, times x^(n + j) mod g),
// XORed together.
//
// A sector is cut into four segments of S symbols that run as four
// independent registers side by side, so that the look-ups of one do not wait
// for those of another; the remainders are then joined Horner-fashion,
// ((r0 x^S + r1) x^S + r2) x^S + r3, each multiplication by x^S being one more
// set of n look-ups.  A message shorter than 4S is taken as if it began with
// zero symbols (which leave a zero register zero), so the first segments are
// simply shorter; a longer one runs as several such rounds.

#include "CodecsReedSolomon.h"

#include <utility>

#include "AlgorithmTypes.h"
#include "LM_Phapi.h"

#define RSENCODER_FILE "..\\RsEncoder"

namespace {

typedef rs_detail::Lanes Lanes;

// Symbols per segment, about a quarter of a 512-byte sector or more.
const unsigned kSegmentSymbols = 136;

inline Lanes MakeLanes(uint64_t lo, uint64_t hi) {
    Lanes l;
    l[0] = lo;
    l[1] = hi;
    return l;
}

inline unsigned LaneGet(const Lanes& r, unsigned j) {
    return static_cast<unsigned>(j < 4 ? (r[0] >> (16 * j)) : (r[1] >> (16 * (j - 4)))) & 0xFFFFu;
}

template <unsigned J>
inline unsigned Lane(uint64_t lo, uint64_t hi) {
    return static_cast<unsigned>((J < 4 ? lo >> (16 * (J % 4)) : hi >> (16 * (J % 4))) & 0xFFFF);
}

// N symbols s[0 .. N - 1] (s[0] the highest power) into register r: table J
// takes register lane J with symbol N - 1 - J.  Written as a fold so that the
// look-ups are laid out one after the other.
template <unsigned N, unsigned Z, unsigned... J>
inline Lanes BlockImpl(const Lanes* t, const Lanes& r, const uint16_t* s, std::integer_sequence<unsigned, J...>) {
    const uint64_t lo = r[0];
    const uint64_t hi = r[1];
    return (... ^ t[J * Z + ((Lane<J>(lo, hi) ^ s[N - 1 - J]) & (Z - 1))]);
}

template <unsigned N, unsigned Z>
inline Lanes Block(const Lanes* t, const Lanes& r, const uint16_t* s) {
    return BlockImpl<N, Z>(t, r, s, std::make_integer_sequence<unsigned, N>());
}

// r times x^S: one look-up per lane in the join tables.
template <unsigned N, unsigned Z, unsigned... J>
inline Lanes JoinImpl(const Lanes* t, const Lanes& r, std::integer_sequence<unsigned, J...>) {
    const uint64_t lo = r[0];
    const uint64_t hi = r[1];
    return (... ^ t[J * Z + (Lane<J>(lo, hi) & (Z - 1))]);
}

template <unsigned N, unsigned Z>
inline Lanes Join(const Lanes* t, const Lanes& r) {
    return JoinImpl<N, Z>(t, r, std::make_integer_sequence<unsigned, N>());
}

}  // namespace

RsEncoder::RsEncoder(unsigned m, uint32_t field_poly, unsigned first_root, unsigned parity_symbols)
    : m_(m), n_(parity_symbols), size_(0), order_(1), seg_blocks_(1), gen_{} {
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
    seg_blocks_ = (kSegmentSymbols + n_ - 1) / n_;
    const unsigned seg = seg_blocks_ * n_;

    // Walks p = x^k mod g upwards from k = n (x^n mod g is g without its top
    // term, in characteristic 2) and fills the tables of x^(n + j) and of
    // x^(seg + j).
    uint16_t p[kMaxParity];
    for (unsigned i = 0; i < n_; ++i) p[i] = gen_[i];
    tables_.assign(static_cast<size_t>(n_) * size_, MakeLanes(0, 0));
    join_.assign(static_cast<size_t>(n_) * size_, MakeLanes(0, 0));
    for (unsigned k = n_; k < seg + n_; ++k) {
        std::vector<Lanes>* dest = k < 2 * n_ ? &tables_ : (k >= seg ? &join_ : nullptr);
        if (dest != nullptr) {
            const unsigned j = k < 2 * n_ ? k - n_ : k - seg;
            for (unsigned val = 1; val < size_; ++val) {
                uint64_t w[2] = {0, 0};
                for (unsigned i = 0; i < n_; ++i)
                    w[i / 4] |= static_cast<uint64_t>(Mul(static_cast<uint16_t>(val), p[i])) << (16 * (i % 4));
                (*dest)[j * size_ + val] = MakeLanes(w[0], w[1]);
            }
        }
        const uint16_t top = p[n_ - 1];
        for (unsigned i = n_ - 1; i > 0; --i) p[i] = static_cast<uint16_t>(p[i - 1] ^ Mul(top, gen_[i]));
        p[0] = Mul(top, gen_[0]);
    }
}

uint16_t RsEncoder::Mul(uint16_t a, uint16_t b) const {
    a &= static_cast<uint16_t>(size_ - 1);
    b &= static_cast<uint16_t>(size_ - 1);
    if (a == 0 || b == 0) return 0;
    return exp_[(log_[a] + log_[b]) % order_];
}

RsEncoder::Lanes RsEncoder::Step1(Lanes r, uint16_t symbol) const {
    const unsigned f = (LaneGet(r, n_ - 1) ^ symbol) & (size_ - 1);
    const unsigned used = 16 * n_;  // bits of the register in use
    uint64_t hi = (r[1] << 16) | (r[0] >> 48);
    uint64_t lo = r[0] << 16;
    if (used < 64) lo &= (uint64_t(1) << used) - 1;
    if (used <= 64) hi = 0;
    else if (used < 128) hi &= (uint64_t(1) << (used - 64)) - 1;
    return MakeLanes(lo, hi) ^ tables_[f];
}

template <unsigned N, unsigned Z>
void RsEncoder::RemainderFast(const uint16_t* s, size_t count, uint16_t* remainder) const {
    const Lanes* t = tables_.data();
    const Lanes* jt = join_.data();
    const size_t L = seg_blocks_;
    const size_t seg = L * N;
    const size_t round = 4 * seg;
    const size_t rounds = (count + round - 1) / round;
    // Leading zero symbols that make the message whole rounds.
    size_t pad = rounds * round - count;
    Lanes state = MakeLanes(0, 0);
    for (size_t r = 0; r < rounds; ++r) {
        Lanes c[4] = {state, MakeLanes(0, 0), MakeLanes(0, 0), MakeLanes(0, 0)};
        const uint16_t* p[4];
        size_t first[4];  // the block at which each segment's whole blocks begin
        for (unsigned k = 0; k < 4; ++k) {
            // Real symbols of segment k: all of it, less the padding it holds.
            const size_t skip = pad > seg ? seg : pad;
            pad -= skip;
            const size_t real = seg - skip;
            const size_t head = real % N;
            for (size_t i = 0; i < head; ++i) c[k] = Step1(c[k], s[i]);
            s += head;
            p[k] = s;
            first[k] = L - real / N;
            s += real - head;
        }
        if (first[0] == 0 && first[3] == 0) {
            for (size_t b = 0; b < L; ++b) {
                c[0] = Block<N, Z>(t, c[0], p[0] + N * b);
                c[1] = Block<N, Z>(t, c[1], p[1] + N * b);
                c[2] = Block<N, Z>(t, c[2], p[2] + N * b);
                c[3] = Block<N, Z>(t, c[3], p[3] + N * b);
            }
        } else {
            for (size_t b = 0; b < L; ++b) {
                if (b >= first[0]) c[0] = Block<N, Z>(t, c[0], p[0] + N * (b - first[0]));
                if (b >= first[1]) c[1] = Block<N, Z>(t, c[1], p[1] + N * (b - first[1]));
                if (b >= first[2]) c[2] = Block<N, Z>(t, c[2], p[2] + N * (b - first[2]));
                if (b >= first[3]) c[3] = Block<N, Z>(t, c[3], p[3] + N * (b - first[3]));
            }
        }
        state = Join<N, Z>(jt, c[0]) ^ c[1];
        state = Join<N, Z>(jt, state) ^ c[2];
        state = Join<N, Z>(jt, state) ^ c[3];
    }
    for (unsigned j = 0; j < N; ++j) remainder[j] = static_cast<uint16_t>(LaneGet(state, j));
}

void RsEncoder::Remainder(const uint16_t* symbols, size_t count, uint16_t* remainder) const {
    if (n_ == 8 && m_ == 9) return RemainderFast<8, 512>(symbols, count, remainder);
    if (n_ == 8 && m_ == 10) return RemainderFast<8, 1024>(symbols, count, remainder);
    if (n_ == 6 && m_ == 10) return RemainderFast<6, 1024>(symbols, count, remainder);
    // Other codes, one symbol at a time.
    Lanes r = MakeLanes(0, 0);
    for (size_t i = 0; i < count; ++i) r = Step1(r, symbols[i]);
    for (unsigned j = 0; j < n_; ++j) remainder[j] = static_cast<uint16_t>(LaneGet(r, j));
}
