// The shared Reed-Solomon encoder: field, generator and tables.

#include "RsEncoderImpl.h"

#include "AlgorithmTypes.h"
#include "LM_Phapi.h"

#define RSENCODER_FILE "..\\RsEncoder"

using rs_detail::LaneGet;
using rs_detail::Lanes;
using rs_detail::MakeLanes;

namespace {


// Reverses the low `bits` bits of v and drops any above them, so applying it twice gives back an
// in-range value; Reflect(1, 10) is 512.
unsigned Reflect(unsigned v, unsigned bits) {
    unsigned r = 0;
    for (unsigned i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}

}  // namespace

RsEncoder::RsEncoder(unsigned m, uint32_t field_poly, unsigned first_root, unsigned parity_symbols, bool reflected,
                     unsigned sector_symbols)
    : m_(m), n_(parity_symbols), size_(0), order_(1), seg_blocks_(1), gen_{} {
    // Twelve bits is the widest symbol that still fits a 16-bit lane once it is shifted up by
    // kLaneShift.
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
        // The shift carried out of the field, so the polynomial folds it back: with 0x211, 0x100
        // becomes 0x200 and then 0x11.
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
        // Runs downwards because each step needs the old gen_[j - 1]; gen_[0], which has no lower
        // neighbour, is scaled last.
        for (unsigned j = i + 1; j > 0; --j) gen_[j] = static_cast<uint16_t>(gen_[j - 1] ^ Mul(gen_[j], root));
        gen_[0] = Mul(gen_[0], root);
    }
    // A quarter of the sector's whole blocks per segment, so that a sector
    // runs as one round of four nearly equal segments.
    const unsigned sector = sector_symbols < n_ ? n_ : sector_symbols;
    // For 462 symbols and n = 8 there are 57 whole blocks, giving 15 per segment; the round's 60
    // places then start with 3 zero blocks.
    seg_blocks_ = (sector / n_ + 3) / 4;
    const unsigned seg = seg_blocks_ * n_;

    // Walks p = x^k mod g upwards from k = n (x^n mod g is g without its top
    // term, in characteristic 2) and fills the tables of x^(n + j) and of
    // x^(seg + j).
    uint16_t p[kMaxParity];
    for (unsigned i = 0; i < n_; ++i) p[i] = gen_[i];
    tables_.assign(static_cast<size_t>(n_) * size_, MakeLanes(0, 0));
    join_.assign(static_cast<size_t>(n_) * size_, MakeLanes(0, 0));
    // With n = 8 and seg = 120, k = 8 to 15 fills tables_, 16 to 119 only advances p, and 120 to
    // 127 fills join_.
    for (unsigned k = n_; k < seg + n_; ++k) {
        std::vector<Lanes>* dest = k < 2 * n_ ? &tables_ : (k >= seg ? &join_ : nullptr);
        if (dest != nullptr) {
            const unsigned j = k < 2 * n_ ? k - n_ : k - seg;
            // Entry 0 keeps the zero from assign, since a zero symbol adds nothing to the
            // remainder.
            for (unsigned idx = 1; idx < size_; ++idx) {
                // A reflected code reverses both index and result, so the product itself is still
                // formed in the ordinary bit order.
                const uint16_t val = static_cast<uint16_t>(reflected ? Reflect(idx, m_) : idx);
                uint64_t w[2] = {0, 0};
                for (unsigned i = 0; i < n_; ++i) {
                    unsigned c = Mul(val, p[i]);
                    if (reflected) c = Reflect(c, m_);
                    w[i / 4] |= static_cast<uint64_t>(c << rs_detail::kLaneShift) << (16 * (i % 4));
                }
                (*dest)[j * size_ + idx] = MakeLanes(w[0], w[1]);
            }
        }
        // Saved first, because the loop overwrites p[n_ - 1] before the other coefficients have
        // used it.
        const uint16_t top = p[n_ - 1];
        for (unsigned i = n_ - 1; i > 0; --i) p[i] = static_cast<uint16_t>(p[i - 1] ^ Mul(top, gen_[i]));
        p[0] = Mul(top, gen_[0]);
    }
}

namespace {
bool g_vector_forms = true;
}

// The switch is shared by all encoders; the former setting is returned so that a caller can
// restore it.
bool RsEncoder::SetVectorForms(bool on) {
    const bool was = g_vector_forms;
    g_vector_forms = on;
    return was;
}

bool RsEncoder::VectorForms() { return g_vector_forms; }

uint16_t RsEncoder::Mul(uint16_t a, uint16_t b) const {
    a &= static_cast<uint16_t>(size_ - 1);
    b &= static_cast<uint16_t>(size_ - 1);
    // Zero has no logarithm, and its log_ entry of 0 would read as that of 1.
    if (a == 0 || b == 0) return 0;
    return exp_[(log_[a] + log_[b]) % order_];
}

void RsEncoder::Remainder(const uint16_t* symbols, size_t count, uint16_t* remainder) const {
    RemainderFrom(rs_detail::ArraySource{symbols, static_cast<uint16_t>(size_ - 1)}, count, remainder);
}
