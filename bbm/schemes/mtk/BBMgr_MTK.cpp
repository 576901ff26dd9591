// "MTK File Trans format": the FDM 4.x layout (MtkFdm.h) with the
// four-setting partitions, the partition table page in the last page of
// partition 2's first block and the first-version spare codes.
#include "BBSchemeRegistration.h"
#include "MtkFdm.h"

#define MTK_FILE "..\\BBMgr_MTK"

class BBMgr_MTK : public BBMgr_MtkFdm {
public:
    BBMgr_MTK(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
              FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
              UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_MtkFdm(MtkFdmVariant{MTK_FILE, "BBMgr_MTK", false}, dev_blocks, img_blocks, pages_per_block,
                       blk_bad_max, page_size, spare_size, flashapi_p, data_width, die_avail_start, die_img_start,
                       die_avail_end, die_img_end, dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MTK>(params); }
};

BB_SCHEME_REGISTER(BBMgr_MTK, "MTK File Trans format", 0x63, MTK_FILE)
