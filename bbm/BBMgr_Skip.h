// "Skip Bad Blocks": image block n goes to the n-th good block of each
// device; the last m_blk_bad_max device blocks are the room the skipping
// needs.  Base of most partitioned schemes, which translate per partition
// with the three-argument BlockNumTranslate (the first operation this class
// adds to the table).
//
// A subclass that overrides one BlockNumTranslate form and calls the other
// on itself brings both into scope with `using BBMgr_Skip::BlockNumTranslate;`.
#pragma once

#include "BadBlockMgr.h"

#define BBMGR_SKIP_FILE "..\\BBMgr_Skip"

class BBMgr_Skip : public BadBlockMgr {
public:
    BBMgr_Skip(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
               FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
               UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Calls the three-argument form through the table with start block 0.
    void BlockNumTranslate(UL block, UL* phys) override;
    // Smaller of the image blocks and the device blocks less the spare room.
    UL NumBlocksProgGet() override;
    UL NumBlocksReadGet() override;
    ~BBMgr_Skip() override;

    // For block = start + k, the k-th good block at or after start on each
    // DUT; past the device end on any DUT, active or not, raises
    // EXC_OUT_OF_RANGE.
    virtual void BlockNumTranslate(UL block, UL* phys, UL start);
};
