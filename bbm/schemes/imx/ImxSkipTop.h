// The linear skip of the i.MX51 schemes that keep their own blocks at the
// device top (the DPS structure, the bad-block table pair): a per-socket map
// over every device block, the image blocks below the skip's room by the
// skip, the rest unmapped until the scheme places its top blocks, which go
// from the device end downward above every data block the job programs.
#pragma once

#include "BBMgr_Skip.h"
#include "HostBuffer.h"

class BBMgr_ImxSkipTop : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    UL NumBlocksProgGet() override { return m_dev_blocks; }
    UL NumBlocksReadGet() override { return m_dev_blocks; }

    void BlockNumTranslate(UL block, UL* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = (m_map[s] != nullptr && block < m_dev_blocks) ? m_map[s][block] : kNoBlock;
    }

protected:
    enum : UL { kNoBlock = 0xFFFFFFFFu };

    // Each socket's map, taken from the host once and every entry unmapped;
    // false when the host has no memory left.
    bool AllocateMaps() {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_map[s] != nullptr) continue;
            if (m_map_buf[s].Allocate(m_flashapi_p, 4u * m_dev_blocks) == nullptr) return false;
            m_map[s] = reinterpret_cast<UL*>(m_map_buf[s].get());
            for (UL b = 0; b < m_dev_blocks; ++b) m_map[s][b] = kNoBlock;
        }
        return true;
    }

    // The highest image block below the skip's room that the job programs;
    // kNoBlock when there is none.
    UL TopDataBlock() const {
        for (UL b = m_dev_blocks - m_blk_bad_max; b-- > 0;)
            if (m_flashapi_p->BlockFlagGet(1, b)) return b;
        return kNoBlock;
    }

    // Maps socket s by the skip afresh and returns the lowest device block
    // its top blocks may take: the one above top_data's device block (the
    // device end when top_data has none, 0 without a data block).
    UL MapBySkip(int s, UL top_data) {
        const UL D = m_dev_blocks;
        const UL room = D - m_blk_bad_max;
        UL* map = m_map[s];
        for (UL b = 0; b < D; ++b) map[b] = kNoBlock;
        for (UL b = 0; b < room; ++b) {
            const uint64_t d = SkipWalk(s, b, 0);
            map[b] = d < D ? static_cast<UL>(d) : kNoBlock;
        }
        return top_data == kNoBlock ? 0 : (map[top_data] == kNoBlock ? D : map[top_data] + 1);
    }

    HostBuffer m_map_buf[MAX_SOCKET_NUM];
    UL* m_map[MAX_SOCKET_NUM] = {};
};
