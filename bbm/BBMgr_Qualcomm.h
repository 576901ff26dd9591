// "Qualcomm MSM6100 style": the skip translation under its own name and id,
// and the common base of the partitioned Qualcomm-style schemes.
#pragma once

#include "BBMgr_Skip.h"

#define BBMGR_QUALCOMM_FILE "..\\BBMgr_Qualcomm"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    BBMgr_Qualcomm(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                   UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                   UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
