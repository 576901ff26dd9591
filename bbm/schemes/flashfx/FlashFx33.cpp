#include "flashfx/FlashFx33.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"
#include "ReplacementWalk.h"
#include "platform/os.h"
#include "skip/SkipShaped.h"

using flashfx::Fx33Kind;

namespace {
bool Present(FlashProgAPI* api, const char* name, UL* value) { return api != nullptr && api->SFValueGet(name, value); }
constexpr UL kHeaderFlag = 0x10000000u;
}  // namespace

FlashFx33::FlashFx33(const flashfx::Fx33Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block,
                     UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width,
                     UL die_avail_start, UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                     UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset),
      m_style(style) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_HeaderPhyBlock[s] = dev_blocks - 2;
        m_HeaderPhyBlockNext[s] = dev_blocks - 1;
    }
    if (style.kind == Fx33Kind::kBcm5892) os::dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
}

FlashFx33::~FlashFx33() {
    if (m_style.kind == Fx33Kind::kBcm5892) os::dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n");
    os::dbgprintf("%s: dtor\n", m_style.cls);
}

// ---------------------------------------------------------------------------
// Initialize.

void FlashFx33::Initialize() {
    if (m_style.kind == Fx33Kind::kBcm5892) os::dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    const UL d = m_dev_blocks;
    UL m = d * (Tera() ? 20 : 24) / 1024;
    UL v = 0;
    if (Present(m_flashapi_p, "BB: max allowed", &v) && v < d) m = v;
    // The two header blocks must lie inside the withheld top blocks.
    if (m < 2) {
        Fail(EXC_GENERAL, __LINE__, "Reserved area of fewer than 2 blocks leaves no room for the header blocks");
        return;
    }
    m_blk_bad_max = m;
    m_ReservedAreaBlocks = m + 2;
    os::dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", static_cast<unsigned>(m),
                  static_cast<unsigned>(m_ReservedAreaBlocks));
    m_SerialNumber = Present(m_flashapi_p, "Serial Number", &v) ? v : 0;
    if (Tera()) {
        m_ECCStoreFrom_Byte = m_mainarea_sz_bytes == 512 ? 8 : 32;
        if (!Present(m_flashapi_p, "ECC store from", &v)) {
            Fail(EXC_WORKSPACE, __LINE__, "<<ECC store from>> missed, check Database !!!");
            return;
        }
        // The sector codes must stay inside the spare area.
        const UL codes = 3 * (m_mainarea_sz_bytes / 512);
        if (codes > m_spare_sz_bytes || v > m_spare_sz_bytes - codes) {
            char msg[112];
            std::snprintf(msg, sizeof msg, "The value %u of [ECC store from] is invalid, max #%u allowed",
                          static_cast<unsigned>(v),
                          static_cast<unsigned>(codes > m_spare_sz_bytes ? 0 : m_spare_sz_bytes - codes));
            Fail(EXC_GENERAL, __LINE__, msg);
            return;
        }
        m_ECCStoreFrom_Byte = v;
        os::dbgprintf("m_ECCStoreFrom_Byte = %x\n", static_cast<unsigned>(m_ECCStoreFrom_Byte));
    }
    os::dbgprintf("Serial Number = 0x%X\n", static_cast<unsigned>(m_SerialNumber));
    BadBlockMgr::Initialize();

    m_TableBytes = 4 * m_ReservedAreaBlocks + 48;
    if (m_img_blocks < 2 || m_img_blocks > d ||
        static_cast<uint64_t>(m_TableBytes) > static_cast<uint64_t>(m_mainarea_sz_bytes) * m_pages_per_block) {
        Fail(EXC_GENERAL, __LINE__, "The reserved area table does not fit the header block");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_valid[s] = false;
        m_table[s].assign(m_TableBytes + m_page_sz_bytes, 0xFF);
        m_page[s].assign(m_page_sz_bytes, 0xFF);
    }
    const UL h = HeaderImageBlock();
    char line[320];
    if (m_img_blocks < d) {
        std::snprintf(line, sizeof line,
                      "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
                      "Please note the block#%dth within your data file have to be empty, otherwise this BBM "
                      "CANNOT work properly!\n",
                      static_cast<int>(m_img_blocks), static_cast<int>(d), static_cast<int>(h));
        m_flashapi_p->EvtLogWrite(line);
    }
    std::snprintf(line, sizeof line,
                  "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block "
                  "reserved area!\n",
                  static_cast<int>(d - m), static_cast<int>(d - 1));
    m_flashapi_p->EvtLogWrite(line);
    for (UL k = 0; k < m; ++k) {
        const UL b = d - 1 - k;
        if (b < m_img_blocks && b != h) m_flashapi_p->BlockFlagSet(1, b, false);
    }
    m_flashapi_p->BlockFlagSet(1, h, true);
    m_flashapi_p->BlockFlagsCommit();
    m_flashapi_p->EvtLogWrite("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");

    if (m_style.kind == Fx33Kind::kBcm5892) {
        m_ECCStoreFrom_Byte = m_mainarea_sz_bytes == 512 ? 8 : 32;
        if (Present(m_flashapi_p, "ECC store from", &v)) {
            // Room for the sector codes and the 2-byte spare code behind them.
            const long limit = static_cast<long>(m_spare_sz_bytes) - 3 * static_cast<long>(m_mainarea_sz_bytes / 512) - 1;
            if (static_cast<long>(v) < limit) {
                m_ECCStoreFrom_Byte = v;
            } else {
                std::snprintf(line, sizeof line,
                              "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                              static_cast<int>(v), static_cast<int>(limit - 1));
                m_flashapi_p->EvtLogWrite(line);
            }
        }
        std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n",
                      static_cast<int>(m_ECCStoreFrom_Byte));
        m_flashapi_p->EvtLogWrite(line);
    }
}

// ---------------------------------------------------------------------------
// Header blocks, replacements and tables.

bool FlashFx33::FailSocket(int s, const char* line) {
    m_flashapi_p->EvtLogWrite(line);
    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) m_stop = true;
    return false;
}

int FlashFx33::BadBlocksReadNotify() {
    const unsigned base_failed = skipfamily::BaseFailMask(*this);
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    m_stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM && !m_stop; ++s) {
        m_valid[s] = false;
        m_HeaderPhyBlockNext[s] = m_dev_blocks - 1;
        m_HeaderPhyBlock[s] = m_dev_blocks - 2;
        if (base_failed & (1u << s)) continue;  // reported by the framework already
        if (!FindHeaders(s) || !Replace(s)) continue;
        m_valid[s] = true;
        BuildTable(s);
    }
    return m_stop ? 1 : 0;
}

bool FlashFx33::FindHeaders(int s) {
    const UL d = m_dev_blocks, m = m_blk_bad_max;
    ReplacementWalk walk(*this, s, d - m, d - 1);
    UL next = 0, second = 0;
    char line[64];
    if (!walk.Down(&next) || next <= d - m) {
        std::snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlockNext at dut%d", s);
        return FailSocket(s, line);
    }
    m_HeaderPhyBlockNext[s] = next;
    if (!walk.Down(&second)) {
        std::snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlock at dut%d", s);
        return FailSocket(s, line);
    }
    m_HeaderPhyBlock[s] = second;
    return true;
}

// Good blocks below the headers, from the top down, in the order of the bad
// blocks; never below the withheld top blocks, whose neighbours below carry
// image data.
bool FlashFx33::Replace(int s) {
    const UL d = m_dev_blocks, m = m_blk_bad_max;
    ReplacementWalk walk(*this, s, d - m, d - 1);
    walk.Claim(m_HeaderPhyBlockNext[s]);
    walk.Claim(m_HeaderPhyBlock[s]);
    for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
        BadBlkTable& e = m_bad_blk_table[s][k];
        if (e.block_no > d - m) {
            e.aux = e.block_no;
            continue;
        }
        UL r = 0;
        if (walk.Down(&r)) {
            e.aux = r;
            continue;
        }
        if (e.block_no >= d - m) {  // withheld itself: no data to move
            e.aux = e.block_no;
            continue;
        }
        char line[96];
        std::snprintf(line, sizeof line, "No replacement block in the reserved area for block %d at dut%d",
                      static_cast<int>(e.block_no), s);
        return FailSocket(s, line);
    }
    return true;
}

void FlashFx33::BuildTable(int s) {
    uint8_t* t = m_table[s].data();
    const UL l = m_TableBytes, d = m_dev_blocks, r = m_ReservedAreaBlocks;
    std::memset(t, 0xFF, l);
    std::memcpy(t, "dBBM5.00", 8);
    bo::PutLE32(t + 8, m_SerialNumber);
    bo::PutLE32(t + 12, 12);
    bo::PutLE16(t + 16, m_pages_per_block);
    uint8_t lg = 1;
    for (UL size = 2; size < m_mainarea_sz_bytes; size *= 2) ++lg;
    t[18] = lg;
    t[19] = 0;
    bo::PutLE16(t + 20, r);
    bo::PutLE16(t + 22, 0);
    bo::PutLE32(t + 24, d - r);
    bo::PutLE32(t + 28, r);
    bo::PutLE32(t + 32, 1);
    const UL named = Tera() ? m_HeaderPhyBlock[s] : m_HeaderPhyBlockNext[s];
    t[36] = static_cast<uint8_t>(named);
    t[37] = static_cast<uint8_t>(named >> 8);
    t[38] = static_cast<uint8_t>(named >> 16);
    t[39] = 0;
    bo::PutLE32(t + 40, 0);
    bo::PutLE32(t + 44, 0);
    auto entry = [&](UL block) { return t + 44 + 4 * (d - block); };
    for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
        const BadBlkTable& e = m_bad_blk_table[s][k];
        bo::PutLE32(entry(e.aux), e.block_no & 0x0FFFFFFFu);
    }
    bo::PutLE32(entry(m_HeaderPhyBlock[s]), kHeaderFlag | m_HeaderPhyBlock[s]);
    bo::PutLE32(entry(m_HeaderPhyBlockNext[s]), kHeaderFlag | m_HeaderPhyBlockNext[s]);
    bo::PutLE32(t + 44, Crc32Ieee(t, l));
    BBMgr_SwapEndian(t, l, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Pages and translation.

void FlashFx33::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const UL main = m_mainarea_sz_bytes;
    if (block != HeaderImageBlock() || page > m_TableBytes / main) return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_valid[s]) continue;  // a socket left out keeps the image page
        uint8_t* p = m_page[s].data();
        std::memcpy(p, image, m_page_sz_bytes);
        std::memcpy(p, m_table[s].data() + page * main, main);
        if (m_style.kind == Fx33Kind::kBcm5892) PatchBcm(p);
        if (Tera()) PatchTera(p);
        data[s] = p;
    }
}

void FlashFx33::StoreSectorCodes(uint8_t* p) {
    uint8_t* sp = p + m_mainarea_sz_bytes;
    for (UL k = 0; k < m_mainarea_sz_bytes / 512; ++k) {
        const uint32_t e = NANDCalcSwEcc(p + 512 * k, 512);
        uint8_t* j = sp + m_ECCStoreFrom_Byte + 3 * k;
        j[0] = static_cast<uint8_t>(~e);
        j[1] = static_cast<uint8_t>(~e >> 8);
        j[2] = static_cast<uint8_t>(~e >> 16);
    }
}

void FlashFx33::PatchBcm(uint8_t* p) {
    BBMgr_SwapEndian(p, 0, nullptr, 0);
    uint8_t* sp = p + m_mainarea_sz_bytes;
    UL n = 0;
    if (m_mainarea_sz_bytes == 512) {
        const uint8_t marker[] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
        std::memcpy(sp, marker, sizeof marker);
        n = 8;
    } else if (m_mainarea_sz_bytes == 2048) {
        const uint8_t marker[] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::memcpy(sp + 1, marker, sizeof marker);
        n = 32;
    } else {
        Fail(EXC_GENERAL, __LINE__, "Page size note supported yet!\n");
        return;
    }
    StoreSectorCodes(p);
    uint8_t buf[512];
    std::memset(buf, 0xFF, sizeof buf);
    std::memcpy(buf, sp, n);
    const uint32_t e2 = ~NANDCalcSwEcc(buf, 512);
    uint8_t* j = sp + m_ECCStoreFrom_Byte + 3 * (m_mainarea_sz_bytes / 512);
    j[0] = static_cast<uint8_t>(e2);
    j[1] = static_cast<uint8_t>((((e2 >> 16) & 0xF) << 4) | ((e2 >> 12) & 0xF));
    BBMgr_SwapEndian(p, 0, nullptr, 0);
}

void FlashFx33::PatchTera(uint8_t* p) {
    uint8_t* sp = p + m_mainarea_sz_bytes;
    if (m_mainarea_sz_bytes == 512) {
        const uint8_t marker[] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
        std::memcpy(sp, marker, sizeof marker);
        sp[11] = sp[12] = 0xC2;
    } else if (m_mainarea_sz_bytes == 2048) {
        const uint8_t marker[] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::memcpy(sp, marker, sizeof marker);
        sp[44] = sp[45] = 0xC2;
    } else {
        Fail(EXC_WORKSPACE, __LINE__, nullptr);
        return;
    }
    StoreSectorCodes(p);
    BBMgr_SwapEndian(p, 0, nullptr, 0);
}

void FlashFx33::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
    if (block == HeaderImageBlock()) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Tera() ? m_HeaderPhyBlockNext[s] : m_HeaderPhyBlock[s];
        os::dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                      static_cast<int>(phys[0]), static_cast<int>(phys[1]), static_cast<int>(phys[2]),
                      static_cast<int>(phys[3]));
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_valid[s]) continue;
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_table[s][k].block_no == block) {
                phys[s] = m_bad_blk_table[s][k].aux;
                break;
            }
    }
}
