// "Multi bad block scheme multi partition style" (0xf3): the multi-scheme
// partition layout with three methods, fixed places for partitions 0 to
// "ALG_MBBS: BBS 0 partition", block pairs up to "ALG_MBBS: BBS 1
// partition", the QMP skip above, and the QMP mark table of one entry per
// spare byte.
#include "BBSchemeRegistration.h"
#include "partition/MbbsEngine.h"
#include "platform/os.h"

#define MBBS_FILE "..\\BBMgr_MBBS_MPF"

namespace {
const QmpStyle kQmp = {
    MBBS_FILE,
    "ALG_MBBS: Partition %d Start", "ALG_MBBS: Partition %d Size", "ALG_MBBS: Partition %d Length",
    0, 16, nullptr, nullptr, 0, true,
    "Not enough blocks in partition %d on SKT %d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
    {QMP_MARK_SPARE_BYTES, 0, 0, 0, 1, {0}, {0}, true, true, 0},
};
const MbbsStyle kStyle = {&kQmp, 2, false};
}  // namespace

class BBMgr_MBBS_MPF : public BBMgr_MbbsEngine {
public:
    explicit BBMgr_MBBS_MPF(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_MbbsEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MBBS_MPF>(params); }
    ~BBMgr_MBBS_MPF() override { os::dbgprintf("BBMgr_MBBS_MPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF, "Multi bad block scheme multi partition style", 0xf3, MBBS_FILE)
