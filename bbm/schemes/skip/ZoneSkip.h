// Zone skip: the device in zones of 1024 blocks, each holding 1000 image
// blocks (version 1 gives zone 0 one more, block 0); inside its zone an
// image block goes to the next good block counted from the zone's first
// block, so a bad block shifts only the rest of its zone.
//
// A zone with more bad blocks than spare blocks would push its last image
// blocks into the next zone, onto the blocks that zone uses itself: such a
// socket is failed and its list cut to what the zone can hold, so that its
// translation stays inside the zone.
#pragma once

#include "SkipShaped.h"

template <const char* File, bool Version1>
class ZoneSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Initialize() override {
        if (m_zones == 0) {
            Raise(EXC_GENERAL, __LINE__, File, "Device does not contain the correct number of blocks for this method");
            return;
        }
        BadBlockMgr::Initialize();
    }

    void BlockNumTranslate(UL block, UL* phys) override {
        const UL z = ZoneOf(block);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const uint64_t p = Walk(d, block, z);
            phys[d] = static_cast<UL>(p);
            if (p >= m_dev_blocks) {
                Raise(EXC_OUT_OF_RANGE, __LINE__, File, nullptr);
                return;
            }
        }
    }

    UL NumBlocksProgGet() override {
        const UL spare = Version1 ? 24u * m_zones - 1 : 24u * m_zones;
        const UL room = m_dev_blocks - spare;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

protected:
    UL ZoneOf(UL block) const {
        if (Version1) return block == 0 ? 0 : (block - 1) / 1000;
        return block / 1000;
    }
    UL BaseOf(UL block, UL z) const {
        if (Version1) return z == 0 ? block : block + 24 * z - 1;
        return block + 24 * z;
    }
    uint64_t Walk(int d, UL block, UL z) const {
        // Bad blocks count from the zone's first block on.
        return SkipWalk(d, BaseOf(block, z), 1024u * z);
    }
    // Last image block of zone z among the programmed ones; false when the
    // zone holds none.
    bool LastImageBlockOf(UL z, UL& last) {
        const UL n = NumBlocksProgGet();
        if (n == 0) return false;
        const uint64_t first = Version1 ? (z == 0 ? 0 : 1000ull * z + 1) : 1000ull * z;
        uint64_t end = Version1 ? 1000ull * z + 1000 : 1000ull * z + 999;
        if (end > n - 1) end = n - 1;
        if (first > end) return false;
        last = static_cast<UL>(end);
        return true;
    }
    UL ListedIn(int d, uint64_t lo, uint64_t hi) const {
        UL count = 0;
        for (UL k = 0; k < m_bad_blk_listed[d]; ++k) {
            const uint64_t b = m_bad_blk_table[d][k].block_no;
            if (lo <= b && b <= hi) ++count;
        }
        return count;
    }
    // Fails each socket (not in `reported`) with a zone that cannot hold its
    // image blocks and cuts the list of every such socket; answers true when
    // the host says stop.
    int OverfullZones(unsigned reported) {
        int stop = 0;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            for (UL z = 0; 1024ull * z < m_dev_blocks; ++z) {
                UL last = 0;
                if (!LastImageBlockOf(z, last)) break;
                uint64_t zone_end = 1024ull * z + 1023;
                if (zone_end >= m_dev_blocks) zone_end = m_dev_blocks - 1;
                if (Walk(d, last, z) <= zone_end) continue;
                const UL count = ListedIn(d, 1024ull * z, zone_end);
                while (Walk(d, last, z) > zone_end && DropHighestIn(d, 1024ull * z, zone_end)) {
                }
                if (!(reported & (1u << d))) {
                    reported |= 1u << d;
                    if (skipfamily::FailSocket(*this, d, "Too many bad blocks in DUT%d (Zone %d: %d blks)", d + 1,
                                               static_cast<int>(z), static_cast<int>(count)))
                        stop = 1;
                }
            }
        }
        return stop;
    }

    uint16_t m_zones = 0;

private:
    bool DropHighestIn(int d, uint64_t lo, uint64_t hi) {
        UL at = m_bad_blk_listed[d];
        for (UL k = 0; k < m_bad_blk_listed[d]; ++k) {
            const uint64_t b = m_bad_blk_table[d][k].block_no;
            if (lo <= b && b <= hi && (at == m_bad_blk_listed[d] || b > m_bad_blk_table[d][at].block_no)) at = k;
        }
        if (at == m_bad_blk_listed[d]) return false;
        for (UL k = at + 1; k < m_bad_blk_listed[d]; ++k) m_bad_blk_table[d][k - 1] = m_bad_blk_table[d][k];
        --m_bad_blk_listed[d];
        m_bad_blk_table[d][m_bad_blk_listed[d]] = BadBlkTable{0, 0};
        return true;
    }
};
