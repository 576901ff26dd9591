// "Block 0 Only": of the image, only block 0 (on the first good block) and,
// when the host flags it, the last block take part in the job.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

#define BLOCK0ONLY_FILE "..\\BBMgr_Block0Only"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                         UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                         UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                     data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                     mark_offset) {
        os::dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Block0OnlyType>(p); }

    void Initialize() override {
        os::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
        BadBlockMgr::Initialize();
        m_flashapi_p->BlockFlagSet(1, 0, true);
        for (UL b = 1; b + 2 <= m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        m_flashapi_p->BlockFlagsCommit();
    }
    UL NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

    using BBMgr_Skip::BlockNumTranslate;
    // The skip translation; an image block the skip would put past the
    // device end (the last image block on a socket with bad blocks) goes
    // to the socket's highest good block, the place a block kept at the
    // device's end has when the last block is bad.
    void BlockNumTranslate(UL block, UL* phys, UL start) override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            uint64_t p = SkipWalk(i, block, start);
            if (p >= m_dev_blocks) p = HighestGood(i);
            phys[i] = static_cast<UL>(p);
            if (p >= m_dev_blocks) {
                Raise(EXC_OUT_OF_RANGE, __LINE__, BLOCK0ONLY_FILE, nullptr);
                return;
            }
        }
    }
    ~BBMgr_Block0OnlyType() override { os::dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

private:
    // The DUT's highest device block not in its list; m_dev_blocks when none.
    UL HighestGood(int dut) const {
        for (UL b = m_dev_blocks; b-- > 0;) {
            bool listed = false;
            for (UL k = 0; k < m_bad_blk_listed[dut] && !listed; ++k)
                listed = m_bad_blk_table[dut][k].block_no == b;
            if (!listed) return b;
        }
        return m_dev_blocks;
    }
};

BB_SCHEME_REGISTER(BBMgr_Block0OnlyType, "Block 0 Only", 0xd1, "..\\BBMgr_Block0Only")
