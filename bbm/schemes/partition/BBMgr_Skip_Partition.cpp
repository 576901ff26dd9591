// "Skip with Partition style" (0x42): up to 28 partitions, the mark table.
#include "BBSchemeRegistration.h"
#include "partition/SkipMPF.h"
#include "platform/os.h"

namespace {
const QmpStyle kStyle = SKIP_MPF_STYLE("..\\BBMgr_Skip_Partition", 28, SKIP_MPF_MARKS);
}  // namespace

class BBMgr_SkipMPF : public BBMgr_QmpEngine {
public:
    explicit BBMgr_SkipMPF(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_SkipMPF>(params); }
    ~BBMgr_SkipMPF() override { os::dbgprintf("BBMgr_SkipMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF, "Skip with Partition style", 0x42, "..\\BBMgr_Skip_Partition")
