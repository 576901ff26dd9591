// "Skip Bad Blocks within PrivateArea": the plain skip, programming only the
// first "Blocks of Private Area" image blocks.
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_PrivateArea";
}

class BBMgr_Skip_PRA : public SkipShaped<kFile> {
public:
    using SkipShaped<kFile>::SkipShaped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_PRA>(p); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_spare_size != 64) {
            RaiseText(EXC_GENERAL, __LINE__, "Only Large page devices supportted by this BBM now");
            return;
        }
        m_private_blocks = 33;
        if (!m_flashapi_p->SFValueGet("Blocks of Private Area", &m_private_blocks)) {
            RaiseText(EXC_GENERAL, __LINE__, "Missed Special Feature 'Blocks of Private Area'");
            return;
        }
        if (m_private_blocks > m_dev_blocks - m_blk_bad_max) {
            RaiseText(EXC_GENERAL, __LINE__, "the value of 'Blocks of Private Area' is over range!");
            return;
        }
        os::dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_private_blocks));
    }
    UL NumBlocksProgGet() override { return m_img_blocks < m_private_blocks ? m_img_blocks : m_private_blocks; }
    ~BBMgr_Skip_PRA() override { os::dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

private:
    UL m_private_blocks = 33;
};

BB_SCHEME_REGISTER(BBMgr_Skip_PRA, "Skip Bad Blocks within PrivateArea", 0x6b, "..\\BBMgr_Skip_PrivateArea")
