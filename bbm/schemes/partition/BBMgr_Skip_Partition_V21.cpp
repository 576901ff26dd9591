// "Skip with Partition V21 style" (0xd7): "Skip with Partition style" with a
// block range ("SWP: Special Range Start Block" to "SWP: Special Range End
// Block", 509 to 3708 unless set) that a partition containing it whole maps
// in block pairs: a device pair with a bad block is passed whole.
#include "BBSchemeRegistration.h"
#include "partition/SkipMPF.h"
#include "platform/os.h"

#define V21_FILE "..\\BBMgr_Skip_Partition_V21"

namespace {
const QmpStyle kStyle = SKIP_MPF_STYLE(V21_FILE, 28, SKIP_MPF_MARKS);
}  // namespace

class BBMgr_SkipMPF_V21 : public BBMgr_QmpEngine {
public:
    explicit BBMgr_SkipMPF_V21(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_SkipMPF_V21>(params); }
    ~BBMgr_SkipMPF_V21() override { os::dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

    void Initialize() override {
        m_range_first = 509;
        m_range_last = 3708;
        m_flashapi_p->SFValueGet("SWP: Special Range Start Block", &m_range_first);
        m_flashapi_p->SFValueGet("SWP: Special Range End Block", &m_range_last);
        if (((m_range_last - m_range_first + 1) & 1u) != 0) {
            Raise(EXC_GENERAL, __LINE__, V21_FILE, "The special Range must have even number of blocks!");
            return;
        }
        BBMgr_QmpEngine::Initialize();
    }

protected:
    bool PairedRange(UL* first, UL* last) const override {
        *first = m_range_first;
        *last = m_range_last;
        return true;
    }

private:
    UL m_range_first = 509;
    UL m_range_last = 3708;
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_V21, "Skip with Partition V21 style", 0xd7, V21_FILE)
