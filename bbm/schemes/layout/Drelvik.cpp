#include "Drelvik.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/os.h"

namespace {
// The source line the host shows with a page request outside the program
// range ("error 40 at ..\BBMgr_MODE4 line 132"): the number each scheme's
// error is known by.  Other errors carry their own line.
namespace raised_at {
constexpr int kMode4PageRange = 132;
constexpr int kMode5PageRange = 189;
}  // namespace raised_at
}  // namespace

const DrelvikStyle kDrelvikMode4 = {"BBMgr_MODE4", "..\\BBMgr_MODE4", raised_at::kMode4PageRange, "NAND128MMODE4",
                                    false, false};
const DrelvikStyle kDrelvikMode5 = {"BBMgr_MODE5", "..\\BBMgr_MODE5", raised_at::kMode5PageRange, "NAND002GMODE5",
                                    true, true};

const char* BBMgr_Drelvik::m_spec_func_offset = "device blocks offset";

BBMgr_Drelvik::BBMgr_Drelvik(const DrelvikStyle& style, UL dev_blocks, UL img_blocks, UL pages_per_block,
                             UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p,
                             uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                             UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                 data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                 mark_offset),
      m_style(style) {
    // The target finds its table in the first good block, so a bad block 0
    // is served by the layout.
    m_serves_bad_block0 = true;
}

BBMgr_Drelvik::~BBMgr_Drelvik() { os::dbgprintf("%s: dtor\n", m_style.name); }

void BBMgr_Drelvik::Initialize() {
    BadBlockMgr::Initialize();
    for (auto& page : m_TablePage)
        if (page.empty()) page.assign(m_page_bytes, 0xFF);
    // Absent: no offset, the table block is part of the job.
    UL offset = 0;
    if (m_flashapi_p->SFValueGet(m_spec_func_offset, &offset)) m_dev_blocks_offset = offset;
    else m_dev_blocks_offset = 0;
    if (m_dev_blocks_offset >= m_dev_blocks || m_dev_blocks - m_dev_blocks_offset <= m_blk_bad_max) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "device blocks offset %u leaves no room on a device of %u blocks",
                      static_cast<unsigned>(m_dev_blocks_offset), static_cast<unsigned>(m_dev_blocks));
        Raise(EXC_GENERAL, __LINE__, m_style.file, msg);
    }
    // The list of M blocks must fit the page behind the header.
    const UL list_at = m_style.wide_count ? 20 : 19;
    if (list_at + 2 * m_blk_bad_max > m_page_bytes)
        Raise(EXC_GENERAL, __LINE__, m_style.file, "Bad block table does not fit in a page");
    if (m_style.table_in_image) {
        const UL n = NumBlocksProgGet();
        m_flashapi_p->BlockFlagSet(1, n - 1, true);
        m_flashapi_p->BlockFlagSet(0, n - 1, true);
        m_flashapi_p->BlockFlagsCommit();
    }
}

UL BBMgr_Drelvik::ImageRoom() const {
    const UL room = m_dev_blocks - m_dev_blocks_offset - m_blk_bad_max;
    return std::min(m_img_blocks, room);
}

UL BBMgr_Drelvik::NumBlocksProgGet() {
    const UL room = m_dev_blocks - m_dev_blocks_offset - m_blk_bad_max;
    if (m_style.table_in_image && m_img_blocks < room) return m_img_blocks;
    return ImageRoom() + (HasTableBlock() ? 1 : 0);
}

UL BBMgr_Drelvik::NumBlocksReadGet() { return ImageRoom(); }

void BBMgr_Drelvik::BlockNumTranslate(UL block, UL* phys) {
    // Past the device end only an active socket raises: a socket failed at
    // power-up for want of room is out of the job.
    if (HasTableBlock() && block == NumBlocksProgGet() - 1) BlockNumTranslate_Skip(0, phys, 0);
    else BlockNumTranslate_Skip(block + m_dev_blocks_offset + 1, phys, 0);
}

static bool AllErased(const uint8_t* p, UL n) {
    for (UL i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

void BBMgr_Drelvik::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    const UL n = NumBlocksProgGet();
    if (block >= n || page >= m_pages_per_block) Raise(EXC_OUT_OF_RANGE, m_style.range_line, m_style.file, nullptr);
    if (HasTableBlock() && block == n - 1) {
        // A short image gives its last block to the table: refuse when that
        // block holds data the job would silently drop.  (Past the room the
        // image's blocks take no part in any case.)
        if (m_style.table_in_image && m_img_blocks < m_dev_blocks - m_dev_blocks_offset - m_blk_bad_max) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            if (!AllErased(data[0], m_page_bytes)) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "Image block %u holds data; the bad block table takes its place",
                              static_cast<unsigned>(block));
                Raise(EXC_GENERAL, __LINE__, m_style.file, msg);
            }
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_TablePage[static_cast<size_t>(s)].data();
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

void BBMgr_Drelvik::BuildTable(int dut) {
    std::vector<uint8_t>& t = m_TablePage[static_cast<size_t>(dut)];
    if (t.empty()) t.assign(m_page_bytes, 0xFF);
    std::fill(t.begin(), t.end(), 0xFF);
    std::memcpy(t.data(), m_style.id_text, 13);
    t[13] = 0x00;
    const UL listed = m_bad_blk_listed[dut];
    const UL count = listed + 1;
    UL at;
    if (m_style.wide_count) {
        t[16] = static_cast<uint8_t>(count);
        t[17] = static_cast<uint8_t>(count >> 8);
        t[18] = 0x00;
        t[19] = 0x00;
        at = 20;
    } else {
        t[16] = static_cast<uint8_t>(count);
        t[17] = 0x00;
        t[18] = 0x00;
        at = 19;
    }
    for (UL k = 0; k < listed && at + 2 <= t.size(); ++k, at += 2) {
        const UL b = m_bad_blk_table[dut][k].block_no;
        t[at] = static_cast<uint8_t>(b);
        t[at + 1] = static_cast<uint8_t>(b >> 8);
    }
}

int BBMgr_Drelvik::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    int stop = 0;
    const UL room = ImageRoom();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildTable(s);
        // The last image block sits on the (room + o)-th good block: a
        // socket without it cannot hold the layout.
        if (room == 0 || SkipWalk(s, room + m_dev_blocks_offset, 0) < m_dev_blocks) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Not enough good blocks for the image on Skt%d",
                      static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
        m_flashapi_p->EvtLogWrite(msg);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            stop = 1;
    }
    return stop;
}
