// FlashFX Pro 4.1 header spare areas on the FlashFX 3.0 layout: the block
// status byte and two copies of the map page's sector code, or (OMAP) spare
// byte 3 cleared and the on-chip ECC from a configurable block on.
#pragma once

#include "flashfx/FlashFxCore.h"

class FlashFx41 : public FlashFxCore {
public:
    FlashFx41(const flashfx::Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
              UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
              UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~FlashFx41() override;

    void Initialize() override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int QueryExpOnChipECCState(int block) override;

    // 4.1
    uint16_t m_ecc1_pos = 12;
    uint16_t m_ecc2_pos = 8;
    uint16_t m_block_status_pos = 7;
    bool m_hw_ecc = false;
    bool m_header_ecc = true;
    // OMAP
    uint16_t m_ecc_pos = 2;
    int32_t m_onchip_ecc_start = 4;

private:
    bool Omap() const { return m_omap; }
    void Init41();
    void InitOmap();
    void Patch41(uint8_t* page);
    void PatchOmap(uint8_t* page);
    const char* m_name;
    bool m_omap;
};
