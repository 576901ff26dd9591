// The composite schemes' shared pieces: an inner scheme built by unique id
// through the registry with the owner's construction words (device and image
// blocks as given), owned until the composite goes and deleted last built
// first (the aligned pool is last-in first-out); and the FlashFX map page
// mark the composites put on every socket's map page.
#pragma once

#include "BadBlockMgr.h"

namespace composite {

// The owner's construction words with other device and image block counts.
BadBlockMgr::BB_SCHEME_PARAMS Params(const BadBlockMgr& owner, UL dev_blocks, UL img_blocks, UL blk_bad_max);

// Builds scheme `id`: "Unsupported  ID=0x.." when none is registered, "Error,
// BBM not contructed" when it cannot be built; logs "Bad blocking scheme = "
// and its name.
BadBlockMgr* BuildInner(const BadBlockMgr& owner, BadBlockMgr::BB_SCHEME_PARAMS* params, int id, const char* file);

// Deletes an inner scheme (null: nothing) and clears the pointer.
void DeleteInner(BadBlockMgr*& inner);

// Spare bytes 0 to 7 of a FlashFX map page: FF FF 8A 0C 13 0F BB BB.
void MarkMapPage(uint8_t* page, UL main_bytes);

}  // namespace composite
