// "RBAQZN14": the redirection table (magic 0x8192A5A6, 32-bit little-endian
// fields) on device block 0; user blocks 1 to 959 carry image blocks 0 to
// 958, the reserved area runs from 960 to the top, and every page the scheme
// builds is four 528-byte chunks with a Reed-Solomon code over GF(2^10).
#include "BBSchemeRegistration.h"
#include "reserved/RbaTableScheme.h"

namespace {
// The source lines the host shows with these errors ("error 553 at
// ..\BBMgr_RBA_QZN14 line 343"): the numbers they are known by, fixed
// whatever this file's own layout.
namespace raised_at {
constexpr int kImageExceedsDevice = 343;
constexpr int kUbaExceedsDevice = 346;
constexpr int kBlankPageAlloc = 372;
constexpr int kDataWidth = 419;
}  // namespace raised_at

bool Blocks14(UL D, RbaTableBlocks* b) {
    b->user_first = 1;  // also when the device is refused: its UBA check needs it
    if (D <= 960) return false;
    b->rba_start = 960;
    b->rba_size = D - 960;
    b->table = 959;
    b->dup = RbaTableBlocks::kNone;
    b->cand_lo = 960;
    b->cand_hi = D - 1;
    b->user_end = 960;
    b->entry_end = 960;
    b->count_end = 960;
    b->prog_blocks = 960;
    b->clear_lo = 960;
    b->clear_hi = D - 1;
    return true;
}

RbaTableLayout Layout14() {
    RbaTableLayout l{};
    l.file = "..\\BBMgr_RBA_QZN14";
    l.dtor_trace = "BBMgrRBAQZN14: dtor\n";
    l.code = RbaTableLayout::kRs528Chunks;
    l.placement = RbaTableLayout::kDeviceBlock0;
    l.magic = 0x8192A5A6u;
    l.wide = true;
    l.big_endian = false;
    l.fill = 0x00;
    l.blank_pages = true;
    l.flags_set_first = true;
    l.own_scan_checks = true;
    l.tell_block0 = true;
    l.line_image = raised_at::kImageExceedsDevice;
    l.line_uba = raised_at::kUbaExceedsDevice;
    l.line_width = raised_at::kDataWidth;
    l.line_blank = raised_at::kBlankPageAlloc;
    l.blocks = &Blocks14;
    l.no_fit = "RBA area exceeds device size.";
    return l;
}
const RbaTableLayout kLayout14 = Layout14();
}  // namespace

class BBMgrRBAQZN14 : public RbaTableScheme {
public:
    BBMgrRBAQZN14(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : RbaTableScheme(kLayout14, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                         flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                         dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgrRBAQZN14>(params); }
};

BB_SCHEME_REGISTER(BBMgrRBAQZN14, "RBAQZN14", 0x115, "..\\BBMgr_RBA_QZN14")
