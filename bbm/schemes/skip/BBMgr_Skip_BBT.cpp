// "Skip BBT": the plain skip, and in the pages of image block 0 (so on each
// socket's first good block) the socket's logical-to-physical block map as
// big-endian u16 entries, the image's own data of block 0 never written.
// "Special partition end block" takes the image blocks from it to the device
// end out of the job.
//
// With N = device blocks - bad-block maximum map entries, E entries per page,
// g = N / E full pages and r = N mod E: pages below g hold E entries each,
// page g the first r - c entries of its part (c the socket's bad-block
// count; none when c >= r), the pages above it stay 0xFF.
#include <cstring>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "SocketPages.h"
#include "platform/os.h"

#define BBT_FILE "..\\BBMgr_Skip_BBT"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_BBT>(p); }
    ~BBMgr_Skip_BBT() override { os::dbgprintf("BBMgr_Skip_BBT: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_entries = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        UL end = m_dev_blocks;
        m_flashapi_p->SFValueGet("Special partition end block", &end);
        // The setting is kept in 16 bits.
        for (UL b = static_cast<uint16_t>(end); b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        m_flashapi_p->BlockFlagSet(1, 0, true);
        m_flashapi_p->BlockFlagsCommit();
        if (!m_maps.Ensure(m_flashapi_p, 2 * (m_entries + 1), 0xFF) ||
            !m_pages.Ensure(m_flashapi_p, m_page_bytes + 100, 0xFF)) {
            Raise(EXC_GENERAL, __LINE__, BBT_FILE, "Not Enough Available memory.");
            return;
        }
    }

    int BadBlocksReadNotify() override {
        const int stop = BadBlockMgr::BadBlocksReadNotify();
        if (!m_maps.held()) {
            Raise(EXC_ASSERT, __LINE__, BBT_FILE, "not intialized");
            return 1;
        }
        UL phys[MAX_SOCKET_NUM];
        for (UL i = 0; i < m_entries; ++i) {
            BBMgr_Skip::BlockNumTranslate(i, phys, 0);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) bo::PutBE16(m_maps[s] + 2 * i, static_cast<uint16_t>(phys[s]));
        }
        return stop;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        // The base checks the window (and answers the image's page) first.
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (block != 0) return;
        if (!m_pages.held()) {
            Raise(EXC_ASSERT, __LINE__, BBT_FILE, "not intialized");
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        const UL per_page = m_mainarea_sz_bytes / 2;
        const UL full = per_page ? m_entries / per_page : 0;
        const UL rest = per_page ? m_entries % per_page : 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* p = m_pages[s];
            std::memset(p, 0xFF, m_page_bytes);
            UL count = 0;
            if (page < full)
                count = per_page;
            else if (page == full && rest > m_bad_blk_listed[s])
                count = rest - m_bad_blk_listed[s];
            if (count != 0)
                std::memcpy(p, m_maps[s] + 2 * static_cast<size_t>(page) * per_page, 2 * static_cast<size_t>(count));
            data[s] = p;
        }
    }

private:
    UL m_entries = 0;        // N: map entries
    SocketPages m_maps;      // N + 1 big-endian u16 entries per socket
    SocketPages m_pages;     // one page (and 100 bytes) per socket
};

BB_SCHEME_REGISTER(BBMgr_Skip_BBT, "Skip BBT", 0xf7, BBT_FILE)
