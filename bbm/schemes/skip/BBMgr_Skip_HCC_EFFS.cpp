// "Skip HCC EFFS": the plain skip, and in the last page of image block 0 (so
// on each socket's first good block) the socket's bad-block list for the HCC
// EFFS flash file system: signature 42 23 1A BB, the HCC CRC of bytes 8 to
// 2047, the count and the blocks as little-endian u16, 0xFF filler; in the
// spare area four 0xFF bytes (the mark byte among them), the parity word of
// the main area and the signature 53 74 98 78.
#include <cstring>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "SkipShaped.h"
#include "SocketPages.h"
#include "platform/os.h"

#define HCC_FILE "..\\BBMgr_Skip_HCC_EFFS"

namespace {
const UL kMain = 2048;      // the table fills a main area of 2048 bytes
const UL kSpareUsed = 12;   // and the first 12 spare bytes
const uint8_t kHead[4] = {0x42, 0x23, 0x1A, 0xBB};
const uint8_t kSpareSig[4] = {0x53, 0x74, 0x98, 0x78};
}  // namespace

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_HCC_EFFS>(p); }
    ~BBMgr_Skip_HCC_EFFS() override { os::dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_mainarea_sz_bytes != kMain || m_spare_sz_bytes < kSpareUsed) {
            Raise(EXC_GENERAL, __LINE__, HCC_FILE,
                  "Skip HCC EFFS supports pages of 2048 main and at least 12 spare bytes only.");
            return;
        }
        if (!m_pages.Ensure(m_flashapi_p, m_page_bytes, 0xFF)) {
            Raise(EXC_GENERAL, __LINE__, HCC_FILE, "Not Enough Available memory.");
            return;
        }
    }

    int BadBlocksReadNotify() override {
        int stop = BadBlockMgr::BadBlocksReadNotify();
        if (!m_pages.held()) {
            Raise(EXC_ASSERT, __LINE__, HCC_FILE, "not intialized");
            return 1;
        }
        const UL room = (kMain - 10) / 2;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL n = m_bad_blk_listed[s];
            if (n > room) {
                // A list longer than the main area would run into the spare area.
                if (skipfamily::FailSocket(*this, s, "Too many bad blocks for the bad block list on Skt%d",
                                           static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1))))
                    stop = 1;
                n = room;
            }
            BuildPage(s, n);
        }
        return stop;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block != 0 || page != m_pages_per_block - 1) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        if (!m_pages.held()) {
            Raise(EXC_ASSERT, __LINE__, HCC_FILE, "not intialized");
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pages[s];
    }

private:
    void BuildPage(int s, UL n) {
        uint8_t* p = m_pages[s];
        std::memset(p, 0xFF, m_page_bytes);
        std::memcpy(p, kHead, 4);
        bo::PutLE16(p + 8, static_cast<uint16_t>(n));
        for (UL k = 0; k < n; ++k) bo::PutLE16(p + 10 + 2 * k, static_cast<uint16_t>(m_bad_blk_table[s][k].block_no));
        bo::PutLE32(p + 4, HccEffsCrc32(p + 8, kMain - 8));
        bo::PutLE32(p + kMain + 4, HccEffsParityWord(p, kMain));
        std::memcpy(p + kMain + 8, kSpareSig, 4);
    }

    SocketPages m_pages;
};

BB_SCHEME_REGISTER(BBMgr_Skip_HCC_EFFS, "Skip HCC EFFS", 0xa6, HCC_FILE)
