// "MTK RUV/PA4/NO7 Style": the MediaTek style layout of MtkStyle.h.
#include "BBSchemeRegistration.h"
#include "MtkStyle.h"

#define MTK_RUV_FILE "..\\BBMgr_MTK_RUV"

namespace {
const MtkStyleRow kRuv = {
    MTK_RUV_FILE, "BBMgr_MTK_RUV",
    /*trace*/ true, /*c_all_without_fs*/ false, /*commit_each_step*/ true,
    /*last_image_attr*/ 0x10, /*table_attrs_f1*/ 0x01, /*split_at_end*/ true,
    /*uimage_record*/ false, /*rotate_attr*/ 0,
};
}  // namespace

class BBMgr_MTK_RUV : public BBMgr_MtkStyle {
public:
    BBMgr_MTK_RUV(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_MtkStyle(kRuv, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                         flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                         dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MTK_RUV>(params); }
};

BB_SCHEME_REGISTER(BBMgr_MTK_RUV, "MTK RUV/PA4/NO7 Style", 0xb2, MTK_RUV_FILE)
