// "RBAQZN22": the RBAQZN25 layout for 4096-block devices: sixteen table
// blocks from 3952, the reserved area from 3968.
#include "BBSchemeRegistration.h"
#include "reserved/BBMgr_RBAQZN25.h"

namespace {
bool Blocks22(UL D, RbaTableBlocks* b) { return RbaQznBlocks(D, 3952, 3968, b); }

// The source lines the host shows with the layout refusals ("error 553 at
// ..\BBMgr_RBA_QZN22 line 261"): the numbers these errors are known by,
// fixed whatever this file's own layout.
namespace raised_at {
constexpr int kImageExceedsDevice = 261;
constexpr int kUbaExceedsDevice = 264;
}  // namespace raised_at

const RbaTableLayout kLayout22 = RbaQznLayout("..\\BBMgr_RBA_QZN22", "BBMgrRBAQZN22: dtor\n",
                                              raised_at::kImageExceedsDevice, raised_at::kUbaExceedsDevice,
                                              &Blocks22);
}  // namespace

class BBMgrRBAQZN22 : public BBMgrRBAQZN25 {
public:
    BBMgrRBAQZN22(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgrRBAQZN25(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                        data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                        mark_offset, kLayout22) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgrRBAQZN22>(params); }
};

BB_SCHEME_REGISTER(BBMgrRBAQZN22, "RBAQZN22", 0x118, "..\\BBMgr_RBA_QZN22")
