// "Skip bad blocks MLC3": while the host programs, an image page that is all
// 0xFF (spare area included) is not written on any socket; verify and every
// other operation take it as usual.
#include <cstring>
#include <memory>

#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_MLC3";
}

class BBMgr_Skip_MLC3 : public SkipShaped<kFile> {
public:
    BBMgr_Skip_MLC3(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                    FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                    UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : SkipShaped<kFile>(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                            data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                            mark_offset),
          m_erased(new uint8_t[m_page_sz_bytes ? m_page_sz_bytes : 1]) {
        std::memset(m_erased.get(), 0xFF, m_page_sz_bytes);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_MLC3>(p); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_COMMON;
        const uint32_t* op = m_flashapi_p->CurOpCodePtrGet();
        if (op == nullptr || *op != CUR_OP_PROGRAM || data[0] == nullptr) return;
        if (std::memcmp(data[0], m_erased.get(), m_page_sz_bytes) != 0) return;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
        os::dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    }
    ~BBMgr_Skip_MLC3() override { os::dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

private:
    std::unique_ptr<uint8_t[]> m_erased;
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC3, "Skip bad blocks MLC3", 0x8b, "..\\BBMgr_Skip_MLC3")
