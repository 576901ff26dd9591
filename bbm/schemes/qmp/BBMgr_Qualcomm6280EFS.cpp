// "Qualcomm MSM6280 EFS style": the MSM6100 EFS layout in which every
// listed bad block, wherever it lies, counts against the padding.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/BBMgr_QualcommEFS.h"

namespace {
const EfsStyle kStyle = {"..\\BBMgr_Qualcomm6280EFS", EFS_CHECK_ALL_LISTED, false};
}

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    explicit BBMgr_Qualcomm6280EFS(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Qualcomm6280EFS>(params); }
    ~BBMgr_Qualcomm6280EFS() override { os::dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Qualcomm6280EFS, "Qualcomm MSM6280 EFS style", 0x38, "..\\BBMgr_Qualcomm6280EFS")
