#include "QorNoMap.h"

#include <cstdio>

#include "ReplacementWalk.h"
#include "platform/os.h"

const QorStyle kQorNoMap = {"BBMgrQOR_No_Map", "..\\BBMgr_QOR_No_Map", false};
const QorStyle kQorNoMapConfig = {"BBMgrQOR_No_Map_Config", "..\\BBMgr_QOR_No_Map_Config", true};

const char* BBMgrQOR_Core::m_spec_func_allowed = "# of Allowable Bad Blocks in Boot Area";

namespace {
struct BootAreaRow {
    UL main_words;
    UL pages_per_block;
    UL boot_blocks;
    UL reserve_blocks;
};
const BootAreaRow kBootAreas[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
}  // namespace

BBMgrQOR_Core::BBMgrQOR_Core(const QorStyle& style, UL dev_blocks, UL img_blocks, UL pages_per_block,
                             UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p,
                             uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                             UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset),
      m_style(style) {
    for (const BootAreaRow& row : kBootAreas)
        if (row.main_words == m_page_size && row.pages_per_block == m_pages_per_block) {
            m_boot_blocks = row.boot_blocks;
            m_reserve_blocks = row.reserve_blocks;
        }
    if (m_boot_blocks == 0)
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, "Device with these parameters is not found in table");
    // The boot area must lie inside the device.
    if (m_boot_blocks > m_dev_blocks)
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, "Device with these parameters is not found in table");
    m_allowed = m_reserve_blocks;
    for (auto& map : m_boot_map) map.assign(m_boot_blocks, 0);
}

BBMgrQOR_Core::~BBMgrQOR_Core() { os::dbgprintf("%s: dtor\n", m_style.name); }

void BBMgrQOR_Core::Initialize() {
    BadBlockMgr::Initialize();
    if (m_style.boot_area_limit) {
        UL v = 0;
        if (m_flashapi_p->SFValueGet(m_spec_func_allowed, &v)) m_allowed = v;
    }
    for (UL b = m_boot_blocks - m_reserve_blocks; b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    // Without the commit the host would still program the blocks above the
    // boot area.
    m_flashapi_p->BlockFlagsCommit();
}

UL BBMgrQOR_Core::NumBlocksProgGet() {
    const UL data = m_boot_blocks - m_reserve_blocks;
    return m_img_blocks < data ? m_img_blocks : data;
}

void BBMgrQOR_Core::BlockNumTranslate(UL block, UL* phys) {
    if (block >= m_boot_blocks) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_boot_map[static_cast<size_t>(s)][block];
}

int BBMgrQOR_Core::BadBlocksReadNotify() {
    int stop = BadBlockMgr::BadBlocksReadNotify();
    const UL B = m_boot_blocks, R = m_reserve_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int socket = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
        const uint8_t bit = static_cast<uint8_t>(1u << s);
        bool failed = false;
        char msg[96];
        msg[0] = '\0';
        if (!m_style.boot_area_limit) {
            if (m_bad_blk_listed[s] > R)
                std::snprintf(msg, sizeof msg, "Too many bad blocks in SKT%d (%d bad blks)", socket,
                              static_cast<int>(m_bad_blk_listed[s]));
        } else {
            UL in_boot = 0;
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
                if (m_bad_blk_table[s][k].block_no < B) ++in_boot;
            if (in_boot > m_allowed)
                std::snprintf(msg, sizeof msg, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                              socket, static_cast<int>(in_boot));
        }
        if (msg[0] != '\0') {
            failed = true;
            m_flashapi_p->EvtLogWrite(msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, bit, 0, 1) == 0) stop = 1;
        }

        std::vector<UL>& map = m_boot_map[static_cast<size_t>(s)];
        for (UL j = 0; j < B; ++j) map[j] = j;
        ReplacementWalk reserve(*this, s, B - R, B - 1);
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            if (b >= B - R) break;
            UL r = 0;
            if (reserve.Down(&r)) {
                map[b] = r;
                m_bad_blk_table[s][k].aux = r;
                continue;
            }
            // The replacements outran the reserve (a limit above it): this
            // socket cannot be served, the others still can.
            if (!failed) {
                std::snprintf(msg, sizeof msg, "Too many bad blocks in Device SKT%d", socket);
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, bit, 0, 1) == 0) stop = 1;
            }
            break;
        }
    }
    return stop;
}
