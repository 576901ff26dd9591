// The QMP partition engine with the marks at spare words 0 and 5 and no flag
// commit.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"

namespace {
const QmpStyle kStyle = {
    "..\\BBMgr_Marvell",
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on DUT%d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_NONE,
    {QMP_MARK_FIXED, 9, 6, 6, 2, {0, 5}, {0, 5}, false, false, 0},
};
}  // namespace

class BBMgr_Marvell : public BBMgr_QmpEngine {
public:
    explicit BBMgr_Marvell(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Marvell>(params); }
    ~BBMgr_Marvell() override { os::dbgprintf("BBMgr_Marvell: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Marvell, "Marvell File System", 0x69, "..\\BBMgr_Marvell")
