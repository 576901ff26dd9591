// "MTK NAND FDM 4.5": the FDM 4.x layout (MtkFdm.h) with the fifth
// partition setting "Max blocks", the "ENFB"/"RESB" marks, the choice of
// spare layout ("Version" 2: second version) and, unless "Feature set" bit
// 0 asks for the 4.x behaviour, partition-wise placement and the FOTA super
// block in partition 2's first block.
#include "BBSchemeRegistration.h"
#include "MtkFdm.h"

#define FDM45_FILE "..\\BBMgr_MTK_FDM45"

class BBMgr_MTK_FDM45 : public BBMgr_MtkFdm {
public:
    BBMgr_MTK_FDM45(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
              FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
              UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_MtkFdm(MtkFdmVariant{FDM45_FILE, "BBMgr_MTK_FDM45", true}, dev_blocks, img_blocks, pages_per_block,
                       blk_bad_max, page_size, spare_size, flashapi_p, data_width, die_avail_start, die_img_start,
                       die_avail_end, die_img_end, dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MTK_FDM45>(params); }
};

BB_SCHEME_REGISTER(BBMgr_MTK_FDM45, "MTK NAND FDM 4.5", 0x9d, FDM45_FILE)
