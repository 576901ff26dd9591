#include "BBMgr_Skip.h"

#include "BBSchemeRegistration.h"
#include "platform/os.h"

BB_SCHEME_REGISTER_BASE(BBMgr_Skip, "Skip Bad Blocks", 0x1, "..\\BBMgr_Skip", 2)

BBMgr_Skip::BBMgr_Skip(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                       UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                       UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset) {}

BBMgr_Skip::~BBMgr_Skip() { os::dbgprintf("BBMgr_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Skip>(params); }

void BBMgr_Skip::BlockNumTranslate(UL block, UL* phys) { BlockNumTranslate(block, phys, 0); }

UL BBMgr_Skip::NumBlocksProgGet() {
    UL room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

UL BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(UL block, UL* phys, UL start) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        uint64_t p = SkipWalk(i, block, start);
        phys[i] = static_cast<UL>(p);
        if (p >= m_dev_blocks) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, BBMGR_SKIP_FILE, nullptr);
            return;
        }
    }
}
