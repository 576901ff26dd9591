// "Skip with Partition style" (0x95): up to 16 partitions, no mark table.
// Every partition's reserve sits out of the job, the first one's too: image
// data on the first partition's reserve would be pushed into the second
// partition by any bad block of the first.
#include "BBSchemeRegistration.h"
#include "partition/SkipMPF.h"
#include "platform/os.h"

namespace {
const QmpStyle kStyle = SKIP_MPF_STYLE("..\\BBMgr_Skip_Partition_NO_OMAP_boot", 16, SKIP_MPF_NO_MARKS);
}  // namespace

class BBMgr_SkipMPF_No_OMAP : public BBMgr_QmpEngine {
public:
    explicit BBMgr_SkipMPF_No_OMAP(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_SkipMPF_No_OMAP>(params); }
    ~BBMgr_SkipMPF_No_OMAP() override { os::dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_No_OMAP, "Skip with Partition style", 0x95, "..\\BBMgr_Skip_Partition_NO_OMAP_boot")
