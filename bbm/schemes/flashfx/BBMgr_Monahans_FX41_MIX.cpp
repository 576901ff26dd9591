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

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Monahans_FX41_MIX>(p); }
    ~BBMgr_Monahans_FX41_MIX() override {
        os::dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
        // Last built first: the aligned pool is last-in first-out.
        composite::DeleteInner(m_fx_p);
        composite::DeleteInner(m_mon_p);
    }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override;
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override {
        DATA_MODE_E mode = DATA_MODE_COMMON;
        uint8_t* ptrs[MAX_SOCKET_NUM] = {};
        BadBlockMgr::PageDataGet(block, page, mode, ptrs, window);
        data = ptrs[0];
    }
    int ReportBadBlock(uint16_t mask, UL block) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int QueryExpOnChipECCState(int block) override { return block < static_cast<int64_t>(m_mon_blocks) ? 0 : 15; }

    BadBlockMgr* m_mon_p = nullptr;
    BadBlockMgr* m_fx_p = nullptr;
    UL m_mon_blocks = 6;    // P
    UL m_mon_reserved = 5;  // N

private:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, kFile, text); }
    // First composite header block G (the FlashFX user blocks end below it).
    UL HeaderBlock() { return m_fx_p->NumBlocksProgGet() + m_mon_blocks - 2; }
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

    if (m_mon_p == nullptr) {
        BB_SCHEME_PARAMS p = composite::Params(*this, m_dev_blocks, m_img_blocks, m_blk_bad_max);
        m_mon_p = composite::BuildInner(*this, &p, kMonahansId, kFile);
    }
    if (m_fx_p == nullptr) {
        BB_SCHEME_PARAMS p = composite::Params(*this, m_dev_blocks - static_cast<UL>(outside),
                                               m_img_blocks - static_cast<UL>(outside), m_blk_bad_max);
        m_fx_p = composite::BuildInner(*this, &p, kFx41Id, kFile);
    }
    if (m_mon_p == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "Monahans not contructed");
        return;
    }
    m_mon_p->Initialize();
    m_mon_p->NewImageDataNotify();
    if (m_fx_p == nullptr || dynamic_cast<FlashFxCore*>(m_fx_p) == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    m_fx_p->Initialize();
    m_fx_p->NewImageDataNotify();

    // The inner schemes flag blocks in their own numbering; the job's flags
    // are the composite's: every image block of both areas takes part, the
    // Monahans reserve does not.
    const UL g = HeaderBlock();
    for (UL b = 0; b < g + 2 && b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
    for (UL b = FxEnd(); b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();
}

UL BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
    if (m_fx_p == nullptr) return 0;
    UL n = m_fx_p->NumBlocksProgGet() + m_mon_blocks;
    if (n > m_dev_blocks) n = m_dev_blocks;
    if (n > m_img_blocks) n = m_img_blocks;
    return n;
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(uint16_t mask, UL block) {
    int r = BadBlockMgr::ReportBadBlock(mask, block);
    if (r != 0) return r;
    if (m_mon_p) r = m_mon_p->ReportBadBlock(mask, block);
    if (m_fx_p && block >= m_mon_blocks && block < FxEnd()) r = m_fx_p->ReportBadBlock(mask, block - m_mon_blocks);
    return r;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_mon_p) m_mon_p->NewDevicesNotify();
    if (m_fx_p) m_fx_p->NewDevicesNotify();
}

int BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r == 0 && m_mon_p) r = m_mon_p->BadBlocksReadNotify();
    if (r == 0 && m_fx_p) r = m_fx_p->BadBlocksReadNotify();
    return r;
}

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
    if (m_mon_p == nullptr || m_fx_p == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    if (block < m_mon_blocks) {
        m_mon_p->BlockNumTranslate(block, phys);
        return;
    }
    if (block >= FxEnd()) {
        Fail(EXC_GENERAL, __LINE__, "BlockNumTranslate() blk over range!");
        return;
    }
    m_fx_p->BlockNumTranslate(block - m_mon_blocks, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] += m_mon_blocks;
    const UL g = HeaderBlock();
    if (block == g || block == g + 1)
        os::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(block),
                      static_cast<int>(phys[0]));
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
        m_mon_p->PageDataGet(block, page, mode, data, window);
        return;
    }
    if (block >= FxEnd()) {
        Fail(EXC_GENERAL, __LINE__, "PageDataGet() block_num over range!");
        return;
    }
    m_fx_p->PageDataGet(block - m_mon_blocks, page, mode, data, window);
    const FlashFxCore* fx = dynamic_cast<FlashFxCore*>(m_fx_p);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (fx->SocketMapped(s) && mode == DATA_MODE_PER_SOCKET) composite::MarkMapPage(data[s], m_mainarea_sz_bytes);
}

BB_SCHEME_REGISTER(BBMgr_Monahans_FX41_MIX, "Monahans_FX41_MIX", 0xec, "..\\BBMgr_Monahans_FX41_MIX")
