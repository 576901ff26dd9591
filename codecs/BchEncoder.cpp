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

#if defined(__GNUC__)
#define BCH_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define BCH_ALWAYS_INLINE inline
#endif

// The 8 data bytes of step i as the register meets them.
template <int Swap>
BCH_ALWAYS_INLINE uint64_t StepData(const uint8_t* data, size_t i, uint64_t invert) {
    uint64_t x = bo::GetLE64(data + 8 * i) ^ invert;
    if (Swap == 1) x = Swap16Each(x);
    if (Swap == 2) x = Swap32Each(x);
    return x;
}

// The tables: value v of slice s at (8 v + s) W, so that the eight entries
// of one value lie together and the slice is a constant offset from the
// value's (one shift and one mask per look-up).
inline size_t EntryAt(unsigned slice, unsigned v, int W) { return (8 * size_t(v) + slice) * size_t(W); }

// Entry of byte k of x (slice 7 - k).
template <int W, int K>
BCH_ALWAYS_INLINE const uint64_t* EntryOf(const uint64_t* tables, uint64_t x) {
    const size_t v = static_cast<size_t>((x >> (8 * K)) & 0xFF);
    return tables + v * (8 * W) + (7 - K) * W;
}

// One step of W register words: r = r moved on by a word, plus the eight
// entries of x = data ^ r[0].
template <int W>
BCH_ALWAYS_INLINE void Step(const uint64_t* tables, uint64_t* r, uint64_t x) {
    x ^= r[0];
    const uint64_t* t0 = EntryOf<W, 0>(tables, x);
    const uint64_t* t1 = EntryOf<W, 1>(tables, x);
    const uint64_t* t2 = EntryOf<W, 2>(tables, x);
    const uint64_t* t3 = EntryOf<W, 3>(tables, x);
    const uint64_t* t4 = EntryOf<W, 4>(tables, x);
    const uint64_t* t5 = EntryOf<W, 5>(tables, x);
    const uint64_t* t6 = EntryOf<W, 6>(tables, x);
    const uint64_t* t7 = EntryOf<W, 7>(tables, x);
    uint64_t n[W];
#pragma GCC unroll 8
    for (int w = 0; w < W; ++w) {
        const uint64_t shifted = w + 1 < W ? r[w + 1] : 0;
        n[w] = ((shifted ^ t0[w]) ^ (t1[w] ^ t2[w])) ^ ((t3[w] ^ t4[w]) ^ (t5[w] ^ (t6[w] ^ t7[w])));
    }
#pragma GCC unroll 8
    for (int w = 0; w < W; ++w) r[w] = n[w];
}

#if defined(__GNUC__)
// A register of an even number of words as pairs of words, each pair one
// 128-bit value of the compiler's generic vectors (plain word pairs where
// the processor has no such registers): a table entry is then W / 2 loads and
// XORs instead of W.
typedef uint64_t Pair __attribute__((vector_size(16)));

BCH_ALWAYS_INLINE Pair LoadPair(const uint64_t* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int W>
struct PairReg {
    Pair v[W / 2];
    BCH_ALWAYS_INLINE void Load(const uint64_t* r) {
        for (int k = 0; k < W / 2; ++k) v[k] = LoadPair(r + 2 * k);
    }
    BCH_ALWAYS_INLINE void Store(uint64_t* r) const { std::memcpy(r, v, sizeof v); }
};

// Step<W> on the pairs.
template <int W>
BCH_ALWAYS_INLINE void StepPairs(const uint64_t* tables, PairReg<W>& r, uint64_t x) {
    x ^= r.v[0][0];
    const uint64_t* t[8] = {EntryOf<W, 0>(tables, x), EntryOf<W, 1>(tables, x), EntryOf<W, 2>(tables, x),
                            EntryOf<W, 3>(tables, x), EntryOf<W, 4>(tables, x), EntryOf<W, 5>(tables, x),
                            EntryOf<W, 6>(tables, x), EntryOf<W, 7>(tables, x)};
    const Pair zero = {0, 0};
    PairReg<W> n;
#pragma GCC unroll 4
    for (int k = 0; k < W / 2; ++k) {
        // Words 2k + 1 and 2k + 2 of the register: the register moved on.
        const Pair shifted = __builtin_shufflevector(r.v[k], k + 1 < W / 2 ? r.v[k + 1 < W / 2 ? k + 1 : 0] : zero, 1, 2);
        const int o = 2 * k;
        n.v[k] = ((shifted ^ LoadPair(t[0] + o)) ^ (LoadPair(t[1] + o) ^ LoadPair(t[2] + o))) ^
                 ((LoadPair(t[3] + o) ^ LoadPair(t[4] + o)) ^ (LoadPair(t[5] + o) ^ (LoadPair(t[6] + o) ^ LoadPair(t[7] + o))));
    }
    r = n;
}
#define BCH_HAVE_PAIRS 1
#else
#define BCH_HAVE_PAIRS 0
#endif

const int MAX_REG = BchEncoder::MAX_WORDS;

// 8 data bytes per step, W register words, one register (the short runs:
// words, whose register stays off the vector unit's longer path from one
// step to the next).
template <int W, int Swap>
void Steps(const uint64_t* tables, uint64_t* reg, const uint8_t* data, size_t steps, uint64_t invert) {
    uint64_t r[W];
    for (int w = 0; w < W; ++w) r[w] = reg[w];
    for (size_t i = 0; i < steps; ++i) Step<W>(tables, r, StepData<Swap>(data, i, invert));
    for (int w = 0; w < W; ++w) reg[w] = r[w];
}

// K registers side by side, register k on the bytes from data + k stride:
// the look-ups of one do not wait for those of another.
template <int W, int Swap, int K>
void StepsK(const uint64_t* tables, uint64_t* regs, const uint8_t* data, size_t stride, size_t steps, uint64_t invert) {
#if BCH_HAVE_PAIRS
    if constexpr (W % 2 == 0) {
        PairReg<W> r[K];
        for (int k = 0; k < K; ++k) r[k].Load(regs + k * MAX_REG);
        for (size_t i = 0; i < steps; ++i) {
            uint64_t x[K];
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) x[k] = StepData<Swap>(data + k * stride, i, invert);
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) StepPairs<W>(tables, r[k], x[k]);
        }
        for (int k = 0; k < K; ++k) r[k].Store(regs + k * MAX_REG);
        return;
    }
#endif
    uint64_t r[K][W];
    for (int k = 0; k < K; ++k)
        for (int w = 0; w < W; ++w) r[k][w] = regs[k * MAX_REG + w];
    for (size_t i = 0; i < steps; ++i) {
        uint64_t x[K];
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) x[k] = StepData<Swap>(data + k * stride, i, invert);
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) Step<W>(tables, r[k], x[k]);
    }
    for (int k = 0; k < K; ++k)
        for (int w = 0; w < W; ++w) regs[k * MAX_REG + w] = r[k][w];
}

// reg = (reg after L zero bytes) + add, from the nibble table of L.
template <int W>
void JoinW(const uint64_t* table, uint64_t* reg, const uint64_t* add) {
#if BCH_HAVE_PAIRS
    if constexpr (W % 2 == 0) {
        PairReg<W> out;
        out.Load(add);
#pragma GCC unroll 16
        for (int p = 0; p < 16 * W; ++p) {
            const unsigned v = static_cast<unsigned>(reg[p / 16] >> (4 * (p % 16))) & 0xFu;
            const uint64_t* e = &table[(static_cast<size_t>(p) * 16 + v) * W];
            for (int k = 0; k < W / 2; ++k) out.v[k] ^= LoadPair(e + 2 * k);
        }
        out.Store(reg);
        return;
    }
#endif
    uint64_t out[W];
    for (int w = 0; w < W; ++w) out[w] = add[w];
#pragma GCC unroll 16
    for (int p = 0; p < 16 * W; ++p) {
        const unsigned v = static_cast<unsigned>(reg[p / 16] >> (4 * (p % 16))) & 0xFu;
        const uint64_t* e = &table[(static_cast<size_t>(p) * 16 + v) * W];
#pragma GCC unroll 8
        for (int w = 0; w < W; ++w) out[w] ^= e[w];
    }
    for (int w = 0; w < W; ++w) reg[w] = out[w];
}

// Registers side by side: three where a step is a few look-ups (more would
// cost more in joins than they gain), four for the wide ones.
template <int W>
constexpr int ChainsFor() {
    return W >= 3 ? int(BchEncoder::MAX_CHAINS) : 3;
}

template <int W>
int PickSteps(void (**fn)(const uint64_t*, uint64_t*, const uint8_t*, size_t, uint64_t),
              void (**fnk)(const uint64_t*, uint64_t*, const uint8_t*, size_t, size_t, uint64_t),
              void (**join)(const uint64_t*, uint64_t*, const uint64_t*)) {
    *join = &JoinW<W>;
    fn[0] = &Steps<W, 0>;
    fn[1] = &Steps<W, 1>;
    fn[2] = &Steps<W, 2>;
    fnk[0] = &StepsK<W, 0, ChainsFor<W>()>;
    fnk[1] = &StepsK<W, 1, ChainsFor<W>()>;
    fnk[2] = &StepsK<W, 2, ChainsFor<W>()>;
    return ChainsFor<W>();
}

// L zero bytes, for the join tables.
const uint8_t kZeros[8 * BchEncoder::SEG_STEPS * BchEncoder::JOINS] = {0};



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
            ToLanes(c, W, order, &m_tables[EntryAt(static_cast<unsigned>(s), v, W)]);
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
        case 1: m_chains = PickSteps<1>(m_step, m_stepk, &m_join_fn); break;
        case 2: m_chains = PickSteps<2>(m_step, m_stepk, &m_join_fn); break;
        case 3: m_chains = PickSteps<3>(m_step, m_stepk, &m_join_fn); break;
        case 4: m_chains = PickSteps<4>(m_step, m_stepk, &m_join_fn); break;
        case 5: m_chains = PickSteps<5>(m_step, m_stepk, &m_join_fn); break;
        case 6: m_chains = PickSteps<6>(m_step, m_stepk, &m_join_fn); break;
        case 7: m_chains = PickSteps<7>(m_step, m_stepk, &m_join_fn); break;
        default: m_chains = PickSteps<8>(m_step, m_stepk, &m_join_fn); break;
    }
    for (auto& j : m_join) j.store(nullptr, std::memory_order_relaxed);
}

const uint64_t* BchEncoder::JoinTable(int j) const {
    std::atomic<const uint64_t*>& slot = m_join[j - 1];
    const uint64_t* t = slot.load(std::memory_order_acquire);
    if (t) return t;
    std::lock_guard<std::mutex> guard(m_join_lock);
    t = slot.load(std::memory_order_relaxed);
    if (t) return t;
    const int W = m_words;
    const size_t steps = size_t(SEG_STEPS) * static_cast<size_t>(j);
    // The image of every single register bit after the zero bytes (the map
    // is linear), then every nibble value as the sum of its bits' images.
    std::vector<uint64_t> bit(static_cast<size_t>(64 * W) * static_cast<size_t>(W), 0);
    for (int i = 0; i < 64 * W; ++i) {
        uint64_t* r = &bit[static_cast<size_t>(i) * static_cast<size_t>(W)];
        r[i / 64] = uint64_t(1) << (i % 64);
        m_step[0](m_tables.data(), r, kZeros, steps, 0);
    }
    std::unique_ptr<uint64_t[]> table(new uint64_t[static_cast<size_t>(16 * W) * 16 * static_cast<size_t>(W)]());
    for (int p = 0; p < 16 * W; ++p)
        for (unsigned v = 0; v < 16; ++v) {
            uint64_t* e = &table[(static_cast<size_t>(p) * 16 + v) * static_cast<size_t>(W)];
            for (unsigned b = 0; b < 4; ++b)
                if ((v >> b) & 1u)
                    for (int w = 0; w < W; ++w) e[w] ^= bit[static_cast<size_t>(4 * p + static_cast<int>(b)) * static_cast<size_t>(W) + static_cast<size_t>(w)];
        }
    m_join_store[j - 1] = std::move(table);
    slot.store(m_join_store[j - 1].get(), std::memory_order_release);
    return m_join_store[j - 1].get();
}

void BchEncoder::Reset(State& s) const { std::memset(s.w, 0, sizeof s.w); }

void BchEncoder::UpdateByte(State& s, uint8_t byte) const {
    const int W = m_words;
    const unsigned v = static_cast<unsigned>(s.w[0] & 0xFF) ^ byte;
    for (int w = 0; w + 1 < W; ++w) s.w[w] = (s.w[w] >> 8) | (s.w[w + 1] << 56);
    s.w[W - 1] >>= 8;
    const uint64_t* t = &m_tables[EntryAt(0, v, W)];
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
    FromLanes(&m_tables[EntryAt(0, last, W)], W, m_order, low);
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
    size_t left = steps;
    // Rounds of K segments side by side, K the registers: each segment a
    // whole number j of SEG_STEPS steps, as long as K of them fit in what is
    // left (at most JOINS units); in the last round the steps over go first,
    // on the one register.  Segments start at whole steps, so 16- and 32-bit
    // units stay whole.  The registers are then joined in order,
    // Horner-fashion: ((r0 x^L + r1) x^L + r2) ...
    const size_t K = static_cast<size_t>(m_chains);
    while (left >= K * SEG_STEPS) {
        const size_t units = left / (K * SEG_STEPS);
        const int j = static_cast<int>(units < size_t(JOINS) ? units : size_t(JOINS));
        const size_t seg = size_t(SEG_STEPS) * static_cast<size_t>(j);
        const size_t over = units > size_t(JOINS) ? 0 : left - K * seg;
        if (over) {
            m_step[swap](m_tables.data(), s.w, data, over, invert);
            data += 8 * over;
            left -= over;
        }
        uint64_t regs[MAX_CHAINS][MAX_WORDS] = {};
        for (int w = 0; w < m_words; ++w) regs[0][w] = s.w[w];
        m_stepk[swap](m_tables.data(), &regs[0][0], data, 8 * seg, seg, invert);
        for (size_t k = 1; k < K; ++k) Join(j, regs[0], regs[k]);
        for (int w = 0; w < m_words; ++w) s.w[w] = regs[0][w];
        data += 8 * K * seg;
        left -= K * seg;
    }
    if (left) m_step[swap](m_tables.data(), s.w, data, left, invert);
    data += 8 * left;
    const size_t rest = n - 8 * steps;
    if (rest) {
        uint8_t tail[8];
        std::memcpy(tail, data, rest);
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
