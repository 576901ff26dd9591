#include "qmp/BBMgr_QualcommEFS.h"

#include "BBSchemeRegistration.h"
#include "platform/os.h"

const EfsStyle kQualcommEfsStyle = {"..\\BBMgr_QualcommEFS", EFS_CHECK_START_AND_BELOW, false};

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { os::dbgprintf("BBMgr_QualcommEFS: dtor\n"); }

BB_SCHEME_REGISTER(BBMgr_QualcommEFS, "Qualcomm MSM6100 EFS style", 0x9, "..\\BBMgr_QualcommEFS")
