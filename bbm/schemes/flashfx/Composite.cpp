#include "flashfx/Composite.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "flashfx/FlashFxCore.h"
#include "platform/os.h"
#include "skip/SkipShaped.h"

namespace composite {

BadBlockMgr::BB_SCHEME_PARAMS Params(const BadBlockMgr& o, UL dev_blocks, UL img_blocks, UL blk_bad_max) {
    BadBlockMgr::BB_SCHEME_PARAMS p;
    p.dev_blocks = dev_blocks;
    p.img_blocks = img_blocks;
    p.pages_per_block = o.m_pages_per_block;
    p.blk_bad_max = blk_bad_max;
    p.page_size = o.m_page_size;
    p.spare_size = o.m_spare_size;
    p.flashapi_p = o.m_flashapi_p;
    p.data_width = o.m_data_width;
    p.die_avail_start = o.m_die_avail_start;
    p.die_img_start = o.m_die_img_start;
    p.die_avail_end = o.m_die_avail_end;
    p.die_img_end = o.m_die_img_end;
    p.dev_avail_size = o.m_dev_avail_size;
    return p;
}

BadBlockMgr* BuildInner(const BadBlockMgr& owner, BadBlockMgr::BB_SCHEME_PARAMS* params, int id, const char* file) {
    FlashProgAPI* api = owner.m_flashapi_p;
    BBSchemeQueryFn query = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(id, &query)) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
        api->ExceptionThrow(EXC_GENERAL, __LINE__, file, msg);
        return nullptr;
    }
    const char* name = nullptr;
    if (!BadBlockMgr::BBSchemeGetName(query, &name) || name == nullptr) {
        api->ExceptionThrow(EXC_GENERAL, __LINE__, file, "Error, BBM not contructed");
        return nullptr;
    }
    char line[128];
    std::snprintf(line, sizeof line, "Bad blocking scheme = %s", name);
    api->EvtLogWrite(line);
    BadBlockMgr* inner = nullptr;
    if (!BadBlockMgr::BBSchemeContruct(query, params, &inner) || inner == nullptr) {
        api->ExceptionThrow(EXC_GENERAL, __LINE__, file, "Error, BBM not contructed");
        return nullptr;
    }
    return inner;
}

void DeleteInner(BadBlockMgr*& inner) {
    if (inner != nullptr) inner->DeleteObj();
    inner = nullptr;
}

void MarkMapPage(uint8_t* page, UL main_bytes) {
    static const uint8_t kMark[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::memcpy(page + main_bytes, kMark, sizeof kMark);
}

FxComposite::~FxComposite() {
    DeleteInner(m_fx_p);
    DeleteInner(m_front_p);
}

UL FxComposite::NumBlocksProgGet() {
    if (m_fx_p == nullptr) return 0;
    UL n = m_fx_p->NumBlocksProgGet() + FxStart();
    if (n > m_dev_blocks) n = m_dev_blocks;
    if (n > m_img_blocks) n = m_img_blocks;
    return n;
}

void FxComposite::PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) {
    DATA_MODE_E mode = DATA_MODE_COMMON;
    uint8_t* ptrs[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(block, page, mode, ptrs, window);
    data = ptrs[0];
}

void FxComposite::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_front_p) m_front_p->NewDevicesNotify();
    if (m_fx_p) m_fx_p->NewDevicesNotify();
}

// The composite's own check speaks of the device's block numbers; a socket
// it reports is not reported again by the inner schemes.
int FxComposite::BadBlocksReadNotify() {
    const unsigned reported = skipfamily::BaseFailMask(*this);
    int r = BadBlockMgr::BadBlocksReadNotify();
    for (BadBlockMgr* inner : {m_front_p, m_fx_p})
        if (inner) inner->m_owner_reported = reported;
    if (r == 0 && m_front_p) r = m_front_p->BadBlocksReadNotify();
    if (r == 0 && m_fx_p) r = m_fx_p->BadBlocksReadNotify();
    return r;
}

void FxComposite::InitializeFx() {
    // Its block 0 is composite block FxStart(), an ordinary user block its
    // map replaces, and its numbers are not the device's: the composite
    // checks block 0 and the required good block area.
    m_fx_p->m_owner_checks_blocks = true;
    std::vector<uint8_t> flags(m_dev_blocks);
    for (UL b = 0; b < m_dev_blocks; ++b) flags[b] = m_flashapi_p->BlockFlagGet(1, b) ? 1 : 0;
    m_fx_p->Initialize();
    m_fx_p->NewImageDataNotify();
    for (UL b = 0; b < m_dev_blocks; ++b)
        if ((m_flashapi_p->BlockFlagGet(1, b) ? 1 : 0) != flags[b]) m_flashapi_p->BlockFlagSet(1, b, flags[b] != 0);
}

void FxComposite::FlagHeaderBlocks() {
    const UL g = HeaderBlock();
    for (UL b = g; b < g + 2 && b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
    m_flashapi_p->BlockFlagsCommit();
}

void FxComposite::FxBlockTranslate(UL block, UL inner, UL* phys) {
    m_fx_p->BlockNumTranslate(inner, phys);
    const UL start = FxStart();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] += start;
    const UL g = HeaderBlock();
    if (block == g || block == g + 1)
        os::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(block),
                      static_cast<int>(phys[0]));
}

void FxComposite::FxPageDataGet(UL inner, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    m_fx_p->PageDataGet(inner, page, mode, data, window);
    // Only the header pages are handed out per socket.
    if (mode != DATA_MODE_PER_SOCKET) return;
    const FlashFxCore* fx = dynamic_cast<FlashFxCore*>(m_fx_p);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (fx->SocketMapped(s)) MarkMapPage(data[s], m_mainarea_sz_bytes);
}

}  // namespace composite
