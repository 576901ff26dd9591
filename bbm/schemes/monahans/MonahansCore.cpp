#include "monahans/MonahansCore.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"
#include "ReplacementWalk.h"
#include "platform/os.h"
#include "skip/SkipShaped.h"

using monahans::TableCode;

namespace {
// The pages at the end of block 0 that belong to the table region; the
// table itself is the last one.
constexpr UL kTableRegionPages = 24;
constexpr UL kNoReplacement = 0xFFFF;

bool Present(FlashProgAPI* api, const char* name, UL* value) { return api != nullptr && api->SFValueGet(name, value); }
}  // namespace

MonahansCore::MonahansCore(const monahans::Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block,
                           UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p,
                           uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                           UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset),
      m_reserved_blocks(style.boot_rom ? dev_blocks * 2 / 100 : 16),
      m_reserved_top(dev_blocks),
      m_rba_start(dev_blocks - dev_blocks * 2 / 100),
      m_update_ecc(style.boot_rom),
      m_style(style) {}

MonahansCore::~MonahansCore() { os::dbgprintf("%s: dtor\n", m_style.cls); }

UL MonahansCore::NumBlocksProgGet() {
    const UL room = m_reserved_blocks <= m_dev_blocks ? m_dev_blocks - m_reserved_blocks : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}

int MonahansCore::QueryExpOnChipECCState(int block) {
    switch (m_style.code) {
        case TableCode::kOnChip: return 15;
        case TableCode::kOnChipFrom: return block < m_onchip_ecc_start ? 0 : 15;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Initialize.

void MonahansCore::Initialize() {
    os::dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_style.cls, static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_style.code == TableCode::kOnChipFrom) {
        UL v = 0;
        m_onchip_ecc_start = 1;
        if (Present(m_flashapi_p, "OMAP ECC Block Cnt", &v)) m_onchip_ecc_start = static_cast<int32_t>(v);
    }
    // The table-page codes fill a 2048 + 64 byte page exactly; on any other
    // page they would run past the spare area.
    if (m_spare_sz_bytes != 64 || m_mainarea_sz_bytes != 2048) {
        Fail(EXC_GENERAL, LineOf(&monahans::RaiseLines::page_geometry, __LINE__),
             "Only Large page devices supportted by this BBM now");
        return;
    }
    ReadSettings();

    for (UL b = m_dev_blocks - m_reserved_blocks; b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_valid[s] = false;
        // At least one entry, so that an empty reserved area still gets memory.
        const UL entries = m_reserved_blocks ? m_reserved_blocks : 1;
        m_reloc_table[s] = reinterpret_cast<UL*>(m_reloc_buf[s].Allocate(m_flashapi_p, 4 * entries));
        if (m_reloc_table[s] == nullptr) {
            Fail(EXC_GENERAL, LineOf(&monahans::RaiseLines::reloc_alloc, __LINE__), "No Enough memory allocated\n");
            return;
        }
        m_table_page[s] = m_page_buf[s].Allocate(m_flashapi_p, m_page_sz_bytes);
        if (m_table_page[s] == nullptr) {
            Fail(EXC_GENERAL, LineOf(&monahans::RaiseLines::page_alloc, __LINE__), "No Enough memory allocated\n");
            return;
        }
    }
}

void MonahansCore::ReadSettings() {
    const UL d = m_dev_blocks;
    const char* count_name = m_style.boot_rom ? "RBA area: Number of blocks" : "MON: Number of Reserved blocks";
    UL n = 0;
    if (!Present(m_flashapi_p, count_name, &n)) {
        Fail(EXC_GENERAL, LineOf(&monahans::RaiseLines::count_missing, __LINE__),
             m_style.boot_rom ? "Missed Special Feature 'RBA area: Number of blocks'"
                              : "Missed Special Feature 'MON: Number of Reserved blocks'");
        return;
    }
    if (n > d) {
        Fail(EXC_GENERAL, LineOf(&monahans::RaiseLines::count_over_range, __LINE__),
             m_style.boot_rom ? "the value of 'RBA area: Number of blocks' is over range!"
                              : "the value of 'MON: Number of Reserved blocks' is over range!");
        return;
    }
    if (4ull * n + 4 >= m_mainarea_sz_bytes) {
        Fail(EXC_GENERAL, __LINE__, "No Enough space for the BB table\n");
        return;
    }
    // Block numbers are 16-bit fields of the table, FFFF meaning "none".
    if (d > kNoReplacement) {
        Fail(EXC_GENERAL, __LINE__, "Device has too many blocks for the 16-bit relocation table\n");
        return;
    }
    m_reserved_blocks = n;
    os::dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(n));

    UL v = 0;
    if (m_style.boot_rom) {
        m_update_ecc = true;
        if (Present(m_flashapi_p, "Reserved block direction", &v)) m_reserve_downward = v == 1;
        m_rba_start = d - d * 2 / 100;
        m_reserved_top = d;
        if (Present(m_flashapi_p, "RBA area: Start block", &v)) {
            if (v >= d) {
                Fail(EXC_GENERAL, __LINE__, "the value of 'RBA area: Start block' is over range!");
                return;
            }
            m_rba_start = v;
            if (static_cast<uint64_t>(v) + n < d) m_reserved_top = v + n;
        }
        return;
    }
    m_update_ecc = Present(m_flashapi_p, "Spare area", &v) && v != 0;
    if (m_update_ecc) os::dbgprintf("Need to Update ECC field\n");
    if (m_style.code == TableCode::kAtmel) m_ecc_byte_swap = Present(m_flashapi_p, "ECC Byte Swap Enable", &v) && v != 0;
    m_force_ff = Present(m_flashapi_p, "MON: Force filling FF to reserved bad block tables", &v) && v == 1;
    m_reserved_top = d;
    if (Present(m_flashapi_p, "MON: Next Block of Reserved Area", &v)) {
        // Above the device the replacements would leave it; below N the
        // table's FFFF bound would wrap.
        if (v > d || v < n) {
            Fail(EXC_GENERAL, __LINE__, "the value of 'MON: Next Block of Reserved Area' is over range!");
            return;
        }
        m_reserved_top = v;
    }
}

// ---------------------------------------------------------------------------
// The relocation tables.

int MonahansCore::BadBlocksReadNotify() {
    const unsigned base_failed = skipfamily::BaseFailMask(*this);
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    m_stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_valid[s] = false;
        // A socket the framework reported already is not reported again.
        if (base_failed & (1u << s)) continue;
        if (m_reloc_table[s] == nullptr || m_table_page[s] == nullptr) continue;
        m_valid[s] = BuildSocket(s);
        if (m_valid[s]) WriteTable(s);
    }
    return m_stop ? 1 : 0;
}

bool MonahansCore::BuildSocket(int s) {
    const UL listed = m_bad_blk_listed[s];
    const UL n = m_reserved_blocks;
    if (listed > n) {
        char line[128];
        std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(listed), 4 - s, static_cast<int>(n));
        m_flashapi_p->EvtLogWrite(line);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            m_stop = true;
        return false;
    }
    // The k-th listed block gets the k-th good block from the reserved end:
    // the walk steps past listed blocks and those it handed out.  Its area
    // ends where the image's programmed blocks begin.
    const UL prog = NumBlocksProgGet();
    const bool down = !m_style.boot_rom || m_reserve_downward;
    // (An empty area, lo above hi, hands out nothing.)
    ReplacementWalk walk = down ? (m_reserved_top == 0 ? ReplacementWalk(*this, s, 1, 0)
                                                       : ReplacementWalk(*this, s, prog, m_reserved_top - 1))
                                : ReplacementWalk(*this, s, m_rba_start, m_dev_blocks - 1);
    for (UL k = 0; k < listed; ++k) {
        const UL bad = m_bad_blk_table[s][k].block_no;
        UL c = 0;
        const bool got = down ? walk.Down(&c) : walk.Up(&c);
        if (got && c >= prog) {
            m_reloc_table[s][k] = c;
            continue;
        }
        if (bad >= prog) {
            // Not programmed from the image: no data to move, nothing to replace.
            m_reloc_table[s][k] = bad;
            continue;
        }
        char line[128];
        std::snprintf(line, sizeof line, "No replacement block outside the image for block %d on DUT%d \n",
                      static_cast<int>(bad), 4 - s);
        m_flashapi_p->EvtLogWrite(line);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            m_stop = true;
        return false;
    }
    return true;
}

// Little-endian, bytes exchanged on x16 devices.
void MonahansCore::Put16(uint8_t* p, UL value) const {
    if (m_dev_word_size == 2)
        bo::PutBE16(p, static_cast<uint16_t>(value));
    else
        bo::PutLE16(p, static_cast<uint16_t>(value));
}

void MonahansCore::WriteTable(int s) {
    uint8_t* page = m_table_page[s];
    std::memset(page, 0xFF, m_page_sz_bytes);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        if (m_style.boot_rom) {
            Fail(EXC_GENERAL, LineOf(&monahans::RaiseLines::data_width, __LINE__), "Not Supportted A\n");
            return;
        }
        os::dbgprintf("Not Supportted A\n");
        return;
    }
    const UL listed = m_bad_blk_listed[s];
    const UL bound = m_reserved_top - m_reserved_blocks;  // Initialize keeps T >= N
    Put16(page, 0x524E);
    Put16(page + 2, listed);
    for (UL k = 0; k < listed; ++k) {
        const UL bad = m_bad_blk_table[s][k].block_no;
        Put16(page + 4 + 4 * k, bad);
        Put16(page + 6 + 4 * k, bad >= bound ? kNoReplacement : m_reloc_table[s][k]);
    }
}

// ---------------------------------------------------------------------------
// Pages and translation.

void MonahansCore::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block) {
        Fail(EXC_OUT_OF_RANGE, LineOf(&monahans::RaiseLines::page_range, __LINE__), nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != 0) return;
    const UL last = m_pages_per_block - 1;
    if (page == last) {
        const UL from = 4 * m_reserved_blocks + 4;
        const uint8_t* image = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!m_valid[s]) continue;  // a socket left out keeps the image page
            uint8_t* pg = m_table_page[s];
            std::memcpy(pg + from, image + from, m_page_sz_bytes - from);
            if (m_update_ecc) StoreCode(pg);
            data[s] = pg;
        }
        return;
    }
    if (m_force_ff && page + kTableRegionPages >= m_pages_per_block) {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }
}

void MonahansCore::PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) {
    DATA_MODE_E mode = DATA_MODE_COMMON;
    uint8_t* ptrs[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(block, page, mode, ptrs, window);
    data = ptrs[0];
}

void MonahansCore::StoreHamming6(uint8_t* page) {
    uint8_t* spare = page + m_mainarea_sz_bytes;
    for (UL k = 0; k < m_mainarea_sz_bytes / 512; ++k) {
        uint8_t code[6];
        ECC_Monahans_6BYTE(page + 512 * k, code, static_cast<unsigned char>(m_dev_word_size));
        uint8_t* out = spare + 40 + 6 * k;
        for (int i = 0; i < 6; ++i) out[i] = m_dev_word_size == 2 ? code[i ^ 1] : code[i];
    }
}

void MonahansCore::StoreCode(uint8_t* page) {
    uint8_t* spare = page + m_mainarea_sz_bytes;
    const UL sectors = m_mainarea_sz_bytes / 512;
    switch (m_style.code) {
        case TableCode::kHamming6: StoreHamming6(page); return;
        case TableCode::kAtmel:
            for (UL k = 0; k < sectors; ++k) {
                uint8_t code[6];
                ECC_Monahans_2_3BByte(page + 512 * k, code);
                const bool exchange = m_dev_word_size == 2 && !m_ecc_byte_swap;
                uint8_t* out = spare + 40 + 6 * k;
                for (int i = 0; i < 6; ++i) out[i] = exchange ? code[i ^ 1] : code[i];
            }
            return;
        case TableCode::kOnChipFrom:
            if (m_onchip_ecc_start > 0) {
                StoreHamming6(page);
                return;
            }
            [[fallthrough]];
        case TableCode::kOnChip:
            for (UL k = 0; k < sectors; ++k) std::memset(spare + 8 + 16 * k, 0xFF, 8);
            return;
        case TableCode::kBootRomBch: {
            // The parity of the page bytes as they go to the device, on
            // either width.
            uint8_t p[30];
            CalBootRomEcc(page, p);
            for (int i = 0; i < 30; ++i) spare[32 + i] = m_dev_word_size == 2 ? p[29 - (i ^ 1)] : p[29 - i];
            return;
        }
    }
}

void MonahansCore::BlockNumTranslate(UL block, UL* phys, UL /*start*/) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = block;
        if (m_valid[s]) {
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
                if (m_bad_blk_table[s][k].block_no == block) {
                    phys[s] = m_reloc_table[s][k];
                    break;
                }
        }
        if (phys[s] >= m_dev_blocks) {
            Fail(EXC_OUT_OF_RANGE, LineOf(&monahans::RaiseLines::translate, __LINE__), nullptr);
            return;
        }
    }
}
