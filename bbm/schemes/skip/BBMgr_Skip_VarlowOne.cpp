// "Skip VarlowOne": the plain skip from block 0, and in page 15 of image
// block 0 (so on each socket's first good block) the socket's own bad-block
// list for the boot loader: CE FA AD BA, the count and the blocks as
// little-endian u32, AF DE FE CA, 0xFF to the end of the main area, and the
// VarlowOne CRC-32 of the main area in the spare area next to the mark byte.
// More than two bad blocks among device blocks 0 to 3 fail the socket.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "SkipShaped.h"
#include "SocketPages.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_VarlowOne";
const UL kTablePage = 15;
const UL kEarlyBlocks = 4;    // device blocks 0 to 3
const UL kEarlyAllowed = 2;   // bad ones among them a socket may have
const uint8_t kHead[4] = {0xCE, 0xFA, 0xAD, 0xBA};
const uint8_t kTail[4] = {0xAF, 0xDE, 0xFE, 0xCA};
}  // namespace

class BBMgr_Skip_VarlowOne : public SkipShaped<kFile> {
public:
    BBMgr_Skip_VarlowOne(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                         UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                         UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : SkipShaped<kFile>(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                            data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                            mark_offset) {
        // The algorithm asks for the mark offset before Initialize.
        m_bb_mark_offset = MarkOffset();
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_VarlowOne>(p); }
    ~BBMgr_Skip_VarlowOne() override { os::dbgprintf("BBMgr_Skip_VarlowOne: dtor\n"); }

    void Initialize() override {
        // The list and its CRC are laid out in bytes around a one-byte mark.
        if (m_dev_word_size != 1 || m_spare_sz_bytes < 8 || m_mainarea_sz_bytes < 16) {
            RaiseText(EXC_GENERAL, __LINE__, "Skip VarlowOne supports 8-bit devices with 8 or more spare bytes only.");
            return;
        }
        if (!m_pages.Ensure(m_flashapi_p, m_page_bytes, 0xFF)) {
            RaiseText(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
            return;
        }
        for (UL& n : m_list_len) n = 0;
        m_bb_mark_offset = MarkOffset();
        BadBlockMgr::Initialize();
    }

    int BadBlocksReadNotify() override {
        int stop = BadBlockMgr::BadBlocksReadNotify();
        // Blocks that fit the main area after the two magic words and the count.
        const UL room = (m_mainarea_sz_bytes - 12) / 4;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const UL n = m_bad_blk_listed[s];
            UL early = 0;
            for (UL k = 0; k < n; ++k) {
                if (m_bad_blk_table[s][k].block_no >= kEarlyBlocks) break;
                if (++early > kEarlyAllowed &&
                    skipfamily::FailSocket(*this, s, "Too many early bad blocks on Skt%d",
                                           static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1))))
                    stop = 1;
            }
            m_list_len[s] = n;
            if (n > room) {
                // A list longer than the page would run past its main area.
                if (skipfamily::FailSocket(*this, s, "Too many bad blocks for the bad block list on Skt%d",
                                           static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1))))
                    stop = 1;
                m_list_len[s] = room;
            }
        }
        return stop;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block != 0 || page != kTablePage) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        if (!m_pages.held()) {
            RaiseText(EXC_ASSERT, __LINE__, "not intialized");
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            BuildPage(s);
            data[s] = m_pages[s];
        }
    }

private:
    UL MarkOffset() const { return m_mainarea_sz_bytes == 2048 ? 0 : 5; }

    void BuildPage(int s) {
        uint8_t* p = m_pages[s];
        const UL main = m_mainarea_sz_bytes;
        const UL n = m_list_len[s];
        std::memset(p, 0xFF, m_page_bytes);
        std::memcpy(p, kHead, 4);
        bo::PutLE32(p + 4, n);
        for (UL k = 0; k < n; ++k) bo::PutLE32(p + 8 + 4 * k, m_bad_blk_table[s][k].block_no & 0xFFFF);
        std::memcpy(p + 8 + 4 * n, kTail, 4);
        // The CRC leaves the mark byte free: spare byte 0 on 2048-byte pages,
        // spare byte 5 otherwise.
        bo::PutLE32(p + main + (main == 2048 ? 1 : 0), VarlowOneCrc32(p, main));
    }

    SocketPages m_pages;
    UL m_list_len[MAX_SOCKET_NUM] = {0, 0, 0, 0};
};

BB_SCHEME_REGISTER(BBMgr_Skip_VarlowOne, "Skip VarlowOne", 0x27, "..\\BBMgr_Skip_VarlowOne")
