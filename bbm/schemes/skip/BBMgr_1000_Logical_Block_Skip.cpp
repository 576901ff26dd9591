// "1000 Logical Block Skip": 1000 image blocks per zone of 1024 device
// blocks, one more (block 0) in zone 0; more than 22 bad blocks in a zone
// fail the socket.
#include "BBSchemeRegistration.h"
#include "ZoneSkip.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_1000_Logical_Block_Skip";
}

class BBMgr_1000_Logical_Block_Skip : public ZoneSkip<kFile, true> {
public:
    BBMgr_1000_Logical_Block_Skip(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                                  UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                                  UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                                  UL mark_offset)
        : ZoneSkip<kFile, true>(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                                flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                                dev_avail_size, mark_offset) {
        m_zones = static_cast<uint16_t>(m_dev_blocks >> 10);
        UL value = 0;
        if (m_flashapi_p->SFValueGet("Bad Block Marker Offset", &value) && value == 1) {
            if (m_page_size == 2048)
                m_bb_mark_offset = 53;
            else
                Raise(EXC_GENERAL, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
        }
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_1000_Logical_Block_Skip>(p); }

    int BadBlocksReadNotify() override {
        unsigned reported = skipfamily::BaseFailMask(*this);
        if (BadBlockMgr::BadBlocksReadNotify()) return 1;
        int stop = 0;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            for (UL z = 0; z < m_zones; ++z) {
                const UL count = ListedIn(d, 1024ull * z, 1024ull * z + 1023);
                if (count <= 22) continue;
                reported |= 1u << d;
                if (skipfamily::FailSocket(*this, d, "Too many bad blocks in DUT%d (Zone %d: %d blks)", d + 1,
                                           static_cast<int>(z), static_cast<int>(count)))
                    stop = 1;
                break;
            }
        }
        if (OverfullZones(reported)) stop = 1;
        return stop;
    }
    ~BBMgr_1000_Logical_Block_Skip() override { os::dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_1000_Logical_Block_Skip, "1000 Logical Block Skip", 0x15, "..\\BBMgr_1000_Logical_Block_Skip")
