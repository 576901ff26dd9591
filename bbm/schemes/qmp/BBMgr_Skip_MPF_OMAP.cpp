// The QMP partition engine under a second id, with a mark table of 16, 64 or
// 224 entries for 512-, 2048- or 4096-byte main areas.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"

namespace {
const QmpStyle kStyle = {
    "..\\BBMgr_Skip_MPF_OMAP",
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on SKT %d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
    {QMP_MARK_OMAP, 0, 0, 0, 1, {0}, {0}, true, true, 0},
};
}  // namespace

class BBMgr_Skip_MPF_OMAP : public BBMgr_QmpEngine {
public:
    explicit BBMgr_Skip_MPF_OMAP(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Skip_MPF_OMAP>(params); }
    ~BBMgr_Skip_MPF_OMAP() override { os::dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MPF_OMAP, "Qualcomm Multiple Partition style", 0xd9, "..\\BBMgr_Skip_MPF_OMAP")
