// "Skip with Partition style" (0x78): up to 16 partitions, no mark table;
// the first partition is a boot area filled with copies of the image's first
// block: its blocks but the last take part whatever the host had, each
// receiving that block page for page, so it holds size - 1 copies and
// tolerates one bad block.
#include "BBSchemeRegistration.h"
#include "partition/SkipMPF.h"
#include "platform/os.h"

#define OMAP_FILE "..\\BBMgr_Skip_Partition_OMAP_boot"

namespace {
QmpStyle OmapStyle() {
    QmpStyle s = SKIP_MPF_STYLE(OMAP_FILE, 16, SKIP_MPF_NO_MARKS);
    s.first_fixed_reserve = 1;
    return s;
}
const QmpStyle kStyle = OmapStyle();
}  // namespace

class BBMgr_SkipMPF_OMAP : public BBMgr_QmpEngine {
public:
    explicit BBMgr_SkipMPF_OMAP(BBMGR_SCHEME_CTOR_PARAMS)
        : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS),
          m_main_bytes(page_size * m_dev_word_size),
          m_spare_bytes(spare_size * m_dev_word_size),
          m_page_bytes(m_main_bytes + m_spare_bytes) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_SkipMPF_OMAP>(params); }
    ~BBMgr_SkipMPF_OMAP() override { os::dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

    void Initialize() override {
        BBMgr_QmpEngine::Initialize();
        if (!Partitions().empty()) {
            const Partition& boot = Partitions()[0];
            for (UL b = boot.start; b < boot.end; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
            m_flashapi_p->BlockFlagsCommit();
        }
        // The first image block, read once into the host's work space.
        void* area = nullptr;
        const UL size = m_flashapi_p->WorkSpaceGet(&area);
        const uint64_t block_bytes = static_cast<uint64_t>(m_pages_per_block) * m_page_bytes;
        if (area == nullptr || size < block_bytes) {
            Raise(EXC_WORKSPACE, __LINE__, OMAP_FILE, "Work Space not large enough, check Database !!!");
            return;
        }
        if (m_flashapi_p->ImageBufGet(0, area, static_cast<uint32_t>(block_bytes)) < block_bytes) {
            Raise(EXC_GENERAL, __LINE__, OMAP_FILE, "The image does not hold the first block the boot area copies.");
            return;
        }
        m_boot = static_cast<uint8_t*>(area);
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (m_boot == nullptr || Partitions().empty() || block > Partitions()[0].end || page >= m_pages_per_block) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_boot + static_cast<size_t>(page) * m_page_bytes;
    }

private:
    UL m_main_bytes;
    UL m_spare_bytes;
    UL m_page_bytes;
    uint8_t* m_boot = nullptr;
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_OMAP, "Skip with Partition style", 0x78, OMAP_FILE)
