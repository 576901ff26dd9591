// "Multiple Parition Skip for MLC": the QMP partition layout with the
// 64-entry mark table; while the host programs, an image page that is all
// 0xFF (spare area included) is written on no socket, so an erased page of
// a multi-level-cell device is left as it is.  Verify and read take every
// page as usual (an erased page verifies against its 0xFF data).
//
// The compare covers the whole page on both device widths: on a 16-bit
// device a page whose first half is erased keeps its second half.
#include <cstring>
#include <memory>

#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"
#include "qmp/QuilletStyle.h"

namespace {
const QmpStyle kStyle = QuilletStyle("..\\BBMgr_SkipMPF_MLC");
}  // namespace

class BBMgr_SkipMPF_MLC : public BBMgr_QmpEngine {
public:
    explicit BBMgr_SkipMPF_MLC(BBMGR_SCHEME_CTOR_PARAMS)
        : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS), m_blank(new uint8_t[m_page_sz_bytes ? m_page_sz_bytes : 1]) {
        std::memset(m_blank.get(), 0xFF, m_page_sz_bytes);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_SkipMPF_MLC>(params); }
    ~BBMgr_SkipMPF_MLC() override { os::dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_COMMON;
        const uint32_t* op = m_flashapi_p->CurOpCodePtrGet();
        if (op == nullptr || *op != CUR_OP_PROGRAM || data[0] == nullptr) return;
        if (std::memcmp(data[0], m_blank.get(), m_page_sz_bytes) != 0) return;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
        os::dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    }

private:
    std::unique_ptr<uint8_t[]> m_blank;
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_MLC, "Multiple Parition Skip for MLC", 0x99, "..\\BBMgr_SkipMPF_MLC")
