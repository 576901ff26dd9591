// The QMP partition engine with its "IMP Partition" settings and the marks at
// spare bytes 0, 52 and 53 (words 0, 26 and 27), on main areas above 512 words.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"

namespace {
const QmpStyle kStyle = {
    "..\\BBMgr_InfinionMPF",
    "IMP Partition %d Start", "IMP Partition %d End", "IMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on DUT%d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
    {QMP_MARK_FIXED, 55, 54, 28, 3, {0, 52, 53}, {0, 26, 27}, false, false, 512},
};
}  // namespace

class BBMgr_InfinionMPF : public BBMgr_QmpEngine {
public:
    explicit BBMgr_InfinionMPF(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_InfinionMPF>(params); }
    ~BBMgr_InfinionMPF() override { os::dbgprintf("BBMgr_InfinionMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_InfinionMPF, "Infinion Multiple Partitions style", 0x88, "..\\BBMgr_InfinionMPF")
