// MLC page skip: the plain skip, with pages First to Last and 126, 127 of
// image block 0 left erased (neither programmed nor verified; reading them
// is not affected).  The pages are positions in the image block: on every
// socket they are pages of the device block image block 0 went to.
#pragma once

#include "SkipShaped.h"

template <const char* File, UL First, UL Last>
class MlcFixedPageSkip : public SkipShaped<File> {
public:
    using SkipShaped<File>::SkipShaped;

    void PageDataGet(UL block, UL page, BadBlockMgr::DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = BadBlockMgr::DATA_MODE_COMMON;
        if (block == 0 && ((First <= page && page <= Last) || page == 126 || page == 127))
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
    }
};
