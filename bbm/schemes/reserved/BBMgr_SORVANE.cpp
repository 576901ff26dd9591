// "SORVANE": 1024- and 2048-block devices; a reserved area of 20 blocks per
// 1024 right below the two highest blocks, which carry the table (the magic
// bytes 81 7E, 16-bit little-endian fields) in page 0 with an inverted 3-byte
// Hamming code in spare bytes 6 to 8.  The other pages of those blocks are
// the image's.
#include "BBSchemeRegistration.h"
#include "reserved/RbaTableScheme.h"

namespace {
// The source line the host shows with the image refusal ("error 553 at
// ..\BBMgr_SorvaneTelecom line 256"): the number it is known by, fixed
// whatever this file's own layout.
namespace raised_at {
constexpr int kImageExceedsDevice = 256;
}  // namespace raised_at

bool BlocksSorvane(UL D, RbaTableBlocks* b) {
    // The target looks for the table on blocks 1022/1023 or 2046/2047 only.
    if (D != 1024 && D != 2048) return false;
    const UL R = D / 1024 * 20;
    b->user_first = 0;
    b->rba_start = D - R - 2;
    b->rba_size = R;
    b->table = D - 2;
    b->dup = D - 1;
    // The candidates lie above the reserved area's first block, which is
    // itself replaced like a user block; only stepping past a bad candidate
    // reaches it as a replacement.  It is never programmed itself: when no
    // replacement is left for it, it keeps 0 in the table.
    b->cand_lo = b->rba_start;
    b->cand_hi = D - 3;
    b->search_above = b->rba_start;
    b->no_data_from = b->rba_start;
    b->user_end = b->rba_start + 1;
    b->entry_end = D - 2;
    b->count_end = RbaTableBlocks::kNone;
    b->prog_blocks = D;
    b->clear_lo = b->rba_start;
    b->clear_hi = D - 3;
    return true;
}

RbaTableLayout LayoutSorvane() {
    RbaTableLayout l{};
    l.file = "..\\BBMgr_SorvaneTelecom";
    l.dtor_trace = "BBMgrSORVANE: dtor\n";
    l.code = RbaTableLayout::kHammingSpare6;
    l.placement = RbaTableLayout::kTopTwoBlocks;
    l.magic = 0x7E81u;  // the bytes 81 7E as a little-endian field
    l.wide = false;
    l.big_endian = false;
    l.fill = 0xFF;
    l.blank_pages = false;
    l.flags_set_first = true;
    l.own_scan_checks = false;
    l.tell_block0 = false;
    l.line_image = raised_at::kImageExceedsDevice;
    l.line_uba = 0;
    l.blocks = &BlocksSorvane;
    l.no_fit = "Device blocks must be 1024 or 2048";
    return l;
}
const RbaTableLayout kLayoutSorvane = LayoutSorvane();
}  // namespace

class BBMgrSORVANE : public RbaTableScheme {
public:
    BBMgrSORVANE(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                 FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                 UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : RbaTableScheme(kLayoutSorvane, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size,
                         spare_size, flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end,
                         die_img_end, dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgrSORVANE>(params); }
};

BB_SCHEME_REGISTER(BBMgrSORVANE, "SORVANE", 0xda, "..\\BBMgr_SorvaneTelecom")
