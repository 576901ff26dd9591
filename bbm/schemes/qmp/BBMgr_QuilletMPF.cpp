// The QMP partition engine with a mark table of 64 entries whatever the page.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"

namespace {
const QmpStyle kStyle = {
    "..\\BBMgr_QuilletMPF",
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on DUT%d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
    {QMP_MARK_FIXED, 64, 63, 63, 1, {0}, {0}, true, true, 0},
};
}  // namespace

class BBMgr_QuilletMPF : public BBMgr_QmpEngine {
public:
    explicit BBMgr_QuilletMPF(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QuilletMPF>(params); }
    ~BBMgr_QuilletMPF() override { os::dbgprintf("BBMgr_QuilletMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_QuilletMPF, "Quillet Multiple Partition style", 0xbe, "..\\BBMgr_QuilletMPF")
