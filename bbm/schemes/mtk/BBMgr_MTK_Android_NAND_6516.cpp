// "MTK Android Nand Writer 6516": the linear skip, plus one table block after
// the image blocks (image block min(image blocks, device blocks - bad-block
// maximum)) written to the last block of every device.  Its pages 0, 1,
// P - 4 and P - 2 announce the re-marking text with a zero byte at the mark
// position, page P - 1 lists the socket's bad blocks (u32, most significant
// byte first, ascending), every other page is erased.
//
// The table block carries no image data: its pages are built in the scheme's
// own buffers (never in the host's image buffer), also when the image is
// shorter than the table block's number.  A socket whose last block is bad,
// or whose bad blocks push the highest image block of the job onto the last
// block, cannot take the table block and fails the power-up scan.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"

using bo::GetLE32;
using bo::PutBE32;
using bo::PutLE16;
using bo::PutLE32;
#include "platform/os.h"

#define MTK6516_FILE "..\\BBMgr_MTK_Android_NAND_6516"

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    BBMgr_MTK6516(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                     data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                     mark_offset),
          m_buffers{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {}
    ~BBMgr_MTK6516() override { os::dbgprintf("BBMgr_MTK6516: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MTK6516>(params); }

    static const char MARK[41];

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override { BlockNumTranslate(block, phys, 0); }
    void BlockNumTranslate(UL block, UL* phys, UL start) override;
    UL NumBlocksProgGet() override { return ImageBlocks() + 1; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override { return 1; }
    virtual void SwapBuff(uint8_t* buffer, UL count);

private:
    UL ImageBlocks() const {
        const UL room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        return std::min(m_img_blocks, room);
    }
    bool RemarkPage(UL page) const {
        const UL P = m_pages_per_block;
        return page == 0 || page == 1 || page + 4 == P || page + 2 == P;
    }

    UL m_mark_byte = 0;  // page byte that holds the zero
    UL m_table_block = 0;
    bool m_bSetBBTable = false;
    HostBuffer m_buffers[MAX_SOCKET_NUM];  // the list pages
    std::vector<uint8_t> m_remark;         // the re-mark page
    std::vector<uint8_t> m_erased;         // an erased page
};

BB_SCHEME_REGISTER(BBMgr_MTK6516, "MTK Android Nand Writer 6516", 0xee, MTK6516_FILE)

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

void BBMgr_MTK6516::Initialize() {
    BadBlockMgr::Initialize();
    uint32_t v = 0;
    if (m_flashapi_p->SFValueGet("BB: mark position", &v)) {
        const uint64_t pos = v == 0x0FFFFFFFu ? 24 : v;
        const uint64_t at = static_cast<uint64_t>(m_mainarea_sz_bytes) + 2 * pos;
        if (at >= m_page_sz_bytes) {
            char text[128];
            std::snprintf(text, sizeof text, "'BB: mark position' %u puts the mark at byte %llu, outside the page",
                          static_cast<unsigned>(v), static_cast<unsigned long long>(at));
            Raise(EXC_GENERAL, __LINE__, MTK6516_FILE, text);
            return;
        }
        m_mark_byte = static_cast<UL>(at);
    } else {
        // The position the algorithm reads the device's own mark at.
        const UL word = m_dev_mark_word == NO_DEVICE_MARK ? 0 : m_dev_mark_word;
        const uint64_t at = static_cast<uint64_t>(m_mainarea_sz_bytes) + static_cast<uint64_t>(word) * m_dev_word_size;
        m_mark_byte = at < m_page_sz_bytes ? static_cast<UL>(at) : m_mainarea_sz_bytes;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_buffers[s].get() == nullptr) {
            if (m_buffers[s].Allocate(m_page_sz_bytes) == nullptr) {
                Raise(EXC_GENERAL, __LINE__, MTK6516_FILE, "Not Enough Available memory.");
                return;
            }
            std::memset(m_buffers[s].get(), 0, m_page_sz_bytes);
        }
    m_erased.assign(m_page_sz_bytes, 0xFF);
    m_remark.assign(m_page_sz_bytes, 0xFF);
    std::memcpy(m_remark.data(), MARK, sizeof MARK);
    m_remark[m_mark_byte] = 0;
    if (m_data_width == 16) SwapBuff(m_remark.data(), sizeof MARK);
    m_table_block = NumBlocksProgGet() - 1;
    m_flashapi_p->BlockFlagSet(1, m_table_block, true);
    m_flashapi_p->BlockFlagsCommit();
    os::dbgprintf("BBMgr_MTK6516::Initialize\n");
}

void BBMgr_MTK6516::SwapBuff(uint8_t* buffer, UL count) {
    for (UL k = 0; k < count; k += 2) std::swap(buffer[k], buffer[k + 1]);
}

int BBMgr_MTK6516::BadBlocksReadNotify() {
    m_bSetBBTable = false;
    int stop = BadBlockMgr::BadBlocksReadNotify();
    os::dbgprintf("MARK = %s\n", MARK);
    uint32_t unused = 0;
    m_flashapi_p->SFValueGet("Fill00 to Initial BB", &unused);
    if (stop) return stop;
    const UL last = m_dev_blocks - 1;
    // The highest image block the job programs: with as many bad blocks
    // below the last block as the maximum allows, the skip takes it onto
    // the last block, where the table block goes.
    UL top = ImageBlocks();
    while (top > 0 && !m_flashapi_p->BlockFlagGet(1, top - 1)) --top;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
        bool bad = false;
        uint64_t d = top;  // device block of image block top - 1, + 1
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            bad = bad || b == last;
            if (top > 0 && b < d) ++d;  // the list is ascending
        }
        char text[112];
        if (bad)
            std::snprintf(text, sizeof text, "Last block %u is bad on Skt%d: the re-mark block cannot be written",
                          static_cast<unsigned>(last), skt);
        else if (top > 0 && d > last)
            std::snprintf(text, sizeof text, "Image block %u reaches the re-mark block %u on Skt%d",
                          static_cast<unsigned>(top - 1), static_cast<unsigned>(last), skt);
        else
            continue;
        m_flashapi_p->EvtLogWrite(text);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) stop = 1;
    }
    m_bSetBBTable = true;
    os::dbgprintf("m_bSetBBTable = %d\n", 1);
    return stop;
}

void BBMgr_MTK6516::BlockNumTranslate(UL block, UL* phys, UL start) {
    if (block == m_table_block) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dev_blocks - 1;
        return;
    }
    BBMgr_Skip::BlockNumTranslate(block, phys, start);
}

void BBMgr_MTK6516::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block != m_table_block || m_remark.empty()) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    if (page >= m_pages_per_block) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, MTK6516_FILE, nullptr);
        return;
    }
    mode = DATA_MODE_COMMON;
    uint8_t* common = RemarkPage(page) ? m_remark.data() : m_erased.data();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = common;
    if (page + 1 != m_pages_per_block || !m_bSetBBTable) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_buffers[s].get();
        std::memset(buf, 0, m_page_sz_bytes);
        std::vector<UL> list;
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) list.push_back(m_bad_blk_table[s][k].block_no);
        std::sort(list.begin(), list.end());
        const size_t fit = std::min<size_t>(list.size(), m_page_sz_bytes / 4);
        for (size_t k = 0; k < fit; ++k) PutBE32(buf + 4 * k, list[k]);
        data[s] = buf;
    }
    mode = DATA_MODE_PER_SOCKET;
}
