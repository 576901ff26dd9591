// The composite schemes' shared pieces: an inner scheme built by unique id
// through the registry with the owner's construction words (device and image
// blocks as given), owned until the composite goes and deleted last built
// first (the aligned pool is last-in first-out); and the FlashFX map page
// mark the composites put on every socket's map page.
//
// FxComposite is the skeleton of a composite with a front scheme and a
// FlashFX Pro 4.1 area from composite block FxStart() on: it owns both inner
// schemes, answers the block counts, the reads and the power-up notices,
// and hands out the FlashFX area's translation and header pages.  Where the
// areas meet and which scheme a block or a bad block goes to are each
// composite's own rules.  Block 0 and the required good block area are
// checked once, by the composite, in the device's numbers: the FlashFX
// scheme (whose block 0 is an ordinary user block further in) does not check
// them, and a socket the composite reported is not reported again by either
// inner scheme.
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

class FxComposite : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    // Last built first: the aligned pool is last-in first-out.
    ~FxComposite() override;

    UL NumBlocksProgGet() override;
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;

    BadBlockMgr* m_front_p = nullptr;  // built first
    BadBlockMgr* m_fx_p = nullptr;     // the FlashFX Pro 4.1 scheme, built second

protected:
    // Composite block of FlashFX block 0.
    virtual UL FxStart() const = 0;
    // The FlashFX scheme's Initialize and NewImageDataNotify.  It flags its
    // header blocks in its own numbers, which are two other composite blocks
    // (user blocks of its area, or blocks of the front scheme): those keep
    // the flags they had, and the composite flags its own header blocks.
    void InitializeFx();
    // The composite's header blocks into the job (list 1), committed.
    void FlagHeaderBlocks();
    // First composite header block (the FlashFX user blocks end below it).
    UL HeaderBlock() { return m_fx_p->NumBlocksProgGet() + FxStart() - 2; }
    // Composite block `block` through FlashFX block `inner`, shifted back to
    // composite numbering; the header blocks' translation is traced.
    void FxBlockTranslate(UL block, UL inner, UL* phys);
    // FlashFX block `inner`'s page, each mapped socket's map page marked.
    void FxPageDataGet(UL inner, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window);
};

}  // namespace composite
