// "None": every image block goes to the device block of the same number,
// bad or not.  Bad blocks are still listed and summarised, never checked.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "platform/os.h"

#define BBMGR_NONE_FILE "..\\BBMgr_None"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
               FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
               UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_None>(params); }

    void BlockNumTranslate(UL block, UL* phys) override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = block;
    }
    UL NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    UL NumBlocksReadGet() override { return m_img_blocks; }
    int BadBlocksReadNotify() override { return 0; }
    ~BBMgr_None() override { os::dbgprintf("BBMgr_None: dtor\n"); }
};

BB_SCHEME_REGISTER_BASE(BBMgr_None, "None", 0x0, "..\\BBMgr_None", 1)

BBMgr_None::BBMgr_None(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                       UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                       UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset) {
    // Offset 1 asks for the mark at spare byte 48 of a 2048-word page.
    UL value = 0;
    if (m_flashapi_p && m_flashapi_p->SFValueGet("Bad Block Marker Offset", &value) && value == 1) {
        if (m_page_size == 2048)
            m_bb_mark_offset = 48;
        else
            Raise(EXC_GENERAL, __LINE__, BBMGR_NONE_FILE, "Invalid setting for \"BB Marker Offset\"");
    }
}
