// "Qualcomm MSM EFS Skip": the EFS layout whose gap image blocks go on with
// the boot area's walk up to the device FS start, and whose bad blocks at
// or below the device FS start must fit in the padding (a bad FS start
// block is skipped like any other).
//
// Image blocks of the gap that reach the FS start get no device block; the
// device blocks below it are still erased: the erase goes by device block,
// and any of them may hold boot data on some socket.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEfs.h"

namespace {
const EfsStyle kStyle = {"..\\BBMgr_QualcommSkipEFS", EFS_CHECK_UP_TO_START, true};
}

class BBMgr_QualcommSkipEFS : public BBMgr_EfsLayout {
public:
    explicit BBMgr_QualcommSkipEFS(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_EfsLayout(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QualcommSkipEFS>(params); }
    ~BBMgr_QualcommSkipEFS() override { os::dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_QualcommSkipEFS, "Qualcomm MSM EFS Skip", 0x2b, "..\\BBMgr_QualcommSkipEFS")
