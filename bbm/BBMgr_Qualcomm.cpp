#include "BBMgr_Qualcomm.h"

#include "BBSchemeRegistration.h"
#include "platform/os.h"

BB_SCHEME_REGISTER(BBMgr_Qualcomm, "Qualcomm MSM6100 style", 0x6, "..\\BBMgr_Qualcomm")

BBMgr_Qualcomm::BBMgr_Qualcomm(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                               UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                               UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                               UL mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                 data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                 mark_offset) {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { os::dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Qualcomm>(params); }

void BBMgr_Qualcomm::NewImageDataNotify() {}
