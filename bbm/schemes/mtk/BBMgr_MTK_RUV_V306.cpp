// "MTK RUV/PA4/NO7 Style V306": the style layout of MtkStyle.h with the V306
// rows: no trace, every partition a code partition when none has attribute
// 0x04, the B-Image (0x80) as the last code partition with the U-Image
// record apart, block-map tables also for attribute 0x40 (FDM 5: its blocks
// rotate by one), the ex-header page after it rebuilt only when it is split.
#include "BBSchemeRegistration.h"
#include "MtkStyle.h"

#define MTK_RUV_V306_FILE "..\\BBMgr_MTK_RUV_V306"

namespace {
const MtkStyleRow kRuvV306 = {
    MTK_RUV_V306_FILE, "BBMgr_MTK_RUV_V306",
    /*trace*/ false, /*c_all_without_fs*/ true, /*commit_each_step*/ false,
    /*last_image_attr*/ 0x80, /*table_attrs_f1*/ 0x41, /*split_at_end*/ false,
    /*uimage_record*/ true, /*rotate_attr*/ 0x40,
};
}  // namespace

class BBMgr_MTK_RUV_V306 : public BBMgr_MtkStyle {
public:
    BBMgr_MTK_RUV_V306(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_MtkStyle(kRuvV306, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                         flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                         dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MTK_RUV_V306>(params); }
};

BB_SCHEME_REGISTER(BBMgr_MTK_RUV_V306, "MTK RUV/PA4/NO7 Style V306", 0xb9, MTK_RUV_V306_FILE)
