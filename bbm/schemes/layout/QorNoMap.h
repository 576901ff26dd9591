// QOR No Map: only the boot area of the device takes part, its size given by
// the page geometry.  Each bad data block of the boot area is replaced, on
// its socket, by the next good block from the top of the area downwards; no
// map is written.  The two styles differ in their bad-block limit.
#pragma once

#include <array>
#include <vector>

#include "BadBlockMgr.h"

struct QorStyle {
    const char* name;  // class name in the debug output
    const char* file;  // file name text of raises
    // Limit only the bad blocks inside the boot area, to a number the user
    // may set (else every listed bad block, to the reserve).
    bool boot_area_limit;
};

extern const QorStyle kQorNoMap;
extern const QorStyle kQorNoMapConfig;

class BBMgrQOR_Core : public BadBlockMgr {
public:
    BBMgrQOR_Core(const QorStyle& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                  UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                  UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~BBMgrQOR_Core() override;

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override;
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BadBlocksReadNotify() override;

    static const char* m_spec_func_allowed;  // "# of Allowable Bad Blocks in Boot Area"

    UL BootBlocks() const { return m_boot_blocks; }
    UL ReserveBlocks() const { return m_reserve_blocks; }

private:
    const QorStyle& m_style;
    UL m_boot_blocks = 0;     // B
    UL m_reserve_blocks = 0;  // R
    UL m_allowed = 0;         // boot-area bad blocks allowed (Config style)
    std::array<std::vector<UL>, MAX_SOCKET_NUM> m_boot_map;
};

template <const QorStyle& S>
class BBMgrQOR_Of : public BBMgrQOR_Core {
public:
    BBMgrQOR_Of(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgrQOR_Core(S, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                        flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                        dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrQOR_Of<S>>(p); }
};
