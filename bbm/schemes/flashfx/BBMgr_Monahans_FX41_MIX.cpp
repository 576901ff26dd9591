// "Monahans_FX41_MIX": the front P blocks under the Monahans relocation
// table, the rest up to the Monahans reserve a FlashFX Pro 4.1 area; both
// inner schemes are built through the registry and fed by block range.
#include <cstdio>

#include "BBSchemeRegistration.h"
#include "flashfx/Composite.h"
#include "flashfx/FlashFxCore.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Monahans_FX41_MIX";
constexpr int kMonahansId = 0x6c;
constexpr int kFx41Id = 0xd2;
}  // namespace

// The front scheme (m_front_p) is the Monahans scheme.
class BBMgr_Monahans_FX41_MIX : public composite::FxComposite {
public:
    using FxComposite::FxComposite;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Monahans_FX41_MIX>(p); }
    ~BBMgr_Monahans_FX41_MIX() override { os::dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int ReportBadBlock(uint16_t mask, UL block) override;
    int QueryExpOnChipECCState(int block) override { return block < static_cast<int64_t>(m_mon_blocks) ? 0 : 15; }

    UL m_mon_blocks = 6;    // P
    UL m_mon_reserved = 5;  // N

protected:
    UL FxStart() const override { return m_mon_blocks; }

private:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, kFile, text); }
    UL FxEnd() const { return m_dev_blocks - m_mon_reserved; }  // D - N
};

void BBMgr_Monahans_FX41_MIX::Initialize() {
    os::dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048) {
        Fail(EXC_GENERAL, __LINE__, "Only 2048 page devices supportted by this BBM now");
        return;
    }
    UL v = 0;
    m_mon_blocks = 6;
    if (m_flashapi_p->SFValueGet("MONFX41_MIX: Monahans blocks", &v)) m_mon_blocks = v;
    m_mon_reserved = m_mon_blocks ? m_mon_blocks - 1 : 0;
    if (m_flashapi_p->SFValueGet("MON: Number of Reserved blocks", &v)) m_mon_reserved = v;
    // The FlashFX area between the two must hold its reserve and headers.
    const uint64_t outside = static_cast<uint64_t>(m_mon_blocks) + m_mon_reserved;
    if (m_mon_blocks == 0 || outside >= m_dev_blocks || outside >= m_img_blocks) {
        Fail(EXC_GENERAL, __LINE__, "MONFX41_MIX: Monahans blocks and reserved blocks leave no FlashFX area");
        return;
    }
    char line[192];
    std::snprintf(line, sizeof line,
                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for "
                  "BB(at the end of the chip)\n",
                  static_cast<int>(m_mon_blocks), static_cast<int>(m_mon_reserved));
    m_flashapi_p->EvtLogWrite(line);

    if (m_front_p == nullptr) {
        BB_SCHEME_PARAMS p = composite::Params(*this, m_dev_blocks, m_img_blocks, m_blk_bad_max);
        m_front_p = composite::BuildInner(*this, &p, kMonahansId, kFile);
    }
    if (m_fx_p == nullptr) {
        BB_SCHEME_PARAMS p = composite::Params(*this, m_dev_blocks - static_cast<UL>(outside),
                                               m_img_blocks - static_cast<UL>(outside), m_blk_bad_max);
        m_fx_p = composite::BuildInner(*this, &p, kFx41Id, kFile);
    }
    if (m_front_p == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "Monahans not contructed");
        return;
    }
    m_front_p->Initialize();
    m_front_p->NewImageDataNotify();
    if (m_fx_p == nullptr || dynamic_cast<FlashFxCore*>(m_fx_p) == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    InitializeFx();

    // The job's flags: the image blocks of both areas keep the host's, the
    // Monahans scheme keeps its reserve out (its numbers are the
    // composite's), and the composite's header blocks take part.
    FlagHeaderBlocks();
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(uint16_t mask, UL block) {
    int r = BadBlockMgr::ReportBadBlock(mask, block);
    if (r != 0) return r;
    if (m_front_p) r = m_front_p->ReportBadBlock(mask, block);
    if (m_fx_p && block >= m_mon_blocks && block < FxEnd()) r = m_fx_p->ReportBadBlock(mask, block - m_mon_blocks);
    return r;
}

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
    if (m_front_p == nullptr || m_fx_p == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    if (block < m_mon_blocks) {
        m_front_p->BlockNumTranslate(block, phys);
        return;
    }
    if (block >= FxEnd()) {
        Fail(EXC_GENERAL, __LINE__, "BlockNumTranslate() blk over range!");
        return;
    }
    FxBlockTranslate(block, block - m_mon_blocks, phys);
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data,
                                          ImagePageInfo& window) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block) {
        Fail(EXC_OUT_OF_RANGE, __LINE__, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const UL g = HeaderBlock();
    if (page != 0 || block < g) {
        m_front_p->PageDataGet(block, page, mode, data, window);
        return;
    }
    if (block >= FxEnd()) {
        Fail(EXC_GENERAL, __LINE__, "PageDataGet() block_num over range!");
        return;
    }
    FxPageDataGet(block - m_mon_blocks, page, mode, data, window);
}

BB_SCHEME_REGISTER(BBMgr_Monahans_FX41_MIX, "Monahans_FX41_MIX", 0xec, "..\\BBMgr_Monahans_FX41_MIX")
