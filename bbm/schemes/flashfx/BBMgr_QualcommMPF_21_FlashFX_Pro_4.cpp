// "Qualcomm V2.1 FlashFXPro 4": the device's QMP v2.1 partitions up to the
// last one, whose blocks from its start F on are a FlashFX Pro 4.1 area;
// both inner schemes are built through the registry and fed by block range.
//
// With a data offset of d blocks, image block F + d holds device block F,
// so the FlashFX data blocks are composite blocks F + d onwards (FlashFX
// block 0 up); composite blocks F to F + d - 1 hold the QMP area's tail and
// stay with the QMP scheme, and the FlashFX area's last d user blocks get no
// image block (they are left erased, part of the FlashFX user area).
//
// The job's flags: every block keeps what the QMP scheme set (its numbers
// are the composite's: the last partition's Length says how many FlashFX
// data blocks the image holds), and the composite's header blocks take
// part.
#include <cstdio>

#include "BBSchemeRegistration.h"
#include "flashfx/Composite.h"
#include "flashfx/FlashFxCore.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4";
constexpr int kQmpId = 0x73;
constexpr int kFx41Id = 0xd2;
}  // namespace

// The front scheme (m_front_p) is the QMP v2.1 scheme.
class BBMgr_QualcommMPF_21_FX4 : public composite::FxComposite {
public:
    using FxComposite::FxComposite;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_QualcommMPF_21_FX4>(p); }
    ~BBMgr_QualcommMPF_21_FX4() override { os::dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int ReportBadBlock(uint16_t mask, UL block) override;
    int QueryExpOnChipECCState(int) override { return 0; }

    UL m_FXstartBlock = 0;   // F
    UL m_data_offset = 0;    // bytes
    UL m_offset_blocks = 0;  // d

protected:
    UL FxStart() const override { return m_FXstartBlock; }

private:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, kFile, text); }
};

void BBMgr_QualcommMPF_21_FX4::Initialize() {
    os::dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n",
                  static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048) {
        Fail(EXC_GENERAL, __LINE__, "Only 2048 page devices supportted by this BBM now");
        return;
    }
    UL count = 0;
    SFValueGetPrivate("QMP Max Partitions", &count, __LINE__, kFile);
    if (count == 0) {
        Fail(EXC_GENERAL, __LINE__, "Image Error: Number of Partitions set to 0.");
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "QMP Partition %d Start", static_cast<int>(count - 1));
    SFValueGetPrivate(name, &m_FXstartBlock, __LINE__, kFile);
    SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, kFile);
    const uint64_t block_bytes = static_cast<uint64_t>(m_page_size + m_spare_size) * m_pages_per_block;
    m_offset_blocks = block_bytes ? static_cast<UL>(m_data_offset / block_bytes) : 0;
    // The FlashFX area needs blocks of the device and of the image.
    if (m_FXstartBlock >= m_dev_blocks || m_FXstartBlock >= m_img_blocks) {
        Fail(EXC_GENERAL, __LINE__, "The last QMP partition starts beyond the device or the image: no FlashFX area");
        return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock));
    m_flashapi_p->EvtLogWrite(line);
    os::dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));

    if (m_front_p == nullptr) {
        BB_SCHEME_PARAMS p = composite::Params(*this, m_dev_blocks, m_img_blocks, m_blk_bad_max);
        m_front_p = composite::BuildInner(*this, &p, kQmpId, kFile);
    }
    if (m_fx_p == nullptr) {
        BB_SCHEME_PARAMS p = composite::Params(*this, m_dev_blocks - m_FXstartBlock, m_img_blocks - m_FXstartBlock,
                                               m_blk_bad_max);
        m_fx_p = composite::BuildInner(*this, &p, kFx41Id, kFile);
    }
    if (m_front_p == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "QualcommMPF V2.1 not contructed");
        return;
    }
    m_front_p->Initialize();
    if (m_fx_p == nullptr || dynamic_cast<FlashFxCore*>(m_fx_p) == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    InitializeFx();
    if (m_FXstartBlock + m_offset_blocks > HeaderBlock()) {
        Fail(EXC_GENERAL, __LINE__, "QMP Data Offset leaves no FlashFX data blocks");
        return;
    }
    FlagHeaderBlocks();
    // The QMP scheme judges the image against the job's flags: it hears of
    // the image once the header blocks are in.
    m_front_p->NewImageDataNotify();
}

int BBMgr_QualcommMPF_21_FX4::ReportBadBlock(uint16_t mask, UL block) {
    int r = BadBlockMgr::ReportBadBlock(mask, block);
    if (r != 0) return r;
    if (block < m_FXstartBlock) {
        if (m_front_p) r = m_front_p->ReportBadBlock(mask, block);
    } else if (block < m_dev_blocks && m_fx_p) {
        r = m_fx_p->ReportBadBlock(mask, block - m_FXstartBlock);
    }
    return r;
}

void BBMgr_QualcommMPF_21_FX4::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
    if (m_front_p == nullptr || m_fx_p == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    if (block < m_FXstartBlock + m_offset_blocks) {
        m_front_p->BlockNumTranslate(block, phys);
        return;
    }
    if (block >= m_dev_blocks) {
        Fail(EXC_GENERAL, __LINE__, "BlockNumTranslate() blk over range!");
        return;
    }
    const UL g = HeaderBlock();
    FxBlockTranslate(block, (block < g ? block - m_offset_blocks : block) - m_FXstartBlock, phys);
}

void BBMgr_QualcommMPF_21_FX4::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data,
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
    FxPageDataGet(block - m_FXstartBlock, page, mode, data, window);
}

BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21_FX4, "Qualcomm V2.1 FlashFXPro 4", 0x117, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4")
