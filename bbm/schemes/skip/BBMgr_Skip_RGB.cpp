// "Skip with Required Good Blocks": the user's required-good-block area
// must be good; the marks lie in the low byte of spare word 5.
#include "BBSchemeRegistration.h"
#include "RequiredAreaSkip.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_RGB";
constexpr char kName[] = "BBMgr_Skip_RGB";
}  // namespace

class BBMgr_Skip_RGB : public RequiredAreaSkip<kFile, kName> {
public:
    using RequiredAreaSkip<kFile, kName>::RequiredAreaSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_RGB>(p); }

    void Initialize() override {
        InitializeBase();
        if (!m_flashapi_p->SFValueGet("Required good block area: Start block", &m_area_start)) {
            RaiseText(EXC_GENERAL, __LINE__, "Missed Special Feature 'Required good block area: Start block'");
            return;
        }
        if (!m_flashapi_p->SFValueGet("Required good block area: Number of blocks", &m_area_size)) {
            RaiseText(EXC_GENERAL, __LINE__,
                      "Missed Special Feature 'Required good block area: Number of blocks'");
            return;
        }
        // A start and size whose sum wraps past 2^32 would make an empty area.
        if (End() > m_dev_blocks) {
            RaiseText(EXC_GENERAL, __LINE__, "NeededGoodBlock area exceeds device size.");
            return;
        }
        os::dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                      static_cast<int>(m_area_start), static_cast<int>(m_area_size));
        BuildTable({{5, bbmark::LOW_GOOD}});
    }
    ~BBMgr_Skip_RGB() override { os::dbgprintf("BBMgr_Skip_RGB: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_RGB, "Skip with Required Good Blocks", 0x5e, "..\\BBMgr_Skip_RGB")
