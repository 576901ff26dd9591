// The RBAQZN25 family: the redirection table (magic 0x8192A5A7, 32-bit fields
// most significant byte first) in a table area of two copies right below a
// reserved area at the top of the device, a 4-bit BCH code in every sector's
// spare chunk.  RBAQZN22 is the same with the 4096-block constants.
#pragma once

#include "reserved/RbaTableScheme.h"

// The block constants of a layout whose table area starts at `table` and
// whose reserved area starts at `rba` (false: the device has no reserved
// area above it).
inline bool RbaQznBlocks(UL D, UL table, UL rba, RbaTableBlocks* b) {
    b->user_first = 0;  // also when the device is refused: its UBA check needs it
    if (D <= rba) return false;
    b->rba_start = rba;
    b->rba_size = D - rba;
    b->table = table;
    b->dup = table + 1;
    b->cand_lo = rba;
    b->cand_hi = D - 1;
    b->user_end = rba;
    b->entry_end = rba;
    b->count_end = table;
    b->prog_blocks = table + 2;
    b->clear_lo = table;
    b->clear_hi = D - 1;
    return true;
}

inline RbaTableLayout RbaQznLayout(const char* file, const char* dtor, int line_image, int line_uba,
                                   bool (*blocks)(UL, RbaTableBlocks*)) {
    RbaTableLayout l{};
    l.file = file;
    l.dtor_trace = dtor;
    l.code = RbaTableLayout::kBch4Sectors;
    l.placement = RbaTableLayout::kTableAreaBelowRba;
    l.magic = 0x8192A5A7u;
    l.wide = true;
    l.big_endian = true;
    l.fill = 0x00;
    l.blank_pages = true;
    l.flags_set_first = false;
    l.own_scan_checks = false;
    l.tell_block0 = true;
    l.line_image = line_image;
    l.line_uba = line_uba;
    l.blocks = blocks;
    l.no_fit = "RBA area exceeds device size.";
    return l;
}

class BBMgrRBAQZN25 : public RbaTableScheme {
public:
    BBMgrRBAQZN25(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset,
                  const RbaTableLayout& layout = kLayout)
        : RbaTableScheme(layout, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                         flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                         dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgrRBAQZN25>(params); }
    static const RbaTableLayout kLayout;
};
