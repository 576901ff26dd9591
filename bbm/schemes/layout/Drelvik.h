// Drelvik Mode4 and Mode5: skip layouts whose target reads a bad-block list
// from the first good block of the device.  Image blocks go to the skip
// position of block + offset + 1; with no offset, the last logical block of
// the job is the table block, placed on the first good block.  The two
// styles differ in a row of data: the table's text, the width of its count
// and how the table block is counted into the program range.
#pragma once

#include <array>
#include <vector>

#include "BBMgr_Skip.h"

struct DrelvikStyle {
    const char* name;       // class name in the debug output
    const char* file;       // file name text of raises
    int range_line;         // line passed with the range-check raise
    const char* id_text;    // 13 bytes at the start of the table
    bool wide_count;        // u16 count at bytes 16-17, list from byte 20
    // The table block takes the image's last block when the image is
    // shorter than the room (else it follows the image); its block is
    // forced into the job.
    bool table_in_image;
};

extern const DrelvikStyle kDrelvikMode4;
extern const DrelvikStyle kDrelvikMode5;

class BBMgr_Drelvik : public BBMgr_Skip {
public:
    BBMgr_Drelvik(const DrelvikStyle& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                  UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                  UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~BBMgr_Drelvik() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override;
    UL NumBlocksReadGet() override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    static const char* m_spec_func_offset;  // "device blocks offset"

    // The table of one DUT as the target reads it (the whole page).
    const uint8_t* TablePage(int dut) const { return m_TablePage[static_cast<size_t>(dut)].data(); }

private:
    // Image blocks that take part: min(I, D - o - M).
    UL ImageRoom() const;
    bool HasTableBlock() const { return m_dev_blocks_offset == 0; }
    void BuildTable(int dut);

    const DrelvikStyle& m_style;
    std::array<std::vector<uint8_t>, MAX_SOCKET_NUM> m_TablePage;
    UL m_dev_blocks_offset = 0;
};

// The factory of one style.
template <const DrelvikStyle& S>
class BBMgr_DrelvikOf : public BBMgr_Drelvik {
public:
    BBMgr_DrelvikOf(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                    UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                    UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Drelvik(S, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                        flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                        dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_DrelvikOf<S>>(p); }
};
