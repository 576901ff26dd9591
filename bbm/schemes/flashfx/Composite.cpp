#include "flashfx/Composite.h"

#include <cstdio>
#include <cstring>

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

}  // namespace composite
