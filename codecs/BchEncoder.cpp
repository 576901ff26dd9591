// The binary BCH engine: generators from minimal polynomials and a
// table-driven remainder.
//
// The register holds the remainder left-aligned in W 64-bit words, that is
// R(x) x^(64W - r) modulo G'(x) = g(x) x^(64W - r), so that every code, of any
// degree, is advanced the same way: 8 data bytes meet the register's first
// word, the register moves on by a word, and eight table entries (one per
// byte of the met word) are added.  The words are kept in lane form: byte k
// of the register in memory order (bytes of word j from its least significant
// up, as a little-endian load gives them) holds the coefficients of
// x^(64W - 1 - 8k) down to x^(64W - 8 - 8k), in the code's bit order (bit 7 the
// highest for MSB_FIRST, bit 0 for LSB_FIRST).  Data byte k of a step then
// meets register byte k whatever the bit order, and both orders run the same
// loop; only the tables differ.

#include "CodecsBch.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "BchClmul.h"
#include "ByteOrder.h"

namespace {

inline uint64_t Bswap64(uint64_t x) { return __builtin_bswap64(x); }

inline uint64_t BitRev8Each(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    return x;
}

inline uint64_t Swap16Each(uint64_t x) {
    return ((x >> 8) & 0x00FF00FF00FF00FFull) | ((x & 0x00FF00FF00FF00FFull) << 8);
}

inline uint64_t Swap32Each(uint64_t x) {
    x = Swap16Each(x);
    return ((x >> 16) & 0x0000FFFF0000FFFFull) | ((x & 0x0000FFFF0000FFFFull) << 16);
}

inline uint8_t BitRev8(uint8_t v) { return static_cast<uint8_t>(BitRev8Each(v)); }

// A GF(2) polynomial of up to 64 MAX_WORDS bits, bit i the coefficient of x^i.
typedef uint64_t Wide[BchEncoder::MAX_WORDS];

// 8 data bytes per step, W register words.  tables: slice s, value v at
// (s * 256 + v) * W.
template <int W, int Swap>
void Steps(const uint64_t* tables, uint64_t* reg, const uint8_t* data, size_t steps, uint64_t invert) {
    uint64_t r[W];
    for (int w = 0; w < W; ++w) r[w] = reg[w];
    for (size_t i = 0; i < steps; ++i) {
        uint64_t x = bo::GetLE64(data + 8 * i) ^ invert;
        if (Swap == 1) x = Swap16Each(x);
        if (Swap == 2) x = Swap32Each(x);
        x ^= r[0];
        const uint64_t* t0 = tables + (7 * 256 + (x & 0xFF)) * W;
        const uint64_t* t1 = tables + (6 * 256 + ((x >> 8) & 0xFF)) * W;
        const uint64_t* t2 = tables + (5 * 256 + ((x >> 16) & 0xFF)) * W;
        const uint64_t* t3 = tables + (4 * 256 + ((x >> 24) & 0xFF)) * W;
        const uint64_t* t4 = tables + (3 * 256 + ((x >> 32) & 0xFF)) * W;
        const uint64_t* t5 = tables + (2 * 256 + ((x >> 40) & 0xFF)) * W;
        const uint64_t* t6 = tables + (1 * 256 + ((x >> 48) & 0xFF)) * W;
        const uint64_t* t7 = tables + (x >> 56) * W;
        uint64_t n[W];
#pragma GCC unroll 8
        for (int w = 0; w < W; ++w) {
            const uint64_t shifted = w + 1 < W ? r[w + 1] : 0;
            n[w] = ((shifted ^ t0[w]) ^ (t1[w] ^ t2[w])) ^ ((t3[w] ^ t4[w]) ^ (t5[w] ^ (t6[w] ^ t7[w])));
        }
#pragma GCC unroll 8
        for (int w = 0; w < W; ++w) r[w] = n[w];
    }
    for (int w = 0; w < W; ++w) reg[w] = r[w];
}

template <int W>
void PickSteps(void (**fn)(const uint64_t*, uint64_t*, const uint8_t*, size_t, uint64_t)) {
    fn[0] = &Steps<W, 0>;
    fn[1] = &Steps<W, 1>;
    fn[2] = &Steps<W, 2>;
}

// Canonical W-word number <-> lane form.
void ToLanes(const uint64_t* c, int W, BchEncoder::BitOrder order, uint64_t* lanes) {
    for (int j = 0; j < W; ++j) {
        uint64_t v = Bswap64(c[W - 1 - j]);
        lanes[j] = order == BchEncoder::LSB_FIRST ? BitRev8Each(v) : v;
    }
}

void FromLanes(const uint64_t* lanes, int W, BchEncoder::BitOrder order, uint64_t* c) {
    for (int j = 0; j < W; ++j) {
        const uint64_t v = order == BchEncoder::LSB_FIRST ? BitRev8Each(lanes[j]) : lanes[j];
        c[W - 1 - j] = Bswap64(v);
    }
}

// c = c x mod G' (degree 64W, its part below x^64W low), in canonical form.
void MulX(uint64_t* c, int W, const uint64_t* low) {
    const bool top = (c[W - 1] >> 63) != 0;
    for (int w = W - 1; w > 0; --w) c[w] = (c[w] << 1) | (c[w - 1] >> 63);
    c[0] <<= 1;
    if (top)
        for (int w = 0; w < W; ++w) c[w] ^= low[w];
}

}  // namespace

BchEncoder::BchEncoder(const std::vector<uint64_t>& generator, int degree, BitOrder order)
    : m_degree(degree), m_words((degree + 63) / 64), m_order(order) {
    const int W = m_words;
    // G' below x^64W: g(x) - x^r, moved up by 64W - r.
    Wide low = {0};
    const int up = 64 * W - degree;
    for (int i = 0; i < degree; ++i)
        if ((generator[static_cast<size_t>(i / 64)] >> (i % 64)) & 1u) low[(i + up) / 64] |= uint64_t(1) << ((i + up) % 64);

    // pow[j] = x^(64W + j) mod G'.
    Wide pow[8];
    std::memcpy(pow[0], low, sizeof(Wide));
    for (int j = 1; j < 8; ++j) {
        std::memcpy(pow[j], pow[j - 1], sizeof(Wide));
        MulX(pow[j], W, low);
    }

    m_tables.assign(static_cast<size_t>(8 * 256 * W), 0);
    std::vector<uint64_t> canon(static_cast<size_t>(256 * W));
    // Slice 0: byte v (in the code's bit order) at the top of the register,
    // moved out by 8 places.
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned p = order == LSB_FIRST ? BitRev8(static_cast<uint8_t>(v)) : v;
        uint64_t* c = &canon[v * static_cast<size_t>(W)];
        for (int j = 0; j < 8; ++j)
            if ((p >> j) & 1u)
                for (int w = 0; w < W; ++w) c[w] ^= pow[j][w];
    }
    for (int s = 0; s < 8; ++s) {
        for (unsigned v = 0; v < 256; ++v) {
            uint64_t* c = &canon[v * static_cast<size_t>(W)];
            if (s > 0)
                for (int k = 0; k < 8; ++k) MulX(c, W, low);
            ToLanes(c, W, order, &m_tables[(static_cast<size_t>(s) * 256 + v) * static_cast<size_t>(W)]);
        }
    }

    // x^(128 K) mod g for the carry-less fold.
    m_lanes = (degree + 127) / 128 + 1;
    {
        // One word more than a register: x^degree itself must fit.
        uint64_t c[MAX_WORDS + 1] = {1};
        for (int k = 1; k <= 128 * (m_lanes + 1); ++k) {
            for (int w = MAX_WORDS; w > 0; --w) c[w] = (c[w] << 1) | (c[w - 1] >> 63);
            c[0] <<= 1;
            if ((c[degree / 64] >> (degree % 64)) & 1u)
                for (int w = 0; w <= degree / 64; ++w) c[w] ^= generator[static_cast<size_t>(w)];
            if (k == 128 * m_lanes)
                for (int j = 0; j < 8; ++j) m_fold[j] = c[j];
        }
        for (int j = 0; j < 8; ++j) m_fold2[j] = c[j];
    }

    switch (W) {
        case 1: PickSteps<1>(m_step); break;
        case 2: PickSteps<2>(m_step); break;
        case 3: PickSteps<3>(m_step); break;
        case 4: PickSteps<4>(m_step); break;
        case 5: PickSteps<5>(m_step); break;
        case 6: PickSteps<6>(m_step); break;
        case 7: PickSteps<7>(m_step); break;
        default: PickSteps<8>(m_step); break;
    }
}

void BchEncoder::Reset(State& s) const { std::memset(s.w, 0, sizeof s.w); }

void BchEncoder::UpdateByte(State& s, uint8_t byte) const {
    const int W = m_words;
    const unsigned v = static_cast<unsigned>(s.w[0] & 0xFF) ^ byte;
    for (int w = 0; w + 1 < W; ++w) s.w[w] = (s.w[w] >> 8) | (s.w[w + 1] << 56);
    s.w[W - 1] >>= 8;
    const uint64_t* t = &m_tables[v * static_cast<size_t>(W)];
    for (int w = 0; w < W; ++w) s.w[w] ^= t[w];
}

void BchEncoder::UpdateBits(State& s, uint8_t byte, unsigned nbits) const {
    if (nbits >= 8) {
        UpdateByte(s, byte);
        return;
    }
    // Bit by bit on the canonical form: rare (messages of odd bit counts).
    const int W = m_words;
    Wide c = {0}, low = {0}, lanes = {0};
    FromLanes(s.w, W, m_order, c);
    // G' below x^64W from slice 0, entry of the byte with only its last bit:
    // that is x^64W mod G'.
    const unsigned last = m_order == LSB_FIRST ? 0x80u : 0x01u;
    FromLanes(&m_tables[last * static_cast<size_t>(W)], W, m_order, low);
    for (unsigned b = 0; b < nbits; ++b) {
        const unsigned bit = m_order == LSB_FIRST ? (byte >> b) & 1u : (byte >> (7 - b)) & 1u;
        const bool top = ((c[W - 1] >> 63) & 1u) != bit;
        c[W - 1] &= ~(uint64_t(1) << 63);
        MulX(c, W, low);
        if (top)
            for (int w = 0; w < W; ++w) c[w] ^= low[w];
    }
    ToLanes(c, W, m_order, lanes);
    std::memcpy(s.w, lanes, sizeof(uint64_t) * static_cast<size_t>(W));
}

namespace {
bool g_clmul = true;
}

bool BchEncoder::SetCarrylessMultiply(bool on) {
    const bool was = g_clmul;
    g_clmul = on;
    return was;
}

void BchEncoder::Update(State& s, const uint8_t* data, size_t n, unsigned flags) const {
    const uint64_t invert = (flags & INVERT) ? ~uint64_t(0) : 0;
    const int swap = (flags & SWAP32) ? 2 : (flags & SWAP16) ? 1 : 0;
    const size_t lane_bytes = 16 * static_cast<size_t>(m_lanes);
    if (g_clmul && m_lanes <= 5 && n >= lane_bytes + 16 && bchclmul::Available()) {
        // The first K lanes in the code's byte form, with the register so
        // far added (its lane byte k meets message byte k).
        uint8_t first[80], folded[80];
        for (size_t i = 0; i < lane_bytes / 8; ++i) {
            uint64_t v = bo::GetLE64(data + 8 * i) ^ invert;
            if (swap == 1) v = Swap16Each(v);
            if (swap == 2) v = Swap32Each(v);
            if (i < static_cast<size_t>(m_words)) v ^= s.w[i];
            bo::PutLE64(first + 8 * i, v);
        }
        const size_t blocks = (n - lane_bytes) / 16;
        bchclmul::Fold(first, data + lane_bytes, blocks, flags, m_order == LSB_FIRST, m_lanes, m_fold, m_fold2, folded);
        Reset(s);
        UpdateTables(s, folded, lane_bytes, 0);
        const size_t done = lane_bytes + 16 * blocks;
        data += done;
        n -= done;
    }
    UpdateTables(s, data, n, flags);
}

void BchEncoder::UpdateTables(State& s, const uint8_t* data, size_t n, unsigned flags) const {
    const uint64_t invert = (flags & INVERT) ? ~uint64_t(0) : 0;
    const int swap = (flags & SWAP32) ? 2 : (flags & SWAP16) ? 1 : 0;
    const size_t steps = n / 8;
    if (steps) m_step[swap](m_tables.data(), s.w, data, steps, invert);
    const size_t rest = n - 8 * steps;
    if (rest) {
        uint8_t tail[8];
        std::memcpy(tail, data + 8 * steps, rest);
        for (size_t i = 0; i < rest; ++i) {
            const size_t j = swap == 2 ? (i ^ 3) : swap == 1 ? (i ^ 1) : i;
            UpdateByte(s, static_cast<uint8_t>(tail[j < rest ? j : i] ^ invert));
        }
    }
}

void BchEncoder::Remainder(const State& s, uint64_t* out) const {
    const int W = m_words;
    Wide c = {0};
    FromLanes(s.w, W, m_order, c);
    const int down = 64 * W - m_degree;
    for (int w = 0; w < MAX_WORDS; ++w) out[w] = 0;
    for (int w = 0; w < W; ++w) {
        if (down == 0) {
            out[w] = c[w];
        } else {
            out[w] = c[w] >> down;
            if (w + 1 < W) out[w] |= c[w + 1] << (64 - down);
        }
    }
}

void BchEncoder::Encode(const uint8_t* data, size_t n, unsigned flags, uint64_t* out) const {
    State s;
    Reset(s);
    Update(s, data, n, flags);
    Remainder(s, out);
}

// ---------------------------------------------------------------------------

int BchGenerator(unsigned m, uint32_t field_poly, unsigned t, std::vector<uint64_t>& g) {
    if (m < 2 || m > 16 || (field_poly >> m) != 1u || t == 0) return -1;
    const uint32_t n = (uint32_t(1) << m) - 1;
    if (2 * t >= n) return -1;
    // alpha^i as a field element; alpha = x must have order n.
    std::vector<uint32_t> exp(n), log(n + 1, 0);
    uint32_t x = 1;
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0 && x == 1) return -1;
        exp[i] = x;
        log[x] = i;
        x <<= 1;
        if (x >> m) x ^= field_poly;
    }
    if (x != 1) return -1;
    auto mul = [&](uint32_t a, uint32_t b) -> uint32_t {
        if (a == 0 || b == 0) return 0;
        return exp[(log[a] + log[b]) % n];
    };

    std::vector<uint64_t> acc(1, 1);  // g so far over GF(2)
    int degree = 0;
    std::vector<bool> used(n, false);
    for (uint32_t i = 1; i <= 2 * t; ++i) {
        if (used[i]) continue;
        // Minimal polynomial of alpha^i: the product of (x + alpha^e) over
        // the cyclotomic coset of i.
        std::vector<uint32_t> mp(1, 1);
        uint32_t e = i;
        do {
            used[e] = true;
            const uint32_t a = exp[e];
            std::vector<uint32_t> next(mp.size() + 1, 0);
            for (size_t k = 0; k < mp.size(); ++k) {
                next[k + 1] ^= mp[k];
                next[k] ^= mul(a, mp[k]);
            }
            mp.swap(next);
            e = static_cast<uint32_t>((2ull * e) % n);
        } while (e != i);
        const int d = static_cast<int>(mp.size()) - 1;
        if (degree + d > BchEncoder::MAX_DEGREE) return -1;
        // acc *= mp over GF(2) (mp's coefficients are 0 or 1).
        std::vector<uint64_t> prod(static_cast<size_t>((degree + d) / 64 + 1), 0);
        for (int k = 0; k <= d; ++k) {
            if (mp[static_cast<size_t>(k)] > 1) return -1;
            if (!mp[static_cast<size_t>(k)]) continue;
            for (int b = 0; b <= degree; ++b)
                if ((acc[static_cast<size_t>(b / 64)] >> (b % 64)) & 1u)
                    prod[static_cast<size_t>((b + k) / 64)] ^= uint64_t(1) << ((b + k) % 64);
        }
        acc.swap(prod);
        degree += d;
    }
    g = acc;
    return degree;
}

namespace {

struct CacheEntry {
    unsigned m;
    uint32_t poly;
    unsigned t;
    bool x1;
    BchEncoder::BitOrder order;
    std::unique_ptr<BchEncoder> enc;  // null: refused
};

}  // namespace

const BchEncoder* BchEncoderFor(unsigned m, uint32_t field_poly, unsigned t, bool times_x_plus_1,
                                BchEncoder::BitOrder order) {
    static std::mutex lock;
    static std::vector<CacheEntry> cache;
    std::lock_guard<std::mutex> guard(lock);
    for (const CacheEntry& e : cache)
        if (e.m == m && e.poly == field_poly && e.t == t && e.x1 == times_x_plus_1 && e.order == order) return e.enc.get();
    CacheEntry e{m, field_poly, t, times_x_plus_1, order, nullptr};
    std::vector<uint64_t> g;
    int degree = BchGenerator(m, field_poly, t, g);
    if (degree > 0 && times_x_plus_1) {
        if (degree + 1 > BchEncoder::MAX_DEGREE) {
            degree = -1;
        } else {
            g.resize(static_cast<size_t>((degree + 1) / 64 + 1), 0);
            // g (x + 1) = g x + g
            std::vector<uint64_t> gx(g.size(), 0);
            for (size_t w = 0; w < g.size(); ++w) gx[w] = (g[w] << 1) | (w ? g[w - 1] >> 63 : 0);
            for (size_t w = 0; w < g.size(); ++w) g[w] ^= gx[w];
            ++degree;
        }
    }
    if (degree > 0) e.enc.reset(new BchEncoder(g, degree, order));
    cache.push_back(std::move(e));
    return cache.back().enc.get();
}
