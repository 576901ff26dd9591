// "EMP File System for SDKR2A": the plain skip from block 0; blocks 0 and 1
// (the file system's MBBS and IFBS blocks) must be good; the power-up scan
// reads the platform's special mark in the low bytes of spare words 0, 1
// and 5 (bad when all three differ) besides the device's own mark.
#include <cstdio>

#include "BBMarkTable.h"
#include "BadBlockMgr.h"
#include "BBSchemeRegistration.h"
#include "platform/os.h"

#define EMP_FILE "..\\BBMgr_EMP_SDKR2A"

class BBMgr_EMP_SDKR2A : public BadBlockMgr {
public:
    BBMgr_EMP_SDKR2A(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                     FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                     UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_EMP_SDKR2A>(p); }
    ~BBMgr_EMP_SDKR2A() override { os::dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_fe_page.get() == nullptr) m_fe_page.Allocate(m_flashapi_p, m_page_bytes);
        if (m_ff_page.get() == nullptr) m_ff_page.Allocate(m_flashapi_p, m_page_bytes);
        if (m_fe_page.get() == nullptr || m_ff_page.get() == nullptr)
            Raise(EXC_GENERAL, __LINE__, EMP_FILE, "Not Enough Available memory.");
        for (UL i = 0; i < m_page_bytes; ++i) {
            m_fe_page.get()[i] = 0xFE;
            m_ff_page.get()[i] = 0xFF;
        }
        if (!m_mark_table.built()) {
            if (m_dev_word_size != 1 && m_dev_word_size != 2)
                Raise(EXC_GENERAL, __LINE__, EMP_FILE, "device\tdata width specified niether 16\tnor\t8!?");
            // A failed allocation raises: the scan never gets a null list.
            // The platform's mark is bad only where all three bytes differ;
            // the device's own factory mark counts alone.
            const bbmark::Entry entries[] = {{0, bbmark::LOW_GOOD}, {1, bbmark::LOW_GOOD}, {5, bbmark::LOW_GOOD}};
            m_mark_table.Build(*this, 18, 7, entries, 3, EMP_FILE, false, true, bbmark::Combine::kAllOwn);
        }
    }

    void BlockNumTranslate(UL block, UL* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint64_t p = SkipWalk(s, block, 0);
            phys[s] = static_cast<UL>(p);
            if (p >= m_dev_blocks) {
                Raise(EXC_OUT_OF_RANGE, __LINE__, EMP_FILE, nullptr);
                return;
            }
        }
    }
    UL NumBlocksProgGet() override {
        const UL room = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        mode = DATA_MODE_COMMON;
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }

    int BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return 1;
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
                const UL b = m_bad_blk_table[s][k].block_no;
                if (b > 1) break;
                char msg[64];
                std::snprintf(msg, sizeof msg, b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n",
                              s + 1);
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 0) == 0)
                    stop = 1;
            }
        return stop;
    }

    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_mark_table.get(); }

private:
    BBMarkTable m_mark_table;
    HostBuffer m_fe_page;
    HostBuffer m_ff_page;
};

BB_SCHEME_REGISTER(BBMgr_EMP_SDKR2A, "EMP File System for SDKR2A", 0x92, "..\\BBMgr_EMP_SDKR2A")
