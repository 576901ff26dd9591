// The common base of the MediaTek FDM 4.x and style engines and of "MTK
// RUV/PA4/NO7 Style V310": the Qualcomm-style skip underneath, the page
// geometry the engines' spare codes are built on, the partition and region
// constants, the count of blocks the job programs, and the lookup of a
// socket's per-block table in host memory.
#pragma once

#include "BBMgr_Qualcomm.h"
#include "HostBuffer.h"
#include "MtkPages.h"

class BBMgr_MtkBase : public BBMgr_Qualcomm {
public:
    BBMgr_MtkBase(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                         data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                         mark_offset),
          m_geo{page_size, spare_size, m_dev_word_size} {}

    // Every device block but the room kept for bad blocks.
    UL NumBlocksProgGet() override { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

    enum : UL { kParts = 16, kUnused = 0xFFFFFFFFu, kRegionBlocks = 256, kRegionData = 244 };

protected:
    // Entry `block` of a table of one u32 per device block; kUnused when the
    // table is not allocated or the block lies past the device.
    UL TableAt(const HostBuffer& table, UL block) const {
        const UL* t = reinterpret_cast<const UL*>(table.get());
        return t != nullptr && block < m_dev_blocks ? t[block] : kUnused;
    }

    MtkPageGeometry m_geo;
};
